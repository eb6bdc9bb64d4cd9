/*
 * Checks that TCombineProperties keeps the owning job's combine flag in step with its mode, and
 * that an interval text such as "3-7" selects the name-part mode. The setters are called directly
 * first and then reached through the published property names.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Core/CombineProp.h"
#include "Converter/Core/cmProp.h"

using namespace qvx;

namespace {

class TCombiningJob final : public TCustomProperties {
public:
  const TPropTable& PropTable() const override { return TCustomProperties::Table(); }
};

}  // namespace

TEST(CombineProperties, CreatingAndChangingTheModeSetTheOwnersFlag)
{
  TCombiningJob job;
  // Set beforehand so that the reset by the TCombineProperties constructor shows.
  job.SetCombineFiles(true);
  TCombineProperties combine(job);
  EXPECT_FALSE(job.CombineFiles());
  EXPECT_EQ(combine.CombineBy(), byNone);
  EXPECT_EQ(combine.BlankFileSizeLimit, 1000);
  EXPECT_EQ(combine.WordDelimiters, u",.; -_");
  combine.SetCombineBy(byOneFile);
  EXPECT_TRUE(job.CombineFiles());
  combine.SetCombineBy(byFolder);
  EXPECT_FALSE(job.CombineFiles());
}

TEST(CombineProperties, NamePartIntervalText)
{
  struct TCase {
    const char16_t* Text;
    TPoint Interval;
    TCombineByType Mode;
    const char16_t* ReadBack;
  };
  // A full interval of positive numbers switches the mode to byNamePart and reads back with a
  // comma. "x" and a missing end both count as 0; such an interval is stored, but the mode is left
  // alone.
  const TCase cases[] = {
      {u"3-7", {3, 7}, byNamePart, u"3,7"},
      {u"3,7", {3, 7}, byNamePart, u"3,7"},
      {u" 3 , 7 ", {3, 7}, byNamePart, u"3,7"},
      {u"0,7", {0, 7}, byFolder, u""},  // the mode stays; not byNamePart reads back empty
      {u"x,7", {0, 7}, byFolder, u""},
      {u"5", {5, 0}, byFolder, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    TCombiningJob job;
    TCombineProperties combine(job);
    combine.SetCombineBy(byFolder);
    combine.SetNamePartIntervalStr(c.Text);
    EXPECT_EQ(combine.NamePartInterval(), c.Interval);
    EXPECT_EQ(combine.CombineBy(), c.Mode);
    EXPECT_EQ(combine.GetNamePartIntervalStr(), c.ReadBack);
  }
}

TEST(CombineProperties, PublishedByName)
{
  TCombiningJob job;
  TCombineProperties combine(job);
  const TPropTable& table = TCombineProperties::Table();
  // Writing the interval by name has the same effect as the setter, so the mode changes too.
  SetPropText(combine, *table.Find(u"NamePartIntervalStr"), u"2-4");
  EXPECT_EQ(GetPropText(combine, *table.Find(u"CombineBy")), u"byNamePart");
  EXPECT_EQ(GetPropText(combine, *table.Find(u"NamePartIntervalStr")), u"2,4");
  SetPropText(combine, *table.Find(u"CombineBy"), u"byOneFile");
  EXPECT_TRUE(job.CombineFiles());
}
