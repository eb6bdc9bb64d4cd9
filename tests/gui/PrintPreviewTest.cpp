// The print preview on small PDF files made with qpdf: what Open reports and
// lists, navigation, the zoom buttons and track bar, the context menu, the
// jobs DoPrint hands to a recording print sink, and the canvas painter.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <cmath>
#include <fstream>
#include <optional>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/PrinterList.h"
#include "gui/frPrintPreview.h"
#include "platform/ui/uiNicePreview.h"
#include "support/PdfFixtures.h"
#include "support/ToolRun.h"

namespace qvx::gui {
namespace {

// One call of the print sink: the job description and the PDF bytes that came with it.
struct TRecordedJob {
  TPrintJob Job;
  RawByteString Pdf;
};

// Holds a preview frame in a shown window, two PDF files of known size and a print sink that
// records instead of printing.
class PrintPreviewTest : public testing::TTempFolderTest {
protected:
  void SetUp() override
  {
    testing::MakePdf(PathOf("five.pdf"), testing::TextPages("Page ", 5));
    testing::MakePdf(PathOf("letter.pdf"), {{"Only", 612, 792}});
    SetPrintSink([this](const TPrintJob& Job, const RawByteString& Pdf) {
      // A refusal is raised before anything is recorded, so Jobs holds accepted jobs only.
      if (!Refusal.empty()) throw EPrintError(Refusal);
      Jobs.push_back({Job, Pdf});
    });
    Frame.OnAdjustSettings = [this](TPrintPreviewFrame&, const TPageSettings& Settings) { Adjusted = Settings; };
    Window.resize(800, 600);
    Frame.resize(Window.size());
    // The window is given its size and shown before a test opens a file, because whole-page zoom
    // depends on the room the view has.
    Window.show();
  }
  void TearDown() override
  {
    // The sink captures the fixture and is process-wide, so it is removed before the fixture is
    // destroyed.
    SetPrintSink({});
    CurrentPrinterSettings() = FSavedPrinter;
  }
  String Path(const char* Name) const { return Utf8ToString(PathOf(Name)); }

