// A page of pictures on the screen canvas: 200 img elements with data:
// sources (four distinct JPEGs of 500 x 953, shared) and 50 fetched from the
// host, laid out at 1200 x 800 (sizes from the headers only), then the
// first paint, which decodes what shows.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include "BenchApp.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/layout/htDocument.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drImageDX.h"

namespace {

std::string Jpeg(int Shade)
{
  QImage picture(500, 953, QImage::Format_RGB32);
  picture.fill(QColor(Shade, 128, 255 - Shade));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG", 85);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

qvx::String PicturePage(const std::vector<qvx::String>& Sources)
{
  qvx::String html = u"<body>";
  for (int i = 0; i < 200; ++i)
    html += u"<img style='width:50px' src='" + Sources[static_cast<std::size_t>(i) % Sources.size()] + u"'>";
  for (int i = 0; i < 50; ++i) html += u"<img style='width:50px' src='host" + qvx::IntToStr(i) + u".jpg'>";
  return html + u"</body>";
}

void BM_PicturePage(benchmark::State& State)
{
  qvx::bench::App();
  std::vector<qvx::String> sources;
  for (int shade : {0, 80, 160, 240})
    sources.push_back(u"data:image/jpeg;base64," + qvx::Utf8ToString(html::RawToBase64(Jpeg(shade))));
  const std::string hostJpeg = Jpeg(40);
  const html::TBytes hostBytes(hostJpeg.begin(), hostJpeg.end());
  const qvx::String page = PicturePage(sources);
  const bool paint = State.range(0) != 0;
  for (auto _ : State) {
    html::THtDocument document(&html::ScreenCanvasClass(), true);
    document.OnGetImage = [&hostBytes](html::THtDocument*, const qvx::String&, html::TElement*) { return hostBytes; };
    document.Parse(page, html::heUTF16, 0);
    document.CalcSize(1200, 800);
    if (paint) {
      html::THtBitmapDX target(1200, 800);
      document.Draw(&target, {0, 0, 1200, 800}, {0, 0, 1200, 800}, 0, 0, 0);
    }
  }
  State.counters["images"] = 250;
}
BENCHMARK(BM_PicturePage)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
