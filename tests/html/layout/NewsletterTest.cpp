// A marketing newsletter as mail clients get it (a centred wrapper, a flex
// header, a wrapping grid of cards, flex:1 columns, a floated sidebar) laid
// out at a desktop and at a phone width.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "InsideContainers.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::ExpectInsideContainers;
using qvx::testing::TFixedMetricsCanvas;
using qvx::testing::TFixedMetricsImage;

struct TNewsletterWidth {
  float Width;
  float WrapperWidth;  // content width: max-width or what the page leaves
  float WrapperLeft;  // border box, centred by auto margins
  int CardsPerRow;
  float LeftColumn, RightColumn;  // margin boxes of the flex:1 columns
};

class Newsletter : public ::testing::TestWithParam<TNewsletterWidth> {
protected:
  void SetUp() override
  {
    // A mail document: its banner comes with the message.
    auto resolver = std::make_shared<THtMailUrlResolver>();
    resolver->AddPart(u"banner@northfield", TFixedMetricsImage::PngHeader(1200, 400));
    Document.UrlResolver = resolver;
    Document.LoadfromFile(qvx::Utf8ToString(QVX_FIXTURES "/html/newsletter.html"));
    Document.CalcStyle(Document.Styles);
    Document.CalcSize(GetParam().Width, 600);
  }

  TElement& ById(StringView id)
  {
    THtNode* node = Document.FindNodebyAttr(u"", u"id", id);
    if (!node) throw qvx::Exception(u"no element " + String(id));
    return *static_cast<TElement*>(node);
  }

