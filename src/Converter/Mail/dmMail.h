#pragma once
// The program's project data modules of the mail family: the mail module base
// (mail file test, message cache per file list entry, mail-folder paths), the
// mail-file module that answers "request.mail" with the message of a file,
// the HTML module (no scheme of its own) and the viewer's module, created in
// that order at start-up; the last one is the program's project.
#include <map>

#include "Common/xFileList.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/cmTask.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EMailPathException, Exception);

// The mail folders of a store by path; a path keeps its first folder.
class TMailFolderInfo {
public:
  void Add(const String& Path, IMailFolderPtr Folder);
  IMailFolderPtr Get(const String& Path) const;
  void Clear() { FHash.clear(); }

private:
  std::map<String, IMailFolderPtr> FHash;
};

// The global options of the mail programs: the conversion log's line template too.
class TMailConverterOptions : public TConverterOptions {
public:
  static const TPropTableOf<TMailConverterOptions>& Table();
  const TPropTable& PropTable() const override { return Table(); }

  String LogTemplate;
};

class TMailProjectData : public TProjectData {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  const TConverterOptionsClass& GlobalOptionsClass() const override;
  // With command keys, their file list is built from mail folders (CreateMailFileList).
  void CheckCommandKeys() override;

  // .eml, .msg, .vcf, or a file named winmail.dat (letter case ignored).
  static bool FileIsEmail(const String& FileName);
  // The message of an entry with "mail" information, read once and kept there;
  // none for an entry without that information or on any error.
  static IMailMessagePtr GetMailMsg(TFileList& List, int Index);
  // Reads an ordinary file's message into the entry's "mail" information (made when missing).
  static void GetCustomInfo(const TCustomInfoRef& CustomInfo, const String& FileName);
  // Empty, "root" or "all" (letter case ignored).
  virtual bool IsRootPath(const String& Path) const;
  // The root folder of the module's mail store; none for a module without one.
  virtual IMailFolderPtr RootFolder() { return nullptr; }
  // The command keys' file list from the mail folder FilePath names ("/" or
  // "\" between folder names, "\\" and "//" for a separator inside one; a
  // single name is searched at any depth): its messages, and those of its
  // sub-folders with "-sub" or "-r" or for the root. EMailPathException when
  // no folder has that path.
  void CreateMailFileList(const String& FilePath);
  TMailFolderInfo* MailFolderInfo() const { return FMailFolderInfo.get(); }

protected:
  TMailProjectData();
  friend class TProjectData;

private:
  // Adds Folder's messages as entries Key + index, and with Recursive its sub-folders.
  void AddMailFolder(TFileList& List, const IMailFolderPtr& Folder, const String& Key, bool Recursive);

  std::unique_ptr<TMailFolderInfo> FMailFolderInfo;
};

// Answers "request.mail": the first module of this family in the process subscribes.
class TEMLProjectData : public TMailProjectData {
public:
  ~TEMLProjectData() override;
  void Init() override;
  // Builds file lists the ordinary way: the mail-folder event is taken off again.
  void CheckCommandKeys() override;
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

protected:
  TEMLProjectData();
  friend class TProjectData;

private:
  bool FSubscribed = false;
};

// The HTML family's module: loads no scheme, settings or options, subscribes to nothing.
class THTMLProjectData : public TProjectData {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  void Init() override {}

protected:
  THTMLProjectData() = default;
  friend class TProjectData;
};

// The viewer's own module: the program's project.
class TAmbrelProjectData : public TEMLProjectData {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

protected:
  TAmbrelProjectData() = default;
  friend class TProjectData;
};

// The data modules of the program, in the order of their creation.
struct TProjectModules {
  std::unique_ptr<TEMLProjectData> EML;
  std::unique_ptr<THTMLProjectData> HTML;
  std::unique_ptr<TAmbrelProjectData> Ambrel;
  TProjectModules() = default;
  TProjectModules(TProjectModules&&) = default;
  TProjectModules& operator=(TProjectModules&&) = default;
  ~TProjectModules();
};
// Creates the mail-file, HTML and viewer modules and checks that the viewer's
// module is the project ("Incorrect project data") and that the scheme id is
// the viewer's ("Incorrect unit order (dmPST must be after dmHTML)").
TProjectModules CreateProjectModules();

// The viewer's registrations: the scheme id "Quorvex", its job class as the
// global class and its file task for the convert types 50 to 53.
void RegisterViewerProject();

}  // namespace qvx
