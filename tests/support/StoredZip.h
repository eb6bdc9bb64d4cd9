#pragma once
// ZIP packages for tests: members stored uncompressed (or deflated), with their checksums,
// local headers and one central directory, so a test can build the package
// it needs (and then damage it) without a writer of its own.
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "Common/xByteOrder.h"
#include "Common/xTypes.h"

namespace qvx::testing {

// Raw deflate (no zlib header), as ZIP members carry it.
inline std::string RawDeflate(const std::string& data)
{
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Members deflated (method 8) when Deflate, else stored.
inline RawByteString StoredZip(const std::vector<std::pair<std::string, std::string>>& members, bool Deflate = false)
{
  const auto le16 = [](RawByteString& out, std::uint16_t v) {
    char b[2];
    SetLE16(b, v);
    out.append(b, 2);
  };
  const auto le32 = [](RawByteString& out, std::uint32_t v) {
    char b[4];
    SetLE32(b, v);
    out.append(b, 4);
  };
  RawByteString body, central;
  for (const auto& [name, plain] : members) {
    const std::string data = Deflate ? RawDeflate(plain) : plain;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
    const auto offset = static_cast<std::uint32_t>(body.size());
    const auto fields = [&](RawByteString& out) {
      le16(out, 20);  // version needed
      le16(out, 0);   // flags
      le16(out, Deflate ? 8 : 0);  // deflated or stored
      le16(out, 0);   // time
      le16(out, 0x21);  // date: 1980-01-01
      le32(out, crc);
      le32(out, static_cast<std::uint32_t>(data.size()));
      le32(out, static_cast<std::uint32_t>(plain.size()));
      le16(out, static_cast<std::uint16_t>(name.size()));
      le16(out, 0);  // extra
    };
    le32(body, 0x04034B50);
    fields(body);
    body += name + data;
    le32(central, 0x02014B50);
    le16(central, 20);  // made by
    fields(central);
    le16(central, 0);  // comment
    le16(central, 0);  // disk
    le16(central, 0);  // internal attributes
    le32(central, 0);  // external attributes
    le32(central, offset);
    central += name;
  }
  RawByteString zip = body + central;
  le32(zip, 0x06054B50);
  le16(zip, 0);
  le16(zip, 0);
  le16(zip, static_cast<std::uint16_t>(members.size()));
  le16(zip, static_cast<std::uint16_t>(members.size()));
  le32(zip, static_cast<std::uint32_t>(central.size()));
  le32(zip, static_cast<std::uint32_t>(body.size()));
  le16(zip, 0);
  return zip;
}

}  // namespace qvx::testing
