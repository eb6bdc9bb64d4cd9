#include "Common/xFileUtil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xFileReader.h"
#include "Common/xHelpers.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"

extern char** environ;

namespace qvx {

namespace fs = std::filesystem;

namespace {

constexpr auto npos = String::npos;

fs::path FsPath(StringView path)
{
  return fs::path(StringToUtf8(path));
}

// Closes a file descriptor when it goes out of scope.

[[noreturn]] void RaiseInOutError(StringView fileName)
{
  throw EInOutError(GetLastErrorText() + u" (" + String(fileName) + u")");
}

std::int64_t Ticks()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::mt19937_64& RandomEngine()
{
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

// Whether anything (a dangling link too) has the name.
bool NameTaken(const String& path)
{
  struct stat st {};
  return ::lstat(StringToUtf8(path).c_str(), &st) == 0;
}

// Candidates for a new temporary name: the first free number with a GUID and
// the tick count.
template <class TTake>
String NewTempName(TTake take)
{
  const String temp = GetTempFolder();
  for (long long n = 1;; ++n) {
    if (NameTaken(temp + IntToStr(n))) continue;
    String candidate = temp + IntToStr(n) + u"_" + NewGuidText() + u"_" + IntToStr(Ticks());
    if (take(candidate)) return candidate;
  }
}

// The modes a reserved name is created with: a user's document gets 0666 less
// the umask, as any program's output; a private temporary copy 0600.
constexpr mode_t kDocumentMode = 0666;
constexpr mode_t kPrivateMode = 0600;

// Creates the empty file atomically: true when it was created, false when the
// name is taken (file, folder or link); other failures raise EInOutError.
bool ReserveFileName(const String& fileName, mode_t mode)
{
  const int fd = ::open(StringToUtf8(fileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  RaiseInOutError(fileName);
}

// Position of the extension's dot (after the last "/"), npos when none.
std::size_t ExtPos(StringView fileName)
{
  const std::size_t dot = fileName.rfind(u'.');
  if (dot == npos) return npos;
  const std::size_t slash = fileName.rfind(u'/');
  return slash != npos && slash > dot ? npos : dot;
}

StringView ExtWithDot(StringView fileName)
{
  const std::size_t dot = ExtPos(fileName);
  return dot == npos ? StringView() : fileName.substr(dot);
}

bool SameTextUpper(StringView a, StringView b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperCaseUnit(a[i]) != UpperCaseUnit(b[i])) return false;
  return true;
}

// Bytes of UTF-8 the character at text[i] takes; units receives its code units.
std::size_t Utf8CharBytes(StringView text, std::size_t i, std::size_t& units)
{
  const char16_t c = text[i];
  units = 1;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
    units = 2;
    return 4;
  }
  return 3;
}

std::size_t Utf8Size(StringView text)
{
  std::size_t bytes = 0;
  for (std::size_t i = 0, units = 0; i < text.size(); i += units) bytes += Utf8CharBytes(text, i, units);
  return bytes;
}

// The longest run of whole characters from the start that fits maxBytes of UTF-8.
String CutToUtf8Bytes(StringView text, std::size_t maxBytes)
{
  std::size_t bytes = 0, i = 0;
  for (std::size_t units = 0; i < text.size(); i += units) {
    bytes += Utf8CharBytes(text, i, units);
    if (bytes > maxBytes) break;
  }
  return String(text.substr(0, i));
}

// The folder part of a path ("/" delimiters only), empty when none.
String FolderOf(StringView fileName)
{
  const std::size_t slash = fileName.rfind(u'/');
  return slash == npos ? String() : String(fileName.substr(0, slash + 1));
}

// ---------------------------------------------------------------- temporary folder

struct TTempFolderState {
  String Path;
  pid_t Owner = 0;
};

TTempFolderState& TempFolderState()
{
  static TTempFolderState state;
  return state;
}

void RemoveTempFolder()
{
  // A forked child that exits must not take its parent's folder with it.
  const TTempFolderState& state = TempFolderState();
  if (state.Owner == ::getpid()) DeleteFolderTree(state.Path, true, true);
}

// ---------------------------------------------------------------- path normalisation

// Before (empty or ending in "/") without its last element; the root keeps "/".
String ParentPart(StringView before)
{
  const String trimmed = ExcludePathDelimiterEx(before);
  const std::size_t slash = trimmed.rfind(u'/');
  return slash == npos ? String() : trimmed.substr(0, slash + 1);
}

// A ".." that follows "before" can be resolved unless nothing precedes it in a
// relative path or the element before it is itself an unresolved "..".
bool CanResolveParent(StringView before)
{
  return !before.empty() && before != u"../" && !before.ends_with(u"/../");
}

// Position of the first ".." element followed by "/" at or after from.
std::size_t FindParentElement(const String& path, std::size_t from)
{
  for (std::size_t p = path.find(u"../", from); p != npos; p = path.find(u"../", p + 1))
    if (p == 0 || path[p - 1] == u'/') return p;
  return npos;
}

// ---------------------------------------------------------------- desktop

// Starts the program (no shell); with Wait, runs it to its end.
bool SpawnProgram(const TLaunchRequest& request)
{
  if (request.Argv.empty()) return false;
  std::vector<std::string> args = request.Argv;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!request.Folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, request.Folder.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const auto reap = [pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  };
  if (request.Wait) {
    const int status = reap();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::thread(reap).detach();
  return true;
}

TDesktopLauncher& DesktopLauncher()
{
  static TDesktopLauncher launcher = SpawnProgram;
  return launcher;
}

bool Launch(TLaunchRequest request)
{
  return DesktopLauncher()(request);
}

// Starts xdg-open with one argument and reaps it in the background.
bool StartDesktopOpen(const std::string& target)
{
  return Launch({{"xdg-open", target}, {}, false});
}

// Command parameters split at blanks; double quotes group blanks and are dropped.
std::vector<std::string> SplitParameters(StringView parameters)
{
  std::vector<std::string> result;
  String current;
  bool quoted = false, any = false;
  for (const char16_t c : parameters) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == u' ' || c == u'\t')) {
      if (any) result.push_back(StringToUtf8(current));
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) result.push_back(StringToUtf8(current));
  return result;
}

// A file URI of an absolute path: every byte outside the unreserved set and
// "/" is percent-encoded (commas too, which dbus-send would take as separators).
std::string FileUri(const std::string& path)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

// The argument for xdg-open when the link may be opened: web and mail links,
// and existing files inside the program's temporary folder.
bool AllowedLinkTarget(StringView url, std::string& target)
{
  if (url.empty()) return false;
  for (const char16_t c : url)
    if (c < 0x20 || c == 0x7F) return false;
  const String scheme = AsciiLower(url.substr(0, 8));
  if (scheme.starts_with(u"http://") || scheme.starts_with(u"https://") || scheme.starts_with(u"mailto:")) {
    target = StringToUtf8(url);
    return true;
  }
  if (url[0] != u'/') return false;
  std::error_code ec;
  const fs::path file = fs::canonical(FsPath(url), ec);
  if (ec || !fs::is_regular_file(file, ec)) return false;
  const std::string temp = fs::canonical(FsPath(GetTempFolder()), ec).native() + "/";
  if (ec || !file.native().starts_with(temp)) return false;
  target = file.native();
  return true;
}

// The local date-time cut to the 2-second steps of the DOS date-time form; 0
// outside its years 1980-2107.
TDateTime ToDosPrecision(TDateTime local)
{
  const TDateParts p = DecodeDateTime(local);
  if (p.Year < 1980 || p.Year > 2107) return 0;
  return EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second & ~1, 0);
}

}  // namespace

