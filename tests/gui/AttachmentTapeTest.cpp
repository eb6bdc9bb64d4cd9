// The attachment tape: its card, the link with the page strip, the hint and
// printing through a sink.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <fstream>
#include <sstream>

#include "Converter/Core/dmProject.h"
#include "gui/TapeGrid.h"
#include "gui/frMailAttachmentTape.h"
#include "platform/ui/uiQtString.h"
#include "support/FakeMail.h"
#include "support/FakePrinters.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

const QColor kNoFormatColor(0xA9, 0xA9, 0xA9);

// With Data null SetData isn't called, so the card has a name but no contents, which is the case
// PrintWithoutContentsSaysItCannot needs.
std::shared_ptr<FakeAttach> Attach(String Name, const RawByteString* Data = nullptr)
{
  auto attach = std::make_shared<FakeAttach>(std::move(Name));
  if (Data) attach->SetData(*Data);
  return attach;
}

// The width of a solid box of the colour: the most pixels of it on one row
// (anti-aliased text leaves a few stray ones elsewhere).
int BoxWidth(const QImage& Image, QColor Color)
{
  int widest = 0;
  for (int y = 0; y < Image.height(); ++y) {
    int count = 0;
    // Adds 1 for a pixel of exactly this colour and 0 for any other. The pixels need not touch, so
    // text crossing the box lowers a row's count, but a row above or below the letters still gives
    // the full width.
    for (int x = 0; x < Image.width(); ++x) count += Image.pixelColor(x, y) == Color;
    widest = std::max(widest, count);
  }
  return widest;
}

// A one-colour PNG picture of 96 DPI.
RawByteString Picture(int Width, int Height)
{
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Qt::red);
  // QImage keeps its resolution per metre: 96 / 0.0254 is about 3780. Printing derives the
  // picture's size from this, so 192 pixels come to 2 inches.
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return RawByteString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The horizontal resolution the PDF's first picture is drawn at, as pdfimages
// lists it (the 13th column); 0 when it lists none.
int PictureXPpi(const TempFolder& Folder, const RawByteString& Pdf)
{
  const std::string file = StringToUtf8(Folder / u"job.pdf");
  // The unnamed stream closes at the end of this statement, so the PDF is complete on disk before
  // the tool opens it.
  std::ofstream(file, std::ios::binary) << Pdf;
  std::istringstream lines(RunTool("/usr/bin/pdfimages -list " + Quoted(file) + " 2>&1").Output);
  std::string line;
  // Two heading lines come first, so the third line read is the first picture's row. With no such
  // row the line is empty, column stays empty and atoi gives 0.
  for (int i = 0; i < 3; ++i) std::getline(lines, line);
  std::istringstream columns(line);
  std::string column;
  for (int i = 0; i < 13; ++i) columns >> column;
  return std::atoi(column.c_str());
}

// Counts its paintings.
class CountingTape final : public TTapeGrid {
public:
  int Paints = 0;

protected:
  void paintEvent(QPaintEvent* Event) override
  {
    ++Paints;
    TTapeGrid::paintEvent(Event);
  }
};

// Fixture with a shown frame whose two ways out, message boxes and the printer, are replaced by
// lists a test can read: Shown for texts and Printed for jobs, each in order of arrival.
class Tape : public ::testing::Test {
protected:
  void SetUp() override
  {
    Frame.resize(600, 64);
    Frame.show();
    // The handler captures this fixture, so TearDown has to take it away before the fixture is
    // destroyed.
    SetShowMessageHandler([this](const String& Text, TMsgDlgType) { Shown.push_back(Text); });
    Frame.PrintSink = [this](const String& Title, const TBytes& Data, const char* MimeType) {
      Printed.push_back({Title, RawByteString(Data.begin(), Data.end()), MimeType});
    };
  }
  void TearDown() override { SetShowMessageHandler(nullptr); }

  struct Job {
    String Title;
    RawByteString Data;
    std::string MimeType;
  };
  TMailAttachmentTapeFrame Frame;
  std::vector<String> Shown;
  std::vector<Job> Printed;
};

}  // namespace

