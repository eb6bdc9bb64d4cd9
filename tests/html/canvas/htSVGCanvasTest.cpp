#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "Common/xUnicode.h"
#include "html/canvas/htSVGCanvas.h"
#include "TestCanvas.h"

namespace html {
namespace {

class SVGCanvas : public ::testing::Test {
protected:
  SVGCanvas() : Canvas(std::make_shared<qvx::testing::TTestCanvas>()) {}

  void Begin(float scale = 1, TRect viewPort = {0, 0, 200, 100})
  {
    Scene.Init(viewPort, nullptr);
    Scene.Scale = scale;
    Canvas.BeginScene(Scene);
  }
  std::string Markup() { return qvx::StringToUtf8(Canvas.Markup()); }
  static int Count(const std::string& text, const std::string& what)
  {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  void Text(StringView s, std::uint32_t colour, THtFontStyles style = {}, float opacity = 1)
  {
    const std::unique_ptr<THtFont> font = Canvas.CreateFont(u"Arial", 12, style);
    THtTextStyle textStyle;
    textStyle.Color = colour;
    textStyle.Opacity = opacity;
    Canvas.DrawString(s, {10, 20, 100, 40}, *font, textStyle, 1, -1);
  }

  THtSVGCanvas Canvas;
  THtCanvasScene Scene;
};

TEST_F(SVGCanvas, TextFadesWithTheElementsOpacity)
{
  Begin();
  Text(u"light", 0xFF000000, {}, 0.36f);
  Text(u"dark", 0xFF000000);
  Canvas.EndScene();
  const std::string markup = Markup();
  EXPECT_NE(markup.find("style=\"opacity:.36;\">light</text>"), std::string::npos) << markup;
  EXPECT_EQ(Count(markup, "opacity"), 1) << markup;
}

TEST_F(SVGCanvas, NoGroupAtScaleOneAndOriginZero)
{
  Begin();
  Canvas.FillRectangle(Canvas.GetBrush(0xFF112233), 1, 2, 3, 4);
  Canvas.EndScene();
  EXPECT_EQ(Count(Markup(), "<g"), 0) << Markup();
  EXPECT_NE(Markup().find("<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" fill=\"#112233\"/>"), std::string::npos)
      << Markup();
  Begin(2, {5, 6, 200, 100});
  Canvas.EndScene();
  EXPECT_EQ(Count(Markup(), "<g"), 2) << Markup();
  EXPECT_EQ(Count(Markup(), "</g>"), 2) << Markup();
}

// Each restore closes the groups its save's transforms opened.
TEST_F(SVGCanvas, TwoSavesWithATransformEachNestTwoGroups)
{
  Begin();
  THtMatrixData shift;
  shift.Init(1, 0, 0, 1, 10, 0);
  Canvas.SaveState();
  Canvas.MatrixTransform(shift, true);
  Canvas.SaveState();
  Canvas.MatrixTransform(shift, true);
  Canvas.DrawLine(Canvas.GetPen(0xFF000000, 1), 0, 0, 5, 5);
  Canvas.RestoreState();
  const std::string inner = Markup();
  Canvas.RestoreState();
  Canvas.EndScene();
  EXPECT_EQ(Count(inner, "<g transform="), 2) << inner;
  EXPECT_EQ(Count(inner, "</g>"), 1) << inner;
  EXPECT_TRUE(std::regex_search(Markup(), std::regex("^<g [^>]*><g [^>]*><line [^>]*/></g></g>$"))) << Markup();
}

TEST_F(SVGCanvas, TextRunsShareAClassPerFontSizeAndColour)
{
  Begin();
  Text(u"one", 0xFF000000);
  Text(u"two", 0xFF000000);
  Text(u"three", 0xFFFF0000, THtFontStyles{hfsUnderline});
  Canvas.EndScene();
  const std::string markup = Markup();
  EXPECT_EQ(Count(markup, "class=\"f0\""), 2) << markup;
  EXPECT_EQ(Count(markup, "class=\"f1\""), 1) << markup;
  EXPECT_NE(markup.find("class=\"f1\" style=\"text-decoration:underline;\">three</text>\r\n"), std::string::npos)
      << markup;
  const std::string style = qvx::StringToUtf8(Canvas.Style());
  EXPECT_NE(style.find(".f0{font-family: "), std::string::npos) << style;
  EXPECT_NE(style.find("fill:#ff0000;"), std::string::npos) << style;
}

TEST_F(SVGCanvas, NoBreakSpaceIsWrittenAsASpaceAndMarkupIsEscaped)
{
  Begin();
  Text(u"a\u00A0b <&>", 0xFF000000);
  Canvas.BeginLink(u"http://x/?a=1&b=\"2\"<", u"T & \"q\"");
  Canvas.EndLink();
  Canvas.EndScene();
  const std::string markup = Markup();
  EXPECT_NE(markup.find(">a b &lt;&amp;&gt;</text>"), std::string::npos) << markup;
  EXPECT_NE(markup.find("<a href=\"http://x/?a=1&amp;b=&quot;2&quot;&lt;\" title=\"T &amp; &quot;q&quot;\"></a>"),
            std::string::npos)
      << markup;
}

// The anchor's name goes on the next text only; a second anchor before any
// text writes the first as an empty a element.
TEST_F(SVGCanvas, AnAnchorsIdGoesOnTheFirstTextOnly)
{
  Begin();
  Canvas.DrawLink({}, u"first\"", true);
  Canvas.DrawLink({}, u"second", true);
  Canvas.DrawLink({}, u"ignored", false);
  Text(u"a", 0xFF000000);
  Text(u"b", 0xFF000000);
  Canvas.EndScene();
  const std::string markup = Markup();
  EXPECT_NE(markup.find("<a id=\"first&quot;\"/>"), std::string::npos) << markup;
  EXPECT_EQ(Count(markup, "id=\"second\""), 1) << markup;
  EXPECT_LT(markup.find("id=\"second\""), markup.find(">a</text>")) << markup;
  EXPECT_EQ(Count(markup, "ignored"), 0) << markup;
}

// Without bytes and address nothing is written; an address is written
// escaped; bytes become a data URL of the picture's own type.
TEST_F(SVGCanvas, ImagesAreWrittenByAddressOrAsDataOfTheirType)
{
  Begin();
  THtImage empty;
  Canvas.DrawImage(empty, {0, 0, 10, 10}, 1);
  EXPECT_EQ(Markup(), "");
  THtImage linked;
  linked.Url = u"cid:a&b\"c";
  Canvas.DrawImage(linked, {1, 2, 11, 2}, 1);
  EXPECT_EQ(Markup(), "<image x=\"1\" y=\"2\" width=\"10\" xlink:href=\"cid:a&amp;b&quot;c\"/>");
  const TBytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
  THtImage data(gif);
  Canvas.DrawImage(data, {0, 0, 1, 1}, 1);
  EXPECT_NE(Markup().find("xlink:href=\"data:image/gif;base64,R0lGODlhAQABAA==\"/>"), std::string::npos) << Markup();
}

TEST_F(SVGCanvas, ClipRectanglesUseNumberedClipPaths)
{
  Begin();
  Canvas.SaveState();
  Canvas.IntersectClip(TRectF{1, 2, 11.5f, 22});
  Canvas.IntersectClip(TRectF{0, 0, 5, 5});
  Canvas.RestoreState();
  Canvas.EndScene();
  const std::string markup = Markup();
  EXPECT_NE(markup.find("<defs><clipPath id=\"0\"><rect x=\"1\" y=\"2\" width=\"10.5\" height=\"20\"/></clipPath></defs>"
                        "<g clip-path=\"url(#0)\">"),
            std::string::npos)
      << markup;
  EXPECT_NE(markup.find("clip-path=\"url(#1)\""), std::string::npos) << markup;
  EXPECT_EQ(Count(markup, "</g>"), 2) << markup;
}

}  // namespace
}  // namespace html
