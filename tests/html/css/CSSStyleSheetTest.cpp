#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Common/xUnicode.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/dom/htNode.h"
#include "support/CSSDomElement.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::TDomCSSElement;
using qvx::testing::TDomCSSTree;

std::string Utf8(StringView s)
{
  return qvx::StringToUtf8(s);
}

// The declaration the computed style keeps for a property: walking from the
// end, the first entry of that name.
const TCSSValue* Winner(const TCSSWeightList& WL, StringView property)
{
  for (int i = WL.Count() - 1; i >= 0; --i)
    if (WL[i].Value->Name == property) return WL[i].Value;
  return nullptr;
}

std::string WinnerText(const TCSSWeightList& WL, StringView property)
{
  const TCSSValue* value = Winner(WL, property);
  return value ? Utf8(CSSDeclarationToText(*value)) : "";
}

// A parsed page and its elements; the element marked with the attribute "t"
// is the one styled.
struct TPage {
  explicit TPage(StringView html)
  {
    root.Parse(html);
    tree = std::make_unique<TDomCSSTree>(root);
  }
  const TDomCSSElement& Target() const
  {
    for (const auto& element : tree->Elements())
      if (element->Attribute(u"t")) return *element;
    throw std::logic_error("no target");
  }
  THtmlNode root;
  std::unique_ptr<TDomCSSTree> tree;
};

// The three sources of the cascade for the target element, in the order a
// document asks them.
TCSSWeightList Cascade(const TPage& page, const TCSSStyleSheet& document, const TCSSStyleSheet* inlineSheet = nullptr)
{
  TCSSWeightList WL;
  DefaultStyleSheet().GetElementSelectors(page.Target(), WL);
  document.GetElementSelectors(page.Target(), WL);
  if (inlineSheet) inlineSheet->GetAllSelectors(WL);
  return WL;
}

struct TCascadeCase {
  const char16_t* Html;
  const char16_t* Css;
  const char16_t* Inline;  // nil for none
  const char16_t* Property;
  const char* Expected;
};

TEST(CSSStyleSheetTest, CascadeOrdersTheThreeSources)
{
  const TCascadeCase cases[] = {
      {u"<p t>x</p>", u"p {color:red}", nullptr, u"color", "color:red;"},
      {u"<p t>x</p>", u"p {color:red} p {color:blue}", nullptr, u"color", "color:blue;"},
      {u"<p t id=a>x</p>", u"#a {color:red} p {color:blue}", nullptr, u"color", "color:red;"},
      {u"<p t id=a>x</p>", u"p {color:blue} #a {color:red}", nullptr, u"color", "color:red;"},
      {u"<p t>x</p>", u"p {color:red !important}", u"color:blue", u"color", "color:red!important;"},
      {u"<p t>x</p>", u"p {color:red}", u"color:blue", u"color", "color:blue;"},
      // Equal weight 0xFF000000: the higher order number wins.
      {u"<p t>x</p>", u"* {color:red !important}", u"color:blue", u"color", "color:blue;"},
      {u"<p t>x</p>", u"b {color:green} * {color:red !important}", u"color:blue", u"color", "color:red!important;"},
      // The default sheet's important padding outranks the document's.
      {u"<table><tr t><td>x</td></tr></table>", u"tr {padding:5px}", nullptr, u"padding-top",
       "padding-top:0px!important;"},
      {u"<table><tr><td t>x</td></tr></table>", u"td {padding:5px}", nullptr, u"padding-top", "padding-top:5px;"},
      // A value that cannot be read leaves the earlier one in effect.
      {u"<p t>x</p>", u"p {color:red} p {color:nonsense}", nullptr, u"color", "color:red;"},
      {u"<p t>x</p>", u"p {color:red; color:nonsense}", nullptr, u"color", "color:red;"},
      {u"<p t>x</p>", u"p {color:red}", u"color:nonsense", u"color", "color:red;"},
      {u"<ul><li t>x</li></ul>", u"", nullptr, u"display", "display:list-item;"},
      {u"<div class=a><p t class=b>x</p></div>", u".a .b {color:red} p.b {color:blue}", nullptr, u"color",
       "color:red;"},
      {u"<div class=a><p t class=b>x</p></div>", u"p.b {color:blue} p {color:red}", nullptr, u"color", "color:blue;"},
  };
  for (const TCascadeCase& c : cases) {
    const TPage page(c.Html);
    TCSSStyleSheet document;
    document.Parse(c.Css);
    TCSSStyleSheet inlineSheet;
    if (c.Inline) inlineSheet.ParseValues(c.Inline, kCSSImportantWeight);
    EXPECT_EQ(WinnerText(Cascade(page, document, &inlineSheet), c.Property), c.Expected)
        << Utf8(c.Css) << " / " << (c.Inline ? Utf8(c.Inline) : "");
  }
}

