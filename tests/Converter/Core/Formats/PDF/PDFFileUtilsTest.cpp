/*
 * Checks the file-level PDF helpers and related TxPDF calls: writing document information in
 * place, changing the version, splitting by size, encrypting, linearizing and turning pages into
 * pictures. A test builds its source in a temporary folder, runs the operation, and judges the
 * result with command-line tools or by loading it again. Several tests also compare the folder
 * listing, because rewriting and splitting go through temporary names that must not stay behind.
 * The tests for non-searchable copies extend the first fixture and set up the pdf units once
 * before they run.
 */
#include "Converter/Core/Formats/PDF/PDFFileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/Formats/PDF/PDFRender.h"
#include "Converter/Core/Formats/PDF/PDFSecurity.h"
#include "FolderFiles.h"
#include "PngImage.h"
#include "pdf/pdfUnits.h"
#include "support/PdfFixtures.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;
using testing::MakePdf;
using testing::ReadAll;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

class PDFFileUtilsTest : public testing::TTempFolderTest {
protected:
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }

  std::string PdfInfo(const char* name) const
  {
    return RunTool("/usr/bin/pdfinfo " + Quoted(PathOf(name)) + " 2>&1").Output;
  }

  // The names in the test folder.
  std::vector<std::string> Names() const { return testing::NamesIn(FFolder); }
};

// ---- document information

TEST_F(PDFFileUtilsTest, InformationIsWrittenInPlace)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfinfo"), "pdfinfo");
  MakePdf(PathOf("plain.pdf"), TextPages("A", 1));
  // With null properties the Creator must be "nestwick", while the call with properties further
  // down must give "Vantrel".
  WritePDFFileInformation(Path("plain.pdf"), nullptr, false);
  std::string info = PdfInfo("plain.pdf");
  EXPECT_NE(info.find("Creator:         nestwick\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Vantrel\n"), std::string::npos) << info;

  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
  TPDFInfoProperties props;
  props.Title = u"Café €";
  props.Author = u"Ann Example";
  // A cleared Producer must still be written as Vantrel, not left blank.
  props.Producer.clear();
  WritePDFFileInformation(Path("doc.pdf"), &props, true);
  info = PdfInfo("doc.pdf");
  EXPECT_NE(info.find("Title:           Café €\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Ann Example\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Vantrel\n"), std::string::npos) << info;
  // The options' own Creator ("Vantrel" unless changed) wins over the program's name.
  EXPECT_NE(info.find("Creator:         Vantrel\n"), std::string::npos) << info;
  // The full listing also shows that neither rewrite left a temporary file beside the documents.
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc.pdf", "plain.pdf"}));
}