String NewGuidText()
{
  std::random_device device;
  const auto random64 = [&device] { return (std::uint64_t{device()} << 32) | device(); };
  const std::uint64_t a = (random64() & ~0xF000ULL) | 0x4000ULL;
  const std::uint64_t b = (random64() & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
  char buf[48];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return AsciiToString(buf);
}

// ---------------------------------------------------------------- folders and paths

String GetAppFolder()
{
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return IncludePathDelimiterEx(Utf8ToString(exe.parent_path().native()));
}

namespace {

// An XDG base folder: the variable's absolute path, else the folder under the
// home folder, else (no home) the temporary folder.
String XdgFolder(const char* Variable, StringView UnderHome)
{
  const char* value = std::getenv(Variable);
  if (value && value[0] == '/') return ExcludePathDelimiterEx(Utf8ToString(value));
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return IncludePathDelimiterEx(Utf8ToString(home)) + String(UnderHome);
  return ExcludePathDelimiterEx(GetTempFolder());
}

}  // namespace

String GetAppDataFolder() { return XdgFolder("XDG_CONFIG_HOME", u".config"); }

String GetCacheFolder() { return XdgFolder("XDG_CACHE_HOME", u".cache"); }

String GetTempFolder()
{
  static std::once_flag once;
  std::call_once(once, [] {
    const char* env = std::getenv("TMPDIR");
    std::string base = env && env[0] == '/' ? env : "/tmp";
    if (!base.ends_with('/')) base += '/';
    std::string pattern = base + "vantrel-XXXXXX";
    if (!::mkdtemp(pattern.data())) RaiseInOutError(Utf8ToString(pattern));
    TTempFolderState& state = TempFolderState();
    state.Path = Utf8ToString(pattern) + u"/";
    state.Owner = ::getpid();
    std::atexit(RemoveTempFolder);
  });
  return TempFolderState().Path;
}

bool IsPrivateTempFolder(StringView path)
{
  const String& temp = TempFolderState().Path;
  if (temp.empty() || Trim(path).empty()) return false;
  // Both with links and ".." resolved and without a trailing "/".
  const auto resolved = [](StringView p) {
    std::error_code ec;
    const std::filesystem::path native(StringToUtf8(Trim(p)));
    const std::filesystem::path real = std::filesystem::weakly_canonical(native, ec);
    std::string text = (ec ? native : real).lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return resolved(temp) == resolved(path);
}

String IncludePathDelimiterEx(StringView path)
{
  if (path.empty() || path.back() == u'/') return String(path);
  return String(path) + u'/';
}

String ExcludePathDelimiterEx(StringView path)
{
  if (path.size() >= 2 && path.back() == u'/') path.remove_suffix(1);
  return String(path);
}

String ExtractFilePathAny(StringView path)
{
  const std::size_t last = path.find_last_of(u"/\\");
  return last == npos ? String() : String(path.substr(0, last + 1));
}

String ExtractFileNameAny(StringView path)
{
  const std::size_t last = path.find_last_of(u"/\\");
  return String(last == npos ? path : path.substr(last + 1));
}

String NormalizePath(StringView path)
{
  const String input(Trim(path));
  if (input.empty()) return input;
  String result = input;
  std::size_t from = 0;
  for (std::size_t p; (p = FindParentElement(result, from)) != npos;) {
    const StringView before(result.data(), p);
    if (!CanResolveParent(before)) {
      from = p + 3;
      continue;
    }
    String parent = ParentPart(before);
    from = parent.size();
    result = parent + result.substr(p + 3);
  }
  if (result.size() >= 3 && result.ends_with(u"/..")) {
    const StringView before(result.data(), result.size() - 2);
    if (CanResolveParent(before)) result = ParentPart(before);
  }
  return input.back() == u'/' ? IncludePathDelimiterEx(result) : ExcludePathDelimiterEx(result);
}

bool ForceFolder(StringView path)
{
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(FsPath(path), ec);
  return fs::is_directory(FsPath(path), ec);
}

TFileHandle::~TFileHandle()
{
  if (FFd >= 0) ::close(FFd);
}

bool TFileHandle::Close()
{
  const int fd = FFd;
  FFd = -1;
  return ::close(fd) == 0;
}

bool FolderExists(StringView path)
{
  std::error_code ec;
  return !path.empty() && fs::is_directory(FsPath(path), ec);
}

bool FileExists(StringView path)
{
  std::error_code ec;
  const fs::file_status status = fs::status(FsPath(path), ec);
  return !path.empty() && fs::exists(status) && !fs::is_directory(status);
}

bool FileOrFolderExists(StringView path)
{
  if (path.empty()) return false;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(FsPath(path), ec))) return true;
  return fs::is_directory(FsPath(ExcludePathDelimiterEx(path)), ec);
}