TEST(CSSStyleSheetTest, WeightListSortsByWeightThenOrderThenInsertion)
{
  TCSSValue a, b, c, d;
  TCSSWeightList WL;
  WL.Add(5, 10, &a);
  WL.Add(1, 20, &b);                       // below the first: goes first
  WL.Add(9, 1, &c);                        // above the last: appended
  WL.Add(5, 3, &d);                        // before the order-10 entry of its weight
  WL.Add(5, 10, &b);                       // after the entry of equal weight and order
  WL.Add(5, 99, &a);                       // already listed under weight 5: not added
  WL.Add(kCSSImportantWeight | 5, 1, &a);  // another weight: listed again
  const std::vector<std::tuple<std::uint32_t, const TCSSValue*, std::uint32_t>> expected = {
      {1, &b, 20}, {5, &d, 3}, {5, &a, 10}, {5, &b, 10}, {9, &c, 1}, {kCSSImportantWeight | 5, &a, 1}};
  ASSERT_EQ(WL.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < WL.Count(); ++i)
    EXPECT_EQ(std::make_tuple(WL[i].Weight, WL[i].Value, WL[i].Order), expected[static_cast<std::size_t>(i)]) << i;
}

TEST(CSSStyleSheetTest, DefaultSheetHoldsItsRulesInOrder)
{
  const TCSSStyleSheet& sheet = DefaultStyleSheet();
  ASSERT_EQ(sheet.Sections().size(), 85u);
  std::size_t selectors = 0;
  std::uint32_t lastOrder = 0;
  for (const auto& section : sheet.Sections())
    for (const auto& selector : section->Selectors) {
      ++selectors;
      EXPECT_EQ(selector->Order, lastOrder + 1);
      EXPECT_EQ(selector->Weight, 0u);
      lastOrder = selector->Order;
    }
  EXPECT_EQ(selectors, 186u);
  EXPECT_TRUE(sheet.Sections().front()->Selectors.front()->PseudoClasses.Has(pcLink));
  EXPECT_EQ(Utf8(SelectorToText(*sheet.Sections().back()->Selectors.front())), "noframes");
  // "disk" is read as the list-style keyword "disc".
  const TPage page(u"<ul t><li>x</li></ul>");
  TCSSWeightList WL;
  sheet.GetElementSelectors(page.Target(), WL);
  const TCSSValue* listStyle = Winner(WL, u"list-style-type");
  ASSERT_NE(listStyle, nullptr);
  EXPECT_EQ(listStyle->Tokens.front().Color, static_cast<std::uint32_t>(lstDisc));
  // Unknown properties stay as written but never reach a weight list.
  const TPage rule(u"<hr t>");
  WL.Clear();
  sheet.GetElementSelectors(rule.Target(), WL);
  EXPECT_EQ(Winner(WL, u"apadding-bottom"), nullptr);
  EXPECT_NE(Winner(WL, u"border-top-style"), nullptr);
}

TEST(CSSStyleSheetTest, DefaultSheetIsBuiltOnceForEveryThread)
{
  std::vector<const TCSSStyleSheet*> seen(4);
  {
    std::vector<std::jthread> threads;
    for (auto& each : seen) threads.emplace_back([&each] { each = &DefaultStyleSheet(); });
  }
  for (const TCSSStyleSheet* sheet : seen) EXPECT_EQ(sheet, &DefaultStyleSheet());
}

struct TMediaCase {
  const char16_t* Css;
  TCSSMedia Media;
  int Width;
  int DeviceWidth;
  bool Applies;
};

