#pragma once
// Font fallback, the one place text is split by the face that shows it: the
// characters the chosen face has stay with it; every other character takes the
// first installed face fontconfig sorts after the family that has it. The
// drawing back-ends and the PDF writer shape each run with its own face.
#include <functional>
#include <optional>
#include <vector>

#include "html/fonts/htFontLookup.h"

namespace html {

using qvx::StringView;

// A run of text and its face: none for the chosen face, else the installed
// face that has the run's characters.
struct TFaceRun {
  std::size_t Start = 0;   // in UTF-16 units
  std::size_t Length = 0;
  std::optional<TFontLocation> Face;
};

// Whether the chosen face maps the character (a code point) to a glyph.
using TFaceCoverage = std::function<bool(char32_t)>;

// The runs of text in order, together covering it. Marks, joiners, variation
// selectors and control characters stay in the run before them, so a cluster
// is never torn between faces. A character no installed face has stays with
// the chosen face. Text the chosen face covers whole is one run, found without
// asking fontconfig.
std::vector<TFaceRun> SplitByFace(StringView text, const TFaceCoverage& covers, const String& family, bool bold,
                                  bool italic);

}  // namespace html
