#pragma once
// Free routines for folders, paths, file names, small file reads and writes,
// and opening files and links with the desktop.
// Paths use "/"; a path is absolute when it begins with "/"; comparisons of
// paths are case-sensitive.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xTextUtil.h"  // the text routines that go with these (sizes, HTML, URLs)
#include "Common/xTypes.h"

namespace qvx {

// An open file descriptor, closed when it goes.
class TFileHandle {
public:
  explicit TFileHandle(int fd) : FFd(fd) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle();
  int Get() const { return FFd; }
  // Closes now and reports whether the close succeeded.
  bool Close();

private:
  int FFd;
};

// ---------------------------------------------------------------- folders and paths

// Folder of the running executable, with trailing "/".
String GetAppFolder();
// $XDG_CONFIG_HOME (default ~/.config), without trailing "/".
String GetAppDataFolder();
// $XDG_CACHE_HOME (default ~/.cache), without trailing "/": files kept for the
// user beyond the run that the user may delete.
String GetCacheFolder();
// The program's private temporary folder (mode 0700, made on first use under
// $TMPDIR, removed with its contents when the process exits), with trailing "/".
String GetTempFolder();
// True when the path names the private temporary folder itself (links and
// ".." resolved, the trailing "/" optional); false while it has not been made.
bool IsPrivateTempFolder(StringView path);

// Appends "/" unless the path is empty or already ends in "/".
String IncludePathDelimiterEx(StringView path);
// Removes one trailing "/" from a path of 2 or more characters, so the root stays "/".
String ExcludePathDelimiterEx(StringView path);
// The same two under their short names.
inline String IncludePathDelimiter(StringView path) { return IncludePathDelimiterEx(path); }
inline String ExcludePathDelimiter(StringView path) { return ExcludePathDelimiterEx(path); }
// Everything up to and including the last "/" or "\" (empty when none); names
// written on Windows keep their folders apart too.
String ExtractFilePathAny(StringView path);
// Everything after the last "/" or "\".
String ExtractFileNameAny(StringView path);
// Resolves ".." elements lexically; the root has no parent, so "/.." is "/".
// A trailing "/" is kept when the input had one, else removed.
String NormalizePath(StringView path);

// Creates the folder with all missing parents; false for an empty path or on failure.
bool ForceFolder(StringView path);
// True when anything exists under the name (a dangling symbolic link too), or a
// folder under the name without its trailing "/".
bool FileOrFolderExists(StringView path);
// A folder (or a link to one) exists under the name.
bool FolderExists(StringView path);
// Something other than a folder exists under the name (links followed).
bool FileExists(StringView path);
// True when a probe file cannot be created in the folder or a 1-byte write fails.
bool IsFolderNotWritable(StringView folder);

// ---------------------------------------------------------------- file names
// The extension is the text from the last "." after the last "/", dot included.

// Options of MakeValidFileName, combined with "|".
enum TPrepareFileNameOptionType : unsigned {
  pfnTrim = 1,                  // cut to the maximum length
  pfnSharepointCompatible = 2,  // stricter character set and length
  pfnAnsiOnly = 4,              // only ASCII characters
};
using TPrepareFileNameOptions = unsigned;

// Extension without its dot, ASCII lower-case.
String GetFileExtLower(StringView fileName);
// The name without its extension; without KeepFolder only the part after the
// last "/" or "\".
String StripFileExt(StringView fileName, bool KeepFolder);
// Name + extension (a "." put between when the extension has none) unless the
// name has an extension.
String AddExtIfMissing(StringView fileName, StringView ext);
// Name + "." + extension unless the name has an extension.
String AddDefaultExt(StringView fileName, StringView ext);
// Case-insensitive; the extension may be given with or without its dot.
bool FileHasExt(StringView fileName, StringView ext);
// The file's extension (with its dot when WithDot) equals an element, case-insensitively.
bool FileExtInList(StringView fileName, const TStringList& exts, bool WithDot);
// FileExtInList with WithDot taken from the first element; false for an empty list.
bool FileHasExtIn(StringView fileName, const TStringList& exts);

// The mask with its "?" run replaced by the first free number, zero-padded to the
// count of "?" (placed at the first "?"). The name is reserved by creating the
// empty file (atomically; a user's document: mode 0666 less the umask); a
// folder of that name counts as taken.
// A mask without "?" is returned unchanged and nothing is created.
// Raises EInOutError when the file cannot be created for another reason.
String MakeNumberedFileName(StringView mask);
// The name itself, or base + " (n)" + extension for n = 0, 1, ..., reserved like
// MakeNumberedFileName.
String MakeUniqueFileName(StringView fileName);
// A name safe on every common file system: see the options.
String MakeValidFileName(StringView name, TPrepareFileNameOptions options = 0, int reserve = 0);
// A new empty file (reserved as above, but private: mode 0600) in the
// temporary folder / in a folder, with the extension (its "." added when missing).
String MakeTempFileName(StringView ext);
String MakeTempFileNameIn(StringView folder, StringView ext);
// A random (version 4) GUID in braces ("{XXXXXXXX-XXXX-...}"), from the
// system's random source, so that names made of it cannot be guessed.
String NewGuidText();
// A path in the temporary folder that does not exist yet, named with a random
// GUID nobody can guess; nothing is created, the caller writes there.
String MakeTempPathName();
// A new folder (mode 0700) in the temporary folder, without trailing "/".
String MakeTempFolder();

// ---------------------------------------------------------------- files

// Adds the full paths of the folder's entries whose names begin with the prefix:
// regular files (only those whose extension, without dot, is a whole ";" item of
// extList, ASCII case-insensitive, when extList is not empty) and, with
// AddFolders, the first level's folders. With Recursive the subfolders are
// searched too; symbolic links to folders are listed but not entered.
// Entries of one folder come in name order.
void EnumFolderFiles(StringView folder, TStringList& list, bool Recursive, StringView prefix,
                     StringView extList, bool AddFolders);
// Deletes the folder's files (and, with Recursive, its subfolders the same way),
// then with DeleteFolder the folder itself. Symbolic links are removed, never
// followed; a folder that is itself a symbolic link is refused. True when
// everything asked for was deleted; the first failure stops the walk.
bool DeleteFolderTree(StringView folder, bool DeleteFolder, bool Recursive);
// The first maxSize bytes of a regular file (all of it when maxSize <= 0);
// empty when it cannot be read.
RawByteString ReadFileHead(StringView fileName, std::int64_t maxSize);
// The same as bytes.
TBytes ReadFileHeadBytes(StringView fileName, std::int64_t maxSize);
// Creates the file's folder and replaces the file with the text: UTF-8 with
// EF BB BF first when UTF8 is set, else UTF-8 without a byte-order mark (the
// program's own 8-bit form). Raises EInOutError.
void WriteTextFile(StringView text, StringView fileName, bool UTF8);
// The mode a file created now gets: 0666 less the process's umask, read
// without changing it (a umask set to read it would hold for every thread).
unsigned NewFileMode();
// Replaces the file with the bytes in one step: they go to a temporary file in
// the same folder, renamed over the file only when all were written. The file
// keeps the old file's mode, or gets NewFileMode when there was none. Raises
// EInOutError; the old file then stays as it was.
void WriteFileAtomic(const String& fileName, std::string_view bytes);
// Size of a regular file, -1 when there is none.
std::int64_t GetFileSize64(StringView fileName);
// Last write time as a local date-time at 2-second resolution; 0 when the file is
// missing or the time lies outside 1980-2107.
TDateTime GetFileModifiedDate(StringView fileName);
// A file time (UTC, since 1970) to a local date-time; 0 when out of range.
TDateTime FileTimeToLocalDateTime(const timespec& fileTime);
// A local date-time to a file time at 2-second resolution; zero outside 1980-2107.
timespec LocalDateTimeToFileTime(TDateTime value);

// ---------------------------------------------------------------- desktop

// Opens an http, https or mailto URL, or an existing file inside the program's
// temporary folder, with the desktop's handler. True when the handler was
// started. On false, failureMessage (when given) receives the text to show the
// user: message, or a default text naming the URL when message is empty.
bool OpenURL(StringView url, StringView message, String* failureMessage = nullptr);
// A program the desktop layer starts, never through a shell: Argv[0] is looked
// up in PATH, Folder (when not empty) is its working folder. With Wait the
// launch answers whether the program ran and exited with 0; without, whether
// it was started (it is reaped in the background).
struct TLaunchRequest {
  std::vector<std::string> Argv;
  std::string Folder;
  bool Wait = false;
};
using TDesktopLauncher = std::function<bool(const TLaunchRequest& Request)>;
// Replaces the launcher (tests record what would be started); an empty one
// restores the real one. Answers the launcher it replaced.
TDesktopLauncher SetDesktopLauncher(TDesktopLauncher Launcher);

// Results of ShellExecuteFile: above 32 when something was started.
enum : int { seFileNotFound = 2, seNoAssociation = 31, seStarted = 33 };
// Opens an existing local file or folder with the desktop's handler. With
// parameters the file is the program to run, the parameters its arguments
// (split at blanks; double quotes group), started in folder when it is not
// empty. A file is never run without parameters, so opening a saved
// attachment cannot run it. ShowCommand is the caller's wish for the first
// window; the desktop decides it here.
int ShellExecuteFile(StringView fileName, StringView parameters = {}, StringView folder = {}, int ShowCommand = 1);
// Opens the file's folder in the desktop's file manager with the file selected
// (org.freedesktop.FileManager1), else the folder alone; false when the file
// does not exist or nothing could be started.
bool ShowInExplorer(StringView fileName);
// The system's text for errno, at most 255 characters.
String GetLastErrorText();

}  // namespace qvx