TEST(CSSStyleSheetTest, MediaSetsSwitchTheirRules)
{
  const TMediaCase cases[] = {
      {u"@media (min-width:600px) {p {color:red}}", cmScreen, 600, 0, true},
      {u"@media (min-width:600px) {p {color:red}}", cmScreen, 599, 0, false},
      {u"@media (max-width:600px) {p {color:red}}", cmScreen, 601, 0, false},
      {u"@media (min-device-width:600px) {p {color:red}}", cmScreen, 600, 0, true},
      {u"@media (min-device-width:600px) {p {color:red}}", cmScreen, 600, 599, false},
      {u"@media print {p {color:red}}", cmScreen, 800, 0, false},
      {u"@media print {p {color:red}}", cmPrint, 800, 0, true},
      {u"@media not print {p {color:red}}", cmScreen, 800, 0, true},
      {u"@media not print {p {color:red}}", cmPrint, 800, 0, false},
      {u"@media all, print {p {color:red}}", cmScreen, 800, 0, true},
      {u"@media all, print {p {color:red}}", cmPrint, 800, 0, true},
      {u"@media screen and (max-width:480px) {p {color:red}}", cmScreen, 800, 0, false},
      {u"@media screen and (max-width:480px) {p {color:red}}", cmScreen, 480, 0, true},
  };
  const TPage page(u"<p t>x</p>");
  for (const TMediaCase& c : cases) {
    TCSSStyleSheet sheet;
    sheet.Parse(c.Css);
    EXPECT_TRUE(sheet.HasMediaQueries) << Utf8(c.Css);
    EXPECT_EQ(sheet.TestMediaSets(c.Media, c.Width, c.DeviceWidth), !c.Applies) << Utf8(c.Css);
    EXPECT_FALSE(sheet.TestMediaSets(c.Media, c.Width, c.DeviceWidth)) << Utf8(c.Css);
    TCSSWeightList WL;
    sheet.GetElementSelectors(page.Target(), WL);
    EXPECT_EQ(Winner(WL, u"color") != nullptr, c.Applies) << Utf8(c.Css) << " at " << c.Width;
  }
}

TEST(CSSStyleSheetTest, MediaFlagsNameWhatTheQueriesUse)
{
  TCSSStyleSheet all;
  all.Parse(u"@media all {p {color:red}}");
  EXPECT_FALSE(all.HasMediaQueries);
  TCSSStyleSheet sized;
  sized.Parse(u"@media (max-width: 500px) {p {color:red}} @media print {b {color:red}}");
  EXPECT_TRUE(sized.HasMediaQueries);
  EXPECT_TRUE(sized.HasMediaSizeQueries);
  ASSERT_EQ(sized.MediaSets().size(), 2u);
  EXPECT_TRUE(sized.MediaSets().front()->Media.Has(cmPrint));  // the later set first
}

TEST(CSSStyleSheetTest, InlineSheetAccumulatesInOneRule)
{
  TCSSStyleSheet sheet;
  sheet.ParseValues(u"color:red; margin-left:1px", kCSSImportantWeight);
  sheet.ParseValues(u"color:blue; padding-left:2px", kCSSImportantWeight);
  sheet.ParseValues(u"color:nonsense", kCSSImportantWeight);
  sheet.ParseValues(u"  ", kCSSImportantWeight);
  ASSERT_EQ(sheet.Sections().size(), 1u);
  EXPECT_EQ(Utf8(sheet.AsInlineString()), "color:blue;margin-left:1px;padding-left:2px;");
  TCSSWeightList WL;
  sheet.GetAllSelectors(WL);
  EXPECT_EQ(WinnerText(WL, u"color"), "color:blue;");
  EXPECT_EQ(WL[0].Weight, kCSSImportantWeight);
  EXPECT_EQ(WinnerText(WL, u"padding-left"), "padding-left:2px;");
  ASSERT_EQ(sheet.ValuebyName(u"COLOR").size(), 1u);
  EXPECT_EQ(Utf8(sheet.ValuebyName(u"COLOR").front().Name), "blue");
}

TEST(CSSStyleSheetTest, UniversalRulesOfATextStayApart)
{
  // Each keeps its order; the later one wins as a merge would give.
  TCSSStyleSheet sheet;
  sheet.Parse(u"* {color:red} @media print {* {color:green}} * {color:blue; margin:0}");
  EXPECT_EQ(sheet.Sections().size(), 3u);
  const TPage page(u"<p t>x</p>");
  sheet.TestMediaSets(cmScreen, 800, 0);
  TCSSWeightList WL;
  sheet.GetElementSelectors(page.Target(), WL);
  EXPECT_EQ(WinnerText(WL, u"color"), "color:blue;");
  EXPECT_EQ(WinnerText(WL, u"margin-top"), "margin-top:0;");
}

