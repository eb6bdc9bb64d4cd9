#pragma once
// The converter's command-line keys: the keys every converter shares
// (sources, logging, destination handling, sorting). They turn a command line
// into a conversion job and its file list, expand the date and time macros of
// the destination, unpack archive sources through the guarded unpacking, and
// give the reverse: the command line of a job, and a POSIX shell script that
// runs it. Secret properties (passwords) are never generated.
#include <functional>
#include <memory>

#include "Common/xException.h"
#include "Converter/Core/CommandKeys.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(ELogFileError, Exception);
QVX_DECLARE_EXCEPTION(EFileNotFound, Exception);
QVX_DECLARE_EXCEPTION(ECanNotConvert, Exception);

enum TSortCriteria { scUnsorted, scName, scDate, scNumbers };

// Receives the keys of a job one at a time.
class IConverterGenerator {
public:
  virtual ~IConverterGenerator() = default;
  // Key as typed ("-kfl", "-combine:off"); Value empty for a switch.
  virtual void Add(const TCommandRecord& Cmd, const String& Key, const String& Value) = 0;
};


class TConverterCommandKeys : public TCommandKeys {
public:
  // The keys set Owner's properties; it stays the caller's.
  explicit TConverterCommandKeys(TCustomProperties* Owner);

  TCustomProperties* GetProperties() const { return FProperties; }
  void SetProperties(TCustomProperties* Value);

  // Expands the destination macros of the line, then parses and assigns it.
  bool ProcessCommandLine(StringView Cmd) override;
  bool ProcessArguments(const TStringList& Args) override;
  // <DATE[:format]> and <TIME[:format]> (names ignore case) become the current
  // date ("yyyymmdd") and time ("hhnnss"), made file-name safe; other texts in
  // angle brackets stay as they are.
  static String ProcessDestinationMacro(StringView Cmd);

  void SetKeyValue(const String& Name, const String& Value) override;
  void Start() override;
  void Commit() override;
  void Clear() override;
  void AddParserKeys(TStringList& List) override;
  TPersistent* GetPropertyObject(StringView Path) override;
  bool IsHelpCanOff(const TCommandRecord& Cmd) const override;

  // Whether the wizard's description of Object shows the key.
  virtual bool ShowInDescription(const TPersistent& Object, const TCommandRecord& Cmd) const;
  virtual String KeyCaption(const TCommandRecord& Cmd) const { return Cmd.Description; }
  virtual String ValueToText(const String& Value, const TCommandRecord&) const { return Value; }
  // The extension list of the files taken from folders and archives; empty: all.
  virtual String DefaultFilter() const { return String(); }
  virtual bool ShowInCommandLine(StringView PropertyName) const;
  // An archive by its extension, or a ZIP file holding one entry.
  bool IsArchive(const String& FileName) const;
  // Unpacks into the job's list the files the default filter takes.
  void UnpackArchive(const String& ArchiveName);
  // A file, a folder, a mask or a ";"-separated list of them into the job's list.
  void CreateFileList(const String& FilePath);
  void AddFileToList(const String& FileName);

  // The destination in double quotes, then the job's keys.
  String GenerateCommandLine();
  // Every key of the job that differs from its default, in table order.
  void Build(IConverterGenerator& Generator);
  // The job's destination and options as an HTML list (texts escaped).
  String GenerateDescription(TCustomProperties& Properties);
  // The job's sources, destination and keys as arguments of Program.
  TStringList GenerateArguments(const String& Program);
  // The job's destination and keys as arguments (the command line without program and sources).
  TStringList GenerateOptionArguments();
  // A POSIX shell script that runs Program with GenerateArguments.
  String GenerateShellScript(const String& Program);

  const String& Destination() const { return FDestination; }
  const String& StartupFolder() const { return FStartupFolder; }
  bool ShowWizard() const { return FShowWizard; }
  bool ConvertTypeSettled() const { return FConvertTypeInit; }

  std::function<void(const String& FilePath)> OnCreateFileList;
  bool NoDestination = false;
  bool IgnoreInvalidSource = false;
  bool AcceptRelativePaths = false;
  String InvalidFile;

private:
  // The object and property a key sets; nullptr for a key without one, an
  // object property or a secret.
  const TPropInfo* KeyProperty(const TCommandRecord& Cmd, TPersistent*& Target);
  void ApplyLogKeys();
  void LoadOptionFile(const String& FileName);
  void SetDestinationKey(const String& Value);
  void SetSourceBase(const String& Path);
  String ExpandSourcePath(const String& Path) const;
  void ResetFileList();

  TCustomProperties* FProperties;
  bool FConvertTypeInit = false;
  bool FShowWizard = false;
  bool FListByFile = false;
  bool FLogSet = false;
  String FDestination;
  String FPrefferedBasePath;
  bool FSourceIsFolder = false;
  String FCustomExt;
  String FStartupFolder;
  TCmdPairs FWaitValues;
  TStringList FListPath;
};

// The converter's help page: the destination macros as notes, and values
// without a description as "convert to" their name.
class TConverterCommandKeysHTMLHelp : public TCommandKeysDHTMLHelp {
public:
  using TCommandKeysDHTMLHelp::TCommandKeysDHTMLHelp;
  String NotesText() const override;
  String ValueDescription(const TPropertyValue& Value) const override;
};

// The same, listed by category in sort order, each under its name.
class TCategoryCommandKeysHTMLHelp final : public TConverterCommandKeysHTMLHelp {
public:
  using TConverterCommandKeysHTMLHelp::TConverterCommandKeysHTMLHelp;
  void KeyItems(String& Builder) const override;
};

// The argument quoted for the POSIX shell: in single quotes, each "'" as '\''.
String ShellQuote(StringView Arg);
// A POSIX shell script that runs Args (the program first), every argument quoted.
String ShellScript(const TStringList& Args);

}  // namespace qvx
