#include "Converter/Core/Formats/PDF/PDFRender.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "support/PdfFixtures.h"
#include "PngImage.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

using testing::ReadPpm;

class PDFRenderTest : public testing::TTempFolderTest {
protected:
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }
  TxPDF FPdf;
};

TEST_F(PDFRenderTest, A4PageAt96DpiMatchesPdftoppm)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftoppm"), "pdftoppm");
  MakePdf(PathOf("a4.pdf"), TextPages("Rendered page ", 2));
  ASSERT_EQ(RunTool("/usr/bin/pdftoppm -r 96 -f 1 -l 1 -singlefile " + Quoted(PathOf("a4.pdf")) + " " +
                    Quoted(PathOf("ref")))
                .ExitCode,
            0);
  const testing::TRgbImage reference = ReadPpm(PathOf("ref.ppm"));
  ASSERT_EQ(reference.Width, 794);
  ASSERT_EQ(reference.Height, 1123);

  // Through a loaded document and through a direct-access handle alike.
  ASSERT_EQ(FPdf.LoadFromFile(Path("a4.pdf"), u""), 1);
  TMemoryStream loaded;
  ASSERT_EQ(FPdf.RenderPageToStream(96, 1, kRenderPageImage, loaded), 1);
  const int handle = FPdf.DAOpenFileReadOnly(Path("a4.pdf"), u"");
  TMemoryStream direct;
  ASSERT_EQ(FPdf.DARenderPageToStream(handle, FPdf.DAFindPage(handle, 1), kRenderPageImage, 96, direct), 1);
  for (TMemoryStream* stream : {&loaded, &direct}) {
    stream->SetPosition(0);
    const testing::TRgbImage image = testing::DecodePng(stream->ReadRest());
    ASSERT_EQ(image.Width, 794);
    ASSERT_EQ(image.Height, 1123);
    long long difference = 0;
    int dark = 0;
    for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
      difference += std::abs(image.Pixels[i] - reference.Pixels[i]);
      dark += image.Pixels[i] < 128;
    }
    EXPECT_LT(static_cast<double>(difference) / static_cast<double>(image.Pixels.size()), 0.5);
    EXPECT_GT(dark, 500);  // the text is there
  }
  TMemoryStream none;
  EXPECT_EQ(FPdf.RenderPageToStream(96, 3, kRenderPageImage, none), 0);
  EXPECT_EQ(FPdf.RenderPageToStream(96, 1, 0, none), 0);
  EXPECT_EQ(FPdf.RenderPageToStream(0, 1, kRenderPageImage, none), 0);
  EXPECT_EQ(none.Size(), 0);
}

TEST_F(PDFRenderTest, HugePageIsDrawnWithinThePixelCap)
{
  MakePdf(PathOf("huge.pdf"), {{"x", 14400, 14400}});
  const int handle = FPdf.DAOpenFileReadOnly(Path("huge.pdf"), u"");
  TMemoryStream image;
  ASSERT_EQ(FPdf.DARenderPageToStream(handle, 1, kRenderPageImage, 96, image), 1);
  image.SetPosition(0);
  const auto [width, height] = testing::PngSize(image.ReadRest());
  EXPECT_EQ(width, height);
  EXPECT_LE(width * height, kMaxRenderPixels);
  EXPECT_GT(width * height, kMaxRenderPixels * 0.99);
}

TEST(PDFRenderDpi, CappedResolution)
{
  EXPECT_DOUBLE_EQ(CappedRenderDpi(595, 842, 96), 96);
  const double dpi = CappedRenderDpi(14400, 14400, 1e9);
  EXPECT_LE(std::ceil(14400 * dpi / 72) * std::ceil(14400 * dpi / 72), kMaxRenderPixels);
}

// Poppler and the libraries it brings load with the first page image, not with
// the program: a conversion that draws none does not pay for them. Checked in
// a fresh process (the death test runs this test alone in a new program).
TEST_F(PDFRenderTest, PopplerLoadsWithTheFirstDocumentOnly)
{
  MakePdf(PathOf("one.pdf"), TextPages("Page ", 1));
  const auto loaded = [] { return ::dlopen("libpoppler-cpp.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool atStart = loaded();
        const std::unique_ptr<TPopplerDocument> doc = OpenPopplerFile(Path("one.pdf"), u"");
        std::exit(!atStart && doc && doc->Pages() == 1 && loaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PDFRenderTest, DocumentsOfFilesAndBytesCountAndMeasureTheirPages)
{
  std::vector<testing::TFixturePage> pages = TextPages("Page ", 2);
  pages[1].Rotate = 90;
  MakePdf(PathOf("two.pdf"), pages);
  std::ifstream in(PathOf("two.pdf"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::unique_ptr<TPopplerDocument> docs[] = {OpenPopplerFile(Path("two.pdf"), u""), OpenPopplerData(bytes)};
  for (const std::unique_ptr<TPopplerDocument>& doc : docs) {
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Pages(), 2);
    EXPECT_NEAR(doc->VisibleSize(1).first, 595.28, 0.01);
    EXPECT_NEAR(doc->VisibleSize(1).second, 841.89, 0.01);
    EXPECT_NEAR(doc->VisibleSize(2).first, 841.89, 0.01);  // turned a quarter
    EXPECT_NEAR(doc->VisibleSize(2).second, 595.28, 0.01);
    EXPECT_EQ(doc->VisibleSize(3), std::pair(0.0, 0.0));
    EXPECT_EQ(doc->VisibleSize(0), std::pair(0.0, 0.0));
  }
  EXPECT_FALSE(OpenPopplerFile(Path("missing.pdf"), u""));
  EXPECT_FALSE(OpenPopplerData("not a PDF"));
}

}  // namespace
}  // namespace qvx
