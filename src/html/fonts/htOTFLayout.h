#pragma once
// The glyph layout of a text run that the engine's own OpenType layout code
// works on (TOTFFont::LayoutGlyphs and ApplyFeatures), the feature list it
// selects features from, and the script and joining class of each UTF-16
// code unit (from ICU).
#include <bitset>
#include <cstdint>
#include <vector>

namespace html {

class TOTFFont;

struct THtLayoutGlyph {
  std::uint32_t CodeUnit = 0;  // the code unit the glyph came from; a ligature keeps the first
  std::uint16_t GlyphId = 0;
  std::int16_t XOffset = 0, YOffset = 0;
  std::int16_t Advance = 0;  // font units, set by ApplyFeatures
};

// The known feature tags, each with its index (0 aalt ... 118 zero, 119 for every other tag).
constexpr int kOTFFeatureCount = 120;
constexpr int kOTFOtherFeature = 119;
using TOTFFeatureSet = std::bitset<kOTFFeatureCount>;

// The index of a feature tag (tag as read big-endian).
int OTFFeatureIndex(std::uint32_t tag);
// The tag of a feature index.
std::uint32_t OTFFeatureTag(int index);
// The 37 features a new layout applies (init, isol and the stylistic sets are off).
const TOTFFeatureSet& OTFDefaultFeatures();

// Layout flags.
constexpr std::uint8_t kLayoutRightToLeft = 1;
constexpr std::uint8_t kLayoutKern = 2;
constexpr std::uint8_t kLayoutSubstitute = 4;
constexpr std::uint8_t kLayoutPosition = 8;
// Style bit: italic text enables ital.
constexpr std::uint8_t kLayoutItalic = 2;

struct THtLayout {
  TOTFFont* Font = nullptr;
  float Size = 0;
  std::vector<THtLayoutGlyph> Glyphs;
  std::uint8_t Flags = kLayoutKern | kLayoutSubstitute | kLayoutPosition;
  std::uint32_t StylisticSets = 0;  // bit n - 1 enables ssNN
  TOTFFeatureSet Features = OTFDefaultFeatures();
  std::uint8_t Style = 0;

  bool RightToLeft() const { return (Flags & kLayoutRightToLeft) != 0; }
};

// The scripts a code unit can belong to: 0 DFLT (Common) ... 69 mand.
constexpr int kOTFScriptCount = 70;
struct TOTFScriptInfo {
  std::uint32_t Tag;
  bool RightToLeft;
};
const TOTFScriptInfo& OTFScriptInfo(int index);
// The script index of a UTF-16 code unit (surrogates and scripts outside the list: 0).
int OTFScriptIndex(char16_t unit);

// Joining types of the joining scripts' letters and the joining controls;
// jtNone for the rest (non-joining letters included: they behave alike).
enum TOTFJoiningType : char { jtNone = 0, jtDual = 'D', jtRight = 'R', jtCausing = 'C', jtTransparent = 'T',
                              jtLeft = 'L' };
TOTFJoiningType OTFJoiningType(char16_t unit);

}  // namespace html
