// The DOCX importer's value conversions: measures, colours, borders, widths,
// relationship paths and the pictures of embedded objects.
#include <gtest/gtest.h>

#include <memory>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htOODocument.h"
#include "import/htDOCXConversions.h"
#include "support/NullImageService.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::testing::StoredZip;

// Calls the conversion functions directly on attribute text or small parsed nodes and compares the
// exact CSS, path or HTML they give. Tables of cases cover measures, borders and widths, each with
// its malformed inputs beside the normal ones. The picture tests share a fixture that loads a
// small package and sets its relationships by hand, then switch EmbedImages to move between
// embedded and linked output. The last test also replaces the process-wide metafile renderer and
// image service, and has to put both back before it ends.
TEST(DOCXConversions, MeasuresInTwipsAndPoints)
{
  // Points are rounded to whole points, halves to even, before they become twips: 10.5pt gives 10
  // × 20 = 200 and 11.5pt gives 12 × 20 = 240. A bare number is already in twips. Text without a
  // number gives 0, and values out of range stop at the 32-bit limits.
  const struct {
    const char16_t* Text;
    std::int32_t Twips;
  } twips[] = {
      {u"10.5pt", 200}, {u"11.5pt", 240}, {u"12pt", 240}, {u"1440", 1440}, {u"-360", -360},
      {u"x", 0},        {u"", 0},         {u"pt", 0},     {u"99999999999pt", 2147483647}, {u"-99999999999pt", -2147483647 - 1},
  };
  for (const auto& c : twips) EXPECT_EQ(TwipsOf(c.Text), c.Twips) << qvx::StringToUtf8(c.Text);

  // The result is the number over the divisor: 1440 / 20 = 72, 360 / -20 = -18. With Negatives
  // false a result below zero becomes 0, so -30 / 20 gives 0 and not -1.5.
  const struct {
    const char16_t* Text;
    std::int32_t Divisor;
    bool Negatives;
    const char16_t* Out;
  } formats[] = {
      {u"-30", 20, false, u"0"}, {u"-30", 20, true, u"-1.5"}, {u"1440", 20, true, u"72"},
      {u"4", 8, true, u"0.5"},   {u"5000", 50, true, u"100"}, {u"360", -20, true, u"-18"},
      {u"25", 20, true, u"1.2"},  // 1.25, halves to even
      {u"x", 20, true, u"0"},
  };
  for (const auto& c : formats)
    EXPECT_EQ(FormatTwips(c.Text, c.Divisor, c.Negatives), c.Out) << qvx::StringToUtf8(c.Text);
}

// The caller owns the node. In the calls written as *Node(...) the temporary lives to the end of
// the full expression, which is long enough for the conversion and the comparison; keep a
// reference longer and it dangles.
std::unique_ptr<THtXMLNode> Node(StringView XML)
{
  return THtXMLNode::Create(XML);
}

TEST(DOCXConversions, ColoursAndBorders)
{
  // The word auto and a missing value both mean black but are written differently, and hex digits
  // come out in lower case. Text that is no colour gives an empty string, so its quote and braces
  // do not reach the CSS.
  EXPECT_EQ(ColorValueCSS(*Node(u"<w:color w:val=\"auto\"/>")), u"black");
  EXPECT_EQ(ColorValueCSS(*Node(u"<w:color w:val=\"1F497D\"/>")), u"#1f497d");
  EXPECT_EQ(ColorValueCSS(*Node(u"<w:color/>")), u"#000000");
  EXPECT_EQ(ColorValueCSS(*Node(u"<w:color w:val=\"'}body{x\"/>")), u"");

  // Border sizes are in eighths of a point: 4 / 8 = 0.5pt and 12 / 8 = 1.5pt. A missing size gives
  // 0pt and a missing colour #000000, while an invalid colour is left out together with its space.
  // For nil and none the size is ignored.
  const struct {
    const char16_t* XML;
    const char16_t* CSS;
  } borders[] = {
      {u"<w:top w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/>", u"solid black 0.5pt"},
      {u"<w:top w:val=\"double\" w:sz=\"12\" w:color=\"FF0000\"/>", u"solid #ff0000 1.5pt"},
      {u"<w:top w:val=\"dashed\"/>", u"dashed #000000 0pt"},
      {u"<w:top w:val=\"dotted\" w:sz=\"8\" w:color=\"zz;\"/>", u"dotted 1pt"},
      {u"<w:top w:val=\"nil\" w:sz=\"8\"/>", u"none"},
      {u"<w:top w:val=\"none\"/>", u"none"},
  };
  for (const auto& c : borders) EXPECT_EQ(DocumentBorderCSS(*Node(c.XML)), c.CSS) << qvx::StringToUtf8(c.XML);

  // The logical sides start and end become left and right; between is no side of the box and is
  // skipped.
  EXPECT_EQ(SideBordersCSS(*Node(u"<w:pBdr><w:start w:val=\"single\" w:sz=\"8\" w:color=\"auto\"/>"
                                 u"<w:between w:val=\"single\"/><w:end w:val=\"nil\"/></w:pBdr>")),
            u"border-left: solid black 1pt;border-right: none;");
  // Cell margins are twips: 100 / 20 = 5pt and 108 / 20 = 5.4pt. The negative left margin becomes
  // 0pt, since CSS padding cannot be negative, and insideH is skipped.
  EXPECT_EQ(SidePaddingCSS(*Node(u"<w:tcMar><w:top w:w=\"100\"/><w:left w:w=\"-40\"/>"
                                 u"<w:insideH w:w=\"5\"/><w:end w:w=\"108\"/></w:tcMar>")),
            u"padding-top:5pt;padding-left:0pt;padding-right:5.4pt;");
}

