/*
 * Checks small helpers for number padding, rectangle corners and shortened text. Two of the tests
 * run a table of cases through one helper, so a new edge case is usually just another row.
 */
#include <gtest/gtest.h>


#include "Common/xHelpers.h"
#include "Common/xUnicode.h"

using namespace qvx;

// The width includes the minus sign: -7 at width 4 gets two zeros, giving "-007". A width of zero
// or less adds nothing, and longer numbers are not cut.
TEST(Helpers, IntToStrZeroPadPadsDigitsAfterTheSign)
{
  struct TCase {
    long long Value;
    int Width;
    const char16_t* Expected;
  };
  for (const TCase& c : {TCase{7, 4, u"0007"}, TCase{12345, 4, u"12345"}, TCase{7, 0, u"7"}, TCase{0, 1, u"0"},
                         TCase{-7, 4, u"-007"}, TCase{-7, 0, u"-7"}, TCase{7, -3, u"7"}})
    EXPECT_EQ(IntToStrZeroPad(c.Value, c.Width), c.Expected) << c.Value << " width " << c.Width;
}

// Each axis is ordered by itself: the second case swaps top and bottom but keeps left and right.
TEST(Helpers, NormalizeRectOrdersCorners)
{
  EXPECT_EQ(NormalizeRect({10, 20, 0, 5}), (TRect{0, 5, 10, 20}));
  EXPECT_EQ(NormalizeRect({-3, 4, 8, -9}), (TRect{-3, -9, 8, 4}));
  EXPECT_EQ(NormalizeRect({1, 2, 3, 4}), (TRect{1, 2, 3, 4}));
}

TEST(Helpers, EllipsisTextCutsToTheWidestPrefixThatFitsWithTheEllipsis)
{
  // Counts 10 per UTF-16 unit, so the emoji measures 20. At width 40 with an ellipsis of 10, the
  // remaining 30 would split the pair, and the cut falls back to "ab".
  const TTextMeasure tenPerChar = [](StringView text) { return static_cast<int>(text.size()) * 10; };
  struct TCase {
    const char16_t* Text;
    int MaxWidth;
    int EllipsisWidth;
    const char16_t* Expected;
  };
  for (const TCase& c : {
           TCase{u"abc", 60, 0, u"abc"},         // 30 + "..." 30 fit exactly
           TCase{u"abcdef", 60, 0, u"abc..."},   // ellipsis measured as 30
           TCase{u"abcdef", 60, 10, u"abcde..."}, // fits alone, but not with the ellipsis
           TCase{u"abcdef", 35, 0, u"..."},      // no character fits, the ellipsis does
           TCase{u"abcdef", 30, 0, u""},         // not even the ellipsis has room
           TCase{u"abcdef", 30, 40, u""},
           TCase{u"", 100, 0, u""},
           TCase{u"abc", 0, 0, u""},
           TCase{u"abc", -5, 1, u""},
           TCase{u"ab\U0001F600cd", 40, 10, u"ab..."},  // no half of a surrogate pair
           TCase{u"ab\U0001F600cd", 50, 10, u"ab\U0001F600..."},
       })
    EXPECT_EQ(StringToUtf8(EllipsisText(tenPerChar, c.Text, c.MaxWidth, c.EllipsisWidth)),
              StringToUtf8(c.Expected))
        << StringToUtf8(c.Text) << " in " << c.MaxWidth << " with " << c.EllipsisWidth;
}
