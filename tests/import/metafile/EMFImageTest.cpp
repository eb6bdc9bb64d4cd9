// The metafile player's SVG text: bounds, paths, shapes, text, pictures,
// gradients and EMF+ records, from metafiles our own writer lays out.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/metafile/htEMFImage.h"
#include "SvgPixels.h"
#include "support/Linearity.h"
#include "support/MetafileWriter.h"

namespace html {
namespace {

using testing::EmfPlusRecord;
using testing::TBin;
using testing::TEMFWriter;
using testing::TWMFWriter;

// The result is converted to UTF-8, so tests compare bytes: a Greek alpha is looked for as CE B1.
// The expected fragments are exact text, double spaces and attribute order included, so a change
// in how the player spaces its output fails them even when the picture is the same.
std::string Play(const std::string& Data, TRect Rect = {}, const char16_t* Style = u"", bool TextOnly = false)
{
  return qvx::StringToUtf8(MetafileToHTML(Data, Rect, Style, TextOnly));
}

// The search resumes one character after each hit, so overlapping matches would count too; the
// needles used here cannot overlap themselves. A needle such as "C" is counted in the whole SVG,
// markup included.
std::size_t Count(const std::string& Text, const std::string& Needle)
{
  std::size_t n = 0;
  for (std::size_t p = Text.find(Needle); p != std::string::npos; p = Text.find(Needle, p + 1)) ++n;
  return n;
}

// Body of the 32-bit poly records: a zero bounds rectangle, the point count, then the coordinates.
// XY holds x, y pairs, so its length must be even: {0, 0, 10, 0} is written as 2 points.
TBin Points(std::initializer_list<std::int32_t> XY)
{
  return TBin().I32s({0, 0, 0, 0}).U32(static_cast<std::uint32_t>(XY.size() / 2)).I32s(XY);
}

// Creates the brush in object slot 1 and selects it. Pens go to slot 2 and fonts to slot 3, so the
// helpers can be combined in one metafile without replacing each other's objects. A ColorRef keeps
// red in its low byte: 0x0000FF is expected as "#ff0000".
TEMFWriter& SolidBrush(TEMFWriter& W, std::uint32_t ColorRef)
{
  return W.Record(39, TBin().U32(1).U32(0).U32(ColorRef).U32(0)).Record(37, TBin().U32(1));
}

// The pen is one unit wide and stays selected on return, so records chained after the call draw
// with it.
TEMFWriter& Pen(TEMFWriter& W, std::uint32_t Style, std::uint32_t ColorRef)
{
  return W.Record(38, TBin().U32(2).U32(Style).I32s({1, 0}).U32(ColorRef)).Record(37, TBin().U32(2));
}

// A UTF-16 text record (EXTTEXTOUTW) at X, Y.
TBin ExtTextOutW(std::int32_t X, std::int32_t Y, const std::u16string& Text)
{
  TBin b;
  // 76 is the text's offset from the start of the record: 8 bytes of type and size, 28 of bounds,
  // mode and scales, and 40 of text fields. It must change if a field is added before the
  // characters. The last field, the offset of the advances, is 0 because none are written.
  b.I32s({0, 0, 0, 0}).U32(1).F32(1).F32(1).I32s({X, Y}).U32(static_cast<std::uint32_t>(Text.size())).U32(76).U32(0);
  b.I32s({0, 0, 0, 0}).U32(0);
  for (const char16_t c : Text) b.U16(c);
  return b;
}

// The body is 320 bytes whatever the face: 4 for the slot, 92 for the LOGFONTW with its
// 32-character name, and zeros for the rest. A longer name is cut at 32 characters, and a name of
// 32 or more has no terminator. Height is negative in the tests to ask for a character height, and
// Orientation is in tenths of a degree.
TBin Font(std::int32_t Height, std::int32_t Orientation, const std::u16string& Face)
{
  TBin b;
  b.U32(3).I32s({Height, 0, 0, Orientation, 400}).U8(0).U8(0).U8(0).U8(0).U32(0);
  for (std::size_t i = 0; i < 32; ++i) b.U16(i < Face.size() ? Face[i] : 0);
  return b.Raw(std::string(320 - 4 - 92, '\0'));
}

// A 24-bit DIB of W x H pixels of one colour (B, G, R), rows bottom up.
std::pair<std::string, std::string> DIB24(int W, int H, std::uint8_t B, std::uint8_t G, std::uint8_t R)
{
  TBin info;
  info.U32(40).I32s({W, H}).U16(1).U16(24).U32(0).U32(0).I32s({0, 0}).U32(0).U32(0);
  // DIB rows are padded to a multiple of 4 bytes: 4 pixels take 12 bytes and need no padding, 5
  // take 15 and are padded to 16.
  const int stride = (W * 3 + 3) / 4 * 4;
  std::string bits;
  for (int y = 0; y < H; ++y) {
    std::string row;
    for (int x = 0; x < W; ++x) row += {static_cast<char>(B), static_cast<char>(G), static_cast<char>(R)};
    row.resize(stride, '\0');
    bits += row;
  }
  return {info.Str(), bits};
}

TBin StretchDIBits(std::int32_t X, std::int32_t Y, std::int32_t W, std::int32_t H, std::uint32_t Rop,
                   const std::pair<std::string, std::string>& Dib)
{
  TBin b;
  // The fixed part of the record is 80 bytes, its 8-byte type and size included, and offsets count
  // from the record's start. The header follows directly and the pixels come after it, so the
  // order of the two Raw calls below must match these offsets. Source and target sizes are both W
  // x H, so the picture is not scaled.
  const std::uint32_t infoOffset = 80, bitsOffset = 80 + static_cast<std::uint32_t>(Dib.first.size());
  b.I32s({0, 0, 0, 0}).I32s({X, Y, 0, 0, W, H}).U32(infoOffset).U32(static_cast<std::uint32_t>(Dib.first.size()));
  b.U32(bitsOffset).U32(static_cast<std::uint32_t>(Dib.second.size())).U32(0).U32(Rop).I32s({W, H});
  return b.Raw(Dib.first).Raw(Dib.second);
}

class EMFImage : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }
};