TEST(DOCXConversions, WidthsByType)
{
  // The type decides the unit: pct counts fiftieths of a percent, 5000 / 50 = 100%, and dxa counts
  // twips, 2880 / 20 = 144pt. A value that carries its own pt is kept as it is. Type auto, a
  // missing type and a malformed value give no width.
  const struct {
    const char16_t* XML;
    const char16_t* CSS;
  } cases[] = {
      {u"<w:tblW w:w=\"5000\" w:type=\"pct\"/>", u"100%"},  {u"<w:tblW w:w=\"2880\" w:type=\"dxa\"/>", u"144pt"},
      {u"<w:tblW w:w=\"0\" w:type=\"nil\"/>", u"0"},        {u"<w:tblW w:w=\"0\" w:type=\"auto\"/>", u""},
      {u"<w:tblW w:w=\"100\"/>", u""},                      {u"<w:tblW w:w=\"12.5pt\" w:type=\"dxa\"/>", u"12.5pt"},
      {u"<w:tblW w:w=\"1;}x{pt\" w:type=\"dxa\"/>", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(WidthMeasureCSS(*Node(c.XML)), c.CSS) << qvx::StringToUtf8(c.XML);
}

TEST(DOCXConversions, RelationshipTargetsBecomePackagePaths)
{
  TOORelations rels;
  rels.SetXML(u"<Relationships><Relationship Id=\"rId1\" Target=\"media/image1.png\"/>"
              u"<Relationship Id=\"rId2\" Target=\"/media/image1.png\"/>"
              u"<Relationship Id=\"rId3\" Target=\"../media/x.png\"/>"
              u"<Relationship Id=\"a'b\" Target=\"q.png\"/></Relationships>");
  // A relative target starts from word/, a leading slash starts from the package root, and ../
  // climbs out of word/.
  EXPECT_EQ(RelationshipPath(rels, u"rId1"), u"word/media/image1.png");
  EXPECT_EQ(RelationshipPath(rels, u"rId2"), u"media/image1.png");
  EXPECT_EQ(RelationshipPath(rels, u"rId3"), u"media/x.png");
  EXPECT_EQ(RelationshipPath(rels, u"a'b"), u"word/q.png");
  // Put into an XPath query as it stands, this id would select rId1; the empty result shows that
  // it is compared as plain text.
  EXPECT_EQ(RelationshipPath(rels, u"'] | //*[@Id='rId1"), u"");
  EXPECT_EQ(RelationshipPath(rels, u"rId9"), u"");
}

// A package with a PNG and an EMF picture behind rId1 and rId2.
class DOCXPictures : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The upper-case extension checks that a metafile is recognised whatever the case of its name.
    // The package has no entry for media/gone.png, which rId3 names.
    Doc.LoadFromBytes(StoredZip({{"word/media/a.png", "PNGDATA"}, {"word/media/b.EMF", "EMFDATA"}}));
    Doc.Relations = std::make_unique<TOORelations>();
    Doc.Relations->SetXML(u"<Relationships><Relationship Id=\"rId1\" Target=\"media/a.png\"/>"
                          u"<Relationship Id=\"rId2\" Target=\"media/b.EMF\"/>"
                          u"<Relationship Id=\"rId3\" Target=\"media/gone.png\"/></Relationships>");
  }
  TOODocument Doc;
};

