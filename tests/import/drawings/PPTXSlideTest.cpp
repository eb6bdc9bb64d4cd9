// PPTX slides as positioned HTML: shape boxes and geometry, groups, text
// bodies, pictures, backgrounds, tables and the slide's layers of master,
// layout and slide. Decks are written here with PPTXTestDeck.h.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/xUnicode.h"
#include "PPTXTestDeck.h"
#include "html/base/htFastString.h"
#include "support/ChartCases.h"
#include "support/ToolRun.h"

namespace {

using namespace html;
using namespace html::testing;

// Binary mode keeps line-end translation from changing the bytes. A path that cannot be opened
// raises nothing and gives an empty string, so a missing fixture shows up only as a failed
// expectation later on.
std::string FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The properties must come before the text in inner, so callers pass Box first and then Body. The
// default nvPr holds no placeholder, so such a shape is not tied to any shape of the layout or
// master.
std::string Shape(const std::string& inner, const std::string& nvPr = "<p:nvPr/>")
{
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"x\"/><p:cNvSpPr/>" + nvPr + "</p:nvSpPr>" + inner + "</p:sp>";
}

// Sizes are in EMU, and the tests count 9525 of them to a CSS pixel: 952500 is 100px and 476250 is
// 50px. Fill and line elements go into extra, which lands after the geometry. Text for
// xfrmAttributes must start with a space because it follows the tag name directly.
std::string Box(int x, int y, int cx, int cy, const std::string& geometry = "rect", const std::string& extra = "",
                const std::string& xfrmAttributes = "")
{
  return "<p:spPr><a:xfrm" + xfrmAttributes + "><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/></a:xfrm><a:prstGeom prst=\"" + geometry + "\"><a:avLst/></a:prstGeom>" + extra + "</p:spPr>";
}

// The bodyPr argument is the whole element, not just its attributes, so a caller that passes its
// own replaces the default.
std::string Body(const std::string& paragraphs, const std::string& bodyPr = "<a:bodyPr/>")
{
  return "<p:txBody>" + bodyPr + "<a:lstStyle/>" + paragraphs + "</p:txBody>";
}

// Both arguments are pasted in as raw XML: rPr is a whole element that has to precede the text,
// and markup characters in text must already be escaped by the caller.
std::string TextRun(const std::string& text, const std::string& rPr = "")
{
  return "<a:r>" + rPr + "<a:t>" + text + "</a:t></a:r>";
}

// The box is fixed at 100px, 100px with a size of 100 by 50 pixels, which the expected image sizes
// rely on. Effects such as alphaModFix go inside the blip, while the crop rectangle goes between
// the blip and the stretch. The rid must be a relationship of the part that holds the picture, so
// SlideRels for a slide and MasterRels for the master.
std::string Picture(const std::string& rid, const std::string& geometry = "rect", const std::string& blipInner = "",
                    const std::string& crop = "")
{
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
         "r:embed=\"" +
         rid + "\">" + blipInner + "</a:blip>" + crop + "<a:stretch/></p:blipFill>" +
         Box(952500, 952500, 952500, 476250, geometry) + "</p:pic>";
}

// Builds and loads the package again on each call, so it sees the deck's present fields and
// carries no counters or settings over from an earlier rendering. The temporary document lives
// until the end of the statement, long enough for U8 to make its own copy.
std::string SlideHTML(const TDeck& deck, int index = 0)
{
  return U8(deck.Open()->Slides(index)->GetHTML());
}

// Replaces the deck's whole slide list and leaves its other fields alone. Relationships and
// entries therefore have to be set before the call, and one deck can serve several calls in a row.
std::string OneSlide(TDeck& deck, const std::string& shapes, const std::string& extra = "")
{
  deck.Slides = {{Part("sld", shapes, extra), "slideLayout1.xml"}};
  return SlideHTML(deck);
}

// ---------------------------------------------------------------- shapes

TEST(PPTXSlide, RectangleIsACSSBoxMovedBackByHalfItsLine)
{
  // The line of 12700 EMU is 1.33px wide, and half of it, 0.67px, is taken off the position: 95250
  // is 10px and becomes 9.33px, 190500 is 20px and becomes 19.33px. The width and height stay at
  // the 100 by 50 pixels of the box.
  TDeck deck;
  const std::string html =
      OneSlide(deck, Shape(Box(95250, 190500, 952500, 476250, "rect",
                               "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                               "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:ln>")));
  EXPECT_NE(html.find("<div class=\"shape\" style=\"position: absolute; width: 100px; height:50px;"
                      "left:9.33px;top:19.33px;background: #FF0000;border: solid #0000FF 1.33px;\">"),
            std::string::npos)
      << html;
}

TEST(PPTXSlide, EllipseLineRotationAndFlip)
{
  TDeck deck;
  std::string html = OneSlide(deck, Shape(Box(0, 0, 952500, 476250, "ellipse")));
  EXPECT_NE(html.find("border-radius: 50%; overflow: hidden;\">"), std::string::npos) << html;

  // The box has no height, so the SVG takes its height from the stroke: 38100 / 9525 = 4. The path
  // runs 100 to the right and 0 down, matching cx and cy.
  html = OneSlide(deck, Shape(Box(0, 0, 952500, 0, "line",
                                  "<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln>")));
  EXPECT_NE(html.find("<svg style=\"position:absolute;height:4;width:100\"><path stroke=\"#000000\" stroke-width=\"4\" "
                      "d=\"M0 0 l 100 0\"/></svg>"),
            std::string::npos)
      << html;

  // Rotation is in 60000ths of a degree, so 5400000 is 90 degrees. The shape lies at x = 10px, yet
  // left is expected as 0px: the offset moves into the matrix, which needs its origin at the top
  // left corner to place the box correctly.
  html = OneSlide(deck, Shape(Box(95250, 0, 952500, 476250, "rect", "", " rot=\"5400000\"")));
  EXPECT_NE(html.find("left:0px;top:0px;transform:matrix("), std::string::npos) << html;
  EXPECT_NE(html.find("transform-origin:0 0;"), std::string::npos);

  // A flip without rotation also leaves left and top at 0px, but it keeps the CSS default origin,
  // the centre of the box. A transform-origin written here would mirror the shape about another
  // point.
  html = OneSlide(deck, Shape(Box(95250, 0, 952500, 476250, "rect", "", " flipH=\"1\"")));
  EXPECT_NE(html.find("left:0px;top:0px;transform:"), std::string::npos) << html;
  EXPECT_EQ(html.find("transform-origin"), std::string::npos);
}

TEST(PPTXSlide, PicturesInRectanglesAndInPresetShapes)
{
  TDeck deck;
  deck.SlideRels = {{"rIdP", {"image", "../media/image1.png"}}};
  deck.Entries = {{"ppt/media/image1.png", "PNGDATA"}};
  std::string html = OneSlide(deck, Picture("rIdP"));
  // Each search starts at the hit before it, so the three checks also prove the order: shape box,
  // then text layer, then image. If one search fails it returns npos, and the searches that start
  // there fail with it.
  const std::size_t box = html.find("<div class=\"shape\"");
  const std::size_t text = html.find("<div style=\"position:absolute;display:flex;flex-direction:column;", box);
  // UE5HREFUQQ== is PNGDATA in base64. The bytes are no real picture, so this also shows that they
  // are embedded as they are, without being decoded.
  const std::size_t image = html.find(
      "<img style=\"position:absolute;max-width:100%;max-height:100%; width:100px;"
      "height:50px;\" src=\"data:image/PNG;base64,UE5HREFUQQ==\"/>",
      text);
  EXPECT_NE(box, std::string::npos) << html;
  EXPECT_NE(text, std::string::npos);
  EXPECT_NE(image, std::string::npos);

  // Outside a plain rectangle the picture becomes the fill of an SVG pattern, so that the preset
  // outline can cut it. There must then be no separate img, or the picture would show twice.
  html = OneSlide(deck, Picture("rIdP", "roundRect"));
  EXPECT_NE(html.find("<pattern"), std::string::npos) << html;
  EXPECT_EQ(html.find("<img"), std::string::npos);
}

TEST(PPTXSlide, GroupMembersAreScaledIntoTheGroupBox)
{
  TDeck deck;
  // The child space of 1905000 is 200px and the group's own box is 100px, so members shrink to
  // half. The shape at x = 20px with 100 by 50 pixels is expected at 10px with 50 by 25. Its
  // position stays relative to the group, whose div already carries the offset of 100px.
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr><a:xfrm><a:off x=\"952500\" y=\"952500\"/><a:ext cx=\"952500\" cy=\"952500\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1905000\" cy=\"1905000\"/></a:xfrm></p:grpSpPr>" +
      Shape(Box(190500, 0, 952500, 476250)) +
      "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"95250\"/></p:xfrm><a:graphic>"
      "<a:graphicData><a:tbl><a:tr h=\"1\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>tabletext</a:t></a:r></a:p>"
      "</a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame></p:grpSp>";
  const std::string html = OneSlide(deck, group);
  EXPECT_NE(html.find("<div class=\"groupshape\" style=\"position: absolute; left: 100px; top:100px;width:100px;"
                      "height:100px;\">"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("width: 50px; height:25px;left:10px;top:0px;"), std::string::npos) << html;
  EXPECT_EQ(html.find("tabletext"), std::string::npos) << "a graphic frame inside a group is not drawn";
}

// A frame at 10px, 10px of 100 by 50 pixels. It works only in a deck whose SlideRels give rIdC;
// without that entry the same text stands for a chart whose part cannot be found.
const std::string kChartFrame =
    "<p:graphicFrame><p:xfrm><a:off x=\"95250\" y=\"95250\"/><a:ext cx=\"952500\" cy=\"476250\"/></p:xfrm>"
    "<a:graphic><a:graphicData><c:chart r:id=\"rIdC\"/></a:graphicData></a:graphic></p:graphicFrame>";

// Runs once for each shared chart case, which brings both the chart part and, through ExpectChart,
// what the HTML must show. A case added to that list is tested here without any change to this
// class.
class PPTXChartCase : public ::testing::TestWithParam<qvx::testing::TChartCase> {};

TEST_P(PPTXChartCase, ShowsTheTitleAndCachedDataInTheFramesBox)
{
  TDeck deck;
  deck.SlideRels = {{"rIdC", {"chart", "../charts/chart1.xml"}}};
  deck.Entries = {{"ppt/charts/chart1.xml", GetParam().Part}};
  const std::string html = OneSlide(deck, kChartFrame);
  // The outer div takes its place and size from the frame, and the chart's own div directly inside
  // repeats the size, so the chart is drawn to fill the frame.
  EXPECT_NE(html.find("<div style=\"position: absolute; left: 10px; top: 10px; width: 100px; height: 50px;\">"
                      "<div style=\"overflow:hidden;width:100px;height:50px;"),
            std::string::npos)
      << html;
  qvx::testing::ExpectChart(GetParam(), html);
}

// The case's Name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PPTXChartCase, ::testing::ValuesIn(qvx::testing::ChartCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(PPTXSlide, AChartWithoutItsPartIsAnEmptyBoxAndOtherElementsNothing)
{
  // No SlideRels are set, so rIdC leads nowhere. The expected text includes the closing tag right
  // after the opening one, which proves that the box is kept but holds nothing.
  TDeck deck;
  const std::string html = OneSlide(deck, kChartFrame + "<p:contentPart r:id=\"x\"/>");
  EXPECT_NE(html.find("<div style=\"position: absolute; left: 10px; top: 10px; width: 100px; height: 50px;\"></div>"),
            std::string::npos)
      << html;
}

// ---------------------------------------------------------------- text

std::string TextHTML(const std::string& paragraphs, const std::string& bodyPr = "<a:bodyPr/>",
                     const std::map<std::string, std::pair<std::string, std::string>>& rels = {})
{
  // A new deck for each call, so one call's relationships cannot reach the next. The box is always
  // 100 by 50 pixels at the origin, since these tests look only at the text inside it.
  TDeck deck;
  deck.SlideRels = rels;
  return OneSlide(deck, Shape(Box(0, 0, 952500, 476250) + Body(paragraphs, bodyPr)));
}

TEST(PPTXSlide, RunPropertiesBecomeCSS)
{
  // Font sizes are in hundredths of a point and fontScale in thousandths of a percent: 2400 is
  // 24pt, and 62.5% of it is 15pt.
  EXPECT_NE(TextHTML("<a:p>" + TextRun("x", "<a:rPr sz=\"2400\"/>") + "</a:p>",
                     "<a:bodyPr><a:normAutofit fontScale=\"62500\"/></a:bodyPr>")
                .find("font-size:15pt"),
            std::string::npos);
  // A positive baseline makes the run a superscript. Its 18pt are 24px, and the expected 16.8px
  // are 0.7 of that; the 30000 decides the direction and does not show in the size.
  const std::string sup = TextHTML("<a:p>" + TextRun("2", "<a:rPr sz=\"1800\" baseline=\"30000\"/>") + "</a:p>");
  EXPECT_NE(sup.find("<sup style=\"font-size:16.8px;\">2</sup>"), std::string::npos) << sup;
  // The run asks for an underline and a strike, but only the strike is expected. Both set the same
  // CSS property, so a second text-decoration would replace the first instead of adding to it.
  const std::string struck = TextHTML("<a:p>" + TextRun("s", "<a:rPr u=\"sng\" strike=\"sngStrike\"/>") + "</a:p>");
  EXPECT_NE(struck.find("text-decoration:line-through;"), std::string::npos) << struck;
  EXPECT_EQ(struck.find("underline"), std::string::npos);
  // The name passes through two layers of quoting. The apostrophe would end the CSS string, so it
  // gets a backslash; the double quote would end the style attribute, so it is written as an
  // entity.
  const std::string font =
      TextHTML("<a:p>" + TextRun("f", "<a:rPr><a:latin typeface=\"A'b&quot;c\"/></a:rPr>") + "</a:p>");
  EXPECT_NE(font.find("font-family:'A\\'b&quot;c';"), std::string::npos) << font;
}

TEST(PPTXSlide, ParagraphsBulletsMarksLinksAndSymbols)
{
  // Only the third paragraph asks for a number, and it is expected to read 3, its place in the
  // body, not 1. The two plain paragraphs before it count as well.
  const std::string numbered = TextHTML("<a:p>" + TextRun("a") + "</a:p><a:p>" + TextRun("b") +
                                        "</a:p><a:p><a:pPr><a:buAutoNum type=\"romanLcPeriod\"/>"
                                        "</a:pPr>" +
                                        TextRun("c") + "</a:p>");
  EXPECT_NE(numbered.find(">3.</span><span style=\"\">c</span> </div>"), std::string::npos) << numbered;

  // A paragraph with no run, only its end mark, still gives a div with a single space in a span,
  // so the blank line stays in the text.
  const std::string mark = TextHTML("<a:p><a:endParaRPr/></a:p>");
  EXPECT_NE(mark.find("<div style=\"\"><span style=\"\"> </span> </div>"), std::string::npos) << mark;

  // Parsing the relationships turns the entities in the target into a bare ampersand and bare
  // quotes. They must be escaped again on output, or the first quote would close the href early.
  const std::string link = TextHTML("<a:p>" + TextRun("go", "<a:rPr><a:hlinkClick r:id=\"rIdL\"/></a:rPr>") + "</a:p>",
                                    "<a:bodyPr/>", {{"rIdL", {"hyperlink", "http://x/?a=1&amp;b=&quot;2&quot;"}}});
  EXPECT_NE(link.find("<a href=\"http://x/?a=1&amp;b=&quot;2&quot;\" style=\"\">go</a>"), std::string::npos) << link;

  // With a symbol font the letters are codes for other signs: a is expected as character 945, the
  // Greek alpha, alone in its span and without a font family.
  const std::string symbol =
      TextHTML("<a:p>" + TextRun("ab", "<a:rPr><a:sym typeface=\"Symbol\"/></a:rPr>") + "</a:p>");
  EXPECT_NE(symbol.find("<span style=\"\">&#945</span>"), std::string::npos) << symbol;

  // The bullet is a private-use character that means something only in Wingdings. It is expected
  // as the Unicode character 11162 in Arial, so the mark shows without the Wingdings font.
  const std::string wingdings =
      TextHTML("<a:p><a:pPr><a:buFont typeface=\"Wingdings\" charset=\"2\"/><a:buChar char=\"&#xF0D8;\"/></a:pPr>" +
               TextRun("w") + "</a:p>");
  EXPECT_NE(wingdings.find("font-family:Arial;\">&#11162;</span>"), std::string::npos) << wingdings;
}

TEST(PPTXSlide, LevelTwoParagraphsTakeFirstLevelProperties)
{
  // The slide's body shape finds its partners in layout and master by type and index, and its text
  // style in the master's bodyStyle. The two levels differ in both size and alignment, so the
  // result tells which one was used.
  TDeck deck;
  deck.Master = Part("sldMaster", Sp("body", "1", Xfrm(100)),
                     "<p:txStyles><p:bodyStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"2000\"/></a:lvl1pPr>"
                     "<a:lvl2pPr algn=\"r\"><a:defRPr sz=\"1000\"/></a:lvl2pPr></p:bodyStyle></p:txStyles>");
  deck.Layout1 = Part("sldLayout", Sp("body", "1"));
  // The lvl attribute counts from zero, so 1 is the second level. The expected 20pt and centring
  // are nevertheless those of lvl1pPr, not the 10pt and right alignment of lvl2pPr.
  const std::string html = OneSlide(
      deck, Sp("body", "1", Box(0, 0, 952500, 476250) + Body("<a:p><a:pPr lvl=\"1\"/>" + TextRun("two") + "</a:p>")));
  EXPECT_NE(html.find("<div style=\"font-size:20pt;text-align:center;\"><span style=\"font-size:20pt;\">two</span>"),
            std::string::npos)
      << html;
}

// ---------------------------------------------------------------- slides

TEST(PPTXSlide, MasterAndLayoutLayers)
{
  TDeck deck;
  deck.MasterRels = {{"rIdLogo", {"image", "../media/logo.png"}}};
  deck.Entries = {{"ppt/media/logo.png", "LOGO"}};
  deck.Master = Part("sldMaster", Sp("title", "", Box(0, 0, 95250, 95250) + Text("Master title")) + Picture("rIdLogo"),
                     "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/>");
  // Part offers no place for a background, so it is inserted in front of the shape tree, inside
  // the master's cSld, where the format wants it.
  deck.Master.insert(deck.Master.find("<p:spTree>"),
                     "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"AA0000\"/></a:solidFill></p:bgPr></p:bg>");
  deck.Layout1 = Part("sldLayout",
                      "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"accent1\"/></p:bgRef></p:bg>" +
                          Sp("body", "1",
                             Box(0, 0, 95250, 95250, "rect", "<a:solidFill><a:srgbClr val=\"00BB00\"/></a:solidFill>") +
                                 Text("Prompt text")));
  // The layout's background belongs inside its cSld.
  deck.Layout1.replace(deck.Layout1.find("<p:cSld><p:spTree><p:bg>"), 24, "<p:cSld><p:bg>");
  // The step above cut the shape tree's start tag away together with the text in front of the
  // background. It is put back here after the background, so that the end tag written by Part has
  // its partner again. The 7 is the length of the replaced end tag.
  deck.Layout1.replace(deck.Layout1.find("</p:bg>"), 7, "</p:bg><p:spTree>");
  deck.Slides = {{Part("sld", ""), "slideLayout1.xml"}, {Part("sld", ""), "slideLayout1.xml"}};
  // Both slides are empty, so everything found comes from the master and the layout. Placeholders
  // there give their fill but not their text, because the text is only a prompt. Ids count from
  // zero, so the first slide is slide0.
  for (int i = 0; i < 2; ++i) {
    const std::string html = SlideHTML(deck, i);
    EXPECT_NE(html.find("background: #AA0000"), std::string::npos) << html;
    // Index 1001 picks the first entry of the theme's background fills. That entry is the fixed
    // colour 123456 and not phClr, so the accent1 named in the reference has no effect.
    EXPECT_NE(html.find("background: #123456"), std::string::npos) << "bgRef 1001: the first background fill";
    EXPECT_NE(html.find("src=\"data:image/PNG;base64,TE9HTw==\""), std::string::npos) << "the logo on every slide";
    EXPECT_EQ(html.find("Master title"), std::string::npos);
    EXPECT_NE(html.find("background: #00BB00"), std::string::npos) << "the layout placeholder's fill";
    EXPECT_EQ(html.find("Prompt text"), std::string::npos);
    EXPECT_NE(html.find("id=\"slide" + std::to_string(i) + "\" _toc_id=\"slide" + std::to_string(i) + "\">"),
              std::string::npos);
  }
  // Part takes a bare element name and cannot give the root an attribute, so this slide is written
  // out by hand.
  deck.Slides = {
      {"<p:sld" + std::string(kNs) + " showMasterSp=\"0\"><p:cSld><p:spTree/></p:cSld></p:sld>", "slideLayout1.xml"}};
  const std::string hidden = SlideHTML(deck);
  // Hiding the master's shapes removes the logo, the master's background and also the layout's
  // green placeholder, while the layout's background remains.
  EXPECT_NE(hidden.find("background: #123456"), std::string::npos) << hidden;
  EXPECT_EQ(hidden.find("#AA0000"), std::string::npos);
  EXPECT_EQ(hidden.find("TE9HTw=="), std::string::npos);
  EXPECT_EQ(hidden.find("#00BB00"), std::string::npos);
}

TEST(PPTXSlide, PictureCropFadeAndFormats)
{
  TDeck deck;
  // The photo becomes an img element and the metafile becomes SVG, so the picture settings further
  // down can be seen to act on one and not on the other.
  deck.SlideRels = {{"rIdP", {"image", "../media/photo.jpeg"}}, {"rIdE", {"image", "../media/shapes.emf"}}};
  deck.Entries = {{"ppt/media/photo.jpeg", "JPEGDATA"},
                  {"ppt/media/shapes.emf", FileBytes(qvx::testing::FixturePath("metafile/shapes.emf"))}};
  const std::string shapes = Picture("rIdP", "rect", "<a:alphaModFix amt=\"50000\"/>",
                                     "<a:srcRect l=\"10000\" t=\"10000\" r=\"10000\" b=\"10000\"/>") +
                             Picture("rIdE");
  std::string html = OneSlide(deck, shapes);
  // The crop is in thousandths of a percent, so 10000 is 10% on each side. For the box of 100 by
  // 50 pixels the image is laid out at 120 by 60 and moved by -10px and -5px, and the outer div
  // hides what sticks out. The alpha amount of 50000 is 50%, hence opacity 0.5.
  EXPECT_NE(html.find("<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;width:100px;"
                      "height:50px;\"><img style=\"position:relative;left:-10px;top:-5px;width:120px;height:60px;"
                      "opacity:0.5;\" src=\"data:image/PNG;base64,"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<svg"), std::string::npos) << "the metafile is drawn";

  // The settings belong to the document, so they are set after opening and before the slide is
  // rendered. Without embedding, the source is the prefix followed by the file name alone, without
  // its folder in the package.
  auto doc = deck.Open();
  doc->EmbedImages = false;
  doc->ImagePrefix = u"cid:";
  html = U8(doc->Slides(0)->GetHTML());
  EXPECT_NE(html.find("loading=\"lazy\" src=\"cid:photo.jpeg\""), std::string::npos) << html;
  EXPECT_NE(html.find("<svg"), std::string::npos);

  // A new document starts from the default settings again. Turning images off removes the img
  // elements, but the metafile is drawn as SVG and stays.
  doc = deck.Open();
  doc->Images = false;
  html = U8(doc->Slides(0)->GetHTML());
  EXPECT_EQ(html.find("<img"), std::string::npos) << html;
  EXPECT_NE(html.find("<svg"), std::string::npos);
}

TEST(PPTXSlide, ADocumentRendersOnceWithItsStyleSheet)
{
  TDeck deck;
  deck.Slides = {{Part("sld", ""), "slideLayout1.xml"}, {Part("sld", ""), "slideLayout1.xml"}};
  auto doc = deck.Open();
  const String first = doc->GetHTML();
  // Asking a second time must give the same text, so rendering may not number ids on or add the
  // slides again.
  EXPECT_EQ(doc->GetHTML(), first);
  EXPECT_NE(first.find(u"id=\"slide1\""), String::npos);
  EXPECT_EQ(doc->GetStyle().substr(0, 6), u".slide");
  // A name that no picture has gives empty bytes and does not raise.
  EXPECT_EQ(doc->GetPictureBytes(u"none.png"), RawByteString());
}

TEST(PPTXSlide, ShapesPastTheDocumentBudgetAreLeftOut)
{
  TDeck deck;
  deck.Slides = {{Part("sld", Shape(Box(0, 0, 1, 1)) + Shape(Box(0, 0, 1, 1))), "slideLayout1.xml"}};
  auto doc = deck.Open();
  // Sets the counter one short of the limit, so the first of the two shapes still fits and the
  // second does not. This reaches the limit without building a deck of that many shapes.
  doc->RenderedShapes = TPPTXDocument::kMaxRenderedShapes - 1;
  const std::string html = U8(doc->Slides(0)->GetHTML());
  std::size_t count = 0;
  // Each search resumes one character past the last hit; starting at the hit itself would find it
  // again without end.
  for (std::size_t at = html.find("class=\"shape\""); at != std::string::npos;
       at = html.find("class=\"shape\"", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
}

TEST(PPTXSlide, MasterShapesAreDrawnOnceForAllSlides)
{
  TDeck deck;
  deck.MasterRels = {{"rIdLogo", {"image", "../media/logo.png"}}};
  deck.Entries = {{"ppt/media/logo.png", "LOGO"}};
  // The round rectangle matters: it makes the picture a numbered pattern, so the counter shows how
  // often it was drawn. The layout and the slides are empty, so no other shape can raise it.
  deck.Master = Part("sldMaster", Picture("rIdLogo", "roundRect"));
  deck.Layout1 = Part("sldLayout", "");
  deck.Slides.assign(3, {Part("sld", ""), "slideLayout1.xml"});
  auto doc = deck.Open();
  // All three slides come from one document, because the drawn master can be shared only within
  // it. SlideHTML would open a new document for each slide.
  const std::string html = U8(doc->GetHTML());
  // Each drawing of the picture would number a new pattern.
  EXPECT_EQ(doc->PatternCounter, 1);
  const std::size_t first = html.find("<pattern");
  ASSERT_NE(first, std::string::npos);
  // The search starts at the id of the third and last slide, so a hit proves that the pattern is
  // repeated there. If the id were missing, the search would start at npos and fail as well.
  EXPECT_NE(html.find("<pattern", html.find("id=\"slide2\"")), std::string::npos) << "still shown on every slide";
}

// ---------------------------------------------------------------- tables

std::string Cell(const std::string& text, const std::string& attributes = "", const std::string& tcPr = "")
{
  return "<a:tc" + attributes + "><a:txBody><a:bodyPr/><a:p><a:r><a:t>" + text +
         "</a:t></a:r></a:p>"
         "<a:p><a:r><a:t>second</a:t></a:r></a:p></a:txBody>" +
         tcPr + "</a:tc>";
}

// The frame is 200 by 100 pixels with two columns of 100 each, so every row in rows should account
// for two columns, counting spanned cells.
std::string TableFrame(const std::string& tblPr, const std::string& rows)
{
  return "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1905000\" cy=\"952500\"/></p:xfrm><a:graphic>"
         "<a:graphicData><a:tbl>" +
         tblPr + "<a:tblGrid><a:gridCol w=\"952500\"/><a:gridCol w=\"952500\"/></a:tblGrid>" + rows +
         "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

TEST(PPTXSlide, TablesWithoutStyleSpansAndBorders)
{
  TDeck deck;
  // Covers both ways a span is met: the cell marked hMerge is covered by its neighbour's gridSpan
  // and must not appear, and rowSpan 5000 runs far past the table's two rows. A row of 190500 EMU
  // is 20px high.
  const std::string html =
      OneSlide(deck, TableFrame("", "<a:tr h=\"190500\">" + Cell("wide", " gridSpan=\"2\"") +
                                        Cell("gone", " hMerge=\"1\"") + "</a:tr><a:tr h=\"190500\">" +
                                        Cell("a", " rowSpan=\"5000\"",
                                             "<a:tcPr><a:lnL w=\"12700\"><a:noFill/></a:lnL>"
                                             "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:tcPr>") +
                                        Cell("b") + "</a:tr>"));
  EXPECT_NE(html.find("<table style=\"position: absolute; table-layout: fixed; border-collapse: collapse; left: 0; "
                      "top: 0; width: 200; height:100;\"><col width=\"100\"/><col width=\"100\"/><tr height=\"20\">"
                      "<td colspan=\"2\" >"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("gone"), std::string::npos);
  EXPECT_EQ(html.find("rowspan"), std::string::npos) << "a span past the bound is not written";
  // The border has a width but no fill, so the place of its colour stays empty and two spaces
  // remain between solid and 1.33px. The expected strings are exact, spaces included.
  EXPECT_NE(html.find("<td  style=\"background-color:#00FF00;border-left:solid  1.33px;\">"), std::string::npos)
      << html;
  EXPECT_NE(html.find("<td ><div"), std::string::npos) << "no style without fills, borders or table style";
}

TEST(PPTXSlide, TableCellsShowEveryParagraphNumberedOn)
{
  TDeck deck;
  const std::string numbered = "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>";
  const std::string html = OneSlide(
      deck, TableFrame("", "<a:tr h=\"190500\"><a:tc><a:txBody><a:bodyPr/><a:p>" + numbered +
                               "<a:r><a:t>Header 1</a:t></a:r></a:p><a:p>" + numbered +
                               "<a:r><a:t>A</a:t></a:r></a:p></a:txBody></a:tc>" + Cell("b") + "</a:tr>"));
  // The letter is searched together with the brackets around it, so it matches only as the whole
  // text of an element and not inside a tag or another word.
  const auto header = html.find("Header 1"), second = html.find(">A<");
  ASSERT_NE(header, std::string::npos) << html;
  ASSERT_NE(second, std::string::npos) << "a cell's second paragraph is shown: " << html;
  EXPECT_LT(header, second);
  const auto one = html.find("1."), two = html.find("2.");
  EXPECT_LT(one, header) << "the first paragraph is numbered 1: " << html;
  // The second number has to stand between the two texts. That shows both that the count goes on
  // within the cell and that the number belongs to the second paragraph.
  EXPECT_TRUE(two > header && two < second) << "the second paragraph counts on: " << html;
  EXPECT_NE(html.find("second"), std::string::npos) << "every cell shows its later paragraphs";
}

TEST(PPTXSlide, TableStylePartsFollowRowsAndBands)
{
  TDeck deck;
  // Makes one part of a table style that sets nothing but a fill, so the border and the bold text
  // seen in the cells can come only from wholeTbl.
  const auto part = [](const std::string& name, const std::string& color) {
    return "<a:" + name + "><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"" + color +
           "\"/></a:solidFill></a:fill></a:tcStyle></a:" + name + ">";
  };
  // No relationship names this part, so it has to be found by its usual path.
  deck.Entries = {{"ppt/tableStyles.xml",
                   "<a:tblStyleLst xmlns:a=\"a\"><a:tblStyle styleId=\"{S}\">"
                   "<a:wholeTbl><a:tcTxStyle b=\"on\"/><a:tcStyle><a:tcBdr><a:top><a:ln w=\"12700\"><a:solidFill>"
                   "<a:srgbClr val=\"000000\"/></a:solidFill></a:ln></a:top></a:tcBdr></a:tcStyle></a:wholeTbl>" +
                       part("firstRow", "111111") + part("band1H", "222222") + part("band2H", "333333") +
                       part("firstCol", "444444") + "</a:tblStyle></a:tblStyleLst>"}};
  std::string rows;
  for (int r = 0; r < 6; ++r) rows += "<a:tr h=\"1\">" + Cell("r" + std::to_string(r)) + Cell("x") + "</a:tr>";
  const std::string html = OneSlide(
      deck, TableFrame("<a:tblPr firstRow=\"1\" bandRow=\"1\" firstCol=\"1\"><a:tableStyleId>{S}</a:tableStyleId>"
                       "</a:tblPr>",
                       rows));
  // Bands are counted after the header row: row 0 takes firstRow, row 1 takes band1H, row 2
  // band2H, and so on in turn. The checked cells are all in the first column, yet 444444 is not
  // expected in any of them: the fills of the header row and the bands win over firstCol.
  const char* expected[] = {"111111", "222222", "333333", "222222", "333333", "222222"};
  for (int r = 0; r < 6; ++r) {
    const std::string cell = "<td  style=\"background:#" + std::string(expected[r]) +
                             ";border-top:solid #000000 1.33px;\"><div style=\"\"><span style=\"font-weight:bold;\">r" +
                             std::to_string(r) + "</span>";
    EXPECT_NE(html.find(cell), std::string::npos) << r << "\n" << html;
  }
}

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// PowerPoint's default style as a file holds it: theme colours with tints, a
// part the presentation's relationships name, its id in braces.
TEST(PPTXSlide, TheTableStyleIsFoundByTheRelationshipAndItsGuidWithThemeColours)
{
  const std::string styles =
      "<a:tblStyleLst xmlns:a=\"a\" def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\">"
      "<a:tblStyle styleId=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\" styleName=\"Medium Style 2 - Accent 1\">"
      "<a:wholeTbl><a:tcTxStyle><a:fontRef idx=\"minor\"><a:prstClr val=\"black\"/></a:fontRef>"
      "<a:schemeClr val=\"dk1\"/></a:tcTxStyle><a:tcStyle><a:fill><a:solidFill><a:schemeClr val=\"accent1\">"
      "<a:tint val=\"20000\"/></a:schemeClr></a:solidFill></a:fill></a:tcStyle></a:wholeTbl>"
      "<a:firstRow><a:tcTxStyle b=\"on\"><a:schemeClr val=\"lt1\"/></a:tcTxStyle><a:tcStyle><a:fill><a:solidFill>"
      "<a:schemeClr val=\"accent1\"/></a:solidFill></a:fill></a:tcStyle></a:firstRow>"
      "</a:tblStyle></a:tblStyleLst>";
  const std::string rows = "<a:tr h=\"1\">" + Cell("head") + "</a:tr><a:tr h=\"1\">" + Cell("body") + "</a:tr>";
  // The same style is asked for with braces, in lower case with spaces around it, and without
  // braces; all three must match. An id that the part does not hold must leave the table without a
  // style, even though the part names a default.
  const struct {
    const char* Id;
    bool Styled;
  } cases[] = {
      {"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", true},
      {" {5c22544a-7ee6-4342-b048-85bdc9fd1c3a} ", true},
      {"5C22544A-7EE6-4342-B048-85BDC9FD1C3A", true},
      // Not in the file's part: the table has no style.
      {"{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}", false},
  };
  for (const auto& c : cases) {
    TDeck deck;
    // The target is relative to the ppt folder and differs from the usual tableStyles.xml, so the
    // part can be reached only through the relationship.
    deck.PresentationRels = {{"rIdT", {"tableStyles", "styles/tables.xml"}}};
    deck.Entries = {{"ppt/styles/tables.xml", styles}};
    const std::string html = OneSlide(
        deck, TableFrame("<a:tblPr firstRow=\"1\"><a:tableStyleId>" + std::string(c.Id) + "</a:tableStyleId></a:tblPr>",
                         rows));
    SCOPED_TRACE(c.Id);
    // The header takes its fill from accent1 and its text from lt1, with the bold of firstRow.
    // Both colours come straight from the test theme.
    const bool head = Contains(html, "<td  style=\"background:#4472C4;\"><div style=\"\"><span style=\"color:#FFFFFF;"
                                "font-weight:bold;\">head</span>");
    // A tint of 20% keeps a fifth of each channel's distance from white. For accent1, 4472C4, red
    // is 255 - 0.2 * (255 - 68) = 217.6, rounded to 218 or da; green and blue give e3 and f3. The
    // text colour is the theme's dk1, 111111, and not the black inside the fontRef.
    const bool body = Contains(html, "<td  style=\"background:#dae3f3;\"><div style=\"\"><span style=\"color:#111111;\">body");
    EXPECT_EQ(head, c.Styled) << html;
    EXPECT_EQ(body, c.Styled) << html;
  }
}

}  // namespace

namespace {

TEST(PPTXSlide, DiagramDrawingsRenderAsSlidesInTheirFrame)
{
  TDeck deck;
  // The second target climbs from ppt/slides to the root of the package, where an entry of that
  // name does exist. It has no text, so finding Step one shows that the first drawing was used.
  deck.SlideRels = {{"rIdD", {"diagramDrawing", "../diagrams/drawing1.xml"}},
                    {"rIdX", {"diagramDrawing", "../../outside.xml"}}};
  deck.Entries = {{"ppt/diagrams/drawing1.xml",
                   "<dsp:drawing xmlns:dsp=\"d\" xmlns:a=\"a\"><dsp:spTree><dsp:sp><dsp:nvSpPr/><dsp:spPr><a:xfrm>"
                   "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"95250\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
                   "</dsp:spPr><dsp:txBody><a:bodyPr/><a:p><a:r><a:t>Step one</a:t></a:r></a:p></dsp:txBody></dsp:sp>"
                   "</dsp:spTree></dsp:drawing>"},
                  {"outside.xml", "<dsp:drawing><dsp:spTree><dsp:sp/></dsp:spTree></dsp:drawing>"}};
  // The frame names only rIdM, which is not among the slide's relationships. The drawing is
  // therefore expected to be found by its relationship type, diagramDrawing.
  const std::string frame =
      "<p:graphicFrame><p:xfrm><a:off x=\"95250\" y=\"190500\"/><a:ext cx=\"952500\" cy=\"476250\"/></p:xfrm>"
      "<a:graphic><a:graphicData><dgm:relIds r:dm=\"rIdM\"/></a:graphicData></a:graphic></p:graphicFrame>";
  const std::string html = OneSlide(deck, frame);
  const std::size_t box = html.find(
      "<div style=\"position: absolute; left: 10px; top: 20px; width: 100px; height: 50px;\">"
      "<div class=\"slide part\"");
  EXPECT_NE(box, std::string::npos) << html;
  EXPECT_NE(html.find("Step one", box), std::string::npos) << html;
}

TEST(PPTXSlide, AShapeThatFailsIsLeftOutAndTheSlideGoesOn)
{
  TDeck deck;
  deck.SlideRels = {{"rIdP", {"image", "../media/image1.png"}}};
  deck.Entries = {{"ppt/media/image1.png", "PNGDATA"}};
  // The slides are set directly because OneSlide would render at once, while this test has to
  // change the finished package first. The picture stands before the text shape, so the text
  // appears only if rendering goes on after the failure.
  deck.Slides = {
      {Part("sld", Picture("rIdP") + Shape(Box(0, 0, 952500, 476250) + Body("<a:p>" + TextRun("after") + "</a:p>"))),
       "slideLayout1.xml"}};
  RawByteString package = deck.Package();
  // The picture's bytes no longer match their checksum, so reading them raises.
  package.replace(package.find("PNGDATA"), 7, "PNGDATB");
  // Open would build a new, undamaged package, so the document is loaded by hand. The replacement
  // has the same length as the original, which keeps the offsets and sizes in the package valid.
  TPPTXDocument doc;
  doc.LoadFromBytes(package);
  const std::string html = U8(doc.Slides(0)->GetHTML());
  EXPECT_EQ(html.find("<img"), std::string::npos) << html;
  EXPECT_NE(html.find("after"), std::string::npos) << html;
}

}  // namespace
