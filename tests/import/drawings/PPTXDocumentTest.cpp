// PPTX packages read into slides, layouts and masters: placeholder
// inheritance, colours through colour maps and theme styles, gradients,
// outlines and shadows. The packages are written here, part by part.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Common/xUnicode.h"
#include "html/base/htGraphics.h"
#include "html/dom/htColors.h"
#include "import/drawings/htDrawingColors.h"
#include "import/drawings/htPPTXDocument.h"
#include "storage/CDFContainer.h"
#include "support/Linearity.h"
#include "support/StoredZip.h"
#include "PPTXTestDeck.h"

namespace {

using namespace html;
using namespace html::testing;


TEST(PPTXDocument, SlideSizeComesFromThePresentationElse1024By768)
{
  // Open reads the deck's fields as they are at the call, so the change to Size below takes effect
  // in the second document alone.
  TDeck deck;
  deck.Slides = {{Part("sld", ""), "slideLayout1.xml"}};
  auto doc = deck.Open();
  EXPECT_EQ(doc->SlideWidth, 960);
  EXPECT_EQ(doc->SlideHeight, 720);
  EXPECT_EQ(doc->Slides(0)->Width, 960);
  deck.Size.clear();
  doc = deck.Open();
  EXPECT_EQ(doc->SlideWidth, 1024);
  EXPECT_EQ(doc->SlideHeight, 768);
}

TEST(PPTXDocument, SlidesShareTheirLayoutAndOnlyUsedLayoutsAreRead)
{
  TDeck deck;
  deck.Slides = {{Part("sld", ""), "slideLayout1.xml"}, {Part("sld", ""), "slideLayout1.xml"}};
  const auto doc = deck.Open();
  ASSERT_EQ(doc->SlideCount(), 2);
  // Two slides name the same layout, yet it is held once. Both slides' Next must then be the same
  // pointer, not two equal copies.
  ASSERT_EQ(doc->Layouts.size(), 1u);
  EXPECT_EQ(doc->Slides(0)->Next, doc->Layouts[0].get());
  EXPECT_EQ(doc->Slides(1)->Next, doc->Layouts[0].get());
  EXPECT_EQ(doc->Layouts[0]->Next, doc->Masters[0].get());
  EXPECT_EQ(doc->Slides(0)->Master(), doc->Masters[0].get());
  EXPECT_EQ(doc->Layouts[0]->Master(), doc->Masters[0].get());
  // Master() climbs from a slide or a layout, but a master has nothing above it and answers null,
  // so callers can't assume a result for every kind of slide.
  EXPECT_EQ(doc->Masters[0]->Master(), nullptr);
  EXPECT_EQ(TPPTXDocument::FindSlide(doc->Layouts, u"slideLayout1.xml"), doc->Layouts[0].get());
  EXPECT_EQ(TPPTXDocument::FindSlide(doc->Layouts, u"slideLayout2.xml"), nullptr);
}

TEST(PPTXDocument, PlaceholdersInheritUpTheChain)
{
  TDeck deck;
  // Sp takes the placeholder type first and its index second, and either may be empty. The five
  // shapes cover index alone, type alone, an unknown index, a type with an unknown index, and an
  // index that the layout holds without a type.
  deck.Slides = {{Part("sld", Sp("", "1") + Sp("ctrTitle", "") + Sp("", "9") + Sp("body", "7") + Sp("", "5")),
                  "slideLayout1.xml"}};
  const auto doc = deck.Open();
  const TPPTXSlide& slide = *doc->Slides(0);
  ASSERT_EQ(slide.ShapeCount(), 5);
  // FindChild looks in the shape itself and then up its placeholder chain, so the x value tells
  // which level answered. The slide's shapes are expected to take theirs from the layout: 200 for
  // its title, 300 for its body, 400 for the one without a type. A result of -1 means no offset
  // was found on the way up.
  const auto offset = [](const TPPTXShape& shape) {
    const TOORelations* relations = nullptr;
    const THtXMLNode* off = shape.FindChild(u"p:spPr/a:xfrm/a:off", &relations);
    return off ? off->GetAttrI(u"x", -1) : -1;
  };
  // An index alone finds the layout's body placeholder of that index.
  EXPECT_EQ(slide.Shapes(0)->PlaceholderType, u"body");
  EXPECT_EQ(offset(*slide.Shapes(0)), 300);
  // ctrTitle has no match, so falls back to the layout's title.
  EXPECT_EQ(slide.Shapes(1)->PlaceholderShape(), doc->Layouts[0]->Shapes(0));
  EXPECT_EQ(offset(*slide.Shapes(1)), 200);
  // No layout or master shape has index 9 (second pass: the first shape
  // without a type).
  EXPECT_EQ(slide.Shapes(2)->PlaceholderShape(), doc->Layouts[0]->Shapes(2));
  // A body of index 7 matches none, so the first body of the layout.
  EXPECT_EQ(slide.Shapes(3)->PlaceholderShape(), doc->Layouts[0]->Shapes(1));
  // The layout's index-only placeholder has no master match: no offset
  // above its own.
  EXPECT_EQ(offset(*slide.Shapes(4)), 400);
  // Layout body inherits from the master's body.
  EXPECT_EQ(doc->Layouts[0]->Shapes(1)->PlaceholderShape(), doc->Masters[0]->Shapes(1));
}

TEST(PPTXDocument, InheritanceChainsEndEvenWhenTheyLoop)
{
  TDeck deck;
  deck.Slides = {{Part("sld", Sp("title", "")), "slideLayout1.xml"}};
  const auto doc = deck.Open();
  TPPTXShape& slideShape = *doc->Slides(0)->Shapes(0);
  TPPTXShape& layoutShape = *doc->Layouts[0]->Shapes(0);
  ASSERT_EQ(slideShape.PlaceholderShape(), &layoutShape);
  // A loop made by hand between two placeholders: lookups still end.
  layoutShape.PlaceholderParent = &slideShape;
  // A name that exists nowhere forces the search through the whole chain. With slide and layout
  // pointing at each other it would never return unless the walk is bounded.
  EXPECT_EQ(slideShape.FindChild(u"p:nothing"), nullptr);
  // The slide's title has no transform of its own, so the loop guard must still let the search
  // reach the layout's shape before it stops.
  EXPECT_NE(slideShape.FindChild(u"p:spPr/a:xfrm"), nullptr);
  // This loop joins layout and master and leaves the slide outside it. A guard that merely watched
  // for a return to the starting slide would not end here.
  doc->Masters[0]->Next = doc->Layouts[0].get();
  doc->Layouts[0]->Next = doc->Masters[0].get();
  EXPECT_NE(doc->Slides(0)->Master(), nullptr);
  // The scheme name zz is unknown, so nothing on the looped chain can resolve it early. The lookup
  // has to give up and answer black, as it does for unknown names on an ordinary chain.
  EXPECT_EQ(doc->Slides(0)->GetColor(THtXMLNode::Create(u"<a:solidFill><a:schemeClr val=\"zz\"/></a:solidFill>").get(),
                                     {}, false, false),
            u"#000000");
}

TEST(PPTXDocument, AlternateContentIsReadThroughItsChoice)
{
  TDeck deck;
  // The first block wraps a title in a Choice, the second is empty. Both count as shapes: the
  // first stands for the p:sp inside it, while the second has nothing to unwrap and keeps its own
  // element as Node.
  deck.Slides = {{Part("sld", "<mc:AlternateContent><mc:Choice Requires=\"x\">" + Sp("title", "", Text("Alt")) +
                                  "</mc:Choice></mc:AlternateContent><mc:AlternateContent/>"),
                  "slideLayout1.xml"}};
  const auto doc = deck.Open();
  const TPPTXSlide& slide = *doc->Slides(0);
  ASSERT_EQ(slide.ShapeCount(), 2);
  EXPECT_EQ(slide.Shapes(0)->Node->Tag(), u"p:sp");
  EXPECT_EQ(slide.Shapes(0)->PlaceholderShape(), doc->Layouts[0]->Shapes(0));
  EXPECT_EQ(slide.GetTitle(), u"Alt");
  EXPECT_EQ(slide.Shapes(1)->Node->Tag(), u"mc:AlternateContent");
}

TEST(PPTXDocument, ContentsListEachSlideWithItsTitle)
{
  TDeck deck;
  // The three slides cover a title, no title at all, and a ctrTitle, which counts as a title too.
  // The ampersand has to arrive in the contents still escaped.
  deck.Slides = {{Part("sld", Sp("title", "", Text("One &amp; only"))), "slideLayout1.xml"},
                 {Part("sld", Sp("body", "1", Text("no title"))), "slideLayout1.xml"},
                 {Part("sld", Sp("ctrTitle", "", Text("Three"))), "slideLayout2.xml"}};
  const auto doc = deck.Open();
  ASSERT_EQ(doc->Contents.size(), 3u);
  // The number in the text counts from 1, while the anchor and Index count from 0: the first slide
  // is "1. " with anchor slide0. A slide without a title keeps its entry with the number alone, so
  // entries and slides stay in step.
  const char* texts[] = {"1. One &amp; only", "2. ", "3. Three"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(U8(doc->Contents[i].Text), texts[i]);
    EXPECT_EQ(doc->Contents[i].Level, 1);
    EXPECT_EQ(U8(doc->Contents[i].Anchor), "slide" + std::to_string(i));
    EXPECT_EQ(doc->Slides(i)->Index, i);
  }
  EXPECT_EQ(doc->Layouts.size(), 2u);
}

TEST(PPTXDocument, GroupsHoldOneMemberPerChildAndDeepNestingIsCut)
{
  TDeck deck;
  // Built from the inside out: a single shape wrapped in 200 groups. Read without a limit, the
  // depth counted below would be 200.
  std::string deep = "<p:sp/>";
  for (int i = 0; i < 200; ++i) deep = "<p:grpSp>" + deep + "</p:grpSp>";
  deck.Slides = {{Part("sld", "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr/>" + Sp("title", "") + "<p:sp/></p:grpSp>" + deep),
                  "slideLayout1.xml"}};
  const auto doc = deck.Open();
  const TPPTXSlide& slide = *doc->Slides(0);
  ASSERT_EQ(slide.ShapeCount(), 2);
  // The two property elements count as members as well, so a member's position equals its
  // element's position in the group. That is why the title is member 2 and not member 0.
  ASSERT_EQ(slide.Shapes(0)->Members.size(), 4u);
  EXPECT_EQ(slide.Shapes(0)->Members[2]->Parent, slide.Shapes(0));
  int depth = 0;
  // Follows the first member down until a shape has none. A group at the limit is kept but left
  // empty, which ends the count at kMaxGroupDepth.
  for (const TMSOShape* shape = slide.Shapes(1); !shape->Members.empty(); shape = shape->Members[0].get()) ++depth;
  EXPECT_EQ(depth, TPPTXSlide::kMaxGroupDepth);
}

TEST(PPTXDocument, MissingRelationsAndListsAreHandled)
{
  TDeck deck;
  deck.Slides = {{Part("sld", ""), "slideLayout1.xml"}};
  // No relation has this id, so the slide list points at nothing. Loading has to fail with a
  // message that names the id instead of leaving the slide out.
  deck.FirstSlideId = "rIdS9";
  TPPTXDocument broken;
  try {
    broken.LoadFromBytes(deck.Package());
    // FAIL leaves the test function at once, so the checks further down don't run if the exception
    // is missing.
    FAIL() << "no exception";
  } catch (const qvx::EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Relation for slide rIdS9 not found");
  }
  // Without a slide list there are no slides and no error.
  TPPTXDocument empty;
  empty.LoadFromBytes(qvx::testing::StoredZip({{"ppt/presentation.xml", "<p:presentation/>"}}));
  EXPECT_EQ(empty.SlideCount(), 0);
  // More slides than the part limit: the rest is not read.
  deck.FirstSlideId.clear();
  deck.Slides.assign(5, {Part("sld", ""), "slideLayout1.xml"});
  TPPTXDocument limited;
  // The limit has to be set before loading, because it decides how many slides are read. Of the
  // five listed, two remain.
  limited.PageLimit = 2;
  limited.LoadFromBytes(deck.Package());
  EXPECT_EQ(limited.SlideCount(), 2);
}

TEST(PPTXDocument, PlaceholderInheritanceGrowsLinearly)
{
  // Filled by the first function and read by the second through the shared reference, so building
  // the package stays apart from loading it.
  RawByteString package;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int count) {
        std::string layout, slide;
        for (int i = 0; i < count; ++i) {
          layout += Sp("body", std::to_string(i), Xfrm(i));
          // The slide lists the indexes in reverse: for a count of 3 the layout has 0, 1, 2 and
          // the slide 2, 1, 0. Equal positions therefore don't match in general, and searching the
          // layout from the front for each placeholder would take n(n+1)/2 steps, 20100 for 200
          // shapes.
          slide += Sp("", std::to_string(count - 1 - i));
        }
        TDeck deck;
        deck.Layout1 = Part("sldLayout", layout);
        deck.Slides = {{Part("sld", slide), "slideLayout1.xml"}};
        package = deck.Package();
      },
      [&](int count) {
        TPPTXDocument doc;
        doc.LoadFromBytes(package);
        // Shape 0 of the slide carries index count - 1, so it has to find the last shape of the
        // layout. This shows that the fast lookup is also the right one.
        EXPECT_EQ(doc.Slides(0)->Shapes(0)->PlaceholderShape(), doc.Layouts[0]->Shapes(count - 1));
      },
      200));
}

