/*
 * Translates between a command line and a job's settings, in both directions. Reading counts on an
 * order: macros are replaced before parsing, Start settles the log, option file and output type,
 * SetKeyValue takes the parameters one by one, and Commit builds the file list and sets the
 * destination. Format keys that arrive before the output type is known wait in FWaitValues until
 * Commit. Writing goes through Build, which walks the key table and hands what must be written to
 * a generator, either one string or a list of arguments.
 */
#include "Converter/Core/ConverterKeys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Common/TextFileLines.h"
#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

namespace {

constexpr char16_t kSourceFiles[] = u"Source files";
constexpr char16_t kDestination[] = u"Destination";
constexpr char16_t kLogging[] = u"Logging";
constexpr char16_t kArchiveExts[] =
    u"zip;bz2;bzip2;tbz2;tbz;rar;taz;lzh;lha;7z;lzma;lzma86;cpio;tar;gz;gzip;tgz;tpz;xz;txz;pmd";

std::unique_ptr<TPropertyFormat> Values(std::initializer_list<TPropertyValue> values)
{
  auto format = std::make_unique<TPropertyFormat>();
  for (const TPropertyValue& v : values) format->Add(v.Value, v.LongName, v.ShortName, v.Description);
  return format;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix. Case is ignored for ASCII letters.
bool EndsWithText(StringView text, StringView suffix)
{
  return text.size() >= suffix.size() && SameTextAscii(text.substr(text.size() - suffix.size()), suffix);
}

bool StartsWithText(StringView text, StringView prefix)
{
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// A missing file raises an error here, so that it is not mistaken for an empty list or option
// file.
TStringList ReadTextLines(const String& FileName)
{
  if (!FileExists(FileName)) throw EFileNotFound(u"File not found: " + FileName);
  return SplitLines(DecodeTextFile(ReadFileHead(FileName, 0)));
}

// The number made of all digits of the name, 0 when none.
std::int64_t NameNumber(StringView name)
{
  // Digits are joined across anything between them, those of the extension included: "p1-02.jp2"
  // gives 1022.
  std::int64_t number = 0;
  bool any = false;
  for (const char16_t c : name) {
    if (c < u'0' || c > u'9') continue;
    // Stops while number * 10 + 9 still fits 64 bits. A name with a longer number counts as 0 and
    // sorts with the names that have no digits.
    if (number > (INT64_MAX - 9) / 10) return 0;
    number = number * 10 + (c - u'0');
    any = true;
  }
  return any ? number : 0;
}

void SortFolderFiles(TStringList& Files, TSortCriteria Criteria)
{
  const auto byName = [](const String& a, const String& b) {
    return CompareLogical(ExtractFileNameAny(a), ExtractFileNameAny(b)) < 0;
  };
  switch (Criteria) {
    case scName:
      // Compares character by character without regard to ASCII case, so "file10" comes before
      // "file2".
      std::stable_sort(Files.begin(), Files.end(), [](const String& a, const String& b) {
        return AsciiUpper(ExtractFileNameAny(a)) < AsciiUpper(ExtractFileNameAny(b));
      });
      break;
    case scDate:
      // Whole days: files of one day keep their natural order.
      std::stable_sort(Files.begin(), Files.end(), byName);
      // The sort is stable, so files that tie here keep the name order made above. The cast cuts
      // off the time of day: 45000.25 and 45000.75 both compare as 45000.
      std::stable_sort(Files.begin(), Files.end(), [](const String& a, const String& b) {
        return static_cast<std::int64_t>(GetFileModifiedDate(a)) < static_cast<std::int64_t>(GetFileModifiedDate(b));
      });
      break;
    case scNumbers:
      // Compares as numbers, so "scan 9" comes before "scan 10". Equal numbers, and names without
      // digits, stay in the order the directory was read.
      std::stable_sort(Files.begin(), Files.end(), [](const String& a, const String& b) {
        return NameNumber(ExtractFileNameAny(a)) < NameNumber(ExtractFileNameAny(b));
      });
      break;
    // Not the raw directory order, which the file system leaves open, but the CompareLogical order
    // of the names.
    case scUnsorted:
      std::stable_sort(Files.begin(), Files.end(), byName);
      break;
  }
}

// Lists the folder's files the filter takes (no "~$" lock files), sorted, then
// its sub-folders the same way when Recurse; true when any file was added.
// Links to folders are not followed, as by the other folder walkers: a link
// back up the tree would list every file again at each turn.
bool CollectFolderFiles(const String& Folder, const TRegExFileFilter& Filter, bool Recurse, TSortCriteria Criteria,
                        TFileList& List)
{
  TStringList files;
  TStringList folders;
  std::error_code ec;
  // With the error code passed in, a folder that can not be opened gives an empty listing, and so
  // the answer false, rather than an exception.
  for (const auto& entry : std::filesystem::directory_iterator(StringToUtf8(Folder), ec)) {
    const String path = Utf8ToString(entry.path().native());
    const String name = ExtractFileNameAny(path);
    // This test follows links, so a link to a folder enters this branch and is dropped by the
    // inner test. A link to a regular file is listed like the file.
    if (entry.is_directory(ec)) {
      if (Recurse && !entry.is_symlink(ec)) folders.push_back(path);
    } else if (entry.is_regular_file(ec) && !name.starts_with(u"~$") && Filter.IsValidFile(name)) {
      files.push_back(path);
    }
  }
  SortFolderFiles(files, Criteria);
  for (const String& file : files) List.Add(file);
  // Sub-folders go in plain path order whatever Criteria says, and their files come after those of
  // this folder.
  std::sort(folders.begin(), folders.end());
  bool any = !files.empty();
  // The call must stand left of the ||. The other way round, the first folder with a file would
  // keep all later sub-folders from being listed.
  for (const String& folder : folders) any = CollectFolderFiles(folder, Filter, Recurse, Criteria, List) || any;
  return any;
}

// The value of a key as the command line writes it; empty when it is the default.
String KeyValueText(const TPersistent& Target, const TPropInfo& Info, const TCommandRecord& Cmd)
{
  const TPropValue value = Info.Get(Target);
  if (Info.Kind == tkInteger || Info.Kind == tkInt64 || Info.Kind == tkChar) {
    // A property without a declared default is compared with 0.
    if (std::get<std::int64_t>(value) == Info.Default.value_or(0)) return String();
  } else if (Info.Kind == tkFloat || Info.Kind == tkDateTime) {
    if (std::get<double>(value) == 0) return String();
  }
  // Bit i of the mask stands for the i-th name of the enumeration: mask 5 (bits 0 and 2) gives the
  // first and third names as "[first,third]". An empty set gives "[]", which is not an empty text
  // and is therefore still written.
  if (Info.Kind == tkSet) {
    String names;
    const auto mask = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
    // The limit of 64 keeps the shift below within the width of the mask; a larger shift is
    // undefined.
    for (std::size_t i = 0; i < Info.Enum->Names.size() && i < 64; ++i) {
      if (!(mask & (std::uint64_t{1} << i))) continue;
      // The format may have registered its values by ordinal or by name, so both are tried before
      // the enumeration's own name is used.
      String name = Cmd.Format ? Cmd.Format->GetName(std::int64_t(i), true) : String();
      if (name.empty() && Cmd.Format) name = Cmd.Format->GetName(Info.Enum->Names[i], true);
      if (!names.empty()) names += u',';
      names += name.empty() ? Info.Enum->Names[i] : name;
    }
    return u"[" + names + u"]";
  }
  if (Cmd.Format) {
    // The lookup key has to be of the type the values were registered with: text for strings, the
    // ordinal for enumerations and integers, and the property's text for the rest.
    const TKeyValue key = Info.Kind == tkString ? TKeyValue(std::get<String>(value))
                          : Info.Kind == tkEnumeration || Info.Kind == tkInteger || Info.Kind == tkInt64
                              ? TKeyValue(std::get<std::int64_t>(value))
                              : TKeyValue(GetPropText(Target, Info));
    const String name = Cmd.Format->GetName(key, true);
    // A value the format has no name for is refused, since the key could not be written in a form
    // it lists.
    if (name.empty())
      throw EConvertError(u"Can not process property " + Cmd.LongName + u" for value " + GetPropText(Target, Info));
    return name;
  }
  return GetPropText(Target, Info);
}

// Builds one string, a blank after each entry: key "-kfl" with value "2" adds "-kfl 2 ".
// GenerateCommandLine trims the last blank.
class TCommandLineGenerator final : public IConverterGenerator {
public:
  void Add(const TCommandRecord&, const String& Key, const String& Value) override
  {
    FCmd += Key;
    if (!Value.empty()) {
      // Values are wrapped in double quotes and there is no escape for a quote inside, so such a
      // value can not be expressed here. The argument generator has no such limit.
      if (Value.find(u'"') != String::npos)
        throw EInvalidParam(u"A command line can not hold a double quote: " + Value);
      const bool quote = Value.find_first_of(u" \t-") != String::npos;
      FCmd += quote ? u" \"" + Value + u"\"" : u" " + Value;
    }
    FCmd += u' ';
  }
  String FCmd;
};

// Key and value become separate list elements, so blanks and quotes need no treatment. The list is
// held by reference and must outlive the generator.
class TArgumentGenerator final : public IConverterGenerator {
public:
  explicit TArgumentGenerator(TStringList& Args) : FArgs(Args) {}
  void Add(const TCommandRecord&, const String& Key, const String& Value) override
  {
    FArgs.push_back(Key);
    if (!Value.empty()) FArgs.push_back(Value);
  }

private:
  TStringList& FArgs;
};

}  // namespace

// The first text of each record is the property path that KeyProperty resolves, the second the key
// as typed. A key that starts with "-" is a switch without a value; for the others Build adds the
// dash itself. The names "-ClearList", "-r" and "-recurse" stand for no property: Commit and
// CreateFileList ask for these keys with KeyExists.
TConverterCommandKeys::TConverterCommandKeys(TCustomProperties* Owner) : TCommandKeys(Owner), FProperties(Owner)
{
  Add(u"OptionFile", u"optionfile", u"text file with options to use, \"opt=value\", one line - one option definition",
      kSourceFiles);
  Add(u"ForceInternal", u"-ForceInternal", u"Force Internal", u"").Visible = false;
  Add(u"Debug", u"-Debug", u"Debug", u"").Visible = false;
  Add(u"LogFileName", u"log", u"<Log file name> Don`t show errors. Write them to the log file", kLogging);
  Add(u"LogVerbosity", u"verbosity", u"Log file verbosity", kLogging,
      Values({{std::int64_t{0}, u"error", u"error", u"Write to log file only errors (default)"},
              {std::int64_t{1}, u"detail", u"detail", u"Write detailed log file"}}));
  Add(u"LogMode", u"logmode", u"Log file mode", kLogging,
      Values({{std::int64_t{0}, u"o", u"overwrite", u"Overwrite (default)"},
              {std::int64_t{1}, u"a", u"append", u"Append"}}));
  Add(u"XMLLogFileName", u"xmllog", u"XML format log file name", kLogging);
  Add(u"List", u"list", u"File with files mask to convert. Simple text file, each file on new line", kSourceFiles);
  Add(u"-ClearList", u"-ClearList", u"Delete files list after processing", kSourceFiles);
  Add(u"-r", u"-Recurse", u"Include subfolders", kSourceFiles);
  Add(u"-recurse", u"-r", u"Include subfolders", kSourceFiles).Visible = false;
  Add(u"ProcessedFiles.DeleteOriginals", u"-do", u"Delete originals", kSourceFiles);
  Add(u"ProcessedFiles.SuccessFolder", u"msuccess", u"Move succesfully processed files to this folder", kSourceFiles);
  Add(u"ProcessedFiles.ErrorFolder", u"merror", u"Move problem files to this folder", kSourceFiles);
  Add(u"KeepFolderStructure", u"-kfs", u"Keep folder structure", kDestination);
  // The level is a number, so the key takes a value.
  Add(u"KeepFolderLevel", u"kfl", u"Keep folder level", kDestination);
  Add(u"ForceOverwrite", u"-fo", u"Force overwrite existed files", kDestination);
  Add(u"ForceRename", u"-rename", u"Force rename existed files", kDestination);
  Add(u"LimitCount", u"limit", u"Limit converted files to count", kSourceFiles);
  Add(u"CombineFiles", u"-combine", u"Combine all files into one document (pdf, tiff)", kDestination);
  Add(u"CopyDateStamps", u"-ds", u"Copy original date stamps to converted documents", kDestination);
  Add(u"PackFileName", u"pack", u"Pack files to zip archive after convert", kDestination).Visible = false;
  // The values are ordinals of TSortCriteria, as CreateFileList casts the converted value straight
  // back to that type.
  Add(u"Sort", u"sort", u"Sort source file list", kSourceFiles,
      Values({{std::int64_t{scUnsorted}, u"u", u"unsorted", u"Unsorted, natural order (default)"},
              {std::int64_t{scName}, u"n", u"name", u"Sort by file name"},
              {std::int64_t{scDate}, u"d", u"date", u"Sort by file modification date"},
              {std::int64_t{scNumbers}, u"s", u"numbers", u"Sort by numbers in file name"}}));
  Add(u"Ext", u"ext", u"Use custom extension for output files", kDestination);
  GetCategory(kSourceFiles).FIndex = 100;
  GetCategory(kDestination).FIndex = 200;
  GetCategory(kLogging).FIndex = 300;
}

// The job is held twice, here and as the owner in the base class. Both must change together,
// because dotted paths are looked up through FProperties and plain ones through the owner.
void TConverterCommandKeys::SetProperties(TCustomProperties* Value)
{
  FProperties = Value;
  SetOwner(Value);
}

// Copies the text and replaces the macros in it: at 14:07, "a_<TIME:hhnn>" becomes "a_1407". A
// name in angle brackets that is neither DATE nor TIME is copied unchanged with its brackets.
String TConverterCommandKeys::ProcessDestinationMacro(StringView Cmd)
{
  String result;
  std::size_t pos = 0;
  while (pos < Cmd.size()) {
    const std::size_t open = Cmd.find(u'<', pos);
    const std::size_t close = open == StringView::npos ? open : Cmd.find(u'>', open);
    // Covers both no "<" and a "<" that is never closed; the rest of the text is then copied as it
    // stands after the loop.
    if (close == StringView::npos) break;
    const StringView macro = Cmd.substr(open + 1, close - open - 1);
    // The first colon splits, so a format may hold more of them: "<TIME:hh:nn>" has the format
    // "hh:nn".
    const std::size_t colon = macro.find(u':');
    const StringView name = macro.substr(0, colon);
    const StringView format = colon == StringView::npos ? StringView() : macro.substr(colon + 1);
    result += Cmd.substr(pos, open - pos);
    if (SameTextAscii(name, u"DATE"))
      result += MakeValidFileName(FormatDateTime(format.empty() ? u"yyyymmdd" : format, Now()));
    else if (SameTextAscii(name, u"TIME"))
      result += MakeValidFileName(FormatDateTime(format.empty() ? u"hhnnss" : format, Now()));
    else
      result += Cmd.substr(open, close - open + 1);
    pos = close + 1;
  }
  result += Cmd.substr(std::min(pos, Cmd.size()));
  return result;
}

// The macros are replaced in the whole line before it is split into keys, so they work in any
// value, not just in the destination.
bool TConverterCommandKeys::ProcessCommandLine(StringView Cmd)
{
  return TCommandKeys::ProcessCommandLine(ProcessDestinationMacro(Cmd));
}

// Each argument is expanded by itself, so a macro can not span two arguments.
bool TConverterCommandKeys::ProcessArguments(const TStringList& Args)
{
  TStringList expanded;
  for (const String& arg : Args) expanded.push_back(ProcessDestinationMacro(arg));
  return TCommandKeys::ProcessArguments(expanded);
}

// Neither "wizard" nor "folder" has a record in the table above; SetKeyValue takes both by name.
void TConverterCommandKeys::AddParserKeys(TStringList& List)
{
  List.push_back(u"-nogui");
  List.push_back(u"wizard");
  List.push_back(u"folder");
}

// Resolves a dotted path by lending the base class another owner: for "ProcessedFiles.ErrorFolder"
// the owner becomes the ProcessedFiles object and the base is asked for "ErrorFolder". When the
// first part names no property, the whole path goes to the base.
TPersistent* TConverterCommandKeys::GetPropertyObject(StringView Path)
{
  const std::size_t dot = Path.find(u'.');
  if (dot != StringView::npos && FProperties) {
    if (TPersistent* object = FProperties->FindProperty(Path.substr(0, dot))) {
      TPersistent* owner = Owner();
      SetOwner(object);
      // The destructor runs after the return value is worked out and also when the base throws, so
      // the job is the owner again on each way out.
      struct Restore {
        TCommandKeys& Keys;
        TPersistent* Owner;
        ~Restore() { Keys.SetOwner(Owner); }
      } restore{*this, owner};
      return TCommandKeys::GetPropertyObject(Path.substr(dot + 1));
    }
  }
  return TCommandKeys::GetPropertyObject(Path);
}

// The switches listed here are kept from being offered with ":off", and a key that already ends in
// ":off" does not get a second one.
bool TConverterCommandKeys::IsHelpCanOff(const TCommandRecord& Cmd) const
{
  for (const StringView never : {u"-do", u"-fo", u"-r", u"-kfs"})
    if (SameTextAscii(Cmd.ShortName, never)) return false;
  return TCommandKeys::IsHelpCanOff(Cmd) && !EndsWithText(Cmd.ShortName, u":off");
}

bool TConverterCommandKeys::ShowInCommandLine(StringView PropertyName) const
{
  return !SameTextAscii(PropertyName, u"LogVerbosity") && !SameTextAscii(PropertyName, u"LogFileName");
}

// The two flags must fall back with the values. A stale FConvertTypeInit would apply format keys
// before the next output type is known, and a stale FLogSet would make Start ignore a log named in
// the option file.
void TConverterCommandKeys::Clear()
{
  TCommandKeys::Clear();
  ResetFileList();
  FWaitValues.clear();
  FConvertTypeInit = false;
  FLogSet = false;
  FCustomExt.clear();
}

// Leaves the parsed options alone. The destination has to go as well, because SetDestinationKey
// refuses a value while one is set.
void TConverterCommandKeys::ResetFileList()
{
  if (FProperties) FProperties->List().Clear();
  FListPath.clear();
  FListByFile = false;
  FDestination.clear();
  FPrefferedBasePath.clear();
  FSourceIsFolder = false;
  InvalidFile.clear();
}

// ---------------------------------------------------------------- assigning

void TConverterCommandKeys::ApplyLogKeys()
{
  // Without a log name the mode and the verbosity are not applied either.
  const std::optional<String> log = ParamValue(u"log");
  if (!log) return;
  if (!log->starts_with(u'/'))
    throw ELogFileError(u"Log file name must be fully qualified (with full path name)");
  // The base class is called by name because SetKeyValue of this class skips the three log keys.
  // The mode is set before the file name, the verbosity after it.
  if (const auto mode = ParamValue(u"logmode")) TCommandKeys::SetKeyValue(u"logmode", *mode);
  TCommandKeys::SetKeyValue(u"log", *log);
  if (const auto verbosity = ParamValue(u"verbosity")) TCommandKeys::SetKeyValue(u"verbosity", *verbosity);
  FLogSet = true;
}

// Adds the file's options to the parsed parameters. A line that starts with "-" is a switch and is
// taken whole; others split at the first "=", so "pack = a=b.zip" gives the key "pack" and the
// value "a=b.zip". Blank lines and those starting with ";" are skipped.
void TConverterCommandKeys::LoadOptionFile(const String& FileName)
{
  for (const String& raw : ReadTextLines(ExpandSourcePath(FileName))) {
    const String line(Trim(raw));
    if (line.empty() || line.starts_with(u';')) continue;
    const std::size_t eq = line.find(u'=');
    TCmdPair pair = line.starts_with(u'-') || eq == String::npos
                        ? TCmdPair{line, String()}
                        : TCmdPair{String(Trim(StringView(line).substr(0, eq))), String(Trim(StringView(line).substr(eq + 1)))};
    // A key already given keeps its value, so the command line wins over the option file.
    if (!KeyExists(pair.Name)) FParams.push_back(std::move(pair));
  }
}

// The log comes first, so that it is set before the option file and the output type are dealt with
// and can fail.
void TConverterCommandKeys::Start()
{
  ApplyLogKeys();
  if (const auto optionFile = ParamValue(u"optionfile")) {
    LoadOptionFile(*optionFile);
    // Removed after the load, not before: as long as the pair is there, an "optionfile" line
    // inside the file counts as already given and is not added.
    std::erase_if(FParams, [](const TCmdPair& pair) { return SameTextAscii(pair.Name, u"optionfile"); });
    // A log named in the option file counts when the command line gave none.
    if (!FLogSet) ApplyLogKeys();
  }
  // The type is set ahead of the other keys, so SetKeyValue can pass format keys on at once
  // instead of holding them back.
  if (const auto type = ParamValue(u"c")) {
    TCommandKeys::SetKeyValue(u"c", *type);
    FConvertTypeInit = true;
  } else if (FindCommand(u"c") && (KeyExists(u"-combine") || KeyExists(u"-combine:on"))) {
    // Combining is a matter of the output type: guessed from the destination's
    // name, a folder of that name would be written instead.
    throw EInvalidParam(u"-combine needs an output type given with -c (-c pdf)");
  }
}

// Puts the current folder in front of a relative path: "a.doc" in "/home/docs" becomes
// "/home/docs/a.doc". Parts such as ".." are not resolved.
String TConverterCommandKeys::ExpandSourcePath(const String& Path) const
{
  if (AcceptRelativePaths || Path.starts_with(u'/') || StartsWithText(Path, u"http:") ||
      StartsWithText(Path, u"https:") || StartsWithText(Path, u"ftp:"))
    return Path;
  std::error_code ec;
  return IncludePathDelimiterEx(Utf8ToString(std::filesystem::current_path(ec).native())) + Path;
}

// A non-empty FDestination marks the destination as given; a second one is an error, not a
// replacement.
void TConverterCommandKeys::SetDestinationKey(const String& Value)
{
  if (!FDestination.empty()) throw EInvalidParam(u"Odd destination " + Value);
  FDestination = ExpandSourcePath(Value);
}

// Callers add the path to FListPath first, so a size of 1 means the first source. An address with
// "://" has no base folder, which leaves the common base empty, and Commit then lets the list find
// its own.
void TConverterCommandKeys::SetSourceBase(const String& Path)
{
  const String path = ExpandSourcePath(Path);
  const bool folder = FolderExists(path);
  String base;
  if (folder)
    base = IncludePathDelimiterEx(path);
  else
    base = path.find(u"://") != String::npos ? String() : ExtractFilePathAny(path);
  if (FListPath.size() <= 1) {
    FSourceIsFolder = folder;
    FPrefferedBasePath = base;
    return;
  }
  // Several sources share the deepest folder that holds them all.
  FSourceIsFolder = FSourceIsFolder && folder;
  // The common text may end inside a folder name and is cut back to the last delimiter: "/a/docs/"
  // and "/a/data/" share "/a/d", which gives "/a/".
  const auto same = std::mismatch(FPrefferedBasePath.begin(), FPrefferedBasePath.end(), base.begin(), base.end());
  FPrefferedBasePath = ExtractFilePathAny(StringView(FPrefferedBasePath).substr(0, same.first - FPrefferedBasePath.begin()));
}

// Sorts one parsed parameter into the job. Unnamed parameters arrive as "%1", "%2" and so on, and
// their number against UnknowParams decides between source and destination; named keys are dealt
// with here or passed to the base class.
void TConverterCommandKeys::SetKeyValue(const String& Name, const String& Value)
{
  if (!FProperties) return;
  const bool listKey = KeyExists(u"list") || KeyExists(u"l");
  if (Name.starts_with(u'%')) {
    int n = 0;
    TryStrToInt(StringView(Name).substr(1), n);
    // A single unnamed parameter is the source, unless a list file supplies the sources; then it
    // is the destination. Of several, the last is the destination: with "a.doc b.doc /out/", "%1"
    // and "%2" are sources and "%3" goes to SetDestinationKey.
    if (n == 1 && UnknowParams == 1 && !listKey) {
      FListPath.push_back(Value);
      SetSourceBase(Value);
    } else if (n == UnknowParams || (n == 1 && UnknowParams == 0)) {
      SetDestinationKey(Value);
    } else if (n > UnknowParams) {
      // A number beyond the count is accepted as a further source if the file exists. It does not
      // change the base folder.
      if (!FileExists(ExpandSourcePath(Value))) throw EInvalidParam(u"Unknown param \"" + Value + u"\"");
      FListPath.push_back(Value);
    } else if (listKey) {
      SetDestinationKey(Value);
      if (!FConvertTypeInit && !GetFileExtLower(Value).empty()) {
        FProperties->SetConvertTypeStr(GetFileExtLower(Value));
        FConvertTypeInit = true;
      }
    } else {
      FListPath.push_back(Value);
      SetSourceBase(Value);
    }
    return;
  }
  const String name = TrimCharSet(Name, CharSet(u"-/\\"));
  if (SameTextAscii(name, u"list") || SameTextAscii(name, u"l")) {
    // Replaces the paths gathered so far, and the flag makes Commit read this file line by line
    // instead of converting it.
    FListPath = {Value};
    FListByFile = true;
  } else if (SameTextAscii(name, u"wizard")) {
    FShowWizard = true;
    // The stored settings are loaded before the type is set below, so the type named on the
    // command line has the last word.
    if (ProjectData && ProjectData->DesktopIni().OpenKey(u"Desktop\\Properties", false))
      FProperties->LoadFromIni(ProjectData->DesktopIni());
    if (SameTextAscii(Value, u"select"))
      TCommandKeys::SetKeyValue(u"SelectConvertType", String());
    else
      FProperties->SetConvertTypeStr(Value);
    FConvertTypeInit = true;
  } else if (SameTextAscii(name, u"folder")) {
    FStartupFolder = Value;
  } else if (SameTextAscii(name, u"ext")) {
    FCustomExt = Value;
  } else if (SameTextAscii(name, u"c") || SameTextAscii(name, u"ConvertType")) {
    // Start has already set the type; here it is just marked as known.
    FConvertTypeInit = true;
  } else if (TextInArray(name, {u"ClearList", u"recurse", u"r", u"sort", u"log", u"logmode", u"verbosity"})) {
    // Read while the list is built, or set with the log before the other keys.
  } else if (!FConvertTypeInit) {
    // Keys of the output format wait until the output type is known.
    const TCommandRecord* cmd = FindCommand(Name);
    // A key without a record is not held back but goes to the base class at once.
    if (cmd && (StartsWithText(cmd->LongName, u"format.") || SameTextAscii(cmd->LongName, u"combinefiles")))
      FWaitValues.push_back({Name, Value});
    else
      TCommandKeys::SetKeyValue(Name, Value);
  } else {
    TCommandKeys::SetKeyValue(Name, Value);
  }
}

// The steps build on each other: the list must be filled before its base path is set, the
// destination can still supply the output type, and the waiting format keys need that type. The
// check of the files and the default destination come after all keys are in place.
void TConverterCommandKeys::Commit()
{
  if (!FProperties) return;
  TFileList& list = FProperties->List();
  if (FListByFile) {
    if (FListPath.empty() || FListPath.front().empty()) throw EFileNotFound(u"The file list not defined");
    const String listFile = ExpandSourcePath(FListPath.front());
    for (const String& line : ReadTextLines(listFile)) {
      String item = line;
      // Quotes are dropped wherever they stand, so paths may be listed with or without them.
      std::erase(item, u'"');
      item = String(Trim(item));
      if (!item.empty()) AddFileToList(item);
    }
    // Deleted after all lines have been added, so an error on one of them leaves the list file in
    // place. A failure to delete it is ignored.
    if (KeyExists(u"-ClearList")) {
      std::error_code ec;
      std::filesystem::remove(StringToUtf8(listFile), ec);
    }
  } else {
    for (const String& path : FListPath) CreateFileList(path);
  }
  // SetKeyValue took the last unnamed parameter for a destination. Where the run has none, it is
  // one more source.
  if (NoDestination && !FDestination.empty()) {
    AddFileToList(FDestination);
    FDestination.clear();
  }
  if (!FPrefferedBasePath.empty())
    list.SetBasePath(FPrefferedBasePath);
  else
    list.FindBasePath();
  // The extension is kept without its dot: ".htm" and "htm" both give "htm".
  if (!FCustomExt.empty()) FProperties->DefaultExt = FCustomExt.starts_with(u'.') ? FCustomExt.substr(1) : FCustomExt;
  if (!NoDestination && !FDestination.empty()) {
    String destination = FDestination;
    // When the sources are folders, "/out" has to mean the folder "/out/" and not a file of that
    // name. A combining job writes one document, so its destination stays as given.
    if (FSourceIsFolder && !FProperties->CombineFiles() && !list.BasePath().empty())
      destination = IncludePathDelimiterEx(destination);
    String convertType;
    FProperties->CmdSetDestination(destination, convertType);
    // The type read from the destination counts when no key has set one.
    if (!convertType.empty() && !FConvertTypeInit) {
      FProperties->SetConvertTypeStr(convertType.starts_with(u'.') ? convertType.substr(1) : convertType);
      FConvertTypeInit = true;
    }
  }
  // From here on the type counts as known, even if nothing named one.
  FConvertTypeInit = true;
  // The values are moved out and handed to the base class directly, so they can not end up in the
  // queue again.
  const TCmdPairs waiting = std::move(FWaitValues);
  FWaitValues.clear();
  for (const TCmdPair& pair : waiting) TCommandKeys::SetKeyValue(pair.Name, pair.Value);
  if (ProjectData) ProjectData->CanConvertFiles(list, InvalidFile);
  // A default destination needs at least one source, so an empty list is an error here. With a
  // destination given, an empty list passes this point.
  if (!NoDestination && FProperties->Destination().empty()) {
    if (list.Count() == 0) throw ECanNotConvert(u"Can not convert files");
    FProperties->InitDestination();
  }
  FProperties->CommitCmd();
}

// ---------------------------------------------------------------- the file list

bool TConverterCommandKeys::IsArchive(const String& FileName) const
{
  // Web addresses end here too, as they do not exist as files, so a remote "a.zip" is not
  // unpacked.
  if (FileName.empty() || FileName.ends_with(u'/') || FileName.ends_with(u':') || !FileExists(FileName))
    return false;
  const String ext = GetFileExtLower(FileName);
  if (!ext.empty() && TokenIndexOf(kArchiveExts, ext, CharSet(u";")) != String::npos)
    return true;
  // A ZIP holding one entry, whatever its name.
  std::ifstream in(StringToUtf8(FileName), std::ios::binary);
  // Reads the first 4 bytes and the 22-byte end record of a ZIP without a comment. Bytes 10 and 11
  // of that record are the low and high byte of the entry count, so 1 and 0 mean one entry.
  // Documents that are ZIP files with several entries are therefore not taken for archives.
  char head[4] = {};
  char tail[22] = {};
  if (!in.read(head, 4) || std::string_view(head, 4) != std::string_view("PK\3\4", 4)) return false;
  // Fails for a file shorter than 22 bytes, which is then no archive.
  if (!in.seekg(-22, std::ios::end) || !in.read(tail, 22)) return false;
  return std::string_view(tail, 4) == std::string_view("PK\5\6", 4) && tail[10] == 1 && tail[11] == 0;
}

void TConverterCommandKeys::UnpackArchive(const String& ArchiveName)
{
  ExtractArchiveToList(ArchiveName, FProperties->List(), DefaultFilter());
}

// The archive test comes before CreateFileList, so an archive named in a list file is unpacked
// even when OnCreateFileList is set; other names go to that handler.
void TConverterCommandKeys::AddFileToList(const String& FileName)
{
  if (FileName.empty()) return;
  if (IsArchive(FileName))
    UnpackArchive(FileName);
  else
    CreateFileList(FileName);
}

// Adds whatever one source text stands for. The tests run from the most definite meaning to the
// loosest: archive, web address, existing file, then folders, masks and lists separated by ";".
void TConverterCommandKeys::CreateFileList(const String& FilePath)
{
  const String path = ExpandSourcePath(FilePath);
  // The handler replaces all of the steps below.
  if (OnCreateFileList) {
    OnCreateFileList(path);
    return;
  }
  if (IsArchive(path)) {
    UnpackArchive(path);
    return;
  }
  TFileList& list = FProperties->List();
  // Added as it is; whether the address can be reached is not checked here.
  if (StartsWithText(path, u"http://") || StartsWithText(path, u"https://")) {
    list.Add(path);
    return;
  }
  const bool recurse = KeyExists(u"-r") || KeyExists(u"-Recurse");
  TSortCriteria criteria = scUnsorted;
  if (const auto sort = ParamValue(u"sort")) {
    // The constructor registers "sort" with a format, which this line relies on. A value that does
    // not convert to an ordinal leaves the natural order.
    const TKeyValue value = FindCommand(u"sort")->Format->Convert(*sort);
    if (const auto* ordinal = std::get_if<std::int64_t>(&value)) criteria = static_cast<TSortCriteria>(*ordinal);
  }
  // Tested before masks and lists, so an existing file with "*" or ";" in its name is taken
  // literally.
  if (FileExists(path)) {
    list.Add(path);
    return;
  }
  TStringList items;
  // The text is split at ";" when neither it nor its parent folder exists: "/a/x;/b/y" has the
  // parent "/a/x;/b/", which is no folder, so it becomes "/a/x" and "/b/y".
  if (FolderExists(ExtractFilePathAny(path)) || FolderExists(path))
    items.push_back(path);
  else
    for (const String& item : CreateStringParserChar(path, u';')) items.push_back(ExpandSourcePath(String(Trim(item))));
  for (const String& item : items) {
    if (item.find_first_of(u"*?") != String::npos) {
      const String folder = ExtractFilePathAny(item);
      const String mask = ExtractFileNameAny(item);
      // A mask without a match is an error even with IgnoreInvalidSource, which is asked just for
      // the last case below.
      if (!CollectFolderFiles(folder, TRegExFileFilter(mask, u""), recurse, criteria, list))
        throw EFileNotFound(u"No files found in the folder\r\n" + folder + u"\rmatching mask\r\n" + mask);
    } else if (FolderExists(item)) {
      const String filter = DefaultFilter();
      // Turns the extension list into masks: "doc;docx" becomes "*.doc;*.docx".
      const String mask = filter.empty() ? String(u"*.*") : u"*." + ReplaceAllText(filter, u";", u";*.");
      if (!CollectFolderFiles(IncludePathDelimiterEx(item), TRegExFileFilter(mask, u""), recurse, criteria, list))
        throw EFileNotFound(u"No files found in the folder\r\n" + item);
    } else if (FileExists(item)) {
      // Reached by items split off above; a whole path that is a file was added before.
      list.Add(item);
    } else if (!CollectFolderFiles(ExtractFilePathAny(item), TRegExFileFilter(ExtractFileNameAny(item), u""), recurse,
                                   criteria, list) &&
               !IgnoreInvalidSource) {
      // With an open XML log the missing source is recorded there as cancelled and the other items
      // go on; otherwise it ends the run.
      if (FProperties->XMLLog() && FProperties->XMLLog()->IsOpen())
        FProperties->XMLLog()->AddSource(item, GetFileExtLower(item), lcrCancel);
      else
        throw EFileNotFound(u"No files found matching mask\r\n" + item);
    }
  }
}

// ---------------------------------------------------------------- generating

const TPropInfo* TConverterCommandKeys::KeyProperty(const TCommandRecord& Cmd, TPersistent*& Target)
{
  // A null answer means the key has no value to write; Target may be set all the same, so callers
  // go by the answer. The part after the last dot is the property's name on the object that
  // GetPropertyObject found.
  Target = GetPropertyObject(Cmd.LongName);
  if (!Target) return nullptr;
  const std::size_t dot = Cmd.LongName.rfind(u'.');
  const TPropInfo* info =
      FindPropInfo(*Target, dot == String::npos ? StringView(Cmd.LongName) : StringView(Cmd.LongName).substr(dot + 1));
  // Secrets never reach a command line or a description.
  if (!info || info->Has(pfSecret) || info->Kind == tkClass) return nullptr;
  return info;
}

// Writes the keys whose value has to be stated to get the same job again, in the order of the
// table. Keys without a readable property are passed over.
void TConverterCommandKeys::Build(IConverterGenerator& Generator)
{
  for (std::int32_t i = 0; i < CommandCount(); ++i) {
    const TCommandRecord& cmd = GetCommands(i);
    if (!ShowInCommandLine(cmd.LongName) || !FProperties->IsCmdKeyVisible(cmd.LongName)) continue;
    TPersistent* target;
    const TPropInfo* info = KeyProperty(cmd, target);
    if (!info) continue;
    if (!cmd.IsSwitch()) {
      const String value(Trim(KeyValueText(*target, *info, cmd)));
      // An empty text stands for the default and is left out. The dash is added here, while a
      // switch carries its own in the key word.
      if (!value.empty()) Generator.Add(cmd, u"-" + cmd.KeyWord(), value);
      continue;
    }
    if (info->Kind != tkEnumeration) continue;
    const std::int64_t ordinal = std::get<std::int64_t>(info->Get(*target));
    // A switch at its default is left out. One that is on by default and now 0 is written with
    // ":off"; one that is off by default and now 1 is written as the bare key.
    if (ordinal == info->Default.value_or(0)) continue;
    Generator.Add(cmd, ordinal == 0 ? cmd.KeyWord() + u":off" : cmd.KeyWord(), String());
  }
}

bool TConverterCommandKeys::ShowInDescription(const TPersistent&, const TCommandRecord& Cmd) const
{
  return !TextInArray(Cmd.LongName, {u"LogVerbosity", u"LogFileName", u"LogMode", u"DoAccessViolation"});
}

// Describes any job with this key table by making it the current one for the length of the call.
// Unlike Build it does not leave out switches at their default: one that is off reads "No".
String TConverterCommandKeys::GenerateDescription(TCustomProperties& Properties)
{
  TCustomProperties* previous = FProperties;
  SetProperties(&Properties);
  // Puts the former job back also when a value below throws.
  struct Restore {
    TConverterCommandKeys& Keys;
    TCustomProperties* Previous;
    ~Restore() { Keys.SetProperties(Previous); }
  } restore{*this, previous};
  String text = u"<UL>";
  if (!Properties.Destination().empty())
    text += u"<li>Destination: " + EscapeHTMLText(Properties.Destination(), false) + u"</li>";
  for (std::int32_t i = 0; i < CommandCount(); ++i) {
    const TCommandRecord& cmd = GetCommands(i);
    if (!ShowInDescription(Properties, cmd) || !Properties.ShowDescription(cmd.LongName)) continue;
    TPersistent* target;
    const TPropInfo* info = KeyProperty(cmd, target);
    if (!info) continue;
    String value;
    if (cmd.IsSwitch() && info->Kind == tkEnumeration) {
      value = std::get<std::int64_t>(info->Get(*target)) != 0 ? u"Yes" : u"No";
    } else if (cmd.Format && info->Kind != tkSet) {
      const TPropValue raw = info->Get(*target);
      const TKeyValue key = info->Kind == tkString ? TKeyValue(std::get<String>(raw))
                            : std::holds_alternative<std::int64_t>(raw) ? TKeyValue(std::get<std::int64_t>(raw))
                                                                          : TKeyValue(GetPropText(*target, *info));
      value = cmd.Format->GetName(key, false);
    } else {
      value = info->Kind == tkSet ? KeyValueText(*target, *info, cmd) : ValueToText(GetPropText(*target, *info), cmd);
    }
    // The value may hold text typed by the user, so it is escaped before it goes into the HTML.
    if (!value.empty()) text += u"<li>" + KeyCaption(cmd) + u": " + EscapeHTMLText(value, false) + u"</li>";
  }
  return String(Trim(text)) + u"</UL>";
}

// The destination comes first as an unnamed parameter, then the options. The sources are not part
// of this text; GenerateArguments adds them.
String TConverterCommandKeys::GenerateCommandLine()
{
  TCommandLineGenerator generator;
  if (!FProperties->Destination().empty()) generator.FCmd = u"\"" + FProperties->Destination() + u"\" ";
  Build(generator);
  return String(Trim(generator.FCmd));
}

// The sources come before the destination, because SetKeyValue takes the last unnamed parameter
// for the destination.
TStringList TConverterCommandKeys::GenerateArguments(const String& Program)
{
  TStringList args{Program};
  const TFileList& list = FProperties->List();
  for (int i = 0; i < list.Count(); ++i) args.push_back(list.GetPath(i));
  const TStringList options = GenerateOptionArguments();
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

TStringList TConverterCommandKeys::GenerateOptionArguments()
{
  TStringList args;
  if (!FProperties->Destination().empty()) args.push_back(FProperties->Destination());
  TArgumentGenerator generator(args);
  Build(generator);
  return args;
}

String TConverterCommandKeys::GenerateShellScript(const String& Program) { return ShellScript(GenerateArguments(Program)); }

String TConverterCommandKeysHTMLHelp::NotesText() const
{
  // The sample is made by the code that expands real destinations, so the help shows what a run
  // would produce at this moment.
  const String sample = TConverterCommandKeys::ProcessDestinationMacro(u"/out/<DATE>_<TIME:hhnn>");
  return u"Note you can use macros in the destination path:<UL><li>&nbsp;<span class=\"macro\">&lt;DATE[:format]&gt;"
         u"</span> - current date, default format is yyyymmdd<li>&nbsp;<span class=\"macro\">&lt;TIME[:format]&gt;"
         u"</span> - current time, default format is hhnnss</UL><p class=\"macro_sample\">For example: destination "
         u"\"/out/&lt;DATE&gt;_&lt;TIME:hhnn&gt;\" produce file " +
         EscapeHTMLText(sample, false) + u"</p>";
}

String TConverterCommandKeysHTMLHelp::ValueDescription(const TPropertyValue& Value) const
{
  // Values without a description of their own are explained by their long name.
  return FormatHelpText(Value.Description.empty() ? u"convert to " + Value.LongName : Value.Description);
}

void TCategoryCommandKeysHTMLHelp::KeyItems(String& Builder) const
{
  for (const TCommandKeyCategory* category : FKeys.Categories()) {
    // The category without a name, which holds "-ForceInternal" and "-Debug", gets no heading, but
    // its keys are still passed on.
    if (!category->FName.empty()) Builder += u"<h1>" + FormatHelpText(category->FName) + u"</h1>";
    for (const TCommandRecord* cmd : category->FList) KeyItem(*cmd, Builder);
    Builder += u"<hr>";
  }
}

// Inside single quotes the shell takes each character as it is, except the quote itself. That one
// is written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'. An
// empty argument becomes '' and so keeps its place.
String ShellQuote(StringView Arg)
{
  return u"'" + ReplaceAllText(Arg, u"'", u"'\\''") + u"'";
}

// With exec the program takes the place of the shell, so its exit code is that of the script.
String ShellScript(const TStringList& Args)
{
  String line = u"exec";
  for (const String& arg : Args) line += u" " + ShellQuote(arg);
  return u"#!/bin/sh\n# Converts the files chosen in the wizard again.\n" + line + u"\n";
}

}  // namespace qvx