TEST(CSSStyleSheetTest, ClearSectionComparesTheFirstSelector)
{
  TCSSStyleSheet sheet;
  sheet.Parse(u"p {color:red} div, p {color:blue} b {color:green}");
  sheet.ClearSection(u"p");
  ASSERT_EQ(sheet.Sections().size(), 2u);
  EXPECT_EQ(sheet.Main().Tags.Find(u"p")->Selectors.size(), 1u);
  const TPage page(u"<p t>x</p>");
  TCSSWeightList WL;
  sheet.GetElementSelectors(page.Target(), WL);
  EXPECT_EQ(WinnerText(WL, u"color"), "color:blue;");
  sheet.RemoveProperty(u"COLOR");
  WL.Clear();
  sheet.GetElementSelectors(page.Target(), WL);
  EXPECT_EQ(Winner(WL, u"color"), nullptr);
  sheet.Clear();
  EXPECT_TRUE(sheet.Sections().empty());
  EXPECT_EQ(sheet.Main().Tags.Find(u"div"), nullptr);
}

struct TFilingCase {
  const char16_t* Selector;
  TCSSPseudoClass Pseudo;  // the maps: pcNone for Main
  const char* Map;
  const char16_t* Key;
};

TEST(CSSStyleSheetTest, SelectorsAreFiledByTheirRightmostCompound)
{
  const TFilingCase cases[] = {
      {u"div p", pcNone, "tag", u"p"},
      {u"*", pcNone, "tag", u"*"},
      {u"#x.a", pcNone, "id", u"x"},
      {u"p#x", pcNone, "id", u"x"},
      {u"div > p.MsoNormal", pcNone, "class", u"msonormal"},
      {u"a:link", pcNone, "tag", u"a"},
      {u"td[align]", pcNone, "tag", u"td"},
      {u".b.a", pcNone, "class", u"b"},
      {u"[Type=A]", pcNone, "attribute", u"type=a"},
      {u":hover", pcNone, "pseudo", u""},
      {u"p::before", pcBefore, "tag", u"p"},
      {u".x:after", pcAfter, "class", u"x"},
      {u"p.x::after", pcAfter, "class", u"x"},
      {u"li::marker", pcMarker, "tag", u"li"},
      {u"::before", pcBefore, "tag", u"*"},
      {u":not(.x)", pcNone, "tag", u"*"},
  };
  for (const TFilingCase& c : cases) {
    TCSSStyleSheet sheet;
    sheet.Parse(String(c.Selector) + u" {color:red}");
    const TCSSStyleMaps* maps = c.Pseudo == pcBefore   ? sheet.Before()
                                : c.Pseudo == pcAfter  ? sheet.After()
                                : c.Pseudo == pcMarker ? sheet.Marker()
                                                       : &sheet.Main();
    ASSERT_NE(maps, nullptr) << Utf8(c.Selector);
    const std::string map = c.Map;
    const TCSSStyleMap& bucket = map == "tag"         ? maps->Tags
                                 : map == "id"        ? maps->Ids
                                 : map == "class"     ? maps->Classes
                                 : map == "attribute" ? maps->Attributes
                                                      : maps->PseudoClasses;
    ASSERT_EQ(bucket.Buckets().size(), 1u) << Utf8(c.Selector);
    EXPECT_EQ(Utf8(bucket.Buckets().front()->Key), Utf8(c.Key)) << Utf8(c.Selector);
    EXPECT_NE(bucket.Buckets().front()->Selectors.front().Selector->Matcher, nullptr) << Utf8(c.Selector);
  }
}

