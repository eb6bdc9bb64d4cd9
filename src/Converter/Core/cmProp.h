#pragma once
// The conversion job: what to convert, to what, where, with which options and
// logs. Its options are its published properties, saved and loaded by name
// through the settings store, copied between jobs through a store in memory, and
// offered as command-line keys and wizard controls. Secret options (passwords)
// are copied between jobs but never written to a file.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

#include "Common/XMLLog.h"
#include "Common/xException.h"
#include "Common/xFileList.h"
#include "Common/xHash.h"
#include "Common/xLogFile.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/PropInfo.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EConvertMethod, Exception);

class TCustomProperties;
class TCustomFormatProperties;

// ---------------------------------------------------------------- persistence by name

// The persisted properties of a class in declaration order; an entry whose
// property holds an option object (persistent, not a job) carries that object's list.
struct TPersistProp;
using TPersistPropList = std::vector<TPersistProp>;
struct TPersistProp {
  String Name;
  std::shared_ptr<const TPersistPropList> Nested;
};

enum TSecretsMode {
  smOmit,     // stores that reach a file: secret values are left out
  smInclude,  // the store in memory through which jobs are copied
};

// Every published property of obj except read-only non-objects and those marked
// pfCmdIgnore or pfNotStored.
void CollectPersistentProperties(const TPersistent& Obj, TPersistPropList& List);
// Writes the listed properties at the store's current key: sets as element names
// joined by "," ("<empty>" when empty), strings as they are ("<#0>" when empty),
// jobs and option objects into the sub-key named after the property, everything
// else in its text form.
void WritePropertiesToIni(IXMLIni& Ini, const TPersistPropList& List, const TPersistent& Obj,
                          TSecretsMode Secrets = smOmit);
// Reads them back: an absent or empty value, or a read-only property, keeps its
// value; a value that does not convert is ignored; a missing sub-key is skipped.
void ReadPropertiesFromIni(IXMLIni& Ini, const TPersistPropList& List, TPersistent& Obj);
// Copies the persisted properties of Source into Dest (secret ones too) by
// name, through a store in memory.
void CopyPersistentProperties(const TPersistent& Source, TPersistent& Dest);
// Leaves a failed job's options in "Properties.xml" (mode 0600) in the user
// folder's "log/" folder, where it outlives the run, with secret values left
// out and its convert type as "ConvertType". Answers the file's path.
String SavePropertiesToTemp(TCustomProperties& Props);

// ---------------------------------------------------------------- companions

enum TPropertyOptionType : unsigned {
  potFiles = 1u << 0,               // the job takes source files
  potFileDestination = 1u << 1,     // the output is files
  potControlCombine = 1u << 2,      // the task itself handles combining
  potCanConvertToItself = 1u << 3,
  potAutoRenameIfExists = 1u << 4,
  potPreview = 1u << 5,
  potClearInfoEveryFile = 1u << 6,  // drop per-file information after each file
  potAlwaysCombine = 1u << 7,
};
using TPropertyOptions = unsigned;

// What to do with an existing output file.
enum TCheckFileMode { cfmAsk, cfmOverwrite, cfmRename, cfmSkip, cfmCancel };
const TEnumInfo& CheckFileModeInfo();
const TEnumInfo& LogModeInfo();
const TEnumInfo& LogVerbosityInfo();

// Where sources go after a success or a failure.
class TProcessedFiles final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  String SuccessFolder;
  String ErrorFolder;
  bool DeleteOriginals = false;
};

class TIndexFileProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool IsIndex() const { return !FileName.empty(); }
  String FileName;
};

// A value of the log template's macros.
using TLogMacroValue = std::variant<std::monostate, std::int64_t, TDateTime, String>;

// Named values of the current file for the log template (names ignore case).
class TLogMacro {
public:
  // Replaces an earlier value of the key.
  void Add(StringView Key, TLogMacroValue Value) { FMacro.Put(Key, std::move(Value)); }
  // Unassigned (std::monostate) when absent.
  TLogMacroValue Get(StringView Macro) const { return FMacro.Get(Macro); }

private:
  THash<String, TLogMacroValue> FMacro;
};

using TConvertTypeInterceptor = std::function<void(const String& ConvertType)>;
using TGetConvertTypeEvent = std::function<void(TCustomProperties& Sender, String& Value)>;
using TLogEvent = std::function<void(TCustomProperties& Sender, TLogInfo Info, const String& FileName,
                                     const String& Msg)>;

// ---------------------------------------------------------------- the job

class TCustomProperties : public TPersistent {
public:
  TCustomProperties();
  ~TCustomProperties() override;
  TCustomProperties(const TCustomProperties&) = delete;
  TCustomProperties& operator=(const TCustomProperties&) = delete;

