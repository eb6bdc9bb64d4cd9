/*
 * Exercises what TxPDF does with whole files: merging lists, copying and inserting pages, reading
 * and setting information, saving, and direct access by handle. Most calls act on the selected
 * document, which loading, creating and removing documents change, while the direct access calls
 * take a handle instead. Failing calls return 0 and leave a text or code to be asked for
 * afterwards. Merges also fill a result list with one entry per input. Saved files are checked
 * with qpdf, pdftotext, pdfinfo and pikepdf or read again by a second TxPDF.
 */
#include "Converter/Core/Formats/PDF/xPDF.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/xUnicode.h"
#include "support/PdfFixtures.h"
#include "support/QpdfCheck.h"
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

  void ExpectQpdfClean(const char* name) const { testing::ExpectQpdfClean(PathOf(name)); }

  TxPDF FPdf;
};

// The texts pdftotext finds, in their order.
std::vector<std::string> Words(const std::string& text)
{
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word, which would otherwise be lost. Runs of separators give no
  // empty words: "A1\n\n\fA2" becomes A1 and A2.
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
  // Inputs are merged in the order in which they were added to the list.
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) FPdf.AddToFileList(u"parts", Path(name));
  // The result counts merged files, not pages: three files here, though the output has six pages.
  EXPECT_EQ(FPdf.MergeFileList(u"parts", Path("out.pdf")), 3);
  ExpectQpdfClean("out.pdf");
  EXPECT_EQ(Words(Text("out.pdf")), (std::vector<std::string>{"A1", "A2", "B1", "B2", "B3", "C1"}));
  // The outcomes stand in a file list of their own, whose items count from 1 in the order of the
  // inputs.
  ASSERT_EQ(FPdf.FileListCount(kMergeListResult), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(FPdf.FileListItem(kMergeListResult, i), u"successfully");
  // The first merge leaves the list "parts" filled, so it can be merged again. The fast way must
  // give the same text.
  EXPECT_EQ(FPdf.MergeFileListFast(u"parts", Path("fast.pdf")), 3);
  EXPECT_EQ(Text("fast.pdf"), Text("out.pdf"));
}

TEST_F(TxPDFTest, MergeSkipsADamagedFileAndReportsIt)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("a.pdf"), TextPages("A", 2));
  // The header and end marker are those of a PDF but nothing between them is, so the file has to
  // be rejected for its structure.
  std::ofstream(PathOf("b.pdf")) << "%PDF-1.4\nthis is no PDF at all\n%%EOF\n";
  MakePdf(PathOf("c.pdf"), TextPages("C", 1));
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) FPdf.AddToFileList(u"parts", Path(name));
  EXPECT_EQ(FPdf.MergeFileList(u"parts", Path("out.pdf")), 2);
  // The damaged file stays in the input list. Its place there, 2, is also the place of its message
  // in the result list.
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
  // Both passwords are set, so the file can't be opened without one. The exit code is asserted
  // because a missing locked.pdf would make the merge fail for another reason.
  ASSERT_EQ(RunTool("/usr/bin/qpdf --encrypt user owner 256 -- " + Quoted(PathOf("a.pdf")) + " " +
                    Quoted(PathOf("locked.pdf")) + " 2>&1")
                .ExitCode,
            0);
  FPdf.AddToFileList(u"parts", Path("locked.pdf"));
  // The locked file is the only input, so nothing is merged, and the same text is both the last
  // error and the entry of that file.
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
    // The parser can't name a page object, so null holds its place until the next line puts page 2
    // in.
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[null /XYZ 0 800 0]");
    dest.setArrayItem(0, pages[1]);
    link.replaceKey("/Dest", dest);
    pages[0].replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{link}));
  });
  // Two pages in front move the linked page from 2 to 4. A link that kept a page number or pointed
  // at an uncopied page would be found out.
  FPdf.AddToFileList(u"parts", Path("a.pdf"));
  FPdf.AddToFileList(u"parts", Path("b.pdf"));
  ASSERT_EQ(FPdf.MergeFileList(u"parts", Path("out.pdf")), 2);
  // pages[2] is the third page, B1, which carries the link. The script prints the page count and
  // the number of the target page, so "4 4" means four pages and a link to the last.
  const std::string script =
      "import pikepdf, sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "pages = [p.obj.objgen for p in pdf.pages]\n"
      "print(len(pages), pages.index(pdf.pages[2].obj.Annots[0].Dest[0].objgen) + 1)\n";
  std::ofstream(PathOf("link.py")) << script;
  const auto result = RunTool("/usr/bin/python3 " + Quoted(PathOf("link.py")) + " " + Quoted(PathOf("out.pdf")) + " 2>&1");
  EXPECT_EQ(result.Output, "4 4\n");
}