TEST(CSSStyleSheetTest, PseudoElementsAndStatesReachTheirElements)
{
  TCSSStyleSheet sheet;
  sheet.Parse(u"::before {content:'a'} p:hover {color:red} :not(.x) {margin-left:1px} li:nth-child(2) {color:blue}");
  const TPage page(u"<p t class=x>x</p><ul><li>1</li><li>2</li></ul>");
  TCSSWeightList WL;
  sheet.GetElementSelectors(page.Target(), WL, pcBefore);
  EXPECT_EQ(WinnerText(WL, u"content"), "content:'a';");
  WL.Clear();
  sheet.GetElementSelectors(page.Target(), WL);
  EXPECT_EQ(Winner(WL, u"color"), nullptr);  // not hovered
  EXPECT_EQ(Winner(WL, u"margin-left"), nullptr);
  const auto& elements = page.tree->Elements();
  WL.Clear();
  sheet.GetElementSelectors(*elements.back(), WL);
  EXPECT_EQ(WinnerText(WL, u"color"), "color:blue;");
  EXPECT_EQ(WinnerText(WL, u"margin-left"), "margin-left:1px;");

  TCSSStyleSheet states;
  states.Parse(u":hover {color:red} :focus:checked {color:red} p:active {color:red}");
  EXPECT_EQ(states.Main().PseudoClasses.Summary(), (TCSSPseudoClasses{pcHover, pcFocus, pcChecked}));
  EXPECT_EQ(states.Main().PseudoClasses.Buckets().size(), 2u);

  TCSSPseudoClasses pseudo;
  DefaultStyleSheet().GetElementPseudoClasses(page.Target(), pseudo);
  EXPECT_TRUE(pseudo.Empty());
  const TPage note(u"<span t class=footnote>1</span>");
  DefaultStyleSheet().GetElementPseudoClasses(note.Target(), pseudo);
  EXPECT_EQ(pseudo, (TCSSPseudoClasses{pcBefore, pcAfter}));
}

TEST(CSSStyleSheetTest, ClassesAndIdsAreListedOnce)
{
  TCSSStyleSheet sheet;
  sheet.Parse(u"#a .b, .c #d p.e::before {color:red} .b:after {color:red} li.z::marker {color:red} .c#a {x:1}");
  std::vector<String> classes{u"c"};
  sheet.GetAllClasses(classes);
  std::ranges::sort(classes);
  EXPECT_EQ(classes, (std::vector<String>{u"b", u"c", u"e"}));
  std::vector<String> ids;
  sheet.GetAllIds(ids);
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<String>{u"a", u"d"}));
}

TEST(CSSStyleSheetTest, ImportsFontsAndVariablesAreRecorded)
{
  TCSSStyleSheet sheet;
  sheet.URL = u"http://example.org/css/main.css";
  sheet.Parse(
      u"@import 'a.css'; @import url(../b.css) print;"
      u"@font-face {font-family: Foo; src: url(f.woff) format('woff'), url(f.ttf) format('truetype')}"
      u"@font-face {font-family: Bar; src: url(g.woff) format('woff')}"
      u"@font-face {font-family: Baz; src: url(h.svg) format('svg')}"
      u":root {--Main-Color: red; color: var(--Main-Color)}");
  EXPECT_EQ(sheet.Imports(), (std::vector<String>{u"http://example.org/css/a.css", u"http://example.org/b.css"}));
  ASSERT_NE(sheet.CustomFont(u"FOO"), nullptr);
  EXPECT_EQ(Utf8(sheet.CustomFont(u"foo")->URL), "f.ttf");
  ASSERT_NE(sheet.CustomFont(u"bar"), nullptr);
  EXPECT_EQ(Utf8(sheet.CustomFont(u"bar")->URL), "g.woff");
  EXPECT_EQ(sheet.CustomFont(u"baz"), nullptr);
  // Custom property names are case-sensitive.
  TCSSStyleSheet cased;
  cased.Parse(u":root {--mainColor: #00ff00; --maincolor: #ff0000; --w: 120px; --half: calc(50% + 10px)}");
  ASSERT_NE(cased.Variable(u"mainColor"), nullptr);
  EXPECT_EQ(Utf8(cased.Variable(u"mainColor")->Tokens.front().Name), "00ff00");
  ASSERT_NE(cased.Variable(u"maincolor"), nullptr);
  EXPECT_EQ(Utf8(cased.Variable(u"maincolor")->Tokens.front().Name), "ff0000");
  const TCSSVariable* variable = sheet.Variable(u"Main-Color");
  ASSERT_NE(variable, nullptr);
  ASSERT_EQ(variable->Tokens.size(), 1u);
  EXPECT_EQ(Utf8(variable->Tokens.front().Name), "red");
  // @font-face rules are kept but never apply to an element.
  EXPECT_EQ(sheet.Sections().size(), 4u);
  const TPage page(u"<p t>x</p>");
  TCSSWeightList WL;
  sheet.GetElementSelectors(page.Target(), WL);
  EXPECT_EQ(Winner(WL, u"font-family"), nullptr);
}