bool IsFolderNotWritable(StringView folder)
{
  const String dir = IncludePathDelimiterEx(folder);
  const std::int64_t ticks = Ticks();
  // Another probe may hold this tick's name; the next ticks serve as well.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string probe = StringToUtf8(dir + u".Tmp$$$" + IntToStr(ticks + attempt));
    TFileHandle file(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
      if (errno == EEXIST) continue;
      return true;
    }
    const bool written = ::write(file.Get(), "", 1) == 1;
    const bool closed = file.Close();
    ::unlink(probe.c_str());
    return !(written && closed);
  }
  return true;
}

// ---------------------------------------------------------------- file names

String GetFileExtLower(StringView fileName)
{
  const StringView ext = ExtWithDot(fileName);
  return AsciiLower(ext.empty() ? ext : ext.substr(1));
}

String StripFileExt(StringView fileName, bool KeepFolder)
{
  const StringView stripped = fileName.substr(0, ExtPos(fileName));
  return KeepFolder ? String(stripped) : ExtractFileNameAny(stripped);
}

String AddExtIfMissing(StringView fileName, StringView ext)
{
  if (ExtPos(fileName) != npos) return String(fileName);
  return String(fileName) + (ext.starts_with(u'.') ? u"" : u".") + String(ext);
}

String AddDefaultExt(StringView fileName, StringView ext)
{
  if (ExtPos(fileName) != npos) return String(fileName);
  return String(fileName) + u"." + String(ext);
}

