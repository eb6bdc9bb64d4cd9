#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSParser.h"
#include "html/css/htCSSStyleSet.h"

namespace html {
namespace {

TEST(CSSStyleSet, KeepsNamesInOrdinalOrder)
{
  TCSSStyleSet set;
  set.SetValue(u"b", u"1");
  set.SetValue(u"a", u"2");
  set.SetValue(u"B", u"3");
  ASSERT_EQ(set.Count(), 3);
  EXPECT_EQ(set.Items()[0].Name, u"B");
  EXPECT_EQ(set.Items()[1].Name, u"a");
  EXPECT_EQ(set.Items()[2].Name, u"b");
  EXPECT_EQ(set.AsString(), u"B:3;a:2;b:1;");
}

TEST(CSSStyleSet, EmptyValueAddsNothingButBlanksAPresentName)
{
  TCSSStyleSet set;
  set.SetValue(u"a", u"");
  EXPECT_EQ(set.Count(), 0);
  set.SetValue(u"a", u"red");
  set.SetValue(u"a", u"");
  EXPECT_EQ(set.Count(), 1);
  EXPECT_TRUE(set.HasValue(u"a", u""));
  EXPECT_EQ(set.AsString(), u"");
  EXPECT_EQ(set.AsStyleAttribute(), u"");
  set.SetValue(u"color", u"red");
  EXPECT_EQ(set.AsStyleAttribute(), u" style=\"color:red;\"");
}

TEST(CSSStyleSet, TextMergeAndLengths)
{
  TCSSStyleSet set;
  set.SetText(u"width:12pt;");
  set.SetText(u"height:50%");
  EXPECT_EQ(set.GetValue(u"width"), u"12pt");
  EXPECT_FLOAT_EQ(set.GetPx(u"width"), 16);
  EXPECT_FLOAT_EQ(set.GetPx(u"height"), 0);
  TCSSStyleSet other;
  other.SetValue(u"width", u"1px");
  other.SetValue(u"color", u"red");
  set.Merge(other);
  EXPECT_EQ(set.GetValue(u"width"), u"12pt");
  EXPECT_EQ(set.GetValue(u"color"), u"red");
}

TEST(CSSStyleSet, ParseNormalisesThroughTheParser)
{
  TCSSStyleSet set;
  set.SetValue(u"old", u"x");
  set.Parse(u"color : red ; margin:0 auto");
  EXPECT_FALSE(set.HasValue(u"old", u"x"));
  EXPECT_EQ(set.GetValue(u"color"), u"red");
  EXPECT_EQ(set.GetValue(u"margin"), u"0 auto");
}

TEST(StyleIndexer, SameStyleSameClassAndAliases)
{
  TStyleIndexer indexer;
  EXPECT_EQ(indexer.IndexStyle(u"color:red", u""), u"f0");
  EXPECT_EQ(indexer.IndexStyle(u"color:red", u""), u"f0");
  EXPECT_EQ(indexer.IndexStyle(u"color:blue", u""), u"f1");
  EXPECT_EQ(indexer.IndexStyle(u"color:blue", u"note"), u"f1");
  EXPECT_EQ(indexer.GetClassOf(u"note"), u"f1");
  EXPECT_EQ(indexer.GetClassOf(u"other"), u"other");
  EXPECT_EQ(indexer.IndexStyle(u"color:green", u"named"), u"named");
  EXPECT_EQ(indexer.GetStyleSheetText(), u".f0{color:red}\r\n.f1{color:blue}\r\n.named{color:green}\r\n");
}

TEST(StyleIndexer, TextStylesShareAClassAndLeaveTheSet)
{
  TStyleIndexer indexer;
  TCSSStyleSet a, b, none;
  for (TCSSStyleSet* set : {&a, &b}) {
    set->SetValue(u"font-family", u"Arial");
    set->SetValue(u"color", u"red");
    set->SetValue(u"margin", u"0");
  }
  EXPECT_EQ(indexer.IndexTextStyle(a), u"f0");
  EXPECT_EQ(indexer.IndexTextStyle(b), u"f0");
  EXPECT_EQ(a.AsString(), u"margin:0;");
  none.SetValue(u"margin", u"0");
  EXPECT_EQ(indexer.IndexTextStyle(none), u"");
  EXPECT_EQ(none.AsString(), u"margin:0;");
  TCSSStyleSet svg;
  svg.SetValue(u"fill", u"blue");
  EXPECT_EQ(indexer.IndexSVGTextStyle(svg), u"f1");
  EXPECT_EQ(indexer.GetStyleSheetText(), u".f0{font-family: Arial;color:red;}\r\n.f1{fill:blue;}\r\n");
}

TEST(CSSExtension, AssignsOnlyExtensionsWhoseClassIsUsed)
{
  const String keys[] = {u"ext-test-key"};
  TCSSExtension::RegisterExtension(keys, u".ext-test-key{color:red}");
  TCSSStyleSheet unused;
  TCSSExtension::AddExtensions({u"something-else"}, unused);
  EXPECT_TRUE(unused.Main().Classes.Buckets().empty());
  TCSSStyleSheet used;
  TCSSExtension::AddExtensions({u"ext-test-key"}, used);
  EXPECT_NE(used.Main().Classes.Find(u"ext-test-key"), nullptr);
}

TEST(AttributeHelpers, AlignAndFontSize)
{
  const std::pair<StringView, THAlign> aligns[] = {{u"", thLeft},        {u"Center", thCenter}, {u"justify", thJustify},
                                                   {u"RIGHT", thRight},  {u"xcenter", thXCenter}, {u"left", thLeft},
                                                   {u"middle", thLeft}};
  for (const auto& [text, align] : aligns) EXPECT_EQ(AlignAttrToHAlign(text), align) << qvx::StringToUtf8(text);
  const std::pair<StringView, float> sizes[] = {{u"+1", 18}, {u"-1", 10}, {u"9", 9},   {u"12pt", 12}, {u"7", 48},
                                                {u"3", 16},  {u"0", 10},  {u"x", 10}, {u"xxpt", 10}};
  for (const auto& [text, px] : sizes) EXPECT_FLOAT_EQ(FontSizeAttrToPx(text), px) << qvx::StringToUtf8(text);
}

TEST(ElementStyleFloat, OwnDeclarationOnly)
{
  TCSSParser parser{u"a{float:right}"};
  ASSERT_TRUE(parser.ParseRule());
  const std::unique_ptr<TCSSSection> rule = parser.TakeSection();
  TBaseElementStyle style;
  EXPECT_EQ(style.Float(), fNone);
  style.FProps.push_back(&rule->CompiledValues.front());
  style.PropertySet.set(cspFloat);
  EXPECT_EQ(style.Float(), fRight);
}

}  // namespace
}  // namespace html
