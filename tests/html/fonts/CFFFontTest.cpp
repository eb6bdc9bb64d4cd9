/*
 * Checks how CFF and Type 1 fonts become TrueType ones, from a single curve up to a whole
 * installed font. Most tests build a font or charstring in memory with the cff helpers, load it
 * into a TCFFFont, pass that to TOTFFont::LoadFromCFF and inspect the glyphs, metrics and names
 * that result. DecodeGlyph unpacks a written outline so that its points can be compared directly.
 * The last two tests read installed Nimbus fonts, take reference widths from fontTools and render
 * through FreeType.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <sstream>

#include "Common/xUnicode.h"
#include "html/canvas/htPath.h"
#include "html/fonts/htCFFFont.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htOTFFont.h"
#include "support/CFFFixture.h"
#include "support/FontTools.h"

using namespace html;
namespace cff = qvx::testing::cff;
using cff::N;
using cff::Op;
using cff::Op12;

namespace {

constexpr const char* kNimbusOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char* kNimbusT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

class CFFFontTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitFontUnits(); }
};

struct TPoint {
  int X, Y;
  bool OnCurve;
  bool operator==(const TPoint&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TPoint& p)
{
  return out << (p.OnCurve ? "on (" : "off (") << p.X << ", " << p.Y << ")";
}

// The points of a simple glyph as written: end points, flags with repeats, deltas.
std::vector<TPoint> DecodeGlyph(const TOTFGlyph& glyph)
{
  const TBytes& b = glyph.Body;
  std::size_t at = 0;
  const auto u8 = [&] { return b.at(at++); };
  const auto u16 = [&] {
    // The high byte is read in its own statement because C++ doesn't fix the order in which the
    // operands of | are evaluated; in one expression the two bytes could swap.
    const int high = u8();
    return high << 8 | u8();
  };
  int count = 0;
  // End points are point indices that rise from contour to contour, so the last one plus one is
  // the number of points: a contour ending at point 4 has 5.
  for (int i = 0; i < glyph.numberOfContours; ++i) count = u16() + 1;
  at += static_cast<std::size_t>(u16());
  std::vector<std::uint8_t> flags;
  while (static_cast<int>(flags.size()) < count) {
    const std::uint8_t flag = u8();
    flags.push_back(flag);
    // This bit says that a count follows and the flag holds for that many further points, so a
    // count of 3 stands for four points in all.
    if (flag & 8)
      for (int repeat = u8(); repeat > 0; --repeat) flags.push_back(flag);
  }
  std::vector<TPoint> points(flags.size());
  // The x deltas of the whole glyph are stored before the first y delta, hence two passes, with
  // the running value starting at zero in each.
  for (int axis = 0; axis < 2; ++axis) {
    int value = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      // The same bit has two meanings. With a one-byte delta it is the sign, so a byte of 75 adds
      // 75 when the bit is set and subtracts 75 when it is clear. Without the short bit it says
      // that the coordinate repeats and no bytes are stored.
      const std::uint8_t shortBit = axis ? 4 : 2, sameBit = axis ? 0x20 : 0x10;
      if (flags[i] & shortBit)
        value += (flags[i] & sameBit) ? u8() : -u8();
      else if (!(flags[i] & sameBit))
        value += static_cast<std::int16_t>(u16());
      (axis ? points[i].Y : points[i].X) = value;
      points[i].OnCurve = flags[i] & 1;
    }
  }
  return points;
}

TEST_F(CFFFontTest, CubicBecomesTwoQuadraticSegments)
{
  THtCustomPath path;
  path.MoveTo(0, 0);
  path.AddBeziers({{0, 100}, {100, 100}, {100, 0}});
  path.CloseFigure();
  TOTFGlyph glyph;
  EXPECT_EQ(FromPath(glyph, path), 5u);
  // The cubic is halved at t = 0.5, where it passes (50, 75). Its left half has the control points
  // (0, 50) and (25, 75), and the single quadratic one is (3 * (c1 + c2) - start - end) / 4: x =
  // (75 - 0 - 50) / 4 = 6.25, rounded to 6, and y = (375 - 0 - 75) / 4 = 75. The right half
  // mirrors this at 93.75, rounded to 94.
  const std::vector<TPoint> expected = {{0, 0, true}, {6, 75, false}, {50, 75, true}, {94, 75, false}, {100, 0, true}};
  EXPECT_EQ(DecodeGlyph(glyph), expected);
  EXPECT_EQ(glyph.numberOfContours, 1);
  EXPECT_EQ(glyph.yMax, 75);
  EXPECT_EQ(glyph.xMax, 100);
}

// A square drawn by rmoveto and rlineto, with an optional width first.
TBytes Square(std::optional<int> width = std::nullopt)
{
  // Three lines are enough because the path closes itself, giving a box from (100, 0) to (500,
  // 500). The width is an extra operand in front of rmoveto, which takes two itself.
  TBytes code;
  if (width) cff::AppendNumber(code, *width);
  const TBytes rest = cff::CharString({N(100), N(0), Op(21), N(400), N(0), N(0), N(500), N(-400), N(0), Op(5), Op(14)});
  code.insert(code.end(), rest.begin(), rest.end());
  return code;
}

void Convert(const TBytes& bytes, TCFFFont& font, TOTFFont& otf)
{
  font.LoadFromStream(bytes);
  otf.LoadFromCFF(font);
}

// The first charstring is a lone number with no path and no endchar, and must still give an empty
// glyph instead of an error. The box after it shows the ordinary case, where the left bearing is
// its smallest x.
TEST_F(CFFFontTest, EmptyCharStringWithOneOperandGivesThatAdvance)
{
  cff::TCFFSource source;
  source.CharStrings = {cff::CharString({N(500)}), Square(300)};
  TCFFFont font;
  TOTFFont otf;
  Convert(cff::BuildCFF(source), font, otf);
  ASSERT_EQ(otf.glyf->Glyphs.size(), 2u);
  EXPECT_TRUE(otf.glyf->Glyphs[0].Empty);
  EXPECT_EQ(otf.hmtx->Metrics[0].advanceWidth, 500);
  EXPECT_FALSE(otf.glyf->Glyphs[1].Empty);
  EXPECT_EQ(otf.hmtx->Metrics[1].advanceWidth, 300);
  EXPECT_EQ(otf.hmtx->Metrics[1].lsb, 100);
  EXPECT_TRUE(otf.IsTrueType());
}

// A Type 2 call adds a bias to its operand: 107 below 1240 subroutines, 1131 below 33900, and
// 32768 from there on. The operand offset - bias therefore reaches subroutine 0, which draws a
// line, or subroutine 1, which just returns. A wrong bias shows up as the wrong glyph being empty.
TEST_F(CFFFontTest, LocalSubroutineBiasFollowsTheirCount)
{
  for (const auto& [count, bias] : {std::pair{1239, 107}, {1240, 1131}, {33900, 32768}}) {
    TCFFFont font;
    font.LocalSubrs.assign(1, TPSSubroutines(static_cast<std::size_t>(count), cff::CharString({Op(11)})));
    font.LocalSubrs[0][0] = cff::CharString({N(0), N(0), Op(21), N(100), N(100), Op(5), Op(11)});
    for (const int offset : {0, 1}) {
      TOTFGlyph glyph;
      TCharStringBudget budget = font.Budget();
      FromCharString(glyph, cff::CharString({N(offset - bias), Op(10), Op(14)}), {}, font, true, &font.LocalSubrs[0], budget);
      EXPECT_EQ(glyph.Empty, offset != 0) << count << " subroutines, call " << offset - bias;
    }
  }
}

// unitsPerEm is the reciprocal of the matrix scale, held within the 16 to 16384 that TrueType
// allows: 1 / 0.001 gives 1000, 1 / 1 is raised to 16, and 1 / 0.000001 is cut from 1000000 to
// 16384.
TEST_F(CFFFontTest, FontMatrixGivesUnitsPerEmWithinTrueTypeRange)
{
  const TBytes zero = {139};
  for (const auto& [real, unitsPerEm] : {std::pair{TBytes{30, 0x1C, 0x3F}, 1000},  // 1E-3
                                         {TBytes{30, 0x1F}, 16},                   // 1
                                         {TBytes{30, 0x1C, 0x6F}, 16384}}) {       // 1E-6
    cff::TCFFSource source;
    source.CharStrings = {Square(500)};
    for (const TBytes* operand : {&real, &zero, &zero, &real, &zero, &zero})
      source.FontMatrix.insert(source.FontMatrix.end(), operand->begin(), operand->end());
    TCFFFont font;
    TOTFFont otf;
    Convert(cff::BuildCFF(source), font, otf);
    EXPECT_EQ(otf.head->unitsPerEm, unitsPerEm);
  }
}

int StandardSID(const TCFFFont& font, const char16_t* name)
{
  // CFF predefines the strings 0 to 390. A font's own strings are numbered from 391, which is the
  // number "f_i" gets in the charset below.
  for (int sid = 0; sid < 391; ++sid)
    if (font.GlyphName(sid) == name) return sid;
  return -1;
}

TEST_F(CFFFontTest, GlyphNamedForTwoLettersBecomesTheirLigature)
{
  const TCFFFont names;
  cff::TCFFSource source;
  source.CharStrings = {Square(500), Square(500), Square(500), Square(900)};
  source.Strings = {"f_i"};
  // A CFF charset leaves out glyph 0, .notdef, so these three entries name glyphs 1, 2 and 3.
  source.Charset = {static_cast<std::uint16_t>(StandardSID(names, u"f")),
                    static_cast<std::uint16_t>(StandardSID(names, u"i")), 391};
  TCFFFont font;
  TOTFFont otf;
  Convert(cff::BuildCFF(source), font, otf);
  EXPECT_EQ(font.Charset[3].Name, u"f_i");
  EXPECT_EQ(font.Charset[3].Ligature, u"fi");
  ASSERT_NE(otf.GSUB, nullptr);
  THtLayout layout;
  EXPECT_TRUE(otf.LayoutGlyphs(u"fi", 12, layout));
  // Substitution works on the glyphs already laid out, so it has to follow LayoutGlyphs. The two
  // letters collapse into glyph 3, whose advance of 900 replaces their 500 + 500.
  otf.ApplyFeatures(layout);
  ASSERT_EQ(layout.Glyphs.size(), 1u);
  EXPECT_EQ(layout.Glyphs[0].GlyphId, 3);
  EXPECT_EQ(layout.Glyphs[0].Advance, 900);
}

TEST_F(CFFFontTest, ZeroWidthsTakeTheAdvanceFromTheOutline)
{
  cff::TCFFSource source;
  source.CharStrings = {Square(), Square()};
  TCFFFont font;
  font.LoadFromStream(cff::BuildCFF(source));
  // The widths must be cleared between the two loads, after parsing has filled the font and before
  // LoadFromCFF builds the metrics; Convert would leave no room for it.
  font.Widths.assign(2, 0);
  TOTFFont otf;
  otf.LoadFromCFF(font);
  for (const TOTFHMetricsRec& metric : otf.hmtx->Metrics) {
    EXPECT_EQ(metric.lsb, 100);
    EXPECT_EQ(metric.advanceWidth, 500);  // box 100..500, plus the bearing
  }
}

TEST_F(CFFFontTest, Type1SeacBecomesCompositeOfBaseAndAccent)
{
  const TBytes base = cff::CharString({N(20), N(600), Op(13), N(0), N(0), Op(21), N(500), N(700), Op(5), Op(9), Op(14)});
  const TBytes accent = cff::CharString({N(50), N(300), Op(13), N(0), N(800), Op(21), N(100), N(100), Op(5), Op(9), Op(14)});
  // asb adx ady bchar achar seac: A (65) with acute (194) at (200 - 50, 30).
  const TBytes composite = cff::CharString({N(20), N(600), Op(13), N(50), N(200), N(30), N(65), N(194), Op12(6), Op(14)});
  const TBytes notdef = cff::CharString({N(0), N(250), Op(13), Op(14)});
  TCFFFont font;
  // TrueType wants .notdef as glyph 0. It is listed last here and must move to the front, which
  // makes A, acute and Aacute glyphs 1, 2 and 3.
  font.LoadType1(cff::BuildType1({{"A", base}, {"acute", accent}, {"Aacute", composite}, {".notdef", notdef}}));
  ASSERT_EQ(font.Charset.size(), 4u);
  EXPECT_EQ(font.Charset[0].Name, u".notdef");
  EXPECT_EQ(font.ItalicAngle, -12);
  EXPECT_EQ(font.UnderlinePosition, -120);
  EXPECT_EQ(font.FontName, u"Test");
  TOTFFont otf;
  otf.LoadFromCFF(font);
  const TOTFGlyph& glyph = otf.glyf->Glyphs[3];
  ASSERT_TRUE(glyph.IsComposite());
  EXPECT_EQ(glyph.GetComponents(), (std::vector<std::uint16_t>{1, 2}));
  // The first component record takes 8 bytes: flags, glyph index and two 16-bit offsets. The flags
  // and index of the second fill bytes 8 to 11, so the accent's offsets start at byte 12, with 0,
  // 150 for x and 0, 30 for y.
  EXPECT_EQ(cff::TBytes(glyph.Body.begin() + 12, glyph.Body.end()), (TBytes{0, 150, 0, 30}));
  EXPECT_EQ(otf.hmtx->Metrics[3].advanceWidth, 600);
  EXPECT_EQ(otf.hmtx->Metrics[1].advanceWidth, 600);
  // The written font reads back, the composite with it.
  TOTFFont again;
  again.LoadFromBytes(otf.SaveToBytes());
  EXPECT_TRUE(again.glyf->Glyphs[3].IsComposite());
}

// Damaged fonts end with EHtFontException; the runaway ones end by the step
// budget, which their message names. The hostile ones are also regress seeds
// of the fuzz entry "cff".
TEST_F(CFFFontTest, HostileFontsEndWithAnError)
{
  // With so few subroutines the bias is 107, so the operand subr - 107 calls subroutine subr.
  const auto call = [](int subr, int times) {
    TBytes code;
    for (int i = 0; i < times; ++i) {
      const TBytes one = cff::CharString({N(subr - 107), Op(10)});
      code.insert(code.end(), one.begin(), one.end());
    }
    return code;
  };
  cff::TCFFSource selfCalling;
  selfCalling.CharStrings = {call(0, 1)};
  selfCalling.LocalSubrs = {call(0, 1)};
  cff::TCFFSource multiplying;
  multiplying.CharStrings = {call(0, 30)};
  // Subroutines 0 to 8 call the next one 30 times, so the line in subroutine 9 would be drawn
  // 30^10 times, about 5.9 * 10^14. The nesting is just ten deep, which leaves it to the step
  // budget, not the depth check, to end the run.
  for (int i = 0; i < 9; ++i) multiplying.LocalSubrs.push_back(call(i + 1, 30));
  multiplying.LocalSubrs.push_back(cff::CharString({N(1), N(1), Op(5)}));
  // A subroutine of numbers only, called again and again: few operators, but
  // every call runs its thousand numbers.
  cff::TCFFSource numbersCalled;
  numbersCalled.CharStrings = {call(0, 100)};
  numbersCalled.LocalSubrs = {TBytes(1000, cff::CharString({N(0)})[0])};
  cff::TCFFSource farOffset;
  farOffset.CharStrings = {Square(500)};
  farOffset.CharStringsOffset = std::int64_t{1} << 31;
  cff::TCFFSource pastData;
  pastData.CharStrings = {Square(500)};
  pastData.LastCharStringOffset = 0x7FFFFFFF;
  cff::TCFFSource unknownOperator;
  unknownOperator.CharStrings = {cff::CharString({Op(2)})};
  const struct {
    const char* Name;
    cff::TCFFSource Source;
    const char* Message;
  } cases[] = {
      {"subroutine calls itself", selfCalling, "Charstring subroutines nest too deeply"},
      {"nested calls multiply", multiplying, "Charstring runs too long"},
      {"numbers called over and over", numbersCalled, "Charstring runs too long"},
      {"INDEX offset 2^31", farOffset, "Font table 'CFF ' is damaged"},
      {"INDEX data past the end", pastData, "Font table 'CFF ' is damaged"},
      {"unknown operator", unknownOperator, "unknown charpath command"},
  };
  for (const auto& c : cases) {
    TCFFFont font;
    TOTFFont otf;
    try {
      Convert(cff::BuildCFF(c.Source), font, otf);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EHtFontException& e) {
      EXPECT_EQ(qvx::StringToUtf8(e.Message()), c.Message) << c.Name;
    }
  }
}

std::map<std::string, int> FontToolWidths(const char* command, const char* path)
{
  std::map<std::string, int> widths;
  std::istringstream in(qvx::testing::fonttools::FontTool(std::string(command) + " '" + path + "'"));
  std::string name;
  int width = 0;
  while (in >> name >> width) widths[name] = width;
  return widths;
}

struct TInkBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty = true;
};

// Every glyph's ink box at 64 px, as FreeType renders it.
std::vector<TInkBox> InkBoxes(const TBytes& font)
{
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<TInkBox> boxes;
  // When FreeType can't start or can't open the font the list stays empty, and the size checks in
  // the callers report it.
  if (FT_Init_FreeType(&library) != 0) return boxes;
  if (FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, 64);
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      TInkBox box;
      // Hinting is off because it could move the edges of CFF and TrueType outlines differently. A
      // glyph that fails to load still gets an empty box, which keeps box g in step with glyph g.
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
          for (unsigned col = 0; col < bitmap.width; ++col) {
            if (bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col] == 0) continue;
            const int x = face->glyph->bitmap_left + static_cast<int>(col);
            // Rows run downwards from bitmap_top, which is measured up from the baseline, so with
            // bitmap_top 50 row 3 lies at 47.
            const int y = face->glyph->bitmap_top - static_cast<int>(row);
            // The first inked pixel seeds the box; merging it with the initial zeros would stretch
            // the box to the origin.
            if (box.Empty) box = {x, y, x, y, false};
            box = {std::min(box.Left, x), std::max(box.Top, y), std::max(box.Right, x), std::min(box.Bottom, y), false};
          }
      }
      boxes.push_back(box);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return boxes;
}

TEST_F(CFFFontTest, NimbusSansOpenTypeBecomesTrueTypeWithTheSameGlyphs)
{
  const TBytes original = qvx::testing::fonttools::ReadFile(kNimbusOTF);
  if (original.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  QVX_NEED_TOOL(qvx::testing::fonttools::HaveFontTools(), "python3-fonttools");
  TOTFFont otf;
  // Loading alone converts the font: the CFF outlines are held as glyf from here on.
  otf.LoadFromBytes(original);
  EXPECT_TRUE(otf.IsTrueType());
  EXPECT_EQ(otf.FindTable(OTFTag("CFF ")), nullptr);
  ASSERT_NE(otf.glyf, nullptr);
  ASSERT_EQ(otf.glyf->Glyphs.size(), 855u);

  ASSERT_NE(otf.cmap, nullptr);
  std::istringstream widths(qvx::testing::fonttools::FontTool(std::string("cffwidths '") + kNimbusOTF + "'"));
  std::string name;
  int width = 0;
  for (std::size_t g = 0; widths >> name >> width; ++g) {
    ASSERT_LT(g, otf.hmtx->Metrics.size());
    EXPECT_EQ(otf.hmtx->Metrics[g].advanceWidth, width) << name;
  }

  const TBytes converted = otf.SaveToBytes();
  const std::vector<TInkBox> before = InkBoxes(original), after = InkBoxes(converted);
  ASSERT_EQ(before.size(), 855u);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t g = 0; g < before.size(); ++g) {
    EXPECT_EQ(before[g].Empty, after[g].Empty) << "glyph " << g;
    if (before[g].Empty || after[g].Empty) continue;
    // One pixel of slack at 64 pixels per em allows for the quadratic approximation and for
    // rounding points to whole units.
    EXPECT_LE(std::abs(before[g].Left - after[g].Left), 1) << "glyph " << g;
    EXPECT_LE(std::abs(before[g].Right - after[g].Right), 1) << "glyph " << g;
    EXPECT_LE(std::abs(before[g].Top - after[g].Top), 1) << "glyph " << g;
    EXPECT_LE(std::abs(before[g].Bottom - after[g].Bottom), 1) << "glyph " << g;
  }
}

TEST_F(CFFFontTest, NimbusSansType1GivesTheGlyphNamesAndAdvancesOfFontTools)
{
  const TBytes program = qvx::testing::fonttools::ReadFile(kNimbusT1);
  if (program.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  QVX_NEED_TOOL(qvx::testing::fonttools::HaveFontTools(), "python3-fonttools");
  TCFFFont font;
  font.LoadType1(program);
  EXPECT_EQ(font.FontName, u"NimbusSans-Regular");
  EXPECT_EQ(font.UnderlinePosition, -151);
  TOTFFont otf;
  otf.LoadFromCFF(font);
  const std::map<std::string, int> expected = FontToolWidths("t1widths", kNimbusT1);
  std::map<std::string, int> actual;
  ASSERT_EQ(otf.hmtx->Metrics.size(), font.Charset.size());
  // Charset and Metrics run in parallel by glyph index. Comparing whole maps also catches missing
  // and extra names.
  for (std::size_t g = 0; g < font.Charset.size(); ++g)
    actual[qvx::StringToUtf8(font.Charset[g].Name)] = otf.hmtx->Metrics[g].advanceWidth;
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(font.Charset[0].Name, u".notdef");
  // The result is a font FreeType reads, every glyph of it.
  const std::vector<TInkBox> boxes = InkBoxes(otf.SaveToBytes());
  EXPECT_EQ(boxes.size(), font.Charset.size());
}

}  // namespace
