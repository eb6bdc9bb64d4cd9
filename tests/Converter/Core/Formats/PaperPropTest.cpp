/*
 * Checks how paper properties find a size, read and write it as text, combine margins and options,
 * and produce a command line, then checks which printer a print job starts with. Each paper test
 * builds its own TPaperProperties, so no paper settings pass between tests. The printer list
 * source and the environment variables do outlive a test. Code that sets them therefore has to
 * think of the tests that run afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/PrinterList.h"

using namespace qvx;

namespace {

// A job that converts to the type its text names.
class TTypedJob final : public TCustomProperties {
public:
  // The default argument also makes this the default constructor, so a job can be created without
  // naming its type.
  explicit TTypedJob(String Type = u"PDF") : FType(std::move(Type)) {}
  String GetConvertTypeCmd() const override { return FType; }

private:
  String FType;
};

}  // namespace

TEST(PaperSize, FoundByDimensionsInTableOrderWithinTwoHundredthsOfAnInch)
{
  EXPECT_EQ(TPaperProperties::FindPaperSize(puInches, 8.5, 11), papLetter) << "never papLetterSmall or papNote";
  EXPECT_EQ(TPaperProperties::FindPaperSize(puMM, 210, 297), papA4);
  // Whole points are a little off: 595 / 72 = 8.2639 and 842 / 72 = 11.6944 inches, against 8.2677
  // by 11.6929 for A4. Both differences are under 0.004, well inside the 0.02 allowed.
  EXPECT_EQ(TPaperProperties::FindPaperSize(puPoints, 595, 842), papA4);
  // The height is 0.03 inches over Letter, more than the 0.02 allowed, although the width fits
  // exactly.
  EXPECT_EQ(TPaperProperties::FindPaperSize(puInches, 8.5, 11.03), papCustom);
  EXPECT_EQ(TPaperProperties::FindPaperSize(puInches, 11, 8.5), papCustom) << "turned sizes are not found here";
}

TEST(PaperSize, InitFromPaperSizeTriesBothOrientationsThenKeepsTheDimensionsAsCustom)
{
  TPaperProperties paper(nullptr);
  // No size matches as given, but exchanged to 8.27 by 11.69 it is A4, hence landscape. The width
  // then reads 11.6929, the exact A4 figure, not the 11.69 passed in.
  paper.InitFromPaperSize(puInches, 11.69, 8.27);
  EXPECT_EQ(paper.Size(), papA4);
  EXPECT_EQ(paper.Orientation(), poLandscape);
  EXPECT_NEAR(paper.Width(puInches), 11.6929, 1e-9);

  paper.InitFromPaperSize(puInches, 8.5, 11);
  EXPECT_EQ(paper.Size(), papLetter);
  EXPECT_EQ(paper.Orientation(), poPortrait);

  paper.InitFromPaperSize(puInches, 3, 4);
  EXPECT_EQ(paper.Size(), papCustom);
  EXPECT_DOUBLE_EQ(paper.Width(puInches), 3);
  EXPECT_DOUBLE_EQ(paper.Height(puInches), 4);
}

TEST(PaperSize, WindowsPaperNumberSelectsTheFirstSizeWithItElseA4)
{
  TPaperProperties paper(nullptr);
  paper.SetWindowPaperSize(256);
  EXPECT_EQ(paper.Size(), papCustom);
  paper.SetWindowPaperSize(1);
  EXPECT_EQ(paper.Size(), papLetter);
  EXPECT_EQ(paper.WindowPaperSize(), 1);
  // The paper is Letter before this call, so A4 here comes from the fallback and not from the
  // starting size.
  paper.SetWindowPaperSize(19);
  EXPECT_EQ(paper.Size(), papA4);
  paper.SetWindowPaperSize(66);
  EXPECT_EQ(paper.Size(), papA2);
}

TEST(PaperSize, ChoosingASizeDropsAutosizeAndLandscapeExchangesTheDimensions)
{
  TPaperProperties paper(nullptr);
  EXPECT_EQ(paper.SizeStr(), u"A4");
  // Autosize has to be on at the start, or finding it off after SetSize would prove nothing.
  ASSERT_TRUE(paper.Options() & ppoAutosize);
  paper.SetSize(papLegal);
  EXPECT_FALSE(paper.Options() & ppoAutosize);
  EXPECT_EQ(paper.SizeStr(), u"Legal");
  // Legal is 8.5 by 14 inches, so turned it is 14 wide, or 1344 pixels at 96 per inch, and 8.5
  // high, or 612 points.
  paper.SetOrientation(poLandscape);
  EXPECT_DOUBLE_EQ(paper.Width(puInches), 14);
  EXPECT_DOUBLE_EQ(paper.Height(puPoints), 8.5 * 72);
  EXPECT_EQ(paper.WidthI(puPixels), 14 * 96);
}

TEST(PaperText, SizeAndMarginTextsReadInTheirUnitWithEitherDecimalMark)
{
  struct Case {
    const char16_t* text;
    double width, height;
  };
  // Without a unit the numbers themselves decide: 210x297 is taken as millimetres (210 / 25.4 =
  // 8.2677) but 8.5x11 as inches. A written unit wins, so 250x300in stays in inches however large
  // it is.
  for (const Case& c : {Case{u"210x297", 8.2677, 11.6929}, Case{u"8.5x11", 8.5, 11}, Case{u"8,5 x 11 in", 8.5, 11},
                        Case{u"21x29.7cm", 8.2677, 11.6929}, Case{u"210X297mm", 8.2677, 11.6929},
                        Case{u"250x300in", 250, 300}}) {
    TPaperProperties paper(nullptr);
    paper.SetCustomPaperSizeStr(c.text);
    EXPECT_EQ(paper.Size(), papCustom) << StringToUtf8(c.text);
    EXPECT_NEAR(paper.CustomPaperSize.Width, c.width, 1e-4) << StringToUtf8(c.text);
    EXPECT_NEAR(paper.CustomPaperSize.Height, c.height, 1e-4) << StringToUtf8(c.text);
  }
  struct MarginCase {
    const char16_t* text;
    double inches;
  };
  // Blanks and letter case do not matter, and a lone M counts as millimetres: 10 / 25.4 = 0.3937.
  for (const MarginCase& c : {MarginCase{u"10mm", 0.3937}, MarginCase{u"0,5", 0.5}, MarginCase{u"0.5", 0.5},
                              MarginCase{u" 1 ", 1}, MarginCase{u"1cm", 0.3937}, MarginCase{u"10 M", 0.3937}}) {
    TPaperProperties paper(nullptr);
    paper.SetMarginStr(pmTop, c.text);
    EXPECT_NEAR(paper.GetMarginIdx(pmTop), c.inches, 1e-4) << StringToUtf8(c.text);
  }
}

TEST(PaperText, AMarginTextThatIsNoNumberRaisesAndKeepsTheMargin)
{
  TPaperProperties paper(nullptr);
  // A value set beforehand lets the loop show that a refused text leaves the margin as it was. An
  // empty text and a unit without a number are refused too.
  paper.SetMarginStr(pmLeft, u"0.7");
  for (const char16_t* text : {u"abc", u"", u"1.2.3", u"mm"}) {
    EXPECT_THROW(paper.SetMarginStr(pmLeft, text), EConvertError) << StringToUtf8(text);
    EXPECT_EQ(paper.MarginStr(pmLeft), u"0.7");
  }
  EXPECT_THROW(paper.SetCustomPaperSizeStr(u"ax297"), EConvertError);
}

TEST(PaperText, CustomSizeTextWithoutXSetsOnlyTheWidthAndReadsBackInInches)
{
  TPaperProperties paper(nullptr);
  EXPECT_EQ(paper.CustomPaperSizeStr(), u"") << "empty unless the size is custom";
  paper.SetCustomPaperSizeStr(u"7");
  EXPECT_DOUBLE_EQ(paper.CustomPaperSize.Width, 7);
  EXPECT_DOUBLE_EQ(paper.CustomPaperSize.Height, 10) << "the custom size's own height stays";
  EXPECT_EQ(paper.CustomPaperSizeStr(), u"7x10");
}

TEST(PaperMargins, CommentMarginsWidenThePageMarginsWhereLarger)
{
  TPaperProperties paper(nullptr);
  paper.SetMargin(kAllMargins, 0.5);
  paper.SetCommentMarginIdx(pmLeft, 1.5);
  // Smaller than the page margin of 0.5, so the right side keeps 0.5 while the left side counts
  // 1.5, which is 108 points.
  paper.SetCommentMarginIdx(pmRight, 0.25);
  EXPECT_DOUBLE_EQ(paper.RealWidth(puInches), 8.2677 - 1.5 - 0.5);
  EXPECT_DOUBLE_EQ(paper.GetMargin(pmLeft, puPoints), 108);
  // The sides are passed as a bit mask, one bit per margin index. 25.4 mm is one inch, so top and
  // bottom together take 2 inches off the height.
  paper.SetMargin(1u << pmTop | 1u << pmBottom, puMM, 25.4);
  EXPECT_DOUBLE_EQ(paper.RealHeight(puInches), 11.6929 - 2);
  // Moves the larger left value into the page margin and resets the comment margin to 0, so it is
  // not counted again later.
  paper.ApplyCommentMargins();
  EXPECT_DOUBLE_EQ(paper.GetMarginIdx(pmLeft), 1.5);
  EXPECT_DOUBLE_EQ(paper.GetCommentMarginIdx(pmLeft), 0);
  EXPECT_DOUBLE_EQ(paper.GetMarginIdx(pmRight), 0.5);
}

TEST(PaperOptions, CommandFormsFollowTheAvailableOptions)
{
  TPaperProperties paper(nullptr);
  // The autosize option itself is on in a new paper; the command form also requires it to be among
  // the available options.
  EXPECT_FALSE(paper.AutoSizeCmd()) << "autosize is not offered by default";
  paper.AvailableOptions |= ppoAutosize | ppoAutoRotate;
  EXPECT_TRUE(paper.AutoSizeCmd());
  paper.SetAutoRotateCmd(true);
  EXPECT_TRUE(paper.AutoRotateCmd());
  // A plain assignment, so auto-rotate is no longer offered, and switching it on again below has
  // no effect.
  paper.AvailableOptions = ppoFitToPage;
  paper.SetAutoRotateCmd(false);
  paper.SetAutoRotateCmd(true);
  EXPECT_FALSE(paper.AutoRotateCmd());
  paper.SetFitToWidthCmd(true);
  // Comparing the whole set shows that the auto-rotate bit itself is gone, not merely hidden by
  // the available options.
  EXPECT_EQ(paper.Options(), ppoFitToPage | ppoAutosize | ppoFitToWidth);
}

TEST(PaperOptions, CommandLineJobTurnsAutoRotateOffWhenTheOrientationIsGiven)
{
  // The paper receives a plain pointer to the job. The job is declared first and so is destroyed
  // after the paper.
  auto job = CreatePropertiesCmd(ClassReference<TTypedJob, TCustomProperties>(u"TTypedJob"));
  TPaperProperties paper(job.get());
  paper.AvailableOptions |= ppoAutoRotate;
  // Must come before SetOrientation, because it is the orientation call that is expected to switch
  // auto-rotate off.
  paper.SetAutoRotateCmd(true);
  paper.SetOrientation(poLandscape);
  EXPECT_FALSE(paper.AutoRotateCmd());
}

TEST(PaperOptions, CommandLineAndWizardPages)
{
  TPaperProperties paper(nullptr);
  paper.SetOrientation(poLandscape);
  paper.SetMarginStr(pmLeft, u"1");
  // Only the left margin was set; the other three show their initial 0.3.
  EXPECT_EQ(paper.GetCommandLine(), u" -ps A4 -po Landscape -lm 1 -rm 0.3 -tm 0.3 -bm 0.3");
  TTypedJob pdf(u"pdf"), doc(u"DOC"), tiff(u"TIFF");
  EXPECT_TRUE(paper.ShowWizardPage(u"Paper", pdf));
  EXPECT_TRUE(paper.ShowWizardPage(u"Paper", doc));
  EXPECT_FALSE(paper.ShowWizardPage(u"Paper", tiff));
}

TEST(PaperUnits, MeasureUnitFollowsTheMeasurementLocale)
{
  const char* saved = std::getenv("LC_MEASUREMENT");
  // Copied because a later setenv may change or invalidate the text that getenv returned.
  const std::string restore = saved ? saved : "";
  setenv("LC_ALL", "", 1);
  // LC_ALL takes precedence over LC_MEASUREMENT, so the value set below would be ignored while it
  // is present.
  unsetenv("LC_ALL");
  setenv("LC_MEASUREMENT", "C", 1);
  EXPECT_EQ(DefaultMeasureUnit(), puMM) << "the C locale measures in metric units";
  if (saved) setenv("LC_MEASUREMENT", restore.c_str(), 1);
  else unsetenv("LC_MEASUREMENT");
}

TEST(Printers, NoneWithoutAPrinterListAndTheDefaultOneIsNamedOnlyBeyondTheFirst)
{
  SetPrinterListSource(nullptr);
  EXPECT_FALSE(TPrintProperties::PrinterAvailable());
  // A source that reports failure counts the same as having no source.
  SetPrinterListSource([](TPrinterList&) { return false; });
  EXPECT_FALSE(TPrintProperties::PrinterAvailable());
  SetPrinterListSource([](TPrinterList& list) {
    list.Names = {u"first", u"second"};
    // The index counts from 0, so this is the second name. A default at index 0 leaves Printer
    // empty, as the next list shows.
    list.DefaultIndex = 1;
    return true;
  });
  EXPECT_TRUE(TPrintProperties::PrinterAvailable());
  EXPECT_EQ(TPrintProperties().Printer, u"second");
  SetPrinterListSource([](TPrinterList& list) {
    list.Names = {u"first"};
    list.DefaultIndex = 0;
    return true;
  });
  const TPrintProperties print;
  EXPECT_EQ(print.Printer, u"");
  EXPECT_EQ(print.Copies, 1);
  EXPECT_EQ(print.Interval, piAllPages);
  // Removes the source again so that later tests do not see this printer list.
  SetPrinterListSource(nullptr);
}
