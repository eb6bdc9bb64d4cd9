// Recorded pages written as Enhanced Metafiles: the records each kind of
// drawing becomes, read back record by record and by emf2svg, and the
// bounds that keep a page's file in step with its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>

#include "Common/xByteOrder.h"
#include "emf/emfExport.h"
#include "html/canvas/htMetaList.h"
#include "html/canvas/htPath.h"
#include "html/canvas/htShadow.h"
#include "support/EncodedPictures.h"
#include "support/ToolRun.h"

namespace emf {
namespace {

using namespace html;
using qvx::GetLE32;
using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;
using qvx::testing::SolidPNG;

struct TRecord {
  std::uint32_t Type;
  std::string Body;  // after type and size
  std::uint32_t U32(std::size_t at) const { return GetLE32(Body.data() + at - 8); }
  float F32(std::size_t at) const
  {
    const std::uint32_t v = U32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

// The records of a metafile; every size is checked against the file.
std::vector<TRecord> Records(const std::string& emf)
{
  std::vector<TRecord> records;
  std::size_t at = 0;
  while (at + 8 <= emf.size()) {
    const std::uint32_t type = GetLE32(emf.data() + at), size = GetLE32(emf.data() + at + 4);
    EXPECT_EQ(size % 4, 0u);
    EXPECT_GE(size, 8u);
    EXPECT_LE(at + size, emf.size());
    if (size < 8 || at + size > emf.size()) break;
    records.push_back({type, emf.substr(at + 8, size - 8)});
    at += size;
  }
  EXPECT_EQ(at, emf.size());
  return records;
}

class EmfExport : public qvx::testing::TTempFolderTest {
protected:
  static void SetUpTestSuite() { InitEmfUnits(); }

  // The page exported alone; its bytes.
  std::string Export(const THtMetaList& page, int width = 400, int height = 300)
  {
    THtEMFExport exporter;
    exporter.BeginDocument();
    exporter.RenderPage(page, width, height);
    exporter.EndDocument();
    const TBytes& bytes = exporter.PageBytes(0);
    return {bytes.begin(), bytes.end()};
  }

  std::map<std::uint32_t, int> Counts(const std::vector<TRecord>& records)
  {
    std::map<std::uint32_t, int> counts;
    for (const TRecord& r : records) ++counts[r.Type];
    return counts;
  }
};

TEST_F(EmfExport, IsRegisteredAsEMF)
{
  const THtPagedExporterClass found = THtPagedExporter::FindExporter(u"EMF");
  ASSERT_TRUE(found);
  EXPECT_EQ(found()->FileFormat(), u"EMF");
}

// Each kind of record becomes its metafile records; the header counts them.
TEST_F(EmfExport, ThePageBecomesTheRecordsOfItsDrawing)
{
  THtMetaList page;
  THtFont font(u"DejaVu Sans", 12, {}, u"DejaVu Sans");
  font.Ascent = 12;
  THtTextStyle style;
  page.Add<THtMetaStateRec>(true);
  THtMatrixData twice;
  twice.Init(2, 0, 0, 2, 10, 20);
  page.Add<THtMetaMatrixRec>(twice, true);
  const float spacing[] = {10, 12.5f};
  page.Add<THtMetaTextExRec>(u"Hi", font, TRectF{0, 0, 22.5f, 16}, style, spacing, nullptr, nullptr)
      .FillColor = 0xFF102030;
  page.Add<THtMetaStateRec>(false);
  THtCustomPath triangle;
  triangle.MoveTo(10, 10);
  triangle.LineTo(60, 10);
  triangle.LineTo(35, 50);
  triangle.CloseFigure();
  THtBrush red(0xFFFF0000);
  page.Add<THtMetaPathRec>(triangle, &red, nullptr, true);
  THtBrush halfRed(0x80FF0000);
  page.Add<THtMetaPathRec>(triangle, &halfRed, nullptr, true);
  THtPen pen(0xFF0000FF, 2);
  page.Add<THtMetaLineRec>(0, 100, 200, 100, pen);
  THtCustomPath round;
  round.AddEllipse(100, 100, 50, 50);
  page.Add<THtMetaClipRec>(round);
  const THtImage translucent(SolidPNG(4, 4, 0x80FF0000));
  const THtImage opaque(SolidPNG(4, 4, 0xFF00FF00));
  page.Add<THtMetaImageRec>(translucent, TRectF{}, TRectF{0, 0, 8, 8}, 1.0f);
  page.Add<THtMetaImageRec>(opaque, TRectF{}, TRectF{10, 0, 18, 8}, 0.5f);
  page.Add<THtMetaImageRec>(opaque, TRectF{}, TRectF{20, 0, 28, 8}, 1.0f);
  THtBrush gradient(0);
  gradient.CreateGradient({0, 0, 100, 0}, 90, {0, 0, 100, 10});
  gradient.SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
  page.Add<THtMetaRectRec>(0, 200, 100, 10, &gradient, nullptr);
  page.Add<THtMetaLinkRec>(TRectF{0, 0, 10, 10}, u"http://example.com/", false);

  const std::string emf = Export(page);
  const std::vector<TRecord> records = Records(emf);
  ASSERT_GE(records.size(), 3u);
  // Header: bounds in pixels, frame in 0.01 mm at 96 dpi, the file's counts.
  const TRecord& header = records.front();
  ASSERT_EQ(header.Type, 1u);
  EXPECT_EQ(header.U32(40), 0x464D4520u);
  EXPECT_EQ(header.U32(16), 399u);
  EXPECT_EQ(header.U32(20), 299u);
  EXPECT_EQ(header.U32(32), 10583u - 1);  // 400 px = 105.83 mm
  EXPECT_EQ(header.U32(36), 7938u - 1);
  EXPECT_EQ(header.U32(48), emf.size());
  EXPECT_EQ(header.U32(52), records.size());
  EXPECT_EQ(records.back().Type, 14u);

  std::map<std::uint32_t, int> counts = Counts(records);
  EXPECT_EQ(counts[84], 1);   // EXTTEXTOUTW
  EXPECT_EQ(counts[114], 3);  // ALPHABLEND: the translucent fill, alpha, opacity
  EXPECT_EQ(counts[81], 2);   // STRETCHDIBITS: the opaque picture, the gradient
  EXPECT_EQ(counts[67], 3);   // SELECTCLIPPATH: the translucent fill's path, the clip, the gradient's path
  EXPECT_EQ(counts[62], 1);   // FILLPATH
  EXPECT_EQ(counts[64], 1);   // STROKEPATH
  EXPECT_EQ(counts[33], counts[34]);
  for (const TRecord& r : records) {
    if (r.Type == 84) {
      // The recorded advances in sixteenths of a pixel.
      const std::uint32_t dx = r.U32(72);
      EXPECT_EQ(r.U32(24), 2u);  // GM_ADVANCED
      EXPECT_EQ(GetLE32(r.Body.data() + dx - 8), 160u);
      EXPECT_EQ(GetLE32(r.Body.data() + dx - 4), 200u);
    }
    if (r.Type == 114) {
      const auto constant = static_cast<std::uint8_t>(r.Body[40 - 8 + 2]);
      EXPECT_TRUE(constant == 255 || constant == 128) << int(constant);
    }
  }
  // The matrix record's transform: twice, in sixteenths.
  bool scaled = false;
  for (const TRecord& r : records)
    if (r.Type == 35 && r.F32(8) == 2.0f / 16 && r.F32(24) == 10 && r.F32(28) == 20) scaled = true;
  EXPECT_TRUE(scaled);

  QVX_NEED_TOOL(HaveTool("/usr/bin/emf2svg-conv"), "emf2svg");
  std::ofstream(PathOf("page.emf"), std::ios::binary) << emf;
  const auto result = RunTool("/usr/bin/emf2svg-conv -i " + Quoted(PathOf("page.emf")) + " -o " +
                              Quoted(PathOf("page.svg")) + " 2>&1");
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  std::ifstream svg(PathOf("page.svg"));
  const std::string drawn{std::istreambuf_iterator<char>(svg), std::istreambuf_iterator<char>()};
  EXPECT_NE(drawn.find("Hi"), std::string::npos);
}

// Linear and radial gradients become pictures of their stops over the
// filled box.
TEST_F(EmfExport, GradientsArePicturesOfTheirStops)
{
  THtBrush linear(0);
  linear.CreateGradient({0, 0, 100, 0}, 90, {0, 0, 100, 10});
  linear.SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
  THtBrush radial(0);
  radial.CreateRadialGradient(0, 0, 50, 50, 50, 50, 40, THtMatrixData{});
  radial.SetGradientColors({0, 1}, {0xFFFF0000, 0xFF0000FF});
  struct TCase {
    const THtBrush* Brush;
    int X, Y;  // in the 100 x 100 box
    std::uint32_t Color;  // 0xRRGGBB, each channel within 8
  };
  const TCase cases[] = {
      {&linear, 25, 50, 0x404040}, {&linear, 75, 50, 0xBFBFBF},
      {&radial, 50, 50, 0xFF0000}, {&radial, 70, 50, 0x800080}, {&radial, 2, 2, 0xFF0000},
  };
  for (const TCase& c : cases) {
    THtMetaList page;
    page.Add<THtMetaRectRec>(0, 0, 100, 100, c.Brush, nullptr);
    const std::vector<TRecord> records = Records(Export(page));
    const auto picture = std::find_if(records.begin(), records.end(), [](const TRecord& r) { return r.Type == 81; });
    ASSERT_NE(picture, records.end());
    ASSERT_EQ(picture->U32(40), 100u);
    ASSERT_EQ(picture->U32(44), 100u);
    const std::size_t at = picture->U32(56) - 8 + static_cast<std::size_t>(99 - c.Y) * 300 + 3 * static_cast<std::size_t>(c.X);
    ASSERT_LE(at + 3, picture->Body.size());
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(static_cast<std::uint8_t>(picture->Body[at + static_cast<std::size_t>(channel)]),
                  c.Color >> (8 * channel) & 0xFF, 8)
          << c.X << "," << c.Y << " channel " << channel;
  }
}

// An outer shadow: a picture of the box's blur radius around the offset box,
// half covered at the offset box's edge, clear inside the box itself.
TEST_F(EmfExport, AShadowIsABlurredPictureAroundItsBox)
{
  THtMetaList page;
  page.Add<THtMetaShadowRec>(nullptr, MakeShadowProps({50, 50, 150, 100}, true, 0xFF000000, 0, 10, 10, 8, 255, false));
  const std::vector<TRecord> records = Records(Export(page));
  const auto blend = std::find_if(records.begin(), records.end(), [](const TRecord& r) { return r.Type == 114; });
  ASSERT_NE(blend, records.end());
  // 24 pixels of blur around the box offset by (10, 10): from (36, 36).
  const std::uint32_t columns = blend->U32(100), rows = blend->U32(104), bits = blend->U32(92);
  ASSERT_EQ(columns, 148u);
  ASSERT_EQ(rows, 98u);
  ASSERT_LE(bits - 8 + std::size_t{columns} * rows * 4, blend->Body.size());
  const auto alpha = [&](int x, int y) {
    const std::size_t row = rows - 1 - static_cast<std::size_t>(y - 36);
    return static_cast<std::uint8_t>(blend->Body[bits - 8 + (row * columns + static_cast<std::size_t>(x - 36)) * 4 + 3]);
  };
  EXPECT_EQ(alpha(100, 75), 0);  // the box
  EXPECT_NEAR(alpha(160, 80), 115, 15);  // the offset box's right edge
  EXPECT_GT(alpha(155, 105), 200);  // inside the offset box, outside the box
  EXPECT_LT(alpha(182, 80), 5);   // three blur radii away
}

// Numbers no page holds, a picture drawn again and again and a tiny tile over
// a huge box: the file stays in step with the page.
TEST_F(EmfExport, HostileRecordsStayWithinThePage)
{
  THtMetaList page;
  const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 1e30f;
  THtBrush red(0xFFFF0000);
  page.Add<THtMetaRectRec>(nan, huge, -huge, nan, &red, nullptr);
  THtFont font(u"DejaVu Sans", huge, {}, u"DejaVu Sans");
  THtTextStyle style;
  style.Color = 0xFF000000;
  page.Add<THtMetaTextRec>(u"far", font, TRectF{huge, nan, -huge, huge}, style);
  const float infinite = std::numeric_limits<float>::infinity();
  THtBrush gradient(0);
  gradient.CreateGradient({0, 0, 100, 0}, 90, {0, 0, 100, 10});
  gradient.SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
  page.Add<THtMetaRectRec>(-infinite, 0, infinite, 10, &gradient, nullptr);
  page.Add<THtMetaShadowRec>(nullptr, MakeShadowProps({0, 0, infinite, 10}, true, 0xFF000000, 0, 1, 1, 4, 255, false));
  THtImage dot(SolidPNG(1, 1, 0xFF0000FF));
  dot.Width = dot.Height = 1;
  THtBackgroundFill tiles;
  page.Add<THtMetaFillImageRec>(TRectF{0, 0, 1e6f, 1e6f}, dot, 0, 0, tiles, 1.0f, 0);
  const THtImage big(SolidPNG(256, 256, 0xFF00FF00));
  for (int i = 0; i < 1000; ++i) page.Add<THtMetaImageRec>(big, TRectF{}, TRectF{0, 0, 10, 10}, 1.0f);

  const std::string emf = Export(page);
  const std::vector<TRecord> records = Records(emf);
  // The tiles become one picture of at most 4 M pixels; the page's pictures
  // share 16 M pixels, so most of the 1,000 are left out.
  std::vector<std::uint64_t> pictures;
  for (const TRecord& r : records)
    if (r.Type == 81) pictures.push_back(std::uint64_t{r.U32(40)} * r.U32(44));
  ASSERT_FALSE(pictures.empty());
  EXPECT_LE(pictures.front(), 2049u * 2049u);
  EXPECT_GE(pictures.front(), 2048u * 2048u);
  std::uint64_t total = 0;
  for (const std::uint64_t p : pictures) total += p;
  EXPECT_LE(total, 16u << 20);
  EXPECT_GT(total, (16u << 20) - 65536);
  EXPECT_LT(emf.size(), std::size_t{64} << 20);
}

// Drawings drawing drawings a hundred times each: a million rectangles were
// they all replayed; the page replays a bounded share of them.
TEST_F(EmfExport, NestedVectorImagesReplayABoundedShare)
{
  THtBrush red(0xFFFF0000);
  auto drawing = std::make_shared<THtMetaList>();
  drawing->Add<THtMetaRectRec>(0, 0, 5, 5, &red, nullptr);
  std::vector<std::unique_ptr<THtImage>> images;
  for (int level = 0; level < 3; ++level) {
    images.push_back(std::make_unique<THtImage>());
    images.back()->SetDrawing(drawing, 10, 10);
    auto outer = std::make_shared<THtMetaList>();
    for (int i = 0; i < 100; ++i) outer->Add<THtMetaImageRec>(*images.back(), TRectF{}, TRectF{0, 0, 10, 10}, 1.0f);
    drawing = outer;
  }
  THtImage top;
  top.SetDrawing(drawing, 10, 10);
  THtMetaList page;
  page.Add<THtMetaImageRec>(top, TRectF{}, TRectF{0, 0, 10, 10}, 1.0f);
  const std::vector<TRecord> records = Records(Export(page));
  int fills = 0;
  for (const TRecord& r : records) fills += r.Type == 62;
  EXPECT_GT(fills, 0);
  EXPECT_LE(fills, 65536);
  for (const TRecord& r : records)
    if (r.Type == 84) {
      EXPECT_LE(static_cast<std::int32_t>(r.U32(36)), 1000000000);
      EXPECT_GE(static_cast<std::int32_t>(r.U32(36)), -1000000000);
    }
}

}  // namespace
}  // namespace emf