  static float MiddleY(const TElement& E) { return (E.OuterRect.Top + E.OuterRect.Bottom) / 2; }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

TEST_P(Newsletter, EveryBoxStaysInsideItsContainer)
{
  ExpectInsideContainers(Document);
}

TEST_P(Newsletter, WrapperTakesItsMaxWidthCentred)
{
  TElement& Wrapper = ById(u"wrapper");
  EXPECT_FLOAT_EQ(Wrapper.FInnerWidth, GetParam().WrapperWidth);
  EXPECT_FLOAT_EQ(Wrapper.BorderRect().Left, GetParam().WrapperLeft);
}

// A 1200 x 400 picture shown 600 px wide, and no wider than the wrapper
// where the wrapper is narrower; its height keeps the aspect.
TEST_P(Newsletter, BannerFitsTheWrapperKeepingItsAspect)
{
  TElement& Banner = ById(u"banner");
  const float Width = std::min(600.0f, GetParam().WrapperWidth);
  EXPECT_FLOAT_EQ(Banner.FInnerWidth, Width);
  EXPECT_FLOAT_EQ(Banner.FInnerHeight, Width / 3);
  EXPECT_FLOAT_EQ(ById(u"hero").OuterRect.Top, Banner.OuterRect.Bottom);
}

TEST_P(Newsletter, HeaderHoldsLogoLeftAndNavRightCentredVertically)
{
  TElement& Header = ById(u"header");
  TElement& Logo = ById(u"logo");
  TElement& Nav = ById(u"nav");
  EXPECT_FLOAT_EQ(Header.FInnerWidth, GetParam().WrapperWidth - 32);
  EXPECT_FLOAT_EQ(Logo.OuterRect.Left, 0);
  EXPECT_FLOAT_EQ(Nav.OuterRect.Right, Header.FInnerWidth);
  // "Northfield" at 12 px a character with its padding and border; the
  // links' text at 8 px a character with their margins.
  EXPECT_FLOAT_EQ(Logo.CalcWidth(), 120 + 16 + 4);
  EXPECT_FLOAT_EQ(Nav.CalcWidth(), 13 * 8 + 3 * 12);
  EXPECT_FLOAT_EQ(MiddleY(Logo), MiddleY(Nav));
  EXPECT_FLOAT_EQ(Header.FInnerHeight, std::max(Logo.CalcHeight(), Nav.CalcHeight()));
  EXPECT_LT(Nav.CalcHeight(), Logo.CalcHeight());
}

TEST_P(Newsletter, CardsFillRowsThatWrap)
{
  const int PerRow = GetParam().CardsPerRow;
  const float CardWidth = 120 + 2 * 12 + 2 * 1 + 2 * 8;  // margin box
  std::vector<TElement*> Cards;
  for (const char16_t* Id : {u"card1", u"card2", u"card3", u"card4", u"card5", u"card6"}) Cards.push_back(&ById(Id));
  float RowTop = 0, RowBottom = 0;
  for (std::size_t i = 0; i < Cards.size(); ++i) {
    const TElement& Card = *Cards[i];
    const int Column = static_cast<int>(i) % PerRow;
    SCOPED_TRACE(i);
    // Each row starts where the one above ends.
    if (Column == 0) RowTop = RowBottom;
    EXPECT_FLOAT_EQ(Card.OuterRect.Top, RowTop);
    EXPECT_FLOAT_EQ(Card.OuterRect.Left, static_cast<float>(Column) * CardWidth);
    EXPECT_FLOAT_EQ(Card.CalcWidth(), CardWidth);
    RowBottom = std::max(RowBottom, Card.OuterRect.Bottom);
  }
  TElement& Grid = ById(u"grid");
  EXPECT_FLOAT_EQ(Grid.FInnerHeight, RowBottom);
  ASSERT_NE(Grid.SelfFlow, nullptr);
  EXPECT_EQ(Grid.SelfFlow->LineCount(), static_cast<int>(Cards.size()) / PerRow);
}

TEST_P(Newsletter, HeroCentresItsButton)
{
  const TRectF Button = ById(u"hero-button").BorderRect();
  // "Shop the sale" with its padding and border.
  EXPECT_FLOAT_EQ(Button.Right - Button.Left, 13 * 8 + 32 + 2);
  EXPECT_FLOAT_EQ((Button.Left + Button.Right) / 2, ById(u"hero").FInnerWidth / 2);
}

// flex:1 gives each column a basis of 0, so each starts from its own width
// (the widest line of its text and its padding: 664 and 304 px) and the
// columns give up equal shares of the missing room, the narrow one no more
// than down to its longest word.
TEST_P(Newsletter, FlexOneColumnsShareTheMissingRoom)
{
  TElement& Row = ById(u"columns");
  TElement& Left = ById(u"column-left");
  TElement& Right = ById(u"column-right");
  EXPECT_FLOAT_EQ(Left.CalcWidth(), GetParam().LeftColumn);
  EXPECT_FLOAT_EQ(Right.CalcWidth(), GetParam().RightColumn);
  EXPECT_FLOAT_EQ(Left.OuterRect.Left, 0);
  EXPECT_FLOAT_EQ(Right.OuterRect.Left, Left.OuterRect.Right);
  EXPECT_FLOAT_EQ(Right.OuterRect.Right, Row.FInnerWidth);
  EXPECT_FLOAT_EQ(Left.OuterRect.Top, Right.OuterRect.Top);
  EXPECT_FLOAT_EQ(Left.CalcHeight(), Right.CalcHeight());
  // Each heading keeps its top margin below its column's padding.
  EXPECT_FLOAT_EQ(ById(u"column-left-title").BorderRect().Top, 8);
  EXPECT_FLOAT_EQ(ById(u"column-right-title").BorderRect().Top, 8);
}

TEST_P(Newsletter, SidebarFloatsRightInsideItsStory)
{
  TElement& Story = ById(u"story");
  TElement& Sidebar = ById(u"sidebar");
  EXPECT_FLOAT_EQ(Sidebar.OuterRect.Right, Story.FInnerWidth);
  EXPECT_FLOAT_EQ(Sidebar.OuterRect.Top, 0);
  // The story makes a new formatting context, so it holds its float.
  EXPECT_GE(Story.FInnerHeight, Sidebar.OuterRect.Bottom);
  // The paragraphs' text runs beside the float, never under it.
  const TRectF Float = Sidebar.BorderRect();
  int Beside = 0;
  for (const char16_t* Id : {u"story-1", u"story-2"}) {
    TElement& P = ById(Id);
    ASSERT_NE(P.SelfFlow, nullptr);
    for (THtLineBlock* R = P.SelfFlow->FirstBlock; R; R = R->NextBlock()) {
      if (!R->IsText() || R->Flags.Has(trfHidden) || R->Flags.Has(trfBlank)) continue;
      const TRectF Run = R->R();
      const float Top = P.OuterRect.Top + P.MarginTop + Run.Top, Bottom = Top + Run.Bottom - Run.Top;
      if (Bottom <= Float.Top || Top >= Float.Bottom) continue;
      ++Beside;
      EXPECT_LE(P.OuterRect.Left + Run.Right, Float.Left) << qvx::StringToUtf8(R->DisplayText());
    }
  }
  EXPECT_GT(Beside, 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, Newsletter,
                         ::testing::Values(TNewsletterWidth{800, 600, 99, 3, 464, 104}, TNewsletterWidth{360, 358, 0, 2, 246, 80}),
                         [](const ::testing::TestParamInfo<TNewsletterWidth>& Info) {
                           return "Width" + std::to_string(static_cast<int>(Info.param.Width));
                         });

// The newsletter with its body repeated Copies times, as a long newsletter
// reaches the message view.
String RepeatedNewsletter(int Copies)
{
  std::ifstream File(QVX_FIXTURES "/html/newsletter.html");
  std::stringstream Text;
  Text << File.rdbuf();
  const std::string Page = Text.str();
  const std::size_t Start = Page.find("<body");
  const std::size_t End = Page.rfind("</body>");
  std::string Html = Page.substr(0, End);
  for (int i = 1; i < Copies; ++i) Html += Page.substr(Start, End - Start);
  return qvx::Utf8ToString(Html + "</body></html>");
}

// Styles, layout and the painted first view of a long newsletter cost in
// proportion to its body, however deep its boxes nest.
TEST(NewsletterLinearity, ALongBodyIsLaidOutAndPaintedInLinearTime)
{
  const auto Work = [](int Copies) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(RepeatedNewsletter(Copies), heUTF16, 0);
    D.CalcStyle(D.Styles);
    D.CalcSize(800, 600);
    TFixedMetricsCanvas::Log().Clear();
    THtDrawTarget Target;
    D.Draw(&Target, TRect{0, 0, 800, 600});
    EXPECT_GT(D.DocumentHeight, 600);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, 2, 8));
}

}  // namespace
}  // namespace html
