#include "import/htCHMDocument.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <mspack.h>

#include "Common/xByteOrder.h"
#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "html/dom/htParser.h"
#include "html/xml/htSAXXMLParser.h"
#include "storage/CDFContainer.h"

namespace html {

namespace {

// One open "file" of the system layer: the CHM bytes being read, or the bytes
// an extraction writes.
struct TMemoryFile {
  const RawByteString* Source = nullptr;
  RawByteString* Target = nullptr;
  std::uint64_t Limit = 0;
  std::size_t Position = 0;
};

// What the reader hands to libmspack as a "file name": which bytes to open.
struct TMemoryName {
  const RawByteString* Source = nullptr;
  RawByteString* Target = nullptr;
  std::uint64_t Limit = 0;
};

mspack_file* OpenFile(mspack_system*, const char* Name, int Mode)
{
  const auto* name = reinterpret_cast<const TMemoryName*>(Name);
  if (!name) return nullptr;
  if (Mode == MSPACK_SYS_OPEN_READ && name->Source)
    return reinterpret_cast<mspack_file*>(new TMemoryFile{name->Source, nullptr, 0, 0});
  if (Mode == MSPACK_SYS_OPEN_WRITE && name->Target)
    return reinterpret_cast<mspack_file*>(new TMemoryFile{nullptr, name->Target, name->Limit, 0});
  return nullptr;
}

void CloseFile(mspack_file* File)
{
  delete reinterpret_cast<TMemoryFile*>(File);
}

int ReadFile(mspack_file* File, void* Buffer, int Bytes)
{
  auto* f = reinterpret_cast<TMemoryFile*>(File);
  if (!f->Source || Bytes < 0) return -1;
  const std::size_t size = f->Source->size();
  const std::size_t count = f->Position >= size ? 0 : std::min<std::size_t>(Bytes, size - f->Position);
  if (count) std::memcpy(Buffer, f->Source->data() + f->Position, count);
  f->Position += count;
  return static_cast<int>(count);
}

int WriteFile(mspack_file* File, void* Buffer, int Bytes)
{
  auto* f = reinterpret_cast<TMemoryFile*>(File);
  if (!f->Target || Bytes < 0 || f->Target->size() + static_cast<std::uint64_t>(Bytes) > f->Limit) return -1;
  f->Target->append(static_cast<const char*>(Buffer), static_cast<std::size_t>(Bytes));
  return Bytes;
}

int SeekFile(mspack_file* File, off_t Offset, int Mode)
{
  auto* f = reinterpret_cast<TMemoryFile*>(File);
  if (!f->Source) return -1;
  const auto size = static_cast<off_t>(f->Source->size());
  off_t base = 0;
  if (Mode == MSPACK_SYS_SEEK_CUR) base = static_cast<off_t>(f->Position);
  if (Mode == MSPACK_SYS_SEEK_END) base = size;
  // libmspack seeks past the end only to find out that the file is too short.
  if (Offset < -base || Offset > size - base) return -1;
  f->Position = static_cast<std::size_t>(base + Offset);
  return 0;
}

off_t TellFile(mspack_file* File)
{
  return static_cast<off_t>(reinterpret_cast<TMemoryFile*>(File)->Position);
}

void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, size_t Bytes) { return std::malloc(Bytes); }
void Free(void* Pointer) { std::free(Pointer); }
void Copy(void* Source, void* Target, size_t Bytes) { std::memmove(Target, Source, Bytes); }

mspack_system gMemorySystem = {OpenFile, CloseFile, ReadFile, WriteFile, SeekFile, TellFile,
                               Message,  Alloc,     Free,     Copy,      nullptr};

String StoredName(const char* Name)
{
  String name = qvx::Utf8ToString(Name ? Name : "");
  if (name.starts_with(u"/")) name.erase(0, 1);
  return name;
}

// A zero-terminated UTF-8 string at Offset, never past the bytes.
String StringAt(const RawByteString& Bytes, std::uint64_t Offset)
{
  if (Offset >= Bytes.size()) return {};
  const std::size_t end = Bytes.find('\0', static_cast<std::size_t>(Offset));
  return qvx::Utf8ToString(std::string_view(Bytes).substr(static_cast<std::size_t>(Offset),
                                                          end == RawByteString::npos ? RawByteString::npos : end - Offset));
}

// Free Pascal's chmcmd writes the header's first GUID twice, where the
// format's second GUID differs in its first byte; libmspack refuses such
// files, which other help viewers open. The second one is set right.
void MendSecondHeaderGuid(RawByteString& Bytes)
{
  constexpr std::size_t kFirst = 0x18, kSecond = 0x28, kGuidSize = 16;
  if (Bytes.size() < kSecond + kGuidSize || !Bytes.starts_with("ITSF")) return;
  if (Bytes.compare(kSecond, kGuidSize, Bytes, kFirst, kGuidSize) == 0 && Bytes[kFirst] == '\x10')
    Bytes[kSecond] = '\x11';
}

}  // namespace

