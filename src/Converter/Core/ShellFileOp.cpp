/*
 * Copies, moves and trashes a list of files, one after another, and counts how they ended. A move
 * tries a rename first and falls back to copy and delete only across file systems; a copy is built
 * in a temporary file beside the target and renamed into place. Trashing reserves a name by
 * creating its .trashinfo, then moves the file the same way as an ordinary move. The helpers
 * report failure as false, so one bad file does not stop the rest.
 */
#include "Converter/Core/ShellFileOp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Looks at a link itself, not at what it points to, so a link passes here even when its target is
// missing or a folder.
bool IsFile(const String& path, struct stat& st)
{
  return ::lstat(StringToUtf8(path).c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool CopyBytes(int from, int to)
{
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      // A write may take fewer bytes than offered: of 100 read it may take 60, and the next round
      // offers the other 40.
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

// Copies Source's content, mode and times to a new file beside Target, then
// renames it over Target, so Target is replaced only by a complete copy.
bool CopyFileOver(const String& Source, const String& Target)
{
  TFileHandle in(::open(StringToUtf8(Source).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  // The open follows a link, so the type is checked again here: a link to a folder passes IsFile
  // but ends in false.
  if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  String temp;
  try {
    temp = MakeTempFileNameIn(ExtractFilePathAny(Target), u".part");
  } catch (const Exception&) {
    return false;
  }
  // Opened without O_CREAT, so it relies on MakeTempFileNameIn having made the file.
  TFileHandle out(::open(StringToUtf8(temp).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  const timespec times[2] = {st.st_atim, st.st_mtim};
  // The times are set after the bytes, as writing would change them, and a failed close counts as
  // a failed copy before the rename. The mask drops the set-user-ID and set-group-ID bits: 04755
  // becomes 0755.
  const bool ok = out.Get() >= 0 && CopyBytes(in.Get(), out.Get()) && ::fchmod(out.Get(), st.st_mode & 07777 & ~06000) == 0 &&
                  ::futimens(out.Get(), times) == 0 && out.Close() &&
                  ::rename(StringToUtf8(temp).c_str(), StringToUtf8(Target).c_str()) == 0;
  if (!ok) ::unlink(StringToUtf8(temp).c_str());
  return ok;
}

// Percent-encodes a path for a .trashinfo file; "/" and unreserved characters stay.
std::string EscapeTrashPath(const std::string& path)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : path) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alnum || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // The unsigned byte gives two hex digits: 0xC3 splits into 12 and 3 and becomes %C3.
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool WriteAll(int fd, const std::string& text)
{
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Reserves a name in the trash with its .trashinfo (created exclusively, so two
// trashings never share a name) and moves the file there.
bool MoveToTrash(const String& FileName)
{
  const String trash = TrashFolder();
  const String files = trash + u"/files/";
  const String info = trash + u"/info/";
  if (!ForceFolder(files) || !ForceFolder(info)) return false;
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(StringToUtf8(FileName), ec).lexically_normal().string();
  if (ec) return false;

  const String name = ExtractFileNameAny(FileName);
  const String base = StripFileExt(name, false);
  const String ext = name.substr(base.size());
  for (long long n = 1;; ++n) {
    const String candidate = n == 1 ? name : base + u" (" + IntToStr(n) + u")" + ext;
    const String infoName = info + candidate + u".trashinfo";
    // O_EXCL makes the creation itself the test for a free name: when a.txt is taken, the next try
    // is a (2).txt.
    TFileHandle fd(::open(StringToUtf8(infoName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // A file may sit in the trash without its .trashinfo; the name just reserved is then given up
    // so that the file is not overwritten.
    if (FileOrFolderExists(files + candidate)) {
      ::unlink(StringToUtf8(infoName).c_str());
      continue;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char date[32];
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string text = "[Trash Info]\nPath=" + EscapeTrashPath(absolute) + "\nDeletionDate=" + date + "\n";
    if (WriteAll(fd.Get(), text) && fd.Close() && MoveFileOver(FileName, files + candidate)) return true;
    ::unlink(StringToUtf8(infoName).c_str());
    return false;
  }
}

}  // namespace

bool MoveFileOver(const String& Source, const String& Target)
{
  if (::rename(StringToUtf8(Source).c_str(), StringToUtf8(Target).c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  return CopyFileOver(Source, Target) && ::unlink(StringToUtf8(Source).c_str()) == 0;
}

String TrashFolder()
{
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and the default under HOME used.
  if (data && data[0] == '/') return Utf8ToString(data) + u"/Trash";
  const char* home = std::getenv("HOME");
  return Utf8ToString(home ? home : "") + u"/.local/share/Trash";
}

TFileOpResult ShellFileOperation(TFileOpKind Kind, const TStringList& Files, const String& Folder,
                                 const TAskExists& AskExists)
{
  TFileOpResult result;
  if (Kind != fokTrash && !ForceFolder(Folder)) {
    result.Failed = static_cast<int>(Files.size());
    return result;
  }
  for (const String& source : Files) {
    struct stat st;
    bool ok = IsFile(source, st);
    if (ok && Kind == fokTrash) {
      ok = MoveToTrash(source);
    } else if (ok) {
      String target = IncludePathDelimiterEx(Folder) + ExtractFileNameAny(source);
      // A file whose target is its own path is left alone and counts as neither done nor failed,
      // as does one answered with eaSkip.
      if (target == source) continue;
      bool reserved = false;
      if (FileOrFolderExists(target)) {
        const TExistsAnswer answer = AskExists ? AskExists(source, target) : eaFreeName;
        if (answer == eaCancel) {
          result.Cancelled = true;
          break;
        }
        if (answer == eaSkip) continue;
        try {
          if (answer == eaFreeName) {
            target = MakeUniqueFileName(target);
            reserved = true;
          }
        } catch (const Exception&) {
          ++result.Failed;
          continue;
        }
      }
      ok = Kind == fokMove ? MoveFileOver(source, target) : CopyFileOver(source, target);
      // Only a name taken through MakeUniqueFileName is removed; with eaOverwrite the old file at
      // target must survive a failed copy.
      if (!ok && reserved) ::unlink(StringToUtf8(target).c_str());
    }
    ++(ok ? result.Done : result.Failed);
  }
  return result;
}

}  // namespace qvx