bool FileHasExt(StringView fileName, StringView ext)
{
  const StringView own = ExtWithDot(fileName);
  if (ext.starts_with(u'.')) return SameTextUpper(own, ext);
  return SameTextUpper(own.empty() ? own : own.substr(1), ext);
}

bool FileExtInList(StringView fileName, const TStringList& exts, bool WithDot)
{
  StringView own = ExtWithDot(fileName);
  if (!WithDot && !own.empty()) own.remove_prefix(1);
  return std::any_of(exts.begin(), exts.end(), [&](const String& e) { return SameTextUpper(own, e); });
}

bool FileHasExtIn(StringView fileName, const TStringList& exts)
{
  if (exts.empty()) return false;
  return FileExtInList(fileName, exts, exts.front().starts_with(u'.'));
}

namespace {

String ReserveNumberedFileName(StringView mask, mode_t mode)
{
  const std::size_t first = mask.find(u'?');
  if (first == npos) return String(mask);
  // The number goes where the first "?" stands; every "?" widens it.
  const String head(mask.substr(0, first));
  String tail;
  int width = 0;
  for (const char16_t c : mask.substr(first)) {
    if (c == u'?')
      ++width;
    else
      tail += c;
  }
  for (long long n = 0;; ++n) {
    String candidate = head + IntToStrZeroPad(n, width) + tail;
    if (ReserveFileName(candidate, mode)) return candidate;
  }
}

}  // namespace

String MakeNumberedFileName(StringView mask)
{
  return ReserveNumberedFileName(mask, kDocumentMode);
}

String MakeUniqueFileName(StringView fileName)
{
  const String name(fileName);
  if (ReserveFileName(name, kDocumentMode)) return name;
  const std::size_t dot = ExtPos(name);
  const String base = name.substr(0, dot);
  const String ext = dot == npos ? String() : name.substr(dot);
  for (long long n = 0;; ++n) {
    String candidate = base + u" (" + IntToStr(n) + u")" + ext;
    if (ReserveFileName(candidate, kDocumentMode)) return candidate;
  }
}

String MakeValidFileName(StringView name, TPrepareFileNameOptions options, int reserve)
{
  const bool sharepoint = (options & pfnSharepointCompatible) != 0;
  String r(Trim(name));
  const StringView forbidden = sharepoint ? StringView(u"\"#%&*+/:<>?\\{|}~") : StringView(u"\"*/:<>?\\|");
  for (char16_t& c : r)
    if (c < 32 || forbidden.find(c) != npos) c = u'_';
  if (sharepoint) {
    for (std::size_t i = 1; i < r.size(); ++i)
      if (r[i] == u'.' && r[i - 1] == u'.') r[i] = u'_';
  }
  std::erase(r, u'\u200E');
  while (r.ends_with(u"...")) r.resize(r.size() - 3);
  // File names are at most 255 bytes (of UTF-8 here); pfnTrim asks for the
  // stricter limit less the reserve.
  const int limit = std::max((options & pfnTrim) ? (sharepoint ? 123 : 255) - reserve : 255, 0);
  if (Utf8Size(r) > static_cast<std::size_t>(limit)) {
    const std::size_t dot = ExtPos(r);
    const String ext = dot == npos ? String() : r.substr(dot);
    // An extension that alone does not fit is cut with the rest of the name.
    const std::size_t extBytes = Utf8Size(ext);
    const bool keepExt = extBytes < static_cast<std::size_t>(limit);
    r = keepExt ? CutToUtf8Bytes(StringView(r).substr(0, dot), limit - extBytes) + ext : CutToUtf8Bytes(r, limit);
  }
  if (options & pfnAnsiOnly) {
    for (char16_t& c : r)
      if (c > 127 || c == u'?') c = u'_';
  }
  return r;
}

