#include <gtest/gtest.h>

#include <cmath>

#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// An element computed with the layout's element style.
class TStyledElement : public TElement {
public:
  TStyledElement() { CreateStyle(); }
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TStyledElement>; }
  TElementStyleClass StyleClass() const override { return &TElementStyle::Create; }
  TElementStyle& ElementStyle() const { return static_cast<TElementStyle&>(*Style()); }
};

class ElementStyleTest : public ::testing::Test {
protected:
  // A child of the document with the inline style, its style computed.
  TStyledElement& Styled(StringView css)
  {
    auto& element = static_cast<TStyledElement&>(*Document.AddChildOfClass(&CreateNodeOf<TStyledElement>));
    element.SetTag(u"p");
    element.SetAttribute(u"style", css);
    TCSSWeightList list;
    static_cast<TStyledHTMLNode&>(Document).CalcStyle(&Document.Styles, list);
    element.CalcStyle(&Document.Styles, list);
    return element;
  }
  void Install(StringView family) { Document.Surface->AllFonts().insert(qvx::AsciiLower(family)); }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

TEST_F(ElementStyleTest, FontFamilyIsTheFirstTheCanvasHas)
{
  Install(u"placeholder");  // a non-empty list is taken as the installed fonts
  TStyledElement& element = Styled(u"font-family: Missing One, Second Font, 'Third'");
  EXPECT_EQ(element.ElementStyle().FontFamily(), u"Third");
  Install(u"second font");
  EXPECT_EQ(element.ElementStyle().FontFamily(), u"Second Font");
}

TEST_F(ElementStyleTest, FontFamilyFallsBackToTheLastTriedThenTheDefault)
{
  Install(u"placeholder");
  EXPECT_EQ(Styled(u"font-family: Missing, Other Missing").ElementStyle().FontFamily(), u"Other Missing");
  // Generic names are decoded by the canvas.
  EXPECT_EQ(Styled(u"font-family: Missing, serif").ElementStyle().FontFamily(), u"Times New Roman");
  TStyledElement& plain = Styled(u"color: red");
  EXPECT_EQ(plain.ElementStyle().FontFamily(), plain.DefaultFontFamily());
}

TEST_F(ElementStyleTest, VariablesResolveAgainstTheDocumentsSheet)
{
  Document.Styles.Parse(u":root {--main: #ff0000}");
  TStyledElement& element = Styled(u"color: var(--main); background-color: var(--undeclared, #0000ff)");
  std::uint32_t color = 0;
  ASSERT_TRUE(element.Style()->GetColorProp(cspColor, color, false, false));
  EXPECT_EQ(color, 0xFFFF0000);
  ASSERT_TRUE(element.Style()->GetColorProp(cspBackgroundColor, color, false, false));
  EXPECT_EQ(color, 0xFF0000FF);
}

TEST_F(ElementStyleTest, GetFontScalesByContentScale)
{
  Document.ContentScale = 1.5f;
  TStyledElement& element = Styled(u"font-size: 20px");
  THtFont* font = element.ElementStyle().GetFont();
  ASSERT_NE(font, nullptr);
  EXPECT_FLOAT_EQ(font->Height(), 30);
  EXPECT_EQ(font->Family(), element.ElementStyle().FontFamily());
}

TEST_F(ElementStyleTest, BackgroundBrushFoldsTheOpacityIntoAlpha)
{
  const TElementStyle& style = Styled(u"color: red").ElementStyle();
  struct Case {
    std::uint32_t Color;
    float Opacity;
    std::uint32_t Expected;
  };
  const Case cases[] = {
      {0x80FF0000, 1, 0x80FF0000},  {0x80FF0000, 0.5f, 0x40FF0000}, {0xFF00FF00, 0.25f, 0x4000FF00},
      {0x80FF0000, 3, 0xFFFF0000},  {0x80FF0000, -1, 0x00FF0000},   {0xFF123456, std::nanf(""), 0x00123456},
      {0x030000FF, 0.5f, 0x020000FF},  // 1.5 rounds to the even 2
  };
  for (const Case& c : cases) {
    THtBrush* brush = style.CreateBGColorBrush(c.Color, c.Opacity);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetColor(), c.Expected) << std::hex << c.Color << " " << c.Opacity;
  }
}

}  // namespace
}  // namespace html
