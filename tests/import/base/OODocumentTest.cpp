// ZIP-packaged documents: relationship paths, DrawingML colours against a
// theme, part lookup without letter case, and the bounds a package keeps.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"
#include "import/base/htOODocument.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::RawByteString;
using qvx::testing::StoredZip;

TEST(OORelations, TargetsResolveToPackagePathsAndBack)
{
  const struct {
    const char16_t *Base, *Target, *Absolute;
  } cases[] = {
      {u"word/", u"media/image1.png", u"word/media/image1.png"},
      {u"xl/drawings/", u"../media/image2.png", u"xl/media/image2.png"},
      {u"word/", u"/word/media/a.png", u"word/media/a.png"},
      {u"word/", u"../customXml/item1.xml", u"customXml/item1.xml"},
      {u"a/b/", u"../../x.xml", u"x.xml"},
      {u"", u"../x.xml", u"x.xml"},
  };
  for (const auto& c : cases) {
    TOORelations rels;
    rels.BasePath = c.Base;
    SCOPED_TRACE(qvx::StringToUtf8(String(c.Base) + u" " + c.Target));
    EXPECT_EQ(rels.RelativetoAbsolute(c.Target), c.Absolute);
    const String relative = rels.AbsolutetoRelative(c.Absolute);
    EXPECT_EQ(rels.RelativetoAbsolute(relative), c.Absolute);
  }
  TOORelations rels;
  rels.BasePath = u"xl/drawings/";
  EXPECT_EQ(rels.AbsolutetoRelative(u"xl/media/image2.png"), u"../media/image2.png");
  EXPECT_EQ(rels.AbsolutetoRelative(u"xl/drawings/d.xml"), u"d.xml");
  rels.BasePath = u"a/b/";
  EXPECT_EQ(rels.AbsolutetoRelative(u"x.xml"), u"../../x.xml");
}

TEST(OORelations, IdsLookUpTargetsAndTheFirstFreeIdIsGenerated)
{
  TOORelations rels;
  rels.SetXML(u"<Relationships><Relationship Id=\"rId1\" Type=\"t\" Target=\"media/a.png\"/>"
              u"<Relationship Id=\"rId3\" Type=\"t\" Target=\"../b.xml\"/></Relationships>");
  rels.BasePath = u"word/";
  EXPECT_EQ(rels.GenRelID(), u"rId2");
  EXPECT_EQ(rels.Target(u"rId3"), u"../b.xml");
  EXPECT_EQ(rels.GetFileName(u"rId1"), u"word/media/a.png");
  EXPECT_EQ(rels.GetFileName(u"rId9"), u"");
  const THtXMLNode* added = rels.AddRelation(u"type", u"x.png", u"rId2");
  EXPECT_EQ(added->Tag(), u"Relationship");
  EXPECT_EQ(rels.Target(u"rId2"), u"x.png");
  EXPECT_EQ(rels.GenRelID(), u"rId4");
}

