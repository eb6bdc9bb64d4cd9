/*
 * Reads little-endian values from a view of bytes with a position that stops at the end. The
 * signed and float reads rest on U16 and U32, and Bytes on At, so the bounds are checked in few
 * places.
 */
#include "import/metafile/htMetaReader.h"

#include <cmath>
#include <cstring>

#include "Common/xByteOrder.h"

namespace html {

std::uint8_t TMetaReader::U8()
{
  if (Left() < 1) return 0;
  return static_cast<std::uint8_t>(FData[FPos++]);
}

std::uint16_t TMetaReader::U16()
{
  if (Left() < 2) {
    // Moving to the end keeps a later, narrower read from picking up the leftover bytes.
    FPos = FData.size();
    return 0;
  }
  const std::uint16_t v = qvx::GetLE16(FData.data() + FPos);
  FPos += 2;
  return v;
}

std::uint32_t TMetaReader::U32()
{
  if (Left() < 4) {
    FPos = FData.size();
    return 0;
  }
  const std::uint32_t v = qvx::GetLE32(FData.data() + FPos);
  FPos += 4;
  return v;
}

float TMetaReader::F32()
{
  const std::uint32_t bits = U32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return std::isfinite(v) ? v : 0.0f;
}

std::string_view TMetaReader::Bytes(std::uint64_t Count)
{
  const std::string_view res = At(FPos, Count);
  FPos += res.size();
  return res;
}

std::string_view TMetaReader::At(std::uint64_t Offset, std::uint64_t Count) const
{
  if (Offset >= FData.size()) return {};
  // Comparing with the bytes left avoids adding Offset and Count, which could overflow.
  const std::size_t left = FData.size() - static_cast<std::size_t>(Offset);
  return FData.substr(static_cast<std::size_t>(Offset), Count < left ? static_cast<std::size_t>(Count) : left);
}

}  // namespace html
