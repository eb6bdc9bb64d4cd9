/*
 * Checks font lookup and the faces loaded from what it finds, using the fonts installed on the
 * machine. A family name goes through LocateSystemFont to a file and an index, TFontFace opens
 * that pair, and Shape turns text into glyphs, advances and the faces used. The results are held
 * against outside references: the hb-shape tool for widths, Qt's raw font for table bytes and
 * painted pixels for glyph placement. The named families and hb-shape must therefore be installed
 * for the tests to pass.
 */
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <regex>

#include "Common/xUnicode.h"
#include "html/fonts/htOTFData.h"
#include "platform/draw/drFontFace.h"
#include "platform/draw/drFontGP.h"
#include "html/fonts/htFontLookup.h"
#include "platform/draw/drRaster.h"
#include "support/ToolRun.h"

namespace qvx::draw {
namespace {

using html::LocateSystemFont;
using html::SystemFontFamilies;

// Gives null when the lookup finds no family, so callers assert the result before using it. An
// alias yields the substitute's face: "Arial" opens Liberation Sans.
std::shared_ptr<const TFontFace> SystemFace(const String& family, bool bold = false, bool italic = false)
{
  const auto location = LocateSystemFont(family, bold, italic);
  if (!location) return nullptr;
  return TFontFace::FromFile(location->File, location->Index);
}

TEST(FontLookup, FindsFamiliesTheirAliasesAndNothingElse)
{
  struct Case {
    const char16_t* Request;
    bool Bold;
    const char16_t* Family;  // nullptr: not found
  };
  const Case cases[] = {
      {u"DejaVu Sans", false, u"DejaVu Sans"},
      {u"dejavu sans", true, u"DejaVu Sans"},
      {u"Arial", false, u"Liberation Sans"},
      {u"Times New Roman", false, u"Liberation Serif"},
      {u"No Such Family 42", false, nullptr},
  };
  for (const Case& c : cases) {
    const auto found = LocateSystemFont(c.Request, c.Bold, false);
    // A null Family marks a request that must fail; moving on here keeps the checks below from
    // dereferencing an empty result.
    if (!c.Family) {
      EXPECT_FALSE(found) << StringToUtf8(c.Request);
      continue;
    }
    ASSERT_TRUE(found) << StringToUtf8(c.Request);
    EXPECT_EQ(found->Family, c.Family);
    // Weight is read from the opened face, so a lookup that names the right family but picks the
    // regular file for a bold request still fails.
    EXPECT_EQ(TFontFace::FromFile(found->File, found->Index)->Bold(), c.Bold) << StringToUtf8(c.Request);
  }
}

TEST(FontLookup, ListsTheConfiguredFamilies)
{
  const std::vector<String> families = SystemFontFamilies();
  EXPECT_NE(std::find(families.begin(), families.end(), u"DejaVu Sans"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), u"Liberation Serif"), families.end());
}

// The advance hb-shape reports for the text, in pixels at the size.
double HbShapeAdvance(const std::string& file, const std::string& text, double pixelSize, int unitsPerEm)
{
  // The text sits between single quotes in the command line, so it must not contain one itself.
  const auto result = testing::RunTool("hb-shape --output-format=json --no-glyph-names '" + file + "' '" + text + "'");
  // A negative width cannot pass the caller's check for more than 0, so a tool that fails to run
  // is reported as such and not as a wrong advance.
  if (result.ExitCode != 0) return -1;
  const std::regex ax("\"ax\":(-?[0-9]+)");
  long total = 0;
  for (auto it = std::sregex_iterator(result.Output.begin(), result.Output.end(), ax); it != std::sregex_iterator();
       ++it)
    total += std::stol((*it)[1]);
  // Design units become pixels: a total of 4096 at 16 px with 2048 units per em gives 32.
  return static_cast<double>(total) * pixelSize / unitsPerEm;
}

TEST(FontFace, ShapedAdvanceEqualsHarfBuzzTool)
{
  const auto location = LocateSystemFont(u"DejaVu Sans", false, false);
  ASSERT_TRUE(location);
  const auto face = TFontFace::FromFile(location->File, location->Index);
  for (const char* text : {"Hello", "AVA Wolf", "office"}) {
    const double expected = HbShapeAdvance(location->File, text, 16, face->Metrics().UnitsPerEm);
    ASSERT_GT(expected, 0) << "hb-shape (libharfbuzz-bin) did not run";
    EXPECT_NEAR(face->Shape(Utf8ToString(text), 16, {}).Width, expected, 0.01) << text;
  }
}

TEST(FontFace, KerningNarrowsAVExceptInEditorMode)
{
  const auto face = SystemFace(u"DejaVu Sans");
  ASSERT_TRUE(face);
  const float kerned = face->Shape(u"AV", 16, {}).Width;
  const float plain = face->Shape(u"AV", 16, {.EditorMode = true}).Width;
  EXPECT_LT(kerned, plain - 0.1f);
}

TEST(FontFace, LongRunsSumTheirAdvancesPast32Bits)
{
  // 1.1 million glyphs of about 2,000 design units pass 2^31 units.
  const auto face = SystemFace(u"DejaVu Sans");
  ASSERT_TRUE(face);
  const float one = face->Shape(u"W", 16, {}).Width;
  const String text(1100000, u'W');
  // The tolerance is relative, one part in ten thousand, because float rounding grows with the
  // sum. A total wrapped at 32 bits would miss by far more.
  EXPECT_NEAR(face->Shape(text, 16, {}).Width, one * 1100000, one * 1100000 * 1e-4);
}

TEST(FontFace, InstalledFacesAreReadOncePerFile)
{
  const auto location = LocateSystemFont(u"DejaVu Sans", false, false);
  ASSERT_TRUE(location);
  const auto first = TFontFace::Installed(*location);
  // Holding the first face keeps its address from being reused, so equal pointers mean the same
  // object.
  EXPECT_EQ(TFontFace::Installed(*location).get(), first.get());
}

// A character the face lacks is shaped with the face fontconfig offers for it.
TEST(FontFace, MissingCharactersTakeTheFaceFontconfigOffers)
{
  struct Case {
    const char16_t* Text;
    const char16_t* Family;  // of the fallback face
  };
  const Case cases[] = {
      {u"\u0645\u0631\u062D\u0628\u0627", u"DejaVu Sans"},  // Arabic
      {u"\u4E2D\u6587", u"WenQuanYi Micro Hei"},               // CJK
      {u"\U0001F680", u"Symbola"},                              // an emoji DejaVu lacks
  };
  const auto arial = SystemFace(u"Arial");
  ASSERT_TRUE(arial);
  for (const Case& c : cases) {
    const TShapedRun run = arial->Shape(c.Text, 16, {});
    ASSERT_FALSE(run.Glyphs.empty());
    // Glyph 0 is the font's "missing" glyph, so a count of zero means each character was found in
    // some face.
    EXPECT_EQ(std::count(run.Glyphs.begin(), run.Glyphs.end(), 0u), 0) << StringToUtf8(c.Text);
    ASSERT_EQ(run.Faces.size(), 1u) << StringToUtf8(c.Text);
    EXPECT_EQ(run.Faces[0].Face->FamilyName(), c.Family);
    const auto direct = SystemFace(c.Family);
    ASSERT_TRUE(direct);
    EXPECT_NEAR(run.Width, direct->Shape(c.Text, 16, {}).Width, 0.01) << StringToUtf8(c.Text);
  }
  // Mixed text switches faces and back; a mark stays with its letter.
  const TShapedRun mixed = arial->Shape(u"a\u4E2Db\u0645\u064Ec", 16, {});
  // Five stretches for six characters: a, the CJK letter, b, the Arabic letter with its mark, and
  // c.
  ASSERT_EQ(mixed.Faces.size(), 5u);
  EXPECT_EQ(mixed.Faces[0].Face, arial.get());
  EXPECT_EQ(mixed.Faces[1].Face->FamilyName(), u"WenQuanYi Micro Hei");
  EXPECT_EQ(mixed.Faces[2].Face, arial.get());
  EXPECT_EQ(mixed.Faces[3].Face->FamilyName(), u"DejaVu Sans");
  EXPECT_EQ(&FaceOfGlyph(mixed, mixed.Glyphs.size() - 2), mixed.Faces[3].Face);  // the fatha
  EXPECT_EQ(&FaceOfGlyph(mixed, mixed.Glyphs.size() - 1), arial.get());
  // Text the face has whole is one stretch of its own.
  EXPECT_EQ(arial->Shape(u"Hello", 16, {}).Faces.size(), 1u);
}

// The face's tables are the font's own bytes, as Qt reads them, and a tag the
// font lacks gives nothing.
TEST(FontFace, TablesAreTheFontsBytes)
{
  const auto face = SystemFace(u"DejaVu Sans");
  ASSERT_TRUE(face);
  const QRawFont raw = face->RawFont(12);
  for (const char* tag : {"post", "OS/2", "head"}) {
    // The tag is packed from exactly four characters, so shorter names would need padding.
    const QByteArray table = face->Table(HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    EXPECT_FALSE(table.isEmpty()) << tag;
    EXPECT_EQ(table, raw.fontTable(tag)) << tag;
  }
  EXPECT_TRUE(face->Table(HB_TAG('x', 'x', 'x', 'x')).isEmpty());
}

TEST(FontFace, RefusesBytesThatAreNoFont)
{
  // Unusable data throws, unlike an unknown family, which the lookup reports as an empty result.
  EXPECT_THROW(TFontFace::FromBytes(TBytes{1, 2, 3, 4}), html::EHtFontException);
  EXPECT_THROW(TFontFace::FromFile("/nonexistent/font.ttf"), html::EHtFontException);
}

TEST(FontFace, GlyphRunPaintsInsideItsAdvance)
{
  const auto face = SystemFace(u"DejaVu Sans");
  ASSERT_TRUE(face);
  const TShapedRun run = face->Shape(u"Hi", 20, {});
  std::vector<QPointF> positions;
  float x = 2;
  for (float advance : run.Advances) {
    // Each glyph starts where the advances before it end, on a baseline at y 20: advances of 15
    // and 5 would put the glyphs at 2 and 17 and end the run at 22.
    positions.emplace_back(x, 20);
    x += advance;
  }
  QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  TRasterPainter p;
  p.Begin(image);
  p.DrawGlyphRun(face->RawFont(20), run.Glyphs, positions, Qt::black);
  p.End();
  // These starting values make a blank image fail: left stays 40 and right -1, which pass the two
  // edge checks, but their difference of -41 fails the last one.
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int xx = 0; xx < image.width(); ++xx)
      if (qGray(image.pixel(xx, y)) < 128) {
        left = std::min(left, xx);
        right = std::max(right, xx);
      }
  EXPECT_GE(left, 2);
  EXPECT_LE(right, static_cast<int>(2 + run.Width));
  EXPECT_GT(right - left, run.Width / 2);
}

}  // namespace
}  // namespace qvx::draw
