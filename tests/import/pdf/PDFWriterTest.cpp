/*
 * Writes PDF pieces into a memory stream and checks the resulting text, spaces and line ends
 * included. The first tests drive THtPDFWriter directly, the next write TPDFObject trees through
 * WriteTo, and the last build a TPDFWriteFont from a small test font and check its dictionaries,
 * widths and ToUnicode map. Written gives each call a fresh writer and stream, so offsets start at
 * 0 and no output carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Common/xStreams.h"
#include "html/base/htZip.h"
#include "html/fonts/htOTFCmap.h"
#include "html/fonts/htOTFTables.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFFontWrite.h"
#include "import/pdf/htPDFObjects.h"
#include "import/pdf/htPDFWriter.h"
#include "support/FontFixture.h"

namespace html {
namespace {

// Reads the stream while the writer is still alive, so bytes must reach the stream without waiting
// for the writer's destruction.
std::string Written(const std::function<void(THtPDFWriter&)>& Write)
{
  qvx::TMemoryStream stream;
  THtPDFWriter writer(stream);
  Write(writer);
  return stream.Data();
}

std::string WrittenObject(TPDFObject& Object)
{
  return Written([&](THtPDFWriter& w) { Object.WriteTo(w); });
}

TEST(PDFWriter, TokensTable)
{
  const std::uint16_t units[] = {0x0041, 0xF600};
  // Float keeps at most five decimals and cuts instead of rounding: 0.3 is stored slightly below
  // 0.3 and comes out as 0.29999. Values outside 32 bits are clamped and NaN becomes 0; Float's
  // lower bound is -2147483647 while Int reaches -2147483648. Color skips the top byte and divides
  // the others by 255, so hex 80 gives 128/255, cut to 0.50196.
  const struct {
    const char* what;
    std::function<void(THtPDFWriter&)> write;
    std::string expected;
  } cases[] = {
      {"Int", [](THtPDFWriter& w) { w.Int(-7); }, "-7 "},
      {"PaddedInt", [](THtPDFWriter& w) { w.PaddedInt(1234, 10); }, "0000001234 "},
      {"Float 0.75", [](THtPDFWriter& w) { w.Float(0.75); }, "0.75 "},
      {"Float 2.000001", [](THtPDFWriter& w) { w.Float(2.000001); }, "2 "},
      {"Float 0.3 truncates", [](THtPDFWriter& w) { w.Float(0.3); }, "0.29999 "},
      {"Float 0.05 keeps its zero", [](THtPDFWriter& w) { w.Float(0.05); }, "0.05 "},
      {"Float -0.5", [](THtPDFWriter& w) { w.Float(-0.5); }, "-0.5 "},
      {"Float 12.0", [](THtPDFWriter& w) { w.Float(12.0); }, "12 "},
      {"Float NaN", [](THtPDFWriter& w) { w.Float(std::nan("")); }, "0 "},
      {"Float +inf", [](THtPDFWriter& w) { w.Float(HUGE_VAL); }, "2147483647 "},
      {"Float -1e300", [](THtPDFWriter& w) { w.Float(-1e300); }, "-2147483647 "},
      {"Int past 32 bits", [](THtPDFWriter& w) { w.Int(std::int64_t{1} << 40); }, "2147483647 "},
      {"Int below", [](THtPDFWriter& w) { w.Int(std::numeric_limits<std::int64_t>::min()); }, "-2147483648 "},
      {"LiteralString", [](THtPDFWriter& w) { w.LiteralString(u"a(b)\\c"); }, "(a\\(b\\)\\\\c)"},
      {"LiteralString line ends", [](THtPDFWriter& w) { w.LiteralString(std::string_view("\r\n")); }, "(\\r\\n)"},
      {"HexString values", [&](THtPDFWriter& w) { w.HexString(std::span<const std::uint16_t>(units)); }, "<0041F600>"},
      {"HexString bytes", [](THtPDFWriter& w) { w.HexString(std::string_view("\x0A\xFF", 2)); }, "<0AFF>"},
      {"HexString text", [](THtPDFWriter& w) { w.HexString(StringView(u"A\u00E9")); }, "<004100E9>"},
      {"Name keeps low bytes", [](THtPDFWriter& w) { w.Name(StringView(u"BT\u0141")); }, "BTA"},
      {"Bool", [](THtPDFWriter& w) { w.Bool(true).Bool(false); }, "true false "},
      {"Color", [](THtPDFWriter& w) { w.Color(0xFFFF8000); }, "1 0.50196 0 "},
      {"Moveto Lineto", [](THtPDFWriter& w) { w.Moveto(1, 2).Lineto(3.5, 4); }, "1 2 m 3.5 4 l "},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.what;
}

TEST(PDFWriter, EllipseIsFourCurvesThroughTheEdgeMidpoints)
{
  // Half the height is 50, so the first control point lies at 50 - 27.61424 = 22.38576, straight
  // along the edge from the start at 0 50. The curves end at 100 0, 200 50, 100 100 and again 0
  // 50.
  const std::string path = Written([](THtPDFWriter& w) { w.Ellipse(0, 0, 200, 100); });
  EXPECT_EQ(path.substr(0, 9), "0 50 m 0 ");
  EXPECT_EQ(std::count(path.begin(), path.end(), 'c'), 4);
  EXPECT_NE(path.find("100 0 c "), std::string::npos);
  EXPECT_NE(path.find("200 50 c "), std::string::npos);
  EXPECT_NE(path.find("100 100 c "), std::string::npos);
  EXPECT_TRUE(path.ends_with("0 50 c h ")) << path;
  // The control distance uses the single-precision constant: 50 × 0.5522847771644592.
  EXPECT_NE(path.find("0 22.38576 "), std::string::npos) << path;
}

TEST(PDFWriter, HeaderAndCrossReferenceRuns)
{
  const std::string text = Written([](THtPDFWriter& w) {
    w.WriteHeader();
    EXPECT_EQ(w.Position(), 16);
    // Numbers arrive out of order and are written sorted in unbroken runs: 1 to 3 join the free
    // entry 0, and 7 gets a run of its own. No objects are written, so the table starts right
    // after the 16-byte header and startxref gives 16.
    for (const int number : {3, 1, 7, 2}) w.AddXRef(number, 0, number * 100);
    w.AddXRef(2, 1, 17);  // an update, not a second entry
    w.WriteTrailer(1);
  });
  EXPECT_EQ(text.substr(0, 8), "%PDF-1.4");
  const std::string expected =
      "xref\n0 4 \n0000000000 65535 f \n"
      "0000000100 00000 n \n0000000017 00001 n \n0000000300 00000 n \n"
      "7 1 \n0000000700 00000 n \n"
      "trailer\n<</Size 5\n/Root 1 0 R>>\nstartxref\n16\n%%EOF";
  EXPECT_EQ(text.substr(16), expected);
}

TEST(PDFWriter, NamesEscapeDelimitersAndBytesOutsidePrintable)
{
  // The hash itself is escaped as #23, or a reader would take it for the start of an escape. Text
  // outside ASCII goes through UTF-8 first: U+00E9 becomes C3 A9.
  EXPECT_EQ(PDFEscapedName(u"Arial,Bold"), "Arial,Bold");
  EXPECT_EQ(PDFEscapedName(u"Times New Roman"), "Times#20New#20Roman");
  EXPECT_EQ(PDFEscapedName(u"a#b/c(d)"), "a#23b#2Fc#28d#29");
  EXPECT_EQ(PDFEscapedName(u"\u00E9"), "#C3#A9");
}

TEST(PDFObjectsWrite, EveryKindWritesItsSyntax)
{
  TPDFNumberObject three(nullptr, 3.0), half(nullptr, 2.5);
  EXPECT_EQ(WrittenObject(three), "3 ");
  EXPECT_EQ(WrittenObject(half), "2.5 ");

  TPDFDictionary dict(nullptr);
  dict.Add(u"Empty", nullptr);
  dict.SetName(u"Type", u"Font");
  dict.SetName(u"BaseFont", u"My Font");
  dict.SetString(u"Title", u"a(b)");
  // The C++ type of a value picks its PDF kind; a String comes out as the name /PDF, not as a
  // string in parentheses.
  dict.AddArray(u"Box", {std::int64_t{0}, 1.5, true, String(u"PDF")});
  auto array = std::make_unique<TPDFArray>(nullptr);
  array->SetNumber(2, 7);  // elements 0 and 1 stay nil
  dict.SetValue(u"Sparse", std::move(array));
  EXPECT_EQ(WrittenObject(dict),
            "<</Empty null\r\n/Type /Font /BaseFont /My#20Font /Title (a\\(b\\))/Box [0 1.5 true /PDF ]"
            "/Sparse [null null 7 ]>>\r\n");
}

TEST(PDFObjectsWrite, SettersFindOrAddAndReplaceOtherKinds)
{
  TPDFDictionary dict(nullptr);
  dict.SetInt(u"Count", 1);
  dict.SetInt(u"Count", 4);
  dict.SetName(u"Count", u"Many");  // a name replaces the number
  EXPECT_EQ(dict.Count(), 1);
  EXPECT_EQ(dict.TextOf(u"Count"), u"Many");

  TPDFIndirectObject first(nullptr), second(nullptr);
  first.Number = 5;
  second.Number = 9;
  second.Generation = 2;
  dict.SetRef(u"Parent", first);
  dict.SetRef(u"Parent", second);  // re-points the held reference
  EXPECT_EQ(dict.Count(), 2);
  EXPECT_EQ(WrittenObject(*dict.Items[1].Value), "9 2 R ");

  dict.SetRect(u"MediaBox", TRectF{0, 0, 595, 842});
  dict.SetRect(u"MediaBox", TRectF{0, 0, 612, 792.5f});
  EXPECT_EQ(WrittenObject(*dict.Items[2].Value), "[0 0 612 792.5 ]");
}

TEST(PDFObjectsWrite, StreamsAbove128BytesAreDeflated)
{
  for (const std::size_t size : {std::size_t{100}, std::size_t{200}}) {
    TPDFStreamObject stream(nullptr, nullptr);
    stream.Data = std::string(size, 'x');
    const std::string text = WrittenObject(stream);
    const bool packed = size > 128;
    EXPECT_EQ(text.find("/Filter /FlateDecode ") != std::string::npos, packed) << size;
    // Data is measured after the write, so Length has to agree with what the stream object holds
    // by then.
    EXPECT_NE(text.find("/Length " + std::to_string(stream.Data.size()) + " "), std::string::npos) << text;
    const std::size_t start = text.find("stream\r\n") + 8;
    ASSERT_EQ(text.substr(text.size() - 12), "\r\nendstream\r");
    const std::string data = text.substr(start, text.size() - 12 - start);
    if (!packed) {
      EXPECT_EQ(data, std::string(size, 'x'));
      continue;
    }
    TBytes unpacked;
    THtZIP::ZDecompress(TBytes(data.begin(), data.end()), unpacked);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), std::string(size, 'x'));
  }
}

constexpr std::string_view kCMapStart =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) "
    "/Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> <FFFF> "
    "endcodespacerange ";
constexpr std::string_view kCMapEnd = "endcmap CMapName currentdict /CMap defineresource pop end end";

// Checks the fixed text around the map and strips it by its length, so callers compare only the
// ranges and characters.
std::string ToUnicodeBody(const THtCMap& map)
{
  const std::string text = Written([&](THtPDFWriter& w) { WriteToUnicodeCMap(map, w); });
  EXPECT_TRUE(text.starts_with(kCMapStart) && text.ends_with(kCMapEnd)) << text;
  return text.substr(kCMapStart.size(), text.size() - kCMapStart.size() - kCMapEnd.size());
}

TEST(PDFWriteFont, ToUnicodeCMapRangesThenCharactersInBlocksOfAHundred)
{
  THtCMap map;
  map.AddRec(4, 6, 0x41);
  map.AddRec(3, 3, 0x20);
  map.Sort();
  EXPECT_EQ(ToUnicodeBody(map), "1 beginbfrange <0004><0006><0041>endbfrange 1 beginbfchar <0003><0020>endbfchar ");

  THtCMap many;
  // Each glyph is a record of its own, so consecutive values still go to bfchar and not to one
  // range. Glyph 101, hex 0065, opens the second block, which holds the remaining 50.
  for (std::uint32_t glyph = 1; glyph <= 150; ++glyph) many.AddRec(glyph, glyph, 0x10000 + glyph);
  many.Sort();
  const std::string body = ToUnicodeBody(many);
  EXPECT_TRUE(body.starts_with("0 beginbfrange endbfrange 100 beginbfchar <0001><10001>")) << body.substr(0, 80);
  EXPECT_NE(body.find("endbfchar 50 beginbfchar <0065><10065>"), std::string::npos);
}

TEST(PDFWriteFont, DictionariesCarryTheFontsMetricsInThousandths)
{
  TOTFFont otf;
  qvx::testing::BuildSmallFont(otf);
  // These values must be set before the font is created, which scales them by 1000 / unitsPerEm
  // and rounds to the nearest: -1000 gives -488.3 and so -488, 3000 gives 1464.8 and so 1465.
  otf.head->unitsPerEm = 2048;
  otf.head->xMin = -1000;
  otf.head->yMin = -500;
  otf.head->xMax = 3000;
  otf.head->yMax = 2000;
  TPDFDocument document;
  document.CreateNew();
  TPDFWriteFont font = TPDFWriteFont::CreateForWriting(document, 99, u"Small,Bold", otf);
  EXPECT_EQ(document.Catalog->Number, 1u);
  // The descendant and the descriptor follow as objects 4 and 5, which the written references
  // below rely on. Number 99 is only referred to, as CIDSystemInfo; the test creates no such
  // object.
  EXPECT_EQ(font.Dictionary->Number, 3u);
  EXPECT_EQ(ResolvePDFObject(document.GetObject(5)), font.FontDescriptor);

  const std::string type0 = WrittenObject(*font.Dictionary);
  EXPECT_EQ(type0, "<</Type /Font /Subtype /Type0 /BaseFont /Small,Bold /Encoding /Identity-H /DescendantFonts [4 0 R ]>>\r\n");
  const std::string cid = WrittenObject(*font.Descendant);
  EXPECT_NE(cid.find("/CIDSystemInfo 99 0 R /FontDescriptor 5 0 R "), std::string::npos) << cid;
  const std::string descriptor = WrittenObject(*font.FontDescriptor);
  EXPECT_NE(descriptor.find("/FontBBox [-488 -244 1465 977 ]"), std::string::npos) << descriptor;
  EXPECT_NE(descriptor.find("/Ascent 391 /Descent -98 "), std::string::npos) << descriptor;

  // Adds W to the descendant, so that is written again here: the leading 0 is the first glyph, and
  // the inner array holds the widths of glyphs 0, 1 and 2.
  font.WriteWidths(0, 2, otf);
  EXPECT_NE(WrittenObject(*font.Descendant).find("/W [0 [244 293 342 ]]"), std::string::npos);
}

TEST(PDFWriteFont, ToUnicodeHoldsOnlyUsedGlyphs)
{
  TOTFFont otf;
  qvx::testing::BuildSmallFont(otf);  // "A" and "B" map to glyphs 1 and 2
  auto* map = static_cast<TCMAPFormat4Table*>(otf.cmap->FindFormat(4));
  // A segment through the glyph array: U+0020 to glyph 3, U+0021 unmapped.
  map->Segments.insert(map->Segments.begin(), TCMAPSegment{0x20, 0x21, 0, true, {3, 0}});
  // Glyph 2 alone is marked here, yet the range for A and B is written whole, glyph 1 included.
  // The segment at U+0020 is left out because its glyph 3 is not used yet.
  otf.SetGlyphUsed(2, true);
  TPDFDocument document;
  document.CreateNew();
  TPDFWriteFont font = TPDFWriteFont::CreateForWriting(document, 3, u"Small", otf);
  font.BuildToUnicode(0, 0xFFFF, otf);
  EXPECT_EQ(ToUnicodeBody(font.ToUnicode), "1 beginbfrange <0001><0002><0041>endbfrange 0 beginbfchar endbfchar ");

  otf.SetGlyphUsed(3, true);
  // The result replaces the former map rather than adding to it: the range for glyphs 1 and 2 is
  // gone. U+0021 has no glyph and yields nothing.
  font.BuildToUnicode(0, 0x40, otf);  // the "A" segment lies past the range
  EXPECT_EQ(ToUnicodeBody(font.ToUnicode), "0 beginbfrange endbfrange 1 beginbfchar <0003><0020>endbfchar ");
}

}  // namespace
}  // namespace html
