/*
 * Checks the shared property table that CSSProperties() returns: how keywords reach enumeration
 * values, how values give their names, and which attributes and longhands the records hold. Most
 * tests fetch a record by name through Property() and then read its fields or call TryKeyword,
 * which writes an ordinal that CSSEnumName turns back into a name. The expected counts, ids and
 * lists are written out by hand, so a change to the table has to be matched here. The test that
 * registers properties does so in a table of its own, which leaves the shared one as the other
 * tests expect it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Common/xUnicode.h"
#include "html/css/htCSSProperties.h"

namespace html {
namespace {

// The name must be registered and in lower case, because the lookup is exact. EXPECT is used
// because ASSERT returns without a value, which does not compile in a function that returns a
// reference.
const TCSSPropRec& Property(StringView name)
{
  const TCSSPropRec* rec = CSSProperties().Find(name);
  EXPECT_NE(rec, nullptr) << qvx::StringToUtf8(name);
  return *rec;
}

// Value stays empty in the cases where the lookup has to fail, since it is not read there.
struct TKeywordCase {
  StringView Property;
  StringView Keyword;
  StringView Value;  // the value's name
};

// The value is found by putting the record's prefix before the keyword, with hyphens dropped and
// letter case ignored: "TABLE-ROW-GROUP" under "ds" gives dsTableRowGroup. The case rule matters
// for names such as bsBorderbox, which has a small b in the middle. "disk" is accepted as a second
// spelling of "disc", and align-self gives "ai" names because it shares the enumeration of
// align-items.
TEST(CSSPropertiesTest, KeywordsReachTheirPropertysEnumeration)
{
  static constexpr TKeywordCase kCases[] = {
      {u"display", u"inline-block", u"dsInlineBlock"},
      {u"display", u"inline-flex", u"dsInlineFlex"},
      {u"display", u"TABLE-ROW-GROUP", u"dsTableRowGroup"},
      {u"font-weight", u"700", u"fw700"},
      {u"font-weight", u"bold", u"fwBold"},
      {u"float", u"footnote", u"fFootNote"},
      {u"box-sizing", u"border-box", u"bsBorderbox"},
      {u"align-self", u"flex-start", u"aiFlexStart"},
      {u"flex-wrap", u"nowrap", u"fwNowrap"},
      {u"page-break-inside", u"avoid", u"pbAvoid"},
      {u"border-left-style", u"dashed", u"lsDashed"},
      {u"outline-style", u"double", u"lsDouble"},
      {u"text-align", u"center", u"thCenter"},
      {u"white-space", u"pre-wrap", u"wsPreWrap"},
      {u"writing-mode", u"vertical-rl", u"wmVerticalRL"},
      {u"cursor", u"w-resize", u"ecWResize"},
      {u"animation-timing-function", u"ease-in-out", u"tmEaseInOut"},
      {u"break-after", u"avoid-column", u"cbaAvoidColumn"},
      {u"font-kerning", u"none", u"kmNone"},
      {u"list-style-type", u"disc", u"lstDisc"},
      {u"list-style-type", u"Disc", u"lstDisc"},
      {u"list-style-type", u"disk", u"lstDisc"},
      {u"list-style-type", u"lower-roman", u"lstLowerRoman"},
  };
  for (const TKeywordCase& c : kCases) {
    const TCSSPropRec& rec = Property(c.Property);
    int value = -1;
    // Stops the test on a failed lookup, since value would still be -1 and EnumType might be null
    // in the next line.
    ASSERT_TRUE(rec.TryKeyword(c.Keyword, value)) << qvx::StringToUtf8(c.Keyword);
    // Compares names rather than numbers, so reordering an enumeration does not break the cases.
    EXPECT_EQ(CSSEnumName(*rec.EnumType, value), c.Value);
  }
}

TEST(CSSPropertiesTest, KeywordsOutsideTheEnumerationAreNotFound)
{
  // A near miss has to fail as well: "disk" is a known spelling but "disks" is not, and an empty
  // keyword must not match on the prefix alone.
  static constexpr TKeywordCase kCases[] = {
      {u"text-align", u"-webkit-center", u""},  // "thwebkitcenter" is no member
      {u"display", u"grid", u""},
      {u"list-style-type", u"disks", u""},
      {u"list-style-type", u"", u""},
      {u"color", u"red", u""},             // no enumeration
      {u"contenteditable", u"true", u""},  // an enumeration type without one bound
      {u"font-weight", u"950", u""},
  };
  for (const TKeywordCase& c : kCases) {
    int value = -1;
    EXPECT_FALSE(Property(c.Property).TryKeyword(c.Keyword, value)) << qvx::StringToUtf8(c.Property);
    // A failed lookup must leave the caller's variable alone, so the -1 set before the call has to
    // survive it.
    EXPECT_EQ(value, -1);
  }
}

// Every value of every bound enumeration reads back from its own keyword: this
// holds the prefixes of the table to the names of their enumerations.
TEST(CSSPropertiesTest, EveryValueNameReadsBackAsAKeyword)
{
  // Counts the values visited, because the loops below would also pass if the Names lists were
  // empty.
  int checked = 0;
  for (StringView name : {u"display",
                          u"float",
                          u"pointer-events",
                          u"position",
                          u"appearance",
                          u"font-style",
                          u"font-weight",
                          u"table-layout",
                          u"text-overflow",
                          u"draggable",
                          u"resize",
                          u"page-break-before",
                          u"border-top-style",
                          u"flex-direction",
                          u"justify-content",
                          u"align-items",
                          u"flex-wrap",
                          u"text-transform",
                          u"cursor",
                          u"border-collapse",
                          u"text-align",
                          u"list-style-type",
                          u"list-style-position",
                          u"box-sizing",
                          u"text-decoration-style",
                          u"text-decoration-line",
                          u"vertical-align",
                          u"overflow-x",
                          u"background-repeat",
                          u"background-attachment",
                          u"background-origin",
                          u"visibility",
                          u"direction",
                          u"word-wrap",
                          u"word-break",
                          u"white-space",
                          u"hyphens",
                          u"break-after",
                          u"writing-mode",
                          u"animation-timing-function",
                          u"font-kerning"}) {
    const TCSSPropRec& rec = Property(name);
    ASSERT_NE(rec.EnumType, nullptr);
    // Ordinals run from 0 to Names.size() - 1 without gaps, so the index into Names is the value
    // itself.
    for (int ordinal = 0; ordinal < static_cast<int>(rec.EnumType->Names.size()); ++ordinal) {
      const StringView valueName = CSSEnumName(*rec.EnumType, ordinal);
      // Checked before the cut below, which would otherwise remove the wrong characters from a
      // name with another prefix.
      ASSERT_TRUE(valueName.starts_with(rec.KeywordPrefix));
      int value = -1;
      // dsInlineBlock is looked up as "InlineBlock", so a keyword has to be found without its
      // hyphens and in mixed case too.
      EXPECT_TRUE(rec.TryKeyword(valueName.substr(rec.KeywordPrefix.size()), value));
      // Equality with the ordinal also shows up two values that answer to the same keyword, since
      // one of them would read back as the other.
      EXPECT_EQ(value, ordinal) << qvx::StringToUtf8(valueName);
      ++checked;
    }
  }
  // A lower bound, not an exact count, so that adding a value to an enumeration does not break the
  // test.
  EXPECT_GT(checked, 200);
}

// CSSEnumName takes either a typed value or an enumeration's Info with a plain number. The second
// form has to cope with numbers outside the enumeration and gives an empty name for them.
TEST(CSSPropertiesTest, ValuesGiveTheirNames)
{
  EXPECT_EQ(CSSEnumName(dsInlineBlock), u"dsInlineBlock");
  EXPECT_EQ(CSSEnumName(lstDisc), u"lstDisc");
  EXPECT_EQ(CSSEnumName(fw900), u"fw900");
  EXPECT_EQ(CSSEnumName(kmNone), u"kmNone");
  // This relies on dsInlineTable being the last display value. If one is added after it, the
  // number becomes valid and this line has to name the new last value.
  EXPECT_EQ(CSSEnumName(TCSSEnumTraits<TDisplayStyle>::Info, dsInlineTable + 1), u"");
  EXPECT_EQ(CSSEnumName(TCSSEnumTraits<TDisplayStyle>::Info, -1), u"");
  EXPECT_EQ(TCSSEnumTraits<TCSSBreakAfter>::Info.Name, u"TCSSBreakAfter");
}

TEST(CSSPropertiesTest, TableHoldsItsNamesOnly)
{
  const TCSSPropertyTable& table = CSSProperties();
  // The count is exact, so registering or removing a property means changing it here.
  EXPECT_EQ(table.Count(), 165);
  EXPECT_EQ(table.Find(u"COLOR"), nullptr);  // callers lower-case names
  EXPECT_EQ(table.Find(u"marker-end"), nullptr);
  // FindOrUnknown gives a usable record where Find gives null, so a caller can read its fields
  // without a check. For a registered name both return the same record, which the address
  // comparison below confirms.
  const TCSSPropRec& unknown = table.FindOrUnknown(u"marker-end");
  EXPECT_EQ(unknown.Id, cspUnknown);
  EXPECT_EQ(unknown.PropType, cptNumber);
  EXPECT_EQ(&table.FindOrUnknown(u"color"), table.Find(u"color"));
  // Pins the number of the enumerator, which shifts when another one is inserted before it.
  EXPECT_EQ(cspFontKerning, 164);
  EXPECT_EQ(Property(u"break-after").Id, cspBreakAfter);
}

TEST(CSSPropertiesTest, RecordsCarryTheirAttributes)
{
  EXPECT_FLOAT_EQ(Property(u"opacity").InitialValue, 1.0f);
  EXPECT_FLOAT_EQ(Property(u"zoom").InitialValue, 1.0f);
  EXPECT_FLOAT_EQ(Property(u"z-index").InitialValue, 0.0f);
  const TCSSPropRec& lineHeight = Property(u"line-height");
  EXPECT_EQ(lineHeight.Id, cspLineHeight);
  EXPECT_EQ(lineHeight.PropType, cptLength);
  EXPECT_TRUE(lineHeight.Inherited);
  EXPECT_EQ(lineHeight.PercentBase, 2);
  EXPECT_TRUE(lineHeight.AffectsLayout);
  EXPECT_EQ(Property(u"background-position-y").Id, cspbackgroundPositionY);
  EXPECT_EQ(Property(u"background-position-y").PercentBase, 1);
  EXPECT_EQ(Property(u"min-height").PercentBase, 4);
  EXPECT_FALSE(Property(u"color").AffectsLayout);
  EXPECT_TRUE(Property(u"color").Inherited);
  // Compares addresses: both records point to one Info object, not to two equal ones.
  EXPECT_EQ(Property(u"align-self").EnumType, Property(u"align-items").EnumType);
  EXPECT_EQ(Property(u"width").EnumType, nullptr);
}

TEST(CSSPropertiesTest, SVGPropertiesAreRegisteredWithTheirIds)
{
  struct TCase {
    StringView Name;
    TCSSProperty Id;
    TCSSPropertyType Type;
    bool Inherited;
    float Initial;
  };
  // The two opacities of fill and stroke are inherited, while stop-opacity is not, although all
  // three start at 1.
  const TCase cases[] = {
      {u"clip-path", cspClipPath, cptComplex, false, 0},
      {u"dominant-baseline", cspDominantBaseline, cptEnum, false, 0},
      {u"fill", cspFill, cptComplex, false, 0},
      {u"fill-opacity", cspFillOpacity, cptNumber, true, 1},
      {u"fill-rule", cspFillRule, cptEnum, false, 0},
      {u"stroke", cspStroke, cptComplex, false, 0},
      {u"stroke-width", cspStrokeWidth, cptLength, false, 0},
      {u"stroke-opacity", cspStrokeOpacity, cptNumber, true, 1},
      {u"stop-color", cspStopColor, cptColor, false, 0},
      {u"stop-opacity", cspStopOpacity, cptNumber, false, 1},
      {u"stroke-dasharray", cspStrokeDasharray, cptComplex, false, 0},
      {u"stroke-dashoffset", cspStrokeDashoffset, cptLength, false, 0},
      {u"stroke-linejoin", cspStrokeLinejoin, cptEnum, false, 0},
      {u"stroke-linecap", cspStrokeLinecap, cptEnum, false, 0},
      {u"shape-rendering", cspShapeRendering, cptEnum, false, 0},
      {u"text-anchor", cspTextAnchor, cptEnum, false, 0},
  };
  for (const TCase& c : cases) {
    const TCSSPropRec& rec = Property(c.Name);
    EXPECT_EQ(rec.Id, c.Id) << qvx::StringToUtf8(c.Name);
    EXPECT_EQ(rec.PropType, c.Type) << qvx::StringToUtf8(c.Name);
    EXPECT_EQ(rec.Inherited, c.Inherited) << qvx::StringToUtf8(c.Name);
    EXPECT_FLOAT_EQ(rec.InitialValue, c.Initial) << qvx::StringToUtf8(c.Name);
    // Several of these are cptEnum and still have no enumeration bound, so the property type alone
    // does not tell whether TryKeyword can find something.
    EXPECT_EQ(rec.EnumType, nullptr) << qvx::StringToUtf8(c.Name);
  }
}

TEST(CSSPropertiesTest, ShorthandsListTheirLonghandsInOrder)
{
  struct TCase {
    StringView Shorthand;
    std::vector<StringView> Longhands;
  };
  // An empty list does not mean that a property is left whole: border-top has none here, yet the
  // section tests expect it to expand into width, style and color. In the same way font expands
  // into line-height, which its list leaves out.
  const TCase cases[] = {
      {u"border", {u"border-color", u"border-style", u"border-width"}},
      {u"border-radius",
       {u"border-top-left-radius", u"border-top-right-radius", u"border-bottom-right-radius",
        u"border-bottom-left-radius"}},
      {u"outline", {u"outline-style", u"outline-color", u"outline-width"}},
      {u"font", {u"font-style", u"font-weight", u"font-size", u"font-family"}},
      {u"list-style", {u"list-style-type"}},
      {u"margin", {u"margin-top", u"margin-right", u"margin-bottom", u"margin-left"}},
      {u"flex", {u"flex-grow", u"flex-shrink", u"flex-basis"}},
      {u"text-decoration", {u"text-decoration-line", u"text-decoration-color", u"text-decoration-style"}},
      {u"border-top", {}},
      {u"width", {}},
  };
  for (const TCase& c : cases) {
    std::vector<StringView> names;
    for (const TCSSPropRec* sub : Property(c.Shorthand).SubProperties) names.push_back(sub->Name);
    // Comparing vectors checks the number and the order of the longhands as well as their names.
    EXPECT_EQ(names, c.Longhands) << qvx::StringToUtf8(c.Shorthand);
  }
}

TEST(CSSPropertiesTest, AddSubPropertyIgnoresUnregisteredNames)
{
  TCSSPropertyTable table;
  // The longhand is registered before AddSubProperty looks it up by name. Its reference is still
  // compared after margin has been registered, so the table must not move its records as it grows.
  TCSSPropRec& top = table.RegisterCSSProperty(u"margin-top", cspMarginTop, cptLength, false, 3, 0, true);
  TCSSPropRec& margin = table.RegisterCSSProperty(u"margin", cspMargin, cptLength, false, 3, 0, true);
  // The inner call links margin-top and hands a record on to the outer one. The outer call finds
  // no margin-left in this table and adds nothing, so one entry remains and no null pointer gets
  // into the list.
  table.AddSubProperty(table.AddSubProperty(margin, u"margin-top"), u"margin-left");
  ASSERT_EQ(margin.SubProperties.size(), 1u);
  EXPECT_EQ(margin.SubProperties[0], &top);
  EXPECT_EQ(table.Find(u"margin"), &margin);
}

TEST(CSSPropertiesTest, EveryThreadSeesTheOneTable)
{
  // Sized up front, so each thread writes to its own element and the vector does not reallocate
  // while they run.
  std::vector<const TCSSPropRec*> seen(4);
  {
    // The inner scope matters: the jthread destructors join at its end, so the results are
    // complete before they are read below.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&seen, i] { seen[i] = CSSProperties().Find(u"display"); });
  }
  for (const TCSSPropRec* rec : seen) EXPECT_EQ(rec, CSSProperties().Find(u"display"));
  // Needed because four null pointers would pass the comparison above too.
  EXPECT_NE(seen[0], nullptr);
}

}  // namespace
}  // namespace html
