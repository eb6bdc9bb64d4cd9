#include "Converter/Core/ArchiveFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Common/xFileList.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ArchiveApi.h"
#include "Converter/Core/FileFilter.h"

namespace qvx {

namespace {

struct TReadFree {
  void operator()(archive* a) const { ArchiveLib().archive_read_free(a); }
};
struct TWriteFree {
  void operator()(archive* a) const { ArchiveLib().archive_write_free(a); }
};
struct TEntryFree {
  void operator()(archive_entry* e) const { ArchiveLib().archive_entry_free(e); }
};
using TReader = std::unique_ptr<archive, TReadFree>;
using TWriter = std::unique_ptr<archive, TWriteFree>;
using TEntry = std::unique_ptr<archive_entry, TEntryFree>;

[[noreturn]] void Fail(const String& ArchiveName, StringView what)
{
  throw EArchiveError(u"Archive " + ArchiveName + u": " + String(what));
}

[[noreturn]] void Fail(const String& ArchiveName, archive* a)
{
  const char* text = ArchiveLib().archive_error_string(a);
  Fail(ArchiveName, Utf8ToString(text ? text : "unknown error"));
}

// A relative path without "..", of at most kMaxArchivePathDepth folders.
bool IsSafeRelativePath(std::string_view path)
{
  if (path.empty() || path.front() == '/') return false;
  int depth = 0;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    if (++depth > kMaxArchivePathDepth + 1) return false;
    start = end + 1;
  }
  return true;
}

// The archive's file name without its last extension, for a lone compressed file.
std::string RawEntryName(const String& ArchiveName)
{
  std::string name = StringToUtf8(StripFileExt(ExtractFileNameAny(ArchiveName), false));
  return name.empty() || name == "." || name == ".." ? std::string("data") : name;
}

// Checks one entry and points it into the folder; false refuses it.
bool PlaceEntry(archive* a, archive_entry* entry, const std::string& folder, const String& ArchiveName)
{
  const bool raw = ArchiveLib().archive_format(a) == ARCHIVE_FORMAT_RAW;
  const char* pathname = ArchiveLib().archive_entry_pathname(entry);
  const std::string name = raw ? RawEntryName(ArchiveName) : std::string(pathname ? pathname : "");
  if (!IsSafeRelativePath(name)) return false;
  const mode_t type = ArchiveLib().archive_entry_filetype(entry);
  if (const char* hardlink = ArchiveLib().archive_entry_hardlink(entry)) {
    if (!IsSafeRelativePath(hardlink)) return false;
    ArchiveLib().archive_entry_set_hardlink(entry, (folder + hardlink).c_str());
  } else if (type == AE_IFLNK) {
    // A relative target without ".." can only lead further down, also through
    // other such links.
    const char* target = ArchiveLib().archive_entry_symlink(entry);
    if (!target || !IsSafeRelativePath(target)) return false;
  } else if (type != AE_IFREG && type != AE_IFDIR) {
    return false;
  }
  ArchiveLib().archive_entry_set_pathname(entry, (folder + name).c_str());
  ArchiveLib().archive_entry_set_perm(entry, type == AE_IFDIR ? 0700 : 0600);
  return true;
}

// Hands each data block of the current entry to Write(buffer, size, offset),
// counting its bytes against the budget first.
template <class TWrite>
void ForEachDataBlock(archive* in, TExtractBudget& Budget, const String& ArchiveName, TWrite Write)
{
  const void* buffer;
  size_t size;
  la_int64_t offset;
  for (;;) {
    const int r = ArchiveLib().archive_read_data_block(in, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) return;
    if (r < ARCHIVE_WARN) Fail(ArchiveName, in);
    Budget.Bytes -= static_cast<std::int64_t>(size);
    if (Budget.Bytes < 0) Fail(ArchiveName, u"unpacked size exceeds the limit");
    Write(buffer, size, offset);
  }
}

void CopyEntryData(archive* in, archive* out, TExtractBudget& Budget, const String& ArchiveName)
{
  ForEachDataBlock(in, Budget, ArchiveName, [&](const void* buffer, size_t size, la_int64_t offset) {
    if (ArchiveLib().archive_write_data_block(out, buffer, size, offset) < ARCHIVE_WARN) Fail(ArchiveName, out);
  });
}

// The folder as a path through no symbolic link, with a trailing "/".
std::string RealFolder(const String& Folder)
{
  char resolved[PATH_MAX];
  if (!::realpath(StringToUtf8(Folder).c_str(), resolved)) return std::string();
  std::string folder(resolved);
  if (folder.back() != '/') folder += '/';
  return folder;
}


// libarchive reads a TStream through these; an exception of ours must not
// cross libarchive's C frames, so each one is reported as a fatal error.
struct TStreamSource {
  TStream& Stream;
  std::string Buffer = std::string(1 << 16, '\0');
};

la_ssize_t StreamRead(archive*, void* data, const void** buffer)
{
  auto* source = static_cast<TStreamSource*>(data);
  try {
    *buffer = source->Buffer.data();
    return static_cast<la_ssize_t>(source->Stream.Read(source->Buffer.data(), source->Buffer.size()));
  } catch (const Exception&) {
    return ARCHIVE_FATAL;
  }
}

la_int64_t StreamSeek(archive*, void* data, la_int64_t offset, int whence)
{
  auto* source = static_cast<TStreamSource*>(data);
  const TSeekOrigin origin = whence == SEEK_SET ? soBeginning : whence == SEEK_CUR ? soCurrent : soEnd;
  try {
    return source->Stream.Seek(offset, origin);
  } catch (const Exception&) {
    return ARCHIVE_FATAL;
  }
}

la_int64_t StreamSkip(archive*, void* data, la_int64_t request)
{
  auto* source = static_cast<TStreamSource*>(data);
  try {
    const std::int64_t from = source->Stream.Position();
    const std::int64_t to = std::min(from + request, source->Stream.Size());
    return source->Stream.Seek(to, soBeginning) - from;
  } catch (const Exception&) {
    return ARCHIVE_FATAL;
  }
}

// Appends the member's data to Stream within the budget. A sparse member
// (data at an offset with a hole before it) fails: a hole would grow the
// stream past what the budget counts.
void CopyEntryToStream(archive* in, TStream& Stream, TExtractBudget& Budget, const String& ArchiveName)
{
  const std::int64_t start = Stream.Position();
  ForEachDataBlock(in, Budget, ArchiveName, [&](const void* buffer, size_t size, la_int64_t offset) {
    if (start + offset != Stream.Position()) Fail(ArchiveName, u"sparse entries are not unpacked into memory");
    Stream.WriteBuffer(buffer, size);
  });
}

int PathDepth(StringView Name)
{
  return 1 + static_cast<int>(std::count(Name.begin(), Name.end(), u'/'));
}

void CollectArchive(const String& ArchiveName, int Nesting, TExtractBudget& Budget, TStringList& Files,
                    TStringList& Folders)
{
  const String folder = MakeTempFolder();
  Folders.push_back(folder);
  ExtractArchive(ArchiveName, folder, Budget);
  TStringList found;
  EnumFolderFiles(folder, found, true, u"", u"", false);
  for (const String& file : found) {
    if (!FileHasExt(file, u"tar")) {
      Files.push_back(file);
      continue;
    }
    if (Nesting + 1 >= kMaxArchiveNesting) Fail(ArchiveName, u"archives nested too deep");
    CollectArchive(file, Nesting + 1, Budget, Files, Folders);
    ::unlink(StringToUtf8(file).c_str());
  }
}

}  // namespace

