// VML drawings of DOCX documents: the coordinate space of groups, the
// styles of round rectangles, shapes, lines, text paths and image data, and
// hostile attribute values.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "html/dom/htNode.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXVML.h"
#include "support/DOCXPackage.h"

namespace {

using namespace html;
using qvx::testing::DOCXBodyHTML;
using qvx::testing::LoadDOCXBody;

// The HTML of a picture in a run.
String Picture(const std::string& Shapes)
{
  // The shapes are put in a single run of a single paragraph, so the output has one known wrapper
  // to cut away.
  const String html = DOCXBodyHTML("<w:p><w:r><w:pict>" + Shapes + "</w:pict></w:r></w:p>");
  const auto start = html.find(u"<div class=\"docpara \"");
  // This is the end of the paragraph's start tag, whatever attributes stand in it.
  const auto open = html.find(u">", start);
  // The run ends with a zero-width space. Searching from the back finds the one before the
  // paragraph's end, even if the shapes have similar text inside.
  const auto end = html.rfind(u"&#8203;</div>");
  EXPECT_NE(end, String::npos) << qvx::StringToUtf8(html);
  return html.substr(open + 1, end - open - 1);
}

bool Has(const String& Text, StringView Part)
{
  return Text.find(Part) != String::npos;
}

TEST(DOCXVML, AGroupsCoordinateSpaceScalesItsChildren)
{
  TDOCXDocument doc;
  // The group maps 21600 units to 100px across and to 50px down, with its left edge at -21600. The
  // child uses these units, so its values have to be converted before they can be written as
  // pixels.
  LoadDOCXBody(doc, "<w:p><w:r><w:pict><v:group style=\"width:100px;height:50px\" coordsize=\"21600,21600\" "
                    "coordorigin=\"-21600,0\"><v:shape style=\"left:10800;top:10800;width:21600;height:21600\" "
                    "stroked=\"f\" filled=\"f\"/></v:group></w:pict></w:r></w:p>");
  // The matrix is read before GetHTML runs, so loading the document must already have set it.
  auto* group = dynamic_cast<TDOCXVMLNode*>(doc.MainPart->FindNode(u"v:group"));
  ASSERT_NE(group, nullptr);
  EXPECT_FLOAT_EQ(group->Transform.a11(), 100.0f / 21600);
  EXPECT_FLOAT_EQ(group->Transform.a22(), 50.0f / 21600);
  // The origin is moved to zero: 21600 * 100 / 21600 gives a shift of 100px. The vertical origin
  // is 0, so nothing is added there.
  EXPECT_FLOAT_EQ(group->Transform.a31(), 100.0f);
  EXPECT_FLOAT_EQ(group->Transform.a32(), 0.0f);
  const String html = doc.GetHTML();
  // The left edge is 10800 * 100 / 21600 + 100 = 150px and the top 10800 * 50 / 21600 = 25px.
  // Width and height are scaled but not shifted.
  EXPECT_TRUE(Has(html, u"<div style=\"height:50px;left:150px;top:25px;width:100px;\"></div>")) << qvx::StringToUtf8(html);
}

TEST(DOCXVML, ShapesWriteTheirStyles)
{
  // The arc of 10923f is about one sixth of the shorter side: 60px gives a radius of 10px. A line
  // from 10pt, or 13.33px, to 100 is 86.67px wide. A weight of 1.5pt is 2px, and one in percent
  // falls back to 1px. The bracketed index after a colour is dropped, but the space before it
  // stays. The text path widths fit font size times characters divided by 1.7: 13 * 10 / 1.7 =
  // 76.47 and 34 * 3 / 1.7 = 60.
  const struct {
    std::string Shape;
    const char16_t* Part;
  } cases[] = {
      {"<v:roundrect style=\"width:120px;height:60px\" arcsize=\"10923f\" stroked=\"f\" filled=\"f\"/>",
       u"<div style=\"position: absolute;border-radius:10px;height:60px;width:120px;\"></div>"},
      {"<v:rect style=\"left:5px;width:20px\" filled=\"f\" stroked=\"f\"><w:t>in</w:t></v:rect>",
       u"<div style=\"position: absolute;left:5px;width:20px;\">in</div>"},
      {"<v:rect/><v:shape style=\"width:1px\" fillcolor=\"#ff0000 [3]\" stroked=\"f\"/>",
       u"background-color:#ff0000 ;"},
      {"<v:shape filled=\"f\" strokecolor=\"blue [4]\" strokeweight=\"1.5pt\"/>",
       u"<div style=\"border-color:blue ;border-width:2px;\"></div>"},
      {"<v:shape filled=\"f\" strokeweight=\"50%\"/>", u"border-color:black;border-width:1px;"},
      {"<v:shape filled=\"t\"><v:fill opacity=\"0.5\"/></v:shape>", u"background-color:white;"},
      {"<v:shape filled=\"t\"><v:fill opacity=\"0.5\"/></v:shape>", u"opacity:0.5;"},
      {"<v:shape style=\"rotation:30\" filled=\"f\" stroked=\"f\"/>",
       u"<div style=\"rotation:30;transform:translate(50%, 50%) rotate(30deg) translate(-50%, -50%);\"></div>"},
      {"<v:shape style=\"position:absolute;mso-position-vertical-relative:page\" filled=\"f\" stroked=\"f\">"
       "<w10:wrap anchory=\"page\"/></v:shape>",
       u"position:fixed;"},
      {"<v:line from=\"10pt,0\" to=\"100,20\" stroked=\"f\" filled=\"f\"/>",
       u"<div style=\"position: absolute;border-style: solid none none none;left:13.33px;top:0px;width:86.67px;\">"},
      {"<v:shape fillcolor=\"#00ff00\" stroked=\"f\"><v:textpath string=\"0123456789\"/></v:shape>",
       u"<div style=\"color:#00ff00;\"><svg style=\"width:100%;\" viewBox=\"0 0 76.47 13\">"
       u"<text x=\"0\" y=\"0\">0123456789</text></svg></div>"},
      {"<v:shape filled=\"f\" stroked=\"f\"><v:textpath style=\"font-size:34px;font-family:&quot;Arial&quot;\" "
       "string=\"a&lt;b\"/></v:shape>",
       u"<svg style=\"width:100%;font-size:34px;font-family:'Arial'\" viewBox=\"0 0 60 34\"><text x=\"0\" "
       u"y=\"0\">a&lt;b</text></svg>"},
      {"<v:shape style=\"width:10px\" fillcolor=\"red&quot;;x:&lt;y\" stroked=\"f\"/>",
       u"background-color:red&quot;;x:&lt;y;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shape);
    const String html = Picture(c.Shape);
    // Most parts are fragments of the output, so a case checks the property it is about and leaves
    // the others open. The opacity shape is listed twice for that reason, once for each property.
    EXPECT_TRUE(Has(html, c.Part)) << qvx::StringToUtf8(html);
  }
}

TEST(DOCXVML, ImageDataWritesItsPicture)
{
  // The relationship's target is relative to the word folder. The seven bytes of PNGDATA encode to
  // UE5HREFUQQ==, and the type is written as image/bitmap although the name ends in png.
  const String html = DOCXBodyHTML(
      "<w:p><w:r><w:pict><v:shape filled=\"f\" stroked=\"f\"><v:imagedata r:id=\"rPic\"/></v:shape></w:pict></w:r></w:p>",
      {{"word/_rels/document.xml.rels", "<Relationships><Relationship Id=\"rPic\" Target=\"media/a.png\"/></Relationships>"},
       {"word/media/a.png", "PNGDATA"}});
  EXPECT_TRUE(Has(html, u"<img style=\"width:100%;height:100%;\" src=\"data:image/bitmap;base64,UE5HREFUQQ==\">"))
      << qvx::StringToUtf8(html);
  // An id the relationships do not name writes no picture bytes.
  EXPECT_FALSE(Has(Picture("<v:shape><v:imagedata r:id=\"none\"/></v:shape>"), u"base64,UE"));
}

TEST(DOCXVML, HostileValuesStayBounded)
{
  // Coordinate spaces that are no pair of numbers map nothing.
  TDOCXDocument doc;
  // One number of each pair is valid and the other is not, which must not leave the group with
  // half a mapping.
  LoadDOCXBody(doc, "<w:p><w:r><w:pict><v:group style=\"width:100px;height:50px\" coordsize=\"abc,1\" "
                    "coordorigin=\"1,x\"><v:shape style=\"left:5;width:7\"/></v:group></w:pict></w:r></w:p>");
  String html = doc.GetHTML();
  auto* group = dynamic_cast<TDOCXVMLNode*>(doc.MainPart->FindNode(u"v:group"));
  ASSERT_NE(group, nullptr);
  EXPECT_FALSE(group->TransformSet());
  // Without a mapping the child keeps its value as written, with no scaling and no unit added.
  EXPECT_TRUE(Has(html, u"left:5;")) << qvx::StringToUtf8(html);
  // A huge arc size and groups nested 1,000 deep, each scaling by 1e7.
  EXPECT_TRUE(Has(Picture("<v:roundrect style=\"width:10px;height:10px\" arcsize=\"99999999999f\"/>"),
                  u"border-radius:10000000px;"));
  std::string nested;
  // Each level multiplies by 1e7. Six levels already give 1e42, more than a float can hold, so the
  // factors have to be limited on the way down.
  for (int i = 0; i < 1000; ++i) nested += "<v:group style=\"width:1e7px;height:1e7px\" coordsize=\"1,1\">";
  // The line's own ends are huge as well, so its position and width are tested on top of the
  // nested scaling.
  nested += "<v:line from=\"1e7,1e7\" to=\"1e16,0\"/>";
  for (int i = 0; i < 1000; ++i) nested += "</v:group>";
  html = Picture(nested);
  // An overflow would show up in the styles as one of these two words, which are no valid CSS
  // lengths.
  EXPECT_FALSE(Has(html, u"inf"));
  EXPECT_FALSE(Has(html, u"nan"));
  // The innermost line still has to be written: limiting the values must not drop the shape. The
  // message is cut to 400 characters because the nested output is long.
  EXPECT_TRUE(Has(html, u"position: absolute;border-style: solid none none none;")) << qvx::StringToUtf8(html.substr(0, 400));
}

}  // namespace