// --- bounds

TEST_F(EMFImage, PlaceableWMFTakesItsSizeFromTheBoxAndItsViewBoxFromTheWindow)
{
  // The box is 1440 x 720 units at 1440 units to the inch, so 1 x 0.5 inch, which is 96 x 48
  // pixels at 96 to the inch. The window extent record lists height before width.
  TWMFWriter w(0, 0, 1440, 720, 1440);
  w.Record(0x020C, TBin().U16s({720, 1440}));
  const std::string svg = Play(w.End());
  EXPECT_NE(svg.find("width=\"96\" height=\"48\" viewBox=\"0 0 1440 720\""), std::string::npos) << svg;
  // With a style given, the style alone sets the size: the height attribute goes, while the view
  // box stays so that the picture can still scale.
  const std::string styled = Play(w.End(), {}, u"width:100%");
  EXPECT_EQ(styled.find("height="), std::string::npos) << styled;
  EXPECT_NE(styled.find("viewBox=\"0 0 1440 720\" style=\"width:100%\">"), std::string::npos) << styled;
}

TEST_F(EMFImage, EmptyHeaderBoundsTakeTheTargetRectangle)
{
  const std::string svg = Play(TEMFWriter().End(), {0, 0, 200, 100});
  EXPECT_NE(svg.find("width=\"200\" height=\"100\" viewBox=\"0 0 200 100\""), std::string::npos) << svg;
}

// Adds Delta to the 32-bit number at At.
std::string AddToU32(std::string Data, std::size_t At, std::uint32_t Delta)
{
  // The number is stored low byte first. Going through uint8_t keeps a byte of 0x80 or more from
  // being sign-extended into the higher bits. Data is taken by value, so the caller's string is
  // left as it was.
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(Data[At + i])} << (8 * i);
  v += Delta;
  for (int i = 0; i < 4; ++i) Data[At + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  return Data;
}

TEST_F(EMFImage, SizeFieldsPastTheDataAreClamped)
{
  const TBin rect = TBin().I32s({1, 1, 5, 5});
  TWMFWriter placeable(0, 0, 100, 100, 96);
  placeable.Record(0x041B, TBin().U16s({5, 5, 1, 1}));
  const std::string emf = TEMFWriter(0, 0, 10, 10).Record(43, rect).End();
  // Two rectangles, the first of which claims to run past the data.
  std::string runaway = TEMFWriter(0, 0, 10, 10).Record(43, rect).Record(43, rect).End();
  // The first record starts after the 108-byte EMF header, and its size follows its 4-byte type.
  // With the size pushed far past the data, exactly one of the two rectangles may come out.
  runaway = AddToU32(runaway, 108 + 4, 0x10000000);
  struct TCase {
    const char* What;
    std::string Data;
  };
  // Offset 22 skips the placeable header, and the WMF header's file size lies 6 bytes further on.
  // It counts 16-bit words, so adding 11 adds the 22 bytes of the placeable header. Offset 48 is
  // the total byte count in the EMF header.
  const TCase cases[] = {
      // The placeable header counted in the WMF size.
      {"WMF file size", AddToU32(placeable.End(), 22 + 6, 11)},
      {"EMF total bytes", AddToU32(emf, 48, 1000)},
      {"EMF cut inside its end record", emf.substr(0, emf.size() - 4)},
      {"a record past the data ends the loop", runaway},
  };
  for (const TCase& c : cases) {
    const std::string svg = Play(c.Data);
    EXPECT_EQ(Count(svg, "<rect"), 1u) << c.What << ": " << svg;
  }
}

// --- paths

TEST_F(EMFImage, FilledPathBracketWritesOnePathWithFillAndNoStroke)
{
  TEMFWriter w(0, 0, 100, 100);
  SolidBrush(w, 0x0000FF);
  // The move and the two lines lie between the begin (59) and end (60) records, so they are
  // collected instead of drawn; record 62 then fills what was collected. A line drawn on its own
  // would show up as a second path or as a stroke.
  w.Record(59).Record(27, TBin().I32s({0, 0})).Record(54, TBin().I32s({50, 0})).Record(54, TBin().I32s({50, 50}));
  const std::string svg = Play(w.Record(60).Record(62).End());
  EXPECT_EQ(Count(svg, "<path"), 1u) << svg;
  EXPECT_NE(svg.find("fill=\"#ff0000\""), std::string::npos) << svg;
  EXPECT_EQ(svg.find("stroke"), std::string::npos) << svg;
}

