// A native RTF message body of about 2 MB (styled paragraphs, links,
// bookmarks, tabs and page breaks) read into a rich-text document through the
// builder, and converted whole to the HTML page through the mail reader's
// seam as a message view asks for it; bytes per second and peak RSS. A second
// body of 50 tables of 20 × 6 cells goes the same way to the page, and a third
// of 500,000 one-letter paragraphs, bold and plain by turns (about 3.7 MB),
// whose page must stay within 8 characters a byte + 64 Ki.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "Common/xStreams.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "richtext/RVRtfBody.h"
#include "richtext/CRVData.h"
#include "richtext/RVRTFReaderProps.h"

using namespace richtext;

namespace {

const char kHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                       "{\\f1\\froman\\fcharset204 Times New Roman Cyr;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\paperw11906\\margl1800";

const std::string& Body()
{
  static const std::string body = [] {
    std::string rtf = kHeader;
    int n = 0;
    while (rtf.size() < 2 * 1024 * 1024) {
      ++n;
      rtf += "{\\*\\bkmkstart p" + std::to_string(n) + "}\\pard\\f0\\fs22 Paragraph " + std::to_string(n) +
             " of the message with {\\b bold}, {\\i\\cf1 red italic}\\tab and \\'e4\\'f6\\'fc bytes, "
             "{\\field{\\*\\fldinst HYPERLINK \"https://example.com/page?id=" + std::to_string(n) +
             "\" \\\\o \"tip\"}{\\fldrslt{\\ul\\cf2 a link}}}.\\par\n";
      if (n % 7 == 0) rtf += "{\\f1 \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?}\\par\n";
      if (n % 50 == 0) rtf += "\\page\n";
    }
    rtf += "}";
    return rtf;
  }();
  return body;
}

void BM_RtfBodyRead(benchmark::State& state)
{
  const std::string& body = Body();
  for (auto _ : state) {
    TRVStyle style;
    TRVRootOwner owner;
    owner.Style = &style;
    TRVEditRVData document(&owner);
    TRVRTFReaderProperties builder(&document);
    qvx::TMemoryStream stream{body};
    builder.ReadFromStream(stream, &document, false, rvlfRTF);
    benchmark::DoNotOptimize(document.ItemCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_RtfBodyRead)->Unit(benchmark::kMillisecond);

// 50 tables of 20 rows × 6 bordered cells, each cell a short line (a bold
// header row, blue text in every third row), a paragraph between tables.
const std::string& TablesBody()
{
  static const std::string body = [] {
    std::string rtf = kHeader;
    std::string row = "\\trowd\\trgaph108";
    for (int cell = 1; cell <= 6; ++cell)
      row += "\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\clbrdrl\\brdrs\\clbrdrr\\brdrs\\cellx" + std::to_string(cell * 1400);
    for (int table = 1; table <= 50; ++table) {
      rtf += "\\pard\\f0\\fs22 Table " + std::to_string(table) + " of the message.\\par\n";
      for (int r = 1; r <= 20; ++r) {
        rtf += row + "\\pard\\intbl";
        for (int cell = 1; cell <= 6; ++cell)
          rtf += std::string(r == 1 ? "{\\b Head " : r % 3 == 0 ? "{\\cf2 Shaded " : "{Cell ") + std::to_string(r) + "." +
                 std::to_string(cell) + "}\\cell ";
        rtf += "\\row\n";
      }
    }
    rtf += "\\pard\\par}";
    return rtf;
  }();
  return body;
}

// The whole conversion: the seam hands the body (one byte per code unit, as a
// message gives it) to the reader and the HTML writer.
void ConvertToHtml(benchmark::State& state, const std::string& body)
{
  qvx::SetRtfDocumentConverter({{}, [](std::string_view rtf) { return RtfBodyToHtml(rtf); }});
  const qvx::String units(body.begin(), body.end());
  std::size_t pageSize = 0;
  for (auto _ : state) {
    const qvx::String page = qvx::RtfToHtml(units);
    pageSize = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  qvx::SetRtfDocumentConverter({});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["page_mb"] = static_cast<double>(pageSize) / (1024.0 * 1024.0);
  state.counters["page_chars_per_byte"] = static_cast<double>(pageSize) / static_cast<double>(body.size());
}

void BM_RtfBodyHtml(benchmark::State& state) { ConvertToHtml(state, Body()); }
BENCHMARK(BM_RtfBodyHtml)->Unit(benchmark::kMillisecond);

void BM_RtfTablesBodyHtml(benchmark::State& state) { ConvertToHtml(state, TablesBody()); }
BENCHMARK(BM_RtfTablesBodyHtml)->Unit(benchmark::kMillisecond);

const std::string& ShortParagraphsBody()
{
  static const std::string body = [] {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}";
    for (int i = 0; i < 250000; ++i) rtf += "{\\b a}\\par b\\par";
    return rtf + "}";
  }();
  return body;
}

void BM_RtfShortParagraphsBodyHtml(benchmark::State& state) { ConvertToHtml(state, ShortParagraphsBody()); }
BENCHMARK(BM_RtfShortParagraphsBodyHtml)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
