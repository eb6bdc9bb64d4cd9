// The PDF importer over a 200-page text PDF (written here: one Flate content
// stream of 40 text lines per page, an outline entry per page), loaded from
// memory and converted to HTML and to text; ms per page in the per_page column,
// text runs per second in runs. And the style sheet of a page in 50 fonts that
// embed DejaVu Sans: the time to build their 50 web fonts.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

#include "html/image/htImage.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFFontFace.h"

namespace {

// Composes two PDF files as strings, numbered object by numbered object, and feeds them to the
// importer from memory. The builders fill a vector whose index is the object number, and PdfOf
// turns it into a file with its cross-reference table, so the references written inside the
// objects must agree with the indexes. One file is loaded and converted in full on each run, as
// HTML or as text. The other is loaded once, and only the writing of its font faces is timed.
constexpr int kPages = 200;
constexpr int kLines = 40;
constexpr int kFonts = 50;

std::string Deflate(const std::string& Data)
{
  // The buffer starts at the largest size the packed data can need. compress then sets size to the
  // bytes it really wrote, and the resize below cuts the rest off, so the stream's /Length is
  // exact.
  uLongf size = compressBound(static_cast<uLong>(Data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.data()),
           static_cast<uLong>(Data.size()));
  out.resize(size);
  return out;
}

// The file of numbered objects 1 onwards (objects[0] unused).
std::string PdfOf(const std::vector<std::string>& objects)
{
  // Object 1 must be the catalog, since the trailer names it as /Root. The header line is 9 bytes
  // long, so object 1 starts at offset 9.
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets(objects.size());
  for (std::size_t n = 1; n < objects.size(); ++n) {
    offsets[n] = pdf.size();
    pdf += std::to_string(n) + " 0 obj\n" + objects[n] + "\nendobj\n";
  }
  // Taken before the table is appended, because startxref must give the offset of the word xref
  // itself.
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size()) + "\n0000000000 65535 f \n";
  for (std::size_t n = 1; n < objects.size(); ++n) {
    std::string offset = std::to_string(offsets[n]);
    // A table entry is exactly 20 bytes, which lets a reader seek to it by number: offset 9
    // becomes 0000000009, followed by 10 bytes of generation, type and line end. The offset must
    // fit in ten digits.
    pdf += std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size()) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string TextPdf()
{
  // Objects 1 to 3 are the catalog, the page tree and the shared font. Page i then takes three
  // numbers from 4 + 3i: the page, its content stream and its outline entry, so the second page
  // has 7, 8 and 9.
  std::vector<std::string> objects(4 + 3 * kPages);
  std::string kids;
  for (int i = 0; i < kPages; ++i) {
    const int page = 4 + 3 * i;
    kids += std::to_string(page) + " 0 R ";
    // TL must come before the text, because the ' operator moves down by that leading before it
    // shows its string. The first line thus sits at 746 and the fortieth at 200, all on the 792
    // high page.
    std::string content = "BT /F1 11 Tf 72 760 Td 14 TL\n";
    for (int line = 0; line < kLines; ++line)
      content += "(Page " + std::to_string(i + 1) + ", line " + std::to_string(line + 1) +
                 ": the quick brown fox jumps over the lazy dog.) '\n";
    content += "ET";
    const std::string packed = Deflate(content);
    objects[page] = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) +
                    " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
    objects[page + 1] = "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                        packed + "\nendstream";
    // The entries form a chain through /Next: page + 5 is the outline entry of the following page,
    // as 6 leads to 9. The last entry has no /Next, which ends the chain.
    objects[page + 2] = "<< /Title (Page " + std::to_string(i + 1) + ") /Parent 1 0 R /Dest [" +
                        std::to_string(page) + " 0 R /Fit]" +
                        (i + 1 < kPages ? " /Next " + std::to_string(page + 5) + " 0 R" : "") + " >>";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines << /First 6 0 R >> >>";
  // The page size stands here once and the pages inherit it.
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
               " /MediaBox [0 0 612 792] >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return PdfOf(objects);
}

// One page that shows a line in each of kFonts TrueType fonts, each its own
// dictionary and its own copy of DejaVu Sans.
std::string FontsPdf()
{
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  const std::string program{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Font i takes three numbers from 5 + 3i: the font dictionary, its descriptor and its font file.
  // The first font has 5, 6 and 7.
  std::vector<std::string> objects(5 + 3 * kFonts);
  std::string fonts, content = "BT 11 TL 72 760 Td\n";
  for (int i = 0; i < kFonts; ++i) {
    const int font = 5 + 3 * i;
    const std::string name = "/F" + std::to_string(i);
    fonts += name + " " + std::to_string(font) + " 0 R ";
    // Selecting each font in the content makes the page use all of them, beyond listing them in
    // its resources.
    content += name + " 10 Tf (The quick brown fox jumps over the lazy dog 0123456789.) '\n";
    objects[font] = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                    "/FontDescriptor " + std::to_string(font + 1) + " 0 R >>";
    objects[font + 1] = "<< /Type /FontDescriptor /FontName /DejaVuSans /FontFile2 " + std::to_string(font + 2) + " 0 R >>";
    objects[font + 2] = "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
  }
  content += "ET";
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << " + fonts + ">> >> >>";
  objects[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  return PdfOf(objects);
}

void Convert(benchmark::State& state, bool Text)
{
  html::InitImageUnits();
  // Built on the first call and shared by the HTML and text benchmarks, which both run through
  // this function.
  static const std::string pdf = TextPdf();
  for (auto _ : state) {
    qvx::TMemoryStream stream(pdf);
    html::TPDFDocument doc;
    doc.SetTextOnly(Text);
    doc.LoadFromStream(stream);
    if (doc.PageCount() != kPages) state.SkipWithError("pages missing");
    benchmark::DoNotOptimize(Text ? doc.GetText({}).size() : doc.GetStyledHTML().size());
  }
  // The rate is pages per second, and kInvert turns it into seconds per page: one run in 0.4 s is
  // 500 pages a second, so 0.002 s a page.
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPages,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Each line is one text run.
  state.counters["runs"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPages * kLines,
                                              benchmark::Counter::kIsRate);
}

void BM_Pdf200PagesToHTML(benchmark::State& state)
{
  Convert(state, false);
}
BENCHMARK(BM_Pdf200PagesToHTML)->Unit(benchmark::kMillisecond);

void BM_Pdf200PagesToText(benchmark::State& state)
{
  Convert(state, true);
}
BENCHMARK(BM_Pdf200PagesToText)->Unit(benchmark::kMillisecond);

// The page is read once; each run builds its 50 fonts' faces afresh.
void BM_Pdf50EmbeddedWebFonts(benchmark::State& state)
{
  html::InitImageUnits();
  static const std::string pdf = FontsPdf();
  qvx::TMemoryStream stream(pdf);
  html::TPDFDocument doc;
  doc.LoadFromStream(stream);
  // Converted once outside the timed loop, and before the fonts are counted below.
  benchmark::DoNotOptimize(doc.GetPage(0).GetHTML().size());
  if (doc.Fonts.All().size() != kFonts) state.SkipWithError("fonts missing");
  for (auto _ : state) {
    // A new sheet for each run, so the length covers one set of 50 faces and does not grow from
    // run to run.
    html::TFastString sheet(1 << 20);
    for (const html::TPDFFont* font : doc.Fonts.All())
      if (!html::WritePDFFontFace(*font, sheet)) state.SkipWithError("a web font failed");
    benchmark::DoNotOptimize(sheet.TotalLength());
  }
}
BENCHMARK(BM_Pdf50EmbeddedWebFonts)->Unit(benchmark::kMillisecond);

}  // namespace
