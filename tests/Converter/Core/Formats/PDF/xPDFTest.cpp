#include "Converter/Core/Formats/PDF/xPDF.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Common/xUnicode.h"
#include "PdfFixtures.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

class TxPDFTest : public testing::TTempFolderTest {
protected:
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }

  // pdftotext of the file, pages divided by form feeds.
  std::string Text(const char* name) const
  {
    return RunTool("/usr/bin/pdftotext " + Quoted(PathOf(name)) + " - 2>&1").Output;
  }

  void ExpectQpdfClean(const char* name) const
  {
    const auto result = RunTool("/usr/bin/qpdf --check " + Quoted(PathOf(name)) + " 2>&1");
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    EXPECT_NE(result.Output.find("No syntax or stream encoding errors"), std::string::npos) << result.Output;
  }

  TxPDF FPdf;
};

// The texts pdftotext finds, in their order.
std::vector<std::string> Words(const std::string& text)
{
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || c == '\n' || c == '\f') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// ---- merging

TEST_F(TxPDFTest, MergeKeepsEveryPageInOrder)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("a.pdf"), TextPages("A", 2));
  MakePdf(PathOf("b.pdf"), TextPages("B", 3));
  MakePdf(PathOf("c.pdf"), TextPages("C", 1));
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) FPdf.AddToFileList(u"parts", Path(name));
  EXPECT_EQ(FPdf.MergeFileList(u"parts", Path("out.pdf")), 3);
  ExpectQpdfClean("out.pdf");
  EXPECT_EQ(Words(Text("out.pdf")), (std::vector<std::string>{"A1", "A2", "B1", "B2", "B3", "C1"}));
  ASSERT_EQ(FPdf.FileListCount(kMergeListResult), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(FPdf.FileListItem(kMergeListResult, i), u"successfully");
  EXPECT_EQ(FPdf.MergeFileListFast(u"parts", Path("fast.pdf")), 3);
  EXPECT_EQ(Text("fast.pdf"), Text("out.pdf"));
}

TEST_F(TxPDFTest, MergeSkipsADamagedFileAndReportsIt)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("a.pdf"), TextPages("A", 2));
  std::ofstream(PathOf("b.pdf")) << "%PDF-1.4\nthis is no PDF at all\n%%EOF\n";
  MakePdf(PathOf("c.pdf"), TextPages("C", 1));
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) FPdf.AddToFileList(u"parts", Path(name));
  EXPECT_EQ(FPdf.MergeFileList(u"parts", Path("out.pdf")), 2);
  EXPECT_EQ(FPdf.FileListCount(u"parts"), 3);
  EXPECT_EQ(FPdf.FileListItem(kMergeListResult, 1), u"successfully");
  EXPECT_EQ(FPdf.FileListItem(kMergeListResult, 2), u"Invalid file structure, file is damaged");
  EXPECT_EQ(FPdf.FileListItem(kMergeListResult, 3), u"successfully");
  ExpectQpdfClean("out.pdf");
  EXPECT_EQ(Words(Text("out.pdf")), (std::vector<std::string>{"A1", "A2", "C1"}));
}

TEST_F(TxPDFTest, MergeRefusesAnEncryptedInput)
{
  MakePdf(PathOf("a.pdf"), TextPages("A", 1));
  ASSERT_EQ(RunTool("/usr/bin/qpdf --encrypt user owner 256 -- " + Quoted(PathOf("a.pdf")) + " " +
                    Quoted(PathOf("locked.pdf")) + " 2>&1")
                .ExitCode,
            0);
  FPdf.AddToFileList(u"parts", Path("locked.pdf"));
  EXPECT_EQ(FPdf.MergeFileList(u"parts", Path("out.pdf")), 0);
  EXPECT_EQ(FPdf.LastErrorStr(), u"One of the input files is encrypted");
  EXPECT_EQ(FPdf.FileListItem(kMergeListResult, 1), u"One of the input files is encrypted");
}

TEST_F(TxPDFTest, MergedLinkFollowsItsPage)
{
  QVX_NEED_TOOL(RunTool("/usr/bin/python3 -c 'import pikepdf' 2>&1").ExitCode == 0, "python3-pikepdf");
  MakePdf(PathOf("a.pdf"), TextPages("A", 2));
  // Page 1 of b.pdf links to its own page 2.
  MakePdf(PathOf("b.pdf"), TextPages("B", 2), [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle link = testing::Dict(pdf, "<< /Type /Annot /Subtype /Link /Rect [72 72 200 100] >>");
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[null /XYZ 0 800 0]");
    dest.setArrayItem(0, pages[1]);
    link.replaceKey("/Dest", dest);
    pages[0].replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{link}));
  });
  FPdf.AddToFileList(u"parts", Path("a.pdf"));
  FPdf.AddToFileList(u"parts", Path("b.pdf"));
  ASSERT_EQ(FPdf.MergeFileList(u"parts", Path("out.pdf")), 2);
  const std::string script =
      "import pikepdf, sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "pages = [p.obj.objgen for p in pdf.pages]\n"
      "print(len(pages), pages.index(pdf.pages[2].obj.Annots[0].Dest[0].objgen) + 1)\n";
  std::ofstream(PathOf("link.py")) << script;
  const auto result = RunTool("/usr/bin/python3 " + Quoted(PathOf("link.py")) + " " + Quoted(PathOf("out.pdf")) + " 2>&1");
  EXPECT_EQ(result.Output, "4 4\n");
}

// ---- errors

TEST_F(TxPDFTest, ErrorTexts)
{
  EXPECT_EQ(FPdf.LoadFromFile(Path("missing.pdf"), u""), 0);
  EXPECT_EQ(FPdf.LastErrorStr(), u"File not found");
  EXPECT_EQ(FPdf.DAGetPageCount(0), 0);
  EXPECT_EQ(FPdf.LastErrorStr(), u"The specified FileHandle was invalid");
  EXPECT_EQ(FPdf.DACloseFile(7), 0);
  EXPECT_EQ(FPdf.LastErrorCode(), pdfErrFileHandle);
}

TEST(TxPDFErrors, TextsByCode)
{
  const std::pair<int, const char16_t*> cases[] = {
      {0, u"Unknown error: 0"},
      {999, u"Unknown error: 999"},
      {411, u"File not found"},
      {412, u"Invalid page range list"},
      {501, u"The specified FileHandle was invalid"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(TxPDF::ErrorString(code), text) << code;
}

}  // namespace
}  // namespace qvx
