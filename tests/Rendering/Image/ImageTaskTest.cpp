/*
 * Runs the PNG image task on fixture pictures and on bitmaps built in memory, then checks sizes,
 * transparency, messages and watermark pixels. TPreviewRun joins a job, a probing task, a
 * recording controller and an output stream; a test adjusts the job first and then calls Run for
 * the whole conversion or ProcessImage for the pixel work alone. Convert also returns crOK for
 * pictures that could not be loaded, so tests have to look at the output and the messages as well.
 * The watermark tests paint straight onto a white page and read its pixels.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmTaskController.h"
#include "Rendering/Image/ImageTask.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieImgKitIO.h"
#include "platform/draw/drIECanvas.h"
#include "support/TempFolder.h"

namespace qvx {
namespace {

using imaging::TIEBitmap;

String Fixture(const char* Name)
{
  return Utf8ToString(std::string(QVX_FIXTURES) + "/image/tasks/" + Name);
}

// Records the messages the task shows; answers like a dialog's OK.
class RecordingController final : public ITaskController {
public:
  void AskOverwrite(void*, String&, TConvertResult&) override {}
  void FileNotFound(void*, String&, TConvertResult&) override {}
  void CustomEvent(void*, std::int32_t Type, TConvertResult& Result, TGUIEventData* Data) override
  {
    // Data is cast only for gtMessage, since the type decides which structure it points to.
    if (Type == gtMessage) Messages.push_back(static_cast<TGUIMessageData*>(Data)->Message);
    Result = crSkip;
  }
  TStringList Messages;
};

// The PNG task with its processing reachable and the last written parameters kept.
class ProbeTask final : public TImageTaskPNG {
public:
  using TImageTaskPNG::TImageTaskPNG;
  using TImageTaskPNG::ProcessImage;
  std::optional<imaging::TIOParams> Written;
  std::unique_ptr<TIEBitmap> Picture;

protected:
  // Copies the parameters and the bitmap before the real save, so that tests can examine them
  // after Convert has returned. Both members stay empty if the task never gets as far as saving.
  void SaveImage(imaging::TImgKitIO& IO, const String& FileName) override
  {
    Written.emplace();
    Written->Assign(IO.Params());
    Picture = std::make_unique<TIEBitmap>(*IO.IEBitmap());
    TImageTaskPNG::SaveImage(IO, FileName);
  }
};

// Job must be declared before Task, which is built from it, and changes made to Job afterwards
// still have to reach Task. The task also keeps the address of Output, so a run must not be copied
// or moved.
struct TPreviewRun {
  TImageConvertProperties Job;
  ProbeTask Task{Job};
  std::shared_ptr<RecordingController> Controller = std::make_shared<RecordingController>();
  TMemoryStream Output;

  explicit TPreviewRun(TPoint Size = {800, 600})
  {
    Job.SetConvertType(itPNG);
    Job.SetResizeType(irtThumbnail);
    Job.Resize = Size;
    Job.Orientation = -1;
    Task.SetController(Controller);
    Task.OutputStream = &Output;
  }
  TConvertResult Run(const String& Source) { return Task.Convert(Source, u"preview.png", {}); }
  // The PNG header's bit depth and colour type, which decide the mode a reader sees.
  std::pair<int, int> PngDepthAndColour() const
  {
    const RawByteString& data = Output.Data();
    // The signature takes 8 bytes, the IHDR length and type 8, and width and height 8 more, which
    // puts the depth at offset 24 and the colour type at 25. Shorter output gives {0, 0}, which no
    // valid PNG has.
    return data.size() > 25 ? std::pair{int(std::uint8_t(data[24])), int(std::uint8_t(data[25]))} : std::pair{0, 0};
  }
};

std::string ReadBytes(const String& FileName)
{
  std::ifstream file(StringToUtf8(FileName), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ImageTaskPNG, ExifOrientationSixTurnsAQuarterClockwise)
{
  TPreviewRun run;
  ASSERT_EQ(run.Run(Fixture("orient6.jpg")), crOK);
  ASSERT_TRUE(run.Task.Written);
  EXPECT_EQ(run.Task.Written->DpiX(), 144);
  EXPECT_EQ(run.Task.Written->DpiY(), 72);
  // The pixels are already turned, so the tag has to say upright (1), or a viewer would turn the
  // picture again.
  EXPECT_EQ(run.Task.Written->EXIF_Orientation(), 1);

  // The reference file holds width and height as 16-bit little-endian numbers, then three bytes
  // per pixel, row by row. Pixel (x, y) therefore starts at 4 + (y * width + x) * 3; for example,
  // (2, 0) starts at byte 10.
  const std::string expected = ReadBytes(Fixture("orient6-upright.rgb"));
  const int width = std::uint8_t(expected[0]) | std::uint8_t(expected[1]) << 8;
  const int height = std::uint8_t(expected[2]) | std::uint8_t(expected[3]) << 8;
  TIEBitmap shown;
  TMemoryStream png(run.Output.Data());
  ASSERT_TRUE(shown.Read(png, imaging::ioPNG));
  ASSERT_EQ(shown.Width(), width);
  ASSERT_EQ(shown.Height(), height);
  int worst = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const imaging::TRGB p = shown.GetPixels(x, y);
      const auto* e = reinterpret_cast<const std::uint8_t*>(expected.data()) + 4 + (y * width + x) * 3;
      worst = std::max({worst, std::abs(p.r - e[0]), std::abs(p.g - e[1]), std::abs(p.b - e[2])});
    }
  EXPECT_LE(worst, 2);  // the same decoder family; rounding only
}

TEST(ImageTaskPNG, ThumbnailsShrinkAndFitEnlarges)
{
  // The box is 800 x 600. A thumbnail shrinks 4000 x 3000 by five but leaves 400 x 300 alone, fit
  // doubles that one, and stretch fills the box even from an upright 300 x 400.
  const struct {
    int Width, Height;
    TImageResizeType Type;
    int ExpectedWidth, ExpectedHeight;
  } cases[] = {
      {4000, 3000, irtThumbnail, 800, 600},
      {400, 300, irtThumbnail, 400, 300},
      {400, 300, irtFit, 800, 600},
      {300, 400, irtStretch, 800, 600},
  };
  for (const auto& c : cases) {
    TPreviewRun run;
    run.Job.SetResizeType(c.Type);
    TIEBitmap picture(c.Width, c.Height, imaging::ie24RGB);
    picture.Fill(static_cast<double>(imaging::clWhite));
    imaging::TIOParams params;
    run.Task.ProcessImage(picture, params);
    EXPECT_EQ(picture.Width(), c.ExpectedWidth) << c.Width << " " << c.Type;
    EXPECT_EQ(picture.Height(), c.ExpectedHeight) << c.Width << " " << c.Type;
    // The EXIF size must follow the resized picture, not the source.
    EXPECT_EQ(params.EXIF_ExifImageWidth(), c.ExpectedWidth);
  }
}

TEST(ImageTaskPNG, OneBitStaysOneBitAndGreyBecomesRGB)
{
  const struct {
    const char* Name;
    std::pair<int, int> DepthAndColour;  // PNG colour type 0 grey, 2 RGB
  } cases[] = {{"bw1.tif", {1, 0}}, {"gray8.tif", {8, 2}}};
  for (const auto& c : cases) {
    TPreviewRun run;
    ASSERT_EQ(run.Run(Fixture(c.Name)), crOK);
    EXPECT_EQ(run.PngDepthAndColour(), c.DepthAndColour) << c.Name;
  }
}

TEST(ImageTaskPNG, DamagedPictureIsReportedAndWritesNothing)
{
  TPreviewRun run;
  const String name = Fixture("damaged.jpg");
  // The result is crOK even though nothing was written; only the message and the empty output show
  // the failure.
  EXPECT_EQ(run.Run(name), crOK);
  EXPECT_EQ(run.Controller->Messages, TStringList{u"Can not load image:\r\n" + name});
  EXPECT_EQ(run.Output.Size(), 0);
}

TEST(ImageTaskPNG, MissingSvgEndsSilently)
{
  TPreviewRun run;
  testing::TempFolder dir;
  // Unlike a missing .png, a missing .svg brings no message, so the empty output is the only sign.
  EXPECT_EQ(run.Run(dir / u"gone.svg"), crOK);
  EXPECT_TRUE(run.Controller->Messages.empty());
  EXPECT_EQ(run.Output.Size(), 0);
}

TEST(ImageTaskPNG, MissingPictureIsReportedByName)
{
  TPreviewRun run;
  testing::TempFolder dir;
  EXPECT_EQ(run.Run(dir / u"gone.png"), crOK);
  // Stops here if there is no message, because the next line indexes the first one.
  ASSERT_EQ(run.Controller->Messages.size(), 1u);
  EXPECT_NE(run.Controller->Messages[0].find(dir / u"gone.png"), String::npos);
}

TEST(ImageTaskPNG, StopTokenEndsTheWorkWithoutOutput)
{
  TPreviewRun run;
  std::stop_source stop;
  run.Task.StopToken = stop.get_token();
  // The stop is requested before the run starts, so the outcome does not depend on timing between
  // threads.
  stop.request_stop();
  EXPECT_EQ(run.Run(Fixture("plain.jpg")), crCancel);
  EXPECT_EQ(run.Output.Size(), 0);
}

TEST(ImagePreview, PicturesTheDecoderRefusesAreUnreadable)
{
  for (const char* name : {"huge.png", "bomb.png", "damaged.jpg"}) {
    const std::optional<RawByteString> png = LoadThumbnailPNG(Fixture(name), {800, 600}, {});
    // An unreadable picture gives a filled optional holding no bytes, which is a different answer
    // from an empty optional; callers need to tell the two apart.
    ASSERT_TRUE(png) << name;
    EXPECT_TRUE(png->empty()) << name;
  }
  const std::optional<RawByteString> png = LoadThumbnailPNG(Fixture("camera.jpg"), {16, 16}, {});
  ASSERT_TRUE(png && !png->empty());
  TIEBitmap shown;
  TMemoryStream stream(*png);
  ASSERT_TRUE(shown.Read(stream, imaging::ioPNG));
  // The proportions are kept inside the 16 x 16 box, so a picture twice as wide as high comes out
  // as 16 x 8.
  EXPECT_EQ(shown.Width(), 16);
  EXPECT_EQ(shown.Height(), 8);
}

TEST(ImageTaskTransparency, ListedColoursBecomeTransparent)
{
  // A zero box means no resizing, so the three pixels keep their coordinates.
  TPreviewRun run(TPoint{0, 0});
  run.Job.TransparencyMethod = tpmColors;
  run.Job.TransparencyColors() = {0x0000FF /* red */, 0x00FF00 /* green */};
  TIEBitmap picture(3, 1, imaging::ie24RGB);
  // The pixel value is written in the order blue, green, red, whereas the colour list above has
  // red in the low byte: {0, 0, 255} and 0x0000FF are the same red.
  picture.SetPixel24RGB(0, 0, {0, 0, 255});  // red
  picture.SetPixel24RGB(1, 0, {255, 0, 0});  // blue
  picture.SetPixel24RGB(2, 0, {0, 255, 0});  // green
  imaging::TIOParams params;
  run.Task.ProcessImage(picture, params);
  EXPECT_EQ(picture.GetAlpha(0, 0), 0);
  EXPECT_EQ(picture.GetAlpha(1, 0), 255);
  EXPECT_EQ(picture.GetAlpha(2, 0), 0);
}

