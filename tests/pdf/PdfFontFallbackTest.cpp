// Text in the PDF that the chosen font lacks is shown in the installed face
// fontconfig offers for it, embedded and read back; a lone no-break space
// keeps its width.
#include <gtest/gtest.h>

#include <regex>

#include "Common/xUnicode.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfSystemFonts.h"
#include "pdf/pdfUnits.h"
#include "support/PdfSave.h"
#include "support/TestFonts.h"
#include "support/ToolRun.h"

namespace pdf {
namespace {

using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

// Each test saves its document as out.pdf in a temporary folder and the command-line tools read it
// from there, so Save has to run before Tool.
class PdfFontFallbackTest : public qvx::testing::TTempFolderTest {
protected:
  static void SetUpTestSuite()
  {
    qvx::testing::UseTestFontConfiguration();
    InitPdfUnits();
  }

  std::string Save(TPdfDocument& doc) { return qvx::testing::SavePdf(doc, PathOf("out.pdf")); }

  std::string Tool(const std::string& command)
  {
    // The closing - sends the extracted text to standard output instead of a file, and 2>&1 puts
    // error messages into the same string. pdffonts takes no output name, so the test below runs
    // it directly.
    return RunTool("/usr/bin/" + command + " " + Quoted(PathOf("out.pdf")) + " - 2>&1").Output;
  }
};

TEST_F(PdfFontFallbackTest, MissingCharactersTakeTheOfferedFaceAndReadBack)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftotext") && HaveTool("/usr/bin/qpdf"), "poppler-utils and qpdf");
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfSystemFonts>());
  // The glyph search below reads the Tj operators straight from the saved bytes, which needs
  // uncompressed content streams.
  doc.CompressionMethod = cmNone;
  doc.EmbeddedTTF = true;
  doc.UseUniscribe = true;  // Arabic is shaped, and read back from the shaped glyphs
  doc.AddPage();
  doc.Canvas().SetFont(u"Arial", 0, 12);
  const String lines[] = {u"Hi \u4E2D\u6587 ok", u"\u0645\u0631\u062D\u0628\u0627", u"go \U0001F680"};
  double y = 720;
  for (const String& line : lines) {
    doc.Canvas().TextOutW(72, y, line);
    y -= 20;
  }
  const std::string pdf = Save(doc);
  const std::regex glyphRun("<([0-9A-F]+)> Tj");
  // Glyphs are written as two-byte numbers, four hex digits each, so <00480049> is checked as 0048
  // and 0049. Glyph 0 is what a TrueType font shows for a character it lacks.
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), glyphRun); it != std::sregex_iterator(); ++it)
    for (std::size_t i = 0; i < (*it)[1].str().size(); i += 4) EXPECT_NE((*it)[1].str().substr(i, 4), "0000") << "a .notdef glyph";
  const auto check = RunTool("/usr/bin/qpdf --check " + Quoted(PathOf("out.pdf")) + " 2>&1");
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  const std::string text = Tool("pdftotext -raw");
  EXPECT_NE(text.find(qvx::StringToUtf8(lines[0])), std::string::npos) << text;
  EXPECT_NE(text.find(qvx::StringToUtf8(lines[1])), std::string::npos) << text;
  EXPECT_NE(text.find(qvx::StringToUtf8(lines[2])), std::string::npos) << text;
  const std::string fonts = RunTool("/usr/bin/pdffonts " + Quoted(PathOf("out.pdf")) + " 2>&1").Output;
  // Six capitals and a plus sign are the tag of a subset font; the two yes columns say that it is
  // embedded and subset.
  EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+WenQuanYiMicroHei +CID TrueType +Identity-H +yes +yes")))
      << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+DejaVuSans +CID TrueType"))) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+Symbola +CID TrueType"))) << fonts;
}

TEST_F(PdfFontFallbackTest, ALoneNoBreakSpaceHasItsWidth)
{
  auto files = std::make_shared<TPdfFontFiles>();
  // One registered file is enough: DejaVu Sans is both the face asked for and the one whose width
  // is compared.
  files->AddFile(u"DejaVu Sans", false, false, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  TPdfDocument doc(false, pdfaNone, files);
  doc.CompressionMethod = cmNone;
  doc.AddPage();
  TPdfFont* font = doc.Canvas().SetFont(u"DejaVu Sans", 0, 12);
  ASSERT_NE(font, nullptr);
  doc.Canvas().TextOutW(72, 720, u"\u00A0");
  const std::string pdf = Save(doc);
  // Written as a blank, so the blank's width is the one the font carries.
  EXPECT_NE(pdf.find("( ) Tj"), std::string::npos);
  // FirstChar and LastChar are both 32, so the array holds a single width. It is asked of the font
  // rather than written as a number, so it follows the installed DejaVu Sans.
  const std::string widths = "/FirstChar 32/LastChar 32/Widths [" + std::to_string(font->GetAnsiCharWidth(' ')) + " ]";
  EXPECT_NE(pdf.find(widths), std::string::npos) << pdf.substr(0, 3000);
}

}  // namespace
}  // namespace pdf
