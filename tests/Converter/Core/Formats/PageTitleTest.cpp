/*
 * Tests the captions, numbering and images of page headers and footers, from the option objects to
 * the drawn text. A TPageTitle holds a header and a footer, each with blocks at the left, centre
 * and right, and the numbering they share. A block's text becomes a caption by replacing its
 * macros, using the numbering and the context of page, page count and file name. So NextPage has
 * to run before a caption that shows the page number, and captions before the log that repeats
 * them.
 */
#include <gtest/gtest.h>

#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmPageTitle.h"
#include "support/FixedMetricsCanvas.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The text is put into the centre block of the header, which is made if missing, so repeated calls
// overwrite the same block. The context holds the page, the page count and the file.
String CaptionOf(TPageTitle& title, StringView text, const TCommentContext& context = {1, 1, u"/mail/in/Report.eml"})
{
  TCommentBlock& block = title.Header().EnsureBlock(cpCenter);
  block.Text = String(text);
  return title.Header().Caption(block, context);
}

// Records the point size of each font a caption is drawn with.
class TFontSizeCanvas final : public TFixedMetricsCanvas {
public:
  void DrawString(StringView s, const html::TRectF& r, html::THtFont& font, const html::THtTextStyle& style,
                  int firstChar, int length) override
  {
    Sizes.push_back(font.Size());
    // Passing the call on keeps the base class's log complete, so one canvas serves for both sizes
    // and positions.
    TFixedMetricsCanvas::DrawString(s, r, font, style, firstChar, length);
  }
  std::vector<float> Sizes;
};

}  // namespace

TEST(PageNumbering, StartLengthAndContinuationAcrossDocuments)
{
  TPageNumeration numbering;
  numbering.SetStart(5);
  numbering.NextPage(1);
  // The first page takes the start number itself and not the one after it.
  EXPECT_EQ(numbering.TotalPages, 5);
  TPageTitle title;
  title.Numeration().SetStart(5);
  // Len pads the page number with zeros: 5 becomes 005.
  title.Numeration().Len = 3;
  title.Numeration().NextPage(1);
  EXPECT_EQ(CaptionOf(title, u"[page]"), u"005");

  TPageNumeration running;
  running.SetContinuePrevDoc(true);
  for (int page = 1; page <= 3; ++page) running.NextPage(page);
  EXPECT_EQ(running.TotalPages, 3);
  // Page 1 again marks the start of another document. With continuation the total goes on from 3
  // to 4 and the start moves to 4.
  running.NextPage(1);
  EXPECT_EQ(running.TotalPages, 4) << "the second document goes on from the first";
  EXPECT_EQ(running.Start(), 4);
}

TEST(PageNumbering, SaveAfterConvertOnlyWithBothContinuations)
{
  struct Case {
    bool doc, session, save;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                        Case{true, true, true}}) {
    TPageTitle title;
    title.Numeration().SetContinuePrevDoc(c.doc);
    title.Numeration().ContinuePrevSession = c.session;
    title.Numeration().NextPage(1);
    title.Numeration().NextPage(2);
    EXPECT_EQ(title.SaveAfterConvert(), c.save) << c.doc << c.session;
    // Starting from 1, two pages put the next start at 3 in all four cases; the flags decide only
    // whether that number has to be saved.
    EXPECT_EQ(title.Numeration().Start(), 3) << "the next run starts after the last page";
  }
}

