// The DOCX importer reading the committed two-hundred-page document
// (tests/fixtures/office/pages200.docx, made by python3-docx: a heading per
// page, styled paragraphs with bold and italic runs, a table) into HTML with
// its style text, and as text: ms and pages/s. And a 2,000-row table whose first
// two columns merge vertically in runs of ten rows: ms and rows/s. And a
// document of 100 inline pictures, each cropped, rotated and embedded: ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Common/xStreams.h"
#include "import/htDOCXClasses.h"
#include "import/htDOCXDocument.h"
#include "support/StoredZip.h"

namespace {

std::string ReadFixture(const char* Name)
{
  std::ifstream in(std::string(QVX_BENCH_FIXTURES) + "/" + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pages of the document: one more than its page breaks.
int PageCount(const std::string& File)
{
  html::TDOCXDocument doc;
  doc.LoadFromBytes(File);
  int pages = 1;
  doc.MainPart->XPath(u"//w:br", [&pages](html::THtNode* node, bool&) {
    if (node->GetAttribute(u"w:type") == u"page") ++pages;
  });
  return pages;
}

void ReportPages(benchmark::State& state, int pages)
{
  if (pages < 200) state.SkipWithError("the document has fewer than 200 pages");
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_DocxToHtml(benchmark::State& state)
{
  html::RegisterDOCXElementClasses();
  const std::string file = ReadFixture("office/pages200.docx");
  const int pages = PageCount(file);
  for (auto _ : state) {
    html::TDOCXDocument doc;
    doc.LoadFromBytes(file);
    const qvx::String html = doc.GetStyledHTML();
    benchmark::DoNotOptimize(html.data());
  }
  ReportPages(state, pages);
}
BENCHMARK(BM_DocxToHtml)->Unit(benchmark::kMillisecond);

void BM_DocxToText(benchmark::State& state)
{
  const std::string file = ReadFixture("office/pages200.docx");
  const int pages = PageCount(file);
  std::size_t characters = 0;
  for (auto _ : state) {
    qvx::TMemoryStream stream(file);
    characters = html::OfficeDocumentClass<html::TDOCXDocument>().StreamtoText(stream, {}).size();
    benchmark::DoNotOptimize(characters);
  }
  if (characters < 100000) state.SkipWithError("the document read too little text");
  ReportPages(state, pages);
}
BENCHMARK(BM_DocxToText)->Unit(benchmark::kMillisecond);

// A table of Rows rows and four columns; the first two columns restart a
// vertical merge every ten rows and continue it in the others.
std::string MergedTablePackage(int Rows)
{
  std::string rows;
  for (int r = 0; r < Rows; ++r) {
    const std::string merge = r % 10 == 0 ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
    rows += "<w:tr>";
    for (int c = 0; c < 4; ++c)
      rows += "<w:tc><w:tcPr>" + (c < 2 ? merge : std::string()) + "</w:tcPr><w:p><w:r><w:t>r" +
              std::to_string(r) + "c" + std::to_string(c) + "</w:t></w:r></w:p></w:tc>";
    rows += "</w:tr>";
  }
  return qvx::testing::StoredZip(
      {{"word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                             "<w:body><w:tbl><w:tblGrid/>" + rows + "</w:tbl></w:body></w:document>"}});
}

void BM_DocxMergedTableToHtml(benchmark::State& state)
{
  html::RegisterDOCXElementClasses();
  constexpr int kRows = 2000;
  const std::string file = MergedTablePackage(kRows);
  for (auto _ : state) {
    html::TDOCXDocument doc;
    doc.LoadFromBytes(file);
    const qvx::String html = doc.GetStyledHTML();
    if (html.find(u"rowspan=\"10\"") == qvx::String::npos) state.SkipWithError("the merges were not written");
    benchmark::DoNotOptimize(html.data());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocxMergedTableToHtml)->Unit(benchmark::kMillisecond);

// Pictures inline drawings, each naming its own 64 KiB picture part.
std::string PicturesPackage(int Pictures)
{
  std::string body, rels;
  std::vector<std::pair<std::string, std::string>> parts;
  const std::string picture = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(65536, 'p');
  for (int i = 0; i < Pictures; ++i) {
    const std::string id = "rId" + std::to_string(i);
    rels += "<Relationship Id=\"" + id + "\" Target=\"media/p" + std::to_string(i) + ".png\"/>";
    parts.emplace_back("word/media/p" + std::to_string(i) + ".png", picture);
    body += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"952500\"/><a:graphic><a:graphicData>"
            "<pic:pic><pic:blipFill><a:blip r:embed=\"" + id + "\"/><a:srcRect l=\"10000\" r=\"10000\"/>"
            "</pic:blipFill><pic:spPr><a:xfrm rot=\"2700000\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" "
            "cy=\"952500\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic></a:graphicData></a:graphic>"
            "</wp:inline></w:drawing></w:r></w:p>";
  }
  parts.emplace_back("word/_rels/document.xml.rels", "<Relationships>" + rels + "</Relationships>");
  parts.emplace_back("word/document.xml",
                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                     "<w:body>" + body + "</w:body></w:document>");
  return qvx::testing::StoredZip(parts);
}

void BM_DocxPicturesToHtml(benchmark::State& state)
{
  html::RegisterDOCXElementClasses();
  constexpr int kPictures = 100;
  const std::string file = PicturesPackage(kPictures);
  for (auto _ : state) {
    html::TDOCXDocument doc;
    doc.LoadFromBytes(file);
    const qvx::String html = doc.GetStyledHTML();
    std::size_t images = 0;
    for (auto at = html.find(u"<img "); at != qvx::String::npos; at = html.find(u"<img ", at + 1)) ++images;
    if (images != kPictures) state.SkipWithError("not every picture was written");
    benchmark::DoNotOptimize(html.data());
  }
}
BENCHMARK(BM_DocxPicturesToHtml)->Unit(benchmark::kMillisecond);

}  // namespace
