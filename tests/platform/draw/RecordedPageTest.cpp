/*
 * Checks that drawing recorded on a page replays to the same pixels as direct painting, and that
 * recorded pages reach the print sink in the right order. For each entry of kBackEnds a canvas and
 * its recorder are made; the recorder draws between BeginPaging and EndPaging, and only then are
 * its pages fetched, replayed or printed. Printing goes to a fake sink that keeps the PDF, whose
 * page boxes tell which pages were sent. Page indexes count from 0, while the page range in the
 * print settings counts from 1.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <span>

#include "BackEnds.h"
#include "platform/draw/drMetaCanvas.h"
#include "platform/draw/drPrintSink.h"

namespace html {
namespace {

// The page must come back as 40 x 40 pixels when replayed at 96 dpi, since it is compared pixel by
// pixel with a bitmap of that size.
constexpr float kPageMM = 40 * 25.4f / 96;  // 40 pixels at 96 dpi

// One scene's worth of drawing with the canvas's own objects. Recorded
// text refers to its font, which its owner keeps beyond the replay.
void PaintSample(THtCanvas& canvas, THtFont& font)
{
  canvas.FillRectangle(canvas.GetBrush(0xFF2060A0), 3, 4, 20, 10);
  canvas.DrawRectangle(canvas.GetPen(0xFF000000, 1), 5, 20, 30, 15);
  canvas.DrawLine(canvas.GetPen(0xFFA00000, 2), 2, 38, 38, 38);
  // The alpha of 0x80 makes the ellipse translucent, so blending is compared as well as solid
  // colour.
  canvas.FillEllipse(canvas.GetBrush(0x8000A000), 20, 2, 16, 16);
  auto path = canvas.CreatePath(false);
  path->MoveTo(8, 24);
  path->LineTo(30, 24);
  path->LineTo(19, 33);
  path->CloseFigure();
  canvas.FillPath(canvas.GetBrush(0xFF806000), *path);
  THtTextStyle style;
  style.Color = 0xFF000000;
  canvas.DrawString(u"Ab", {22, 22, 40, 34}, font, style, 1, -1);
}

// The pixels of the sample painted straight onto a 40 x 40 bitmap.
QImage PaintDirect(THtCanvas& canvas)
{
  THtBitmapGP bitmap(40, 40);
  bitmap.Image().fill(Qt::white);
  THtCanvasScene scene;
  scene.Init({0, 0, 40, 40}, &bitmap);
  canvas.BeginScene(scene);
  // The temporary font lives until this statement ends. Tests that record keep theirs in a
  // variable instead, because the replay comes later.
  PaintSample(canvas, *canvas.CreateFont(u"DejaVu Sans", 9, {}));
  canvas.EndScene();
  return bitmap.Image();
}

// How many pixels differ by more than the tolerance in any channel.
int Differences(const QImage& a, const QImage& b, int tolerance)
{
  // The coordinates come from a alone, so b must be at least as large. Alpha is not compared.
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
           std::abs(qBlue(p) - qBlue(q)) > tolerance;
    }
  return n;
}

TEST(RecordedPage, ReplayEqualsDirectPaintingOnEachBackEnd)
{
  for (const TBackEnd& backEnd : kBackEnds) {
    const auto canvas = backEnd.MakeCanvas();
    const QImage direct = PaintDirect(*canvas);
    const auto recorder = backEnd.MakeRecorder();
    recorder->BeginPaging(kPageMM, kPageMM, 96, coPortrait);
    const auto font = recorder->CreateFont(u"DejaVu Sans", 9, {});
    PaintSample(*recorder, *font);
    recorder->EndPaging();
    // A newly made canvas does the replay, so nothing left in the canvas that painted directly can
    // help it.
    const QImage replayed = PaintRecordedPage(recorder->GetMetaPage(0), *backEnd.MakeCanvas(), 96);
    ASSERT_EQ(replayed.size(), direct.size()) << backEnd.Name;
    EXPECT_LE(Differences(direct, replayed, 2), 0) << backEnd.Name;
    // Guards the comparison above: two empty images would also be equal, so the sample has to
    // differ from a blank page in more than 100 pixels.
    QImage blank(40, 40, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    EXPECT_GT(Differences(direct, blank, 2), 100) << backEnd.Name;  // the sample paints
  }
}

TEST(RecordedPage, PlainAndScreenPagesPaintTheirPictureOnceWithTheirCanvas)
{
  // Depends on the order of kBackEnds, since the first entry is skipped by position.
  for (const TBackEnd& backEnd : std::span(kBackEnds).subspan(1)) {  // the plain and the screen one
    const auto recorder = backEnd.MakeRecorder();
    recorder->BeginPaging(kPageMM, kPageMM, 96, coPortrait);
    const auto font = recorder->CreateFont(u"DejaVu Sans", 9, {});
    PaintSample(*recorder, *font);
    recorder->EndPaging();
    const auto* page = dynamic_cast<const THtPagePicture*>(&recorder->GetPage(0));
    ASSERT_NE(page, nullptr) << backEnd.Name;
    const THtBitmapGP& picture = page->AsBitmap();
    // The same address on a second call shows that the picture is kept and not made anew.
    EXPECT_EQ(&picture, &page->AsBitmap()) << backEnd.Name;
    EXPECT_EQ(Differences(picture.Image(), PaintDirect(*backEnd.MakeCanvas()), 2), 0) << backEnd.Name;
  }
  EXPECT_EQ(THtMetaCanvasDX().CreatePage(kPageMM, kPageMM, 1, 96)->ClassName(), u"THtPageDX");
}

// The page a page's metafile bytes describe, read back with the canvas's objects.
THtPageMeta ReadMetaFile(const THtPage& page, const THtCanvas& canvas)
{
  const TBytes bytes = page.AsMetaFileBytes();
  qvx::TMemoryStream stream(qvx::RawByteString(bytes.begin(), bytes.end()));
  // Size, number and resolution are taken from the source page; only the drawing commands are read
  // from the stream.
  THtPageMeta res(page.WidthMM, page.HeightMM, page.Number, page.DPI);
  res.Meta->LoadfromStream(stream, canvas);
  return res;
}

TEST(RecordedPage, MetafileBytesOfThePlainAndTheAntiAliasedPagesReplayToTheirPixels)
{
  THtMetaCanvasGDI recorder;
  recorder.BeginPaging(kPageMM, kPageMM, 96, coPortrait);
  const auto recorded = recorder.CreateFont(u"DejaVu Sans", 9, {});
  PaintSample(recorder, *recorded);
  recorder.EndPaging();
  const auto& plain = dynamic_cast<const THtPageGDI&>(recorder.GetPage(0));
  THtCanvasGDI plainCanvas;
  const THtPageMeta plainCopy = ReadMetaFile(plain, plainCanvas);
  // The sample makes six drawing calls, so fewer than six records would mean that some were lost.
  EXPECT_GT(plainCopy.Meta->Count(), 5);
  // Both sides are painted by the same back end, so no tolerance is allowed here.
  EXPECT_EQ(Differences(PaintRecordedPage(plainCopy, plainCanvas, 96), plain.AsBitmap().Image(), 0), 0);

  THtCanvasGP canvas;
  canvas.BeginPaging(kPageMM, kPageMM, 96, coPortrait);
  auto& painted = dynamic_cast<THtPageGP&>(canvas.GetPage(0));
  THtCanvasScene scene;
  // This canvas is not a recorder: its page owns a surface, and the scene has to be opened on that
  // surface for the drawing to land on the page.
  scene.Init({0, 0, painted.Surface.GetWidth(), painted.Surface.GetHeight()}, &painted.Surface);
  canvas.BeginScene(scene);
  PaintSample(canvas, *canvas.CreateFont(u"DejaVu Sans", 9, {}));
  canvas.EndScene();
  canvas.EndPaging();
  const THtPageMeta copy = ReadMetaFile(painted, canvas);
  EXPECT_EQ(Differences(PaintRecordedPage(copy, canvas, 96), painted.Surface.Image(), 0), 0);
}

// Keeps the last job instead of printing it.
class TFakePrintSink : public IHtPrintSink {
public:
  void PrintDocument(const String& title, const TBytes& pdf, int copies) override
  {
    Title = title;
    // The bytes are copied because the tests look at them after Print has returned.
    Pdf.assign(pdf.begin(), pdf.end());
    Copies = copies;
    ++Jobs;
  }
  // The sheets in order: P for portrait, L for landscape A6 (148 x 105 mm
  // is 420 x 298 points, within a point).
  std::string Sheets() const
  {
    std::string sheets;
    // Finds page boxes that stand as plain text in the PDF and start at 0 0. A page without such a
    // box adds no letter, so the string comes out too short.
    static const std::regex kMediaBox(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
    for (auto it = std::sregex_iterator(Pdf.begin(), Pdf.end(), kMediaBox); it != std::sregex_iterator(); ++it) {
      const double w = std::stod((*it)[1]), h = std::stod((*it)[2]);
      // At 72 points per inch, 148 mm is 148 / 25.4 * 72 = 419.5 and 105 mm is 297.6. Any other
      // size gives a question mark, so it cannot pass for a portrait or landscape sheet.
      const bool a6 = std::abs(std::max(w, h) - 419.5) < 1 && std::abs(std::min(w, h) - 297.6) < 1;
      sheets += !a6 ? '?' : w > h ? 'L' : 'P';
    }
    return sheets;
  }

  String Title;
  std::string Pdf;
  int Copies = 0;
  int Jobs = 0;
};

// Four pages of A6 whose third is landscape; page 2 is disabled.
TEST(RecordedPage, EachBackEndPrintsThroughItsOwnRecordingCanvas)
{
  for (const TBackEnd& backEnd : kBackEnds) {
    const auto canvas = backEnd.MakeCanvas();
    const auto made = canvas->PrintCanvasClass()();
    auto* recorder = dynamic_cast<THtMetaCanvas*>(made.get());
    ASSERT_TRUE(recorder) << backEnd.Name;
    const auto expected = backEnd.MakeRecorder();
    // typeid compares the exact class, where a dynamic_cast would also accept a derived one.
    EXPECT_EQ(typeid(*recorder), typeid(*expected)) << backEnd.Name;
    EXPECT_EQ(typeid(recorder->RefCanvas()), typeid(*canvas)) << backEnd.Name;
  }
}

void PaginateFour(THtMetaCanvas& recorder)
{
  recorder.BeginPaging(105, 148, 96, coPortrait);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) recorder.NewPage(coPortrait);
    recorder.FillRectangle(recorder.GetBrush(0xFF000000), 10, 10, 20, 20);
  }
  recorder.EndPaging();
  // Index 1 is the page that print settings call number 2.
  recorder.GetPage(1).Disabled = true;
  THtPage& wide = recorder.GetPage(2);
  // Swapping the sides after paging makes the third page 148 x 105 mm; its recorded drawing stays
  // as it was.
  std::swap(wide.WidthMM, wide.HeightMM);
}

TEST(Printing, EveryBackEndSkipsDisabledPagesAndPassesTheCopies)
{
  struct Case {
    int From, To, Copies;
    std::string Sheets;
  };
  // A To of 0 means up to the last page: pages 1, 3 and 4 remain and give PLP. The range 2 to 4
  // loses its disabled first page and gives LP.
  const Case cases[] = {{1, 0, 3, "PLP"}, {3, 3, 1, "L"}, {2, 4, 2, "LP"}};
  for (const TBackEnd& backEnd : kBackEnds)
    for (const Case& c : cases) {
      const auto recorder = backEnd.MakeRecorder();
      PaginateFour(*recorder);
      TFakePrintSink sink;
      const THtPrintSettings settings{c.From, c.To, c.Copies, &sink};
      EXPECT_TRUE(recorder->Print(&settings, u""));
      // The empty title passed to Print is replaced by this default.
      EXPECT_EQ(sink.Title, u"Unnamed");
      EXPECT_EQ(sink.Copies, c.Copies) << backEnd.Name;
      EXPECT_EQ(sink.Sheets(), c.Sheets) << backEnd.Name << " " << c.From;
    }
}

TEST(Printing, NothingLeftToPrintIsNoJob)
{
  THtMetaCanvasGDI recorder;
  PaginateFour(recorder);
  TFakePrintSink sink;
  // The range holds only the disabled page, so Print has to return false without calling the sink
  // at all.
  const THtPrintSettings settings{2, 2, 1, &sink};
  EXPECT_FALSE(recorder.Print(&settings, u"Title"));
  EXPECT_EQ(sink.Jobs, 0);
}

TEST(Printing, PrintOrderChoosesThePagesOfTheAntiAliasedJob)
{
  THtMetaCanvasGP recorder;
  PaginateFour(recorder);
  // The entries are page indexes from 0, so the landscape page at index 2 is printed first,
  // followed by two portrait ones.
  recorder.PrintOrder = {2, 0, 3};
  TFakePrintSink sink;
  const THtPrintSettings settings{1, 0, 1, &sink};
  EXPECT_TRUE(recorder.Print(&settings, u"Letters"));
  EXPECT_EQ(sink.Title, u"Letters");
  EXPECT_EQ(sink.Sheets(), "LPP");
}

// The anti-aliased canvas paging itself: each page is painted on its surface.
class PagingGP : public ::testing::Test {
protected:
  void PaintPage(int index, const String& text)
  {
    auto& page = dynamic_cast<THtPageGP&>(Canvas.GetPage(index));
    THtCanvasScene scene;
    scene.Init({0, 0, page.Surface.GetWidth(), page.Surface.GetHeight()}, &page.Surface);
    Canvas.BeginScene(scene);
    Canvas.DrawString(text, {2, 2, 38, 20}, *Font, Style(), 1, -1);
    Canvas.EndScene();
  }
  static THtTextStyle Style()
  {
    THtTextStyle style;
    style.Color = 0xFF000000;
    return style;
  }
  // Gives the expected picture: the text is painted in the same place by a separate canvas that
  // does no paging, so no marker is replaced in it.
  QImage Direct(const String& text)
  {
    THtBitmapGP bitmap(40, 40);
    bitmap.Image().fill(Qt::white);
    THtCanvasScene scene;
    scene.Init({0, 0, 40, 40}, &bitmap);
    THtCanvasGP canvas;
    canvas.BeginScene(scene);
    canvas.DrawString(text, {2, 2, 38, 20}, *Font, Style(), 1, -1);
    canvas.EndScene();
    return bitmap.Image();
  }

  THtCanvasGP Canvas;
  // Must stay declared after Canvas: members are initialised in this order, and the font is
  // created by that canvas.
  std::unique_ptr<THtFont> Font = Canvas.CreateFont(u"DejaVu Sans", 9, {});
};

TEST_F(PagingGP, PageCountReplacesTheMarkerWhenPagingEnds)
{
  Canvas.BeginPaging(kPageMM, kPageMM, 96, coPortrait);
  PaintPage(0, u"p $$|$#");
  Canvas.NewPage(coPortrait);
  PaintPage(1, u"second");
  // Page 0 was painted before the second page existed, so the count of 2 can be filled in only
  // now.
  Canvas.EndPaging();
  const QImage page = dynamic_cast<THtPageGP&>(Canvas.GetPage(0)).Surface.Image();
  // The count is padded with spaces to the five characters of the marker, hence the four spaces
  // after the 2.
  EXPECT_EQ(Differences(page, Direct(u"p 2    "), 2), 0);
  // Shows that the marker would look different, so the equality above is not met by chance.
  EXPECT_GT(Differences(page, Direct(u"p $$|$#"), 2), 0);
  EXPECT_TRUE(Canvas.GetPage(1).AsImage(0, 0)->Valid());
}

TEST_F(PagingGP, PrintsItsEnabledPages)
{
  Canvas.BeginPaging(105, 148, 96, coPortrait);
  for (int i = 1; i < 3; ++i) Canvas.NewPage(coPortrait);
  Canvas.EndPaging();
  Canvas.GetPage(0).Disabled = true;
  TFakePrintSink sink;
  const THtPrintSettings settings{1, 0, 2, &sink};
  EXPECT_TRUE(Canvas.Print(&settings, u"Pages"));
  EXPECT_EQ(sink.Sheets(), "PP");
  EXPECT_EQ(sink.Copies, 2);
}

TEST(Printing, ThePlainCanvasDoesNotPrintItself)
{
  THtCanvasGDI canvas;
  EXPECT_FALSE(canvas.Print(nullptr, u"Title"));
}

}  // namespace
}  // namespace html
