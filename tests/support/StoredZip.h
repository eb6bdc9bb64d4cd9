#pragma once
// ZIP packages for tests: members stored uncompressed, or deflated by zlib (as
// they are made, from a repeated piece), with their checksums, local headers and
// one central directory, so a test can build the package it needs (and then
// damage it, or make a part of hundreds of megabytes that never sits in
// memory) without a writer of its own.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "Common/xByteOrder.h"
#include "Common/xTypes.h"

namespace qvx::testing {

// Local headers, then the central directory: each member is added whole,
// with its method, checksum and sizes.
class TZipWriter {
public:
  static constexpr std::uint16_t kStored = 0;
  static constexpr std::uint16_t kDeflated = 8;

  void Add(const std::string& Name, std::uint16_t Method, std::uint32_t Crc, std::uint32_t Size, const std::string& Data)
  {
    const auto offset = static_cast<std::uint32_t>(FBody.size());
    const auto fields = [&](RawByteString& out) {
      Le16(out, 20);  // version needed
      Le16(out, 0);   // flags
      Le16(out, Method);
      Le16(out, 0);     // time
      Le16(out, 0x21);  // date: 1980-01-01
      Le32(out, Crc);
      Le32(out, static_cast<std::uint32_t>(Data.size()));
      Le32(out, Size);
      Le16(out, static_cast<std::uint16_t>(Name.size()));
      Le16(out, 0);  // extra
    };
    Le32(FBody, 0x04034B50);
    fields(FBody);
    FBody += Name + Data;
    Le32(FCentral, 0x02014B50);
    Le16(FCentral, 20);  // made by
    fields(FCentral);
    Le16(FCentral, 0);  // comment
    Le16(FCentral, 0);  // disk
    Le16(FCentral, 0);  // internal attributes
    Le32(FCentral, 0);  // external attributes
    Le32(FCentral, offset);
    FCentral += Name;
    ++FCount;
  }

  RawByteString Finish() const
  {
    RawByteString zip = FBody + FCentral;
    Le32(zip, 0x06054B50);
    Le16(zip, 0);
    Le16(zip, 0);
    Le16(zip, FCount);
    Le16(zip, FCount);
    Le32(zip, static_cast<std::uint32_t>(FCentral.size()));
    Le32(zip, static_cast<std::uint32_t>(FBody.size()));
    Le16(zip, 0);
    return zip;
  }

private:
  static void Le16(RawByteString& out, std::uint16_t v)
  {
    char b[2];
    SetLE16(b, v);
    out.append(b, 2);
  }
  static void Le32(RawByteString& out, std::uint32_t v)
  {
    char b[4];
    SetLE32(b, v);
    out.append(b, 4);
  }

  RawByteString FBody, FCentral;
  std::uint16_t FCount = 0;
};

inline std::uint32_t ZipCrc(std::uint32_t Crc, const std::string& Data)
{
  return static_cast<std::uint32_t>(
      crc32(Crc, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
}


// A member made of Head, Piece repeated Count times, and Tail.
struct TRepeatedMember {
  std::string Name;
  std::string Head;
  std::string Piece;
  std::uint64_t Count = 0;
  std::string Tail;
};

struct TDeflatedMember {
  std::uint32_t Crc = 0;
  std::uint32_t Size = 0;  // inflated
  std::string Data;        // raw deflate
};

// The member's bytes deflated as they are made: only the compressed bytes are
// held, so a part of repeated elements may run to hundreds of megabytes.
// Members stay below 4 GiB (no ZIP64).
inline TDeflatedMember DeflateRepeated(const TRepeatedMember& Member)
{
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  TDeflatedMember result;
  result.Crc = ZipCrc(0, {});
  std::uint64_t size = 0;
  char buffer[1 << 16];
  const auto feed = [&](const std::string& Data, int Flush) {
    result.Crc = ZipCrc(result.Crc, Data);
    size += Data.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    z.avail_in = static_cast<uInt>(Data.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, Flush);
      result.Data.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_in > 0 || z.avail_out == 0);
  };
  feed(Member.Head, Z_NO_FLUSH);
  // The piece goes in blocks of about 64 KiB, so a copy costs no call of its own.
  const std::uint64_t perBlock = std::max<std::uint64_t>(1, 65536 / std::max<std::size_t>(Member.Piece.size(), 1));
  std::string block;
  for (std::uint64_t left = Member.Count; left > 0;) {
    const std::uint64_t n = std::min(left, perBlock);
    if (block.size() != n * Member.Piece.size()) {
      block.clear();
      for (std::uint64_t i = 0; i < n; ++i) block += Member.Piece;
    }
    feed(block, Z_NO_FLUSH);
    left -= n;
  }
  feed(Member.Tail, Z_FINISH);
  deflateEnd(&z);
  if (size > UINT32_MAX) throw std::runtime_error("a member past 4 GiB");
  result.Size = static_cast<std::uint32_t>(size);
  return result;
}

inline void AddDeflated(TZipWriter& Zip, const std::string& Name, const TDeflatedMember& Member)
{
  Zip.Add(Name, TZipWriter::kDeflated, Member.Crc, Member.Size, Member.Data);
}

// Members stored as they are, or deflated when Deflate.
inline RawByteString StoredZip(const std::vector<std::pair<std::string, std::string>>& members, bool Deflate = false)
{
  TZipWriter zip;
  for (const auto& [name, data] : members) {
    if (Deflate)
      AddDeflated(zip, name, DeflateRepeated({name, data, {}, 0, {}}));
    else
      zip.Add(name, TZipWriter::kStored, ZipCrc(0, data), static_cast<std::uint32_t>(data.size()), data);
  }
  return zip.Finish();
}

inline RawByteString DeflatedZip(const std::vector<TRepeatedMember>& Members)
{
  TZipWriter zip;
  for (const TRepeatedMember& member : Members) AddDeflated(zip, member.Name, DeflateRepeated(member));
  return zip.Finish();
}

}  // namespace qvx::testing
