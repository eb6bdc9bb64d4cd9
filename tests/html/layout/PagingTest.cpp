/*
 * Pages small HTML documents on a canvas with fixed character sizes and checks where the breaks
 * fall, what is drawn on which page, and what reaches print and PDF output. The main path is Load,
 * which parses styles and then HTML, then GeneratePagesForPrint, which leaves recorded pages on
 * the document's surface, then helpers that read those records back by zero-based page index. The
 * helpers need that order, since they look at what paging recorded. The expected numbers come from
 * line arithmetic: a page of 189 px takes nine lines of 20 px, because a tenth would end at 200.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/canvas/htPagedExporter.h"
#include "html/layout/htDocument.h"
#include "html/layout/htPageBreakElement.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

using namespace html;
using qvx::testing::TFixedMetricsCanvas;
using qvx::testing::TFixedMetricsImage;

namespace {

// Pages of 100 x 50 mm (378 x 189 px) without margins; lines of 20 px.
constexpr StringView kSmallPages = u"@page{size:100mm 50mm;margin:0} body{margin:0;line-height:20px}";

// Lets a test state how full a page is as a number of lines: 8 lines of 20 px end at 160 of 189
// px. A count of zero or less gives an empty string.
std::string Repeat(const std::string& Part, int Count)
{
  std::string Res;
  for (int i = 0; i < Count; ++i) Res += Part;
  return Res;
}

// The texts recorded on a page, in drawing order, one per record.
std::vector<std::string> TextsOn(const THtMetaList& Meta)
{
  // Kind() has to be tested before the cast, because static_cast does not check the record's type
  // at run time.
  std::vector<std::string> Res;
  for (int i = 0; i < Meta.Count(); ++i)
    if (Meta.GetRec(i).Kind() == mrkText)
      Res.push_back(qvx::StringToUtf8(static_cast<const THtMetaTextRec&>(Meta.GetRec(i)).Text));
  return Res;
}

// GoogleTest builds a new fixture object for each test, so styles, page caps and callbacks set on
// Document do not leak from one test into the next.
class Paging : public ::testing::Test {
protected:
  // Html is UTF-8 and is converted before parsing. Nothing is paged here, so a test can still set
  // MaxPageCount, OnNewPage or a title before it starts paging.
  void Load(StringView Styles, const std::string& Html)
  {
    Document.ParseStyles(Styles);
    Document.Parse(qvx::Utf8ToString(Html), heUTF16, 0);
  }

  int Pages() { return Document.Surface->GetPageCount(); }

  // The cast is to a reference, so a surface that is not a THtMetaCanvas ends the test with
  // std::bad_cast rather than a null pointer. This is why the fixture uses the recording canvas
  // class.
  THtMetaList& PageRecords(int Index)
  {
    return *dynamic_cast<THtMetaCanvas&>(*Document.Surface).GetMetaPage(Index).Meta;
  }

  std::vector<std::string> PageTexts(int Index) { return TextsOn(PageRecords(Index)); }

  // The first recorded rectangle of the text on the page; none: empty.
  TRectF TextRect(int Index, const std::string& Text)
  {
    // The first match wins, so a position is only meaningful for a text that occurs once on the
    // page, such as "line9". A missing text does not fail here: the empty rectangle goes on into
    // the caller's comparison.
    const THtMetaList& Meta = PageRecords(Index);
    for (int i = 0; i < Meta.Count(); ++i)
      if (Meta.GetRec(i).Kind() == mrkText) {
        const auto& Rec = static_cast<const THtMetaTextRec&>(Meta.GetRec(i));
        if (qvx::StringToUtf8(Rec.Text) == Text) return Rec.R;
      }
    return {};
  }

  // Compares whole records, not parts of them, so "line1" is not found through "line10". Wrapped
  // text is recorded word by word, as the 27 separate "word" records of
  // WrappedParagraphBreaksBetweenLines show, so search for single words.
  bool OnPage(int Index, const std::string& Text)
  {
    for (const std::string& T : PageTexts(Index))
      if (T == Text) return true;
    return false;
  }

  // The recording class keeps what is drawn on each page as records, which PageRecords reads. The
  // plain Class() used by the column tests refuses to page.
  THtDocument Document{&TFixedMetricsCanvas::RecordingClass(), false};
};

// ---------------------------------------------------------------- page sizes

struct TSizeCase {
  // Becomes the end of the test's name, so it must be unique in its suite and made of letters,
  // digits or underscores.
  const char* Name;
  const char* Styles;
  float WidthMM, HeightMM;
};

// Takes WithParamInterface and not TestWithParam, because Paging already derives from
// ::testing::Test and a second Test base would make the fixture ambiguous.
class PageSize : public Paging, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(PageSize, FromThePageRule)
{
  Load(qvx::Utf8ToString(GetParam().Styles), "<p>x</p>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_NEAR(Document.PageWidthMM, GetParam().WidthMM, 0.01);
  EXPECT_NEAR(Document.PageHeightMM, GetParam().HeightMM, 0.01);
  // The surface's page must carry the size too: the document's own fields could be right while the
  // page was made with another size.
  EXPECT_NEAR(Document.Surface->GetPage(0).WidthMM, GetParam().WidthMM, 0.01);
}

// NoRule gives the fallback, A4 portrait, and a refused size must end there as well. HugeHeight
// shows that a rule is dropped as a whole: its width of 100 mm would be acceptable, yet the result
// is 210 and not 100. Letter is held in whole millimetres, 216 x 279 for 215.9 x 279.4.
INSTANTIATE_TEST_SUITE_P(
    Paging, PageSize,
    ::testing::Values(TSizeCase{"A4Landscape", "@page{size:A4 landscape}", 297, 210},
                      TSizeCase{"Letter", "@page{size:letter}", 216, 279},
                      TSizeCase{"TwoLengths", "@page{size:100mm 50mm}", 100, 50},
                      TSizeCase{"NoRule", "", 210, 297},
                      // Sizes a PDF page cannot take, or not positive, are ignored.
                      TSizeCase{"Huge", "@page{size:1000000mm}", 210, 297},
                      TSizeCase{"HugeHeight", "@page{size:100mm 6000mm}", 210, 297},
                      TSizeCase{"Negative", "@page{size:-5mm 10mm}", 210, 297}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// 100.4 mm is 379.46 px. Rounded to 379 px and converted back it would be 100.28 mm, well outside
// the tolerance of 0.01.
TEST_F(Paging, LengthsThroughPixelsAreNotRounded)
{
  Load(u"@page{size:100.4mm 50.6mm}", "<p>x</p>");
  // Working out the page bounds is enough to read the @page rule; no page has to be generated.
  Document.GetPageBounds(coDefault, {});
  EXPECT_NEAR(Document.PageWidthMM, 100.4, 0.01);
  EXPECT_NEAR(Document.PageHeightMM, 50.6, 0.01);
}

// Unlike the @page rule above, this call rounds: 100.4 becomes 100 and 50.6 becomes 51, so exact
// comparison is right here.
TEST_F(Paging, ApplyPageSizeGivesWholeMillimetres)
{
  Load(u"", "<p>x</p>");
  Document.ApplyPageSize(u"100.4mm 50.6mm landscape");
  EXPECT_EQ(Document.PageWidthMM, 100);
  EXPECT_EQ(Document.PageHeightMM, 51);
  EXPECT_EQ(Document.Orientation(), coLandscape);
  // A size with a zero length is refused, and the width set by the call before stays.
  Document.ApplyPageSize(u"0mm 10mm");
  EXPECT_EQ(Document.PageWidthMM, 100);
}

TEST_F(Paging, FitShrinksTheContentDownToHalf)
{
  // An A4 page is about 1123 px high, so fitting 20000 px would need a scale near 0.06. The
  // shrinking has to stop around one half instead, and the rest goes on over further pages.
  Load(u"@page{size:A4 portrait fit}", "<div style='height:20000px'>tall</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_TRUE(Document.FitInOnePage);
  EXPECT_LE(Document.ContentScale, 0.5f);
  // Together with the check above this accepts scales above 0.475 and up to 0.5: the result may
  // end a little below one half, but no further.
  EXPECT_GT(Document.ContentScale, 0.5f * 0.95f);
}

TEST_F(Paging, FitKeepsTheScaleOfContentThatFits)
{
  Load(u"@page{size:A4 portrait fit}", "<p>short</p>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_EQ(Document.ContentScale, 1);
}

TEST_F(Paging, ScreenClassDoesNotPage)
{
  // A document of its own, because the fixture's canvas class can page and this test needs one
  // that cannot.
  THtDocument Screen(&TFixedMetricsCanvas::Class(), false);
  Screen.Parse(u"<p>x</p>", heUTF16, 0);
  EXPECT_THROW(Screen.GeneratePagesForPrint(0, 0, false, 0), EHtPagingError);
}

// ---------------------------------------------------------------- margins

struct TMarginCase {
  const char* Name;
  const char* Styles;
  // In pixels, as the Set case shows: 22px gives 22.
  int Margin;
};

class PageMargins : public Paging, public ::testing::WithParamInterface<TMarginCase> {};

TEST_P(PageMargins, OfEverySide)
{
  Load(qvx::Utf8ToString(GetParam().Styles), "<p>x</p>");
  // Margins can be computed without generating pages, so this does not depend on where content
  // breaks.
  Document.CalcPageMargins();
  for (const int M : Document.PageMargins) EXPECT_EQ(M, GetParam().Margin);
}

// MailReset guards a common mail stylesheet: its * rule matches elements but not the page box, so
// the default of 15 has to survive it. Only an @page rule changes the margin in these cases.
INSTANTIATE_TEST_SUITE_P(Paging, PageMargins,
                         ::testing::Values(TMarginCase{"NoRule", "", 15}, TMarginCase{"Zero", "@page{margin:0}", 0},
                                           TMarginCase{"MailReset", "*{margin:0;padding:0}", 15},
                                           TMarginCase{"Set", "@page{margin:22px}", 22}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Paging, RunningHeadingRaisesTheTopMargin)
{
  // No margin is given, so each side starts at the default of 15. The heading is 40 px high and
  // needs more than that, which raises the top margin to 40 and leaves the bottom at 15.
  Load(u"@page{size:100mm 50mm} body{margin:0} #h{position:running(heading);height:40px}",
       "<div id=h>head</div><p>text</p>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_EQ(Document.PageMargins[0], 40);
  EXPECT_EQ(Document.PageMargins[2], 15);
  EXPECT_TRUE(OnPage(0, "head"));
  EXPECT_LT(TextRect(0, "head").Top, TextRect(0, "text").Top);
}

TEST_F(Paging, OfTwoRunningFootersTheLastAddedIsLaidOut)
{
  // The two heights differ so that the bottom margin tells which footer was used: 50 is the second
  // one's, where 30 would be the first one's and 80 the sum of both.
  Load(u"@page{size:100mm 50mm} body{margin:0} .f{position:running(footer)}",
       "<div class=f style='height:30px'>one</div><div class=f style='height:50px'>two</div><p>text</p>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_EQ(Document.PageMargins[2], 50);
  EXPECT_TRUE(OnPage(0, "two"));
  EXPECT_FALSE(OnPage(0, "one"));
}

TEST_F(Paging, RunningHeadingForTheFirstPageShowsThereOnly)
{
  // Twenty lines take 400 px, more than two pages of 189 px, so there is a second page on which
  // the heading must be missing.
  Load(std::u16string(kSmallPages) + u" .h{position:running(heading);page:first}",
       "<div class=h>head</div>" + Repeat("<div>line</div>", 20));
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_GE(Pages(), 2);
  EXPECT_TRUE(OnPage(0, "head"));
  EXPECT_FALSE(OnPage(1, "head"));
}

TEST_F(Paging, FootnoteIsNoRunningElement)
{
  Load(u"body{margin:0} .n{float:footnote} .h{position:running(heading)}",
       "<p>x<span class=n>note</span></p><div class=h>head</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  // Must be an ASSERT: the next line reads element 0, which does not exist if the list is empty.
  ASSERT_EQ(Document.RunningElements.size(), 1u);
  EXPECT_EQ(Document.RunningElements[0]->GetAttribute(u"class"), u"h");
}

// ---------------------------------------------------------------- pages

TEST_F(Paging, LinesContinueOnTheNextPage)
{
  // 30 lines of 20 px; 9 fit on a page of 189 px.
  std::string Html;
  // Nine lines end at 180 px and a tenth would end at 200, so 30 lines split into 9 + 9 + 9 + 3,
  // four pages. line8 is the last one on page 0.
  for (int i = 0; i < 30; ++i) Html += "<div>line" + std::to_string(i) + "</div>";
  Load(kSmallPages, Html);
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 4);
  EXPECT_TRUE(OnPage(0, "line0"));
  EXPECT_TRUE(OnPage(0, "line8"));
  EXPECT_FALSE(OnPage(0, "line9"));
  EXPECT_TRUE(OnPage(1, "line9"));
  // Recorded positions are relative to their own page: the tenth line starts as high on page 1 as
  // the first did on page 0.
  EXPECT_EQ(TextRect(1, "line9").Top, TextRect(0, "line0").Top);
  EXPECT_TRUE(OnPage(3, "line29"));
}

TEST_F(Paging, WrappedParagraphBreaksBetweenLines)
{
  // 47 characters fit a line: 9 words of 4 characters and their blanks.
  Load(u"@page{size:100mm 50mm;margin:0} body{margin:0;line-height:60px}",
       "<p style='margin:0'>" + Repeat("word ", 40) + "</p>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 2);
  // Three lines of 60 px fit 189 px.
  const auto Words = [this](int Page) { return std::ranges::count(PageTexts(Page), std::string("word")); };
  // A tenth word would need 49 characters, so each full line has 9 words. Three lines give 27
  // words on the first page, and the other 13 make a line of 9 and one of 4 on the second.
  EXPECT_EQ(Words(0), 27);
  EXPECT_EQ(Words(1), 13);
}

TEST_F(Paging, NextPageAnswersFalseWhenEverythingFitted)
{
  Load(kSmallPages, "<p>one</p>");
  // Drives paging step by step, as GeneratePagesForPrint does not let a test see the answer of
  // NextPage. False means that there is nothing more to place, while the one page already made
  // still counts.
  Document.BeginPaging(0, 0, false, 0);
  EXPECT_FALSE(Document.NextPage(0));
  Document.EndPaging();
  EXPECT_EQ(Pages(), 1);
}

TEST_F(Paging, PageWithoutContentEndsPaging)
{
  // The box spans more than five pages of 189 px but has no text, background or border, so there
  // is nothing to draw on them. Compare ABlockTallerThanThePageGoesOnWithItsBackground, where a
  // background makes such a box go on.
  Load(kSmallPages, "<div style='height:1000px'></div>");
  Document.BeginPaging(0, 0, false, 0);
  EXPECT_FALSE(Document.NextPage(0));
}

TEST_F(Paging, RefusedPageLeavesThePagesBefore)
{
  Load(kSmallPages, Repeat("<div>line</div>", 60));
  // Returning false for page 2 ends paging there and keeps pages 0 and 1. Without the refusal 60
  // lines would fill seven pages.
  Document.OnNewPage = [](THtDocument*, int Page) { return Page != 2; };
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_EQ(Pages(), 2);
}

// ---------------------------------------------------------------- breaks

TEST_F(Paging, BreakBeforeAtTheTopMakesNoEmptyPage)
{
  // Nothing stands above the first box, so obeying its break would leave a blank page in front of
  // it.
  Load(kSmallPages, "<div style='page-break-before:always'>first</div><div>second</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 1);
  EXPECT_TRUE(OnPage(0, "first"));
}

TEST_F(Paging, BreakBeforeStartsANewPage)
{
  Load(kSmallPages, "<div>first</div><div style='page-break-before:always'>second</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 2);
  EXPECT_FALSE(OnPage(0, "second"));
  EXPECT_TRUE(OnPage(1, "second"));
  EXPECT_EQ(Document.ForcedPage, 1);
}

TEST_F(Paging, BreakAfterStartsANewPage)
{
  // The break is asked for by the box before it, with the same result as a break-before on
  // "second".
  Load(kSmallPages, "<div style='page-break-after:always'>first</div><div>second</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 2);
  EXPECT_TRUE(OnPage(1, "second"));
}

TEST_F(Paging, AvoidParagraphMovesWhole)
{
  // Seven lines, then a paragraph of three lines that fits only from line 8.
  Load(kSmallPages, Repeat("<div>line</div>", 7) +
                        "<div style='page-break-inside:avoid'><div>a1</div><div>a2</div><div>a3</div></div>");
  // The paragraph would run from 140 to 200 px. a1 and a2 end at 160 and 180 and would fit on page
  // 0, so finding them on page 1 proves that the block moved as a whole and not just its last
  // line.
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 2);
  for (const char* Text : {"a1", "a2", "a3"}) {
    EXPECT_FALSE(OnPage(0, Text)) << Text;
    EXPECT_TRUE(OnPage(1, Text)) << Text;
  }
}

TEST_F(Paging, LineTallerThanThePageGoesOnAnEmptyPage)
{
  // A line cannot be split, and 300 px fit on no page of 189 px. It gets an empty page and runs
  // over its end, since looking for a page with enough room would never succeed.
  Load(kSmallPages, "<div>before</div><div style='font-size:300px;line-height:300px'>tall</div><div>after</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 3);
  EXPECT_TRUE(OnPage(0, "before"));
  // Compares the whole list, so neither "before" nor "after" may share the page with the tall
  // line.
  EXPECT_EQ(PageTexts(1), std::vector<std::string>{"tall"});
  EXPECT_TRUE(OnPage(2, "after"));
}

// The destination rectangles of the pictures recorded on the page, and
// whether a clip record comes before them.
struct TPagePictures {
  std::vector<TRectF> Dest;
  // True only for a clip recorded before the first picture. Records are in drawing order, so a
  // later clip would not cut that picture.
  bool Clipped = false;
};

TPagePictures PicturesOn(THtMetaList& Meta)
{
  TPagePictures Res;
  for (int i = 0; i < Meta.Count(); ++i) {
    if (Meta.GetRec(i).Kind() == mrkClip && Res.Dest.empty()) Res.Clipped = true;
    if (Meta.GetRec(i).Kind() == mrkImage) Res.Dest.push_back(static_cast<const THtMetaImageRec&>(Meta.GetRec(i)).RDest);
  }
  return Res;
}

// A picture taller than the page's room is cut at the page bottom and goes
// on at the top of the next pages, slice by slice, inline or as a block; the
// content after it follows its last slice.
TEST_F(Paging, APictureTallerThanThePageGoesOnSliceBySlice)
{
  // The picture travels in the markup as a data URL, so the document needs no URL resolver to find
  // it.
  const std::string Png = "data:image/png;base64," + qvx::EncodeBase64(TFixedMetricsImage::PngHeader(50, 500));
  for (const char* Display : {"inline", "block"}) {
    // Each display value gets a fresh document, so that pages and styles of the first round cannot
    // affect the second.
    THtDocument D(&TFixedMetricsCanvas::RecordingClass(), false);
    D.ParseStyles(kSmallPages);
    D.Parse(qvx::Utf8ToString("<div>before</div><img style='display:" + std::string(Display) + "' src='" + Png +
                              "'><div>after</div>"),
            heUTF16, 0);
    D.GeneratePagesForPrint(0, 0, false, 0);
    auto& Pages = dynamic_cast<THtMetaCanvas&>(*D.Surface);
    // Page 1 holds "before"; the picture starts page 2 and takes 500 px of
    // pages of 189: slices at 0, -189 and -378, then "after" below its end.
    ASSERT_EQ(Pages.GetPageCount(), 4) << Display;
    std::vector<float> Tops;
    // Starts at page 1: page 0 has room only for "before", and the picture begins at the top of
    // the next page.
    for (int Page = 1; Page < 4; ++Page) {
      const TPagePictures Pictures = PicturesOn(*Pages.GetMetaPage(Page).Meta);
      ASSERT_EQ(Pictures.Dest.size(), 1u) << Display << " page " << Page;
      EXPECT_TRUE(Pictures.Clipped) << Display << " page " << Page;
      // Each slice draws the whole picture, 500 px high, moved up by the pages already done. The
      // clip cuts it to the page, not a smaller destination rectangle.
      EXPECT_EQ(Pictures.Dest[0].Bottom - Pictures.Dest[0].Top, 500) << Display;
      Tops.push_back(Pictures.Dest[0].Top);
    }
    // A page is 188.98 px high before rounding, hence the tolerance of one pixel.
    EXPECT_NEAR(Tops[1], Tops[0] - 189, 1) << Display;
    EXPECT_NEAR(Tops[2], Tops[0] - 378, 1) << Display;
    const THtMetaList& Last = *Pages.GetMetaPage(3).Meta;
    bool After = false;
    for (int i = 0; i < Last.Count(); ++i)
      if (Last.GetRec(i).Kind() == mrkText) {
        const auto& Text = static_cast<const THtMetaTextRec&>(Last.GetRec(i));
        if (Text.Text == u"after") {
          After = true;
          // On the last page the picture's top is at about -378, so it ends near 122 px, and
          // "after" may not start above that.
          EXPECT_GE(Text.R.Top, Tops[2] + 500 - 1) << Display;
        }
      }
    EXPECT_TRUE(After) << Display;
  }
}

// A hostile height is cut over a bounded number of pages.
TEST_F(Paging, AHugePictureIsSlicedOverABoundedNumberOfPages)
{
  const std::string Png = "data:image/png;base64," + qvx::EncodeBase64(TFixedMetricsImage::PngHeader(50, 50));
  // At 189 px a page this height would need more than half a million pages.
  Load(kSmallPages, "<img src='" + Png + "' style='height:99999999px'><div>after</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  // Two bounds on purpose: the lower one shows that the picture is still sliced over many pages,
  // the upper one that slicing stops long before the picture's end.
  EXPECT_GT(Pages(), 100);
  EXPECT_LE(Pages(), 202);
}

// The tops of the red rectangles filled on the page, and whether a clip
// record comes before the first.
std::pair<std::vector<float>, bool> RedFillsOn(const THtMetaList& Meta)
{
  // Counts filled rectangles in opaque red only, so the green border of the second box in the test
  // below does not add to the result.
  std::vector<float> Tops;
  bool Clipped = false;
  for (int i = 0; i < Meta.Count(); ++i) {
    if (Meta.GetRec(i).Kind() == mrkClip && Tops.empty()) Clipped = true;
    if (Meta.GetRec(i).Kind() != mrkRect) continue;
    const auto& Rect = static_cast<const THtMetaRectRec&>(Meta.GetRec(i));
    if (Rect.Fill && Rect.BrushColor == 0xFFFF0000) Tops.push_back(Rect.Y);
  }
  return {Tops, Clipped};
}

// A block taller than the page whose content fitted on its first page goes
// on over the next pages, its background and border with it, as a browser
// prints it; what follows comes below its end. Its text is not repeated.
TEST_F(Paging, ABlockTallerThanThePageGoesOnWithItsBackground)
{
  // The second box adds a border, which makes it 504 px high, to check that the border's height
  // does not upset the slicing.
  for (const char* Box : {"background:#FF0000", "border:2px solid #00FF00;background:#FF0000"}) {
    THtDocument D(&TFixedMetricsCanvas::RecordingClass(), false);
    D.ParseStyles(kSmallPages);
    D.Parse(qvx::Utf8ToString("<div>before</div><div style='height:500px;" + std::string(Box) +
                              "'>top</div><div>after</div>"),
            heUTF16, 0);
    D.GeneratePagesForPrint(0, 0, false, 0);
    auto& Pages = dynamic_cast<THtMetaCanvas&>(*D.Surface);
    // From y 20 on page 1, 500 px (504 with the border) over pages of 189.
    ASSERT_EQ(Pages.GetPageCount(), 3) << Box;
    std::vector<float> Tops;
    for (int Page = 0; Page < 3; ++Page) {
      // Without the border the box gets 169 px on page 0, 189 on page 1 and the last 142 on page
      // 2. Exactly one fill a page means that the background is neither lost nor painted twice.
      const auto [Fills, Clipped] = RedFillsOn(*Pages.GetMetaPage(Page).Meta);
      ASSERT_EQ(Fills.size(), 1u) << Box << " page " << Page;
      EXPECT_TRUE(Clipped) << Box << " page " << Page;
      Tops.push_back(Fills[0]);
    }
    EXPECT_NEAR(Tops[1], Tops[0] - 189, 1) << Box;
    EXPECT_NEAR(Tops[2], Tops[0] - 378, 1) << Box;
    // Counted over all pages: going on with a box repaints its background and border, but must not
    // draw its text again.
    int TopTexts = 0;
    for (int Page = 0; Page < 3; ++Page)
      for (const std::string& T : TextsOn(*Pages.GetMetaPage(Page).Meta))
        if (T == "top") ++TopTexts;
    EXPECT_EQ(TopTexts, 1) << Box;
    const THtMetaList& Last = *Pages.GetMetaPage(2).Meta;
    bool After = false;
    for (int i = 0; i < Last.Count(); ++i)
      if (Last.GetRec(i).Kind() == mrkText && static_cast<const THtMetaTextRec&>(Last.GetRec(i)).Text == u"after") {
        After = true;
        EXPECT_GE(static_cast<const THtMetaTextRec&>(Last.GetRec(i)).R.Top, Tops[2] + 500 - 1) << Box;
      }
    EXPECT_TRUE(After) << Box;
  }
}

// A hostile height with a background goes on over a bounded number of pages.
TEST_F(Paging, AHugeBlockWithABackgroundGoesOnOverABoundedNumberOfPages)
{
  // The same bounds as for the huge picture, here for a box that goes on because of its
  // background.
  Load(kSmallPages, "<div style='height:99999999px;background:#FF0000'>top</div><div>after</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_GT(Pages(), 100);
  EXPECT_LE(Pages(), 202);
}

TEST_F(Paging, FloatTallerThanHalfAPageStays)
{
  // The float runs from 100 to 250 px and crosses the page end at 189. At 150 px it is taller than
  // half a page, 94.5 px, so it stays where it is and does not leave a large gap.
  Load(kSmallPages, Repeat("<div>line</div>", 5) +
                        "<div style='float:left;width:100px;height:150px'>float</div><div>next</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_TRUE(OnPage(0, "float"));
}

TEST_F(Paging, SmallFloatAcrossThePageBottomMoves)
{
  // The float would run from 160 to 220 px. At 60 px it is below half a page, so it moves to the
  // next page whole.
  Load(kSmallPages, Repeat("<div>line</div>", 8) + "<div style='float:left;width:100px;height:60px'>float</div>" +
                        Repeat("<div>more</div>", 3));
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_GE(Pages(), 2);
  EXPECT_FALSE(OnPage(0, "float"));
  EXPECT_TRUE(OnPage(1, "float"));
}

// ---------------------------------------------------------------- columns

class Columns : public ::testing::Test {
protected:
  // Divs d0 ... of 20 px lines in three columns of 100 px with gaps of 10 px.
  void Lay(const std::string& Divs)
  {
    // Three columns of 100 px and two gaps of 10 px make the width of 320, so the columns start at
    // x 0, 110 and 220.
    Document.Parse(qvx::Utf8ToString("<body style='margin:0;line-height:20px'><div style='column-count:3;"
                                     "column-gap:10px;width:320px'>" +
                                     Divs + "</div></body>"),
                   heUTF16, 0);
    Document.CalcSize(800, 600);
  }
  // Gives the divs the ids d0, d1 and so on that At looks up. The default of -1 matches no index,
  // so no div gets a column break.
  static std::string Lines(int Count, int BreakAfter = -1)
  {
    std::string Res;
    for (int i = 0; i < Count; ++i)
      Res += "<div id=d" + std::to_string(i) + (i == BreakAfter ? " style='break-after:column'" : "") + ">x</div>";
    return Res;
  }
  // Index must be that of a div laid out before, as the element found is read directly.
  TPointF At(int Index)
  {
    auto* E = static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"d" + qvx::IntToStr(Index)));
    return {E->OuterRect.Left, E->OuterRect.Top};
  }
  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

TEST_F(Columns, FirstColumnTakesAThirdAndTheOthersAsMuch)
{
  Lay(Lines(8));
  // 160 px of lines: the first column breaks at 53 px, after line 2 (whose top is 40).
  for (const auto& [Index, X, Y] : std::vector<std::tuple<int, float, float>>{
           {0, 0, 0}, {2, 0, 40}, {3, 110, 0}, {5, 110, 40}, {6, 220, 0}, {7, 220, 20}})
    EXPECT_EQ(At(Index), (TPointF{X, Y})) << Index;
}

TEST_F(Columns, BreakAfterColumnStartsTheNextColumn)
{
  // The break ends the first column after one line. The second column takes as much, just d1, and
  // the last one holds the remaining four, with d5 at 60 px.
  Lay(Lines(6, 0));
  for (const auto& [Index, X, Y] :
       std::vector<std::tuple<int, float, float>>{{0, 0, 0}, {1, 110, 0}, {2, 220, 0}, {5, 220, 60}})
    EXPECT_EQ(At(Index), (TPointF{X, Y})) << Index;
}

TEST_F(Columns, HugeColumnCountIsCapped)
{
  Document.Parse(u"<body style='margin:0;line-height:20px'><div id=c style='column-count:99999999;"
                 u"column-gap:1px;width:320px'><div id=d0>x</div><div id=d1>y</div></div></body>",
                 heUTF16, 0);
  Document.CalcSize(800, 600);
  // The cap shows in ColumnCount() itself, not only in where the boxes end up.
  EXPECT_EQ(static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"c"))->ColumnCount(), kMaxColumnCount);
  EXPECT_EQ(At(0), (TPointF{0, 0}));
}

// ---------------------------------------------------------------- bounds

// The cap ends paging and the document says so; a paging that runs to its
// end (a later one too) says nothing was cut.
TEST_F(Paging, PageCapStopsPagingAndIsReported)
{
  Load(kSmallPages, Repeat("<div>line</div>", 200));
  struct TCase {
    int Cap;
    int Pages;
    bool Cut;
  };
  // One document is paged three times, and the order matters: the run with cap 50 shows that the
  // report of the run before is cleared, and the last run that it can be set again. 200 lines at
  // nine a page need 23 pages, which also shows that pages do not add up over the runs.
  for (const TCase c : {TCase{3, 3, true}, TCase{50, 23, false}, TCase{2, 2, true}}) {
    SCOPED_TRACE(c.Cap);
    Document.MaxPageCount = c.Cap;
    Document.GeneratePagesForPrint(0, 0, false, 0);
    EXPECT_EQ(Pages(), c.Pages);
    EXPECT_EQ(Document.PageCapReached(), c.Cut);
  }
}

TEST_F(Paging, HugeBoxEndsPaging)
{
  // Both the box and a line inside it are huge, so neither moving on to a new page nor breaking
  // between lines can use up the height.
  Load(kSmallPages, "<div style='height:99999999px'>top<div style='line-height:99999999px'>x y</div></div>");
  Document.MaxPageCount = 50;
  Document.GeneratePagesForPrint(0, 0, false, 0);
  EXPECT_LE(Pages(), 50);
  EXPECT_TRUE(OnPage(0, "top"));
}

// A mail's plain-text body becomes one flow of lines ended by <br>: each
// page lays out and paints its own window of the flow, so the pages of a
// long body cost time linear in its length, however many pages it fills.
TEST(LongBodies, ATextBodyPagesInLinearTime)
{
  // Lines should be even: 601 lines would fill 301 pages while Lines / 2 is 300. The text must
  // also stay short enough not to wrap, since a page of 378 px takes 47 characters of 8 px.
  const auto Work = [](int Lines) {
    std::string Html = "<p style='margin:0'>";
    for (int i = 0; i < Lines; ++i) Html += "log line " + std::to_string(i) + " served<br>\r\n";
    THtDocument D(&TFixedMetricsCanvas::RecordingClass(), false);
    // Pages of 56 px: two lines each.
    D.ParseStyles(u"@page{size:100mm 15mm;margin:0} body{margin:0;line-height:20px}");
    D.Parse(qvx::Utf8ToString(Html + "</p>"), heUTF16, 0);
    D.GeneratePagesForPrint(0, 0, false, 0);
    EXPECT_EQ(D.Surface->GetPageCount(), Lines / 2);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, 600, 8));
}

// A long body of paragraphs between comments (as Outlook's bodies are): a
// page does not walk the body's children that earlier pages completed, so
// the pages cost time linear in the body's length.
TEST(LongBodies, ABodyOfManyParagraphsPagesInLinearTime)
{
  // The twenty comments draw nothing but are children of the body. With 600 paragraphs there are
  // 12,600 children and 300 pages, so walking them all for each page would take almost 3.8 million
  // steps.
  const auto Work = [](int Paragraphs) {
    std::string Html = "<html><body>";
    for (int i = 0; i < Paragraphs; ++i) Html += "<div>paragraph " + std::to_string(i) + "</div>" + Repeat("<!---->", 20);
    THtDocument D(&TFixedMetricsCanvas::RecordingClass(), false);
    // Pages of 56 px: two lines each.
    D.ParseStyles(u"@page{size:100mm 15mm;margin:0} body{margin:0;line-height:20px}");
    D.Parse(qvx::Utf8ToString(Html + "</body></html>"), heUTF16, 0);
    D.GeneratePagesForPrint(0, 0, false, 0);
    EXPECT_EQ(D.Surface->GetPageCount(), Paragraphs / 2);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, 600, 8));
}

// ---------------------------------------------------------------- output

// Keeps what an export was given; saves "pages N".
class TRecordingExporter : public THtPagedExporter {
public:
  String FileFormat() const override { return u"PDF"; }
  void BeginDocument() override { ++Documents; }
  void EndDocument() override {}
  bool RenderPage(const THtMetaList& meta, int pageWidthPixels, int pageHeightPixels) override
  {
    return THtPagedExporter::RenderPage(meta, pageWidthPixels, pageHeightPixels);
  }
  void SavetoStream(qvx::TStream& stream) override
  {
    // Page() is the zero-based index of the last page rendered, so one is added: after three pages
    // the text is "pages 3". The tests compare this text in place of real PDF bytes.
    const std::string Text = "pages " + std::to_string(Page() + 1);
    stream.Write(Text.data(), Text.size());
  }
  // Static because exporters are created by the registered factory, out of the test's reach. It
  // outlives a test, so Output::SetUp sets it back to 0.
  static inline int Documents = 0;
};

class TRecordingSink : public IHtPrintSink {
public:
  void PrintDocument(const String& title, const TBytes& pdf, int copies) override
  {
    // Copies the title and the bytes, so a job can be read after Print has returned.
    Jobs.push_back({qvx::StringToUtf8(title), std::string(pdf.begin(), pdf.end()), copies});
  }
  struct TJob {
    std::string Title, Pdf;
    int Copies;
  };
  std::vector<TJob> Jobs;
};

class Output : public Paging {
protected:
  void SetUp() override
  {
    // The factory hands out a new exporter per export. Registering again in each test keeps the
    // tests independent of the order they run in.
    THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<TRecordingExporter>(); });
    TRecordingExporter::Documents = 0;
  }
};

TEST_F(Output, PrintPagesAnUnpagedDocumentAndHandsOneDocumentToTheSink)
{
  // The document is deliberately not paged here: Print has to do that itself. Twenty lines make 9
  // + 9 + 2, three pages.
  Load(kSmallPages, Repeat("<div>line</div>", 20));
  Document.Title = u"Mail";
  TRecordingSink Sink;
  THtPrintSettings Settings;
  Settings.Copies = 2;
  Settings.Sink = &Sink;
  EXPECT_TRUE(Document.Print(&Settings, false));
  EXPECT_TRUE(Document.Paged);
  // Two copies are still one job: the number is passed on to the sink and the document is not
  // exported twice.
  ASSERT_EQ(Sink.Jobs.size(), 1u);
  EXPECT_EQ(Sink.Jobs[0].Pdf, "pages 3");
  EXPECT_EQ(Sink.Jobs[0].Title, "Mail");
  EXPECT_EQ(Sink.Jobs[0].Copies, 2);
  EXPECT_EQ(TRecordingExporter::Documents, 1);
}

TEST_F(Output, HTMLtoPDFSavesThroughThePDFExporter)
{
  const TBytes Pdf = THtDocument::HTMLtoPDF(u"<p>one</p>", u"", &TFixedMetricsCanvas::RecordingClass());
  EXPECT_EQ(std::string(Pdf.begin(), Pdf.end()), "pages 1");
}

TEST_F(Output, HTMLtoPDFFileSavesThePagesIntoTheFile)
{
  const std::string Path = ::testing::TempDir() + "paging-htmltopdf.pdf";
  // The forced break makes two pages, so the file's text cannot be mistaken for that of the
  // single-page test above.
  THtDocument::HTMLtoPDFFile(u"<p>one</p><p style='page-break-before:always'>two</p>", qvx::Utf8ToString(Path),
                             &TFixedMetricsCanvas::RecordingClass());
  std::ifstream File(Path, std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Text, "pages 2");
  std::remove(Path.c_str());
}

TEST_F(Output, HTMLtoPDFNeedsACanvasClass)
{
  // The default canvas class is shared by the whole process, so it is saved and put back for later
  // tests. The checks in between are EXPECT_THROW because a failed ASSERT_THROW would leave the
  // test before the last line restores it.
  const THtCanvasClass* Saved = DefaultCanvasClass();
  SetDefaultCanvasClass(nullptr);
  EXPECT_THROW(THtDocument::HTMLtoPDF(u"<p>one</p>", u"", nullptr), EHtPagingError);
  EXPECT_THROW(THtDocument::HTMLtoPDFFile(u"<p>one</p>", u"unused.pdf", nullptr), EHtPagingError);
  SetDefaultCanvasClass(Saved);
}

TEST_F(Output, PreviewTemplateHasAHalfSizeDivPerPage)
{
  // Uses forced breaks on A4 pages, so the page count does not depend on how much text fits.
  Load(u"body{margin:0;line-height:20px}", "<div style='page-break-after:always'>1</div>"
                                           "<div style='page-break-after:always'>2</div><div>3</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 3);
  const std::string Html = qvx::StringToUtf8(GeneratePrintPreviewTemplate(&Document, 50, 1, 1, false));
  // An A4 page is 794 x 1123 px, and at 50 percent that is 397 x 561.5. The inline style keeps the
  // half pixel, while the .page rule further down has it rounded to 562.
  for (const char* Div :
       {"<div class=\"page\" id=\"page1\" page=\"0\" style=\"width:397px;height:561.5px\"><img id=\"pageimage0\"",
        "<div class=\"page\" id=\"page2\" page=\"1\" style=\"width:397px;height:561.5px\">",
        "<div class=\"page\" id=\"page3\" page=\"2\" style=\"width:397px;height:561.5px\">"})
    EXPECT_NE(Html.find(Div), std::string::npos) << Div;
  EXPECT_EQ(Html.find("id=\"page4\""), std::string::npos);
  EXPECT_NE(Html.find(".page {width: 397px; height: 562px; margin: 6px 6px; }"), std::string::npos);
  EXPECT_EQ(GeneratePrintPreviewTemplate(nullptr, 50, 1, 1, false), u"");
}

TEST_F(Output, MetaTextRecAtFindsTheTextUnderAPoint)
{
  // With a margin of 10 px the first line lies between 10 and 30 px and the second between 30 and
  // 50, so the point 15, 35 falls on "second".
  Load(u"@page{size:100mm 50mm;margin:10px} body{margin:0;line-height:20px}", "<div>first</div><div>second</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  const THtMetaTextRec* Rec = Document.GetMetaTextRecAt(0, 15, 35);
  ASSERT_NE(Rec, nullptr);
  EXPECT_EQ(Rec->Text, u"second");
  // A page index beyond the last page gives null, not an error.
  EXPECT_EQ(Document.GetMetaTextRecAt(5, 15, 35), nullptr);
}

// ---------------------------------------------------------------- tables

// Rows of 20 px on pages of 90 mm (340 px): the header and 16 body rows a
// page, so 40 rows take three pages, each starting with the header row.
TEST_F(Paging, ATableRepeatsItsHeaderRowAtTheTopOfEachPage)
{
  std::string Rows;
  for (int i = 0; i < 40; ++i) Rows += "<tr><td>r" + std::to_string(i) + "</td></tr>";
  // Cell padding and border spacing are zero so that a row is exactly its line of 20 px. 17 rows
  // fit in 340 px, one of them the repeated header, which leaves 16 + 16 + 8 body rows.
  Load(u"@page{size:100mm 90mm;margin:0} body{margin:0;line-height:20px}",
       "<table cellpadding=0 style='border-spacing:0'><thead><tr><td>H</td></tr></thead>" + Rows + "</table>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 3);
  for (int Page = 0; Page < 3; ++Page) {
    // The point lies halfway down the first row, 0 to 20 px, so it meets whatever row starts the
    // page.
    const THtMetaTextRec* Rec = Document.GetMetaTextRecAt(Page, 2, 10);
    ASSERT_NE(Rec, nullptr) << Page;
    EXPECT_EQ(Rec->Text, u"H") << Page;
  }
  EXPECT_TRUE(OnPage(2, "r39"));
  EXPECT_FALSE(OnPage(1, "r39"));
}

}  // namespace

// ---------------------------------------------------------------- footnotes

TEST_F(Paging, FootnotesStackAtThePageBottom)
{
  std::string Html = "<div>a<span class=n>one</span></div><div>b<span class=n>two</span></div>";
  for (int i = 0; i < 20; ++i) Html += "<div>line" + std::to_string(i) + "</div>";
  Load(std::u16string(kSmallPages) + u" .n{float:footnote}", Html);
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_GE(Pages(), 2);
  // Two notes of 20 px end the page's content at 189 - 40 = 149.
  const TRectF One = TextRect(0, "one"), Two = TextRect(0, "two");
  // The notes share the strip from 149 to 189 px, in the order of their references and one line
  // apart.
  EXPECT_GE(One.Top, 149);
  EXPECT_FLOAT_EQ(Two.Top - One.Top, 20);
  EXPECT_LE(Two.Bottom, 189);
  // The room for the notes is taken from the text: seven lines end at 140 px, and an eighth would
  // end at 160, inside the strip.
  for (const std::string& T : PageTexts(0))
    if (T != "one" && T != "two") EXPECT_LE(TextRect(0, T).Bottom, 149) << T;
  EXPECT_FALSE(OnPage(1, "one"));
  // Notes belong to the page they were placed on. Once paging is over, neither their list nor
  // their height may remain.
  EXPECT_EQ(Document.FootNotesHeight, 0);
  EXPECT_TRUE(Document.FootNotes().empty());
}

TEST_F(Paging, LineGoesToTheNextPageWithAFootnoteThatDoesNotFit)
{
  // The ninth line ends at 180 of 189 px, its note would end at 200.
  const std::string Html = Repeat("<div>line</div>", 8) + "<div>x<span class=n>note</span></div><div>last</div>";
  Load(std::u16string(kSmallPages) + u" .n{float:footnote}", Html);
  Document.GeneratePagesForPrint(0, 0, false, 0);
  // The line itself would still fit on page 0, so two pages with "x" on the second show that a
  // line and its note are kept together.
  ASSERT_EQ(Pages(), 2);
  EXPECT_FALSE(OnPage(0, "x"));
  EXPECT_FALSE(OnPage(0, "note"));
  EXPECT_TRUE(OnPage(1, "x"));
  EXPECT_TRUE(OnPage(1, "note"));
  EXPECT_LT(TextRect(1, "last").Bottom, TextRect(1, "note").Top);
}

// ---------------------------------------------------------------- sections

class Sections : public Paging {
protected:
  // Running boxes of one 20 px line each; pages of 189 px then hold 7 lines
  // between header and footer.
  static constexpr StringView kStyles =
      u"@page{size:100mm 50mm;margin:0} body{margin:0;line-height:20px} .r{position:running(box)} "
      u".first{page:first}";

  // To is not included: Lines(0, 9) ends with line8, so the test can write line9 itself with a
  // section inside.
  static std::string Lines(int From, int To)
  {
    std::string Res;
    for (int i = From; i < To; ++i) Res += "<div>line" + std::to_string(i) + "</div>";
    return Res;
  }

  // The section with the id.
  TPageBreakElement* Section(StringView Id)
  {
    // Walks the whole tree in document order, so sections nested in other elements are found as
    // well.
    for (THtNode* N = Document.NextNode(); N; N = N->NextNode())
      if (auto* S = dynamic_cast<TPageBreakElement*>(N); S && S->GetAttribute(u"id") == Id) return S;
    return nullptr;
  }
};

TEST_F(Sections, FirstPageHeaderAndDeferringToThePreviousSection)
{
  // The second section, painted on page 1, governs from page 2 on and has
  // no header or footer of its own.
  Load(kStyles,
       "<doc-section><header class=first ref=h0></header><header ref=hd></header><footer ref=f></footer>"
       "</doc-section><div class=r id=h0>FIRST</div><div class=r id=hd>HEAD</div><div class=r id=f>FOOT</div>" +
           Lines(0, 9) + "<div>line9<doc-section id=two></doc-section></div>" + Lines(10, 30));
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_GE(Pages(), 4);
  // At seven lines a page, line9 and the second section fall on page 1. Page 2 is then that
  // section's first page. Having no header of its own, it asks the section before and gets the
  // first-page header again, and page 3 gets the ordinary one.
  const std::vector<std::string> Expected{"FIRST", "HEAD", "FIRST", "HEAD"};
  for (int p = 0; p < 4; ++p) {
    const std::string Other = Expected[static_cast<std::size_t>(p)] == "FIRST" ? "HEAD" : "FIRST";
    EXPECT_TRUE(OnPage(p, Expected[static_cast<std::size_t>(p)])) << p;
    EXPECT_FALSE(OnPage(p, Other)) << p;
    EXPECT_TRUE(OnPage(p, "FOOT")) << p;
  }
  EXPECT_LT(TextRect(0, "FIRST").Bottom, TextRect(0, "line0").Top);
  // Page 1 holds line7 to line13, so line13 is the last line above the footer.
  EXPECT_GT(TextRect(1, "FOOT").Top, TextRect(1, "line13").Bottom);
  ASSERT_NE(Section(u"two"), nullptr);
  EXPECT_EQ(Section(u"two")->FirstPage, 2);
}

TEST_F(Sections, MarginsAndSizeOfASection)
{
  // The section's size and margins must win over the @page rule in kStyles, which says 100mm 50mm
  // and margin 0.
  Load(kStyles, "<doc-section size='120mm 60mm' margins='10px 11px 12px 13px'></doc-section>" + Lines(0, 40));
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_GE(Pages(), 2);
  EXPECT_NEAR(Document.Surface->GetPage(0).WidthMM, 120, 0.01);
  EXPECT_NEAR(Document.Surface->GetPage(1).HeightMM, 60, 0.01);
  // The order is top, right, bottom, left. Four different values make a swapped side show up.
  EXPECT_EQ(Document.PageMargins, (std::array<int, 4>{10, 11, 12, 13}));
}

TEST_F(Sections, NestedSectionSpanningPagesDoesNotPointBack)
{
  // The outer section is painted again after the inner one on every later
  // page; neither has a header for those pages, so Header walks back.
  Load(std::u16string(kStyles) + u" doc-section{display:block}",
       "<doc-section id=outer><header class=first ref=h0></header>" + Lines(0, 10) +
           "<doc-section id=inner></doc-section>" + Lines(10, 30) +
           "</doc-section><div class=r id=h0>FIRST</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_GE(Pages(), 3);
  TPageBreakElement* Outer = Section(u"outer");
  TPageBreakElement* Inner = Section(u"inner");
  ASSERT_TRUE(Outer && Inner);
  // The inner section already points at the outer one. If painting the outer one again made it
  // point back, the two would form a ring for the header search to run round in.
  EXPECT_EQ(Outer->PreviousBreak, nullptr);
  EXPECT_EQ(Inner->PreviousBreak, Outer);
  EXPECT_TRUE(OnPage(0, "FIRST"));
  EXPECT_FALSE(OnPage(1, "FIRST"));
}

TEST_F(Sections, HeaderWalkEndsOnSectionsPointingAtEachOther)
{
  Load(kStyles, "<doc-section id=a></doc-section><doc-section id=b></doc-section><div class=r id=h>H</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  TPageBreakElement* A = Section(u"a");
  TPageBreakElement* B = Section(u"b");
  ASSERT_TRUE(A && B);
  // Builds by hand the ring that paging avoids. Neither section has a header or footer, so the
  // search follows PreviousBreak, and it must notice the ring and answer null instead of running
  // on.
  A->PreviousBreak = B;
  B->PreviousBreak = A;
  EXPECT_EQ(A->Header(), nullptr);
  EXPECT_EQ(B->Footer(), nullptr);
}

// ---------------------------------------------------------------- links

class Links : public Paging {
protected:
  // The link records of the page: anchors or link areas.
  std::vector<const THtMetaLinkRec*> LinkRecs(int Index, bool Anchors)
  {
    // The pointers lead into the page's own records, so they are meant to be used while those
    // pages stand.
    std::vector<const THtMetaLinkRec*> Res;
    const THtMetaList& Meta = PageRecords(Index);
    for (int i = 0; i < Meta.Count(); ++i)
      if (Meta.GetRec(i).Kind() == mrkLink) {
        const auto& Rec = static_cast<const THtMetaLinkRec&>(Meta.GetRec(i));
        if (Rec.IsAnchor == Anchors) Res.push_back(&Rec);
      }
    return Res;
  }
};

// Edges may coincide, since a link area can be exactly as large as its text.
bool Contains(const TRectF& Outer, const TRectF& Inner)
{
  return Outer.Left <= Inner.Left && Outer.Top <= Inner.Top && Outer.Right >= Inner.Right &&
         Outer.Bottom >= Inner.Bottom;
}

TEST_F(Links, ALinkOverTwoLinesRecordsTwoLinkRectangles)
{
  // Page margins of 15 px: the areas are where the text is painted.
  Load(u"@page{size:100mm 50mm} body{margin:0;line-height:20px}",
       "<div style='width:40px'><a href='http://a.example/' title=t>aaaa bbbb</a></div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  const auto Recs = LinkRecs(0, false);
  ASSERT_EQ(Recs.size(), 2u);
  EXPECT_EQ(Recs[0]->Href, u"http://a.example/");
  EXPECT_EQ(Recs[1]->Href, u"http://a.example/");
  EXPECT_TRUE(Contains(Recs[0]->R, TextRect(0, "aaaa")));
  EXPECT_TRUE(Contains(Recs[1]->R, TextRect(0, "bbbb")));
  // A link with an href but no id must not leave an anchor record.
  EXPECT_TRUE(LinkRecs(0, true).empty());
}

TEST_F(Links, AnIdGetsItsAnchorOnceAcrossPages)
{
  // The div spans three pages and is painted on each of them, yet a link target needs a single
  // place, the one where the element starts.
  Load(kSmallPages, "<div id=t>" + Repeat("<div>line</div>", 20) + "</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 3);
  const auto First = LinkRecs(0, true);
  ASSERT_EQ(First.size(), 1u);
  // The anchor's Href holds the bare id, without a leading #.
  EXPECT_EQ(First[0]->Href, u"t");
  EXPECT_TRUE(LinkRecs(1, true).empty());
  EXPECT_TRUE(LinkRecs(2, true).empty());
}

TEST_F(Paging, AvoidInlineBoxAcrossThePageBottomStartsTheNextPage)
{
  // Eight lines end at 160 of 189 px; the 40 px box would end at 200.
  Load(std::u16string(kSmallPages) + u" .b{display:inline-block;page-break-inside:avoid}",
       Repeat("<div>line</div>", 8) + "<div>a <span class=b>x<br>y</span></div><div>last</div>");
  Document.GeneratePagesForPrint(0, 0, false, 0);
  ASSERT_EQ(Pages(), 2);
  // The line keeps only its own height, without the box's.
  EXPECT_LE(TextRect(0, "a").Bottom, 180);
  EXPECT_FALSE(OnPage(0, "x"));
  EXPECT_TRUE(OnPage(1, "x"));
  EXPECT_TRUE(OnPage(1, "y"));
  EXPECT_TRUE(OnPage(1, "last"));
}