// A file of more than 2,000,000 bytes must stay the same byte for byte, unlike the small files
// above, whose information is rewritten.
TEST_F(PDFFileUtilsTest, LargeFileKeepsItsInformation)
{
  // 2 MB of noise in a stream, so the file stays that large whatever the writer compresses.
  std::mt19937 random(7);
  std::string noise(2 * 1024 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // Hanging the stream on the page under /PieceInfo keeps it referenced, so a writer that drops
  // unreachable objects still carries it along.
  MakePdf(PathOf("big.pdf"), TextPages("A", 1), [&](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    pages[0].replaceKey("/PieceInfo", QPDFObjectHandle::newStream(&pdf, noise));
  });
  const std::string before = ReadAll(PathOf("big.pdf"));
  // If the fixture came out smaller, the comparison below would no longer be about a large file,
  // so the test stops here.
  ASSERT_GT(before.size(), 2000000u);
  WritePDFFileInformation(Path("big.pdf"), nullptr, false);
  EXPECT_EQ(ReadAll(PathOf("big.pdf")), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.pdf"}));
}

TEST_F(PDFFileUtilsTest, FailedRewriteBringsTheFileBack)
{
  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
  const std::string before = ReadAll(PathOf("doc.pdf"));
  // A folder where the rewritten file should appear: the save cannot land.
  fs::create_directory(PathOf("doc.pdf~"));
  // The failure must not cost the document: its old bytes have to be back under doc.pdf, and the
  // blocking folder is the only other name left.
  WritePDFFileInformation(Path("doc.pdf"), nullptr, false);
  EXPECT_EQ(ReadAll(PathOf("doc.pdf")), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc.pdf", "doc.pdf~"}));
}

TEST_F(PDFFileUtilsTest, TakenTemporaryNameIsNotOverwritten)
{
  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
  // This name is already in use before the call. Its content must survive and no further name may
  // appear, whether or not the information gets written.
  std::ofstream(PathOf("doc.pdf~~")) << "keep";
  WritePDFFileInformation(Path("doc.pdf"), nullptr, false);
  EXPECT_EQ(ReadAll(PathOf("doc.pdf~~")), "keep");
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc.pdf", "doc.pdf~~"}));
}

// ---- version

// Each outline with its depth and page, in walk order.
std::vector<std::string> OutlineWalk(TxPDF& pdf)
{
  std::vector<std::string> seen;
  // The lambda calls itself by name, which needs a std::function declared beforehand. The loop
  // follows siblings and the recursion follows children, and an id of 0 ends both.
  const std::function<void(int, int)> walk = [&](int id, int depth) {
    for (; id; id = pdf.GetNextOutline(id)) {
      seen.push_back(std::to_string(depth) + " " + StringToUtf8(pdf.OutlineTitle(id)) + " p" +
                     std::to_string(pdf.GetOutlinePage(id)));
      // Children are visited before the next sibling, so the outlines built in the test below give
      // "0 Top p1", "1 Middle p2", then the deep one at depth 2, and "0 Second p3" last.
      walk(pdf.GetFirstChildOutline(id), depth + 1);
    }
  };
  walk(pdf.GetFirstOutline(), 0);
  return seen;
}

TEST_F(PDFFileUtilsTest, SetVersionKeepsPagesAndOutlines)
{
  MakePdf(PathOf("v14.pdf"), TextPages("P", 3), {}, "1.4");
  {
    // The inner scope destroys this document before the saved file is loaded again, so the walk
    // below reads only what reached the disk.
    TxPDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(Path("v14.pdf"), u""), 1);
    // The first argument is the parent's id, with 0 for the top level, and pages count from 1.
    // Three nested levels and a second top-level entry show whether both children and siblings
    // survive.
    const int top = pdf.NewOutline(0, u"Top", 1, 800);
    const int middle = pdf.NewOutline(top, u"Middle", 2, 800);
    pdf.NewOutline(middle, u"Deep “é”", 3, 800);
    pdf.NewOutline(0, u"Second", 3, 800);
    ASSERT_EQ(pdf.SaveToFile(Path("v14.pdf")), 1);
  }
  TxPDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(Path("v14.pdf"), u""), 1);
  const std::vector<std::string> outlines = OutlineWalk(pdf);
  ASSERT_EQ(outlines.size(), 4u);
  const int loaded = pdf.SelectedDocument();
  // "1.4" is the version the file already has, while "1" and "1.x" are not complete version
  // numbers. All three must return 0 and keep the same document selected.
  for (const char16_t* same : {u"1.4", u"1", u"1.x"}) {
    EXPECT_EQ(pdf.SetVersion(same), 0) << StringToUtf8(same);
    EXPECT_EQ(pdf.SelectedDocument(), loaded);
  }
  ASSERT_EQ(pdf.SetVersion(u"1.6"), 1);
  // A real change puts a new document in place of the old one, so a document id taken before
  // SetVersion must not be used afterwards.
  EXPECT_NE(pdf.SelectedDocument(), loaded);
  EXPECT_EQ(pdf.GetDocumentID(2), 0) << "the old document is removed";
  ASSERT_EQ(pdf.SaveToFile(Path("v16.pdf")), 1);
  // The eight characters compared are the whole header, so this reads the version from the saved
  // bytes and not from what the object reports.
  EXPECT_EQ(ReadAll(PathOf("v16.pdf")).substr(0, 8), "%PDF-1.6");
  TxPDF check;
  ASSERT_EQ(check.LoadFromFile(Path("v16.pdf"), u""), 1);
  EXPECT_EQ(check.PageCount(), 3);
  EXPECT_EQ(OutlineWalk(check), outlines);
}

// ---- splitting

// Pages of about 20 kB each: noise that no compression shrinks.
void MakeHeavyPdf(const std::string& path, int pages)
{
  MakePdf(path, TextPages("P", pages), [](QPDF& pdf, std::vector<QPDFObjectHandle>& objects) {
    std::mt19937 random(11);
    // One generator runs on through all pages, so each stream differs and identical data can't be
    // merged to shrink the file.
    for (QPDFObjectHandle& page : objects) {
      std::string noise(20000, '\0');
      for (char& c : noise) c = static_cast<char>(random());
      page.replaceKey("/PieceInfo", QPDFObjectHandle::newStream(&pdf, noise));
    }
  });
}

int PagesOf(const std::string& path)
{
  TxPDF pdf;
  // A file that is missing or can't be loaded gives -1, which no expected page count equals, so
  // callers need no separate check.
  return pdf.LoadFromFile(Utf8ToString(path), u"") ? pdf.PageCount() : -1;
}

TEST_F(PDFFileUtilsTest, SplitBelowTheLimitMovesTheFile)
{
  fs::create_directory(PathOf("out"));
  MakePdf(PathOf("small.pdf"), TextPages("A", 2));
  // The limit of 1 << 20 is 1,048,576 bytes, far above two pages of text. The source is moved to
  // the target name, so it must be gone afterwards, whereas a real split leaves its source in
  // place.
  EXPECT_TRUE(SplitPDFFileBySize(Path("small.pdf"), Path("out/X.pdf"), 1 << 20));
  EXPECT_FALSE(fs::exists(PathOf("small.pdf")));
  EXPECT_EQ(PagesOf(PathOf("out/X.pdf")), 2);
}

TEST_F(PDFFileUtilsTest, SplitPutsAnOversizedPageAlone)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("s.pdf"), TextPages("Page", 3));
  // No page fits into 10 bytes, so the limit has to give way and each page gets a file of its own.
  // The folder "parts" doesn't exist yet, so the call must create it.
  ASSERT_TRUE(SplitPDFFileBySize(Path("s.pdf"), Path("parts/X.pdf"), 10));
  EXPECT_EQ(Names(), (std::vector<std::string>{"parts", "s.pdf"}));
  std::vector<std::string> parts;
  for (const auto& entry : fs::directory_iterator(PathOf("parts"))) parts.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(parts, (std::vector<std::string>{"X 1-1.pdf", "X 2-2.pdf", "X 3-3.pdf"}));
  EXPECT_EQ(PagesOf(PathOf("parts/X 1-1.pdf")), 1);
  const std::string text = RunTool("/usr/bin/pdftotext " + Quoted(PathOf("parts/X 1-1.pdf")) + " - 2>&1").Output;
  EXPECT_NE(text.find("Page1"), std::string::npos) << text;
}

