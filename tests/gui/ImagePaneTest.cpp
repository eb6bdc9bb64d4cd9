#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>

#include "Common/Timers.h"
#include "Common/xDispatcher.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "gui/GuiUnits.h"
#include "gui/ImageLoader.h"
#include "gui/frImageInfo.h"
#include "gui/frMailAttachment.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieUnits.h"
#include "platform/ui/uiQtString.h"
#include "support/FakeMail.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

String Picture(const char* Name)
{
  return Utf8ToString(std::string(QVX_FIXTURES) + "/image/tasks/" + Name);
}

class ImagePane : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    static std::once_flag once;
    std::call_once(once, [] {
      imaging::InitImagingUnits();
      InitGuiUnits();
    });
  }
  ImagePane()
  {
    GlobalTimers = &FTimers;
    SetWindowDispatcher(FDispatcher);
  }
  ~ImagePane() override
  {
    SetWindowDispatcher(std::make_shared<TQueuedDispatcher>());
    GlobalTimers = nullptr;
  }
  // Runs posted results until Done holds; a bounded number of rounds.
  template <class F>
  bool PumpUntil(F Done)
  {
    for (int round = 0; round < 400 && !Done(); ++round) FDispatcher->Pump(std::chrono::milliseconds(50));
    return Done();
  }
  void AdvanceTimers(std::int64_t Ms)
  {
    FNow += Ms;
    FTimers.Pump();
  }

  std::int64_t FNow = 0;
  TTimers FTimers{[this] { return FNow; }};
  std::shared_ptr<TQueuedDispatcher> FDispatcher = std::make_shared<TQueuedDispatcher>();
};

TEST_F(ImagePane, OnlyTheLastOpenedPictureIsShown)
{
  TImageLoader loader;
  loader.SetSize(800, 600);
  std::vector<QSize> shown;
  const auto window = std::this_thread::get_id();
  loader.OnReady = [&](TImageLoader&, QImage Png, bool) {
    EXPECT_EQ(std::this_thread::get_id(), window);  // delivered on the window thread only
    shown.push_back(Png.size());
  };
  loader.Open(Picture("plain.jpg"));    // 32 x 16
  loader.Open(Picture("orient6.jpg"));  // 24 x 40 once turned
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  FDispatcher->Pump(std::chrono::milliseconds(100));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], QSize(24, 40));
}

TEST_F(ImagePane, ResizingDuringALoadLoadsAgainAtTheNewSize)
{
  TImageLoader loader;
  std::latch firstStarted(1);
  std::atomic<int> started = 0;  // a superseded worker may still run beside the next
  // The first worker waits until it is superseded.
  loader.OnWorkerStart = [&](std::stop_token Stop) {
    if (started++ > 0) return;
    firstStarted.count_down();
    while (!Stop.stop_requested()) std::this_thread::yield();
  };
  std::vector<QSize> shown;
  loader.OnReady = [&](TImageLoader&, QImage Png, bool) { shown.push_back(Png.size()); };
  loader.SetSize(800, 600);
  loader.Open(Picture("camera.jpg"));  // 32 x 16
  firstStarted.wait();
  loader.SetSize(10, 10);
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  FDispatcher->Pump(std::chrono::milliseconds(100));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], QSize(10, 5));
}

// The application's end waits for a worker its loader let go: one still
// decoding at exit would use statics that exit has already destroyed.
TEST_F(ImagePane, WorkersLetGoAreJoinedBeforeTheProgramEnds)
{
  std::atomic<bool> ended = false;
  std::latch started(1);
  {
    TImageLoader loader;
    loader.OnWorkerStart = [&](std::stop_token Stop) {
      started.count_down();
      while (!Stop.stop_requested()) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ended = true;
    };
    loader.Open(Picture("plain.jpg"));
    started.wait();
  }
  JoinImageLoaderWorkers();
  EXPECT_TRUE(ended);
}