String MakeTempFileName(StringView ext)
{
  return MakeTempFileNameIn(GetTempFolder(), ext);
}

String MakeTempFileNameIn(StringView folder, StringView ext)
{
  const String dottedExt = ext.empty() || ext.starts_with(u'.') ? String(ext) : u"." + String(ext);
  std::uniform_int_distribution<long long> below(0, 2147483646);
  return ReserveNumberedFileName(IncludePathDelimiterEx(folder) + IntToStr(below(RandomEngine())) + u"_" +
                                   IntToStr(Ticks()) + u"_???" + dottedExt,
                                 kPrivateMode);
}

String MakeTempPathName()
{
  return NewTempName([](const String& candidate) { return !NameTaken(candidate); });
}

String MakeTempFolder()
{
  return NewTempName([](const String& candidate) {
    if (::mkdir(StringToUtf8(candidate).c_str(), 0700) == 0) return true;
    if (errno != EEXIST) RaiseInOutError(candidate);
    return false;
  });
}

// ---------------------------------------------------------------- files

void EnumFolderFiles(StringView folder, TStringList& list, bool Recursive, StringView prefix,
                     StringView extList, bool AddFolders)
{
  const String dir = IncludePathDelimiterEx(folder);
  const std::string namePrefix = StringToUtf8(prefix);
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(FsPath(dir), ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().native();
    if (!name.starts_with(namePrefix)) continue;
    const String path = dir + Utf8ToString(name);
    if (entry.is_directory(ec)) {
      if (AddFolders) list.push_back(path);
      if (Recursive && !entry.is_symlink(ec)) EnumFolderFiles(path, list, true, prefix, extList, false);
    } else if (entry.is_regular_file(ec)) {
      StringView ext = ExtWithDot(path);
      if (!ext.empty()) ext.remove_prefix(1);
      if (extList.empty() || TokenIndexOf(extList, ext, CharSet(u";")) != npos) list.push_back(path);
    }
  }
}

bool DeleteFolderTree(StringView folder, bool DeleteFolder, bool Recursive)
{
  const fs::path dir = FsPath(ExcludePathDelimiterEx(folder));
  std::error_code ec;
  if (fs::symlink_status(dir, ec).type() != fs::file_type::directory) return false;
  // Listed first, so that deleting does not disturb the listing.
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return false;
  for (const fs::directory_entry& entry : entries) {
    if (entry.symlink_status(ec).type() == fs::file_type::directory) {
      if (Recursive && !DeleteFolderTree(Utf8ToString(entry.path().native()), DeleteFolder, true)) return false;
    } else if (!fs::remove(entry.path(), ec)) {
      return false;
    }
  }
  return !DeleteFolder || fs::remove(dir, ec);
}