TEST_F(PDFFileUtilsTest, SplitKeepsPartsWithinTheLimit)
{
  MakeHeavyPdf(PathOf("ten.pdf"), 10);
  TxPDF pdf;
  ASSERT_EQ(pdf.ExtractFilePagesEx(Path("ten.pdf"), u"", Path("three.pdf"), u"1-3"), 1);
  // The limit is measured, not guessed: three pages of about 20,000 bytes each, plus 2,000 bytes
  // of slack. A fourth page would add about 20,000 more, so a part holds at most three pages and
  // ten pages need at least four parts.
  const std::int64_t limit = static_cast<std::int64_t>(fs::file_size(PathOf("three.pdf"))) + 2000;
  // If it stayed, three.pdf would be listed among the parts and fail the name pattern in the loop.
  fs::remove(PathOf("three.pdf"));
  ASSERT_TRUE(SplitPDFFileBySize(Path("ten.pdf"), Path("X.pdf"), limit));
  int total = 0;
  int next = 1;
  std::vector<std::string> names = Names();
  // The order is by the number after "X ", because plain text order would put "X 10-10.pdf" before
  // "X 4-6.pdf". For ten.pdf the text at that position is no number, so it counts as 0 and comes
  // first.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str() + 2) < std::atoi(b.c_str() + 2);
  });
  for (const std::string& name : names) {
    if (name == "ten.pdf") continue;
    int first = 0, last = 0;
    ASSERT_EQ(std::sscanf(name.c_str(), "X %d-%d.pdf", &first, &last), 2) << name;
    // Each part must begin right after the last page of the one before: after "X 1-3.pdf" next is
    // 4. A gap or an overlap fails here.
    EXPECT_EQ(first, next) << name;
    const int pages = PagesOf(PathOf(name.c_str()));
    EXPECT_EQ(pages, last - first + 1) << name;
    // Only parts of several pages must respect the limit, since a single page can't be divided
    // further.
    if (pages > 1) {
      EXPECT_LE(static_cast<std::int64_t>(fs::file_size(PathOf(name.c_str()))), limit) << name;
    }
    total += pages;
    next = last + 1;
  }
  EXPECT_EQ(total, 10);
  EXPECT_GE(names.size(), 4u) << "three pages to a part";
  EXPECT_FALSE(fs::exists(PathOf("X tmp.pdf")));
  EXPECT_FALSE(fs::exists(PathOf("X tmp_prev.pdf")));
}