TEST(PageCaptions, MacrosGiveNumbersNamesAndDates)
{
  TPageTitle title;
  title.Numeration().NextPage(2);
  EXPECT_EQ(CaptionOf(title, u"[Page Counter] of [Total Pages]", {2, 7, u"/a.eml"}), u"2 of 7");
  // For a number, the value after the colon is the least number of digits, so 7 becomes 007. For a
  // name, further down, it is the greatest length, so "Report.eml" becomes "Rep".
  EXPECT_EQ(CaptionOf(title, u"[page count:3]", {2, 7, u"/a.eml"}), u"007");
  struct Case {
    int fileNumber;
    const char16_t* text;
    const char16_t* caption;
  };
  for (const Case& c : {Case{7, u"[nn]", u"07"}, Case{12, u"[nn]", u"12"}, Case{7, u"[n]", u"7"},
                        Case{7, u"[File Index:3]", u"007"}}) {
    // The number shown is StartFileIndex + FileIndex, so the start is subtracted to get the wanted
    // one. With a start of 1, an index of 6 shows 7.
    title.Numeration().FileIndex = c.fileNumber - title.Numeration().StartFileIndex;
    EXPECT_EQ(CaptionOf(title, c.text), c.caption) << StringToUtf8(c.text) << " " << c.fileNumber;
  }
  EXPECT_EQ(CaptionOf(title, u"[File Caption]"), u"Report");
  // Macro names are matched without regard to case, as the small letters here show.
  EXPECT_EQ(CaptionOf(title, u"[file name]"), u"Report.eml");
  EXPECT_EQ(CaptionOf(title, u"[File Name:3]"), u"Rep");
  EXPECT_EQ(CaptionOf(title, u"[File Path]"), u"/mail/in/Report.eml");
  EXPECT_EQ(CaptionOf(title, u"[date:yyyy]"), FormatDateTime(u"yyyy", Now()));
  EXPECT_EQ(title.Header().LastCaption, FormatDateTime(u"yyyy", Now()));
}

TEST(PageCaptions, UnknownMacrosAskTheTitleAndAreEmptyWithoutAnswer)
{
  TPageTitle title;
  // Without a handler the macro vanishes, but the text around it stays.
  EXPECT_EQ(CaptionOf(title, u"<[received]>"), u"<>");
  String seenFile;
  // The handler is asked for macros that aren't built in, and gets the file, page and count from
  // the caption's context.
  title.OnGetMacro = [&seenFile](TPageTitle&, TMacro& macro, const String& fileName, int page, int count) {
    seenFile = fileName;
    macro.Value = macro.Name + u"@" + IntToStr(page) + u"/" + IntToStr(count);
  };
  EXPECT_EQ(CaptionOf(title, u"[received]", {3, 9, u"/x.eml"}), u"received@3/9");
  EXPECT_EQ(seenFile, u"/x.eml");
}

TEST(PageComments, BlanksDoNotShowButAnImageDoesAndVisibleOffHidesOnlyText)
{
  TempFolder temp;
  TPageTitle title;
  TCommentProperties& header = title.Header();
  header.EnsureBlock(cpLeft).Text = u"  \t ";
  EXPECT_FALSE(header.IsComment());
  EXPECT_FALSE(header.IsComment(cpLeft));
  // An image makes the header count as a comment only while it is enabled and its file exists; the
  // next steps take away one condition at a time.
  header.Image().FileName = temp.File(u"logo.png");
  EXPECT_TRUE(header.IsComment());
  header.Image().Enabled = false;
  EXPECT_FALSE(header.IsComment());
  header.Image().Enabled = true;
  header.Image().FileName = temp / u"missing.png";
  EXPECT_FALSE(header.IsComment());

  header.EnsureBlock(cpRight).Text = u"Confidential";
  EXPECT_TRUE(header.IsComment());
  // The image file is missing at this point, so the hidden text leaves nothing to show. Once the
  // file name is valid again, the image alone is enough.
  header.SetVisibleOFF(true);
  EXPECT_FALSE(header.IsComment());
  EXPECT_TRUE(header.VisibleOFFGiven());
  header.Image().FileName = temp.File(u"logo.png");
  EXPECT_TRUE(header.IsComment()) << "a shown image still counts";
  EXPECT_TRUE(title.IsComment());
}

