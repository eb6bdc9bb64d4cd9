#include <gtest/gtest.h>

#include "import/htRTFState.h"

namespace {

using namespace html;

TEST(RTFState, BorderCSS)
{
  TRTFBorder border;
  border.Widths = {1, 0, 2, 0};
  border.Colors = {0xFFFF0000u, 0, 0, 0};
  TCSSStyleSet style;
  BorderCSS(border, style);
  EXPECT_EQ(style.Count(), 2);
  EXPECT_EQ(style.GetValue(u"border-top"), u"solid #ff0000 1px");
  EXPECT_EQ(style.GetValue(u"border-bottom"), u"solid #000000 2px");

  border.Widths = {0, 3, 0, 4};
  border.Colors = {0, 0xFF00FF00u, 0, 0xFF0000FFu};
  style.Clear();
  BorderCSS(border, style);
  EXPECT_EQ(style.AsString(), u"border-left:solid #0000ff 4px;border-right:solid #00ff00 3px;");

  ClearBorderWidths(border);
  EXPECT_EQ(border.Widths, (std::array<std::int32_t, 4>{}));
  EXPECT_EQ(border.Colors[1], 0xFF00FF00u);
  style.Clear();
  BorderCSS(border, style);
  EXPECT_EQ(style.Count(), 0);
}

TEST(RTFState, CopyBorder)
{
  TRTFBorder source;
  source.Widths = {1, 2, 3, 4};
  source.Colors = {5, 6, 7, 8};
  source.Styles = {u"a", u"b", u"c", u"d"};
  TRTFBorder dest;
  CopyBorder(dest, source);
  EXPECT_EQ(dest.Widths, source.Widths);
  EXPECT_EQ(dest.Colors, source.Colors);
  EXPECT_EQ(dest.Styles, source.Styles);
}

TEST(RTFState, ParaDefaultsAndLookup)
{
  TRTFParaList list;
  list.push_back(std::make_unique<TRTFPara>());
  list.push_back(std::make_unique<TRTFPara>());
  EXPECT_EQ(list[0]->ListStart, -1);
  EXPECT_EQ(list[0]->BulletMarker, -1);
  EXPECT_EQ(list[0]->State, nullptr);
  EXPECT_EQ(ParaAt(list, 1), list[1].get());
  EXPECT_EQ(ParaAt(list, 2), nullptr);
  EXPECT_EQ(ParaAt(list, -1), nullptr);
}

TEST(RTFState, ListStyleTypeTakesTheLargerCode)
{
  const std::tuple<std::int32_t, std::int32_t, String> cases[] = {
      {-1, -1, u"none"}, {4, -1, u"lower-alpha"}, {-1, 23, u"disc"}, {0, 23, u"disc"}, {2, 1, u"lower-roman"}};
  for (const auto& [start, bullet, type] : cases) {
    TRTFPara para;
    para.ListStart = start;
    para.BulletMarker = bullet;
    EXPECT_EQ(ListStyleType(para), type) << start << " " << bullet;
  }
}

TEST(RTFState, ListLookups)
{
  TRTFListTable lists;
  auto list = std::make_unique<TRTFList>();
  list->Id = 7;
  for (const std::int32_t format : {0, 4, 23}) list->Levels.push_back({.NumberFormat = format});
  const TRTFList* seven = list.get();
  lists.emplace(7, std::move(list));
  EXPECT_EQ(FindList(lists, 7), seven);
  EXPECT_EQ(FindList(lists, 8), nullptr);

  TRTFListOverrideTable overrides;
  overrides.emplace(1, std::make_unique<TRTFListOverride>(TRTFListOverride{1, seven}));
  ASSERT_NE(FindListOverride(overrides, 1), nullptr);
  EXPECT_EQ(FindListOverride(overrides, 1)->List, seven);
  EXPECT_EQ(FindListOverride(overrides, 2), nullptr);

  const std::pair<std::int32_t, std::int32_t> levels[] = {{0, 0}, {1, 4}, {2, 23}, {9, 23}, {INT32_MAX, 23}, {-1, 0}};
  for (const auto& [index, format] : levels) {
    ASSERT_NE(ListLevel(*seven, index), nullptr);
    EXPECT_EQ(ListLevel(*seven, index)->NumberFormat, format) << index;
  }
  EXPECT_EQ(ListLevel(TRTFList{}, 0), nullptr);
}

}  // namespace
