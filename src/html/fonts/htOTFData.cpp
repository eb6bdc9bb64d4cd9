/*
 * Does the checked, budgeted part of big-endian font reading and the patching of bytes already
 * written. A read compares its length with what remains, charges the budget where it takes a
 * range, and only then moves the cursor. Readers made by Sub share the parent's budget but have a
 * cursor of their own. A failed check ends in Fail, which throws.
 */
#include "html/fonts/htOTFData.h"

namespace html {

String OTFTagName(std::uint32_t tag)
{
  String name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char16_t>((tag >> shift) & 0xFF);
    name += c >= 32 && c < 127 ? c : u'?';
  }
  return name;
}

void TOTFReader::Fail() const
{
  if (FTag == 0) throw EHtFontException(u"Font file is damaged");
  throw EHtFontException(u"Font table '" + OTFTagName(FTag) + u"' is damaged");
}

std::uint8_t TOTFReader::U8()
{
  if (Remaining() < 1) Fail();
  return FData[FPos++];
}

std::int64_t TOTFReader::I64()
{
  const std::uint64_t high = U32();
  return static_cast<std::int64_t>(high << 32 | U32());
}

std::span<const std::uint8_t> TOTFReader::Bytes(std::size_t count)
{
  if (Remaining() < count) Fail();
  Take(count);
  const auto bytes = FData.subspan(FPos, count);
  FPos += count;
  return bytes;
}

void TOTFReader::Seek(std::size_t position)
{
  if (position > FData.size()) Fail();
  FPos = position;
}

void TOTFReader::NeedCount(std::uint64_t count, std::size_t itemSize) const
{
  // Dividing what remains avoids overflow in count * itemSize: 10 bytes left and items of 4 allow
  // 2.
  if (itemSize != 0 && count > Remaining() / itemSize) Fail();
  Take(count * itemSize);
}

void TOTFReader::Take(std::uint64_t bytes) const
{
  if (!FBudget) return;
  if (bytes > FBudget->Left) Fail();
  FBudget->Left -= bytes;
}

TOTFReader TOTFReader::Sub(std::uint64_t offset, std::uint64_t length) const
{
  // Subtracting from the size, not adding offset and length, keeps a huge length from wrapping
  // past the check.
  if (offset > FData.size() || length > FData.size() - offset) Fail();
  return TOTFReader(FData.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)), FTag, FBudget);
}

void TOTFWriter::I64(std::int64_t v)
{
  U32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
  U32(static_cast<std::uint32_t>(v));
}

void TOTFWriter::PatchU16(std::size_t position, std::uint16_t v)
{
  FData.at(position) = static_cast<std::uint8_t>(v >> 8);
  FData.at(position + 1) = static_cast<std::uint8_t>(v);
}

void TOTFWriter::PatchU32(std::size_t position, std::uint32_t v)
{
  PatchU16(position, static_cast<std::uint16_t>(v >> 16));
  PatchU16(position + 2, static_cast<std::uint16_t>(v));
}

TOTFSearchHeader OTFSearchHeader(std::uint16_t count, std::uint16_t unitSize)
{
  // Ends at the largest power of two not above count: 12 items of 16 bytes give range 128,
  // selector 3, shift 64.
  std::uint16_t power = 1, selector = 0;
  while (count > 0 && power * 2 <= count) {
    power = static_cast<std::uint16_t>(power * 2);
    ++selector;
  }
  if (count == 0) power = 0;
  const auto range = static_cast<std::uint16_t>(power * unitSize);
  return {range, selector, static_cast<std::uint16_t>(count * unitSize - range)};
}

}  // namespace html