// Only the part after the last dot counts: a.b.docx gives DOCX, and README, with no dot, gives an
// empty format. Each Build replaces the card before it, so the number of items stays at 1.
TEST_F(Tape, BuildShowsOneCardLabelledWithTheUpperCasedExtension)
{
  struct Case {
    StringView Name, Format;
  };
  for (const Case& c : {Case{u"report.Pdf", u"PDF"}, Case{u"README", u""}, Case{u"a.b.docx", u"DOCX"}}) {
    SCOPED_TRACE(ToQString(String(c.Name)).toStdString());
    Frame.Build(Attach(String(c.Name)));
    ASSERT_EQ(Frame.View->Items().size(), 1u);
    const TCustomTapeGrid::TItem& card = Frame.View->Items()[0];
    EXPECT_EQ(card.Caption, c.Name);
    EXPECT_EQ(card.Format, c.Format);
    EXPECT_EQ(card.FormatColor, kNoFormatColor);
    EXPECT_TRUE(Frame.isVisible());
    EXPECT_TRUE(Frame.View->Active());
    // Measures the label as painted, not just as stored in the item. An empty format gives 8 + 8 =
    // 16 pixels; a text must add more than 10 to that.
    const int label = BoxWidth(Frame.View->grab().toImage(), kNoFormatColor);
    if (c.Format.empty())
      EXPECT_EQ(label, 16) << "an empty label keeps its 8-pixel sides";
    else
      EXPECT_GT(label, 16 + 10);
  }
}

TEST_F(Tape, ClearLeavesOneEmptyColumn)
{
  Frame.Build(Attach(u"a.pdf"));
  Frame.View->Clear();
  EXPECT_EQ(Frame.View->ColCount(), 1);
  EXPECT_TRUE(Frame.View->Items().empty());
}

TEST_F(Tape, SettingTheActiveStateTwiceRepaintsOnceAndDeactivatesTheStrip)
{
  CountingTape tape;
  TPageGrid strip;
  tape.AddLink(strip);
  strip.SetActive(true);
  tape.resize(300, 64);
  tape.show();
  // Runs the paint events left by show(), so that later ones can only come from SetActive. Updates
  // are painted from the event loop, hence a processEvents before each count.
  QApplication::processEvents();
  const int before = tape.Paints;
  tape.SetActive(true);
  QApplication::processEvents();
  EXPECT_EQ(tape.Paints, before + 1);
  EXPECT_FALSE(strip.Active());
  tape.SetActive(true);
  QApplication::processEvents();
  EXPECT_EQ(tape.Paints, before + 1) << "an unchanged state is not repainted";
  // The link was added from the tape's side only, yet it works in both directions.
  strip.SetActive(true);
  EXPECT_FALSE(tape.Active());
}