TEST_F(EMFImage, PolylinesArePlayedByTheirShape)
{
  struct TCase {
    std::uint32_t Type;
    std::initializer_list<std::int32_t> XY;
    const char* Expected;
    const char* Absent;
  };
  // Type 4 is an open polyline and 3 a closed, filled polygon. A line with only horizontal and
  // vertical segments gets crispEdges; the second case has a slanted last segment, from (10, 0) to
  // (20, 10), and must not.
  const TCase cases[] = {
      {4, {0, 0, 10, 0, 10, 10}, "style=\"shape-rendering: crispEdges\" fill=\"none\"", "z\""},
      {4, {0, 0, 10, 0, 20, 10}, "<path fill=\"none\"", "crispEdges"},
      {3, {0, 0, 10, 0, 10, 10}, "fill=\"#ff0000\"  fill-rule=\"evenodd\"", "fill=\"none\""},
      {87, {}, "d=\"M1 2\"", "L"},
  };
  for (const TCase& c : cases) {
    TEMFWriter w(0, 0, 100, 100);
    SolidBrush(w, 0x0000FF);
    // The 16-bit polyline claims 0x7FFFFFFF points but carries one, so the path may hold its
    // starting point and no line after it.
    if (c.Type == 87)
      w.Record(87, TBin().I32s({0, 0, 0, 0}).U32(0x7FFFFFFF).U16s({1, 2}));
    else
      w.Record(c.Type, Points(c.XY));
    const std::string svg = Play(w.End());
    EXPECT_NE(svg.find(c.Expected), std::string::npos) << c.Type << ": " << svg;
    EXPECT_EQ(svg.find(c.Absent), std::string::npos) << c.Type << ": " << svg;
  }
}

TEST_F(EMFImage, NullPenStockObjectWritesNoStroke)
{
  TEMFWriter w(0, 0, 100, 100);
  // The high bit marks a stock object, and stock object 8 is the null pen. It is selected after
  // the real pen, so it must replace that one.
  Pen(w, 0, 0x000000).Record(37, TBin().U32(0x80000008)).Record(4, Points({0, 0, 10, 0}));
  EXPECT_NE(Play(w.End()).find(" stroke=\"none\" "), std::string::npos);
}

TEST_F(EMFImage, PenWidthsFollowThePointMapping)
{
  struct TCase {
    const char* What;
    bool Anisotropic;  // window 2000 x 1000 onto viewport 200 x 100
    float WorldScale;
    std::int32_t Width;
    std::uint32_t Shape;  // 4 polyline, 43 rectangle
    const char* Expected;
  };
  // The mapping shrinks by ten: a width of 20 becomes 2, and 4 under a world scale of 2. A width
  // of 5 would be half a pixel and is raised to 1, as is a width of 0. Without a mapping, 3 stays
  // 3.
  const TCase cases[] = {
      {"mapped", true, 1, 20, 4, "stroke-width=\"2\""},
      {"mapped rectangle", true, 1, 20, 43, "stroke-width=\"2\""},
      {"mapped and scaled", true, 2, 20, 4, "stroke-width=\"4\""},
      {"MM_TEXT", false, 1, 3, 4, "stroke-width=\"3\""},
      {"below one pixel", true, 1, 5, 4, "stroke-width=\"1\""},
      {"zero", false, 1, 0, 4, "stroke-width=\"1\""},
  };
  for (const TCase& c : cases) {
    TEMFWriter w(0, 0, 200, 100);
    // Map mode 8 is anisotropic. The extents only scale in that mode (or the isotropic one), so
    // the mode record has to be there with them.
    if (c.Anisotropic)
      w.Record(17, TBin().U32(8)).Record(9, TBin().I32s({2000, 1000})).Record(11, TBin().I32s({200, 100}));
    w.Record(35, TBin().F32(c.WorldScale).F32(0).F32(0).F32(c.WorldScale).F32(0).F32(0));
    w.Record(38, TBin().U32(2).U32(0).I32s({c.Width, 0}).U32(0)).Record(37, TBin().U32(2));
    w.Record(c.Shape, c.Shape == 43 ? TBin().I32s({0, 0, 1000, 500}) : Points({0, 0, 1000, 0, 1000, 500}));
    const std::string svg = Play(w.End());
    EXPECT_NE(svg.find(c.Expected), std::string::npos) << c.What << ": " << svg;
  }
  // A placeable WMF draws in its window's units: its view box scales the pen.
  TWMFWriter wmf(0, 0, 2880, 1440, 1440);
  // The 2880-unit window is 2 inches, or 192 pixels, so the view box already divides by 15. The
  // pen must be written as 30; mapping it here as well would shrink it twice.
  wmf.Record(0x020C, TBin().U16s({1440, 2880})).Record(0x02FA, TBin().U16s({0, 30, 0}).U32(0));
  wmf.Record(0x012D, TBin().U16(0)).Record(0x0325, TBin().U16(2).U16s({0, 0, 2880, 1440}));
  const std::string svg = Play(wmf.End());
  EXPECT_NE(svg.find("stroke-width=\"30\""), std::string::npos) << svg;
}