namespace {

// Non-blocking, so that a FIFO under the name cannot stall the open.
int OpenForReading(StringView fileName)
{
  return ::open(StringToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// The size of the open file when it is a regular file.
std::optional<std::uint64_t> RegularFileSize(const TFileHandle& file)
{
  struct stat st {};
  if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Reads up to count bytes, fewer only at the end of the file; -1 on an error.
std::int64_t ReadUpTo(const TFileHandle& file, char* to, std::size_t count)
{
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(file.Get(), to + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

namespace {

// The head of the file read straight into a container of the size the file
// says, so each page of it is written once (a font file is megabytes, and a
// short conversion pays for every page it touches); a file that grew since is
// read on in pieces up to the limit.
template <class TContainer>
TContainer ReadHeadInto(StringView fileName, std::int64_t maxSize)
{
  TFileHandle file(OpenForReading(fileName));
  const std::optional<std::uint64_t> size = RegularFileSize(file);
  if (!size) return {};
  const std::uint64_t limit =
      maxSize > 0 ? static_cast<std::uint64_t>(maxSize) : std::numeric_limits<std::uint64_t>::max();
  TContainer data(static_cast<std::size_t>(std::min(limit, *size)), 0);
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled < data.size()) {
      const std::int64_t got = ReadUpTo(file, reinterpret_cast<char*>(data.data()) + filled, data.size() - filled);
      if (got < 0) return {};
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
      continue;
    }
    char buffer[65536];
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - filled));
    const std::int64_t got = ReadUpTo(file, buffer, want);
    if (got < 0) return {};
    if (got == 0) break;
    data.insert(data.end(), buffer, buffer + got);
    filled = data.size();
  }
  data.resize(filled);
  return data;
}

}  // namespace

RawByteString ReadFileHead(StringView fileName, std::int64_t maxSize)
{
  return ReadHeadInto<RawByteString>(fileName, maxSize);
}

TBytes ReadFileHeadBytes(StringView fileName, std::int64_t maxSize)
{
  return ReadHeadInto<TBytes>(fileName, maxSize);
}

char* TFileReader::Reserve(std::size_t size)
{
  if (size > FCapacity || (FCapacity > kKeptSize && size <= kKeptSize)) {
    FBuffer.reset();
    FBuffer = std::make_unique_for_overwrite<char[]>(size);
    FCapacity = size;
  }
  return FBuffer.get();
}

std::string_view TFileReader::Read(StringView fileName)
{
  TFileHandle file(OpenForReading(fileName));
  const std::optional<std::uint64_t> fileSize = RegularFileSize(file);
  if (!fileSize || *fileSize > std::numeric_limits<std::size_t>::max()) return {};
  const auto size = static_cast<std::size_t>(*fileSize);
  char* const buffer = Reserve(size);
  const std::int64_t got = ReadUpTo(file, buffer, size);
  if (got < 0) return {};
  return std::string_view(buffer, static_cast<std::size_t>(got));
}

TFileReader::THead TFileReader::ReadHead(StringView fileName, std::size_t maxLines, std::size_t maxBytes,
                                         const TEnough& Enough)
{
  // Read in small steps, so that what is read past the last line kept stays
  // within one step.
  constexpr std::size_t kStep = 16384;
  TFileHandle file(OpenForReading(fileName));
  const std::optional<std::uint64_t> fileSize = RegularFileSize(file);
  if (!fileSize) return {};
  const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(*fileSize, maxBytes));
  char* const buffer = Reserve(limit);
  std::size_t done = 0;
  std::size_t lines = 0;
  std::size_t lineEnd = 0;  // after the last line end read
  std::size_t nextAsk = kStep;
  while (done < limit) {
    const std::int64_t got = ReadUpTo(file, buffer + done, std::min(kStep, limit - done));
    if (got < 0) return {};
    if (got == 0) return {std::string_view(buffer, done), true};
    const char* at = buffer + done;
    const char* const end = at + got;
    done += static_cast<std::size_t>(got);
    while (const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) {
      at = lf + 1;
      lineEnd = static_cast<std::size_t>(at - buffer);
      if (++lines == maxLines) return {std::string_view(buffer, lineEnd), lineEnd == *fileSize};
    }
    if (Enough && done >= nextAsk && done < *fileSize) {
      nextAsk *= 4;
      if (Enough(std::string_view(buffer, lineEnd))) return {std::string_view(buffer, lineEnd), false};
    }
  }
  return {std::string_view(buffer, done), done == *fileSize};
}

void WriteTextFile(StringView text, StringView fileName, bool UTF8)
{
  const String folder = FolderOf(fileName);
  if (!folder.empty() && !ForceFolder(folder)) RaiseInOutError(folder);
  const std::string bytes = UTF8 ? "\xEF\xBB\xBF" + StringToUtf8(text) : StringToAnsi(text);
  TFileHandle file(::open(StringToUtf8(fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.Get() < 0) RaiseInOutError(fileName);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseInOutError(fileName);
    done += static_cast<std::size_t>(n);
  }
  if (!file.Close()) RaiseInOutError(fileName);
}

namespace {

[[noreturn]] void RaiseFileError(const String& action, const String& fileName, int error)
{
  throw EInOutError(action + u" \"" + fileName + u"\": " + Utf8ToString(std::strerror(error)));
}

}  // namespace

unsigned NewFileMode()
{
  unsigned mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) mask = static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 0666 & ~mask;
}

// Replaces the file in one step: the bytes go to a temporary file in the same
// folder, which is renamed over the old file only when everything was written.
// mkstemp makes the temporary file 0600, so it is given the mode first.
void WriteFileAtomic(const String& fileName, std::string_view bytes)
{
  const std::string path = StringToUtf8(fileName);
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) RaiseFileError(u"Cannot create file", fileName, errno);
  struct stat old{};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : static_cast<mode_t>(NewFileMode());
  int error = 0;
  if (fchmod(fd, mode) != 0) error = errno;
  for (std::size_t done = 0; !error && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    RaiseFileError(u"Cannot write file", fileName, error);
  }
}

