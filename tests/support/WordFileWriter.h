#pragma once
// Small binary Word documents for the tests, written through our compound-file
// writer: a file information block with the arrays the importer reads, the
// streams as the test fills them, and the piece table and formatting pages
// built from plain lists.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "storage/CDFWriter.h"

namespace qvx::testing {

inline void PutLE16(RawByteString& Bytes, std::size_t Offset, std::uint16_t Value)
{
  if (Bytes.size() < Offset + 2) Bytes.resize(Offset + 2, '\0');
  Bytes[Offset] = static_cast<char>(Value & 0xFF);
  Bytes[Offset + 1] = static_cast<char>(Value >> 8);
}

inline void PutLE32(RawByteString& Bytes, std::size_t Offset, std::uint32_t Value)
{
  PutLE16(Bytes, Offset, static_cast<std::uint16_t>(Value & 0xFFFF));
  PutLE16(Bytes, Offset + 2, static_cast<std::uint16_t>(Value >> 16));
}

inline RawByteString LE16(std::uint16_t Value)
{
  RawByteString b;
  PutLE16(b, 0, Value);
  return b;
}

inline RawByteString LE32(std::uint32_t Value)
{
  RawByteString b;
  PutLE32(b, 0, Value);
  return b;
}

// Text as UTF-16 little-endian bytes (ASCII and Latin-1 texts of the tests).
inline RawByteString Utf16Bytes(const std::u16string& Text)
{
  RawByteString b;
  for (const char16_t c : Text) b += LE16(c);
  return b;
}

struct TWordPiece {
  std::uint32_t Cp;  // first character position
  std::uint32_t Fc;  // the descriptor's fc (bit 30: compressed)
};

// A CLX: Prc entries of the given sizes, then the piece table (LastCp ends the
// last piece).
inline RawByteString WordClx(const std::vector<TWordPiece>& Pieces, std::uint32_t LastCp,
                             const std::vector<std::uint16_t>& PrcSizes = {})
{
  RawByteString clx;
  for (const std::uint16_t size : PrcSizes) clx += '\x01' + LE16(size) + RawByteString(size, '\x11');
  RawByteString plc;
  for (const TWordPiece& p : Pieces) plc += LE32(p.Cp);
  plc += LE32(LastCp);
  for (const TWordPiece& p : Pieces) plc += LE16(0) + LE32(p.Fc) + LE16(0);
  return clx + '\x02' + LE32(static_cast<std::uint32_t>(plc.size())) + plc;
}

// A property: its code and operand bytes.
inline RawByteString Sprm(std::uint16_t Code, const RawByteString& Operand)
{
  return LE16(Code) + Operand;
}

// One formatting page (512 bytes) of paragraph (Paragraphs) or character
// entries: the fcs of the runs (one more than the entries) and each entry's
// property bytes; an empty one gets offset 0 (no properties). Paragraph
// entries carry Istd, or their own style index from Istds.
inline RawByteString WordFormattingPage(const std::vector<std::uint32_t>& Fcs,
                                        const std::vector<RawByteString>& Entries, bool Paragraphs,
                                        std::uint16_t Istd = 0, const std::vector<std::uint16_t>& Istds = {})
{
  RawByteString page(512, '\0');
  const std::size_t crun = Entries.size();
  for (std::size_t i = 0; i < Fcs.size(); ++i) PutLE32(page, 4 * i, Fcs[i]);
  std::size_t free = 510;
  const auto istdOf = [&](std::size_t j) { return j < Istds.size() ? Istds[j] : Istd; };
  for (std::size_t j = 0; j < crun; ++j) {
    if (Entries[j].empty() && (!Paragraphs || istdOf(j) == 0)) continue;
    // Equal entries share one place, as Word writes them.
    const std::size_t entryAt = 4 * (crun + 1) + (Paragraphs ? 13 : 1) * j;
    std::size_t same = 0;
    while (same < j && (Entries[same] != Entries[j] || istdOf(same) != istdOf(j))) ++same;
    if (same < j) {
      page[entryAt] = page[4 * (crun + 1) + (Paragraphs ? 13 : 1) * same];
      continue;
    }
    RawByteString grpprl = Paragraphs ? LE16(istdOf(j)) + Entries[j] : Entries[j];
    if (Paragraphs && grpprl.size() % 2 == 0) grpprl += '\0';  // cb counts words: 2 * cb - 1 bytes
    const std::size_t size = grpprl.size() + 1;
    free = (free - size) & ~std::size_t{1};
    page[free] = static_cast<char>(Paragraphs ? (grpprl.size() + 1) / 2 : grpprl.size());
    page.replace(free + 1, grpprl.size(), grpprl);
    page[entryAt] = static_cast<char>(free / 2);
  }
  page[511] = static_cast<char>(crun);
  return page;
}

// A Word 97 document: a FIB of the standard size at the start of the main
// stream, the text and pages appended after it, the tables in the table stream.
class TWordFileWriter {
public:
  static constexpr std::size_t kFibSize = 1024;

