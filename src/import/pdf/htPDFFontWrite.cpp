/*
 * Describes a TrueType font to a PDF reader and prints the CMap text that leads its codes back to
 * characters. Page text is written in glyph indexes, so widths and ToUnicode records are both
 * keyed by glyph. CreateForWriting has to come first, because WriteWidths fills the descendant
 * dictionary it made. BuildToUnicode reads the used marks on the TOTFFont, so it belongs after
 * these are set, and WriteToUnicodeCMap prints the map it filled.
 */
#include "import/pdf/htPDFFontWrite.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "html/base/htGraphics.h"
#include "html/fonts/htOTFCmap.h"
#include "html/fonts/htOTFFont.h"
#include "html/fonts/htOTFTables.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFWriter.h"

namespace html {

namespace {

// The CMap format allows at most this many entries between one begin and end.
constexpr std::size_t kMaxCMapBlock = 100;
constexpr int kMaxGlyph = 65535;

// Thousandths of the em from font units; a damaged head without units per em
// counts as 1000 so nothing divides by zero.
class TEmScale {
public:
  explicit TEmScale(const TOTFFont& Font) : FUnits(Font.head && Font.head->unitsPerEm ? Font.head->unitsPerEm : 1000) {}
  // With 2048 units per em, a value of 1024 becomes 1024 * 1000 / 2048 = 500.
  int operator()(int Value) const { return MulDiv(Value, 1000, FUnits); }

private:
  int FUnits;
};

// Each font table may be absent, and the keys taken from it are then left out. StemV comes from no
// table and is the same 100 for every font.
void WriteDescriptorMetrics(TPDFDictionary& Descriptor, const TOTFFont& Font)
{
  const TEmScale scale(Font);
  if (const auto* head = Font.head)
    Descriptor.AddArray(u"FontBBox", {std::int64_t{scale(head->xMin)}, std::int64_t{scale(head->yMin)},
                                      std::int64_t{scale(head->xMax)}, std::int64_t{scale(head->yMax)}});
  // The post table stores the angle as 16.16 fixed point: -786432 / 65536 is -12 degrees.
  if (Font.post) Descriptor.SetFloat(u"ItalicAngle", Font.post->italicAngle / 65536.0);
  if (const auto* hhea = Font.hhea) {
    Descriptor.SetInt(u"Ascent", scale(hhea->ascender));
    Descriptor.SetInt(u"Descent", scale(hhea->descender));
    Descriptor.SetInt(u"Leading", scale(hhea->lineGap));
  }
  Descriptor.SetInt(u"StemV", 100);
  if (const auto* os2 = Font.OS2) {
    Descriptor.SetInt(u"CapHeight", scale(os2->sCapHeight));
    Descriptor.SetInt(u"AvgWidth", scale(os2->xAvgCharWidth));
    Descriptor.SetInt(u"MissingWidth", scale(os2->xAvgCharWidth));
  }
  if (Font.hhea) Descriptor.SetInt(u"MaxWidth", scale(Font.hhea->advanceWidthMax));
}

void WriteHex(THtPDFWriter& Writer, std::uint32_t Value)
{
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The size test pads to four digits and keeps the loop going for zero: 0x41 gives 0041 and 0
  // gives 0000.
  for (std::uint32_t rest = Value; rest != 0 || text.size() < 4; rest >>= 4) text.insert(text.begin(), kDigits[rest & 0xF]);
  Writer.Name("<").Name(text).Name(">");
}

// Blocks of at most kMaxCMapBlock records: the count, the keyword, the entries.
template <class WriteEntry>
void WriteBlocks(THtPDFWriter& Writer, const std::vector<const THtCMapRec*>& Records, std::string_view Kind,
                 WriteEntry Entry)
{
  std::size_t first = 0;
  // 250 records make blocks of 100, 100 and 50. The test stands at the end, so an empty list still
  // writes one block with the count 0.
  do {
    const std::size_t count = std::min(kMaxCMapBlock, Records.size() - first);
    Writer.Int(static_cast<std::int64_t>(count)).Name("begin").Name(Kind).Name(" ");
    for (std::size_t i = first; i < first + count; ++i) Entry(*Records[i]);
    Writer.Name("end").Name(Kind).Name(" ");
    first += count;
  } while (first < Records.size());
}

}  // namespace

String PDFBaseFontName(StringView Family, THtFontStyles Style)
{
  static const std::pair<StringView, StringView> kStandard[] = {
      {u"times new roman", u"Times"}, {u"courier new", u"Courier"}, {u"arial", u"Helvetica"}};
  String name(Family);
  for (const auto& [family, standard] : kStandard)
    if (qvx::SameTextAscii(Family, family)) name = String(standard);
  // Comes after the look-up, whose family names contain blanks: Open Sans turns into OpenSans
  // here, while Courier New has already become Courier.
  std::erase(name, u' ');
  const bool bold = Style.Has(hfsBold), italic = Style.Has(hfsItalic);
  if (bold && italic) return name + u",BoldItalic";
  if (italic) return name + u",Italic";
  if (bold) return name + u",Bold";
  return name;
}

TPDFWriteFont TPDFWriteFont::CreateForWriting(TPDFDocument& Document, std::uint32_t CIDSystemInfo, StringView Name,
                                              const TOTFFont& Font)
{
  TPDFWriteFont font;
  font.Dictionary = &Document.AddDictionary();
  font.Descendant = &Document.AddDictionary();
  font.FontDescriptor = &Document.AddDictionary();

  TPDFDictionary& type0 = *font.Dictionary;
  type0.SetName(u"Type", u"Font");
  type0.SetName(u"Subtype", u"Type0");
  type0.SetName(u"BaseFont", Name);
  // Identity-H takes two-byte codes as CIDs, and the Identity CIDToGIDMap below takes CIDs as
  // glyph indexes. W and ToUnicode depend on both.
  type0.SetName(u"Encoding", u"Identity-H");
  auto descendants = std::make_unique<TPDFArray>(&Document);
  descendants->AddRef(*font.Descendant);
  type0.SetValue(u"DescendantFonts", std::move(descendants));

  TPDFDictionary& cid = *font.Descendant;
  cid.SetName(u"Type", u"Font");
  cid.SetName(u"Subtype", u"CIDFontType2");
  cid.SetName(u"BaseFont", Name);
  cid.SetName(u"CIDToGIDMap", u"Identity");
  cid.SetValue(u"CIDSystemInfo", std::make_unique<TPDFObjectRef>(&Document, CIDSystemInfo, 0));
  cid.SetRef(u"FontDescriptor", *font.FontDescriptor);

  TPDFDictionary& descriptor = *font.FontDescriptor;
  descriptor.SetName(u"Type", u"FontDescriptor");
  descriptor.SetName(u"FontName", Name);
  descriptor.SetInt(u"Flags", 32);  // nonsymbolic
  WriteDescriptorMetrics(descriptor, Font);
  return font;
}

void TPDFWriteFont::WriteWidths(int First, int Last, const TOTFFont& Font)
{
  First = std::max(First, 0);
  Last = std::min(Last, kMaxGlyph);
  const TEmScale scale(Font);
  auto widths = std::make_unique<TPDFArray>(Descendant->Document);
  for (int glyph = First; glyph <= Last; ++glyph) widths->AddNumber(scale(Font.GlyphAdvance(glyph)));
  auto w = std::make_unique<TPDFArray>(Descendant->Document);
  // Must be the clamped First, since a reader counts the widths from it: with 3 here, the third
  // width belongs to glyph 5.
  w->AddNumber(First);
  w->Add(std::move(widths));
  Descendant->SetValue(u"W", std::move(w));
}

void TPDFWriteFont::BuildToUnicode(std::uint32_t First, std::uint32_t Last, const TOTFFont& Font)
{
  ToUnicode.Clear();
  const auto* format4 = Font.cmap ? dynamic_cast<const TCMAPFormat4Table*>(Font.cmap->FindFormat(4)) : nullptr;
  if (!format4) return;
  const std::vector<TCMAPSegment>& segments = format4->Segments;
  // Format 4 keeps its segments sorted by end code, which this search depends on. A segment that
  // overlaps the range is taken whole: First 0x41 inside a segment 0x20 to 0x7E still records from
  // 0x20.
  auto segment = std::lower_bound(segments.begin(), segments.end(), First,
                                  [](const TCMAPSegment& s, std::uint32_t code) { return s.endCode < code; });
  for (; segment != segments.end() && segment->startCode <= Last; ++segment) {
    const auto index = static_cast<std::size_t>(segment - segments.begin());
    // Glyphs read from the array need not be consecutive, so each code gets a record of its own,
    // and unused or missing (0) glyphs drop out one by one.
    if (segment->UsesArray) {
      for (std::uint32_t code = segment->startCode; code <= segment->endCode; ++code) {
        const std::uint16_t glyph = format4->GlyphFromRange(index, code);
        if (glyph != 0 && Font.IsGlyphUsed(glyph)) ToUnicode.AddRec(glyph, glyph, code);
      }
      continue;
    }
    // Here glyph minus code is constant, so one record can hold the segment, and one used glyph is
    // enough to write it whole. Codes 0x41 to 0x5A on glyphs 36 to 61 make the record 36, 61,
    // 0x41, from which glyph 38 reads as 0x43.
    bool used = false;
    for (std::uint32_t code = segment->startCode; code <= segment->endCode && !used; ++code)
      used = Font.IsGlyphUsed(format4->GlyphFromRange(index, code));
    if (used)
      ToUnicode.AddRec(format4->GlyphFromRange(index, segment->startCode), format4->GlyphFromRange(index, segment->endCode),
                       segment->startCode);
  }
  // Records were added in character order, but their key is the glyph.
  ToUnicode.Sort();
}

void WriteToUnicodeCMap(const THtCMap& Map, THtPDFWriter& Writer)
{
  Writer.Name(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) "
      "/Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> <FFFF> "
      "endcodespacerange ");
  std::vector<const THtCMapRec*> ranges, singles;
  // A bfrange entry has three values and a bfchar entry two, so records of a single glyph go to a
  // list of their own.
  for (const THtCMapRec& record : Map.List()) (record.CStart != record.CEnd ? ranges : singles).push_back(&record);
  WriteBlocks(Writer, ranges, "bfrange", [&](const THtCMapRec& r) {
    WriteHex(Writer, r.CStart);
    WriteHex(Writer, r.CEnd);
    WriteHex(Writer, r.CBase);
  });
  WriteBlocks(Writer, singles, "bfchar", [&](const THtCMapRec& r) {
    WriteHex(Writer, r.CStart);
    WriteHex(Writer, r.CBase);
  });
  Writer.Name("endcmap CMapName currentdict /CMap defineresource pop end end");
}

}  // namespace html