TEST(CSSStyleSheetTest, AssignFilesTheSourceRules)
{
  TCSSStyleSheet source;
  source.Parse(u"p {color:red} @keyframes k {from {margin:0} to {margin:1px}} :root {--v: 1px}");
  TCSSStyleSheet sheet;
  sheet.Parse(u"p {margin-left:2px}");
  sheet.Assign(source);
  const TPage page(u"<p t>x</p>");
  TCSSWeightList WL;
  sheet.GetElementSelectors(page.Target(), WL);
  EXPECT_EQ(WinnerText(WL, u"color"), "color:red;");
  EXPECT_EQ(WinnerText(WL, u"margin-left"), "margin-left:2px;");
  // Numbered in this sheet's order, after its own rule; the source keeps its numbers.
  const TCSSValue* color = Winner(WL, u"color");
  EXPECT_EQ(color->Section->Selectors.front()->Order, 10001u);
  const auto entry = std::ranges::find_if(WL, [&](const TCSSWeightItem& item) { return item.Value == color; });
  EXPECT_EQ(entry->Order, 10002u);
  TCSSAnimationSteps steps;
  sheet.GetAnimationSteps(u"k", steps);
  EXPECT_EQ(steps, (TCSSAnimationSteps{0, 100}));
  EXPECT_NE(sheet.Variable(u"v"), nullptr);
  EXPECT_EQ(sheet.Sections().size(), 1u);
}

// The page box takes the "@page" rules only: universal rules leave its
// margins at their defaults.
TEST(CSSStyleSheetTest, PageRulesIgnoreTheUniversalRules)
{
  TCSSStyleSheet sheet;
  sheet.Parse(u"* {margin:0; padding:0} @page {margin-top: 2cm} [x] {margin-left: 3px} :first-child {margin-right:0}");
  THtmlNode root;
  root.Parse(u"<p x>x</p>");
  root.FindNode(u"p")->SetTag(kPageRuleTag);
  const TDomCSSTree tree(root);
  const auto found = std::ranges::find_if(tree.Elements(), [](const auto& e) { return e->Tag() == kPageRuleTag; });
  ASSERT_NE(found, tree.Elements().end());
  const TDomCSSElement& page = **found;
  TCSSWeightList WL;
  sheet.GetElementSelectors(page, WL);
  EXPECT_EQ(WinnerText(WL, u"margin-top"), "margin-top:2cm;");
  EXPECT_EQ(Winner(WL, u"margin-bottom"), nullptr);
  EXPECT_EQ(Winner(WL, u"margin-left"), nullptr);
  EXPECT_EQ(Winner(WL, u"margin-right"), nullptr);
  EXPECT_EQ(Winner(WL, u"padding-top"), nullptr);
}

// Many universal rules, each in its own @media block or all in one medium,
// parse in linear time: a rule of a text is filed, never merged into an
// earlier one.
TEST(CSSStyleSheetTest, ManyUniversalRulesParseInLinearTime)
{
  // Each property distinct, so that a merge would grow one rule.
  for (const StringView block : {StringView(u"@media screen{*{--v%:0}}"), StringView(u"*{--v%:1}")}) {
    const auto parse = [&](int count) {
      String text;
      for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        String rule(block);
        rule.replace(rule.find(u'%'), 1, String(number.begin(), number.end()));
        text += rule;
      }
      TCSSStyleSheet sheet;
      sheet.Parse(text);
      EXPECT_EQ(sheet.Sections().size(), static_cast<std::size_t>(count));
    };
    EXPECT_TRUE(qvx::testing::GrowsLinearly(parse, 500, 8)) << qvx::StringToUtf8(block);
  }
}