// ---- documents and pages

TEST_F(TxPDFTest, NewDocumentCopyAndInsertPages)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("d.pdf"), TextPages("D", 4));
  ASSERT_EQ(FPdf.LoadFromFile(Path("d.pdf"), u""), 1);
  const int source = FPdf.SelectedDocument();
  // A new document becomes the selected one and starts with one blank A4 page. The source's number
  // is kept, as the copy below needs it.
  const int target = FPdf.NewDocument();
  ASSERT_GT(target, 0);
  EXPECT_EQ(FPdf.SelectedDocument(), target);
  EXPECT_EQ(FPdf.PageCount(), 1);
  EXPECT_NEAR(FPdf.PageWidth(), 595.28, 0.01);
  EXPECT_NEAR(FPdf.PageHeight(), 841.89, 0.01);
  // Copies go after the blank page: blank, D1, D2, D3.
  EXPECT_EQ(FPdf.CopyPageRanges(source, u"1-3"), 1);
  EXPECT_EQ(FPdf.PageCount(), 4);
  // The arguments are the first page and the number of pages. This removes the blank page; the
  // next call would reach page 4 of 3 and is refused as a whole, without deleting page 3.
  EXPECT_EQ(FPdf.DeletePages(1, 1), 1);
  EXPECT_EQ(FPdf.DeletePages(3, 2), 0);
  // Two blank pages go in before page 2, giving D1, blank, blank, D2, D3.
  EXPECT_EQ(FPdf.InsertPages(2, 2), 1);
  EXPECT_EQ(FPdf.PageCount(), 5);
  EXPECT_EQ(FPdf.InsertPages(7, 1), 0);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  ExpectQpdfClean("out.pdf");
  // Form feeds end each page: the new pages 2 and 3 are empty.
  EXPECT_EQ(Text("out.pdf"), "D1\n\n\f\f\fD2\n\n\fD3\n\n\f");
  // Positions count from 1 in the order in which the documents were opened, and 0 means there is
  // none at that position.
  EXPECT_EQ(FPdf.GetDocumentID(1), source);
  EXPECT_EQ(FPdf.GetDocumentID(2), target);
  EXPECT_EQ(FPdf.GetDocumentID(3), 0);
  EXPECT_EQ(FPdf.RemoveDocument(target), 1);
  EXPECT_EQ(FPdf.SelectDocument(target), 0);
  // Removing the selected document selects the one that remains.
  EXPECT_EQ(FPdf.SelectedDocument(), source);
}

TEST_F(TxPDFTest, BadRangeListsCopyNothing)
{
  MakePdf(PathOf("d.pdf"), TextPages("D", 4));
  ASSERT_EQ(FPdf.LoadFromFile(Path("d.pdf"), u""), 1);
  const int source = FPdf.SelectedDocument();
  FPdf.NewDocument();
  // Refused are text that is no number, ranges that run backwards, an empty list, page 0, a page
  // past the fourth and a comma with nothing after it.
  for (const char16_t* list : {u"x", u"9-2", u"", u"0", u"5", u"1-3,", u"2-1"}) {
    EXPECT_EQ(FPdf.CopyPageRanges(source, list), 0) << StringToUtf8(list);
    EXPECT_EQ(FPdf.LastErrorStr(), u"Invalid page range list");
  }
  EXPECT_EQ(FPdf.PageCount(), 1);
  // An open range runs to the last page, and the order of the list is kept: D2, D3, D4, then D1,
  // so one page becomes five.
  EXPECT_EQ(FPdf.CopyPageRanges(source, u"2-,1"), 1);
  EXPECT_EQ(FPdf.PageCount(), 5);
  // A page named twice, from another document and from this one, goes in twice.
  EXPECT_EQ(FPdf.CopyPageRanges(source, u"1,1"), 1);
  EXPECT_EQ(FPdf.PageCount(), 7);
  // Source and target are the same document here. Its page 1 is still the blank one, so page 2 is
  // D2, which ends the expected words twice.
  EXPECT_EQ(FPdf.CopyPageRanges(FPdf.SelectedDocument(), u"2,2"), 1);
  EXPECT_EQ(FPdf.PageCount(), 9);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  ExpectQpdfClean("out.pdf");
  EXPECT_EQ(Words(Text("out.pdf")), (std::vector<std::string>{"D2", "D3", "D4", "D1", "D1", "D1", "D2", "D2"}));
}