  TWordFileWriter()
  {
    Main.assign(kFibSize, '\0');
    PutLE16(Main, 0, 0xA5EC);
    PutLE16(Main, 2, 193);
    SetLid(1033);
    PutLE16(Main, 32, 14);
    PutLE16(Main, 62, 22);
    PutLE16(Main, 152, 93);
  }

  void SetLid(std::uint16_t Lid) { PutLE16(Main, 6, Lid); }
  void SetFlag(int Bit, bool On)
  {
    std::uint16_t flags = GetLE16(&Main[10]);
    flags = On ? flags | (1u << Bit) : flags & ~(1u << Bit);
    PutLE16(Main, 10, flags);
  }
  void SetTextRange(std::uint32_t FcMin, std::uint32_t FcMac)
  {
    PutLE32(Main, 24, FcMin);
    PutLE32(Main, 28, FcMac);
  }
  // Pair Index of FibRgFcLcb97.
  void SetPair(std::size_t Index, std::uint32_t Fc, std::uint32_t Lcb)
  {
    PutLE32(Main, 154 + 8 * Index, Fc);
    PutLE32(Main, 158 + 8 * Index, Lcb);
  }
  // Appends to the main stream; answers the offset.
  std::uint32_t AddMain(const RawByteString& Bytes)
  {
    const auto at = static_cast<std::uint32_t>(Main.size());
    Main += Bytes;
    return at;
  }
  // Appends a 512-byte page on a page boundary; answers its page number.
  std::uint32_t AddPage(const RawByteString& Page)
  {
    Main.resize((Main.size() + 511) / 512 * 512, '\0');
    return AddMain(Page) / 512;
  }
  // Appends a table to the table stream and points pair Index at it.
  void AddTable(std::size_t Index, const RawByteString& Bytes)
  {
    SetPair(Index, static_cast<std::uint32_t>(Table.size()), static_cast<std::uint32_t>(Bytes.size()));
    Table += Bytes;
  }

  // The compound file: "WordDocument", the table stream under each of
  // TableNames, and the extra streams.
  RawByteString Save(const std::vector<String>& TableNames = {u"1Table"}) const
  {
    TCDFWriter writer;
    writer.Root().CreateStream(u"WordDocument", Main);
    for (const String& name : TableNames) writer.Root().CreateStream(name, Table);
    for (const auto& [name, bytes] : Extra) writer.Root().CreateStream(name, bytes);
    TMemoryStream out;
    writer.SaveToStream(out);
    return out.Data();
  }

  RawByteString Main;
  RawByteString Table;
  std::map<String, RawByteString> Extra;
};

// A Word 6/95 document: the 392-byte FIB, an empty style sheet, then its
// 8-bit text as one run. Far-East Word 6/95 files carry the ident 0xA697.
inline RawByteString Word6File(const std::string& Text, std::uint16_t Lid = 1033, std::uint16_t Ident = 0xA5DC)
{
  RawByteString main(0x200, '\0');
  PutLE16(main, 0, Ident);
  PutLE16(main, 2, 101);
  PutLE16(main, 6, Lid);
  PutLE32(main, 0x18, 0x200);
  PutLE32(main, 0x1C, static_cast<std::uint32_t>(0x200 + Text.size()));
  PutLE32(main, 0x34, static_cast<std::uint32_t>(Text.size()));
  // The style sheet: a 14-byte header with no styles and 8-byte style bases.
  PutLE32(main, 0x60, 0x190);
  PutLE32(main, 0x64, 16);
  PutLE16(main, 0x190, 14);
  PutLE16(main, 0x194, 8);
  main += Text;
  // 4096 bytes at least, so the stream lies in whole sectors as Word's do
  // (antiword reads no main stream from the mini stream).
  main.resize(std::max<std::size_t>(4096, (main.size() + 511) / 512 * 512), '\0');
  TCDFWriter writer;
  writer.Root().CreateStream(u"WordDocument", main);
  TMemoryStream out;
  writer.SaveToStream(out);
  return out.Data();
}

}  // namespace qvx::testing
