#include "Converter/Core/Formats/PDF/PDFFileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/cmPDFProp.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "support/PdfFixtures.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;
using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PDFFileUtilsTest : public testing::TTempFolderTest {
protected:
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }

  std::string PdfInfo(const char* name) const
  {
    return RunTool("/usr/bin/pdfinfo " + Quoted(PathOf(name)) + " 2>&1").Output;
  }

  // The names in the test folder.
  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FFolder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// ---- document information

TEST_F(PDFFileUtilsTest, InformationIsWrittenInPlace)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfinfo"), "pdfinfo");
  MakePdf(PathOf("plain.pdf"), TextPages("A", 1));
  WritePDFFileInformation(Path("plain.pdf"), nullptr, false);
  std::string info = PdfInfo("plain.pdf");
  EXPECT_NE(info.find("Creator:         nestwick\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Vantrel\n"), std::string::npos) << info;

  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
  TPDFInfoProperties props;
  props.Title = u"Café €";
  props.Author = u"Ann Example";
  props.Producer.clear();
  WritePDFFileInformation(Path("doc.pdf"), &props, true);
  info = PdfInfo("doc.pdf");
  EXPECT_NE(info.find("Title:           Café €\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Ann Example\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Vantrel\n"), std::string::npos) << info;
  // The options' own Creator ("Vantrel" unless changed) wins over the program's name.
  EXPECT_NE(info.find("Creator:         Vantrel\n"), std::string::npos) << info;
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc.pdf", "plain.pdf"}));
}

TEST_F(PDFFileUtilsTest, LargeFileKeepsItsInformation)
{
  // 2 MB of noise in a stream, so the file stays that large whatever the writer compresses.
  std::mt19937 random(7);
  std::string noise(2 * 1024 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  MakePdf(PathOf("big.pdf"), TextPages("A", 1), [&](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    pages[0].replaceKey("/PieceInfo", QPDFObjectHandle::newStream(&pdf, noise));
  });
  const std::string before = ReadAll(PathOf("big.pdf"));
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
  WritePDFFileInformation(Path("doc.pdf"), nullptr, false);
  EXPECT_EQ(ReadAll(PathOf("doc.pdf")), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc.pdf", "doc.pdf~"}));
}

TEST_F(PDFFileUtilsTest, TakenTemporaryNameIsNotOverwritten)
{
  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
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
  const std::function<void(int, int)> walk = [&](int id, int depth) {
    for (; id; id = pdf.GetNextOutline(id)) {
      seen.push_back(std::to_string(depth) + " " + StringToUtf8(pdf.OutlineTitle(id)) + " p" +
                     std::to_string(pdf.GetOutlinePage(id)));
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
    TxPDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(Path("v14.pdf"), u""), 1);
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
  for (const char16_t* same : {u"1.4", u"1", u"1.x"}) {
    EXPECT_EQ(pdf.SetVersion(same), 0) << StringToUtf8(same);
    EXPECT_EQ(pdf.SelectedDocument(), loaded);
  }
  ASSERT_EQ(pdf.SetVersion(u"1.6"), 1);
  EXPECT_NE(pdf.SelectedDocument(), loaded);
  EXPECT_EQ(pdf.GetDocumentID(2), 0) << "the old document is removed";
  ASSERT_EQ(pdf.SaveToFile(Path("v16.pdf")), 1);
  EXPECT_EQ(ReadAll(PathOf("v16.pdf")).substr(0, 8), "%PDF-1.6");
  TxPDF check;
  ASSERT_EQ(check.LoadFromFile(Path("v16.pdf"), u""), 1);
  EXPECT_EQ(check.PageCount(), 3);
  EXPECT_EQ(OutlineWalk(check), outlines);
}

}  // namespace
}  // namespace qvx