TEST_F(EMFImage, BezierGroupsOfThreePointsBecomeCurves)
{
  // Type 2 takes its first point as the start, leaving 6 of the 7 points for two curves. Type 5
  // starts at the current position, so its 7 points give two groups of three and one point over.
  for (const std::uint32_t type : {2u, 5u}) {
    TEMFWriter w(0, 0, 100, 100);
    w.Record(type, Points({0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
    EXPECT_EQ(Count(Play(w.End()), "C"), 2u) << type;
  }
  TEMFWriter w(0, 0, 100, 100);
  // The left-over seventh point is now 9, 9, which shows that an incomplete group is dropped and
  // not drawn as a shorter curve.
  w.Record(5, Points({0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 9, 9}));
  EXPECT_EQ(Play(w.End()).find("9 9"), std::string::npos);
}

// --- shapes

TEST_F(EMFImage, RectanglesAndEllipsesAreTheirOwnElements)
{
  TEMFWriter w(0, 0, 100, 100);
  Pen(w, 3, 0x000000);
  // Boxes are given by their edges: 1 to 11 and 2 to 22 make a width of 10 and a height of 20. The
  // ellipse's box, 10 to 21 by 10 to 20, puts its centre at 15.5, 15 with radii 5.5 and 5. Pen
  // style 3 is dash-dot.
  w.Record(43, TBin().I32s({1, 2, 11, 22})).Record(44, TBin().I32s({1, 2, 11, 22, 10, 6}));
  w.Record(42, TBin().I32s({10, 10, 21, 20}));
  const std::string svg = Play(w.End());
  EXPECT_NE(svg.find("<rect  x=\"1\" y=\"2\" width=\"10\" height=\"20\" stroke="), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect rx=\"10\" ry=\"6\"  x=\"1\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<ellipse cx=\"15.50\" cy=\"15.00\" rx=\"5.50\" ry=\"5.00\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke-dasharray=\"8,1,1,1\""), std::string::npos) << svg;
}

TEST_F(EMFImage, PieIsClosedThroughTheMidpointOfItsEnds)
{
  TEMFWriter w(0, 0, 100, 100);
  // After the box come the two points that set the ends of the arc, (20, 10) and (10, 0). Both lie
  // on the circle, and halfway between them is (15, 5), where the path is expected to start.
  w.Record(47, TBin().I32s({0, 0, 20, 20, 20, 10, 10, 0}));
  const std::string svg = Play(w.End());
  EXPECT_NE(svg.find("M15 5"), std::string::npos) << svg;
  EXPECT_NE(svg.find("A"), std::string::npos) << svg;
}

// --- text

TEST_F(EMFImage, RotatedTextTurnsAroundItsPosition)
{
  TEMFWriter w(0, 0, 100, 100);
  // 300 tenths of a degree is 30 degrees counter-clockwise, while SVG turns clockwise for positive
  // angles, hence -30. The dy of 12.8 is 0.8 of the 16-pixel size and brings the baseline down
  // from the top of the text.
  w.Record(82, Font(-16, 300, u"Arial")).Record(37, TBin().U32(3)).Record(84, ExtTextOutW(10, 20, u"Hi"));
  const std::string svg = Play(w.End());
  EXPECT_NE(svg.find("<text x=\"10\" y=\"20\" transform=\"rotate(-30, 10, 20)\" dy=\"12.8\""), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("font-size: 16px;font-family:'Arial'\">Hi</text>"), std::string::npos) << svg;
}

TEST_F(EMFImage, BottomAlignedTextMovesUpByAFifthOfItsSize)
{
  TEMFWriter w(0, 0, 100, 100);
  // Alignment 8 is bottom. No font is selected, so the default size applies, and -3.2 is a fifth
  // of 16. The small text record (108) gives the whole number -3; its options 0x300 mean 8-bit
  // characters and no rectangle before them.
  w.Record(22, TBin().U32(8)).Record(84, ExtTextOutW(0, 0, u"a"));
  w.Record(108, TBin().I32s({0, 0}).U32(1).U32(0x300).U32(1).F32(1).F32(1).U8('b'));
  const std::string svg = Play(w.End());
  EXPECT_NE(svg.find(" dy=\"-3.2\""), std::string::npos) << svg;
  EXPECT_NE(svg.find(" dy=\"-3\" "), std::string::npos) << svg;
}

TEST_F(EMFImage, FontFamilyIsEscapedInTheStyle)
{
  TEMFWriter w(0, 0, 100, 100);
  // The family stands in single quotes inside a double-quoted style attribute, so either quote in
  // the name, left as it is, would end the value early.
  w.Record(82, Font(-16, 0, u"a'\"<b")).Record(37, TBin().U32(3)).Record(84, ExtTextOutW(0, 0, u"x"));
  const std::string svg = Play(w.End());
  EXPECT_EQ(svg.find("a'"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("\"<b"), std::string::npos) << svg;
}

TEST_F(EMFImage, TextOnlyRenderingHoldsOnlyText)
{
  TEMFWriter w(0, 0, 100, 100);
  w.Record(43, TBin().I32s({1, 2, 11, 22})).Record(3, Points({0, 0, 10, 0, 10, 10}));
  w.Record(42, TBin().I32s({1, 2, 11, 22})).Record(84, ExtTextOutW(0, 0, u"only"));
  const std::string svg = Play(w.End(), {}, u"", true);
  EXPECT_NE(svg.find("<text"), std::string::npos) << svg;
  for (const char* shape : {"<path", "<rect", "<ellipse"}) EXPECT_EQ(svg.find(shape), std::string::npos) << svg;
}

TEST_F(EMFImage, WMFTextWithAdvancesWritesOneElementPerCharacter)
{
  TWMFWriter w;
  // WMF text lists y before x. The zero after "abc" pads the odd length so that the advances start
  // on an even byte. The characters stand at 10, 10 + 7 = 17 and 17 + 8 = 25; the last advance, 9,
  // places nothing.
  w.Record(0x0A32, TBin().U16s({20, 10, 3, 0}).Raw("abc").U8(0).U16s({7, 8, 9}));
  const std::string svg = Play(w.End());
  EXPECT_EQ(Count(svg, "<text"), 3u) << svg;
  EXPECT_NE(svg.find("<text x=\"10\" y=\"20\" "), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text x=\"17\" y=\"20\" "), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text x=\"25\" y=\"20\" "), std::string::npos) << svg;
}

TEST_F(EMFImage, TextRecordsAreSeparated)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  TEMFWriter emf(0, 0, 200, 100);
  emf.Record(84, ExtTextOutW(10, 20, u"x axis")).Record(84, ExtTextOutW(60, 20, u"label"));
  // One record, one text element per character: one word.
  TWMFWriter wmf;
  wmf.Record(0x0A32, TBin().U16s({20, 10, 4, 0}).Raw("Word").U16s({7, 8, 9, 10}));
  struct TCase {
    const char* What;
    std::string Data;
    std::vector<std::string> Lines;
  };
  // Lines follow the records, not the text elements: two records give two lines, while the four
  // elements written for "Word" still read as one word.
  const TCase cases[] = {
      {"two EMF text records", emf.End(), {"x axis", "label"}},
      {"WMF text with advances", wmf.End(), {"Word"}},
  };
  const qvx::testing::TempFolder temp;
  for (const TCase& c : cases) {
    const testing::TXmlReading reading = testing::ReadSVGAsXML(Play(c.Data), temp);
    ASSERT_TRUE(reading.Parsed) << c.What << ": " << reading.Message;
    EXPECT_EQ(testing::TextLines(reading.Text), c.Lines) << c.What;
  }
}

