#pragma once
// Big-endian reading and writing of font data. Fonts come from messages and
// attachments, so the reader checks every offset, length and count against the
// bytes it was given and refuses the font (EHtFontException) instead of reading
// past them.
#include <cstdint>
#include <span>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace html {

using qvx::Exception;
using qvx::String;
using qvx::TBytes;

QVX_DECLARE_EXCEPTION(EHtFontException, Exception);

// A table tag as the four characters read big-endian, so numeric order is ASCII order.
constexpr std::uint32_t OTFTag(const char* name)
{
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 | static_cast<std::uint8_t>(name[3]);
}

// The tag as four characters (bytes outside printable ASCII as "?").
String OTFTagName(std::uint32_t tag);

// The big-endian values at p, of bytes a reader has taken (Bytes): a table of
// tens of thousands of entries checks its range once and decodes it in a run.
constexpr std::uint16_t OTFBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
constexpr std::uint32_t OTFBigEndian32(const std::uint8_t* p)
{
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// How many bytes the tables of one font may still take out of its file. Tables
// can point several records at one range, so without it a small file could be
// read into memory many times over.
struct TOTFReadBudget {
  std::uint64_t Left = 0;
};

// A checked cursor over one table (tag 0: the whole file); every read past its
// end raises "Font table 'xxxx' is damaged" ("Font file is damaged"). With a
// budget, every range taken (Bytes) and every count that sizes an array
// (NeedCount, Take) is charged to it, and a read past it is refused the same way.
class TOTFReader {
public:
  TOTFReader(std::span<const std::uint8_t> data, std::uint32_t tag, TOTFReadBudget* budget = nullptr)
      : FData(data), FTag(tag), FBudget(budget)
  {
  }

  std::uint8_t U8();
  // Inline with their one check.
  std::uint16_t U16()
  {
    if (Remaining() < 2) Fail();
    const std::uint16_t v = OTFBigEndian16(FData.data() + FPos);
    FPos += 2;
    return v;
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32()
  {
    if (Remaining() < 4) Fail();
    const std::uint32_t v = OTFBigEndian32(FData.data() + FPos);
    FPos += 4;
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64();
  std::span<const std::uint8_t> Bytes(std::size_t count);

  std::size_t Position() const { return FPos; }
  std::size_t Size() const { return FData.size(); }
  std::size_t Remaining() const { return FData.size() - FPos; }
  void Seek(std::size_t position);
  // Refuses a count of items that cannot all be present in what remains, so
  // nothing is sized from a count before its bytes are there.
  void NeedCount(std::uint64_t count, std::size_t itemSize) const;
  // Charges bytes a table builds from what it read (an array it fills).
  void Take(std::uint64_t bytes) const;
  // A reader over length bytes from offset (both checked), on the same budget.
  TOTFReader Sub(std::uint64_t offset, std::uint64_t length) const;
  [[noreturn]] void Fail() const;

private:
  std::span<const std::uint8_t> FData;
  std::uint32_t FTag;
  TOTFReadBudget* FBudget;
  std::size_t FPos = 0;
};

class TOTFWriter {
public:
  void U8(std::uint8_t v) { FData.push_back(v); }
  void U16(std::uint16_t v)
  {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    FData.insert(FData.end(), bytes, bytes + 2);
  }
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v)
  {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                  static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    FData.insert(FData.end(), bytes, bytes + 4);
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void I64(std::int64_t v);
  void Bytes(std::span<const std::uint8_t> bytes) { FData.insert(FData.end(), bytes.begin(), bytes.end()); }
  void Zeros(std::size_t count) { FData.insert(FData.end(), count, 0); }
  // Zero bytes until the size is a multiple of 4.
  void Pad4() { Zeros((4 - FData.size() % 4) % 4); }
  void PatchU16(std::size_t position, std::uint16_t v);
  void PatchU32(std::size_t position, std::uint32_t v);

  std::size_t Position() const { return FData.size(); }
  const TBytes& Data() const { return FData; }
  TBytes& Data() { return FData; }

private:
  TBytes FData;
};

// searchRange, entrySelector and rangeShift of a binary-search header over count
// items of unitSize bytes.
struct TOTFSearchHeader {
  std::uint16_t SearchRange, EntrySelector, RangeShift;
};
TOTFSearchHeader OTFSearchHeader(std::uint16_t count, std::uint16_t unitSize);

}  // namespace html
