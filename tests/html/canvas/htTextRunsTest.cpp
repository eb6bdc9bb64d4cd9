#include "html/canvas/htTextRuns.h"

#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "TestCanvas.h"

namespace html {
namespace {

// Each run as text:direction:flags, runs separated by "|"; directions L, N,
// W (weak, numbers), R; flags S space, K blank, B break before, A break
// after, L line break, T tab.
std::string Describe(StringView s, const THtTextRuns& runs)
{
  std::string res;
  int expectedStart = 1;
  for (int i = 0; i < runs.Count(); ++i) {
    const THtTextRun& run = runs.GetRun(i);
    EXPECT_EQ(run.Start, expectedStart);  // no gaps
    expectedStart += run.Count;
    if (i > 0) res += "|";
    res += qvx::StringToUtf8(s.substr(static_cast<std::size_t>(run.Start - 1), static_cast<std::size_t>(run.Count)));
    res += ":";
    res += "LNWR"[run.Bidi];
    res += ":";
    const std::pair<THtTextRunFlag, char> flags[] = {{trfSpace, 'S'},       {trfBlank, 'K'}, {trfBreakBefore, 'B'},
                                                     {trfBreakAfter, 'A'},  {trfLineBreak, 'L'}, {trfTab, 'T'}};
    for (const auto& [flag, letter] : flags)
      if (run.Flags.Has(flag)) res += letter;
  }
  EXPECT_EQ(expectedStart, static_cast<int>(s.size()) + 1);
  return res;
}

TEST(HtTextRuns, SplitsTextIntoRuns)
{
  const struct {
    const char16_t* Text;
    const char* Runs;
  } cases[] = {
      {u"Hello, world", "Hello:L:|,:N:A| :N:SKBA|world:L:"},
      {u"a/b", "a:L:|/:N:B|b:L:"},
      {u"x -5", "x:L:| :N:SKBA|-:W:B|5:W:"},
      {u"3-5", "3:W:|-:W:|5:W:"},
      {u"-5", "-:W:|5:W:"},
      {u"3.14", "3.14:W:"},
      {u"1,000", "1,000:W:"},
      {u"12px.", "12px:W:|.:N:"},
      {u"abc.def", "abc:L:|.:N:|def:L:"},
      {u"a=b;c_d", "a:L:|=:N:|b:L:|;:N:|c_d:L:"},
      {u"don't", "don't:L:"},
      {u"well-known", "well:L:|-:N:A|known:L:"},
      {u"a\r\nb", "a:L:|\r\n:N:SKBAL|b:L:"},
      {u"\n\n", "\n:N:SKBAL|\n:N:SKBAL"},
      {u"\t\tx", "\t\t:N:SKBAT|x:L:"},
      {u"a\u00A0\u00A0b", "a:L:|\u00A0\u00A0:N:S|b:L:"},
      {u"(\"x\")", "(\":N:|x:L:|\"):N:"},
      {u"中文。", "中:L:BA|文:L:B|。:L:A"},
      {u"“中", "“:N:|中:L:BA"},
      {u"人々", "人:L:B|々:L:A"},
      {u"ab\U0001F600cd", "ab\U0001F600cd:L:"},
      {u"שלום עולם", "שלום:R:| :N:SKBA|עולם:R:"},
      {u"مرحبا 123", "مرحبا:R:| :N:SKBA|123:W:"},
  };
  for (const auto& c : cases) {
    THtTextRuns runs;
    SplitTextRuns(c.Text, runs, {});
    EXPECT_EQ(Describe(c.Text, runs), c.Runs) << qvx::StringToUtf8(c.Text);
  }
}

TEST(HtTextRuns, CanvasSplitsThroughTheCallersRunClass)
{
  struct TMyRun : THtTextRun {};
  qvx::testing::TTestCanvas canvas;
  THtTextRuns runs;
  int made = 0;
  canvas.SplitString(u"a b", runs, [&made] {
    ++made;
    return std::make_unique<TMyRun>();
  });
  EXPECT_EQ(made, 3);
  EXPECT_NE(dynamic_cast<TMyRun*>(&runs.GetRun(2)), nullptr);
}

}  // namespace
}  // namespace html
