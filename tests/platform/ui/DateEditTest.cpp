/*
 * Checks that a date edit holds whole days only, so 45000.75 reads back as 45000, and that any
 * tested value below one day, negatives included, gives the blank state.
 */
#include <gtest/gtest.h>

#include "platform/ui/uiDateEdit.h"

using namespace qvx;

TEST(DateEditTest, ZeroIsTheBlankStateAndDaysAreWhole)
{
  const struct {
    TDateTime Set;
    TDateTime Value;
    bool Empty;
    const char* Text;
  } cases[] = {
      {0, 0, true, " "},
      {-3.5, 0, true, " "},
      {0.75, 0, true, " "},
      {45000.75, 45000, false, nullptr},
      {EncodeDate(2024, 2, 29), EncodeDate(2024, 2, 29), false, nullptr},
  };
  for (const auto& c : cases) {
    TOptionalDateEdit edit;
    edit.SetValue(c.Set);
    EXPECT_EQ(edit.Value(), c.Value) << c.Set;
    EXPECT_EQ(edit.IsEmpty(), c.Empty) << c.Set;
    // Dated rows leave Text null, so no date format is asserted.
    if (c.Text) {
      EXPECT_EQ(edit.text(), QString::fromLatin1(c.Text));
    }
    edit.Clear();
    EXPECT_TRUE(edit.IsEmpty());
  }
}
