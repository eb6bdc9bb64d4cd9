#pragma once
// How the RTF reader's character and paragraph properties become style-sheet
// values: borders, line spacing and tab leaders, the optional comparer hook,
// and the per-read index that keeps exact matching linear.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "richtext/RVRTFProps.h"
#include "richtext/RVStyle.h"

namespace richtext {

// A paragraph border as the style sheet holds it.
struct TRVRTFConvertedBorder {
  TRVBorderStyle Style = rvbNone;
  TRVStyleLength Width = 0, InternalWidth = 0;
  TColor Color = clNone;
};

// One side of an RTF border; Flipped for the right and bottom sides (a
// thick-thin line seen from the other side). A bordered side narrower than
// 1 EMU counts as 3175 EMU.
TRVRTFConvertedBorder ConvertRTFBorderSide(const TRVRTFBorderSide& Side, bool Flipped, const TRVStyle& Style);
// The border of a paragraph from its first bordered side of top, left,
// bottom and right; none when no side has a border type.
TRVRTFConvertedBorder ConvertRTFBorder(const TRVRTFParaBorder& Border, const TRVStyle& Style);
// The room a border takes across its lines (0 for none).
TRVStyleLength RTFBorderThickness(const TRVRTFConvertedBorder& Border);

struct TRVRTFLineSpacing {
  TRVLineSpacingType Type = rvlsPercent;
  int Value = 100;
};
// \slN with \slmultM: a multiple in 240ths gives percent; 0 or below an exact
// height (100 % when it is 3 standard pixels or less); above 0 an at-least height.
TRVRTFLineSpacing ConvertRTFLineSpacing(int Value, bool Multiple, const TRVStyle& Style);

// The text a tab leader fills with ("." for dots; empty for none).
String RTFTabLeaderText(TRVRTFTabLeader Leader);

// Tab stops a paragraph style takes from a file (word processors allow 64).
constexpr int MaxRTFStyleTabs = MaxIniTabs;

// Lets a caller take part in matching text styles; nothing here sets one.
class TRVRTFStyleComparer {
public:
  virtual ~TRVRTFStyleComparer() = default;
  virtual bool AreMatched(const TCustomRVFontInfo& TextStyle, const TRVRTFCharProperties& RTFCharProps) = 0;
  virtual int SimilarityValue(const TCustomRVFontInfo& TextStyle, const TRVRTFCharProperties& RTFCharProps) = 0;
  virtual void AssignFromRTF(TCustomRVFontInfo& TextStyle, const TRVRTFCharProperties& RTFCharProps) = 0;
};

// The styles of one style sheet bucketed by a hash of what exact matching
// compares; styles are added to it as the sheet grows, so each lookup costs
// the styles of its bucket only.
struct TRVRTFExactIndex {
  std::unordered_map<std::size_t, std::vector<int>> Buckets;
  int Indexed = 0;
};

}  // namespace richtext