  static const TPropTableOf<TCustomProperties>& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // Makes the text log when there is none.
  virtual void CreateLog();
  // The name of the current ConvertType value without its lower-case prefix
  // (mctPDF gives "PDF"); empty when the class publishes no ConvertType.
  virtual String GetConvertTypeCmd() const;
  // Also remembers the destination's folder as the last destination folder.
  virtual void SetDestination(const String& Value);
  // The start folder, and for one file that file's stored path with the default extension.
  virtual bool InitDestination();
  // The default folder, else the user's documents folder, else the home folder, else "/".
  virtual String GetDefaultFolder() const;
  // Selects the ConvertType whose name without its lower-case prefix is Value
  // (letter case and "_" ignored); EConvertMethod "Invalid convert method: " + Value.
  virtual void SetConvertTypeStr(const String& Value);
  virtual void SetCombineFiles(bool Value) { FCombineFiles = Value; }
  virtual void SetXMLLogFileName(const String& Value);
  // False for "logmode" and "LogVerbosity" while no log file name is set.
  virtual bool IsKeyVisible(StringView PropName) const;
  virtual void SaveToIni(IXMLIni& Ini, TSecretsMode Secrets = smOmit);
  virtual void LoadFromIni(IXMLIni& Ini);
  virtual bool CanCombine() const;
  virtual bool CanStart() const { return FList.Count() > 0; }
  virtual bool CanDeleteOriginals() const { return true; }
  // Added to ConvertType's ordinal to give the number a task class is registered under.
  virtual std::int32_t ConvertTypeOrigin() const { return 0; }
  // Sets the destination named on the command line (see the source for the rules).
  virtual void CmdSetDestination(const String& FileName, String& CmdConvertType);
  // Completes a job built from the command line.
  virtual void CommitCmd() {}
  virtual bool IsPagedOutput() const;
  virtual bool GetwizardShowThreads() const { return false; }
  virtual bool ShowWizardPage(StringView Page);
  virtual bool ShowDescription(StringView) const { return true; }
  virtual bool SaveAfterConvert() const { return false; }
  // Whether moving and deleting sources waits until the run ends.
  virtual bool DelayDeleteFiles() const { return FCombineFiles; }
  // Completes a job after the wizard.
  virtual void Commit() {}
  // Completes a job made for printing (CreatePropertiesPrint), once it is a preview job.
  virtual void InitPrint() {}

  // Copies another job's options (secret ones too), its file list and its convert type.
  void Assign(const TPersistent& Source) override;
  // A dotted path of published object properties ending in a property name.
  bool IsCmdKeyVisible(StringView PropName) const override;
  // Counts the line, writes it to the log (through LogTemplate when one is set),
  // gathers errors when there is no log file, and calls OnLog. Any thread.
  void AddLog(TLogInfo Info, const String& FileName, const String& Msg);
  // The published object Name, here or in a published job below (cached).
  TPersistent* FindProperty(StringView Name);
  // The format options of the convert type ("JPEG", "TIFF", "PDF" or "Image").
  TCustomFormatProperties* Format();
  bool IsConvertTo(StringView Format) const;
  // The first interceptor of a convert-type text stays.
  void RegisterConvertTypeInterceptor(StringView ConvertType, TConvertTypeInterceptor Proc);
  String GetStartFolder() const;

  String GetLogFileName() const;
  // Empty frees the log; another name makes the log and opens it there.
  void SetLogFileName(const String& Value);
  TLogMode GetLogMode() const;
  void SetLogMode(TLogMode Value);
  TLogVerbosity GetLogVerbosity() const;
  void SetLogVerbosity(TLogVerbosity Value);
  // Uses another XML log (not owned); the job's own one is freed.
  void SetXMLLog(TXMLLog* Value);
  // With writes to this job's text log and XML log objects (the text log is
  // shared, the XML log is this job's).
  void ShareLogs(TCustomProperties& With) const;
  bool GetPreview() const { return (FPropertyOptions & potPreview) != 0; }
  void SetPreview(bool Value);

  const String& Destination() const { return FDestination; }
  TFileList& List() { return FList; }
  const TFileList& List() const { return FList; }
  bool CreatedCmd() const { return FCreateCmd; }
  TPropertyOptions PropertyOptions() const { return FPropertyOptions; }
  void SetPropertyOptions(TPropertyOptions Value) { FPropertyOptions = Value; }
  TxLogFile* Log() const { return FLog.get(); }
  TXMLLog* XMLLog() const { return FXMLLog; }
  const String& Errors() const { return FErrors; }
  TLogMacro& LogMacro() { return FLogMacro; }
  TProcessedFiles& ProcessedFiles() { return FProcessedFiles; }
  TIndexFileProperties& IndexFile() { return FIndexFile; }
  std::int32_t LogInfo(TLogInfo Info) const { return FLogInfo[Info]; }
  bool Loading() const { return FLoading; }
  bool CombineFiles() const { return FCombineFiles; }
  bool KeepFolderStructure() const { return FKeepFolderStructure; }
  std::int32_t KeepFolderLevel() const { return FKeepFolderLevel; }
  TCheckFileMode CheckFileMode() const { return FCheckFileMode; }
  std::int32_t LimitCount() const { return FLimitCount; }
  bool PackAfterConvert() const { return FPackAfterConvert; }
  const String& PackFileName() const { return FPackFileName; }
  bool CopyDateStamps() const { return FCopyDateStamps; }
  bool DoAccessViolation() const { return FDoAccessViolation; }

