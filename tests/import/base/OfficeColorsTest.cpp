// The office colour helpers: the default palette, the HSL model and the
// tint, luminance and saturation adjustments.
#include <gtest/gtest.h>

#include <cstdlib>

#include "html/dom/htColors.h"
#include "import/base/htOfficeColors.h"

namespace {

using namespace html;

TEST(OfficeColors, TheDefaultPaletteIsOpaqueUpToSixtyFour)
{
  EXPECT_EQ(DefaultPaletteColorText(10), u"#ff0000");
  EXPECT_EQ(DefaultPaletteColorText(0), u"#000000");
  EXPECT_EQ(DefaultPaletteColor(0), 0xFF000000u) << "black is a colour, not none";
  EXPECT_EQ(DefaultPaletteColorText(63), u"#333333");
  EXPECT_EQ(DefaultPaletteColorText(64), u"");
  EXPECT_EQ(DefaultPaletteColor(-1), 0u);
}

TEST(OfficeColors, AdjustmentsChangeOneHSLComponent)
{
  const struct {
    String Out, Expected;
  } cases[] = {
      {ApplySpreadsheetTint(u"#FFFFFF", -0.15), u"#d9d9d9"},
      {ApplyColorLumMod(u"#808080", 0.5), u"#404040"},
      {ApplyColorSatMod(u"#ff0000", 2), u"#ff0000"},
      {ApplyColorTint(u"#000000", 0.5), u"#808080"},
      {ApplySpreadsheetTint(u"#ff000080", 0), u"#ff000080"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Out, c.Expected);
  const std::uint32_t tinted = ParseCSSColor(ApplySpreadsheetTint(u"#4F81BD", 0.8));
  const std::uint32_t expected = 0xDCE6F1;
  for (int shift : {0, 8, 16})
    EXPECT_LE(std::abs(static_cast<int>((tinted >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)), 1)
        << shift;
}

TEST(OfficeColors, GreysKeepHueAndSaturationZero)
{
  for (const String& grey : {ApplySpreadsheetTint(u"#808080", 0.3), ApplyColorTint(u"#808080", 0.3),
                             ApplyColorLumMod(u"#808080", 1.5), ApplyColorSatMod(u"#808080", 3)}) {
    const THSLColor hsl = ColorToHSL(ParseCSSColor(grey));
    EXPECT_EQ(hsl.H, 0);
    EXPECT_EQ(hsl.S, 0);
  }
  const THSLColor red = ColorToHSL(0xFF0000);
  EXPECT_EQ(red.H, 0);
  EXPECT_EQ(red.S, 240);
  EXPECT_EQ(red.L, 120);
  EXPECT_EQ(HSLToColor(0.5, 1, 1.0 / 3.0), 0x00FF00u);
  EXPECT_FLOAT_EQ(EMUToPixelsF(914400), 96.0f);
  EXPECT_FLOAT_EQ(EMUToPixelsF(4762.5), 0.5f);
}

}  // namespace