// Distinct style texts never pile up: once nobody holds them, the sheets
// beyond the cache's bound (of count or of text) are freed, while a text
// asked for again is still shared.
TEST(CSSStyleSheetTest, TheSheetCacheStaysWithinItsBound)
{
  struct TCase {
    int Texts;            // inline styles and style texts, half each
    std::size_t Padding;  // characters of comment in every text
  };
  for (const TCase Case : {TCase{10000, 0}, TCase{600, 8000}}) {
    std::vector<std::weak_ptr<TCSSStyleSheet>> Sheets;
    const String Comment = u"/*" + String(Case.Padding, u'x') + u"*/";
    String Last;
    for (int i = 0; i < Case.Texts; ++i) {
      Last = u"margin:" + qvx::IntToStr(i) + u"px" + Comment;
      Sheets.push_back(i % 2 ? StyleSheetCache().InlineSheet(Last, u"") : StyleSheetCache().DocumentSheet(Last));
    }
    std::size_t Alive = 0;
    for (const auto& Sheet : Sheets) Alive += Sheet.expired() ? 0 : 1;
    EXPECT_LE(Alive, TStyleSheetCache::kMaxSheets) << Case.Padding;
    EXPECT_LE(Alive * Case.Padding, TStyleSheetCache::kMaxKeyChars) << Case.Padding;
    EXPECT_EQ(StyleSheetCache().InlineSheet(Last, u""), Sheets.back().lock()) << Case.Padding;
  }
}

// Documents that share sheets assign them in their own orders; each keeps its
// cascade, whichever assigns last.
TEST(CSSStyleSheetTest, SharedSheetsKeepEachDocumentsOrder)
{
  TCSSStyleSheet red;
  red.Parse(u"p {color:red}");
  TCSSStyleSheet blue;
  blue.Parse(u"p {color:blue}");
  const TCSSStyleSheet* const orders[2][2] = {{&red, &blue}, {&blue, &red}};
  for (const bool redFirst : {true, false}) {
    const auto& firstOrder = orders[redFirst ? 0 : 1];
    const auto& secondOrder = orders[redFirst ? 1 : 0];
    TCSSStyleSheet first;
    first.Assign(*firstOrder[0]);
    first.Assign(*firstOrder[1]);
    TCSSStyleSheet second;
    second.Assign(*secondOrder[0]);
    second.Assign(*secondOrder[1]);
    const TPage page(u"<p t>x</p>");
    const std::string firstColor = redFirst ? "color:blue;" : "color:red;";
    const std::string secondColor = redFirst ? "color:red;" : "color:blue;";
    EXPECT_EQ(WinnerText(Cascade(page, first), u"color"), firstColor) << redFirst;
    EXPECT_EQ(WinnerText(Cascade(page, second), u"color"), secondColor) << redFirst;
  }
}

// A shared sheet's @media rules hold or not per document width.
TEST(CSSStyleSheetTest, SharedMediaRulesFollowEachDocumentsWidth)
{
  TCSSStyleSheet shared;
  shared.Parse(u"p {color:blue} @media (max-width: 600px) {p {color:red}}");
  TCSSStyleSheet phone;
  phone.Assign(shared);
  TCSSStyleSheet desktop;
  desktop.Assign(shared);
  phone.TestMediaSets(cmScreen, 360, 360);
  desktop.TestMediaSets(cmScreen, 1200, 1200);
  const TPage page(u"<p t>x</p>");
  EXPECT_EQ(WinnerText(Cascade(page, phone), u"color"), "color:red;");
  EXPECT_EQ(WinnerText(Cascade(page, desktop), u"color"), "color:blue;");
}

TEST(CSSStyleSheetTest, CustomFontsTakeTheDocumentsNames)
{
  TCSSStyleSheet source;
  source.Parse(u"@font-face {font-family: Brand; src: url(data:font/ttf;base64,AA) format('truetype')}");
  TCSSStyleSheet sheet;
  sheet.Assign(source);
  const std::vector<const TCSSCustomFont*> fonts = sheet.CustomFonts();
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(Utf8(fonts.front()->Family), "brand");
  sheet.SetCustomFontName(u"BRAND", u"F0123");
  sheet.SetCustomFontName(u"other", u"F4567");
  EXPECT_EQ(Utf8(sheet.CustomFont(u"Brand")->FontName), "F0123");
  EXPECT_EQ(sheet.CustomFonts().size(), 1u);
  // The shared source keeps its own record.
  EXPECT_TRUE(source.CustomFont(u"brand")->FontName.empty());
}