TEST_F(ImagePane, PlaceholderOnlyForASlowLoad)
{
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow);
    TImageDetailMainFrame view;
    view.resize(400, 300);
    std::latch release(1);
    if (slow) view.Loader().OnWorkerStart = [&](std::stop_token) { release.wait(); };
    view.Open(Picture("plain.jpg"));
    if (!slow) {
      ASSERT_TRUE(PumpUntil([&] { return view.Image->Picture().width() == 32; }));
    }
    AdvanceTimers(60);
    if (slow) {
      EXPECT_EQ(view.Image->Picture(), view.Placeholder());
      EXPECT_EQ(view.Placeholder().pixelColor(5, 5), QColor(0xF0, 0xF8, 0xFF));
      release.count_down();
      ASSERT_TRUE(PumpUntil([&] { return view.Image->Picture().width() == 32; }));
      AdvanceTimers(60);
    }
    EXPECT_EQ(view.Image->Picture().size(), QSize(32, 16));
  }
}

struct TFacts {
  const char* File;
  const char16_t* Type;
  const char16_t* PagesCaption;
  const char16_t* Pages;
  const char16_t* Compression;
  const char16_t* ColorModel;
  const char16_t* Camera;
  const char16_t* DateTaken;
};

TEST_F(ImagePane, FactsOfEachKindOfPicture)
{
  const TFacts cases[] = {
      {"lzw3.tif", u"TIFF Image (TIFF) LZW", u"Pages:", u"3", u"LZW", u"RGB", u"", u""},
      {"frames.gif", nullptr, u"Frames:", u"", u"", u"", u"", u""},
      {"camera.jpg", nullptr, u"Pages:", u"", u"JPEG, 80, Progressive", u"YCbCr", u"Model Two", u"2023-05-06 07:08:09"},
      {"plain.jpg", nullptr, u"Pages:", u"", u"JPEG, 80", u"YCbCr", u"", u""},
  };
  for (const TFacts& c : cases) {
    SCOPED_TRACE(c.File);
    TImageInfoFrame pane;
    pane.FileChanged(Picture(c.File));
    EXPECT_EQ(FromQString(pane.lbFileName->text()), Utf8ToString(c.File));
    if (c.Type) {
      EXPECT_EQ(FromQString(pane.lbFileType->text()), c.Type);
    }
    EXPECT_FALSE(pane.lbImageSize->text().isEmpty());
    EXPECT_EQ(FromQString(pane.lbPagesCaption->text()), c.PagesCaption);
    EXPECT_EQ(FromQString(pane.lbPages->text()), c.Pages);
    EXPECT_EQ(FromQString(pane.lbCompression->text()), c.Compression);
    EXPECT_EQ(FromQString(pane.lbColorModel->text()), c.ColorModel);
    EXPECT_EQ(FromQString(pane.lbCamera->text()), c.Camera);
    EXPECT_EQ(FromQString(pane.lbDateTaken->text()), c.DateTaken);  // without an EXIF date, none
  }
}

// The quality where libjpeg's scaling of its standard table gives the file's
// table (Pillow's files), "JPEG" alone for a table of another making.
TEST_F(ImagePane, JpegQualityComesFromTheLuminanceTable)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3") &&
                    qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0,
                "python3-pil");
  qvx::testing::TempFolder folder;
  const std::string dir = StringToUtf8(folder.Path());
  ASSERT_EQ(qvx::testing::RunTool("/usr/bin/python3 -c 'import sys; from PIL import Image; d = sys.argv[1]; "
                                  "im = Image.new(\"RGB\", (16, 8), (90, 140, 30)); "
                                  "[im.save(d + \"/q%d.jpg\" % q, quality=q) for q in (30, 75, 95)]; "
                                  "im.save(d + \"/own.jpg\", qtables=[[7] * 64, [9] * 64])' " +
                                  qvx::testing::Quoted(dir))
                .ExitCode,
            0);
  const struct {
    const char16_t* File;
    const char16_t* Compression;
  } cases[] = {{u"q30.jpg", u"JPEG, 30"}, {u"q75.jpg", u"JPEG, 75"}, {u"q95.jpg", u"JPEG, 95"}, {u"own.jpg", u"JPEG"}};
  for (const auto& c : cases) {
    TImageInfoFrame pane;
    pane.FileChanged(folder / c.File);
    EXPECT_EQ(FromQString(pane.lbCompression->text()), c.Compression);
  }
}

