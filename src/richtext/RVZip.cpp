/*
 * Writes zip archives entry by entry and reads them back through html::THtZipReader. On the
 * writing side, a create call picks the target, each Add compresses its content in memory and
 * writes a local header plus data at once, and Close appends the central directory built from the
 * remembered entries. Without Close the output has no directory, as destruction only releases.
 * Failures surface as false or null rather than exceptions, and one failed Add condemns the whole
 * archive.
 */
#include "richtext/RVZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <ctime>
#include <limits>

#include "Common/xUnicode.h"
#include "html/base/htZipReader.h"

namespace richtext {

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// The end record holds the entry count in 16 bits, so one more entry would not fit.
constexpr std::size_t kMaxEntries = 0xFFFF;

void Put16(std::string& Out, unsigned Value)
{
  Out.push_back(static_cast<char>(Value & 0xFF));
  Out.push_back(static_cast<char>(Value >> 8 & 0xFF));
}

// Low half first, so the bytes come out little-endian: 0x04034B50 is written as 50 4B 03 04.
void Put32(std::string& Out, std::uint32_t Value)
{
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}

// Raw deflate at the default level: no zlib header, no Adler-32 trailer.
std::string Deflate(const void* Content, std::size_t Size)
{
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate");
  std::string out;
  char buffer[1 << 16];
  const auto* in = static_cast<const Bytef*>(Content);
  std::size_t left = Size;
  int result = Z_OK;
  do {
    // zlib counts input in a uInt, so larger content is fed in pieces of at most 1 GiB; only the
    // last piece is sent with Z_FINISH.
    const uInt take = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = take;
    in += take;
    left -= take;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer may mean more output is pending, so deflate runs again until it
    // leaves room; by then the piece is fully consumed.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      result = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (left > 0 || result != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

// Checksum of the uncompressed content, taken in pieces for the same uInt limit; empty content
// gives 0.
std::uint32_t Crc32(const void* Content, std::size_t Size)
{
  uLong crc = crc32(0, nullptr, 0);
  const auto* p = static_cast<const Bytef*>(Content);
  while (Size > 0) {
    const uInt take = static_cast<uInt>(std::min<std::size_t>(Size, 1u << 30));
    crc = crc32(crc, p, take);
    p += take;
    Size -= take;
  }
  return static_cast<std::uint32_t>(crc);
}

// Local time packed as date in the high half and time in the low half, with seconds halved. For
// 2024-03-05 14:30:10 the date is 44<<9 | 3<<5 | 5 = 22629 and the time 14<<11 | 30<<5 | 5 =
// 29637. Years before 1980 are stored as 1980.
std::uint32_t DosDateTime()
{
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  const unsigned year = t.tm_year >= 80 ? static_cast<unsigned>(t.tm_year - 80) : 0;
  const unsigned time = static_cast<unsigned>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  const unsigned date = year << 9 | static_cast<unsigned>((t.tm_mon + 1) << 5 | t.tm_mday);
  return date << 16 | time;
}

}  // namespace

// ---- packer

TRVZipPacker::~TRVZipPacker() { Release(); }

// Leaves FZipFileName alone, because Close still needs the name to delete a failed file after the
// stream is closed here.
void TRVZipPacker::Release()
{
  FOwned.reset();
  FStream = nullptr;
  FEntries.clear();
}

bool TRVZipPacker::CreateZipFile(const String& FileName)
{
  Release();
  try {
    FOwned = std::make_unique<qvx::TFileStream>(FileName, qvx::fmCreate);
  } catch (...) {
    return false;
  }
  FStream = FOwned.get();
  FZipFileName = FileName;
  FWritten = 0;
  FFailed = false;
  return true;
}

void TRVZipPacker::CreateZipInStream(qvx::TStream& Stream)
{
  // The stream stays the caller's: FOwned remains empty, so Release only forgets the pointer.
  Release();
  FStream = &Stream;
  FZipFileName.clear();
  FWritten = 0;
  FFailed = false;
}

bool TRVZipPacker::Add(const std::string& FileName, const void* Content, std::size_t Size)
{
  if (FFailed || !FStream) return false;
  try {
    const std::string data = Deflate(Content, Size);
    // 30 is the fixed part of a local header: the 4-byte signature plus the 26 bytes of
    // CommonHeader.
    const std::uint64_t headerSize = 30 + FileName.size();
    if (FEntries.size() >= kMaxEntries || FileName.size() > 0xFFFF || Size > kMax32 || data.size() > kMax32 ||
        FWritten > kMax32 || FWritten + headerSize + data.size() > kMax32)
      throw std::length_error("zip too large");
    TEntry entry;
    entry.Name = FileName;
    // Offsets count from the archive's first byte, not from the position the target stream had at
    // the start.
    entry.Offset = static_cast<std::uint32_t>(FWritten);
    // These 26 bytes appear identically in the local header and the directory record, so they are
    // built once and kept for Close.
    std::string& common = entry.CommonHeader;
    Put16(common, 20);  // version needed
    Put16(common, 0);   // flags
    Put16(common, 8);   // deflate
    Put32(common, DosDateTime());
    Put32(common, Crc32(Content, Size));
    Put32(common, static_cast<std::uint32_t>(data.size()));
    Put32(common, static_cast<std::uint32_t>(Size));
    Put16(common, static_cast<unsigned>(FileName.size()));
    Put16(common, 0);
    std::string header;
    Put32(header, 0x04034B50);
    header += common;
    header += FileName;
    FStream->WriteBytes(header);
    FStream->WriteBytes(data);
    FWritten += header.size() + data.size();
    FEntries.push_back(std::move(entry));
    return true;
  } catch (...) {
    // Part of the entry may already be written, which would make later offsets wrong, so further
    // Adds are refused and Close will fail.
    FFailed = true;
    return false;
  }
}

bool TRVZipPacker::Close()
{
  if (!FStream) return false;
  if (FFailed) {
    // Ownership must be read before Release clears FOwned. Only a file created here is deleted; a
    // caller's stream keeps what was written.
    const bool owned = FOwned != nullptr;
    Release();
    if (owned) std::remove(qvx::StringToUtf8(FZipFileName).c_str());
    return false;
  }
  try {
    std::string directory;
    for (const TEntry& entry : FEntries) {
      Put32(directory, 0x02014B50);
      Put16(directory, 20);  // made by
      directory += entry.CommonHeader;
      Put16(directory, 0);  // comment length
      Put16(directory, 0);  // disk
      Put16(directory, 0);  // internal attributes
      Put32(directory, 0);  // external attributes
      Put32(directory, entry.Offset);
      directory += entry.Name;
    }
    // Keeps both the directory's size and its offset, FWritten, within the 32-bit fields of the
    // end record.
    if (FWritten + directory.size() > kMax32) throw std::length_error("zip too large");
    std::string end;
    Put32(end, 0x06054B50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<unsigned>(FEntries.size()));
    Put16(end, static_cast<unsigned>(FEntries.size()));
    Put32(end, static_cast<std::uint32_t>(directory.size()));
    Put32(end, static_cast<std::uint32_t>(FWritten));
    Put16(end, 0);
    FStream->WriteBytes(directory + end);
  } catch (...) {
    FFailed = true;
    const bool owned = FOwned != nullptr;
    Release();
    if (owned) std::remove(qvx::StringToUtf8(FZipFileName).c_str());
    return false;
  }
  // Clears FStream, so a second Close returns false and Add is refused until a new archive is
  // created.
  Release();
  return true;
}

// ---- unpacker

TRVZipUnpacker::TRVZipUnpacker() = default;
TRVZipUnpacker::~TRVZipUnpacker() = default;

void TRVZipUnpacker::Close() { FReader.reset(); }

bool TRVZipUnpacker::OpenZipStream(qvx::TStream& Stream)
{
  Close();
  try {
    FReader = html::THtZipReader::FromStream(Stream);
    return true;
  } catch (...) {
    return false;
  }
}

bool TRVZipUnpacker::OpenZipFile(const String& FileName)
{
  try {
    // The file closes when this method returns, so the reader must not need the stream after
    // FromStream.
    qvx::TFileStream file(FileName, qvx::fmOpenRead);
    return OpenZipStream(file);
  } catch (...) {
    // Covers a file that cannot be opened, where OpenZipStream never ran: the previously opened
    // archive is dropped here too.
    Close();
    return false;
  }
}

int TRVZipUnpacker::FileCount() const
{
  return FReader ? static_cast<int>(std::min<std::int64_t>(FReader->EntryCount(), std::numeric_limits<int>::max()))
                 : 0;
}

String TRVZipUnpacker::FileNames(int Index) const
{
  // FileCount is 0 without a reader, so this range check also guards the FReader access below.
  if (Index < 0 || Index >= FileCount()) return {};
  return FReader->EntryName(Index);
}

std::unique_ptr<qvx::TMemoryStream> TRVZipUnpacker::ExtractFileByIndex(int Index) const
{
  if (Index < 0 || Index >= FileCount()) return nullptr;
  // Extraction goes by name, so the index only serves to look the name up.
  return ExtractFile(FReader->EntryName(Index));
}

std::unique_ptr<qvx::TMemoryStream> TRVZipUnpacker::ExtractFile(const String& FileName) const
{
  if (!FReader) return nullptr;
  try {
    return FReader->EntryStream(FileName);
  } catch (...) {
    return nullptr;
  }
}

bool TRVZipUnpacker::FileExists(const String& FileName) const { return FReader && FReader->HasEntry(FileName); }

}  // namespace richtext