// ---- encryption and linearization

TEST_F(PDFFileUtilsTest, EncryptFileWithAes128AndPrintOnly)
{
  MakePdf(PathOf("a.pdf"), TextPages("A", 1));
  TxPDF pdf;
  // Only the first flag is set. In the output checked below it allows printing at low resolution,
  // while high resolution, extraction and modification stay refused.
  const int printOnly = TxPDF::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(pdf.EncryptFile(Path("a.pdf"), Path("e.pdf"), u"owner", u"user", 2, printOnly), 1);
  const auto shown = RunTool("/usr/bin/qpdf --password=user --show-encryption " + Quoted(PathOf("e.pdf")) + " 2>&1");
  EXPECT_EQ(shown.ExitCode, 0) << shown.Output;
  EXPECT_NE(shown.Output.find("R = 4"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("stream encryption method: AESv2"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("print low resolution: allowed"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("print high resolution: not allowed"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("extract for any purpose: not allowed"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("modify other: not allowed"), std::string::npos) << shown.Output;
  TxPDF reader;
  EXPECT_EQ(reader.LoadFromFile(Path("e.pdf"), u"user"), 1);
  EXPECT_EQ(reader.PageCount(), 1);
  // The reader already holds this file from the correct password, and that must not let a wrong
  // one succeed.
  EXPECT_EQ(reader.LoadFromFile(Path("e.pdf"), u"wrong"), 0);
}

TEST_F(PDFFileUtilsTest, StrengthOutsideZeroToThreeIsRefused)
{
  MakePdf(PathOf("a.pdf"), TextPages("A", 1));
  // These are the nearest values on either side of the valid range 0 to 3.
  for (const int strength : {-1, 4}) {
    TxPDF pdf;
    EXPECT_EQ(pdf.EncryptFile(Path("a.pdf"), Path("e.pdf"), u"o", u"u", strength, 0), 0);
    EXPECT_EQ(pdf.LastErrorStr(), u"The Strength parameter was invalid");
    // A document is loaded first so that Encrypt is refused for its strength and not for want of a
    // document.
    ASSERT_EQ(pdf.LoadFromFile(Path("a.pdf"), u""), 1);
    EXPECT_EQ(pdf.Encrypt(u"o", u"u", strength, 0), 0);
    EXPECT_EQ(pdf.LastErrorStr(), u"The Strength parameter was invalid");
  }
  EXPECT_FALSE(fs::exists(PathOf("e.pdf")));
}

TEST_F(PDFFileUtilsTest, EachStrengthEncryptsTheSavedDocument)
{
  struct TCase {
    int Strength;
    const char* Shown;
  };
  MakePdf(PathOf("a.pdf"), TextPages("A", 1));
  // The strengths 0, 1, 2 and 3 must give the security handler revisions 2, 3, 4 and 6 that qpdf
  // prints. Each pass writes over the same e.pdf.
  for (const TCase c : {TCase{0, "R = 2"}, TCase{1, "R = 3"}, TCase{2, "R = 4"}, TCase{3, "R = 6"}}) {
    TxPDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(Path("a.pdf"), u""), 1);
    // The empty user password lets qpdf read the file below without being given one.
    ASSERT_EQ(pdf.Encrypt(u"owner", u"", c.Strength, pdfPermAll), 1);
    ASSERT_EQ(pdf.SaveToFile(Path("e.pdf")), 1);
    const auto shown = RunTool("/usr/bin/qpdf --show-encryption " + Quoted(PathOf("e.pdf")) + " 2>&1");
    EXPECT_NE(shown.Output.find(c.Shown), std::string::npos) << c.Strength << shown.Output;
  }
}

TEST_F(PDFFileUtilsTest, LinearizedFilePassesTheCheck)
{
  MakePdf(PathOf("a.pdf"), TextPages("A", 3));
  TxPDF pdf;
  ASSERT_EQ(pdf.LinearizeFile(Path("a.pdf"), u"", Path("l.pdf")), 1);
  const auto check = RunTool("/usr/bin/qpdf --check-linearization " + Quoted(PathOf("l.pdf")) + " 2>&1");
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_NE(check.Output.find("no linearization errors"), std::string::npos) << check.Output;
  // A missing source is reported by a return value of 0 and an error text, not by an exception.
  EXPECT_EQ(pdf.LinearizeFile(Path("missing.pdf"), u"", Path("l2.pdf")), 0);
  EXPECT_EQ(pdf.LastErrorStr(), u"File not found");
}

// ---- non-searchable copies

class NonSearchableTest : public PDFFileUtilsTest {
protected:
  // googletest calls this once before the first test of the suite, so the pdf units are ready
  // before any page is turned into a picture.
  static void SetUpTestSuite() { pdf::InitPdfUnits(); }

  // An A4 text page and a 300 x 400 pt one turned by /Rotate.
  void MakeSource(const char* name) const
  {
    std::vector<testing::TFixturePage> pages = TextPages("Searchable", 2);
    pages[1].Width = 300;
    pages[1].Height = 400;
    // Turned by 90 degrees, the 300 x 400 page is seen as 400 x 300. That exposes a copy that
    // ignores the rotation or applies it a second time.
    pages[1].Rotate = 90;
    MakePdf(PathOf(name), pages);
  }

  std::string Tool(const std::string& command, const char* name) const
  {
    return RunTool(command + " " + Quoted(PathOf(name)) + " 2>&1").Output;
  }

  // Each page's visible size as pdfinfo reports it (its size turned by its rotation).
  std::vector<std::string> PageSizes(const char* name) const
  {
    std::vector<std::string> sizes;
    // Given a page range, pdfinfo prints size and rotation for each page; 99 is simply more pages
    // than these files have.
    std::istringstream lines(Tool("/usr/bin/pdfinfo -f 1 -l 99", name));
    for (std::string line; std::getline(lines, line);) {
      double width = 0, height = 0;
      int page = 0, rotation = 0;
      // A blank in a sscanf pattern matches any run of spaces, so padded columns don't matter. The
      // rotation line comes after the size line of the same page, so it concerns the last entry.
      // At 90 or 270 degrees the two halves around " x " are swapped: "300.000000 x 400.000000"
      // becomes "400.000000 x 300.000000".
      if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &width, &height) == 3)
        sizes.push_back(std::to_string(width) + " x " + std::to_string(height));
      else if (std::sscanf(line.c_str(), "Page %d rot: %d", &page, &rotation) == 2 && rotation % 180 &&
               page == static_cast<int>(sizes.size()))
        sizes.back() = sizes.back().substr(sizes.back().find(" x ") + 3) + " x " +
                       sizes.back().substr(0, sizes.back().find(" x "));
    }
    return sizes;
  }

  void ExpectNoTextNoFonts(const char* name) const
  {
    const std::string extracted = RunTool("/usr/bin/pdftotext -q " + Quoted(PathOf(name)) + " -").Output;
    // Blanks, line ends and the form feeds that pdftotext puts after pages are no text, so only
    // other characters count as a failure.
    EXPECT_EQ(extracted.find_first_not_of(" \n\f"), std::string::npos) << extracted;
    const std::string fonts = Tool("/usr/bin/pdffonts", name);
    // The two header lines only.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2) << fonts;
  }

  // pdftoppm pictures of page 1 and 2 of both files differ by little on average.
  void ExpectPagesLookAlike(const char* source, const char* copy) const
  {
    for (const char* page : {"1", "2"}) {
      const std::vector<testing::TRgbImage> images = {Ppm(source, page), Ppm(copy, page)};
      // Both dimensions must agree before the loop, which indexes the second picture by the length
      // of the first.
      ASSERT_EQ(images[0].Width, images[1].Width) << page;
      ASSERT_EQ(images[0].Height, images[1].Height) << page;
      long long difference = 0;
      for (std::size_t i = 0; i < images[0].Pixels.size(); ++i)
        difference += std::abs(images[0].Pixels[i] - images[1].Pixels[i]);
      // The mean difference per pixel value is limited instead of asking for equality, since a
      // page shown from a picture can't be expected to match the drawn original exactly.
      EXPECT_LT(static_cast<double>(difference) / static_cast<double>(images[0].Pixels.size()), 4.0) << page;
    }
  }

  testing::TRgbImage Ppm(const char* name, const char* page) const
  {
    const std::string out = PathOf("ppm");
    // With -singlefile pdftoppm adds no page number, so the result is always ppm.ppm. The next
    // call writes over it, which is why the picture is read into memory at once.
    RunTool(std::string("/usr/bin/pdftoppm -r 50 -singlefile -f ") + page + " -l " + page + " " +
            Quoted(PathOf(name)) + " " + Quoted(out));
    return testing::ReadPpm(out + ".ppm");
  }
};

TEST_F(NonSearchableTest, CopyHasPicturesOnlyOfTheSameSize)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdffonts") && testing::HaveTool("/usr/bin/pdftoppm"), "poppler-utils");
  MakeSource("src.pdf");
  const std::vector<std::string> sizes = PageSizes("src.pdf");
  // The source sizes are pinned first, so the later comparison can't succeed on two equally wrong
  // lists.
  ASSERT_EQ(sizes, (std::vector<std::string>{"595.280000 x 841.890000", "400.000000 x 300.000000"}));
  // The source must contain text that can be extracted, or finding none in the copy would prove
  // nothing.
  ASSERT_NE(RunTool("/usr/bin/pdftotext -q " + Quoted(PathOf("src.pdf")) + " -").Output.find("Searchable1"),
            std::string::npos);
  ASSERT_TRUE(MakePDFFileNonSearchable(Path("src.pdf"), Path("copy.pdf")));
  ExpectNoTextNoFonts("copy.pdf");
  EXPECT_EQ(PageSizes("copy.pdf"), sizes);
  ExpectPagesLookAlike("src.pdf", "copy.pdf");

  // Over the source itself.
  fs::copy_file(PathOf("src.pdf"), PathOf("same.pdf"));
  ASSERT_TRUE(MakePDFFileNonSearchable(Path("same.pdf"), Path("same.pdf")));
  ExpectNoTextNoFonts("same.pdf");
  EXPECT_EQ(PageSizes("same.pdf"), sizes);
  EXPECT_FALSE(MakePDFFileNonSearchable(Path("missing.pdf"), Path("none.pdf")));
  EXPECT_FALSE(fs::exists(PathOf("none.pdf")));
}

TEST_F(NonSearchableTest, LoadedDocumentIsReplaced)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdffonts"), "poppler-utils");
  MakeSource("src.pdf");
  TxPDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(Path("src.pdf"), u""), 1);
  // Like SetVersion, the call replaces the loaded document: the selected id changes and a second
  // document must not remain.
  const int loaded = pdf.SelectedDocument();
  ASSERT_EQ(pdf.MakeNonSearchable(), 1);
  EXPECT_NE(pdf.SelectedDocument(), loaded);
  EXPECT_EQ(pdf.GetDocumentID(2), 0);
  EXPECT_EQ(pdf.PageCount(), 2);
  ASSERT_EQ(pdf.SaveToFile(Path("copy.pdf")), 1);
  ExpectNoTextNoFonts("copy.pdf");
  EXPECT_EQ(PageSizes("copy.pdf"), PageSizes("src.pdf"));
}