TEST_F(TxPDFTest, PageSizesFollowRotation)
{
  // The values are text, width, height and rotation. A turn of -270 degrees is the same as 90, so
  // both turned pages report width and height exchanged.
  MakePdf(PathOf("r.pdf"), {{"upright", 200, 500, 0}, {"turned", 200, 500, 90}, {"back", 200, 500, -270}});
  ASSERT_EQ(FPdf.LoadFromFile(Path("r.pdf"), u""), 1);
  const std::pair<double, double> expected[] = {{200, 500}, {500, 200}, {500, 200}};
  for (int page = 1; page <= 3; ++page) {
    ASSERT_EQ(FPdf.SelectPage(page), 1);
    EXPECT_DOUBLE_EQ(FPdf.PageWidth(), expected[page - 1].first) << page;
    EXPECT_DOUBLE_EQ(FPdf.PageHeight(), expected[page - 1].second) << page;
  }
  EXPECT_EQ(FPdf.SelectPage(4), 0);
  ASSERT_EQ(FPdf.SelectPage(1), 1);
  EXPECT_EQ(FPdf.SetPageDimensions(300, 400), 1);
  EXPECT_DOUBLE_EQ(FPdf.PageWidth(), 300);
  // A zero width is refused and must leave the size as it was, 300 x 400.
  EXPECT_EQ(FPdf.SetPageDimensions(0, 400), 0);
  EXPECT_EQ(FPdf.NewPage(), 1);
  EXPECT_EQ(FPdf.PageCount(), 4);
  // The height is still 400 after adding the page, not the 841.89 of the page in a new document.
  EXPECT_DOUBLE_EQ(FPdf.PageHeight(), 400);
}

// ---- information

TEST_F(TxPDFTest, InformationKeys)
{
  MakePdf(PathOf("v.pdf"), TextPages("V", 1), {}, "1.4");
  ASSERT_EQ(FPdf.LoadFromFile(Path("v.pdf"), u""), 1);
  EXPECT_EQ(FPdf.GetInformation(0), u"1.4");
  EXPECT_EQ(FPdf.GetVersion(), u"1.4");
  // Key 2 holds curly quotes, a dash and a euro sign, so that it can't be stored as ASCII; the
  // others can.
  const std::pair<int, const char16_t*> values[] = {
      {1, u"Ann Author"}, {2, u"Re: \u201cOffer\u201d \u2013 5 \u20ac"}, {3, u"Subject"}, {4, u"a, b"},
      {5, u"Creator"},    {6, u"Producer"}, {7, u"D:20240102030405Z"}, {8, u"D:20240102030406Z"}};
  for (const auto& [key, value] : values) EXPECT_EQ(FPdf.SetInformation(key, value), 1) << key;
  // Key 0 is the version and takes only text of that form: "six" is refused, and so is key 9,
  // which lies past the last one.
  EXPECT_EQ(FPdf.SetInformation(0, u"1.6"), 1);
  EXPECT_EQ(FPdf.SetInformation(0, u"six"), 0);
  EXPECT_EQ(FPdf.SetInformation(9, u"x"), 0);
  EXPECT_EQ(FPdf.LastErrorCode(), pdfErrInfoKey);
  ASSERT_EQ(FPdf.SaveToFile(Path("out.pdf")), 1);
  // A second object reads the values from the file, not from what the first one still holds in
  // memory.
  TxPDF reread;
  ASSERT_EQ(reread.LoadFromFile(Path("out.pdf"), u""), 1);
  EXPECT_EQ(reread.GetInformation(0), u"1.6");
  for (const auto& [key, value] : values) EXPECT_EQ(reread.GetInformation(key), value) << key;
  // Text that is not ASCII is written as UTF-16 with its byte order mark.
  QPDF written;
  written.processFile(PathOf("out.pdf").c_str());
  QPDFObjectHandle info = written.getTrailer().getKey("/Info");
  EXPECT_EQ(info.getKey("/Author").getStringValue(), "Ann Author");
  // The length 4 is needed because the string contains a zero byte, at which a plain literal would
  // end. The bytes are the mark FE FF and then 00 52 for the "R" of the title.
  EXPECT_EQ(info.getKey("/Title").getStringValue().substr(0, 4), std::string("\xFE\xFF\0R", 4));
}

