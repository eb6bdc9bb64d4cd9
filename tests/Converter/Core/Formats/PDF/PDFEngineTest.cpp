/*
 * Checks the engine that answers page counts and sizes and renders pages to PNG images, whether it
 * reads a file directly or has to load it. A counting toolkit handed to the engine can force the
 * loading path and shows how often the file is asked. Unreadable files must leave an engine that
 * still answers, with zeros and empty images, and two threads sharing one engine must get the same
 * images as a single one.
 */
#include "Converter/Core/Formats/PDF/PDFEngine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Common/xUnicode.h"
#include "support/PdfFixtures.h"
#include "PngImage.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::MakePdf;

// A toolkit that counts the page-count questions and can refuse direct access,
// so the engine takes its loading path.
class TCountingPDF : public TxPDF {
public:
  // The counter is kept by reference, because the toolkit itself is handed over to the engine. The
  // int must therefore outlive the engine.
  TCountingPDF(int& asked, bool direct) : FAsked(asked), FDirect(direct) {}
  int DAOpenFileReadOnly(const String& fileName, const String& password) override
  {
    // A handle of 0 means that direct opening failed, which sends the engine to its loading path.
    return FDirect ? TxPDF::DAOpenFileReadOnly(fileName, password) : 0;
  }
  int DAGetPageCount(int fileHandle) override
  {
    ++FAsked;
    return TxPDF::DAGetPageCount(fileHandle);
  }
  int PageCount() override
  {
    ++FAsked;
    return TxPDF::PageCount();
  }

private:
  int& FAsked;
  bool FDirect;
};

class PDFEngineTest : public testing::TTempFolderTest {
protected:
  void SetUp() override { MakePdf(PathOf("d.pdf"), {{"one", 300, 400}, {"two", 500, 600, 90}, {"three"}}); }
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }
};

std::string Render(TPDFEngine& engine, int page)
{
  TMemoryStream stream;
  engine.RenderMetafile(page, 96, stream);
  // Writing leaves the position at the end, so it is set back before reading. An empty string
  // means that nothing was rendered.
  stream.SetPosition(0);
  return stream.ReadRest();
}

TEST_F(PDFEngineTest, UnreadableFileGivesAnEmptyEngine)
{
  std::ofstream(PathOf("bad.pdf")) << "no PDF here";
  ASSERT_EQ(testing::RunTool("/usr/bin/qpdf --encrypt secret secret 256 -- " + testing::Quoted(PathOf("d.pdf")) + " " +
                             testing::Quoted(PathOf("locked.pdf")) + " 2>&1")
                .ExitCode,
            0);
  for (const auto& [name, error] : {std::pair{"bad.pdf", pdfErrDamaged}, std::pair{"missing.pdf", pdfErrFileNotFound},
                                    std::pair{"locked.pdf", pdfErrPassword}}) {
    TPDFEngine engine(Path(name));
    EXPECT_EQ(engine.Mode(), TPDFEngine::pdmError) << name;
    EXPECT_EQ(engine.LastErrorCode(), error) << name;
    EXPECT_EQ(engine.PageCount(), 0);
    const TPDFPageInfo info = engine.GetPageInfo(1);
    EXPECT_EQ(info.Width, 0);
    EXPECT_EQ(info.Height, 0);
    EXPECT_EQ(Render(engine, 1), "");
  }
}

TEST_F(PDFEngineTest, DirectAndLoadedFilesAnswerAlike)
{
  for (const bool direct : {true, false}) {
    int asked = 0;
    TPDFEngine engine(Path("d.pdf"), std::make_unique<TCountingPDF>(asked, direct));
    EXPECT_EQ(engine.Mode(), direct ? TPDFEngine::pdmDirect : TPDFEngine::pdmLoad);
    EXPECT_EQ(engine.LastErrorCode(), 0);
    EXPECT_EQ(engine.PageCount(), 3);
    EXPECT_EQ(engine.PageCount(), 3);
    EXPECT_EQ(asked, 1) << "the page count is asked once";
    const TPDFPageInfo second = engine.GetPageInfo(2);
    // The page is 500 by 600 points and turned by 90 degrees, so width and height are reported
    // swapped.
    EXPECT_DOUBLE_EQ(second.Width, 600);
    EXPECT_DOUBLE_EQ(second.Height, 500);
    EXPECT_EQ(engine.GetPageInfo(4).Width, 0);
    const testing::TRgbImage image = testing::DecodePng(Render(engine, 1));
    // 300 points at 96 DPI are 300 * 96 / 72 = 400 pixels.
    EXPECT_EQ(image.Width, 400);
    EXPECT_EQ(image.Height, 533);  // 400 pt at 96 DPI, rounded
    EXPECT_EQ(Render(engine, 4), "");
  }
}

TEST_F(PDFEngineTest, TwoThreadsGetTheImagesOneThreadGets)
{
  TPDFEngine engine(Path("d.pdf"));
  std::vector<std::string> expected;
  for (int page = 1; page <= 3; ++page) expected.push_back(Render(engine, page));
  std::vector<std::string> first(3);
  std::vector<std::string> second(3);
  // Each thread fills its own vector, so the engine is the only thing they share. The second round
  // overwrites the images of the first.
  auto work = [&engine](std::vector<std::string>& images) {
    for (int round = 0; round < 2; ++round)
      for (int page = 1; page <= 3; ++page) images[static_cast<std::size_t>(page - 1)] = Render(engine, page);
  };
  std::thread a(work, std::ref(first));
  std::thread b(work, std::ref(second));
  a.join();
  b.join();
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  // Without this, the comparisons would also pass if nothing was ever rendered.
  EXPECT_FALSE(expected[0].empty());
}

}  // namespace
}  // namespace qvx