TEST(ImageTaskTransparency, CornerKeyOfAJpegAllowsEight)
{
  TPreviewRun run;
  run.Job.SourceFileTransparency = stpTopLeft;
  ASSERT_EQ(run.Run(Fixture("corner.jpg")), crOK);
  // crOK alone does not prove that a picture was saved, so the pointer is checked before it is
  // used.
  ASSERT_TRUE(run.Task.Picture);
  TIEBitmap& shown = *run.Task.Picture;
  ASSERT_TRUE(shown.HasAlphaChannel());
  int keyed = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 6; ++x) keyed += shown.GetAlpha(x, y) == 0;
  EXPECT_EQ(keyed, 6 * 16);  // JPEG noise around white stays within the tolerance
  EXPECT_EQ(shown.GetAlpha(13, 8), 255);
}

// ---------------------------------------------------------------- watermark

struct TPage {
  TPage(int Width, int Height) : Bitmap(Width, Height, imaging::ie24RGB)
  {
    Bitmap.Fill(static_cast<double>(imaging::clWhite));
  }
  // The canvas draws into Bitmap and lives only for this call, so the pixels are read after it is
  // gone.
  void Paint(const TWatermarkProperties& Watermark, const TRect& Bounds)
  {
    auto canvas = draw::CreateBufferCanvas(Bitmap);
    Watermark.PaintTo(canvas->Engine(), Bounds, u"page.png");
  }
  // Looks at the green channel only, which is enough for black ink on white; 255 means that no
  // pixel was darkened.
  int Darkest()
  {
    int darkest = 255;
    for (int y = 0; y < Bitmap.Height(); ++y)
      for (int x = 0; x < Bitmap.Width(); ++x) darkest = std::min<int>(darkest, Bitmap.GetPixels(x, y).g);
    return darkest;
  }
  TIEBitmap Bitmap;
};