void WriteZipArchive(const String& ArchiveName, const std::vector<TArchiveMember>& Members)
{
  String temp;
  try {
    temp = MakeTempFileNameIn(ExtractFilePathAny(ArchiveName), u".part");
  } catch (const Exception& e) {
    Fail(ArchiveName, e.Message());
  }
  const std::string tempName = StringToUtf8(temp);
  try {
    TWriter writer(ArchiveLib().archive_write_new());
    if (ArchiveLib().archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        ArchiveLib().archive_write_set_options(writer.get(), "zip:compression=deflate,zip:compression-level=9") !=
            ARCHIVE_OK ||
        ArchiveLib().archive_write_open_filename(writer.get(), tempName.c_str()) != ARCHIVE_OK)
      Fail(ArchiveName, writer.get());
    std::string buffer(1 << 20, '\0');
    for (const TArchiveMember& member : Members) {
      TFileStream file(member.FileName, fmOpenRead);
      struct stat st;
      if (::fstat(file.Handle(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(ArchiveName, u"can not read " + member.FileName);
      TEntry entry(ArchiveLib().archive_entry_new());
      ArchiveLib().archive_entry_set_pathname_utf8(entry.get(), StringToUtf8(member.MemberName).c_str());
      ArchiveLib().archive_entry_set_filetype(entry.get(), AE_IFREG);
      ArchiveLib().archive_entry_set_perm(entry.get(), 0644);
      ArchiveLib().archive_entry_set_size(entry.get(), st.st_size);
      ArchiveLib().archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
      if (ArchiveLib().archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) Fail(ArchiveName, writer.get());
      while (const std::size_t got = file.Read(buffer.data(), buffer.size())) {
        if (ArchiveLib().archive_write_data(writer.get(), buffer.data(), got) != static_cast<la_ssize_t>(got))
          Fail(ArchiveName, writer.get());
      }
    }
    if (ArchiveLib().archive_write_close(writer.get()) != ARCHIVE_OK) Fail(ArchiveName, writer.get());
    if (::rename(tempName.c_str(), StringToUtf8(ArchiveName).c_str()) != 0) Fail(ArchiveName, GetLastErrorText());
  } catch (...) {
    ::unlink(tempName.c_str());
    throw;
  }
}

void ExtractArchive(const String& ArchiveName, const String& Folder, TExtractBudget& Budget)
{
  const std::string folder = RealFolder(Folder);
  if (folder.empty()) Fail(ArchiveName, u"no folder " + Folder);
  TReader reader(ArchiveLib().archive_read_new());
  ArchiveLib().archive_read_support_filter_all(reader.get());
  ArchiveLib().archive_read_support_format_all(reader.get());
  ArchiveLib().archive_read_support_format_raw(reader.get());
  if (ArchiveLib().archive_read_open_filename(reader.get(), StringToUtf8(ArchiveName).c_str(), 1 << 16) != ARCHIVE_OK)
    Fail(ArchiveName, reader.get());
  TWriter writer(ArchiveLib().archive_write_disk_new());
  ArchiveLib().archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  archive_entry* entry;
  for (;;) {
    const int r = ArchiveLib().archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) Fail(ArchiveName, reader.get());
    // Any file is readable in the raw format: only a compressed one is an archive.
    if (ArchiveLib().archive_format(reader.get()) == ARCHIVE_FORMAT_RAW &&
        ArchiveLib().archive_filter_count(reader.get()) <= 1)
      Fail(ArchiveName, u"not an archive");
    if (--Budget.Entries < 0) Fail(ArchiveName, u"too many entries");
    if (!PlaceEntry(reader.get(), entry, folder, ArchiveName))
      Fail(ArchiveName, u"unsafe entry " + Utf8ToString(ArchiveLib().archive_entry_pathname(entry)
                                                            ? ArchiveLib().archive_entry_pathname(entry)
                                                            : ""));
    if (ArchiveLib().archive_write_header(writer.get(), entry) < ARCHIVE_WARN) Fail(ArchiveName, writer.get());
    if (ArchiveLib().archive_entry_size_is_set(entry) == 0 || ArchiveLib().archive_entry_size(entry) > 0)
      CopyEntryData(reader.get(), writer.get(), Budget, ArchiveName);
    if (ArchiveLib().archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) Fail(ArchiveName, writer.get());
  }
  if (ArchiveLib().archive_write_close(writer.get()) < ARCHIVE_WARN) Fail(ArchiveName, writer.get());
}

void ExtractArchiveStream(TStream& Archive, const String& ArchiveName, const TArchiveMemberHandler& Handler,
                          TExtractBudget& Budget)
{
  Archive.SetPosition(0);
  TStreamSource source{Archive};
  TReader reader(ArchiveLib().archive_read_new());
  ArchiveLib().archive_read_support_filter_all(reader.get());
  ArchiveLib().archive_read_support_format_all(reader.get());
  ArchiveLib().archive_read_support_format_raw(reader.get());
  ArchiveLib().archive_read_set_read_callback(reader.get(), StreamRead);
  ArchiveLib().archive_read_set_seek_callback(reader.get(), StreamSeek);
  ArchiveLib().archive_read_set_skip_callback(reader.get(), StreamSkip);
  ArchiveLib().archive_read_set_callback_data(reader.get(), &source);
  if (ArchiveLib().archive_read_open1(reader.get()) != ARCHIVE_OK) Fail(ArchiveName, reader.get());
  archive_entry* entry;
  for (int index = 0;; ++index) {
    const int r = ArchiveLib().archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) Fail(ArchiveName, reader.get());
    const bool raw = ArchiveLib().archive_format(reader.get()) == ARCHIVE_FORMAT_RAW;
    if (raw && ArchiveLib().archive_filter_count(reader.get()) <= 1) Fail(ArchiveName, u"not an archive");
    if (--Budget.Entries < 0) Fail(ArchiveName, u"too many entries");
    const mode_t type = ArchiveLib().archive_entry_filetype(entry);
    if (type == AE_IFDIR) continue;
    const char* utf8 = ArchiveLib().archive_entry_pathname_utf8(entry);
    const char* bytes = ArchiveLib().archive_entry_pathname(entry);
    const String stored = raw ? Utf8ToString(RawEntryName(ArchiveName)) : Utf8ToString(utf8 ? utf8 : bytes ? bytes : "");
    if (type != AE_IFREG || ArchiveLib().archive_entry_hardlink(entry)) Fail(ArchiveName, u"unsafe entry " + stored);
    String name = SafeRelativePath(stored);
    if (name.empty()) continue;
    if (PathDepth(name) > kMaxArchivePathDepth + 1) Fail(ArchiveName, u"unsafe entry " + stored);
    TStream* target = nullptr;
    if (Handler(index, name, target) && target) CopyEntryToStream(reader.get(), *target, Budget, ArchiveName);
  }
}

void ExtractArchiveToList(const String& ArchiveName, TFileList& List, StringView Filter)
{
  TExtractBudget budget;
  TStringList files;
  TStringList folders;
  try {
    CollectArchive(ArchiveName, 0, budget, files, folders);
  } catch (...) {
    for (const String& folder : folders) DeleteFolderTree(folder, true, true);
    throw;
  }
  const TFileFilter filter(Filter);
  for (const String& file : files) {
    if (filter.IsValidFile(file))
      List.AddTemp(file, false);
    else
      ::unlink(StringToUtf8(file).c_str());
  }
}

String SafeRelativePath(StringView Name, const std::function<String(StringView)>& CleanStep)
{
  String safe;
  std::size_t start = 0;
  while (start <= Name.size()) {
    std::size_t end = Name.find_first_of(u"/\\", start);
    if (end == StringView::npos) end = Name.size();
    const StringView raw = Name.substr(start, end - start);
    const String step = CleanStep ? CleanStep(raw) : String(raw);
    if (!step.empty() && step != u"." && step != u"..") {
      if (!safe.empty()) safe += u'/';
      safe += step;
    }
    start = end + 1;
  }
  return safe;
}

}  // namespace qvx
