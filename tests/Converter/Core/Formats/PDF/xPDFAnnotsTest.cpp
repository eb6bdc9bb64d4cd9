// Annotations, embedded files and view settings of the PDF toolkit.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "support/PdfFixtures.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Dict;
using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

class TxPDFAnnotsTest : public testing::TTempFolderTest {
protected:
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }

  // Every object of the file as qpdf's JSON.
  std::string Objects(const char* name) const
  {
    return RunTool("/usr/bin/qpdf --json=2 --json-key=qpdf " + Quoted(PathOf(name)) + " 2>&1").Output;
  }

  // One page with two links: a URI to a local file, a GoToR to a PDF; and a
  // text annotation without action.
  void MakeLinkedPdf(const char* name) const
  {
    MakePdf(PathOf(name), TextPages("A", 1), [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
      QPDFObjectHandle annots = QPDFObjectHandle::newArray();
      annots.appendItem(Dict(pdf,
                             "<< /Type /Annot /Subtype /Link /Rect [100 700 200 720] "
                             "/A << /S /URI /URI (file:///tmp/a%20b.txt) >> >>"));
      annots.appendItem(Dict(pdf,
                             "<< /Type /Annot /Subtype /Link /Rect [300 90 250 60] "
                             "/A << /S /GoToR /F << /Type /Filespec /F (part.pdf) >> /D [0 /Fit] >> >>"));
      annots.appendItem(Dict(pdf, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>"));
      pages[0].replaceKey("/Annots", annots);
    });
  }

  void WriteFile(const char* name, const std::string& text) const { std::ofstream(PathOf(name)) << text; }

  TxPDF FPdf;
};

TEST_F(TxPDFAnnotsTest, LinkRectanglesAndActionsAreReadFromEitherOrigin)
{
  MakeLinkedPdf("in.pdf");
  ASSERT_EQ(FPdf.LoadFromFile(Path("in.pdf"), u""), 1);
  ASSERT_EQ(FPdf.SelectPage(1), 1);
  ASSERT_EQ(FPdf.AnnotationCount(), 3);
  struct TCase {
    int Origin;
    int Index;
    double Left, Top, Width, Height;
  };
  // The second rectangle is written with its corners swapped.
  for (const TCase& c : {TCase{1, 1, 100, 841.89 - 720, 100, 20}, TCase{0, 1, 100, 720, 100, 20},
                         TCase{1, 2, 250, 841.89 - 90, 50, 30}, TCase{0, 2, 250, 90, 50, 30}}) {
    SCOPED_TRACE(std::to_string(c.Origin) + "/" + std::to_string(c.Index));
    FPdf.SetOrigin(c.Origin);
    EXPECT_NEAR(FPdf.GetAnnotDblProperty(c.Index, 105), c.Left, 0.01);
    EXPECT_NEAR(FPdf.GetAnnotDblProperty(c.Index, 106), c.Top, 0.01);
    EXPECT_NEAR(FPdf.GetAnnotDblProperty(c.Index, 107), c.Width, 0.01);
    EXPECT_NEAR(FPdf.GetAnnotDblProperty(c.Index, 108), c.Height, 0.01);
  }
  EXPECT_EQ(FPdf.GetActionURL(FPdf.GetAnnotActionID(1)), u"file:///tmp/a%20b.txt");
  EXPECT_EQ(FPdf.GetActionURL(FPdf.GetAnnotActionID(2)), u"part.pdf");
  EXPECT_EQ(FPdf.GetAnnotActionID(3), 0);
  EXPECT_EQ(FPdf.GetAnnotActionID(4), 0);
  EXPECT_EQ(FPdf.GetActionURL(99), u"");
}

TEST_F(TxPDFAnnotsTest, DeletedAnnotationsLeaveTheSavedPage)
{
  MakeLinkedPdf("in.pdf");
  ASSERT_EQ(FPdf.LoadFromFile(Path("in.pdf"), u""), 1);
  EXPECT_EQ(FPdf.DeleteAnnotation(4), 0);
  EXPECT_EQ(FPdf.DeleteAnnotation(2), 1);
  EXPECT_EQ(FPdf.DeleteAnnotation(1), 1);
  EXPECT_EQ(FPdf.AnnotationCount(), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  testing::ExpectQpdfClean(PathOf("out.pdf"));
  const std::string objects = Objects("out.pdf");
  EXPECT_EQ(objects.find("/GoToR"), std::string::npos);
  EXPECT_EQ(objects.find("a%20b.txt"), std::string::npos);
  EXPECT_NE(objects.find("/Text"), std::string::npos);
}

TEST_F(TxPDFAnnotsTest, EmbeddedFilesKeepTheirNamesAndTypes)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfdetach"), "pdfdetach");
  MakePdf(PathOf("in.pdf"), TextPages("A", 2));
  WriteFile("note.txt", "a note");
  WriteFile("picture.png", "not really a picture");
  WriteFile("listed.csv", "a,b");
  ASSERT_EQ(FPdf.LoadFromFile(Path("in.pdf"), u""), 1);
  const int note = FPdf.AddEmbeddedFile(Path("note.txt"), u"text/plain");
  const int picture = FPdf.AddEmbeddedFile(Path("picture.png"), u"image/png");
  ASSERT_GT(note, 0);
  ASSERT_GT(picture, 0);
  EXPECT_EQ(FPdf.AddEmbeddedFile(Path("missing.txt"), u"text/plain"), 0);
  EXPECT_EQ(FPdf.LastErrorCode(), pdfErrOpenInput);
  FPdf.SetOrigin(1);
  EXPECT_EQ(FPdf.AddLinkToEmbeddedFile(72, 100, 120, 20, note, u"Open attached file", u"note.txt", 0, 100), 1);
  EXPECT_EQ(FPdf.AddLinkToEmbeddedFile(72, 100, 120, 20, note, u"t", u"c", 4, 100), 0);
  EXPECT_EQ(FPdf.AddLinkToEmbeddedFile(72, 100, 120, 20, 9999, u"t", u"c", 0, 100), 0);
  ASSERT_EQ(FPdf.SelectPage(2), 1);
  EXPECT_EQ(FPdf.AddFileAttachment(u"picture.png", picture), 1);
  EXPECT_EQ(FPdf.EmbedFile(u"Attach 0", Path("listed.csv"), u"text/csv"), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  testing::ExpectQpdfClean(PathOf("out.pdf"));

  const std::string list = RunTool("/usr/bin/pdfdetach -list " + Quoted(PathOf("out.pdf")) + " 2>&1").Output;
  for (const char* name : {"note.txt", "picture.png", "listed.csv"})
    EXPECT_NE(list.find(name), std::string::npos) << list;
  const std::string objects = Objects("out.pdf");
  for (const char* type : {"\"/text/plain\"", "\"/image/png\"", "\"/text/csv\""})
    EXPECT_NE(objects.find(type), std::string::npos) << type;
  EXPECT_NE(objects.find("\"/CA\": 0"), std::string::npos);
  const auto saved = RunTool("/usr/bin/pdfdetach -save 1 -o " + Quoted(PathOf("back.txt")) + " " +
                             Quoted(PathOf("out.pdf")) + " 2>&1");
  ASSERT_EQ(saved.ExitCode, 0) << saved.Output;
  std::ifstream back(PathOf("back.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "a,b");
}

TEST_F(TxPDFAnnotsTest, ViewSettingsReachTheCatalog)
{
  MakePdf(PathOf("in.pdf"), TextPages("A", 2));
  ASSERT_EQ(FPdf.LoadFromFile(Path("in.pdf"), u""), 1);
  EXPECT_EQ(FPdf.SetPageMode(5), 1);
  EXPECT_EQ(FPdf.SetPageMode(6), 0);
  EXPECT_EQ(FPdf.SetPageLayout(4), 1);
  EXPECT_EQ(FPdf.SetOpenActionDestination(3, -2), 0);
  EXPECT_EQ(FPdf.SetOpenActionDestination(2, -2), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  std::string objects = Objects("out.pdf");
  EXPECT_NE(objects.find("\"/PageMode\": \"/UseAttachments\""), std::string::npos);
  EXPECT_NE(objects.find("\"/PageLayout\": \"/TwoPageLeft\""), std::string::npos);
  EXPECT_NE(objects.find("/FitH"), std::string::npos);

  EXPECT_EQ(FPdf.SetPageLayout(6), 1);
  EXPECT_EQ(FPdf.SetOpenActionDestination(1, 150), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("zoom.pdf")), 1);
  objects = Objects("zoom.pdf");
  EXPECT_EQ(objects.find("/PageLayout"), std::string::npos);
  EXPECT_NE(objects.find("1.5"), std::string::npos);
  EXPECT_EQ(FPdf.RemoveOpenAction(), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("none.pdf")), 1);
  EXPECT_EQ(Objects("none.pdf").find("/OpenAction"), std::string::npos);
}

TEST_F(TxPDFAnnotsTest, DirectAccessViewIsWrittenIntoTheFile)
{
  MakePdf(PathOf("in.pdf"), TextPages("A", 1));
  const int readOnly = FPdf.DAOpenFileReadOnly(Path("in.pdf"), u"");
  ASSERT_GT(readOnly, 0);
  EXPECT_EQ(FPdf.DASetPageMode(readOnly, 1), 0);
  EXPECT_EQ(FPdf.LastErrorCode(), pdfErrFileHandle);
  EXPECT_EQ(FPdf.DAAppendFile(readOnly), 0);
  FPdf.DACloseFile(readOnly);

  const int file = FPdf.DAOpenFile(Path("in.pdf"), u"");
  ASSERT_GT(file, 0);
  EXPECT_EQ(FPdf.DASetPageMode(file, 1), 1);
  EXPECT_EQ(FPdf.DASetPageLayout(file, 1), 1);
  EXPECT_EQ(FPdf.DASetInformation(file, u"Title", u"Viewed"), 1);
  EXPECT_EQ(FPdf.DAAppendFile(file), 1);
  EXPECT_EQ(FPdf.DACloseFile(file), 1);
  EXPECT_EQ(FPdf.DAAppendFile(file), 0);
  testing::ExpectQpdfClean(PathOf("in.pdf"));
  const std::string objects = Objects("in.pdf");
  EXPECT_NE(objects.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
  EXPECT_NE(objects.find("\"/PageLayout\": \"/OneColumn\""), std::string::npos);
  EXPECT_NE(objects.find("Viewed"), std::string::npos);
}

}  // namespace
}  // namespace qvx