TEST(PPTXDocument, ASlidePartListedTwiceIsShownOnce)
{
  TDeck deck;
  deck.Slides = {{Part("sld", ""), "slideLayout1.xml"}, {Part("sld", ""), "slideLayout1.xml"}};
  // The first entry now uses the second slide's relation, so both entries lead to slide2.xml. The
  // repeat is dropped, and slide1.xml is not shown at all.
  deck.FirstSlideId = "rIdS2";
  const auto doc = deck.Open();
  ASSERT_EQ(doc->SlideCount(), 1);
  EXPECT_EQ(doc->Slides(0)->FileName, u"slide2.xml");
}

// ---------------------------------------------------------------- colours

class PPTXColors : public ::testing::Test {
protected:
  PPTXColors()
  {
    TDeck deck;
    deck.Slides = {{Part("sld", Sp("title", "")), "slideLayout1.xml"}};
    Doc = deck.Open();
  }

  TPPTXSlide& Slide() { return *Doc->Slides(0); }
  TPPTXShape& Shape() { return *Slide().Shapes(0); }

  // Parses the fragment and resolves it against the slide, so the colour map and theme take part.
  // The fixed #00ff00 is what phClr stands for, which makes it easy to spot in a result. With svg
  // set, a gradient is answered as an SVG element instead of CSS.
  String Color(StringView xml, bool svg = false)
  {
    Nodes.push_back(THtXMLNode::Create(xml));
    return Slide().GetColor(Nodes.back().get(), u"#00ff00", svg, false);
  }
  // The reference stays valid when more nodes are added: the vector may move its pointers, but not
  // the nodes they own.
  const THtXMLNode& Node(StringView xml)
  {
    Nodes.push_back(THtXMLNode::Create(xml));
    return *Nodes.back();
  }

