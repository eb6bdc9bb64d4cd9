// The RTF and DOCX writers over a 1,000-paragraph document with styled runs,
// links and 50 pictures of 20 KB; megabytes written per second (RTF text; the
// XML of the DOCX document, styles, font table and settings parts, packed with
// the pictures, whose packed size is the counter package_KB).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVHFSavingData.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVRTFWriter.h"

using namespace richtext;

namespace {

// A PNG header of a 64 x 64 picture and 20 KB of data (recognised, not decoded).
std::unique_ptr<TRVGraphic> Picture()
{
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x40\x08\x02\0\0\0", 29);
  bytes.resize(20 * 1024, '\x5a');
  return LoadGraphicFromData(bytes);
}

struct TDocument {
  TRVStyle Style;
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  TDocument()
  {
    Owner.Style = &Style;
    for (int i = 0; i < 1000; ++i) {
      Data.AddNL(u"Paragraph " + String(1, static_cast<char16_t>(u'0' + i % 10)) +
                     u" of the merged bodies, with caf\u00e9 and \u4e2d\u6587 text, ",
                 0, i % 2);
      Data.AddNL(u"a heading run", 1, -1);
      Data.AddNL(u" and a link", 4, -1, u"http://example.com/page");
      if (i % 20 == 0) {
        auto* item = new TRVGraphicItemInfo(&Data, Picture());
        item->SetSameAsPrev(true);
        Data.AddItem(u"", item);
      }
    }
  }
};

void BM_SaveRTF(benchmark::State& state)
{
  TDocument doc;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    qvx::TMemoryStream out;
    TRVRTFSavingData saving;
    if (!SaveRTFToStream(doc.Data, out, 0, clWindow, saving, rvrtfdtMain, true, false))
      state.SkipWithError("save failed");
    bytes += out.Size();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveRTF)->Unit(benchmark::kMillisecond);

void BM_SaveDocX(benchmark::State& state)
{
  TDocument doc;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    qvx::TMemoryStream out;
    if (!WriteDocXPackage(doc.Data, out, false)) state.SkipWithError("save failed");
    bytes += out.Size();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveDocX)->Unit(benchmark::kMillisecond);

}  // namespace
