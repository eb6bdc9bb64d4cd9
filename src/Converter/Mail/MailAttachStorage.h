#pragma once
// Attachments waiting to be written beside a converted message, filed by the
// folder they go to, and the files written for a PDF output to embed.
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

class TMailAttachProperties;

// One folder of the storage as its writer reads it.
class IAttachmentStorageList {
public:
  virtual ~IAttachmentStorageList() = default;
  // The folder's own options; none for the job's.
  virtual const TMailAttachProperties* Properties() const = 0;
  virtual const String& Folder() const = 0;
  virtual const IMailAttachList& Attaches() const = 0;
};

// The same folder as the storage fills it.
class IAttachStorageList : public IAttachmentStorageList {
public:
  virtual void Add(const IMailAttachPtr& Attach) = 0;
};

class IAttachmentStorage {
public:
  virtual ~IAttachmentStorage() = default;
  // Files the attachment under the folder; the first Add of a folder fixes
  // its options (which must outlive the storage).
  virtual void Add(const IMailAttachPtr& Attach, const String& Folder, const TMailAttachProperties* Properties) = 0;
  virtual int Count() const = 0;
  // The folders in the order of their first Add.
  virtual const IAttachmentStorageList& GetList(int Index) const = 0;
};
using IAttachmentStoragePtr = std::unique_ptr<IAttachmentStorage>;

class TAttachFolder final : public TCustomMailAttachList, public IAttachStorageList {
public:
  TAttachFolder(String Folder, const TMailAttachProperties* Properties)
      : FAttachProp(Properties), FFolder(std::move(Folder))
  {
  }
  const TMailAttachProperties* Properties() const override { return FAttachProp; }
  const String& Folder() const override { return FFolder; }
  const IMailAttachList& Attaches() const override { return *this; }
  void Add(const IMailAttachPtr& Attach) override { FAttaches.push_back(Attach); }
  IMailAttachPtr GetAttach(int Index) const override;
  int Count() const override { return static_cast<int>(FAttaches.size()); }

private:
  std::vector<IMailAttachPtr> FAttaches;
  const TMailAttachProperties* FAttachProp;
  String FFolder;
};

class TMailAttachStorage final : public IAttachmentStorage {
public:
  void Add(const IMailAttachPtr& Attach, const String& Folder, const TMailAttachProperties* Properties) override;
  int Count() const override { return static_cast<int>(FFolders.size()); }
  const IAttachmentStorageList& GetList(int Index) const override;

private:
  std::vector<std::unique_ptr<TAttachFolder>> FFolders;  // few per message: found by a walk
};

// An attachment file written for a PDF output to embed.
struct TAttachFile {
  String Name;         // the written file
  String ContentType;  // the attachment's own MIME type
};

// The attachment files of a run; Clear deletes them from disk.
class TMailAttachFiles {
public:
  ~TMailAttachFiles() { Clear(); }
  void Add(String Name, String ContentType) { FFiles.push_back({std::move(Name), std::move(ContentType)}); }
  const TAttachFile& GetFile(int Index) const;
  int Count() const { return static_cast<int>(FFiles.size()); }
  void Clear();

private:
  std::vector<TAttachFile> FFiles;
};

}  // namespace qvx