// An attachment's pane names the attachment, not its temporary copy.
TEST_F(ImagePane, AnAttachmentShowsItsOwnName)
{
  std::ifstream file(StringToUtf8(Picture("plain.jpg")), std::ios::binary);
  auto attach = std::make_shared<qvx::testing::FakeAttach>(u"Holiday photo.jpg");
  attach->SetData(RawByteString(std::istreambuf_iterator<char>(file), {}));
  TMailAttachmentFrame page;
  page.Open(attach);
  auto* pane = dynamic_cast<TImageInfoFrame*>(page.InfoFrame());
  ASSERT_NE(pane, nullptr);
  ASSERT_FALSE(page.TempFile().empty());
  EXPECT_EQ(FromQString(pane->lbFileName->text()), u"Holiday photo.jpg");
  EXPECT_FALSE(pane->lbImageSize->text().isEmpty());
}

TEST_F(ImagePane, AnUnreadableFileShowsItsNameAndSizeOnly)
{
  TImageInfoFrame pane;
  // A readable picture first: none of its facts may stay.
  pane.FileChanged(Picture("camera.jpg"));
  ASSERT_EQ(FromQString(pane.lbFileType->text()), u"JPEG Image (JPEG) YCbCr");
  pane.FileChanged(Picture("damaged.jpg"));
  EXPECT_EQ(pane.lbFileName->text(), QStringLiteral("damaged.jpg"));
  imaging::TIOParams none;
  ASSERT_EQ(none.FileType, 0);
  EXPECT_EQ(FromQString(pane.lbFileType->text()), none.FileTypeStr());  // the text of type 0
  EXPECT_FALSE(pane.lbFileSize->text().isEmpty());
  for (QLabel* value : {pane.lbImageSize, pane.lbDPI, pane.lbDateTaken, pane.lbCompression, pane.lbPages,
                        pane.lbBitsPerSample, pane.lbColorModel, pane.lbCamera})
    EXPECT_TRUE(value->text().isEmpty()) << value->text().toStdString();
}

TEST_F(ImagePane, FactsGoRightOnAWidePaneAndBelowOnATallOne)
{
  TImageInfoFrame pane;
  pane.show();
  pane.resize(900, 500);
  QApplication::processEvents();
  EXPECT_EQ(pane.pnInfo->width(), 400);
  EXPECT_GT(pane.pnInfo->x(), 0);
  pane.resize(500, 900);
  QApplication::processEvents();
  EXPECT_EQ(pane.pnInfo->height(), 300);
  EXPECT_GT(pane.pnInfo->y(), 0);
  EXPECT_EQ(pane.pnInfo->x(), 0);
  // Wider than high, but the facts would leave the picture a sliver (an
  // 800 x 600 screen's pane): they go below and the picture keeps its width.
  pane.resize(414, 300);
  QApplication::processEvents();
  EXPECT_EQ(pane.pnInfo->x(), 0);
  EXPECT_GE(pane.pnImage->width(), 240);
}

TEST_F(ImagePane, ImageMagickFormatsGetTheNotice)
{
  TImageInfoFrame pane;
  pane.FileChanged(Picture("photo.heic"));
  EXPECT_NE(dynamic_cast<TImageDetailIMFrame*>(pane.DetailFrame()), nullptr);
  pane.FileChanged(Picture("plain.jpg"));
  EXPECT_NE(dynamic_cast<TImageDetailMainFrame*>(pane.DetailFrame()), nullptr);
  EXPECT_FALSE(TImageDetailIMFrame::IsImageMagic(u"a.png"));
}

}  // namespace