TEST_F(EMFImage, WMFTextIsDecodedByItsFontCharset)
{
  struct TCase {
    const char* Face;
    std::uint8_t Charset;
    const char* Family;
    const char* Text;
  };
  const TCase cases[] = {
      {"Symbol", 2, "font-family: 'Times New Roman'", "\xCE\xB1</text>"},  // a: alpha
      {"Arial", 204, "font-family: 'Arial'", "\xD0\x90</text>"},           // 0xC0 in 1251: A
      {"Arial", 238, "font-family: 'Arial'", "\xC5\x94</text>"},           // 0xC0 in 1250: R acute
  };
  for (const TCase& c : cases) {
    TWMFWriter w;
    TBin font;
    font.U16s({-16, 0, 0, 0, 400}).U8(0).U8(0).U8(0).U8(c.Charset).U32(0);
    font.Raw(std::string(c.Face) + std::string(32 - std::strlen(c.Face), '\0'));
    // The same byte, 0xC0, is used for both Arial cases, so only the charset can account for the
    // different letters. Charset 2 is the symbol set, where "a" is alpha; its face is expected to
    // be replaced by Times New Roman.
    const char byte = c.Charset == 2 ? 'a' : '\xC0';
    w.Record(0x02FB, font).Record(0x012D, TBin().U16(0)).Record(0x0521, TBin().U16(1).U8(byte).U8(0).U16s({5, 5}));
    const std::string svg = Play(w.End());
    EXPECT_NE(svg.find(c.Family), std::string::npos) << svg;
    EXPECT_NE(svg.find(c.Text), std::string::npos) << svg;
  }
}

// --- pictures and gradients

TEST_F(EMFImage, SourcePaintAndSourceAndPairMakeOnePicture)
{
  // 0x00EE0086 paints the source with OR and 0x008800C6 with AND; two such records at the same
  // place stand for one masked picture.
  TEMFWriter w(0, 0, 100, 100);
  w.Record(81, StretchDIBits(0, 0, 4, 4, 0x00EE0086, DIB24(4, 4, 0, 0, 0x80)));
  w.Record(81, StretchDIBits(0, 0, 4, 4, 0x008800C6, DIB24(4, 4, 0, 0, 0xFF)));
  EXPECT_EQ(Count(Play(w.End()), "data:image/PNG"), 1u);

  // A source copy (0x00CC0020) does not complete the pair, so both pictures must come out, in the
  // order of their records.
  TEMFWriter two(0, 0, 100, 100);
  two.Record(81, StretchDIBits(1, 0, 4, 4, 0x00EE0086, DIB24(4, 4, 0, 0, 0x80)));
  two.Record(81, StretchDIBits(2, 0, 4, 4, 0x00CC0020, DIB24(4, 4, 0, 0, 0xFF)));
  const std::string svg = Play(two.End());
  EXPECT_EQ(Count(svg, "data:image/PNG"), 2u);
  EXPECT_LT(svg.find("<image x=\"1\""), svg.find("<image x=\"2\"")) << svg;

  // With nothing after it, the OR picture must still be written when the metafile ends.
  TEMFWriter held(0, 0, 100, 100);
  held.Record(81, StretchDIBits(1, 0, 4, 4, 0x00EE0086, DIB24(4, 4, 0, 0, 0x80)));
  EXPECT_EQ(Count(Play(held.End()), "data:image/PNG"), 1u);
}

TEST_F(EMFImage, JPEGBitmapIsWrittenAsItIs)
{
  TBin info;
  // Compression 4 is JPEG, with a bit count of 0 and 3 bytes of image data. Those bytes, FF D8 FF,
  // are "/9j/" in base64, so the expected text shows that they were not decoded and encoded again.
  info.U32(40).I32s({4, 4}).U16(1).U16(0).U32(4).U32(3).I32s({0, 0}).U32(0).U32(0);
  TEMFWriter w(0, 0, 100, 100);
  w.Record(81, StretchDIBits(5, 5, 4, 4, 0x00CC0020, {info.Str(), "\xFF\xD8\xFF"}));
  EXPECT_NE(Play(w.End()).find("<image xlink:href=\"data:image/JPEG;base64,/9j/\"/>"), std::string::npos);
}

