#include "import/pdf/htPDFCCITT.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/ieCCITT.h"
#include "imaging/ieLimits.h"
#include "storage/CDFContainer.h"

namespace html {

namespace {

const char16_t* const kIncorrectImage = u"Incorrect CCITT image in PDF";

// Reads single bits of the input, first bit in a byte's high bit.
struct TFaxBits {
  const std::uint8_t* Data;
  std::int64_t Length;  // in bits

  int Bit(std::int64_t Pos) const { return Pos < Length ? Data[Pos >> 3] >> (7 - (Pos & 7)) & 1 : 0; }
  bool AtEnd(std::int64_t Pos) const { return Pos >= Length; }
  // Zero bits from Pos on.
  std::int64_t Zeros(std::int64_t Pos) const
  {
    std::int64_t count = 0;
    while (!AtEnd(Pos + count) && Bit(Pos + count) == 0) ++count;
    return count;
  }
  // Nothing but fill is left.
  bool OnlyFill(std::int64_t Pos) const { return AtEnd(Pos + Zeros(Pos)); }
  // An end-of-line code (eleven or more zeros, then 1) at Pos: its length, else 0.
  std::int64_t EndOfLineAt(std::int64_t Pos) const
  {
    const std::int64_t zeros = Zeros(Pos);
    return zeros >= 11 && !AtEnd(Pos + zeros) ? zeros + 1 : 0;
  }
};

}  // namespace

TPDFCCITTFaxDecoder::TPDFCCITTFaxDecoder(TPDFObject* Params)
{
  Params = ResolvePDFObject(Params);
  if (auto* array = dynamic_cast<TPDFArray*>(Params)) {
    TPDFObject* found = nullptr;
    for (int i = 0; i < array->Count() && !found; ++i)
      if (dynamic_cast<TPDFDictionary*>(array->Item(i))) found = array->Item(i);
    Params = found;
  }
  auto* dict = dynamic_cast<TPDFDictionary*>(Params);
  if (!dict) return;
  auto clampedInt = [dict](StringView Key, std::int64_t Default) {
    return static_cast<int>(std::clamp<std::int64_t>(dict->IntOf(Key, Default), -2147483647, 2147483647));
  };
  K = clampedInt(u"K", 0);
  EndOfLine = dict->BoolOf(u"EndOfLine", false);
  EncodedByteAlign = dict->BoolOf(u"EncodedByteAlign", false);
  EndOfBlock = dict->BoolOf(u"EndOfBlock", true);
  BlackIs1 = dict->BoolOf(u"BlackIs1", false);
  Columns = clampedInt(u"Columns", 1728);
  Rows = clampedInt(u"Rows", 0);
}

void TPDFCCITTFaxDecoder::Decode(RawByteString& Data) const
{
  if (Columns < 1 || Columns > kMaxColumns || Rows < 0) throw EHtOfficeException(kIncorrectImage);
  imaging::PrepareCCITTTables();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(Data.data());
  const TFaxBits bits{bytes, static_cast<std::int64_t>(Data.size()) * 8};
  const std::size_t rowBytes = (static_cast<std::size_t>(Columns) + 7) / 8;
  std::vector<std::uint8_t> row(rowBytes), reference(rowBytes, 0xFF);
  RawByteString out;
  std::int64_t pos = 0;
  int rows = 0;
  // Two-dimensional rows owed since the last one-dimensional row (mixed mode).
  int owed = 0;
  // Every row consumes input, so the output is bounded by Rows or else by
  // what the input's bits can encode; and never passes the pixel cap (a bit
  // a row draws a white row of Columns pixels).
  const std::int64_t maxRows = static_cast<std::int64_t>(imaging::kMaxDecodePixels / static_cast<std::uint64_t>(Columns));
  while ((Rows == 0 || rows < Rows) && rows < maxRows) {
    // Aligned rows start at a byte; an end-of-line code carries its own fill.
    if (EncodedByteAlign && (pos & 7) != 0 && !bits.EndOfLineAt(pos)) pos = (pos + 7) & ~std::int64_t{7};
    if (bits.OnlyFill(pos)) break;
    const std::int64_t start = pos;
    if (K < 0) {
      if (bits.EndOfLineAt(pos)) break;  // the end-of-block
      pos = imaging::CCITTDecode(row.data(), bytes, Data.size(), false, 1, pos, reference.data(), Columns);
    } else {
      const std::int64_t eol = bits.EndOfLineAt(pos);
      // A closing end of line, or the return to control (end-of-line codes in a row).
      if (eol && (bits.OnlyFill(pos + eol) || bits.EndOfLineAt(pos + eol + (K > 0 ? 1 : 0)))) break;
      if (K == 0) {
        pos = imaging::CCITTDecodeOneD(row.data(), bytes, Data.size(), 1, pos, Columns);
      } else {
        if (!eol) throw EHtOfficeException(kIncorrectImage);
        const bool oneD = bits.Bit(pos + eol) == 1;
        // A one-dimensional row first, then K - 1 two-dimensional rows at most
        // before the next one-dimensional row.
        if (oneD ? owed > 0 : rows == 0) throw EHtOfficeException(kIncorrectImage);
        pos += eol + 1;
        if (oneD) {
          pos = imaging::CCITTDecodeOneD(row.data(), bytes, Data.size(), 1, pos, Columns);
          owed = K - 1;
        } else {
          pos = imaging::CCITTDecode(row.data(), bytes, Data.size(), false, 1, pos, reference.data(), Columns);
          owed = std::max(owed - 1, 0);
        }
      }
    }
    if (pos <= start) break;
    std::memcpy(reference.data(), row.data(), rowBytes);
    if (BlackIs1)
      for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(~b);
    out.append(reinterpret_cast<const char*>(row.data()), rowBytes);
    ++rows;
  }
  Data = std::move(out);
}

}  // namespace html
