/*
 * Exercises the settings frame by itself, with no form or preview around it. Open fills the frame
 * from the fake printers and ties it to the options object, after which widget actions write both
 * to those options and to the global printer settings. OnChange marks the choices that need a new
 * PDF, so the tests count it to tell paper and orientation from page choice and copies. The static
 * caption and margin helpers are checked with plain numbers and need no printer.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

#include <map>

#include "Common/xUnicode.h"
#include "Converter/Core/PrinterList.h"
#include "gui/frPrintSettings.h"
#include "platform/ui/uiQtString.h"
#include "support/FakePrinters.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

const TPrinterPaper kA4{u"A4", "iso_a4_210x297mm", 9, 2100, 2970};
const TPrinterPaper kLetter{u"Letter", "na_letter_8.5x11in", 1, 2159, 2794};
// A size of the printer's own, 100 by 50 mm, which the options can hold only as a custom paper.
const TPrinterPaper kOwn{u"Label", "custom_label_100x50mm", 256, 1000, 500};

// Starts and ends each test with default printer settings, because the frame writes to the global
// ones.
class PrintSettings : public ::testing::Test {
protected:
  void SetUp() override { CurrentPrinterSettings() = TPrinterSettings(); }
  void TearDown() override { CurrentPrinterSettings() = TPrinterSettings(); }

  // A frame opened on the printers, counting OnChange.
  std::unique_ptr<TPrintSettingsFrame> Open(TFakePrinters& Printers)
  {
    auto frame = std::make_unique<TPrintSettingsFrame>();
    // Must succeed before a test goes on. The fake printers have to be alive already, which the
    // parameter makes each caller provide.
    EXPECT_TRUE(frame->Open(FOptions)) << "the fake printers are listed";
    // Attached after Open, so that filling the frame is not counted and Changes starts from what
    // the test itself does.
    frame->OnChange = [this] { ++Changes; };
    (void)Printers;
    return frame;
  }
  QAction* PaperItem(TPrintSettingsFrame& Frame, const char16_t* Name)
  {
    // Item texts go on after the paper's name, hence the prefix search. The result is null if the
    // printer has no such paper.
    for (QAction* item : Frame.pmPaperSize->actions())
      if (item->text().startsWith(ToQString(Name))) return item;
    return nullptr;
  }

  // The frame works on this object directly rather than on a copy, so tests read the user's
  // choices here. It has to outlive the frame.
  TPrintProperties FOptions;
  int Changes = 0;
};

TEST_F(PrintSettings, PrintersShowTheirStateAndPapers)
{
  struct TCase {
    const char16_t* Name;
    unsigned Status;
    std::vector<TPrinterPaper> Papers;
    const char16_t* StatusText;
    bool PaperButton;
    const char16_t* PaperText;
  };
  // A single state has its own text, while paused and offline together give an empty one. The line
  // break on the button stays even then. Papers are measured in tenths of a millimetre, so 2159
  // reads 21.6 cm and 2794 reads 27.94 cm. Without papers the button is disabled and says so.
  const TCase cases[] = {
      {u"Office", 0, {kA4, kLetter}, u"Ready", true, u"A4\n21 cm x 29.7 cm"},
      {u"Basement", psfOffline, {kLetter}, u"Offline", true, u"Letter\n21.6 cm x 27.94 cm"},
      {u"Jammed", psfPaused | psfOffline, {kA4}, u"", true, u"A4\n21 cm x 29.7 cm"},
      {u"Bare", 0, {}, u"Ready", false, u"No available paper sizes"},
  };
  for (const TCase& c : cases) {
    TFakePrinters printers({{c.Name, c.Status, c.Papers}});
    // Clears the name written by the case before, so that the last check proves this frame
    // selected the printer.
    CurrentPrinterSettings() = TPrinterSettings();
    const auto frame = Open(printers);
    EXPECT_EQ(frame->PrinterInfo().StatusCaption(), c.StatusText) << StringToUtf8(c.Name);
    EXPECT_EQ(FromQString(frame->btnPrinter->text()), String(c.Name) + u"\n" + c.StatusText);
    EXPECT_EQ(frame->btnPaperSize->isEnabled(), c.PaperButton) << StringToUtf8(c.Name);
    EXPECT_EQ(FromQString(frame->btnPaperSize->text()), c.PaperText) << StringToUtf8(c.Name);
    EXPECT_EQ(CurrentPrinterSettings().Printer, c.Name);
  }
}

TEST_F(PrintSettings, SizeCaptionsInCentimetresAndInches)
{
  struct TCase {
    int Width, Height;
    bool Metric;
    const char16_t* Caption;
  };
  // Tenths of a millimetre are divided by 100 for centimetres and by 254 for inches: 2100 / 254 =
  // 8.268 gives 8.27. A value below one is written without its leading zero, as 5 gives .05.
  const TCase cases[] = {
      {2100, 2970, true, u"21 cm x 29.7 cm"},
      {2100, 2970, false, u"8.27 inch x 11.7 inch"},  // 11.69 has 9 hundredths
      {2159, 2794, false, u"8.5 inch x 11 inch"},
      {1000, 5, true, u"10 cm x .05 cm"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TPrintSettingsFrame::SizeCaption({u"", "", 0, c.Width, c.Height}, c.Metric), c.Caption) << c.Width;
}

TEST_F(PrintSettings, PageSetupMarginsAreHundredthsOfAMillimetreOrThousandthsOfAnInch)
{
  TPaperProperties paper(nullptr);
  // The sides are passed as a bit mask, while the reading calls take a single side.
  paper.SetMargin(1u << pmLeft, puMM, 7.62);
  paper.SetMargin(1u << pmTop, puInches, 0.5);
  // 7.62 mm is 762 hundredths. Below, 0.5 inch is 500 thousandths, and the same margin asked for
  // in millimetres is 12.7 mm, or 1270.
  EXPECT_EQ(TPrintSettingsFrame::PageSetupMargin(paper, pmLeft, puMM), 762);
  EXPECT_EQ(TPrintSettingsFrame::PageSetupMargin(paper, pmTop, puInches), 500);
  EXPECT_EQ(TPrintSettingsFrame::PageSetupMargin(paper, pmTop, puMM), 1270);
  TPrintSettingsFrame::SetPageSetupMargin(paper, pmRight, puMM, 1000);
  // Compared with a tolerance, because a margin may pass through another unit on its way. The 1000
  // written means 10 mm here and 1 inch for the bottom margin.
  EXPECT_NEAR(paper.GetMargin(pmRight, puMM), 10, 1e-9);
  TPrintSettingsFrame::SetPageSetupMargin(paper, pmBottom, puInches, 1000);
  EXPECT_NEAR(paper.GetMargin(pmBottom, puInches), 1, 1e-9);
}

TEST_F(PrintSettings, PageChoiceAndCopiesNeverRebuild)
{
  TFakePrinters printers({{u"Office", 0, {kA4, kLetter}}});
  const auto frame = Open(printers);
  // Typing alone selects the specific pages: the option, the menu check and the button caption all
  // follow without a click on the menu.
  frame->edtPrintPages->setText(QStringLiteral("2-3"));
  EXPECT_EQ(FOptions.Interval, piSelectedPages);
  EXPECT_TRUE(frame->miPrintSelection->isChecked());
  EXPECT_EQ(frame->btnPages->text(), QStringLiteral("Print specific pages"));
  // Text that is blank after trimming names no pages, so the choice falls back to all pages
  // instead of an empty selection.
  frame->edtPrintPages->setText(QStringLiteral("   "));
  EXPECT_EQ(FOptions.Interval, piAllPages) << "only blanks";
  EXPECT_TRUE(frame->miPrintAllPages->isChecked());
  frame->miPrinCurrentPage->trigger();
  EXPECT_EQ(FOptions.Interval, piCurrentPage);
  frame->edCopies->setValue(4);
  EXPECT_EQ(FOptions.Copies, 4);
  EXPECT_EQ(CurrentPrinterSettings().Copies, 4) << "written at once";
  // None of these choices alters the PDF, only what is sent to the printer, so the count must
  // still be zero after all of them.
  EXPECT_EQ(Changes, 0);
}

TEST_F(PrintSettings, TheTypedPagesGoWithThePrintRequest)
{
  TFakePrinters printers({{u"Office", 0, {kA4}}});
  const auto frame = Open(printers);
  int requests = 0;
  frame->OnPrintRequest = [&] { ++requests; };
  // The text is never confirmed with Enter. It must have reached the options by the time the print
  // request is handled.
  frame->edtPrintPages->setText(QStringLiteral("1,4"));
  frame->btnPrint->click();
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(FOptions.SelectedPages, u"1,4");
}

TEST_F(PrintSettings, PaperAndOrientationChoicesRebuildAndReachThePrinter)
{
  TFakePrinters printers({{u"Office", 0, {kA4, kLetter, kOwn}}});
  // Automatic rotation is switched on beforehand, since otherwise its absence after the
  // orientation choice would prove nothing.
  FOptions.Paper().SetOptions(ppoFitToPage | ppoAutoRotate);
  const auto frame = Open(printers);
  Changes = 0;
  PaperItem(*frame, u"Letter")->trigger();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(CurrentPrinterSettings().Media, "na_letter_8.5x11in");
  EXPECT_EQ(FOptions.Paper().Size(), papLetter);
  frame->miLandscape->trigger();
  EXPECT_EQ(Changes, 2);
  EXPECT_TRUE(CurrentPrinterSettings().Landscape);
  EXPECT_EQ(FOptions.Paper().Orientation(), poLandscape);
  EXPECT_EQ(FOptions.Paper().Options() & ppoAutoRotate, 0u) << "choosing an orientation ends automatic rotation";
  PaperItem(*frame, u"Label")->trigger();
  EXPECT_EQ(FOptions.Paper().Size(), papCustom) << "the printer's own size";
  // Custom sizes are kept in inches: 1000 tenths of a millimetre are 100 mm, and 100 / 25.4 is
  // about 3.937.
  EXPECT_NEAR(FOptions.Paper().CustomPaperSize.Width, 100 / 25.4, 1e-9);
  EXPECT_NEAR(FOptions.Paper().CustomPaperSize.Height, 50 / 25.4, 1e-9);
}

TEST_F(PrintSettings, LoadPaperShowsTheOptionsPaperWithoutOnChange)
{
  TFakePrinters printers({{u"Office", 0, {kA4, kLetter}}});
  const auto frame = Open(printers);
  Changes = 0;
  // Changes the options behind the frame's back. In points, 792 by 612 is Letter lying on its
  // side, and the frame shows it only once LoadPaper is called.
  FOptions.Paper().InitFromPaperSize(puPoints, 792, 612);
  frame->LoadPaper();
  // Setting the checks from code must not look like a user's choice, or loading the paper of a
  // finished PDF would start another conversion.
  EXPECT_EQ(Changes, 0);
  EXPECT_TRUE(frame->miLandscape->isChecked());
  EXPECT_TRUE(PaperItem(*frame, u"Letter")->isChecked());
  EXPECT_EQ(CurrentPrinterSettings().Media, "na_letter_8.5x11in") << "the printer takes the paper";
  EXPECT_TRUE(CurrentPrinterSettings().Landscape);
  EXPECT_TRUE(static_cast<bool>(frame->OnChange)) << "OnChange is back after the load";
}

TEST_F(PrintSettings, NoPrintersNoEntries)
{
  TFakePrinters printers({});
  TPrintSettingsFrame frame;
  // Called directly, because the fixture's helper expects Open to succeed. With no printers it
  // reports false, which callers have to check.
  EXPECT_FALSE(frame.Open(FOptions));
}

}  // namespace
