// DrawingML in DOCX documents: the markup-compatibility choice, drawings
// placed by wrap and alignment, shapes with their geometry, outline, fill
// and transform, pictures cropped, flipped and rotated, and hostile sizes,
// crops, relationships and nesting.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXDrawing.h"
#include "support/DOCXPackage.h"

namespace {

using namespace html;
using qvx::testing::DOCXBodyHTML;
using qvx::testing::LoadDOCXBody;
using qvx::testing::TDOCXParts;

// A PNG signature and a little more: enough to be typed by its bytes.
const std::string kPNG = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";

// The target is relative to word/, the folder of the main part, so "media/red.png" leads to the
// part word/media/red.png. kPNG has to be defined above this table, since globals of one source
// file are initialised in the order they are written.
const TDOCXParts kPictureParts = {
    {"word/_rels/document.xml.rels",
     "<Relationships><Relationship Id=\"rIdPic\" Type=\"image\" Target=\"media/red.png\"/></Relationships>"},
    {"word/media/red.png", kPNG}};

// Run is spliced in as raw XML, so callers pass whole elements and escape special characters
// themselves.
std::string Paragraph(const std::string& Run)
{
  return "<w:p><w:r>" + Run + "</w:r></w:p>";
}

// Size holds the attributes of wp:extent, the room the drawing takes on the page. It is separate
// from the a:ext inside a picture or shape, so a test can set the two apart. At 9525 EMU to the
// pixel, the default 952500 is 100 px.
std::string Inline(const std::string& Graphic, const std::string& Size = "cx=\"952500\" cy=\"952500\"")
{
  return Paragraph("<w:drawing><wp:inline><wp:extent " + Size + "/><a:graphic><a:graphicData>" + Graphic +
                   "</a:graphicData></a:graphic></wp:inline></w:drawing>");
}

// A picture of 100 × 100 px (or Extent) with these a:xfrm attributes and
// blip fill extras.
std::string Picture(const std::string& Transform, const std::string& FillExtra = "",
                    const std::string& Extent = "cx=\"952500\" cy=\"952500\"", const std::string& Id = "rIdPic")
{
  // Transform lands inside the opening a:xfrm tag and must therefore be attributes such as
  // rot="2700000", while FillExtra follows the blip as whole elements such as a:srcRect.
  return "<pic:pic><pic:blipFill><a:blip r:embed=\"" + Id + "\"/>" + FillExtra + "</pic:blipFill><pic:spPr><a:xfrm " +
         Transform + "><a:off x=\"0\" y=\"0\"/><a:ext " + Extent +
         "/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>";
}

// A shape of 100 × Height px with that geometry and more shape properties.
std::string Shape(const std::string& Geometry, const std::string& Transform = "", const std::string& More = "",
                  const std::string& Height = "952500")
{
  // The text box with "boxed" is part of every shape built here, so a test can check that the text
  // survives whatever the geometry does. More comes after the geometry, where a fill and then an
  // outline belong.
  return "<wps:wsp><wps:spPr><a:xfrm " + Transform + "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"" + Height +
         "\"/></a:xfrm>" + Geometry + More + "</wps:spPr><wps:txbx><w:txbxContent><w:p><w:r><w:t>boxed</w:t>"
         "</w:r></w:p></w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>";
}

std::string Preset(const std::string& Name)
{
  return "<a:prstGeom prst=\"" + Name + "\"><a:avLst/></a:prstGeom>";
}

bool Has(const String& Text, StringView Part)
{
  return Text.find(Part) != String::npos;
}

// Counts matches of Part, so that a test can tell something written once from something written
// twice, which Has cannot.
std::size_t Count(const String& Text, StringView Part)
{
  std::size_t count = 0;
  // The search resumes one character after the last match, so overlapping matches would count too.
  // The loop ends when find returns npos.
  for (auto at = Text.find(Part); at != String::npos; at = Text.find(Part, at + 1)) ++count;
  return count;
}

// Renders Body in a package that also holds the picture, so that rIdPic resolves. Picture tests
// need this in place of plain DOCXBodyHTML.
String PictureHTML(const std::string& Body)
{
  return DOCXBodyHTML(Body, kPictureParts);
}

TEST(DOCXDrawing, AlternateContentChoosesWordShapesElseTheFallback)
{
  // Builds a choice holding a shape and a fallback holding plain text. The two outputs share no
  // text, so each check shows which branch was written.
  const auto alternate = [](const std::string& Requires) {
    return DOCXBodyHTML(Paragraph("<mc:AlternateContent><mc:Choice Requires=\"" + Requires + "\">" +
                                  "<w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"952500\"/><a:graphic>"
                                  "<a:graphicData>" + Shape(Preset("rect")) + "</a:graphicData></a:graphic>"
                                  "</wp:inline></w:drawing></mc:Choice><mc:Fallback><w:t>fallback</w:t>"
                                  "</mc:Fallback></mc:AlternateContent>"));
  };
  // Both prefixes are accepted although the drawing inside is the same wps shape each time: the
  // decision rests on the Requires attribute, not on the content.
  for (const std::string needs : {"wps", "wpg"}) {
    const String html = alternate(needs);
    EXPECT_TRUE(Has(html, u"<div class=\"shape\"")) << qvx::StringToUtf8(html);
    EXPECT_TRUE(Has(html, u"boxed"));
    EXPECT_FALSE(Has(html, u"fallback"));
  }
  // A prefix that is not supported must switch to the fallback completely, so the shape has to be
  // absent as well as the fallback present.
  const String other = alternate("wpc");
  EXPECT_TRUE(Has(other, u"fallback"));
  EXPECT_FALSE(Has(other, u"class=\"shape\""));

  // The text of the content is the text of the same choice.
  TDOCXDocument doc;
  LoadDOCXBody(doc, Paragraph("<mc:AlternateContent><mc:Choice Requires=\"wpc\"><w:t>chosen</w:t></mc:Choice>"
                              "<mc:Fallback><w:t>fallback</w:t></mc:Fallback></mc:AlternateContent>"));
  // The cast gives null both when no node is found and when the node has another class, so the one
  // assertion below covers both cases before the pointer is used.
  auto* node = dynamic_cast<TDOCXAlternateNode*>(doc.MainPart->FindNode(u"mc:AlternateContent"));
  ASSERT_NE(node, nullptr);
  TFastString text(16);
  // AsText is a separate path from the HTML writer and has to make the same choice, or the
  // extracted text would differ from what is displayed.
  node->AsText(text);
  EXPECT_EQ(text.AsString(), u"fallback");
}

TEST(DOCXDrawing, ShapesWriteGeometryOutlineAndTransform)
{
  // Each case pairs a shape with a fragment its HTML must contain. The line case shows the units:
  // w="19050" is 19050 / 9525 = 2 px, and a shape 100 px wide and 0 high gives the path "M0 0 l
  // 100 0". The ellipse's outline has no width and comes out as 1 px. The member named Shape hides
  // the function only inside the struct, so the initialisers can still call it.
  const struct {
    std::string Shape;
    const char16_t* Part;
  } cases[] = {
      // flipH mirrors x only.
      {Shape(Preset("rect"), "flipH=\"1\""), u"transform:scale(-1,1);"},
      {Shape(Preset("rect"), "flipV=\"1\""), u"transform:scale(1,-1);"},
      {Shape(Preset("line"), "", "<a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>", "0"),
       u"<svg style=\"position:absolute\"><path stroke-width=\"2\" stroke=\"#FF0000\" d=\"M0 0 l 100 0\"/></svg>"},
      {Shape(Preset("ellipse"), "", "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
                                    "<a:ln><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>"
                                    "<a:prstDash val=\"dash\"/></a:ln>"),
       u"background:#00FF00;border:dashed #0000FF 1px;border-radius:50%;overflow:hidden;\">"},
      {Shape(Preset("rect")),
       u"<div class=\"shape\" style=\"position:relative;text-align:left;left:0px;top:0px;width: 100px; height:100px;"
       u"padding:5px 5px 5px 5px;font-weight:normal;font-style:normal;text-decoration:none;\">"},
      {Shape(Preset("rect"), "", "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs>"
                                 "<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst></a:gradFill>"),
       u"background:linear-gradient(#FF0000 0%,#0000FF 100%);"},
      {Shape("<a:custGeom><a:pathLst><a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
             "<a:lnTo><a:pt x=\"10\" y=\"10\"/></a:lnTo></a:path></a:pathLst></a:custGeom>"),
       u"class=\"oo-shape\""},
  };
  for (const auto& c : cases) {
    const String html = DOCXBodyHTML(Inline(c.Shape));
    EXPECT_TRUE(Has(html, c.Part)) << c.Shape << "\n" << qvx::StringToUtf8(html);
    // Text must come through in each case, even for the line, whose height is 0.
    EXPECT_TRUE(Has(html, u"boxed")) << c.Shape;
  }
}

TEST(DOCXDrawing, ALibraryPresetIsOneSVGHoldingTheText)
{
  // The fill is given so that the arrow has something to paint; the geometry is looked up by the
  // preset's name.
  const String html = DOCXBodyHTML(Inline(Shape(Preset("rightArrow"), "", "<a:solidFill><a:srgbClr val=\"FF0000\"/>"
                                                                          "</a:solidFill>")));
  // Exactly one svg and one "boxed" show that the shape is not drawn a second time as a plain box,
  // and that its text is not repeated outside the drawing.
  EXPECT_EQ(Count(html, u"<svg"), 1u) << qvx::StringToUtf8(html);
  EXPECT_EQ(Count(html, u"boxed"), 1u);
  EXPECT_TRUE(Has(html, u"shape-type=\"rightArrow\""));
  // An unknown preset keeps its text and draws nothing.
  const String unknown = DOCXBodyHTML(Inline(Shape(Preset("noSuchShape"))));
  EXPECT_EQ(Count(unknown, u"<svg"), 0u);
  EXPECT_EQ(Count(unknown, u"boxed"), 1u);
}

TEST(DOCXDrawing, ThemeLineAndFillStylesColourAShape)
{
  // The phClr entries are placeholders: the theme supplies the kind of fill, the line width and
  // the dash, and the colour comes from the shape that refers to the style.
  const TDOCXParts theme = {
      {"word/theme/theme1.xml",
       "<a:theme><a:themeElements><a:clrScheme><a:accent1><a:srgbClr val=\"112233\"/></a:accent1></a:clrScheme>"
       "<a:fmtScheme><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst>"
       "<a:lnStyleLst><a:ln w=\"28575\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
       "<a:prstDash val=\"dash\"/></a:ln></a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>"}};
  // The a:ln element is empty on purpose, so width, dash and colour all have to come from the
  // style reference. An idx of 1 means the first entry of the theme's list, as the indexes count
  // from one.
  const std::string shape =
      "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm>" +
      Preset("rect") + "<a:ln/></wps:spPr><wps:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
      "<a:fillRef idx=\"1\"><a:srgbClr val=\"445566\"/></a:fillRef></wps:style><wps:bodyPr/></wps:wsp>";
  const String html = DOCXBodyHTML(Inline(shape), theme);
  // The line takes accent1, which the colour scheme resolves to #112233, and 28575 / 9525 = 3 px.
  // The fill takes the literal #445566 from its own reference, so the two placeholders must be
  // replaced independently.
  EXPECT_TRUE(Has(html, u"background:#445566;border:dashed #112233 3px;")) << qvx::StringToUtf8(html);
}

TEST(DOCXDrawing, PicturesAreCroppedFlippedRotatedAndTypedByTheirBytes)
{
  // Crop values are in thousandths of a percent. With 25000 cut from the left and the right, 50%
  // stays visible in 100 px, so the whole picture is 100 / 0.5 = 200 px wide and moves left by 25%
  // of that, 50 px. Rotations are in 60000ths of a degree: 16200000 is 270 and 2700000 is 45. The
  // last case encodes the 12 bytes of kPNG, which need no base64 padding.
  const struct {
    std::string Body;
    const char16_t* Part;
  } cases[] = {
      // A quarter cropped on each side: the whole picture is twice as wide.
      {Inline(Picture("", "<a:srcRect l=\"25000\" r=\"25000\"/>")),
       u"<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;width:100px;height:100px;\">"
       u"<img style=\"position: relative;left: -50px; top: 0px; width: 200px; height:100px;\""},
      // Cropping the whole width keeps nothing: the crop is ignored.
      {Inline(Picture("", "<a:srcRect l=\"100000\" r=\"100000\"/>")),
       u"<img style=\"position: relative;left: 0px; top: 0px; width: 100px; height:100px;\""},
      {Inline(Picture("rot=\"16200000\"")),
       u"<img style=\"position: absolute;left: 0px; top: 0px; width: 100px; height:100px;transform-origin: 0 0; "
       u"transform: translate(50px, 50px) rotate(270deg) translate(-50px, -50px);\""},
      {Inline(Picture("rot=\"2700000\"")), u"transform: rotate(45deg);transform-origin: 50% 50%;\""},
      {Inline(Picture("flipH=\"1\"")), u"transform: scale(-1, 1);\""},
      {Inline(Picture("flipH=\"1\" flipV=\"1\" rot=\"2700000\"")), u"transform: scale(-1, -1);\""},
      {Inline(Picture("")), u"loading=\"lazy\" src=\"data:image/png;base64,iVBORw0KGgpyZXN0\">"},
  };
  for (const auto& c : cases) {
    // All cases go through PictureHTML because each picture refers to rIdPic.
    const String html = PictureHTML(c.Body);
    EXPECT_TRUE(Has(html, c.Part)) << c.Body << "\n" << qvx::StringToUtf8(html);
  }
}

TEST(DOCXDrawing, PicturesOutsideTheDocumentAreLinkedUnderThePrefix)
{
  TDOCXDocument doc;
  LoadDOCXBody(doc, Inline(Picture("")), kPictureParts, [](TDOCXDocument& d) {
    // With embedding off, the source is a link instead of a data URI, and the prefix lets the host
    // recognise the link and serve the picture itself.
    d.EmbedImages = false;
    d.ImagePrefix = u"docx:";
  });
  // The link holds the full name of the part within the package, word/media/red.png, and not the
  // shorter target written in the relationship.
  EXPECT_TRUE(Has(doc.GetHTML(), u"loading=\"lazy\" src=\"docx:word/media/red.png\">"));
}

TEST(DOCXDrawing, DrawingsArePlacedByWrapAndAlignment)
{
  // Inside carries the position and wrap elements. The distL of 95250 is 10 px and is the one
  // distance that is not 0, so it can be told apart in the output as the left margin.
  const auto anchor = [](const std::string& Inside, const std::string& Attributes = "") {
    return Paragraph("<w:drawing><wp:anchor distL=\"95250\" distT=\"0\" distR=\"0\" distB=\"0\" " + Attributes + ">" +
                     Inside + "<wp:extent cx=\"952500\" cy=\"476250\"/><a:graphic><a:graphicData>" +
                     Shape(Preset("rect")) + "</a:graphicData></a:graphic></wp:anchor></w:drawing>");
  };
  // An offset of 190500 EMU is 20 px across; the vertical one below, 95250, is 10 px. Different
  // values keep a swap of the axes from passing unnoticed.
  const std::string column = "<wp:positionH relativeFrom=\"column\"><wp:posOffset>190500</wp:posOffset></wp:positionH>";
  const std::string paragraph = "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>95250</wp:posOffset>"
                                "</wp:positionV>";
  // The wrapText value names the side where the text goes, so "left" floats the drawing to the
  // right and "right" floats it to the left. With wrapNone the drawing leaves the flow, and
  // behindDoc="0" puts it above the text with z-index 1. An alignment replaces the offset: "right"
  // gives right:0px, and "bottom" relative to the page gives the bottomanchor class with no top
  // value.
  const struct {
    std::string Body;
    const char16_t* Part;
  } cases[] = {
      {Inline(Shape(Preset("rect")), "cx=\"952500\" cy=\"476250\""),
       u"<div style=\"position:relative;display:inline-block;width:100px;height:50px;\">"},
      {anchor(column + paragraph + "<wp:wrapSquare wrapText=\"left\"/>"),
       u"<div style=\"float:right;position:relative;margin-left:20px;margin-top:10px;width:100px;height:50px;"
       u"margin:0px 0px 0px 10px;\">"},
      {anchor(column + paragraph + "<wp:wrapSquare wrapText=\"right\"/>"), u"float:left;position:relative;"},
      {anchor(column + paragraph + "<wp:wrapTopAndBottom/>"),
       u"<div style=\"position:relative;left:20px;top:10px;width:100px;height:50px;margin:0px 0px 0px 10px;\">"},
      {anchor(column + paragraph + "<wp:wrapNone/>", "behindDoc=\"0\""),
       u"<div style=\"position:absolute;width:100%;z-index:1;\"><div style=\"position:absolute;left:20px;top:10px;"
       u"width:100px;height:50px;\">"},
      {anchor("<wp:positionH relativeFrom=\"margin\"><wp:align>right</wp:align></wp:positionH>" + paragraph +
              "<wp:wrapSquare wrapText=\"bothSides\"/>"),
       u"float:right;position:relative;right:0px;top:10px;"},
      {anchor(column + "<wp:positionV relativeFrom=\"page\"><wp:align>bottom</wp:align></wp:positionV>"
                       "<wp:wrapSquare wrapText=\"bothSides\"/>"),
       u"<div class=\"bottomanchor\" style=\"position:absolute;left:20px;width:100px;"},
  };
  for (const auto& c : cases) {
    const String html = DOCXBodyHTML(c.Body);
    EXPECT_TRUE(Has(html, c.Part)) << c.Body << "\n" << qvx::StringToUtf8(html);
  }
}

TEST(DOCXDrawing, HostileSizesCropsAndRelationshipsStayBounded)
{
  // An extent of 2^63 - 1 EMU is held to the engine's range; one that is no whole number is 0.
  const String huge = PictureHTML(Inline(Picture("", "", "cx=\"9223372036854775807\" cy=\"1e300\""),
                                         "cx=\"9223372036854775807\" cy=\"-9223372036854775807\""));
  // This is the picture's own a:ext: the width stops at 10000000 px, and "1e300" is not read as a
  // number in exponent form but gives 0.
  EXPECT_TRUE(Has(huge, u"width: 10000000px; height:0px;")) << qvx::StringToUtf8(huge);
  // These values come from wp:extent. The negative height is held to the same limit with its sign
  // kept, so the range is symmetric.
  EXPECT_TRUE(Has(huge, u"width:10000000px;height:-10000000px;"));
  // A relationship that names no part draws no picture.
  const String missing = PictureHTML(Inline(Picture("", "", "cx=\"952500\" cy=\"952500\"", "rIdNone")));
  EXPECT_FALSE(Has(missing, u"<img")) << qvx::StringToUtf8(missing);
  // Rotations far past a turn come back within one.
  const String turned = PictureHTML(Inline(Picture("rot=\"2147483647\"")));
  // The value is the largest 32-bit signed integer, about 35791 degrees or more than 99 full
  // turns. The check matches the start of the transform and leaves the angle open.
  EXPECT_TRUE(Has(turned, u"transform: rotate(")) << qvx::StringToUtf8(turned);
}

TEST(DOCXDrawing, NestingStopsAtTheCap)
{
  // Shapes in text boxes in shapes, 40 deep: only the outer levels are drawn.
  std::string body = "<w:t>core</w:t>";
  // Builds from the inside out: each pass wraps the previous body in one more shape, so "core"
  // ends up innermost. The 40 passes must exceed half of kMaxDrawingNesting, or nothing would be
  // cut off.
  for (int i = 0; i < 40; ++i)
    body = "<w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"952500\"/><a:graphic><a:graphicData><wps:wsp>"
           "<wps:spPr><a:prstGeom prst=\"rect\"/></wps:spPr><wps:txbx><w:txbxContent><w:p><w:r>" +
           body + "</w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:inline>"
                  "</w:drawing>";
  const String html = DOCXBodyHTML(Paragraph(body));
  // Each shape within a text box uses two levels of the cap, hence the division by 2. The text at
  // the centre lies below the cut and is dropped with the shapes around it.
  EXPECT_EQ(Count(html, u"class=\"shape\""), static_cast<std::size_t>(kMaxDrawingNesting / 2));
  EXPECT_FALSE(Has(html, u"core"));
}

}  // namespace