std::int64_t GetFileSize64(StringView fileName)
{
  struct stat st {};
  if (::stat(StringToUtf8(fileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

TDateTime GetFileModifiedDate(StringView fileName)
{
  struct stat st {};
  if (::stat(StringToUtf8(fileName).c_str(), &st) != 0) return 0;
  return ToDosPrecision(FileTimeToLocalDateTime(st.st_mtim));
}

TDateTime FileTimeToLocalDateTime(const timespec& fileTime)
{
  // From 1899-12-30 (day 0) to the end of 9999, the span of date-times.
  constexpr std::int64_t kFirst = -2209161600LL;
  constexpr std::int64_t kLast = 253402300799LL;
  if (fileTime.tv_sec < kFirst || fileTime.tv_sec > kLast || fileTime.tv_nsec < 0 || fileTime.tv_nsec >= 1000000000)
    return 0;
  const TDateTime utc = UnixToDateTime(fileTime.tv_sec) + static_cast<double>(fileTime.tv_nsec / 1000000) / kMSecsPerDay;
  return UtcToLocal(utc);
}

timespec LocalDateTimeToFileTime(TDateTime value)
{
  const TDateTime dos = ToDosPrecision(value);
  if (dos == 0) return timespec{};
  return timespec{static_cast<std::time_t>(DateTimeToUnix(LocalToUtc(dos))), 0};
}

// ---------------------------------------------------------------- desktop

bool OpenURL(StringView url, StringView message, String* failureMessage)
{
  std::string target;
  if (AllowedLinkTarget(url, target) && StartDesktopOpen(target)) return true;
  if (failureMessage)
    *failureMessage = message.empty() ? u"Please, open link \r" + String(url) + u"\rfor more details" : String(message);
  return false;
}

TDesktopLauncher SetDesktopLauncher(TDesktopLauncher Launcher)
{
  TDesktopLauncher previous = std::move(DesktopLauncher());
  DesktopLauncher() = Launcher ? std::move(Launcher) : SpawnProgram;
  return previous;
}

int ShellExecuteFile(StringView fileName, StringView parameters, StringView folder, int /*ShowCommand*/)
{
  if (fileName.empty()) return seFileNotFound;
  std::error_code ec;
  // An absolute path begins with "/", so no program takes it for an option.
  const fs::path file = fs::absolute(FsPath(fileName), ec);
  if (ec || !fs::exists(file, ec)) return seFileNotFound;
  TLaunchRequest request{{}, StringToUtf8(folder), false};
  if (Trim(parameters).empty()) {
    request.Argv = {"xdg-open", file.native()};
  } else {
    request.Argv = SplitParameters(parameters);
    request.Argv.insert(request.Argv.begin(), file.native());
  }
  return Launch(std::move(request)) ? seStarted : seNoAssociation;
}

bool ShowInExplorer(StringView fileName)
{
  if (fileName.empty()) return false;
  std::error_code ec;
  const fs::path file = fs::absolute(FsPath(ExcludePathDelimiterEx(fileName)), ec).lexically_normal();
  if (ec || !fs::exists(fs::symlink_status(file, ec))) return false;
  // A file manager that offers the freedesktop interface selects the file.
  if (Launch({{"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
               "--dest=org.freedesktop.FileManager1", "--type=method_call", "/org/freedesktop/FileManager1",
               "org.freedesktop.FileManager1.ShowItems", "array:string:" + FileUri(file.native()), "string:"},
              {},
              true}))
    return true;
  return StartDesktopOpen(file.parent_path().native());
}

String GetLastErrorText()
{
  const int error = errno;
  char buffer[256];
  String text = Utf8ToString(::strerror_r(error, buffer, sizeof buffer));
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace qvx
