// A real manual (Debian's libtasn1-doc, set in pdfTeX's Type 1 fonts) read
// through the importer and compared with poppler-utils' pdftotext.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "import/pdf/htPDFDocument.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using namespace qvx::testing;

constexpr char kManual[] = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

class PDFManual : public TTempFolderTest {};

TEST_F(PDFManual, LibtasnReadsAsPdftotextReadsIt)
{
  QVX_NEED_TOOL(std::filesystem::exists(kManual), kManual << " (libtasn1-doc)");
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftotext"), "pdftotext (poppler-utils)");
  QVX_NEED_TOOL(HaveTool("/usr/bin/python3"), "python3");
  std::ifstream file(kManual, std::ios::binary);
  TPDFDocument doc;
  qvx::TMemoryStream stream(RawByteString(std::istreambuf_iterator<char>(file), {}));
  doc.LoadFromStream(stream);
  std::ofstream(PathOf("ours.html"), std::ios::binary) << qvx::StringToUtf8(doc.GetHTML());
  ASSERT_EQ(RunTool("/usr/bin/pdftotext -enc UTF-8 " + Quoted(kManual) + " " + Quoted(PathOf("theirs.txt"))).ExitCode, 0);
  // The script answers "<pdftotext's words> <ours found in order> <bullets> <text elements with control codes>".
  const TToolResult compared = RunTool("/usr/bin/python3 " + Quoted(FixturePath("pdf/words_in_order.py")) + " " +
                                       Quoted(PathOf("ours.html")) + " " + Quoted(PathOf("theirs.txt")));
  ASSERT_EQ(compared.ExitCode, 0) << compared.Output;
  std::istringstream figures(compared.Output);
  long words = 0, inOrder = 0, bullets = 0, controls = -1;
  figures >> words >> inOrder >> bullets >> controls;
  ASSERT_GT(words, 10000) << compared.Output;
  EXPECT_GE(inOrder * 100, words * 95) << inOrder << " of " << words << " words in order";
  EXPECT_EQ(bullets, 38);
  EXPECT_EQ(controls, 0) << "text elements holding characters below U+0020";
}

}  // namespace
}  // namespace html