  // The default output extension of the convert type, without its dot; the
  // concrete class's ConvertType setter sets it.
  String DefaultExt;
  bool Debug = false;
  TGetConvertTypeEvent OnGetConvertType;
  TLogEvent OnLog;

  friend std::unique_ptr<TCustomProperties> CreatePropertiesCmd(const TClassOf<TCustomProperties>& cls);

protected:
  // A destination that ends in "/" or is an existing folder.
  static bool NamesFolder(const String& Destination);
  // Called after the text log object was made or freed, or another XML log was set.
  virtual void LogsChanged() {}

  // ";"-separated property names never persisted.
  String FIgnoreProps = u"converttype;";
  bool FKeepFolderStructure = true;
  std::int32_t FKeepFolderLevel = 0;
  TCheckFileMode FCheckFileMode = cfmAsk;
  bool FNoGUI = false;
  std::int32_t FLimitCount = 0;  // stop after this many files; 0: no limit
  String FLogTemplate;
  bool FPackAfterConvert = false;
  std::int32_t FThreadCount = 1;
  String FPackFileName;
  bool FSelectConvertType = false;
  bool FOpenDestination = true;
  bool FDoAccessViolation = false;
  bool FCopyDateStamps = false;
  std::int32_t FMaxPages = 0;
  bool FCombineFiles = false;
  bool FInternalDLL = false;
  bool FForceInternal = false;

private:
  // The persisted properties of this class, built by the first job of the class.
  const TPersistPropList& PropList() const;
  void SetPackFileName(const String& Value);
  // The command line's switches for CheckFileMode: on sets Mode, off asks again.
  void SetForcedCheckFileMode(TCheckFileMode Mode, bool On);
  String GetXMLLogFileName() const { return FXMLLogFileName; }
  void WriteTemplateLine();
  const TPropInfo* ConvertTypeInfo() const;

  bool FCreateCmd = false;
  TPropertyOptions FPropertyOptions = potFiles | potFileDestination | potControlCombine | potClearInfoEveryFile;
  TFileList FList;
  String FDestination;
  String FErrors;
  TLogMacro FLogMacro;
  String FLogLastSuccessFile;
  THash<String, TConvertTypeInterceptor> FCTInterceptors;
  TProcessedFiles FProcessedFiles;
  TIndexFileProperties FIndexFile;
  std::shared_ptr<TxLogFile> FLog;  // shared with option sets that log for this job
  std::unique_ptr<TXMLLog> FOwnedXMLLog;
  TXMLLog* FXMLLog;
  String FXMLLogFileName;
  mutable std::shared_ptr<const TPersistPropList> FPropList;
  std::mutex FLock;  // serializes AddLog
  bool FLoading = false;
  std::array<std::int32_t, 5> FLogInfo{};
  THash<String, TPersistent*> FProperties;  // cache of FindProperty
};

using TPropertiesClass = TClassOf<TCustomProperties>;

// A job of cls made for the command line (CreatedCmd set), or for printing (Preview set).
std::unique_ptr<TCustomProperties> CreatePropertiesCmd(const TPropertiesClass& cls);
std::unique_ptr<TCustomProperties> CreatePropertiesPrint(const TPropertiesClass& cls);

// The program's job class: each properties module sets it at start-up, the last one wins.
const TPropertiesClass* GlobalPropertiesClass();
void SetGlobalPropertiesClass(const TPropertiesClass& cls);

// The program's identity ("Quorvex"): the default scheme id and part of the user folder.
extern String ProductModuleName;
// $XDG_CONFIG_HOME + "/Vantrel/" + ProductModuleName + "/", with a trailing "/".
extern String UserFolder;
// What InitProjectFolders makes UserFolder.
String DefaultUserFolder();

// The user's default folder (from the desktop settings) and the folder of the last
// destination set on any job.
extern String DefaultFolder;
extern String LastDestinationFolder;

// Puts LastDestinationFolder back when it goes out of scope, so that a run
// into a folder of the program's own never becomes the folder proposed next.
class TKeepDestinationFolder {
public:
  TKeepDestinationFolder() : FSaved(LastDestinationFolder) {}
  ~TKeepDestinationFolder() { LastDestinationFolder = FSaved; }
  TKeepDestinationFolder(const TKeepDestinationFolder&) = delete;
  TKeepDestinationFolder& operator=(const TKeepDestinationFolder&) = delete;

private:
  String FSaved;
};

}  // namespace qvx