TEST(Watermark, TextAtHalfTransparencyBlendsHalfWay)
{
  TImageConvertProperties job;
  TWatermarkProperties& mark = job.Watermark();
  mark.Text = u"\u2588";  // a full block: solid ink inside
  mark.Transparency = 50;
  mark.Font().SetName(u"DejaVu Sans");
  mark.Font().SetSize(40);
  TPage page(400, 300);
  page.Paint(mark, {0, 0, 400, 300});
  // Black ink at 50 percent over white gives 255 / 2, about 128. The solid block guarantees fully
  // covered pixels, where thin strokes might leave only blended edges.
  EXPECT_NEAR(page.Darkest(), 128, 3);
}

TEST(Watermark, ImageAtTheDefaultTransparencyIsOpaqueInItsCorner)
{
  testing::TempFolder dir;
  TIEBitmap red(4, 4, imaging::ie24RGB);
  red.Fill(static_cast<double>(0x0000FF));
  {
    // The inner block destroys io before the watermark reads the file.
    auto io = imaging::TImgKitIO::CreateFromBitmap(&red);
    io->SaveToFile(dir / u"mark.png");
  }
  TImageConvertProperties job;
  TWatermarkProperties& mark = job.Watermark();
  mark.ImageFile = dir / u"mark.png";
  mark.HorizPos = whpRight;
  mark.VertPos = wvpBottom;
  TPage page(100, 50);
  page.Paint(mark, {0, 0, 100, 50});
  // The probes fit a 4 x 4 mark ending 10 pixels from the right and bottom edges, in columns 86 to
  // 89 and rows 36 to 39: (88, 38) is inside, while column 85 and row 40 are just outside.
  const imaging::TRGB inside = page.Bitmap.GetPixels(88, 38);
  EXPECT_EQ(inside.r, 255);
  EXPECT_EQ(inside.g, 0);
  EXPECT_EQ(page.Bitmap.GetPixels(85, 38).g, 255);  // left of it
  EXPECT_EQ(page.Bitmap.GetPixels(88, 40).g, 255);  // in the bottom margin
}

TEST(Watermark, AreaSmallerThanItsMarginsDrawsNothing)
{
  TImageConvertProperties job;
  job.Watermark().Text = u"\u2588";
  TPage page(15, 15);
  // The margins leave no room in 15 x 15 pixels, so painting must return without touching the
  // page.
  page.Paint(job.Watermark(), {0, 0, 15, 15});
  EXPECT_EQ(page.Darkest(), 255);
}

}  // namespace
}  // namespace qvx
