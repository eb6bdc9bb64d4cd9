#include <gtest/gtest.h>

#include <regex>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/fonts/htOTFFont.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfUnits.h"

namespace pdf {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class PdfShapingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitPdfUnits(); }

  PdfShapingTest()
  {
    auto files = std::make_shared<TPdfFontFiles>();
    files->AddFile(u"DejaVu Sans", false, false, kDejaVu);
    Doc = std::make_unique<TPdfDocument>(false, pdfaNone, files);
    Doc->UseUniscribe = true;
    Doc->AddPage();
    Doc->Canvas().SetFont(u"DejaVu Sans", 0, 12);
  }

  std::string Saved()
  {
    Doc->CompressionMethod = cmNone;
    qvx::TMemoryStream stream;
    Doc->SaveToStream(stream, 1700000000);
    stream.SetPosition(0);
    return stream.ReadRest();
  }

  // The glyph ids the font's cmap gives the characters, as a hex string.
  static std::string HexGlyphs(StringView text)
  {
    const std::string bytes = qvx::ReadFileHead(qvx::Utf8ToString(kDejaVu), html::kOTFMaxFontSize);
    html::TOTFFont font;
    font.LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::string hex;
    for (const char16_t c : text) {
      char digits[5];
      std::snprintf(digits, sizeof digits, "%04X", font.cmap->MapString(String(1, c)).at(0));
      hex += digits;
    }
    return hex;
  }

  std::unique_ptr<TPdfDocument> Doc;
};

TEST_F(PdfShapingTest, HebrewIsWrittenAsGlyphsInVisualOrder)
{
  Doc->Canvas().TextOutW(10, 700, u"\u05E9\u05DC\u05D5\u05DD");  // shalom
  const std::string pdf = Saved();
  EXPECT_NE(pdf.find("<" + HexGlyphs(u"\u05DD\u05D5\u05DC\u05E9") + "> Tj"), std::string::npos);
}

TEST_F(PdfShapingTest, LatinTextGoesThroughTheRunWriter)
{
  Doc->Canvas().TextOutW(10, 700, u"Hello");
  EXPECT_NE(Saved().find("(Hello) Tj"), std::string::npos);
}

TEST_F(PdfShapingTest, RightToLeftParagraphsPutLatinWordsAfterHebrewOnes)
{
  Doc->RightToLeftText = true;
  Doc->Canvas().TextOutW(10, 700, u"ab \u05D0\u05D1");
  // Visual order from the left: alef-bet reversed, the blank, then "ab".
  EXPECT_NE(Saved().find("<" + HexGlyphs(u"\u05D1\u05D0 ab") + "> Tj"), std::string::npos);
}

TEST_F(PdfShapingTest, ContextualArabicFormsAreKeptInTheFont)
{
  Doc->Canvas().TextOutW(10, 700, u"\u0633\u0644\u0627\u0645");  // salam: joined forms and a lam-alef ligature
  const std::string pdf = Saved();
  std::smatch run, widths;
  ASSERT_TRUE(std::regex_search(pdf, run, std::regex("<([0-9A-F]+)> Tj")));
  ASSERT_TRUE(std::regex_search(pdf, widths, std::regex("/W \\[([^/]*)\\]")));
  const std::string hex = run[1];
  EXPECT_EQ(hex.size() % 4, 0u);
  EXPECT_NE(hex, HexGlyphs(u"\u0645\u0627\u0644\u0633"));  // not the isolated letters
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    const int glyph = std::stoi(hex.substr(i, 4), nullptr, 16);
    EXPECT_TRUE(std::regex_search(std::string(widths[1]), std::regex("(^|\\])" + std::to_string(glyph) + "\\[[1-9]")))
        << "glyph " << glyph << " missing from " << widths[1];
  }
}

}  // namespace
}  // namespace pdf