  std::unique_ptr<TPPTXDocument> Doc;
  // Keeps each parsed tree alive until the test ends. The outline test stores a bare pointer to
  // one of them in the shape, so a temporary would not do.
  std::vector<std::unique_ptr<THtXMLNode>> Nodes;
};

TEST_F(PPTXColors, ColourElementsAndTheirChecks)
{
  // Plain colours keep the spelling of the file, while a transformed one is written anew in lower
  // case: alpha 50000 is 50%, 127.5 of 255, hence 80 in hex. Values that are not a proper colour,
  // such as four digits, a quote or url(x), give an empty string, since they would otherwise end
  // up inside markup or CSS. An unknown scheme name gives black, but accent2 gives nothing. For
  // fillRef, both 0 and 1000 mean no fill, as each starts a range of its own.
  const struct {
    const char16_t* XML;
    const char16_t* Color;
  } cases[] = {
      {u"<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", u"#FF0000"},
      {u"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>", u"#ff000080"},
      {u"<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>", u"#111111"},
      {u"<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>", u"#4472C4"},
      {u"<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>", u"#00ff00"},
      {u"<a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill>", u""},
      {u"<a:solidFill><a:schemeClr val=\"nothing\"/></a:solidFill>", u"#000000"},
      {u"<a:solidFill><a:prstClr val=\"red\"/></a:solidFill>", u"red"},
      {u"<a:solidFill><a:sysClr val=\"windowText\" lastClr=\"010203\"/></a:solidFill>", u"#010203"},
      {u"<a:solidFill><a:sysClr val=\"window\"/></a:solidFill>", u"window"},
      {u"<a:solidFill><a:srgbClr val=\"F&quot; onload=&quot;x\"/></a:solidFill>", u""},
      {u"<a:solidFill><a:srgbClr val=\"FF00\"/></a:solidFill>", u""},
      {u"<a:solidFill><a:prstClr val=\"url(x)\"/></a:solidFill>", u""},
      {u"<a:solidFill><a:sysClr val=\"x\" lastClr=\"GGGGGG\"/></a:solidFill>", u""},
      {u"<a:solidFill><a:other/><a:srgbClr val=\"00FF00\"/></a:solidFill>", u"#00FF00"},
      {u"<a:solidFill/>", u""},
      {u"<a:fillRef idx=\"0\"><a:srgbClr val=\"FF0000\"/></a:fillRef>", u""},
      {u"<a:fillRef idx=\"1000\"><a:srgbClr val=\"FF0000\"/></a:fillRef>", u""},
      {u"<a:fillRef idx=\"1\"><a:srgbClr val=\"FF0000\"/></a:fillRef>", u"#FF0000"},
      {u"<a:fillRef idx=\"1001\"><a:srgbClr val=\"FF0000\"/></a:fillRef>", u"#FF0000"},
      {u"<a:fillRef idx=\"99\"><a:srgbClr val=\"FF0000\"/></a:fillRef>", u"#FF0000"},
      {u"<a:lnRef idx=\"0\"><a:srgbClr val=\"FF0000\"/></a:lnRef>", u""},
      // The theme line's phClr is the reference's scheme colour.
      {u"<a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>", u"#4472C4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.XML));
    EXPECT_EQ(Color(c.XML), c.Color);
  }
}

TEST_F(PPTXColors, LuminanceWorksOnTheHSVValue)
{
  // The mask drops everything above the 24 colour bits before the conversion.
  const auto value = [&](StringView xml) { return ColorToHSV(ParseCSSColor(Color(xml)) & 0xFFFFFF).Value; };
  // The value runs from 0 to 100. The largest channel of 336699 is 99 hex, 153 of 255, so the base
  // is 60; lumMod of 75% gives 45, and 60% with an offset of 40 gives 76. The tolerance of 0.5
  // covers rounding to whole channel steps, each about 0.39.
  const double base = ColorToHSV(0x336699).Value;
  EXPECT_NEAR(value(u"<a:solidFill><a:srgbClr val=\"336699\"><a:lumMod val=\"75000\"/></a:srgbClr></a:solidFill>"),
              base * 0.75, 0.5);
  EXPECT_NEAR(value(u"<a:solidFill><a:srgbClr val=\"336699\"><a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/>"
                    u"</a:srgbClr></a:solidFill>"),
              40 + 0.6 * base, 0.5);
  // An offset without a lumMod beside it changes nothing, and the colour keeps its text as
  // written.
  EXPECT_EQ(Color(u"<a:solidFill><a:srgbClr val=\"336699\"><a:lumOff val=\"40000\"/></a:srgbClr></a:solidFill>"),
            u"#336699");
}

// One transform routine serves the slides and the drawings of DOCX and XLSX
// (ResolveDrawingColor): theme accent1 4472C4 through each case's
// transforms, applied one after another in document order.
TEST_F(PPTXColors, TransformsGiveTheSameColourOnSlidesAndInDrawings)
{
  // A tint of 40000 keeps 40% of the distance to white: red 44 hex is 68, and 255 - 0.4 * 187
  // gives 180, or b4. The two cases that pair tint with lumMod differ just in order and expect
  // different colours, so transforms must not be sorted or merged. The upper-case results are
  // those where nothing was changed; the comparison is case-sensitive.
  const struct {
    const char16_t* Transforms;
    const char16_t* Color;
  } cases[] = {
      {u"", u"#4472C4"},
      {u"<a:shade val=\"50000\"/>", u"#203864"},
      {u"<a:tint val=\"40000\"/>", u"#b4c7e7"},
      {u"<a:satMod val=\"50000\"/>", u"#647ba4"},
      {u"<a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/>", u"#4c80dc"},
      {u"<a:alpha val=\"50000\"/>", u"#4472c480"},
      {u"<a:tint val=\"40000\"/><a:lumMod val=\"75000\"/>", u"#8795ad"},
      {u"<a:lumMod val=\"75000\"/><a:tint val=\"40000\"/>", u"#a2b8df"},
      {u"<a:shade val=\"50000\"/><a:satMod val=\"120000\"/><a:alpha val=\"25000\"/>", u"#19366b40"},
      {u"<a:lumOff val=\"40000\"/><a:extLst/>", u"#4472C4"},
  };
  for (const auto& c : cases) {
    const String xml = u"<a:solidFill><a:schemeClr val=\"accent1\">" + String(c.Transforms) + u"</a:schemeClr></a:solidFill>";
    SCOPED_TRACE(U8(xml));
    EXPECT_EQ(Color(xml), c.Color);
    EXPECT_EQ(Doc->ResolveDrawingColor(&Node(xml)), c.Color);
  }
}

TEST_F(PPTXColors, ThemeGradientsAnswerSVGOrCSS)
{
  // The theme's second fill is a gradient whose first stop takes the reference's own colour, here
  // red. Its downward direction reads as y2=1 in SVG and as 180deg in CSS.
  const String svg = Color(u"<a:fillRef idx=\"2\"><a:srgbClr val=\"FF0000\"/></a:fillRef>", true);
  EXPECT_TRUE(svg.starts_with(u"<linearGradient id=\"")) << U8(svg);
  EXPECT_NE(U8(svg).find("x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"), std::string::npos) << U8(svg);
  EXPECT_NE(U8(svg).find("<stop offset=\"0%\" stop-color=\"#FF0000\"/>"), std::string::npos) << U8(svg);
  EXPECT_EQ(Color(u"<a:fillRef idx=\"2\"><a:srgbClr val=\"FF0000\"/></a:fillRef>"),
            u"linear-gradient(180deg,#FF0000 0%,#000000 100%)");
  // The second background style is a radial gradient.
  EXPECT_EQ(Color(u"<a:fillRef idx=\"1002\"><a:srgbClr val=\"FF0000\"/></a:fillRef>"),
            u"radial-gradient(circle at center,#ABCDEF 0%)");
  // Gradient ids differ within the document.
  const String again = Color(u"<a:fillRef idx=\"2\"/>", true);
  // The text up to the opening quote of the id is 20 characters long, so this compares the first
  // two characters of the ids. If that prefix changes in length, 22 has to change with it.
  EXPECT_NE(svg.substr(0, 22), again.substr(0, 22));
}

TEST_F(PPTXColors, GradientDirectionsAndForms)
{
  // The file counts in 60000ths of a degree with 0 pointing right, whereas CSS has 0 pointing up,
  // hence the added 90: 5400000 is 90 degrees and becomes 180. The largest int is 35791 degrees,
  // which leaves 151 after whole turns and gives 241. Without a:lin the angle is 90.
  const struct {
    const char16_t* Lin;
    int Angle;
    const char* SVG;
  } cases[] = {
      {u"<a:lin ang=\"0\"/>", 90, "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\""},
      {u"<a:lin ang=\"5400000\"/>", 180, "x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\""},
      {u"<a:lin ang=\"10800000\"/>", 270, "x1=\"1\" y1=\"0\" x2=\"0\" y2=\"0\""},
      {u"<a:lin ang=\"16200000\"/>", 0, "x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\""},
      {u"<a:lin ang=\"2147483647\"/>", 241, ""},
      {u"", 90, "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Lin));
    const THtXMLNode& fill = Node(
        u"<a:gradFill><a:gsLst><a:gs pos=\"50000\"><a:srgbClr val=\"FF0000\"/></a:gs>"
        u"</a:gsLst>" +
        String(c.Lin) + u"</a:gradFill>");
    EXPECT_EQ(ReadGradientAngle(fill), c.Angle);
    const std::string svg = U8(Shape().GradientToSVG(fill));
    // An empty SVG text marks the slanted angle, for which no end points are checked.
    if (*c.SVG) {
      EXPECT_NE(svg.find(std::string("\"") + c.SVG + ">"), std::string::npos) << svg;
    }
    const std::string css = U8(Shape().GradientToCSS(fill, false));
    // Without a:lin the CSS is expected to name no direction at all, even though ReadGradientAngle
    // answers 90.
    const std::string direction = *c.Lin ? std::to_string(c.Angle) + "deg," : "";
    EXPECT_EQ(css, "linear-gradient(" + direction + "#FF0000 50%)");
  }
  // The a:path element makes the gradient radial. The left edge of 25000 becomes 25% across, and
  // the vertical position, which is not given, falls back to 50%.
  const THtXMLNode& radial = Node(
      u"<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs></a:gsLst>"
      u"<a:path path=\"circle\"><a:fillToRect l=\"25000\"/></a:path></a:gradFill>");
  EXPECT_EQ(Shape().GradientToCSS(radial, false), u"radial-gradient(circle at 25% 50%,#FF0000 0%)");
  EXPECT_TRUE(Shape().GradientToSVG(radial).starts_with(u"<radialGradient id=\""));
  // One shape repeats its own id.
  EXPECT_EQ(Shape().GradientToSVG(radial), Shape().GradientToSVG(radial));
}

TEST_F(PPTXColors, OutlinesAndShadows)
{
  // Swaps the shape's element for a new one, so each call reads its outline from fresh XML. The
  // node goes into Nodes first because the shape holds a bare pointer.
  const auto lineOf = [&](StringView spPr) {
    Nodes.push_back(THtXMLNode::Create(u"<p:sp>" + String(spPr) + u"</p:sp>"));
    Shape().Node = Nodes.back().get();
    return Shape().GetLine();
  };
  TMSOLine line = lineOf(
      u"<p:spPr><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
      u"<a:prstDash val=\"sysDot\"/></a:ln></p:spPr>");
  // A pixel is 9525 units at 96 dpi, so 12700 gives 1.3333. The text is rounded to two decimals
  // while Width keeps the fraction.
  EXPECT_EQ(line.WidthText, u"1.33px");
  EXPECT_NEAR(line.Width, 1.3333, 1e-3);
  EXPECT_EQ(line.DashCode, 0);
  EXPECT_EQ(line.Color, u"#FF0000");
  line = lineOf(
      u"<p:spPr><a:ln><a:prstDash val=\"dash\"/></a:ln></p:spPr>"
      u"<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef></p:style>");
  // Here a:ln sets just the dash. Width and colour are missing from it and come through the
  // style's lnRef, so the two sources have to be merged property by property.
  EXPECT_EQ(line.DashCode, 1);
  EXPECT_EQ(line.WidthText, u"2.67px");
  EXPECT_EQ(line.Color, u"#4472C4");
  line = lineOf(u"<p:spPr><a:ln><a:noFill/></a:ln></p:spPr>");
  // An explicit noFill means no outline: both texts are empty, not a zero width or a default
  // colour.
  EXPECT_EQ(line.WidthText, u"");
  EXPECT_EQ(line.Color, u"");

  // Lengths are turned into pixels and halved: dist 38100 is 4px and gives 2px each way, blurRad
  // 50800 is 5.33px and gives 2.67px. With sx and sy in place of dist, dir t keeps the vertical
  // part alone, 190500 giving 10px. A blurRad that is no number counts as 0, and the largest int
  // must come through without overflow. A missing colour leaves the space at the end.
  const struct {
    const char16_t* XML;
    const char16_t* CSS;
  } shadows[] = {
      {u"<a:outerShdw dist=\"38100\" blurRad=\"50800\"><a:srgbClr val=\"000000\"/></a:outerShdw>",
       u"2px 2px 2.67px #000000"},
      {u"<a:outerShdw dist=\"38100\" dir=\"br\"/>", u"-2px -2px 0px "},
      {u"<a:outerShdw sx=\"95250\" sy=\"190500\" dir=\"t\"/>", u"0px 10px 0px "},
      {u"<a:outerShdw dist=\"2147483647\" blurRad=\"x\"/>", u"112729px 112729px 0px "},
  };
  for (const auto& s : shadows) EXPECT_EQ(Shape().ShadowToCSS(Node(s.XML)), s.CSS);
}

TEST_F(PPTXColors, FillColorOfAnEmptyFillIsWhite)
{
  // GetColor answers an empty string for this same element; FillColor puts white in its place, so
  // its caller has a colour to paint with.
  EXPECT_EQ(Shape().FillColor(Node(u"<a:solidFill/>"), false), u"#ffffff");
  EXPECT_EQ(Shape().FillColor(Node(u"<a:solidFill><a:srgbClr val=\"ABCDEF\"/></a:solidFill>"), false), u"#ABCDEF");
}

}  // namespace