TEST(OOThemeFonts, ThemeReferencesResolveToTheirTypeface)
{
  const auto theme = THtXMLNode::Create(
      u"<a:theme><a:themeElements><a:fontScheme name=\"f\">"
      u"<a:majorFont><a:ea typeface=\"\"/><a:latin typeface=\"Major Sans\"/></a:majorFont>"
      u"<a:minorFont><a:ea typeface=\"Minor East\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>");
  const struct {
    const char16_t *Name, *Typeface;
  } cases[] = {
      {u"+mj-lt", u"Major Sans"},     {u"majorHAnsi", u"Major Sans"}, {u"+mn-lt", u"Minor East"},
      {u"minorHAnsi", u"Minor East"}, {u"Arial", u"Arial"},           {u"+mj-ea", u"+mj-ea"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveThemeFont(theme.get(), c.Name), c.Typeface);
  const auto bare = THtXMLNode::Create(
      u"<a:theme><a:themeElements><a:fontScheme><a:majorFont/>"
      u"</a:fontScheme></a:themeElements></a:theme>");
  EXPECT_EQ(ResolveThemeFont(bare.get(), u"+mj-lt"), u"+mj-lt");
  EXPECT_EQ(ResolveThemeFont(nullptr, u"minorHAnsi"), u"minorHAnsi");
}

constexpr char16_t kTheme[] =
    u"<a:theme><a:themeElements><a:clrScheme name=\"Office\">"
    u"<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
    u"<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
    u"<a:dk2><a:srgbClr val=\"44546A\"/></a:dk2>"
    u"<a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2>"
    u"<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
    u"<a:accent2><a:srgbClr val=\"808080\"/></a:accent2>"
    u"</a:clrScheme><a:fmtScheme>"
    u"<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:gradFill/></a:fillStyleLst>"
    u"<a:lnStyleLst><a:ln><a:solidFill><a:schemeClr val=\"phClr\"><a:lumMod val=\"50000\"/></a:schemeClr>"
    u"</a:solidFill></a:ln></a:lnStyleLst>"
    u"</a:fmtScheme></a:themeElements></a:theme>";

class OOColors : public ::testing::Test {
protected:
  OOColors() { Doc.Theme = THtXMLNode::Create(kTheme); }

  String Resolve(StringView xml)
  {
    Nodes.push_back(THtXMLNode::Create(xml));
    return Doc.ResolveDrawingColor(Nodes.back().get());
  }

  TOODocument Doc;
  std::vector<std::unique_ptr<THtXMLNode>> Nodes;
};

TEST_F(OOColors, SchemeNamesResolveThroughTheThemeAndItsFallbacks)
{
  EXPECT_EQ(Doc.ResolveSchemeColor(u"lt1"), u"#FFFFFF");
  EXPECT_EQ(Doc.ResolveSchemeColor(u"light1"), u"#FFFFFF");
  EXPECT_EQ(Doc.ResolveSchemeColor(u"dark2"), u"#44546A");
  EXPECT_EQ(Doc.ResolveSchemeColor(u"tx2"), u"#44546A");  // no tx2: dk2
  EXPECT_EQ(Doc.ResolveSchemeColor(u"bg1"), u"#FFFFFF");  // no bg1: lt1
  EXPECT_EQ(Doc.ResolveSchemeColor(u"accent6"), u"#000000");
  Doc.Settings = THtXMLNode::Create(u"<w:settings><w:clrSchemeMapping w:bg1=\"dark2\" w:t1=\"\"/></w:settings>");
  EXPECT_EQ(Doc.ResolveSchemeColor(u"bg1"), u"#44546A");
  EXPECT_EQ(Doc.ResolveSchemeColor(u"accent1"), u"#4472C4");  // not mapped: itself
  Doc.Theme.reset();
  EXPECT_EQ(Doc.ResolveSchemeColor(u"accent1"), u"#000000");
}

TEST_F(OOColors, ColourElementsAndTheirModifiers)
{
  EXPECT_EQ(Resolve(u"<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"), u"#FF0000");
  EXPECT_EQ(Resolve(u"<a:solidFill><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:solidFill>"), u"#FFFFFF");
  EXPECT_EQ(Resolve(u"<a:solidFill><a:sysClr val=\"window\"/></a:solidFill>"), u"window");
  EXPECT_EQ(Resolve(u"<a:solidFill><a:prstClr val=\"red\"/></a:solidFill>"), u"red");
  EXPECT_EQ(Resolve(u"<a:solidFill><a:extLst/></a:solidFill>"), u"");
  // 808080 has value 50.2 %: 75 % of it, and 60 % of it plus 40.
  EXPECT_EQ(Resolve(u"<a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill>"),
            u"#606060");
  EXPECT_EQ(Resolve(u"<a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/>"
                    u"</a:schemeClr></a:solidFill>"),
            u"#b3b3b3");
  // accent1 4472C4 keeps its hue and saturation; its value drops to 75 %.
  EXPECT_EQ(Resolve(u"<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill>"),
            u"#335593");
  EXPECT_EQ(Resolve(u"<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"),
            u"#ff000080");
  // Half of red's luminance kept, the rest made up with white.
  EXPECT_EQ(Resolve(u"<a:solidFill><a:srgbClr val=\"FF0000\"><a:tint val=\"50000\"/></a:srgbClr></a:solidFill>"),
            u"#ff8080");
}

TEST_F(OOColors, StyleReferencesUseTheThemesStyleLists)
{
  EXPECT_EQ(Resolve(u"<a:fillRef idx=\"0\"><a:srgbClr val=\"FF0000\"/></a:fillRef>"), u"");
  EXPECT_EQ(Resolve(u"<a:fillRef idx=\"1000\"><a:srgbClr val=\"FF0000\"/></a:fillRef>"), u"");
  EXPECT_EQ(Resolve(u"<a:fillRef idx=\"1\"><a:srgbClr val=\"FF0000\"/></a:fillRef>"), u"#FF0000");
  EXPECT_EQ(Resolve(u"<a:fillRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:fillRef>"), u"#4472C4");
  EXPECT_EQ(Resolve(u"<a:lnRef idx=\"0\"><a:srgbClr val=\"FF0000\"/></a:lnRef>"), u"");
  // The line style's phClr is the reference's own colour, darkened by the style.
  EXPECT_EQ(Resolve(u"<a:lnRef idx=\"1\"><a:schemeClr val=\"accent2\"/></a:lnRef>"), u"#404040");
  EXPECT_EQ(Resolve(u"<a:lnRef idx=\"9\"><a:srgbClr val=\"00FF00\"/></a:lnRef>"), u"#00FF00");
}

TEST_F(OOColors, SpreadsheetThemeIndexesSwapTheFirstTwoPairs)
{
  EXPECT_EQ(ThemeColorByIndex(Doc.Theme.get(), 0), u"#FFFFFF");
  EXPECT_EQ(ThemeColorByIndex(Doc.Theme.get(), 1), u"#000000");
  EXPECT_EQ(ThemeColorByIndex(Doc.Theme.get(), 2), u"#E7E6E6");
  EXPECT_EQ(ThemeColorByIndex(Doc.Theme.get(), 4), u"#4472C4");
  EXPECT_EQ(ThemeColorByIndex(Doc.Theme.get(), 40), u"#000000");
  EXPECT_EQ(ThemeColorByIndex(nullptr, 4), u"#000000");
  const auto system = THtXMLNode::Create(
      u"<a:theme><a:themeElements><a:clrScheme><a:dk1><a:sysClr val=\"windowText\"/></a:dk1>"
      u"<a:lt1><a:sysClr val=\"Window\"/></a:lt1><a:dk2><a:prstClr val=\"red\"/></a:dk2>"
      u"</a:clrScheme></a:themeElements></a:theme>");
  EXPECT_EQ(ThemeColorByIndex(system.get(), 0), u"white");
  EXPECT_EQ(ThemeColorByIndex(system.get(), 1), u"black");
  EXPECT_EQ(ThemeColorByIndex(system.get(), 3), u"red");
}

TEST(OOPackage, PartsAreFoundWithoutLetterCaseAndMissingOnesAreDummies)
{
  TOODocument doc;
  doc.LoadFromBytes(StoredZip({{"Word/Document.XML", "<w:document><w:body/></w:document>"}}));
  EXPECT_EQ(doc.ParsePart(u"word/document.xml")->Tag(), u"w:document");
  EXPECT_EQ(doc.ParsePartAt(0)->Tag(), u"w:document");
  int tag = 0;
  const std::unique_ptr<TOORelations> missing = doc.ParsePart<TOORelations>(u"word/_rels/document.xml.rels", &tag);
  EXPECT_EQ(missing->Tag(), u"dummy");
  EXPECT_EQ(missing->TagObject, &tag);
  EXPECT_EQ(doc.OLEObjectToHTML(u"word/embeddings/none.bin", 10, 10, u""), u"");
  EXPECT_EQ(doc.ChartHTML(u"word/charts/none.xml", 10, 10), u"");
}

TEST(OOPackage, AnEntryClaimingFourGigabytesIsACorruptedContainer)
{
  RawByteString zip = StoredZip({{"word/document.xml", "<w:document/>"}});
  // The central directory's uncompressed size (offset 24 of its record).
  const std::size_t central = zip.find("PK\x01\x02");
  qvx::SetLE32(zip.data() + central + 24, 0xFFFFFFF0u);
  TOODocument doc;
  doc.LoadFromBytes(zip);
  try {
    doc.ParsePart(u"word/document.xml");
    FAIL() << "no error";
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "Office container file is corrupted");
  }
}