TEST_F(Tape, HoveringACardShowsItsCaptionAndActivatesTheTape)
{
  TPageGrid strip;
  Frame.View->AddLink(strip);
  Frame.Build(Attach(u"minutes.txt"));
  // Build has made the tape active, so the strip takes the state back and the tool tip is emptied;
  // what is checked below can then only come from the mouse move.
  strip.SetActive(true);
  Frame.View->setToolTip(QString());
  const QPointF inside(20, 20);
  QMouseEvent move(QEvent::MouseMove, inside, Frame.View->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(Frame.View, &move);
  EXPECT_EQ(Frame.View->toolTip(), QStringLiteral("minutes.txt"));
  EXPECT_TRUE(Frame.View->Active());
  EXPECT_FALSE(strip.Active());
}

TEST_F(Tape, TheHintGoesWhenTheMouseLeavesTheCardOrTheCardGoes)
{
  Frame.Build(Attach(u"minutes.txt"));
  const auto moveTo = [this](QPointF At) {
    QMouseEvent move(QEvent::MouseMove, At, Frame.View->mapToGlobal(At), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Frame.View, &move);
  };
  moveTo(QPointF(20, 20));
  ASSERT_EQ(Frame.View->toolTip(), QStringLiteral("minutes.txt"));
  // 20 pixels past the width of the card's column, still at the same height.
  moveTo(QPointF(Frame.View->ColWidth(0) + 20, 20));
  EXPECT_TRUE(Frame.View->toolTip().isEmpty()) << "beside the card";
  moveTo(QPointF(20, 20));
  ASSERT_EQ(Frame.View->toolTip(), QStringLiteral("minutes.txt"));
  // No mouse event follows here: removing the card must itself take the hint away.
  Frame.View->Clear();
  EXPECT_TRUE(Frame.View->toolTip().isEmpty()) << "no card";
}

TEST(FormatColors, LabelsTheRegisteredFormatsInAnyCase)
{
  TFormatColors colors;
  // doc is registered in lower case and DOCX in upper, then each is looked up in the other case.
  // TXT and the empty format are not registered and get the default grey.
  colors.AddFormat(Qt::red, {u"doc", u"DOCX"});
  colors.AddFormat(Qt::blue, {u"pdf"});
  struct Case {
    StringView Format;
    QColor Color;
  };
  for (const Case& c : {Case{u"DOC", Qt::red}, Case{u"docx", Qt::red}, Case{u"PDF", Qt::blue},
                        Case{u"TXT", kNoFormatColor}, Case{u"", kNoFormatColor}})
    EXPECT_EQ(colors.Color(String(c.Format)), c.Color) << ToQString(String(c.Format)).toStdString();
}

TEST_F(Tape, PrintWithoutContentsSaysItCannot)
{
  // The first call comes before any Build, the second with a card that has no contents. Both end
  // in the same message and neither reaches the sink.
  Frame.miPrintClick();
  Frame.Build(Attach(u"report.pdf"));
  Frame.miPrintClick();
  EXPECT_EQ(Shown, (std::vector<String>{u"Can not print document", u"Can not print document"}));
  EXPECT_TRUE(Printed.empty());
}

TEST_F(Tape, PrintSendsEachAttachmentsOwnBytesWithItsType)
{
  struct Case {
    StringView Name;
    RawByteString Data;
    std::string MimeType;  // empty: not printable
  };
  const Case cases[] = {
      {u"one.pdf", "%PDF-1.4 first", "application/pdf"},
      {u"two.TXT", "second text", "text/plain"},
      {u"photo.jpeg", "\xFF\xD8jpeg", "image/jpeg"},
      {u"scan.tif", "II*\0tiff", "image/tiff"},
      {u"anim.gif", "GIF89a", "image/gif"},
      {u"shot.png", "\x89PNG", "image/png"},
      {u"letter.docx", "PK", ""},
      {u"noext", "data", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToQString(String(c.Name)).toStdString());
    Printed.clear();
    Shown.clear();
    Frame.Build(Attach(String(c.Name), &c.Data));
    // Goes through the action, so its connection to the print code is tested too.
    Frame.miPrint->trigger();
    if (c.MimeType.empty()) {
      EXPECT_TRUE(Printed.empty());
      EXPECT_EQ(Shown, std::vector<String>{u"Can not print document"});
      continue;
    }
    ASSERT_EQ(Printed.size(), 1u);
    EXPECT_EQ(Printed[0].Title, c.Name);
    EXPECT_EQ(Printed[0].Data, c.Data);
    EXPECT_EQ(Printed[0].MimeType, c.MimeType);
    EXPECT_TRUE(Shown.empty());
  }
}

TEST_F(Tape, APrinterThatRefusesIsReported)
{
  // Replaces the fixture's sink by one that fails. The exception must not leave miPrintClick, and
  // its text is shown as it stands.
  Frame.PrintSink = [](const String&, const TBytes&, const char*) { throw Exception(u"No printer is set up"); };
  const RawByteString data = "%PDF";
  Frame.Build(Attach(u"a.pdf", &data));
  Frame.miPrintClick();
  EXPECT_EQ(Shown, std::vector<String>{u"No printer is set up"});
}

TEST(TapePrint, ThePrintButtonShowsAndSendsAPictureAtItsSizeToTheProgramsPrinter)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdfimages"), "poppler-utils");
  TFakePrinters printers({{u"Office", 0, {}}});
  // These settings outlive the test, so it puts empty ones back at its end. Width and length are
  // in tenths of a millimetre: 2100 is 210 mm.
  CurrentPrinterSettings() = TPrinterSettings{u"Office", "iso_a4_210x297mm", 9, 2100, 2970};
  TempFolder folder;
  // The page's room is A4 less 10 mm margins: 190 mm, 7.48 inches, wide.
  const struct {
    // 192 pixels at 96 DPI are 2 inches and fit, so the resolution stays 96. 3000 pixels would be
    // 31.25 inches; shrunk to 7.48 they are drawn at 3000 / 7.48, about 401.
    int Width, Height, XPpi;
  } cases[] = {{192, 96, 96}, {3000, 100, 401}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    printers.Jobs.clear();
    // No PrintSink is set here, so the frame's own printing runs, down to the fake printers.
    TMailAttachmentTapeFrame frame;
    frame.resize(640, 64);
    frame.show();
    const RawByteString picture = Picture(c.Width, c.Height);
    frame.Build(Attach(u"logo.png", &picture));
    QWidget* button = frame.tbAttach->widgetForAction(frame.miPrint);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << "Print is on the toolbar, not in its overflow menu";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(printers.Jobs.size(), 1u);
    const TPrintJob& job = printers.Jobs[0].Job;
    EXPECT_EQ(job.Title, u"logo.png");
    EXPECT_EQ(job.Settings.Printer, u"Office");
    EXPECT_EQ(job.Settings.Media, "iso_a4_210x297mm");
    EXPECT_EQ(job.Format, "application/pdf");
    EXPECT_NEAR(PictureXPpi(folder, printers.Jobs[0].Pdf), c.XPpi, 1);
  }
  CurrentPrinterSettings() = TPrinterSettings();
}
