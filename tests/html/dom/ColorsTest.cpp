/*
 * Checks the conversion between colour texts and 32-bit ARGB values in both directions. Hex, rgba,
 * named and system colours go in as text, and the writers turn numbers back into hex. System
 * colours may come from a theme procedure that is set for the whole process, so a test that
 * installs one has to set it back to nullptr before it ends.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/dom/htColors.h"

using namespace html;

// A text that is no colour gives 1, while an empty one gives opaque black. In hex forms with alpha
// the alpha is written last but stored in the top byte, so #f008 is 0x88FF0000. An rgba alpha of
// 0.5 is 127.5 of 255 and rounds up to 0x80.
TEST(Colors, ParseCSSColor)
{
  struct TCase {
    const char16_t* Text;
    std::uint32_t Color;
  } const cases[] = {
      {u"", 0xFF000000},           {u"transparent", 0x00FFFFFF}, {u"none", 0x1FFFFFFF},
      {u"#f00", 0xFFFF0000},       {u"#f008", 0x88FF0000},       {u"#ff00", 0x00FFFF00},
      {u"#ff000080", 0x80FF0000},  {u"#ff0000", 0xFFFF0000},     {u"#ff00001", 0xFFFF0000},
      {u"#ff000", 1},              {u"#gg0000", 1},              {u"#", 1},
      {u"Red", 0xFFFF0000},        {u"RED", 0xFFFF0000},         {u"indianred", 0xFFCD5C5C},
      {u"grey", 0xFF808080},       {u"lightgrey", 0xFFD3D3D3},   {u"darkgrey", 1},
      {u"rebeccapurple", 1},       {u"ff8000", 0xFFFF8000},      {u"nonsense", 1},
      {u"rgba(255,0,0,0.5)", 0x80FF0000}, {u"rgba(red, 0.5)", 0x80FF0000}, {u"rgba(0, 128, 255, 1)", 0xFF0080FF},
      {u"rgba(1,2,3)", 0xFF010203},  {u"rgba(1, 2, 3 )", 0xFF010203}, {u"rgba(red)", 0xFFFF0000},
      {u"rgba(1,2,3,0)", 0x00010203},
      {u"ButtonFace", 0xFFF0F0F0}, {u"windowtext", 0xFF000000}, {u"highlight", 0xFF0078D7},
      {u"hsl(0, 100%, 50%)", 1},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseCSSColor(c.Text), c.Color) << qvx::StringToUtf8(c.Text);
}

TEST(Colors, NameForm)
{
  bool isSystem = true;
  EXPECT_EQ(ParseCSSColorName(u"red", isSystem), 0xFFFF0000u);
  EXPECT_FALSE(isSystem);
  // Only names are accepted here: a hex or rgba form that ParseCSSColor reads gives 1.
  EXPECT_EQ(ParseCSSColorName(u"#f008", isSystem), 1u);
  EXPECT_EQ(ParseCSSColorName(u"rgba(1,2,3,1)", isSystem), 1u);
  EXPECT_EQ(ParseCSSColorName(u"InfoBk", isSystem), 0xFFFFFFE1u);
  EXPECT_TRUE(isSystem);
  EXPECT_EQ(NamedColorToARGB(u"nothing"), 0u);
  EXPECT_EQ(SystemColorToARGB(u"nothing"), 0u);
}

TEST(Colors, ThemeColorProcedure)
{
  SetThemeColorPrc([](int index) { return 0xFF000000u + static_cast<std::uint32_t>(index); });
  // The procedure returns its index in the low byte, so this result shows that buttonface asks for
  // index 15.
  EXPECT_EQ(ParseCSSColor(u"buttonface"), 0xFF00000Fu);
  EXPECT_EQ(ParseCSSColor(u"scrollbar"), 0xFF000000u);
  SetThemeColorPrc([](int) { return 0u; });
  EXPECT_EQ(ParseCSSColor(u"window"), 0xFFFFFFFFu);  // the fixed fallback
  SetThemeColorPrc(nullptr);
  EXPECT_EQ(ParseCSSColor(u"window"), 0xFFFFFFFFu);
}

TEST(Colors, HexWriters)
{
  EXPECT_EQ(ColorToCSSHex(0xFF336699), u"#336699");
  // Alpha is appended only when it is not FF.
  EXPECT_EQ(ColorToCSSHex(0x80336699), u"#33669980");
  EXPECT_EQ(ColorToCSSHex(0x05ABCDEF), u"#abcdef05");
  EXPECT_EQ(ColorToHex6(0x12345678), u"345678");
}

TEST(Colors, StyledColorsResolveSystemColoursThroughTheTheme)
{
  EXPECT_EQ(StyledColorToARGB(0x0000FF), 0xFFFF0000u);  // the platform colour is 0x00BBGGRR
  EXPECT_EQ(StyledColorToARGB(0x80000005), 0xFFFFFFFFu);  // the window colour, default theme
  // The high bit marks a system colour and the low part is its index: 0x80000005 asks for 5. The
  // answer has no alpha and comes back opaque.
  SetThemeColorPrc([](int Index) -> std::uint32_t { return Index == 5 ? 0x00123456u : kNoColor; });
  EXPECT_EQ(StyledColorToARGB(0x80000005), 0xFF123456u);
  EXPECT_EQ(StyledColorToARGB(0x80000008), 0xFF000000u);  // the theme has none: the desktop colour
  SetThemeColorPrc(nullptr);
}