TEST(PageComments, BlocksMoveBetweenPositionsAndComments)
{
  TPageTitle title;
  TCommentBlock& block = title.Header().EnsureBlock(cpLeft);
  block.Text = u"moved";
  EXPECT_EQ(block.PagePosition(), cppTopLeft);
  block.SetPagePosition(cppBottomRight);
  // The block itself is handed to the footer, not copied, so the reference stays good and its
  // owner and position follow.
  EXPECT_EQ(block.Owner(), &title.Footer());
  EXPECT_EQ(block.Position(), cpRight);
  EXPECT_EQ(block.PagePosition(), cppBottomRight);
  EXPECT_EQ(title.Header().Block(cpLeft), nullptr);

  TCommentBlock& other = title.Header().EnsureBlock(cpCenter);
  // The wanted place is taken, so the two blocks are exchanged: the other one goes to the bottom
  // right, where this one came from.
  block.SetPagePosition(cppTopCenter);
  EXPECT_EQ(block.Owner(), &title.Header());
  EXPECT_EQ(other.Owner(), &title.Footer()) << "the two blocks change places and owners";
  EXPECT_EQ(other.PagePosition(), cppBottomRight);

  // The block names an owner but was never put into one of its places, so it has no position to
  // report.
  TCommentBlock stray(&title.Header());
  EXPECT_THROW(stray.Position(), EPropertyError);

  TCommentProperties& footer = title.Footer();
  footer.CmdBlock().Text = u"command";
  TCommentBlock* command = footer.Block(cpCenter);
  // The right place is still held by the block called other. It gives way here, so that reference
  // must not be used from now on.
  footer.SetCmdPosition(cpRight);
  EXPECT_EQ(footer.Block(cpRight), command) << "the block at the command position moves, the one there goes";
  EXPECT_EQ(footer.Block(cpCenter), nullptr);
  EXPECT_EQ(footer.CmdBlock().Text, u"command");
}

TEST(PageComments, FindByKindMakesMissingBlocksFirst)
{
  TPageTitle title;
  title.Header().EnsureBlock(cpLeft).Text = u"used";
  TCommentBlock* found = title.FindByKind(cbkBatesNumber);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, title.Header().Block(cpCenter)) << "the first block with empty text";
  EXPECT_EQ(found->Kind, cbkBatesNumber);
  // Looking for a kind creates the blocks not yet there, so all six places are filled afterwards.
  for (const int position : {cpLeft, cpCenter, cpRight}) {
    EXPECT_NE(title.Header().Block(static_cast<TCommentPosition>(position)), nullptr);
    EXPECT_NE(title.Footer().Block(static_cast<TCommentPosition>(position)), nullptr);
  }
  EXPECT_EQ(title.FindByKind(cbkBatesNumber), found);
  // The block with the text "used" was given no kind, yet it is found, so this is the kind a new
  // block starts with. A matching kind comes before an empty text.
  EXPECT_EQ(title.FindByKind(cbkTextWatermark), title.Header().Block(cpLeft));

  int visited = 0;
  // Six blocks exist by now, so ending at 4 proves that the stop flag is obeyed.
  title.EnumComments([&visited](TCommentProperties&, TCommentPosition, bool& stop, TCommentBlock*) {
    stop = ++visited == 4;
  });
  EXPECT_EQ(visited, 4);
}