struct TCHMDocument::TImpl {
  RawByteString Bytes;
  TMemoryName Name;
  mschm_decompressor* Decompressor = nullptr;
  mschmd_header* Header = nullptr;
  std::vector<mschmd_file*> Files;

  ~TImpl()
  {
    if (Header) Decompressor->close(Decompressor, Header);
    if (Decompressor) mspack_destroy_chm_decompressor(Decompressor);
  }
};

TCHMDocument::TCHMDocument(RawByteString Bytes, String FilePath) : FImpl(std::make_unique<TImpl>()), FFilePath(std::move(FilePath))
{
  FImpl->Bytes = std::move(Bytes);
  MendSecondHeaderGuid(FImpl->Bytes);
  FImpl->Name.Source = &FImpl->Bytes;
  FImpl->Decompressor = mspack_create_chm_decompressor(&gMemorySystem);
  if (!FImpl->Decompressor) throw qvx::EHtOfficeException(u"Cannot read CHM file");
  FImpl->Header = FImpl->Decompressor->open(FImpl->Decompressor, reinterpret_cast<const char*>(&FImpl->Name));
  if (!FImpl->Header) throw qvx::EHtOfficeException(u"Invalid CHM file");
  LoadDirectory();
}

TCHMDocument::~TCHMDocument() = default;

bool TCHMDocument::HasSignature(std::string_view Head)
{
  return Head.starts_with("ITSF");
}

void TCHMDocument::LoadDirectory()
{
  for (mschmd_file* file = FImpl->Header->files; file; file = file->next) {
    TCHMContentObject entry;
    entry.StoredName = StoredName(file->filename);
    entry.Name = qvx::AsciiLower(entry.StoredName);
    // Entries of two characters or less are the container's own.
    if (entry.Name.size() <= 2) continue;
    entry.Section = file->section ? file->section->id : 0;
    entry.Offset = static_cast<std::uint64_t>(file->offset);
    entry.Length = static_cast<std::uint64_t>(file->length);
    entry.Index = FImpl->Files.size();
    FImpl->Files.push_back(file);
    FDirectory.try_emplace(entry.Name, std::move(entry));
  }
  ReadSystem();
  ReadWindows();
  ReadTOC();
}

const TCHMContentObject* TCHMDocument::FindEntry(StringView Name) const
{
  const auto found = FDirectory.find(qvx::AsciiLower(Name));
  return found == FDirectory.end() ? nullptr : &found->second;
}

RawByteString TCHMDocument::ReadFileByName(StringView Name) const
{
  const TCHMContentObject* entry = FindEntry(Name);
  return entry ? ReadEntry(*entry) : RawByteString();
}

RawByteString TCHMDocument::ReadEntry(const TCHMContentObject& Entry) const
{
  if (Entry.Index >= FImpl->Files.size() || Entry.Length > kMaxFileBytes) return {};
  RawByteString bytes;
  TMemoryName target{nullptr, &bytes, Entry.Length};
  if (FImpl->Decompressor->extract(FImpl->Decompressor, FImpl->Files[Entry.Index],
                                   reinterpret_cast<const char*>(&target)) != MSPACK_ERR_OK)
    return {};
  return bytes;
}