TEST(CSSStyleSheetTest, KeyFramesGiveStepsAndTheirDeclarations)
{
  TCSSStyleSheet sheet;
  sheet.Parse(u"@keyframes pulse {100% {margin: 0} 0% {margin: 0} 50% {margin: 10px}} p {color:red}");
  TCSSAnimationSteps steps{7};
  sheet.GetAnimationSteps(u"missing", steps);
  EXPECT_EQ(steps, TCSSAnimationSteps{7});
  sheet.GetAnimationSteps(u"pulse", steps);
  EXPECT_EQ(steps, (TCSSAnimationSteps{0, 50, 100}));
  TCSSWeightList WL;
  sheet.GetAnimationSelectors(u"pulse", 1, WL);
  ASSERT_EQ(WL.Count(), 1);
  EXPECT_EQ(Utf8(WL[0].Value->Name), "margin");
  EXPECT_EQ(Utf8(CSSDeclarationToText(*WL[0].Value)), "margin:10px;");
  EXPECT_EQ(WL[0].Weight, kCSSImportantWeight);
  EXPECT_EQ(WL[0].Order, 0u);
  sheet.GetAnimationSelectors(u"pulse", 3, WL);
  EXPECT_EQ(WL.Count(), 1);
  EXPECT_EQ(sheet.Sections().size(), 1u);  // the steps are no rules of the sheet
}

TEST(CSSStyleSheetTest, LightToDarkAndTextOutput)
{
  // A var() colour is left for the element to resolve.
  EXPECT_EQ(Utf8(TCSSStyleSheet::LighttoDark(u"p {color:var(--c); background-color:var(--b)}")),
            "p\r\n{\r\n  color:var( --c);\r\n  background-color:var( --b);\r\n}\r\n");
  EXPECT_EQ(Utf8(TCSSStyleSheet::LighttoDark(u"p {color:#000000; background-color:#ffffff}")),
            "p\r\n{\r\n  color: #f2f2f2;\r\n  background-color:transparent;\r\n}\r\n");
  TCSSStyleSheet sheet;
  sheet.Parse(
      u"p {color:red} @media print {p {color:blue} b {color:green}} @media (max-width:500px) {i {color:red}} "
      u"u {padding-top:1px;padding-right:1px;padding-bottom:1px;padding-left:1px}");
  sheet.Minify();
  const String text = sheet.AsString();
  EXPECT_EQ(Utf8(text),
            "p\r\n{\r\n  color:red;\r\n}\r\n"
            "@media print {\r\np\r\n{\r\n  color:blue;\r\n}\r\nb\r\n{\r\n  color:green;\r\n}\r\n}\r\n"
            "@media (max-width:500px) {\r\ni\r\n{\r\n  color:red;\r\n}\r\n}\r\n"
            "u\r\n{\r\n  padding:1px;\r\n}\r\n");
  TCSSStyleSheet again;
  again.Parse(text);
  EXPECT_EQ(Utf8(again.AsString()), Utf8(text));
}

// Rows of a large table styled from the default and a document sheet: the
// buckets keep each element's candidates few, so the work grows with the rows.
TEST(CSSStyleSheetTest, LargeTableStylesInLinearTime)
{
  TCSSStyleSheet document;
  document.Parse(
      u"table {border-collapse: collapse} tr:nth-child(odd) {background-color: #eee} .c {color: red}"
      u"table td {padding: 2px} tr td.c {font-weight: bold} #missing span {color: blue} .other {color: green}");
  auto style = [&](int rows) {
    String html = u"<table>";
    for (int i = 0; i < rows; ++i) html += u"<tr><td class=c>a</td><td>b</td></tr>";
    THtmlNode root;
    root.Parse(html + u"</table>");
    const TDomCSSTree tree(root);
    TCSSWeightList WL;
    std::size_t entries = 0;
    for (const auto& element : tree.Elements()) {
      WL.Clear();
      DefaultStyleSheet().GetElementSelectors(*element, WL);
      document.GetElementSelectors(*element, WL);
      entries += static_cast<std::size_t>(WL.Count());
    }
    EXPECT_GT(entries, static_cast<std::size_t>(rows) * 8);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(style, 625, 8));
}

}  // namespace
}  // namespace html
