#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Common/xUnicode.h"
#include "DocumentCheck.h"
#include "imaging/ieImgKitIO.h"
#include "support/ToolRun.h"

// PostScript and PDF documents of several pages written through the load/save
// object's create, save and close calls.
namespace imaging {
namespace {

using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

struct TDocumentCalls {
  const char* File;
  void (TImgKitIO::*Create)(const qvx::String&);
  void (TImgKitIO::*Save)();
  void (TImgKitIO::*Close)();
};

const TDocumentCalls kDocuments[] = {
    {"pages.ps", &TImgKitIO::CreatePSFile, &TImgKitIO::SaveToPS, &TImgKitIO::ClosePSFile},
    {"pages.pdf", &TImgKitIO::CreatePDFFile, &TImgKitIO::SaveToPDF, &TImgKitIO::ClosePDFFile},
};

class ImgKitIODocuments : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }

  qvx::String File(const char* Name) const { return qvx::Utf8ToString(PathOf(Name)); }
  std::string Text(const char* Name) const
  {
    std::ifstream file(PathOf(Name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  // The pages a document holds, as Ghostscript and qpdf count them.
  int PageCount(const char* Name) const
  {
    const std::string path = Quoted(PathOf(Name));
    if (std::string(Name).ends_with(".pdf")) {
      EXPECT_EQ(RunTool("qpdf --check " + path + " >/dev/null 2>&1").ExitCode, 0);
      return std::stoi(RunTool("qpdf --show-npages " + path).Output);
    }
    const std::string pattern = PathOf("page-%d.pgm");
    EXPECT_EQ(RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r20 -o " + Quoted(pattern) + " " + path +
                      " 2>&1")
                  .ExitCode,
              0);
    int pages = 0;
    while (std::filesystem::exists(PathOf(("page-" + std::to_string(pages + 1) + ".pgm").c_str()))) ++pages;
    return pages;
  }
};

// A colour, a 1-bit and a grey picture: three pages; the grey one is
// converted to 24-bit RGB before it is added, the others stay as they are.
TEST_F(ImgKitIODocuments, ThreePicturesMakeThreePages)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf") && HaveTool("/usr/bin/gs"), "qpdf and Ghostscript");
  for (const TDocumentCalls& d : kDocuments) {
    TImgKitIO io;
    (io.*d.Create)(File(d.File));
    ASSERT_FALSE(io.Aborting()) << d.File;
    testing::Colours(*io.IEBitmap(), 60, 40);
    (io.*d.Save)();
    EXPECT_FALSE(io.Aborting()) << d.File;
    testing::Stripes(*io.IEBitmap(), 50, 30);
    (io.*d.Save)();
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie1g) << d.File;
    ASSERT_TRUE(io.IEBitmap()->Allocate(20, 20, ie8g));
    io.IEBitmap()->Fill(TRGBA{128, 128, 128, 255});
    (io.*d.Save)();
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB) << d.File;
    int finished = 0;
    io.OnFinishWork = [&finished](TImgKitIO&) { ++finished; };
    (io.*d.Close)();
    EXPECT_FALSE(io.Aborting()) << d.File;
    EXPECT_EQ(finished, 1) << d.File;
    EXPECT_EQ(PageCount(d.File), 3) << d.File;
  }
  EXPECT_NE(Text("pages.ps").find("%%Pages: 3"), std::string::npos);
}

// A page added with no document open fails; a refused page leaves a document
// that is not finished as whole.
TEST_F(ImgKitIODocuments, FailuresAreReportedAndNotClosedAsWhole)
{
  for (const TDocumentCalls& d : kDocuments) {
    TImgKitIO io;
    testing::Colours(*io.IEBitmap(), 10, 10);
    (io.*d.Save)();
    EXPECT_TRUE(io.Aborting()) << d.File;
    (io.*d.Create)(File(d.File));
    (io.*d.Save)();
    EXPECT_FALSE(io.Aborting()) << d.File;
    io.IEBitmap()->FreeImage();
    (io.*d.Save)();
    EXPECT_TRUE(io.Aborting()) << d.File;
    (io.*d.Close)();
    EXPECT_TRUE(io.Aborting()) << d.File;
    EXPECT_EQ(Text(d.File).find("%%EOF"), std::string::npos) << d.File;
  }
}

// Creating a second document finishes the first.
TEST_F(ImgKitIODocuments, ASecondCreateFinishesTheFirstDocument)
{
  TImgKitIO io;
  testing::Colours(*io.IEBitmap(), 10, 10);
  io.CreatePDFFile(File("first.pdf"));
  io.SaveToPDF();
  io.CreatePDFFile(File("second.pdf"));
  io.SaveToPDF();
  io.ClosePDFFile();
  EXPECT_FALSE(io.Aborting());
  EXPECT_NE(Text("first.pdf").find("%%EOF"), std::string::npos);
  EXPECT_NE(Text("second.pdf").find("%%EOF"), std::string::npos);
}

}  // namespace
}  // namespace imaging