TEST(PageComments, TextFormsOfFontsImagesMarginsAndTheLog)
{
  TFontProperties font;
  EXPECT_EQ(font.FontCmd(), u"[Tahoma,10,black]");
  font.SetFontCmd(u"Arial,12,red");
  EXPECT_EQ(font.FontCmd(), u"[Arial,12,red]") << "without brackets the first and last characters stay";
  font.SetFontCmd(u"[Verdana,big,]");
  EXPECT_EQ(font.FontCmd(), u"[Verdana,12,red]") << "a size that is no number and an empty colour are kept";
  EXPECT_TRUE(font.IsSetup);

  TPageTitle title;
  TCommentImage& image = title.Header().Image();
  EXPECT_EQ(image.SizeStr(), u"0,0");
  // Brackets are dropped and "x" separates the two numbers on input; the text form uses a comma.
  image.SetSizeStr(u"(1.5x2.25)");
  EXPECT_EQ(image.SizeStr(), u"1.5,2.25");
  image.SetMarginsStr(u"a;0.3");
  EXPECT_EQ(image.MarginsStr(), u"0,0.3");

  TCommentProperties& footer = title.Footer();
  EXPECT_EQ(footer.MarginsStr(), u"0.2x0.2");
  // A single number without a separator sets the second margin and leaves the first at 0.2.
  footer.SetMarginsStr(u"1");
  EXPECT_EQ(footer.MarginsStr(), u"0.2x1");
  footer.SetMarginsStr(u"abcx");
  EXPECT_EQ(footer.MarginsStr(), u"0.2x1") << "a part that is no number keeps its value";

  TCommentBlock& block = footer.EnsureBlock(cpLeft);
  block.SetMarginStr(u" 0,5 ");
  EXPECT_EQ(block.MarginStr(), u"0.5");
  block.SetMarginStr(u"wide");
  EXPECT_EQ(block.MarginStr(), u"0.5");

  title.Header().EnsureBlock(cpCenter).Text = u"Top";
  footer.EnsureBlock(cpRight).Text = u"[page]";
  title.Numeration().NextPage(1);
  // The log repeats the last caption of each comment, with its macros replaced, so both captions
  // must be made first. That is why it shows "1" and not "[page]".
  title.Header().Caption(*title.Header().Block(cpCenter), {});
  footer.Caption(*footer.Block(cpRight), {});
  String log;
  title.Log(log);
  EXPECT_EQ(log, u"\r\n\tHeader: Top\r\n\tFooter: 1");
  String samples;
  title.MacroList(samples);
  EXPECT_TRUE(samples.starts_with(u"[Page Counter]\r\n[Page Counter] of [Total Pages]\r\n"));
  EXPECT_TRUE(samples.ends_with(u"\r\nother________________"));
}

TEST(PageComments, PaintToPlacesCaptionsAtTheCanvasResolution)
{
  TPageTitle title;
  for (TCommentProperties* comment : {&title.Header(), &title.Footer()}) {
    comment->SetMargins(0.25f, 0.25f);
    for (const int position : {cpLeft, cpCenter, cpRight}) {
      TCommentBlock& block = comment->EnsureBlock(static_cast<TCommentPosition>(position));
      block.Text = u"Hi";
      block.Font().SetSize(12);
    }
  }
  // Colours keep red in the low byte, while the log prints alpha, red, green and blue. So 0x0000FF
  // appears as 0xFFFF0000.
  title.Footer().Block(cpRight)->Font().SetColor(0x0000FF);
  TFontSizeCanvas canvas;
  // The log is shared by all canvases of this type, so lines left by another test have to go
  // before the comparison.
  TFixedMetricsCanvas::Log().Clear();
  // The margin of 0.25 inch is 48 pixels at 192 dots per inch. With text 32 wide and high, the
  // centre starts at (1000 - 32) / 2 = 484, the right at 1000 - 48 - 32 = 920, and the footer at
  // 800 - 48 - 32 = 720.
  const TRect bounds{0, 0, 1000, 800};
  // 12 points at 192 dots per inch: 24 points, 32 pixels high; "Hi" is 32 pixels wide.
  title.Header().PaintTo(canvas, 192, true, {1, 1, u"a.eml"}, bounds);
  title.Footer().PaintTo(canvas, 192, false, {1, 1, u"a.eml"}, bounds);
  EXPECT_EQ(TFixedMetricsCanvas::Log().Text(),
            "text \"Hi\" at (48,48,80,80) color 0xFF000000\n"
            "text \"Hi\" at (484,48,516,80) color 0xFF000000\n"
            "text \"Hi\" at (920,48,952,80) color 0xFF000000\n"
            "text \"Hi\" at (48,720,80,752) color 0xFF000000\n"
            "text \"Hi\" at (484,720,516,752) color 0xFF000000\n"
            "text \"Hi\" at (920,720,952,752) color 0xFFFF0000\n");
  ASSERT_EQ(canvas.Sizes.size(), 6u);
  EXPECT_EQ(canvas.Sizes[0], 24) << "the point size doubles at twice the screen resolution";

  title.Header().SetVisible(false);
  // Clearing again makes an empty log mean that the hidden header drew nothing.
  TFixedMetricsCanvas::Log().Clear();
  title.Header().PaintTo(canvas, 192, true, {}, bounds);
  EXPECT_EQ(TFixedMetricsCanvas::Log().Text(), "");
}