  // Copied when the fixture is constructed, before a test can change the global settings, and
  // written back in TearDown.
  const TPrinterSettings FSavedPrinter = CurrentPrinterSettings();
  QWidget Window;
  // The window is the Qt parent and deletes the frame, so the reference needs no delete of its
  // own. Window must stay declared before it, since it is passed to the constructor.
  TPrintPreviewFrame& Frame = *new TPrintPreviewFrame(&Window);
  std::optional<TPageSettings> Adjusted;
  std::vector<TRecordedJob> Jobs;
  String Refusal;
};

TEST_F(PrintPreviewTest, AOnePageFileDisablesBothPageButtons)
{
  Frame.Open(Path("letter.pdf"));
  EXPECT_FALSE(Frame.miPrev->isEnabled());
  EXPECT_FALSE(Frame.miNext->isEnabled());
  EXPECT_FALSE(Frame.miPageUp->isEnabled());
  EXPECT_FALSE(Frame.miPageDown->isEnabled());
  EXPECT_EQ(Frame.edPage->text(), QStringLiteral("1"));
  EXPECT_EQ(Frame.liPages->text(), QStringLiteral("/ 1"));
  // Stops the test if the page size was never reported, because the next lines dereference the
  // optional.
  ASSERT_TRUE(Adjusted);
  EXPECT_EQ(Adjusted->Width, 612);
  EXPECT_EQ(Adjusted->Height, 792);
  EXPECT_TRUE(Frame.View->IsWholePage());
  EXPECT_EQ(Frame.tbZoom->minimum(), 1);
}

TEST_F(PrintPreviewTest, ThePageSizeIsThePrintersPaperSetWhileAdjusting)
{
  Frame.OnAdjustSettings = [](TPrintPreviewFrame&, const TPageSettings& Settings) {
    // As the form does: the printer's paper becomes the page's size.
    CurrentPrinterSettings().PaperWidth = static_cast<int>(std::lround(Settings.Width * 254 / 72));
    CurrentPrinterSettings().PaperHeight = static_cast<int>(std::lround(Settings.Height * 254 / 72));
  };
  Frame.Open(Path("letter.pdf"));
  // At 96 pixels per inch, 8.5 by 11 inches is 816 by 1056. The view can show this only if it
  // reads the printer's paper after the handler has set it.
  EXPECT_EQ(Frame.View->PageSize(), QSize(816, 1056));
}

TEST_F(PrintPreviewTest, AFileThatCannotBeReadListsNoPagesAndAdjustsNothing)
{
  std::ofstream(PathOf("damaged.pdf")) << "%PDF-1.7\nnothing else";
  for (const char* name : {"damaged.pdf", "missing.pdf"}) {
    // A good file is opened first, so that pages or a count left over from it would be noticed
    // when the bad file follows.
    Frame.Open(Path("five.pdf"));
    // The good file has just reported its page size. Without this reset the check below would see
    // that report.
    Adjusted.reset();
    Frame.Open(Path(name));
    EXPECT_FALSE(Adjusted) << name;
    EXPECT_EQ(Frame.View->PageCount(), 0) << name;
    EXPECT_EQ(Frame.liPages->text(), QStringLiteral("/ 0")) << name;
    EXPECT_EQ(Frame.edPage->text(), QStringLiteral("1")) << name;
    EXPECT_FALSE(Frame.miNext->isEnabled()) << name;
    Frame.View->grab();  // nothing to render
  }
}

TEST_F(PrintPreviewTest, NavigationByButtonsAndMenuStaysWithinThePages)
{
  Frame.Open(Path("five.pdf"));
  // The steps build on one another, starting at page 1: next gives 2, two page-downs give 4, three
  // nexts stop at 5, previous gives 4 and five page-ups stop at 1.
  const struct {
    QAction* Item;
    int Times;
    int Page;
  } steps[] = {
      {Frame.miNext, 1, 2}, {Frame.miPageDown, 2, 4}, {Frame.miNext, 3, 5},
      {Frame.miPrev, 1, 4}, {Frame.miPageUp, 5, 1},
  };
  for (const auto& s : steps) {
    // Disabled items do nothing when triggered.
    for (int i = 0; i < s.Times; ++i) s.Item->trigger();
    // PageIndex counts from zero while the edit box and the table count from one.
    EXPECT_EQ(Frame.View->PageIndex() + 1, s.Page) << s.Item->text().toStdString();
    EXPECT_EQ(Frame.edPage->text(), QString::number(s.Page));
    EXPECT_EQ(Frame.miNext->isEnabled(), s.Page < 5);
    EXPECT_EQ(Frame.miPageDown->isEnabled(), s.Page < 5);
    EXPECT_EQ(Frame.miPrev->isEnabled(), s.Page > 1);
    EXPECT_EQ(Frame.miPageUp->isEnabled(), s.Page > 1);
  }
}

TEST_F(PrintPreviewTest, ZoomButtonsStopShortOfTheLimitsAndMoveTheTrackBar)
{
  Frame.Open(Path("five.pdf"));
  // One press changes the zoom by 0.1. From 4.95 that would give 5.05 and from 0.15 it would give
  // 0.05, and in both cases the button leaves the zoom as it is rather than going to the limit.
  const struct {
    double From;
    QAction* Button;
    double To;
  } cases[] = {{4.95, Frame.miZoomIn, 4.95}, {0.15, Frame.miZoomOut, 0.15}, {1, Frame.miZoomIn, 1.1},
               {1, Frame.miZoomOut, 0.9}};
  for (const auto& c : cases) {
    Frame.View->SetMagnification(c.From);
    c.Button->trigger();
    EXPECT_DOUBLE_EQ(Frame.View->Magnification(), c.To) << c.From;
    // The track bar stands at ten times the magnification, but no further than its own maximum:
    // 1.1 gives 11 when the range reaches that far.
    EXPECT_EQ(Frame.tbZoom->value(), std::min<int>(std::lround(c.To * 10), Frame.tbZoom->maximum())) << c.From;
  }
  Frame.miZoomToFit->trigger();
  EXPECT_TRUE(Frame.View->IsWholePage());
}

TEST_F(PrintPreviewTest, AfterAResizeTheTrackBarsMaximumFollowsTheMagnification)
{
  Frame.Open(Path("five.pdf"));
  for (const QSize size : {QSize(700, 500), QSize(500, 400), QSize(1200, 1500)}) {
    Frame.resize(size);
    QApplication::processEvents();  // the scroll bars settle
    // Read after the events have run, since a scroll bar that appears or vanishes changes the room
    // for the page and with it the whole-page zoom.
    const double magnification = Frame.View->Magnification();
    EXPECT_EQ(Frame.tbZoom->maximum(), std::lround((magnification - 0.1) * 20)) << size.width();
    EXPECT_EQ(Frame.tbZoom->value(), std::lround(magnification * 10)) << size.width();
    // A new range can push the bar's position and so emit a value change. If that were taken for a
    // choice by the user, the view would leave whole-page zoom.
    EXPECT_TRUE(Frame.View->IsWholePage()) << "a range that moves the position chooses no zoom";
  }
  // Custom zoom: the maximum follows the magnification of the moment.
  Frame.View->SetMagnification(3);
  Frame.resize(900, 700);
  // (3 - 0.1) * 20 = 58, the same formula as in the loop above.
  EXPECT_EQ(Frame.tbZoom->maximum(), 58);
  EXPECT_EQ(Frame.tbZoom->minimum(), 1);
}

TEST_F(PrintPreviewTest, TheTrackBarSetsACustomZoomAndTheLabel)
{
  Frame.Open(Path("five.pdf"));
  Frame.View->SetMagnification(3);
  Frame.resize(900, 700);  // the range becomes 1 to 58
  const struct {
    int Position;
    double Magnification;
    const char* Label;  // position * 100 / (maximum - minimum), truncated
  } cases[] = {{20, 2, "35%"}, {57, 2, "100%"}, {1, 2, "1%"}, {49, 4.9, "85%"}};
  // The order of the rows matters. Position 20 sets 2. Positions 57 and 1 would mean 5.7 and 0.1,
  // which are not taken, so the magnification stays at 2 while the label still follows the bar.
  // With a range of 57, 20 * 100 / 57 gives 35 and 49 * 100 / 57 gives 85.
  for (const auto& c : cases) {
    Frame.tbZoom->setValue(c.Position);
    EXPECT_DOUBLE_EQ(Frame.View->Magnification(), c.Magnification) << c.Position;
    EXPECT_EQ(Frame.liZoom->text(), QString::fromLatin1(c.Label)) << c.Position;
    EXPECT_EQ(Frame.View->LastZoom(), zmCustom);
  }
}

TEST_F(PrintPreviewTest, TheContextMenuAndItsShortcuts)
{
  Frame.Open(Path("five.pdf"));
  const struct {
    QAction* Item;
    QKeySequence Shortcut;
    bool InMenu;
  } items[] = {
      {Frame.miPrint, QKeySequence(Qt::Key_Return), true},
      {Frame.miPrint2, QKeySequence(Qt::CTRL | Qt::Key_P), false},
      {Frame.miPageUp, QKeySequence(Qt::Key_PageUp), true},
      {Frame.miPageDown, QKeySequence(Qt::Key_PageDown), true},
      {Frame.miUp, QKeySequence(Qt::Key_Up), false},
      {Frame.miDown, QKeySequence(Qt::Key_Down), false},
      {Frame.miClose2, QKeySequence(Qt::Key_Escape), true},
  };
  for (const auto& i : items) {
    EXPECT_EQ(i.Item->shortcut(), i.Shortcut) << i.Item->text().toStdString();
    // An action's shortcut works only if the action is attached to a widget, so the items that are
    // absent from the menu must still be added to the view.
    EXPECT_TRUE(Frame.View->actions().contains(i.Item)) << i.Item->text().toStdString();
    EXPECT_EQ(Frame.pmView->actions().contains(i.Item), i.InMenu) << i.Item->text().toStdString();
  }
  int requests = 0;
  Frame.OnPrintRequest = [&requests](TPrintPreviewFrame&) { ++requests; };
  Frame.miPrint->trigger();
  Frame.miPrint2->trigger();
  EXPECT_EQ(requests, 2);
  // Twice the size makes the page higher than the view, so that there is room to scroll by a full
  // LargeChange.
  Frame.View->SetMagnification(2);
  const int top = Frame.View->verticalScrollBar()->value();
  Frame.miDown->trigger();
  EXPECT_EQ(Frame.View->verticalScrollBar()->value(), top + Frame.View->LargeChange());
  Frame.miUp->trigger();
  EXPECT_EQ(Frame.View->verticalScrollBar()->value(), top);
  Frame.miClose2->trigger();
  // The action sits in the frame but has to close the window around it.
  EXPECT_FALSE(Window.isVisible());
}

TEST_F(PrintPreviewTest, DoPrintHandsTheFileWithThePageChoiceAndPrinterSettings)
{
  Frame.Open(Path("five.pdf"));
  TPrinterSettings& printer = CurrentPrinterSettings();
  printer.Printer = u"Office";
  printer.Media = "iso_a5_148x210mm";
  printer.Landscape = true;
  printer.Copies = 3;
  TPrintProperties properties;
  // Set for all three cases, although only piSelectedPages may use it. The other two rows show
  // that it does not leak into their ranges.
  properties.SelectedPages = u"1-2,5";
  const struct {
    TPrintInterval Interval;
    const char16_t* Ranges;
  } cases[] = {{piCurrentPage, u"3"}, {piSelectedPages, u"1-2,5"}, {piAllPages, u""}};
  // The expected bytes are the complete file: a page choice travels as a range in the job and does
  // not cut the PDF.
  TMemoryStream file;
  file.LoadFromFile(Path("five.pdf"));
  for (const auto& c : cases) {
    // Cleared for each case, so that the size check below means exactly one job per DoPrint.
    Jobs.clear();
    Frame.View->SetPageIndex(2);
    properties.Interval = c.Interval;
    Frame.DoPrint(properties);
    ASSERT_EQ(Jobs.size(), 1u);
    const TPrintJob& job = Jobs[0].Job;
    EXPECT_EQ(job.PageRanges, c.Ranges);
    EXPECT_EQ(job.Settings.Printer, u"Office");
    EXPECT_EQ(job.Settings.Media, "iso_a5_148x210mm");
    EXPECT_TRUE(job.Settings.Landscape);
    EXPECT_EQ(job.Settings.Copies, 3);
    EXPECT_EQ(job.Title, u"five.pdf");
    EXPECT_EQ(Jobs[0].Pdf, file.Data());
  }
}

TEST_F(PrintPreviewTest, ARefusedJobRaisesAndThePreviewGoesOn)
{
  Frame.Open(Path("five.pdf"));
  // Makes the sink throw. DoPrint has to let the error through to its caller with the text
  // unchanged.
  Refusal = u"The printer is not accepting jobs";
  TPrintProperties properties;
  try {
    Frame.DoPrint(properties);
    ADD_FAILURE() << "no error";
  } catch (const EPrintError& E) {
    EXPECT_EQ(E.Message(), Refusal);
  }
  // Pages not drawn yet still come from the open file.
  Frame.View->ViewActualSize();
  QApplication::processEvents();
  const int before = Frame.View->RenderedPageCount();
  Frame.View->SetPageIndex(4);
  // Grabbing forces a paint at once. The last page was not needed before, so the count grows only
  // if the file can still be read after the refusal.
  Frame.View->viewport()->grab();
  EXPECT_GT(Frame.View->RenderedPageCount(), before);
}

TEST(CanvasGraphics, DrawsAntiAliasedAndScalesPicturesSmoothly)
{
  // Declared before the painter, because a painter must not outlive the image it draws on.
  QImage canvas(20, 20, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  const std::unique_ptr<QPainter> graphics = CreateCanvasGraphics(canvas);
  EXPECT_TRUE(graphics->isActive());
  EXPECT_TRUE(graphics->testRenderHint(QPainter::Antialiasing));
  EXPECT_TRUE(graphics->testRenderHint(QPainter::SmoothPixmapTransform));
  graphics->setPen(QPen(Qt::black, 1));
  graphics->drawLine(QPointF(0, 0), QPointF(20, 7));
  // Painting is finished before the pixels are read.
  graphics->end();
  // A slanted line leaves grey edge pixels only when drawn anti-aliased.
  bool grey = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) grey |= qGray(canvas.pixel(x, y)) > 30 && qGray(canvas.pixel(x, y)) < 220;
  // Pure black is 0 and the white ground 255, so the bounds of 30 and 220 accept only pixels that
  // are clearly in between.
  EXPECT_TRUE(grey);
}

}  // namespace
}  // namespace qvx::gui