String TCHMDocument::ReadFileText(const TCHMContentObject& Entry) const
{
  const RawByteString bytes = ReadEntry(Entry);
  const int codePage = DetectMetaCharset(bytes);
  return codePage > 0 ? qvx::DecodeText(bytes, codePage) : qvx::DecodeText(bytes, qvx::FallbackCodePage());
}

void TCHMDocument::ReadSystem()
{
  const RawByteString system = ReadFileByName(u"#SYSTEM");
  // From byte 4: records of a 16-bit code, a 16-bit length and that many bytes.
  for (std::size_t at = 4; at + 4 <= system.size();) {
    const std::uint16_t code = qvx::GetLE16(system.data() + at);
    const std::size_t length = qvx::GetLE16(system.data() + at + 2);
    at += 4;
    if (length > system.size() - at) break;
    std::string_view value(system.data() + at, length);
    if (const std::size_t nul = value.find('\0'); nul != value.npos) value = value.substr(0, nul);
    at += length;
    const String text = qvx::AnsiToString(value.substr(0, 511));
    if (code == 0) {
      TOCFileName = text;
    } else if (code == 2) {
      DefaultTopic = text;
    } else if (code == 6 && TOCFileName.empty() && FindEntry(text + u".hhc")) {
      TOCFileName = text + u".hhc";
    }
  }
}

void TCHMDocument::ReadWindows()
{
  const RawByteString windows = ReadFileByName(u"#WINDOWS");
  const RawByteString strings = ReadFileByName(u"#STRINGS");
  if (windows.size() < 8 || strings.empty()) return;
  const std::uint32_t count = qvx::GetLE32(windows.data());
  const std::uint32_t size = qvx::GetLE32(windows.data() + 4);
  // The offsets read lie at 20, 96 and 100 of an entry; only whole entries inside the file count.
  if (size < 104) return;
  const std::uint64_t whole = (windows.size() - 8) / size;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(count, whole); ++i) {
    const char* entry = windows.data() + 8 + i * size;
    const auto take = [&](String& field, std::size_t offset) {
      if (field.empty()) field = StringAt(strings, qvx::GetLE32(entry + offset));
    };
    take(WindowTitle, 20);
    take(TOCFileName, 96);
    take(IndexFileName, 100);
  }
}

void TCHMDocument::ReadTOC()
{
  const TCHMContentObject* file = TOCFileName.empty() ? nullptr : FindEntry(TOCFileName.starts_with(u"/") ? StringView(TOCFileName).substr(1) : StringView(TOCFileName));
  if (!file) return;
  qvx::TMemoryStream stream(ReadEntry(*file));
  if (stream.Size() == 0) return;
  THtSAXXMLParser reader(stream, heDefault);
  // The level names from the outermost; one per open list.
  std::vector<String> levels(1);
  String name, local;
  while (reader.Next()) {
    const String tag = qvx::AsciiLower(reader.Tag());
    if (reader.EventType() == seTagStart && tag == u"ul") {
      levels.emplace_back();
    } else if (reader.EventType() == seTagStart && tag == u"param") {
      const String kind = reader.GetAttr(u"name");
      if (kind == u"Name") levels.back() = name = qvx::AsciiLower(reader.GetAttr(u"value"));
      if (kind == u"Local") local = qvx::AsciiLower(reader.GetAttr(u"value"));
    } else if (reader.EventType() == seTagEnd && tag == u"ul") {
      if (levels.size() > 1) levels.pop_back();
    } else if (reader.EventType() == seTagEnd && tag == u"object") {
      if (!name.empty() && !local.empty()) {
        // Deeper than kMaxTOCLevels, the key keeps the innermost level names.
        const std::size_t level = levels.size() - 1;
        String key;
        for (std::size_t i = level > kMaxTOCLevels ? level - kMaxTOCLevels : 0; i < level; ++i) key += levels[i] + u".";
        key += name;
        if (FirstTOCTopic.empty()) FirstTOCTopic = local;
        TOC.try_emplace(std::move(key), TCHMTOCItem{name, local});
      }
      name.clear();
      local.clear();
    }
  }
}

}  // namespace html