TEST(OOPackage, BytesThatAreNoPackageRaiseTheReadersError)
{
  TOODocument doc;
  EXPECT_THROW(doc.LoadFromBytes(RawByteString(100, 'x')), EHtZipError);
}

TEST(OOShapeLibrary, PresetShapesAreFoundByName)
{
  const TOOShapeLibrary& library = TOOShapeLibrary::GetShapeLibrary();
  EXPECT_EQ(library.Root().GetCount(), 187);
  const THtXMLNode* rect = library.ShapeByName(u"rect");
  ASSERT_NE(rect, nullptr);
  EXPECT_NE(rect->NodebyName(u"pathLst"), nullptr);
  EXPECT_NE(library.ShapeByName(u"accentBorderCallout1"), nullptr);
  EXPECT_EQ(library.ShapeByName(u"nosuch"), nullptr);
}

TEST(OOShapeLibrary, EightThreadsAskingAtOnceShareOneLibrary)
{
  std::vector<const TOOShapeLibrary*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &TOOShapeLibrary::GetShapeLibrary(); });
  for (std::thread& t : threads) t.join();
  for (const TOOShapeLibrary* library : seen) EXPECT_EQ(library, seen[0]);
  EXPECT_EQ(seen[0], &TOOShapeLibrary::GetShapeLibrary());
}

}  // namespace