TEST_F(TxPDFTest, SavesOverItsOwnFile)
{
  MakePdf(PathOf("d.pdf"), TextPages("D", 2));
  ASSERT_EQ(FPdf.LoadFromFile(Path("d.pdf"), u""), 1);
  ASSERT_EQ(FPdf.SetInformation(2, u"Again"), 1);
  ASSERT_EQ(FPdf.SaveToFile(Path("d.pdf")), 1);
  ExpectQpdfClean("d.pdf");
  // The file keeps its mode; a new one gets the mode any new file gets.
  namespace fs = std::filesystem;
  // Mode 640 is set after the first save, so the next save has to carry it over, even if it
  // replaces the file.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(PathOf("d.pdf"), mode);
  ASSERT_EQ(FPdf.SaveToFile(Path("d.pdf")), 1);
  EXPECT_EQ(fs::status(PathOf("d.pdf")).permissions(), mode);
  // A file made the ordinary way shows which mode the current umask gives, so no fixed mode is
  // assumed.
  std::ofstream(PathOf("plain.txt")) << "x";
  ASSERT_EQ(FPdf.SaveToFile(Path("new.pdf")), 1);
  EXPECT_EQ(fs::status(PathOf("new.pdf")).permissions(), fs::status(PathOf("plain.txt")).permissions());
  EXPECT_EQ(FPdf.SaveToFile(Path("no/such/folder/d.pdf")), 0);
  EXPECT_EQ(FPdf.LastErrorStr(), u"Could not open output file");
}

// ---- direct access

TEST_F(TxPDFTest, DirectAccessInformation)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfinfo"), "pdfinfo");
  MakePdf(PathOf("d.pdf"), {{"a", 300, 400}, {"b", 500, 600}});
  const int handle = FPdf.DAOpenFile(Path("d.pdf"), u"");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(FPdf.DAGetPageCount(handle), 2);
  // The page number is turned into a reference first, and the size calls take that reference. A
  // page number that doesn't exist gives 0.
  const int ref = FPdf.DAFindPage(handle, 2);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(FPdf.DAFindPage(handle, 3), 0);
  EXPECT_DOUBLE_EQ(FPdf.DAGetPageWidth(handle, ref), 500);
  EXPECT_DOUBLE_EQ(FPdf.DAGetPageHeight(handle, ref), 600);
  EXPECT_EQ(FPdf.DASetInformation(handle, u"Title", u"Caf\u00e9 \u20ac"), 1);
  // Keys are given without the slash. The refused call must not change the title, which the next
  // line reads back.
  EXPECT_EQ(FPdf.DASetInformation(handle, u"/Title", u"x"), 0);
  EXPECT_EQ(FPdf.DAGetInformation(handle, u"Title"), u"Caf\u00e9 \u20ac");
  ASSERT_EQ(FPdf.DASaveAsFile(handle, Path("out.pdf")), 1);
  EXPECT_EQ(FPdf.DACloseFile(handle), 1);
  // A closed handle is no longer valid, so the same question now gives 0.
  EXPECT_EQ(FPdf.DAGetPageCount(handle), 0);
  const auto info = RunTool("/usr/bin/pdfinfo " + Quoted(PathOf("out.pdf")) + " 2>&1").Output;
  EXPECT_NE(info.find("Title:           Caf\u00e9 \u20ac\n"), std::string::npos) << info;

  const int readOnly = FPdf.DAOpenFileReadOnly(Path("out.pdf"), u"");
  ASSERT_GT(readOnly, 0);
  EXPECT_EQ(FPdf.DAGetInformation(readOnly, u"Title"), u"Caf\u00e9 \u20ac");
  // A file opened read-only answers questions but refuses changes.
  EXPECT_EQ(FPdf.DASetInformation(readOnly, u"Title", u"x"), 0);
}

// ---- errors

TEST_F(TxPDFTest, ErrorTexts)
{
  EXPECT_EQ(FPdf.LoadFromFile(Path("missing.pdf"), u""), 0);
  EXPECT_EQ(FPdf.LastErrorStr(), u"File not found");
  EXPECT_EQ(FPdf.DAGetPageCount(0), 0);
  EXPECT_EQ(FPdf.LastErrorStr(), u"The specified FileHandle was invalid");
  // No file has been opened in this test, so 7 is as invalid as 0 and must give the same kind of
  // error.
  EXPECT_EQ(FPdf.DACloseFile(7), 0);
  EXPECT_EQ(FPdf.LastErrorCode(), pdfErrFileHandle);
}

// ErrorString is static, so neither a fixture nor a TxPDF is needed. A code without a text of its
// own is named by its number.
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