TEST_F(EMFImage, PatternCopyWithoutBitmapFillsUnmappedRectangle)
{
  TEMFWriter w(0, 0, 100, 100);
  // The window origin moves to (50, 50), yet the rectangle is expected at 5, 6, its own numbers.
  // The raster operation 0x00FF0062 is whiteness, which needs no source bitmap and gives the white
  // fill.
  w.Record(10, TBin().I32s({50, 50}));
  w.Record(76, TBin().I32s({0, 0, 0, 0, 5, 6, 7, 8}).U32(0x00FF0062).Raw(std::string(100 - 52, '\0')));
  EXPECT_NE(Play(w.End()).find("<rect x=\"5\" y=\"6\" width=\"7\" height=\"8\"  fill=\"#ffffff\"/>"),
            std::string::npos);
}

TEST_F(EMFImage, GradientRectangleGetsALinearGradient)
{
  TEMFWriter w(0, 0, 100, 100);
  TBin g;
  g.I32s({0, 0, 0, 0}).U32(2).U32(2).U32(0);
  // Each vertex has 16 bits per colour channel, of which the high byte is used: 0xFF00 becomes ff.
  // Mode 0, set above, is a horizontal gradient, so x runs from 0 to 1 and y stays 0.
  g.I32s({0, 0}).U16s({0xFF00, 0, 0, 0}).I32s({40, 20}).U16s({0, 0, 0xFF00, 0});
  // Two rectangles given as pairs of vertex indices. The second pair starts at 0x80000000, far
  // past the two vertices, and must be skipped, which is why a single rect is expected.
  g.U32(0).U32(1).U32(0x80000000u).U32(1);
  const std::string svg = Play(w.Record(118, g).End());
  EXPECT_NE(svg.find("<defs><linearGradient id=\"grad1\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"> <stop offset=\"0%\" "
                     "stop-color=\"#ff0000\"/><stop offset=\"100%\" stop-color=\"#0000ff\"/></linearGradient></defs>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"url(#grad1)\" stroke=\"none\"/>"),
            std::string::npos)
      << svg;
  EXPECT_EQ(Count(svg, "<rect"), 1u);
}

// --- EMF+

TEST_F(EMFImage, EmfPlusFillsTakeTheirColourAndShape)
{
  TEMFWriter w(0, 0, 100, 100);
  TBin records;
  // Flag 0x8000 means that the first field is a colour and not a brush object. EMF+ colours are
  // ARGB, so 0xFF0000FF is blue here, unlike in a ColorRef. The rectangle is x, y, width, height
  // in floats; 0x4000 in the next record's flags makes its coordinates 16-bit integers.
  records.Raw(EmfPlusRecord(0x400A, 0x8000, TBin().U32(0xFF0000FF).U32(1).F32(1).F32(2).F32(3).F32(4)).Str());
  records.Raw(EmfPlusRecord(0x400C, 0xC000, TBin().U32(0xFF00FF00).U32(4).U16s({0, 0, 10, 0, 10, 10, 0, 10})).Str());
  const std::string svg = Play(w.EmfPlus(records).End());
  EXPECT_NE(svg.find("<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"  fill=\"#0000ff\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<path style=\"shape-rendering: crispEdges\" fill=\"#00ff00\" d=\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("z\"/>"), std::string::npos) << svg;
}

TEST_F(EMFImage, EmfPlusMultiplyBeforeMovesByTheScaledAmount)
{
  TEMFWriter w(0, 0, 100, 100);
  TBin records;
  records.Raw(EmfPlusRecord(0x402E, 0, TBin().F32(2).F32(2)).Str());
  // The move by 10 has to pass through the scale of 2 already set, giving x = 20; applied the
  // other way round it would stay at 10. The unit square comes out 2 x 2 either way.
  records.Raw(EmfPlusRecord(0x402C, 0x2000, TBin().F32(1).F32(0).F32(0).F32(1).F32(10).F32(0)).Str());
  records.Raw(EmfPlusRecord(0x400A, 0x8000, TBin().U32(0xFF000000).U32(1).F32(0).F32(0).F32(1).F32(1)).Str());
  EXPECT_NE(Play(w.EmfPlus(records).End()).find("<rect x=\"20\" y=\"0\" width=\"2\" height=\"2\""), std::string::npos);
}

TEST_F(EMFImage, EmfPlusStringWithBrushObjectIsTransparent)
{
  TEMFWriter w(0, 0, 100, 100);
  TBin s;
  // Without flag 0x8000 the first field names a brush object, here number 0, which was never
  // defined. The text is still written, with a fully transparent fill.
  s.U32(0).U32(0).U32(2).F32(5).F32(6).F32(50).F32(20).U16('o').U16('k');
  const std::string svg = Play(w.EmfPlus(EmfPlusRecord(0x401C, 0, s)).End());
  EXPECT_NE(svg.find("<text x=\"5\" y=\"6\"  style=\"fill:#00000000;"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">ok</text>"), std::string::npos) << svg;
}

TEST_F(EMFImage, ABrokenEmfPlusRecordEndsOnlyItsComment)
{
  TEMFWriter w(0, 0, 200, 100);
  SolidBrush(w, 0x0000FF).Record(43, TBin().I32s({10, 10, 110, 60}));
  // A FillRects whose record size (4) is shorter than its head, then one that would draw.
  TBin broken;
  broken.U16(0x400A).U16(0x8000).U32(4).U32(0);
  broken.Raw(EmfPlusRecord(0x400A, 0x8000, TBin().U32(0xFF00FF00).U32(1).F32(0).F32(0).F32(5).F32(5)).Str());
  w.EmfPlus(broken).Record(43, TBin().I32s({120, 10, 190, 60}));
  // The blue of this rectangle can only come from here: the EMF brush, 0x0000FF as a ColorRef, is
  // written as "#ff0000". Finding "#0000ff" thus proves that the player reads EMF+ again after the
  // broken comment.
  w.EmfPlus(EmfPlusRecord(0x400A, 0x8000, TBin().U32(0xFF0000FF).U32(1).F32(1).F32(2).F32(3).F32(4)));
  const std::string svg = Play(w.End());
  EXPECT_NE(svg.find("<rect  x=\"10\" y=\"10\" width=\"100\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect  x=\"120\" y=\"10\" width=\"70\""), std::string::npos) << svg;
  EXPECT_EQ(svg.find("#00ff00"), std::string::npos) << "the rest of the broken comment: " << svg;
  EXPECT_NE(svg.find("fill=\"#0000ff\""), std::string::npos) << "the next comment: " << svg;
}

TEST_F(EMFImage, DualFilesDrawTheirTextOnce)
{
  // An EMF+ font "Arial" and a DrawString "TEST", then the same text as EMF records.
  TBin font;
  font.U32(0xDBC01002).F32(16).U32(2).U32(0).U32(0).U32(5);
  for (const char16_t c : std::u16string(u"Arial")) font.U16(c);
  TBin string;
  string.U32(0xFF000000).U32(0).U32(4).F32(10).F32(10).F32(100).F32(20);
  for (const char16_t c : std::u16string(u"TEST")) string.U16(c);
  // Flag 1 in the EMF+ header marks a dual file, whose EMF records repeat the whole picture. The
  // one text left must then be the EMF one at y = 30, not the DrawString placed at y = 10. With
  // flag 0 both are drawn.
  for (const std::uint16_t flags : {1, 0}) {
    TBin records;
    records.Raw(EmfPlusRecord(0x4001, flags, TBin().U32(0xDBC01002).U32(1).U32(96).U32(96)).Str());
    records.Raw(EmfPlusRecord(0x4008, 0x0600, font).Str()).Raw(EmfPlusRecord(0x401C, 0x8000, string).Str());
    TEMFWriter w(0, 0, 200, 100);
    w.EmfPlus(records).Record(82, Font(-16, 0, u"Arial")).Record(37, TBin().U32(3));
    const std::string svg = Play(w.Record(84, ExtTextOutW(10, 30, u"TEST")).End());
    if (flags == 1) {
      EXPECT_EQ(Count(svg, "<text"), 1u) << "dual: " << svg;
      EXPECT_NE(svg.find("<text x=\"10\" y=\"30\""), std::string::npos) << "its EMF text: " << svg;
    } else {
      EXPECT_EQ(Count(svg, "<text"), 2u) << "EMF+ only: " << svg;
    }
  }
}

// An EMF+ image object holding Inner as a metafile, then drawn into (0, 0)-(200, 100).
TBin NestedImage(const std::string& Inner, float Width = 200)
{
  TBin object;
  // Object type 2 is a metafile, and the 3 after it says EMF. In the records below, 0x0500 stores
  // the object as an image in slot 0, which the draw record refers to by its low flag byte.
  object.U32(0xDBC01002).U32(2).U32(3).U32(static_cast<std::uint32_t>(Inner.size())).Raw(Inner);
  TBin draw;
  // The three points are the top left, top right and bottom left corners of the target, so Width
  // changes only the horizontal scale and the height is always 100.
  draw.U32(0).U32(2).F32(0).F32(0).F32(1).F32(1).U32(3).F32(0).F32(0).F32(Width).F32(0).F32(0).F32(100);
  TBin records;
  return records.Raw(EmfPlusRecord(0x4008, 0x0500, object).Str()).Raw(EmfPlusRecord(0x401B, 0, draw).Str());
}

TEST_F(EMFImage, EmfPlusMetafileImageIsAScaledGroup)
{
  TEMFWriter inner(0, 0, 100, 50);
  inner.Record(43, TBin().I32s({1, 2, 11, 22}));
  TEMFWriter w(0, 0, 300, 300);
  // The inner picture is 100 x 50 and the target 200 x 100, so both scales are 2.
  const std::string svg = Play(w.EmfPlus(NestedImage(inner.End())).End());
  EXPECT_NE(svg.find("<g "), std::string::npos) << svg;
  EXPECT_NE(svg.find("transform=\"translate(0, 0) scale(2, 2)\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect "), std::string::npos) << svg;
}

// --- hostile values

TEST_F(EMFImage, HostileValuesAreHeldToTheirBounds)
{
  // A huge object index, a million saved states, a restore on an empty stack.
  TEMFWriter objects(0, 0, 10, 10);
  // The index is far beyond what a table could be grown to. Neither it nor the restore without a
  // save may stop the line that follows from being drawn.
  objects.Record(38, TBin().U32(0xFFFFFFFE).U32(0).I32s({1, 0}).U32(0)).Record(37, TBin().U32(0x7FFFFFFE));
  objects.Record(34, TBin().I32(-1)).Record(4, Points({0, 0, 1, 0}));
  EXPECT_NE(Play(objects.End()).find("<path"), std::string::npos);

  TEMFWriter saves(0, 0, 10, 10);
  for (int i = 0; i < 1000000; ++i) saves.Record(33);
  for (int i = 0; i < 3; ++i) saves.Record(34, TBin().I32(-1));
  EXPECT_NE(Play(saves.End()).find("<svg"), std::string::npos);

  // A bitmap of 65,535 x 65,535 pixels in a few bytes.
  TBin info;
  info.U32(40).I32s({65535, 65535}).U16(1).U16(24).U32(0).U32(0).I32s({0, 0}).U32(0).U32(0);
  TEMFWriter dib(0, 0, 10, 10);
  // At 24 bits a pixel this header stands for nearly 13 GB, against 3 bytes of data. The picture
  // is to be left out.
  dib.Record(81, StretchDIBits(0, 0, 4, 4, 0x00CC0020, {info.Str(), "abc"}));
  EXPECT_EQ(Play(dib.End()).find("<image"), std::string::npos);

  // An embedded WMF whose size passes its comment record.
  TEMFWriter gdic(0, 0, 10, 10);
  gdic.Record(70, TBin().U32(24).U32(0x43494447).U32(0x80000001).U32(0).U32(0).U32(0).U32(0x7FFFFFFF).Raw("xyz"));
  EXPECT_NE(Play(gdic.End()).find("<svg"), std::string::npos);

  // A pen of a billion units under a world scale of 1e30 strokes no wider than a million pixels.
  TEMFWriter wide(0, 0, 10, 10);
  wide.Record(35, TBin().F32(1e30f).F32(0).F32(0).F32(1e30f).F32(0).F32(0));
  // The product, 1e39, does not fit a float, so the limit has to hold for an infinite width as
  // well.
  wide.Record(38, TBin().U32(2).U32(0).I32s({1000000000, 0}).U32(0)).Record(37, TBin().U32(2));
  EXPECT_NE(Play(wide.Record(4, Points({0, 0, 1, 0})).End()).find("stroke-width=\"1000000\""), std::string::npos);

  // A nested width of 0 draws at scale 1.
  TEMFWriter inner(0, 0, 0, 50);
  TEMFWriter zero(0, 0, 300, 300);
  EXPECT_NE(Play(zero.EmfPlus(NestedImage(inner.End())).End()).find("scale(1, 1)"), std::string::npos);
}

TEST_F(EMFImage, MetafilesNestAtMostEightDeep)
{
  std::string picture = TEMFWriter(0, 0, 10, 10).Record(43, TBin().I32s({1, 1, 2, 2})).End();
  // Each round wraps the picture in one more metafile, and each level drawn opens one group, so
  // the number of groups is the depth reached. The outermost picture has no group of its own.
  for (int i = 0; i < 100; ++i) picture = TEMFWriter(0, 0, 10, 10).EmfPlus(NestedImage(picture, 10)).End();
  const std::string svg = Play(picture);
  EXPECT_EQ(Count(svg, "<g "), static_cast<std::size_t>(THtEMFImage::kMaxNesting)) << svg.size();
}

// Objects created and deleted over a full table, text with advances, polygons
// and nested pictures drawn again and again: the work follows the picture's size.
TEST_F(EMFImage, WorkGrowsLinearlyWithThePicture)
{
  std::string wmf, emf;
  // Fills both strings for one Size; the timed calls below only play them, so building the
  // metafiles is not part of the work they measure.
  const auto prepare = [&](int Size) {
    TWMFWriter w;
    for (int i = 0; i < 1000; ++i) w.Record(0x02FC, TBin().U16(0).U32(i).U16(0));
    for (int i = 0; i < Size; ++i) {
      // The loop above leaves 1000 live objects. Each round frees object 0 and creates two more:
      // one can take the freed place, and the other meets a full table.
      w.Record(0x01F0, TBin().U16(0)).Record(0x02FC, TBin().U16(0).U32(i).U16(0)).Record(0x02FC, TBin().U16(0).U32(i));
      w.Record(0x0A32, TBin().U16s({20, 10, 4, 0}).Raw("abcd").U16s({7, 8, 9, 10}));
      w.Record(0x0324, TBin().U16s({3, 0, 0, 5, 5, 9, 0}));
    }
    wmf = w.End(1000);
    TEMFWriter inner(0, 0, 10, 10);
    for (int i = 0; i < 50; ++i) inner.Record(43, TBin().I32s({1, 1, 2, 2}));
    TEMFWriter e(0, 0, 10, 10);
    e.EmfPlus(NestedImage(inner.End(), 10));
    TBin draw;
    draw.U32(0).U32(2).F32(0).F32(0).F32(1).F32(1).U32(3).F32(0).F32(0).F32(10).F32(0).F32(0).F32(10);
    // The picture is stored once and drawn Size times, so its 50 rectangles are played again for
    // each draw record.
    for (int i = 0; i < Size; ++i) e.EmfPlus(EmfPlusRecord(0x401B, 0, draw));
    emf = e.End();
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      prepare, [&](int) { Play(wmf); }, 100));
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      prepare, [&](int) { Play(emf); }, 100));
}

TEST_F(EMFImage, ZeroSizedRecordDropsThePicture)
{
  std::string data = TEMFWriter(0, 0, 10, 10).Record(43, TBin().I32s({1, 1, 2, 2})).End();
  // The rectangle record is 24 bytes long, so its size fits in the low byte and writing that byte
  // makes it 4, less than the 8 bytes of type and size themselves. Unlike a size that is too
  // large, this gives an empty result, not the part drawn so far.
  data[108 + 4] = 4;
  EXPECT_EQ(Play(data), "");
}

}  // namespace
}  // namespace html