TEST_F(DOCXPictures, MetafilesAreReadEvenWhenImagesAreNotEmbedded)
{
  String path;
  EXPECT_EQ(ReadRelationshipImage(Doc, u"rId1", path), "PNGDATA");
  EXPECT_EQ(path, u"word/media/a.png");
  Doc.EmbedImages = false;
  // The path is filled in even when the bytes are not read, which is what a linked image needs.
  EXPECT_EQ(ReadRelationshipImage(Doc, u"rId1", path), "");
  EXPECT_EQ(path, u"word/media/a.png");
  EXPECT_EQ(ReadRelationshipImage(Doc, u"rId2", path), "EMFDATA");
  EXPECT_EQ(ReadRelationshipImage(Doc, u"rId3", path), "");
  EXPECT_EQ(path, u"word/media/gone.png");
  EXPECT_EQ(ReadRelationshipImage(Doc, u"rId9", path), "");
  // The path still held gone.png from the call before, so an unknown id has to clear it.
  EXPECT_EQ(path, u"");
}

TEST_F(DOCXPictures, ObjectsBecomeImagesWithTheirShapeStyle)
{
  const auto object = Node(u"<w:object><v:shape style=\"position:absolute;width:10pt&quot;\">"
                           u"<v:imagedata r:id=\"rId1\"/></v:shape></w:object>");
  TFastString embedded(64);
  ObjectImageToHTML(Doc, *object, embedded);
  // The absolute position becomes static, and the quote decoded from the style is escaped again so
  // it cannot end the attribute. The base64 text is PNGDATA.
  EXPECT_EQ(embedded.ToString(),
            u"<img style=\"position:static;width:10pt&quot;\" src=\"data:image/bitmap;base64,UE5HREFUQQ==\">");

  Doc.EmbedImages = false;
  // The prefix goes in front of the package path when the image is linked.
  Doc.ImagePrefix = u"img:";
  TFastString linked(64);
  ObjectImageToHTML(Doc, *object, linked);
  EXPECT_EQ(linked.ToString(),
            u"<img style=\"position:static;width:10pt&quot;\" loading=\"lazy\" src=\"img:word/media/a.png\">");

  // A shape without image data and an object without a shape both append nothing to the buffer.
  TFastString none(64);
  ObjectImageToHTML(Doc, *Node(u"<w:object><v:shape/></w:object>"), none);
  ObjectImageToHTML(Doc, *Node(u"<w:object/>"), none);
  EXPECT_EQ(none.ToString(), u"");
}

TEST_F(DOCXPictures, MetafilesAreDrawnWhenTheImageServiceIsThere)
{
  const auto object = Node(u"<w:object><v:shape style=\"width:20pt\"><v:imagedata r:id=\"rId2\"/></v:shape></w:object>");
  RawByteString drawn;
  String target;
  // The renderer is static state shared by the test program, so the current one is kept for the
  // end of the test.
  const THtPictureRenderer renderer = THtOfficeDocument::MetafileRenderer();
  // The lambda holds references to the locals drawn and target, so it must not stay registered
  // after this test returns.
  THtOfficeDocument::SetMetafileRenderer([&](const RawByteString& Data, const TRect& Rect, bool NoImages, StringView Target) {
    drawn = Data;
    target = Target;
    EXPECT_EQ(Rect, TRect{});
    EXPECT_FALSE(NoImages);
    return Data == "EMFDATA" ? String(u"<svg/>") : String();
  });
  // Without the image service the metafile is a picture like any other.
  const std::shared_ptr<IHtImageConverter> before = THtDocumentConverter::ImageConverter();
  THtDocumentConverter::UnRegisterImageConverter();
  TFastString plain(64);
  ObjectImageToHTML(Doc, *object, plain);
  EXPECT_TRUE(plain.AsString().starts_with(u"<img style=\"width:20pt\" src=\"data:image/bitmap;base64,"));
  // Still empty, so the renderer was not called.
  EXPECT_EQ(drawn, "");

  // An image service that converts nothing: its presence lets metafiles draw.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<qvx::testing::TNullImageService>());
  // Metafile bytes are read even with embedding off, so the drawing still takes place.
  Doc.EmbedImages = false;
  TFastString svg(64);
  ObjectImageToHTML(Doc, *object, svg);
  EXPECT_EQ(svg.AsString(), u"<svg/>");
  EXPECT_EQ(drawn, "EMFDATA");
  // The shape's style reaches the renderer as its target text.
  EXPECT_EQ(target, u"width:20pt");
  THtDocumentConverter::UnRegisterImageConverter();
  if (before) THtDocumentConverter::RegisterImageConverter(before);
  // A failed EXPECT carries on, so the restoring lines are still reached. An ASSERT above them
  // would return early and leave a renderer that refers to dead locals.
  THtOfficeDocument::SetMetafileRenderer(renderer);
}

}  // namespace