TEST_F(NonSearchableTest, HugePageStaysWithinThePixelCap)
{
  // A square of 14400 points measures 200 inches a side. Even at one pixel per point it would need
  // 207,360,000 pixels.
  MakePdf(PathOf("huge.pdf"), {{"Big", 14400, 14400, 0}});
  ASSERT_TRUE(MakePDFFileNonSearchable(Path("huge.pdf"), Path("copy.pdf")));
  QPDF copy;
  copy.processFile(PathOf("copy.pdf").c_str());
  int images = 0;
  for (QPDFObjectHandle& object : copy.getAllObjects()) {
    // The stream test must come first, because getDict is meant for streams only.
    if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
    ++images;
    const double pixels = static_cast<double>(object.getDict().getKey("/Width").getIntValue()) *
                          static_cast<double>(object.getDict().getKey("/Height").getIntValue());
    EXPECT_LE(pixels, kMaxRenderPixels);
    // The lower bound keeps the page from being shrunk more than the cap requires, so the picture
    // must use over nine tenths of the permitted pixels.
    EXPECT_GT(pixels, kMaxRenderPixels * 0.9);
  }
  // One page gives one image, and the count also proves that the checks in the loop ran at all.
  EXPECT_EQ(images, 1);
}

}  // namespace
}  // namespace qvx
