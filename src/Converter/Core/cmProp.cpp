/*
 * Implements the conversion job and the by-name persistence of its options. Property tables
 * publish the options, CollectProperties lists those to persist, and the write and read functions
 * carry them as text through an IXMLIni, with sub-objects under sub-keys. Assign and
 * CopyPersistentProperties make the same round trip through a store in memory. The rest of the job
 * settles output type, destination, wizard pages and logs. InitDestination and CmdSetDestination
 * read the source list and the default extension, so files and type must be set before them.
 */
#include "Converter/Core/cmProp.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "Common/xFileUtil.h"
#include "Common/xStrUtils.h"
#include "Common/xTemplate.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmFormatProp.h"

namespace qvx {

String DefaultFolder;
String ProductModuleName;
String UserFolder;
// Shared by the whole process: SetDestination of any job changes it, and GetStartFolder offers it
// to the next one.
String LastDestinationFolder;

namespace {

// Reading takes an empty text for "not stored". These markers let an emptied string or set be told
// from a missing one; without them a cleared option would keep its old value on loading.
constexpr char16_t kEmptyString[] = u"<#0>";
constexpr char16_t kEmptySet[] = u"<empty>";

bool DirectoryExists(StringView path)
{
  // The error_code form reports a failure as false instead of throwing.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(StringToUtf8(path), ec);
}

String ChangeFileExt(StringView fileName, StringView ext)
{
  return StripFileExt(fileName, true) + String(ext);
}

bool StartsWithText(StringView text, StringView prefix)
{
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Whether name is one of the ";"-separated names of list (ASCII case ignored).
bool InNameList(StringView list, StringView name)
{
  for (const String& item : CreateStringParserChar(list, u';'))
    if (SameTextAscii(item, name)) return true;
  return false;
}

using TSkipProp = std::function<bool(const TPropInfo&)>;

void CollectProperties(const TPersistent& Obj, TPersistPropList& List, const TSkipProp& skip)
{
  for (const TPropInfo& info : Obj.PropTable().Props()) {
    const bool stored = !info.Has(pfCmdIgnore) && !info.Has(pfNotStored);
    // A read-only property is normally left out, but a read-only sub-object stays in, since its
    // contents are stored rather than the pointer.
    if ((info.ReadOnly() && info.Kind != tkClass) || !stored || (skip && skip(info))) continue;
    TPersistProp entry{info.Name, nullptr};
    if (info.Kind == tkClass) {
      const TPersistent* object = std::get<TPersistent*>(info.Get(Obj));
      // A nested job gets an entry without a nested list, because it saves and loads itself with
      // its own list.
      if (object && !dynamic_cast<const TCustomProperties*>(object)) {
        auto nested = std::make_shared<TPersistPropList>();
        // The filter is not passed down, so names skipped in the job are still collected inside a
        // group.
        CollectPersistentProperties(*object, *nested);
        entry.Nested = std::move(nested);
      }
    }
    List.push_back(std::move(entry));
  }
}

// The persisted-property lists of the job classes, by class name, shared by the
// jobs of a class.
class TPropertyHash {
public:
  // The build runs under the lock, so each class is collected once. It must not call Get itself:
  // the mutex is not recursive and the thread would wait for itself.
  template <class Build>
  std::shared_ptr<const TPersistPropList> Get(const String& className, Build&& build)
  {
    std::lock_guard lock(FLock);
    auto& list = FLists[AsciiUpper(className)];
    if (!list) list = build();
    return list;
  }

private:
  std::mutex FLock;
  std::map<String, std::shared_ptr<const TPersistPropList>> FLists;
};

TPropertyHash& PropertyHash()
{
  static TPropertyHash hash;
  return hash;
}

// Runs action with the store's current key at the sub-key "\" + name, and puts the
// current key back afterwards; false when the sub-key is missing and not created.
template <class Action>
bool WithSubKey(IXMLIni& Ini, const String& name, bool create, Action&& action)
{
  const void* bookmark = Ini.GetBookmark();
  // Made before OpenKey, so its destructor puts the key back when the sub-key is missing and when
  // action throws.
  struct Restore {
    IXMLIni& Ini;
    const void* Bookmark;
    ~Restore() { Ini.SetBookmark(Bookmark); }
  } restore{Ini, bookmark};
  if (!Ini.OpenKey(u"\\" + name, create)) return false;
  action();
  return true;
}

String MacroText(const TLogMacroValue& value)
{
  if (const auto* text = std::get_if<String>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return IntToStr(*number);
  return String();
}

// Picks the Get overload by the type held, so that numbers and dates reach the macro as such; a
// value of another type gives an empty text.
String FormatMacro(const TMacro& macro, const TLogMacroValue& value)
{
  if (const auto* text = std::get_if<String>(&value)) return macro.Get(StringView(*text));
  if (const auto* number = std::get_if<std::int64_t>(&value)) return macro.Get(*number);
  if (const auto* date = std::get_if<TDateTime>(&value)) return macro.Get(*date);
  return String();
}

const TPropertiesClass*& GlobalClassSlot()
{
  static const TPropertiesClass* cls = nullptr;
  return cls;
}

}  // namespace

// ---------------------------------------------------------------- persistence by name

void CollectPersistentProperties(const TPersistent& Obj, TPersistPropList& List)
{
  CollectProperties(Obj, List, nullptr);
}

void WritePropertiesToIni(IXMLIni& Ini, const TPersistPropList& List, const TPersistent& Obj, TSecretsMode Secrets)
{
  for (const TPersistProp& prop : List) {
    // The list may come from another object, as in CopyPersistentProperties, so names that Obj
    // does not publish are passed over.
    const TPropInfo* info = FindPropInfo(Obj, prop.Name);
    if (!info || (info->Has(pfSecret) && Secrets == smOmit)) continue;
    switch (info->Kind) {
      case tkClass: {
        TPersistent* object = std::get<TPersistent*>(info->Get(Obj));
        if (auto* job = dynamic_cast<TCustomProperties*>(object))
          WithSubKey(Ini, info->Name, true, [&] { job->SaveToIni(Ini, Secrets); });
        else if (object && prop.Nested)
          WithSubKey(Ini, info->Name, true, [&] { WritePropertiesToIni(Ini, *prop.Nested, *object, Secrets); });
        break;
      }
      case tkSet: {
        const String text = GetPropText(Obj, *info);
        Ini.WriteString(info->Name, text.empty() ? kEmptySet : text);
        break;
      }
      case tkString: {
        const String text = GetPropText(Obj, *info);
        Ini.WriteString(info->Name, text.empty() ? kEmptyString : text);
        break;
      }
      default:
        Ini.WriteString(info->Name, GetPropText(Obj, *info));
        break;
    }
  }
}

void ReadPropertiesFromIni(IXMLIni& Ini, const TPersistPropList& List, TPersistent& Obj)
{
  for (const TPersistProp& prop : List) {
    const TPropInfo* info = FindPropInfo(Obj, prop.Name);
    if (!info) continue;
    if (info->Kind == tkClass) {
      TPersistent* object = std::get<TPersistent*>(info->Get(Obj));
      if (auto* job = dynamic_cast<TCustomProperties*>(object))
        WithSubKey(Ini, info->Name, false, [&] { job->LoadFromIni(Ini); });
      else if (object && prop.Nested)
        WithSubKey(Ini, info->Name, false, [&] { ReadPropertiesFromIni(Ini, *prop.Nested, *object); });
      continue;
    }
    // A missing entry and an empty one look alike here, and both leave the property unchanged.
    const String text = Ini.ReadString(info->Name, String());
    if (text.empty() || info->ReadOnly()) continue;
    try {
      // The kind is tested along with the marker: a string option that reads "<empty>" is ordinary
      // text.
      if (info->Kind == tkSet && text == kEmptySet)
        info->Set(Obj, std::int64_t{0});
      else if (info->Kind == tkString && text == kEmptyString)
        info->Set(Obj, String());
      else
        SetPropText(Obj, *info, text);
    } catch (const Exception&) {
      // A value that does not fit keeps the property as it was.
    }
  }
}

void CopyPersistentProperties(const TPersistent& Source, TPersistent& Dest)
{
  TPersistPropList list;
  // The list is taken from Dest, so only its options travel; one that Source lacks is not written
  // and keeps its value in Dest.
  CollectPersistentProperties(Dest, list);
  TXMLIni ini;
  ini.OpenKey(u"props", true);
  WritePropertiesToIni(ini, list, Source, smInclude);
  ReadPropertiesFromIni(ini, list, Dest);
}

String SavePropertiesToTemp(TCustomProperties& Props)
{
  // UserFolder has to end with a delimiter, since the rest of the path is appended directly.
  const String fileName = (UserFolder.empty() ? DefaultUserFolder() : UserFolder) + u"log/Properties.xml";
  TXMLIni ini(fileName);
  ini.OpenKey(u"properties", true);
  ini.WriteString(u"ConvertType", Props.GetConvertTypeCmd());
  // Secret options stay out of the file.
  Props.SaveToIni(ini, smOmit);
  // New files are made 0600, and the writer keeps an older file's mode: make
  // that one private before the job goes in.
  ::chmod(StringToUtf8(fileName).c_str(), 0600);
  ini.Flush();
  return fileName;
}

// ---------------------------------------------------------------- companions

const TEnumInfo& CheckFileModeInfo()
{
  // A name's position is its ordinal, so the order must follow TCheckFileMode.
  static const TEnumInfo info{{u"cfmAsk", u"cfmOverwrite", u"cfmRename", u"cfmSkip", u"cfmCancel"}};
  return info;
}

const TEnumInfo& LogModeInfo()
{
  static const TEnumInfo info{{u"lmOverwrite", u"lmAppend"}};
  return info;
}

const TEnumInfo& LogVerbosityInfo()
{
  static const TEnumInfo info{{u"lvError", u"lvDetail"}};
  return info;
}

const TPropTable& TProcessedFiles::Table()
{
  // Built on the first call and then shared; the language guarantees that only one thread
  // initialises a local static.
  static const TPropTableOf<TProcessedFiles> table = [] {
    TPropTableOf<TProcessedFiles> t(u"TProcessedFiles", nullptr);
    t.Field(u"SuccessFolder", &TProcessedFiles::SuccessFolder)
        .Field(u"ErrorFolder", &TProcessedFiles::ErrorFolder)
        .Field(u"DeleteOriginals", &TProcessedFiles::DeleteOriginals);
    return t;
  }();
  return table;
}

const TPropTable& TIndexFileProperties::Table()
{
  static const TPropTableOf<TIndexFileProperties> table = [] {
    TPropTableOf<TIndexFileProperties> t(u"TIndexFileProperties", nullptr);
    t.Field(u"FileName", &TIndexFileProperties::FileName);
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------- the job

TCustomProperties::TCustomProperties()
    : FOwnedXMLLog(std::make_unique<TXMLLog>()), FXMLLog(FOwnedXMLLog.get())
{
}

TCustomProperties::~TCustomProperties() = default;

const TPropTableOf<TCustomProperties>& TCustomProperties::Table()
{
  using C = TCustomProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCustomProperties", nullptr);
    // Flags, Default and Enum apply to the entry just before them. pfCmdIgnore keeps an entry out
    // of the persisted list, so destination, logs and packing travel neither with saved options
    // nor with Assign.
    t.Add(u"FileCount", [](const C& c) { return c.FList.Count(); }).Flags(pfCmdIgnore)
        .Add(u"Destination", &C::FDestination, &C::SetDestination).Flags(pfCmdIgnore)
        .Field(u"NoGUI", &C::FNoGUI).Flags(pfCmdIgnore)
        .Field(u"LimitCount", &C::FLimitCount).Flags(pfCmdIgnore)
        .Field(u"InternalDLL", &C::FInternalDLL)
        .Field(u"KeepFolderStructure", &C::FKeepFolderStructure).Default(1)
        .Field(u"KeepFolderLevel", &C::FKeepFolderLevel)
        .Field(u"CheckFileMode", &C::FCheckFileMode).Enum(CheckFileModeInfo())
        .Add(u"ForceOverwrite", [](const C& c) { return c.FCheckFileMode == cfmOverwrite; },
             [](C& c, bool on) { c.SetForcedCheckFileMode(cfmOverwrite, on); })
        .Flags(pfCmdIgnore)
        .Add(u"ForceRename", [](const C& c) { return c.FCheckFileMode == cfmRename; },
             [](C& c, bool on) { c.SetForcedCheckFileMode(cfmRename, on); })
        .Flags(pfCmdIgnore)
        .Add(u"ProcessedFiles", [](const C& c) { return const_cast<TProcessedFiles*>(&c.FProcessedFiles); })
        .Field(u"OpenDestination", &C::FOpenDestination)
        .Add(u"CombineFiles", &C::FCombineFiles, &C::SetCombineFiles)
        .Field(u"CopyDateStamps", &C::FCopyDateStamps)
        .Field(u"ForceInternal", &C::FForceInternal)
        .Field(u"Debug", &C::Debug).Flags(pfCmdIgnore)
        .Field(u"MaxPages", &C::FMaxPages)
        .Add(u"IndexFile", [](const C& c) { return const_cast<TIndexFileProperties*>(&c.FIndexFile); })
        .Field(u"SelectConvertType", &C::FSelectConvertType)
        .Add(u"ConvertTypeCmd", &C::GetConvertTypeCmd, &C::SetConvertTypeStr).Flags(pfCmdIgnore)
        .Field(u"DoAccessViolation", &C::FDoAccessViolation).Flags(pfCmdIgnore)
        .Add(u"Format", [](const C& c) { return const_cast<C&>(c).Format(); }).Flags(pfCmdIgnore)
        .Field(u"PackAfterConvert", &C::FPackAfterConvert).Flags(pfCmdIgnore)
        .Add(u"PackFileName", &C::FPackFileName, &C::SetPackFileName).Flags(pfCmdIgnore)
        .Add(u"CurrentExt", &C::DefaultExt).Flags(pfCmdIgnore)
        .Add(u"LogMode", &C::GetLogMode, &C::SetLogMode).Flags(pfCmdIgnore).Enum(LogModeInfo())
        .Add(u"LogFileName", &C::GetLogFileName, &C::SetLogFileName).Flags(pfCmdIgnore)
        .Add(u"LogVerbosity", &C::GetLogVerbosity, &C::SetLogVerbosity)
        .Flags(pfCmdIgnore)
        .Enum(LogVerbosityInfo())
        .Field(u"LogTemplate", &C::FLogTemplate).Flags(pfCmdIgnore)
        .Add(u"XMLLogFileName", &C::GetXMLLogFileName, &C::SetXMLLogFileName).Flags(pfCmdIgnore)
        .Add(u"wizardShowThreads", &C::GetwizardShowThreads)
        .Add(u"wizardShowSelectConvertType", &C::FSelectConvertType);
    return t;
  }();
  return table;
}

std::unique_ptr<TCustomProperties> CreatePropertiesCmd(const TPropertiesClass& cls)
{
  auto props = cls.Create();
  props->FCreateCmd = true;
  return props;
}

std::unique_ptr<TCustomProperties> CreatePropertiesPrint(const TPropertiesClass& cls)
{
  auto props = cls.Create();
  props->SetPreview(true);
  props->InitPrint();
  return props;
}

String DefaultUserFolder()
{
  // The closing delimiter is needed by SavePropertiesToTemp, which appends a relative name.
  return GetAppDataFolder() + u"/Vantrel/" + ProductModuleName + u"/";
}

const TPropertiesClass* GlobalPropertiesClass()
{
  return GlobalClassSlot();
}

void SetGlobalPropertiesClass(const TPropertiesClass& cls)
{
  // Only the address is kept, so the class object must live as long as jobs may be made from it.
  GlobalClassSlot() = &cls;
}

const TPersistPropList& TCustomProperties::PropList() const
{
  // Built once per class; the first job's ignore list decides for the class.
  if (!FPropList) {
    FPropList = PropertyHash().Get(ClassName(), [this] {
      auto list = std::make_shared<TPersistPropList>();
      CollectProperties(*this, *list, [this](const TPropInfo& info) {
        return StartsWithText(info.Name, u"wizard") || StartsWithText(info.Name, u"cmd") ||
               InNameList(FIgnoreProps, info.Name);
      });
      return list;
    });
  }
  return *FPropList;
}

void TCustomProperties::CreateLog()
{
  // An existing log is kept, with its settings, and LogsChanged runs only for a new one.
  if (FLog) return;
  FLog = std::make_shared<TxLogFile>();
  LogsChanged();
}

const TPropInfo* TCustomProperties::ConvertTypeInfo() const
{
  // The table above has no ConvertType; a job class has to publish it as an enumeration. Without
  // one the type reads as empty.
  const TPropInfo* info = PropTable().Find(u"ConvertType");
  return info && info->Kind == tkEnumeration ? info : nullptr;
}

String TCustomProperties::GetConvertTypeCmd() const
{
  const TPropInfo* info = ConvertTypeInfo();
  if (!info) return String();
  const String name = GetPropText(*this, *info);
  // Cuts the lower-case prefix: "mctPDF" gives "PDF".
  std::size_t start = 0;
  while (start < name.size() && name[start] >= u'a' && name[start] <= u'z') ++start;
  return name.substr(start);
}

void TCustomProperties::SetDestination(const String& Value)
{
  FDestination = Value;
  // For "/out/a.pdf" this remembers "/out/"; an existing folder is remembered itself.
  LastDestinationFolder = DirectoryExists(Value) ? IncludePathDelimiterEx(Value) : ExtractFilePathAny(Value);
}

bool TCustomProperties::InitDestination()
{
  const String start = IncludePathDelimiterEx(GetStartFolder());
  // No file or several files give a folder as destination. One file gives a file name: with start
  // "/out/" and extension "pdf", the stored "sub/a.doc" becomes "/out/sub/a.pdf" and "/docs/a.doc"
  // becomes "/out/a.pdf".
  if (FList.Count() != 1) {
    SetDestination(start);
    return true;
  }
  // A list without a base folder stores whole paths; only the name goes below start then.
  String stored = FList.GetFile(0);
  if (stored.starts_with(u'/')) stored = ExtractFileNameAny(stored);
  SetDestination(start + ChangeFileExt(stored, u"." + DefaultExt));
  return true;
}

String TCustomProperties::GetDefaultFolder() const
{
  if (!DefaultFolder.empty()) return DefaultFolder;
  const char* home = std::getenv("HOME");
  // An unset or relative HOME is not used; the root folder stands in for it.
  if (!home || home[0] != '/') return u"/";
  const String documents = IncludePathDelimiterEx(Utf8ToString(home)) + u"Documents";
  return DirectoryExists(documents) ? documents : Utf8ToString(home);
}

void TCustomProperties::SetConvertTypeStr(const String& Value)
{
  if (Value.empty()) return;
  // An interceptor takes over completely: the job's own type and destination are not touched here.
  if (const TConvertTypeInterceptor proc = FCTInterceptors.Get(Value)) {
    proc(Value);
    return;
  }
  const TPropInfo* info = ConvertTypeInfo();
  if (!info) return;
  String text;
  // Underscores and letter case do not count: "P_DF" becomes "pdf".
  for (const char16_t c : Value)
    if (c != u'_') text += c;
  text = AsciiLower(text);
  if (OnGetConvertType) {
    OnGetConvertType(*this, text);
    // Lowered again, because the handler may have put in a text with capitals.
    text = AsciiLower(text);
  }
  // The name must be the text behind a lower-case prefix: "pdf" matches mctPDF,
  // "mctpdf" matches nothing.
  int found = -1;
  const std::vector<String>& names = info->Enum->Names;
  for (std::size_t i = 0; i < names.size() && found < 0 && !text.empty(); ++i) {
    const String& name = names[i];
    // A name no longer than the text is passed over, which also keeps the index of the character
    // before the match in range. "pdf" leaves "t" before it in mctPDF and matches; "df" leaves "P"
    // and does not.
    if (name.size() <= text.size() || AsciiLower(name).substr(name.size() - text.size()) != text) continue;
    const char16_t before = name[name.size() - text.size() - 1];
    if (before >= u'a' && before <= u'z') found = static_cast<int>(i);
  }
  // A text left empty, as from "_" alone, skips the loop and is refused here too.
  if (found < 0) throw EConvertMethod(u"Invalid convert method: " + Value);
  info->Set(*this, std::int64_t{found});
  // With one file and a file as destination, the extension follows the new type; a folder or a
  // list of several files keeps its destination.
  if (FList.Count() == 1 && !FDestination.empty() && !NamesFolder(FDestination))
    SetDestination(ChangeFileExt(FDestination, u"." + DefaultExt));
}

void TCustomProperties::SetXMLLogFileName(const String& Value)
{
  FXMLLogFileName = Value;
  // The log is opened at once in overwrite mode, so FXMLLog must not be null.
  FXMLLog->Open(Value, lmOverwrite);
}

bool TCustomProperties::IsKeyVisible(StringView PropName) const
{
  if (SameTextAscii(PropName, u"logmode") || SameTextAscii(PropName, u"LogVerbosity"))
    return !GetLogFileName().empty();
  return true;
}

void TCustomProperties::SaveToIni(IXMLIni& Ini, TSecretsMode Secrets)
{
  WritePropertiesToIni(Ini, PropList(), *this, Secrets);
}

void TCustomProperties::LoadFromIni(IXMLIni& Ini)
{
  FLoading = true;
  // The flag is cleared by a destructor, so an exception while reading cannot leave the job marked
  // as loading.
  struct Reset {
    bool& Flag;
    ~Reset() { Flag = false; }
  } reset{FLoading};
  ReadPropertiesFromIni(Ini, PropList(), *this);
}

bool TCustomProperties::CanCombine() const
{
  return FList.Count() > 1 && (IsConvertTo(u"PDF") || IsConvertTo(u"CSV"));
}

bool TCustomProperties::NamesFolder(const String& Destination)
{
  // A trailing "/" is enough; such a folder need not exist yet.
  return Destination.ends_with(u'/') || DirectoryExists(Destination);
}

void TCustomProperties::CmdSetDestination(const String& FileName, String& CmdConvertType)
{
  // A bare name goes beside the first source: "out.pdf" with "/docs/a.doc" becomes
  // "/docs/out.pdf". A name with a path, or one given before there are sources, is taken as it is.
  if (!ExtractFilePathAny(FileName).empty() || FList.Count() == 0) {
    SetDestination(FileName);
    if (FDestination.find(u'*') != String::npos) {
      SetDestination(ExtractFilePathAny(FDestination));
      CmdConvertType = GetFileExtLower(FileName);
    }
  } else {
    SetDestination(ExtractFilePathAny(FList.GetPath(0)) + FileName);
  }
  // One source and a folder give a whole file name. With KeepFolderStructure the source's stored
  // sub-folders are kept below that folder, else only its name is used.
  if (FList.Count() == 1 && NamesFolder(FileName)) {
    const String entry = FKeepFolderStructure ? FList.GetFile(0) : ExtractFileNameAny(FList.GetFile(0));
    SetDestination(IncludePathDelimiterEx(FileName) + ChangeFileExt(entry, u"." + DefaultExt));
  }
  // A relative destination is taken from the default folder or the current folder.
  if (!FDestination.starts_with(u'/')) {
    std::error_code ec;
    const String base = DirectoryExists(DefaultFolder)
                            ? DefaultFolder
                            : Utf8ToString(std::filesystem::current_path(ec).native());
    String name = FDestination;
    if (name.empty() && FList.Count() == 1)
      name = ChangeFileExt(ExtractFileNameAny(FList.GetFile(0)), u"." + DefaultExt);
    SetDestination(IncludePathDelimiterEx(base) + name);
  }
}

bool TCustomProperties::IsPagedOutput() const
{
  const String type = GetConvertTypeCmd();
  for (const StringView paged : {u"pdf", u"tiff", u"tif", u"jpeg", u"jpg"})
    if (SameTextAscii(type, paged)) return true;
  return false;
}

bool TCustomProperties::ShowWizardPage(StringView Page)
{
  StringView group;
  // The prefix is also the name of the option group to ask: a page "PDFSecurity" leads to "PDF".
  // The first match wins.
  for (const StringView prefix : {u"Paper", u"PDF", u"TIFF", u"JPEG"})
    if (group.empty() && StartsWithText(Page, prefix)) group = prefix;
  if (group.empty()) {
    // These pages are matched by their whole name and depend on the output type rather than on a
    // group.
    for (const StringView paged : {u"Header", u"Footer", u"HeaderImage", u"FooterImage"})
      if (SameTextAscii(Page, paged)) return IsPagedOutput();
    for (const StringView prefix : {u"Access", u"SQL", u"PCL", u"Doc", u"Picture"})
      if (group.empty() && StartsWithText(Page, prefix)) group = prefix;
  }
  if (group.empty()) return true;
  auto* format = dynamic_cast<TCustomFormatProperties*>(FindProperty(group));
  // A job without the group does not hide the page.
  return format ? format->ShowWizardPage(Page, *this) : true;
}

void TCustomProperties::Assign(const TPersistent& Source)
{
  const auto* source = dynamic_cast<const TCustomProperties*>(&Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Through a store in memory, so that every persisted option is copied by name.
  TXMLIni ini;
  ini.OpenKey(u"properties", true);
  const_cast<TCustomProperties*>(source)->SaveToIni(ini, smInclude);
  LoadFromIni(ini);
  // The files come before the type, because SetConvertTypeStr counts them when it decides whether
  // to change the destination's extension. The type is set separately, as ConvertTypeCmd is not in
  // the persisted list.
  FList.Assign(source->FList);
  SetConvertTypeStr(source->GetConvertTypeCmd());
}

bool TCustomProperties::IsCmdKeyVisible(StringView PropName) const
{
  const TPersistent* owner = this;
  std::size_t start = 0;
  // "PDF.Mode" steps into the sub-object PDF and asks it about "Mode". A part that leads to no
  // sub-object leaves the key visible.
  for (std::size_t dot = PropName.find(u'.'); dot != StringView::npos; dot = PropName.find(u'.', start)) {
    const TPropInfo* info = owner->PropTable().Find(PropName.substr(start, dot - start));
    if (!info || info->Kind != tkClass) return true;
    owner = std::get<TPersistent*>(info->Get(*owner));
    if (!owner) return true;
    start = dot + 1;
  }
  const StringView name = PropName.substr(start);
  // A name without a dot is answered by the job's IsKeyVisible; calling IsCmdKeyVisible on itself
  // would never end.
  return owner == this ? IsKeyVisible(name) : owner->IsCmdKeyVisible(name);
}

void TCustomProperties::AddLog(TLogInfo Info, const String& FileName, const String& Msg)
{
  TLogEvent handler;
  {
    std::lock_guard lock(FLock);
    ++FLogInfo[Info];
    if (FLog && !FLog->GetFilename().empty()) {
      // With a template, errors still get ordinary lines, a success gets the template line, and
      // other kinds are only counted and passed to the handler. Without a log file, errors collect
      // in FErrors.
      if (FLogTemplate.empty() || Info == liError)
        FLog->Add(Info, FileName, Msg);
      else if (Info == liSuccess)
        WriteTemplateLine();
    } else if (Info == liError) {
      FErrors += FileName + u": " + Msg + u"\n";
    }
    // Copied while locked, so the call below does not read the member unguarded.
    handler = OnLog;
  }
  // Outside the lock: a handler may log to this job again.
  if (handler) handler(*this, Info, FileName, Msg);
}

// Runs with FLock held and FLog present, as AddLog ensures.
void TCustomProperties::WriteTemplateLine()
{
  const String destination = MacroText(FLogMacro.Get(u"destination"));
  // Successive successes with the same destination, such as several sources combined into one
  // file, give a single line.
  if (destination == FLogLastSuccessFile) return;
  FLogLastSuccessFile = destination;
  TTemplate line(FLogTemplate, u"[]:", 0);
  for (TMacro& macro : line) macro.Value = FormatMacro(macro, FLogMacro.Get(macro.Name));
  FLog->AddRaw(line.Value());
  // AddRaw receives only the finished text and not its kind, so the success is counted separately.
  FLog->IncSummary(liSuccess);
}

TPersistent* TCustomProperties::FindProperty(StringView Name)
{
  // A hit is reused without asking the getter again; a miss is searched anew on each call.
  if (TPersistent* cached = FProperties.Get(Name)) return cached;
  TPersistent* found = nullptr;
  if (const TPropInfo* info = PropTable().Find(Name); info && info->Kind == tkClass) {
    found = std::get<TPersistent*>(info->Get(*this));
  } else {
    for (const TPropInfo& prop : PropTable().Props()) {
      // Reading "Format" calls Format(), which comes back here with a group name; without this
      // test a group missing from the table would recurse endlessly.
      if (prop.Kind != tkClass || SameTextAscii(prop.Name, u"Format")) continue;
      // Only nested jobs are searched further, and the first one that knows the name wins.
      if (auto* job = dynamic_cast<TCustomProperties*>(std::get<TPersistent*>(prop.Get(*this))))
        found = job->FindProperty(Name);
      if (found) break;
    }
  }
  if (found) FProperties.Put(Name, found);
  return found;
}

TCustomFormatProperties* TCustomProperties::Format()
{
  const String type = GetConvertTypeCmd();
  // Types not listed below use the "Image" group; the result is null when the job publishes no
  // such group.
  StringView group = u"Image";
  if (SameTextAscii(type, u"JPEG") || SameTextAscii(type, u"JPG"))
    group = u"JPEG";
  else if (SameTextAscii(type, u"TIFF") || SameTextAscii(type, u"TIF"))
    group = u"TIFF";
  else if (SameTextAscii(type, u"PDF"))
    group = u"PDF";
  return dynamic_cast<TCustomFormatProperties*>(FindProperty(group));
}

bool TCustomProperties::IsConvertTo(StringView Format) const
{
  return SameTextAscii(GetConvertTypeCmd(), Format);
}

void TCustomProperties::RegisterConvertTypeInterceptor(StringView ConvertType, TConvertTypeInterceptor Proc)
{
  FCTInterceptors.Add(ConvertType, std::move(Proc));
}

String TCustomProperties::GetStartFolder() const
{
  if (!DefaultFolder.empty()) return DefaultFolder;
  if (!LastDestinationFolder.empty()) return LastDestinationFolder;
  const String& base = FList.BasePath();
  // The sources' own folder serves only when it can be written to, as results would otherwise have
  // nowhere to go.
  if (base.empty() || IsFolderNotWritable(base)) return IncludePathDelimiterEx(GetDefaultFolder());
  return base;
}

String TCustomProperties::GetLogFileName() const
{
  return FLog ? FLog->GetFilename() : String();
}

void TCustomProperties::SetLogFileName(const String& Value)
{
  // An empty name drops the log with its mode and verbosity; a job sharing it keeps its own
  // reference.
  if (Value.empty()) {
    FLog.reset();
    LogsChanged();
    return;
  }
  if (FLog && FLog->GetFilename() == Value) return;
  CreateLog();
  // Jobs that got this log through ShareLogs follow the new name, since they hold the same object.
  FLog->SetFilename(Value);
}

TLogMode TCustomProperties::GetLogMode() const
{
  return FLog ? FLog->GetMode() : lmOverwrite;
}

void TCustomProperties::SetLogMode(TLogMode Value)
{
  // Makes a log without a file if needed, so a mode set before the file name is not lost:
  // SetLogFileName goes on with the same log.
  CreateLog();
  FLog->SetMode(Value);
}

TLogVerbosity TCustomProperties::GetLogVerbosity() const
{
  return FLog ? FLog->GetVerbosity() : lvError;
}

void TCustomProperties::SetLogVerbosity(TLogVerbosity Value)
{
  CreateLog();
  FLog->SetVerbosity(Value);
}

void TCustomProperties::SetXMLLog(TXMLLog* Value)
{
  // Destroys the job's own log, so Value must be another one. It is only borrowed and must outlive
  // its use here.
  FOwnedXMLLog.reset();
  FXMLLog = Value;
  LogsChanged();
}

void TCustomProperties::ShareLogs(TCustomProperties& With) const
{
  // FLog is owned jointly, but the XML log is just lent: its owner has to outlive the use that
  // With makes of it. FLog goes first, so LogsChanged finds both in place.
  With.FLog = FLog;
  With.SetXMLLog(FXMLLog);
}

void TCustomProperties::SetPreview(bool Value)
{
  FPropertyOptions = Value ? FPropertyOptions | potPreview : FPropertyOptions & ~unsigned{potPreview};
}

void TCustomProperties::SetForcedCheckFileMode(TCheckFileMode Mode, bool On)
{
  // Switching off a mode that is not the current one changes nothing: ForceRename set to false
  // leaves cfmOverwrite in force.
  if (On)
    FCheckFileMode = Mode;
  else if (FCheckFileMode == Mode)
    FCheckFileMode = cfmAsk;
}

void TCustomProperties::SetPackFileName(const String& Value)
{
  FPackFileName = Value;
  // Naming a package turns packing on; clearing the name does not turn it off.
  if (!Value.empty()) FPackAfterConvert = true;
}

}  // namespace qvx
