#include <gtest/gtest.h>

#include "richtext/CRVData.h"
#include "support/Linearity.h"

using namespace richtext;

// A body whose every run brings a new size and colour: each find-or-add adds a style.
TEST(RichTextLinearity, FindOrAddOfNewStylesIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      TRVStyle st;
      TFontInfo f;
      TParaInfo p;
      for (int i = 0; i < n; ++i) {
        f.SizeDouble = 10 + i;
        f.Color = static_cast<TColor>(i);
        st.FindTextStyle(f);
        p.LeftIndent = i;
        st.FindParaStyle(p);
      }
    },
    200));
}

// One checkpoint linked per bookmark while the items are appended.
TEST(RichTextLinearity, LinkingCheckpointsWhileAppendingIsLinear)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
    [](int n) {
      TRVStyle st;
      TRVRootOwner owner;
      owner.Style = &st;
      TRVEditRVData doc(&owner);
      for (int i = 0; i < n; ++i) {
        doc.AddNL(u"x", 0, 0);
        doc.SetCheckpointInfo(i, String(), u"bookmark", false);
      }
    },
    200));
}
