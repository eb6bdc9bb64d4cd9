#pragma once
// Text measuring for canvas tests until the font service exists: every
// character advances 8 px, scaled by the font's height over 16 and the
// caller's scale, so that widths are known exactly.
#include <algorithm>
#include <string_view>

namespace qvx::testing {

class TFixedAdvanceMeasure {
public:
  static constexpr float kAdvance = 8;

  // Width of the length characters from firstChar (1-based), clipped to the text.
  static float Measure(std::u16string_view s, float fontHeight, float scale, int firstChar, int length)
  {
    const int available = std::max(0, static_cast<int>(s.size()) - std::max(firstChar - 1, 0));
    const int count = std::clamp(length, 0, available);
    return static_cast<float>(count) * kAdvance * fontHeight / 16 * scale;
  }
};

}  // namespace qvx::testing
