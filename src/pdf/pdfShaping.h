#pragma once
// Shaping of complex text for the PDF canvas: ICU splits the text into
// bidirectional runs and script items and orders them visually, HarfBuzz shapes
// each item with the font file the PDF font embeds, so the glyph ids are that
// font's own.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pdf/pdfFontBytes.h"
#include "pdf/pdfTypes.h"

struct hb_font_t;

namespace pdf {

// A glyph the shaper chose and the characters of the text it stands for (the
// first glyph of a cluster carries the cluster's characters, the others none).
struct TPdfShapedGlyph {
  std::uint16_t Glyph = 0;
  std::size_t Start = 0, Length = 0;
};

class TPdfShaper {
public:
  // The face at the index of the file (0 for a file of one font).
  TPdfShaper(std::shared_ptr<const TFontBytes> fontFile, std::uint32_t face);
  ~TPdfShaper();
  TPdfShaper(const TPdfShaper&) = delete;
  TPdfShaper& operator=(const TPdfShaper&) = delete;

  // The glyphs to write, items in visual order, when the text is complex (an
  // item in a complex script, or running right to left); none for text the run
  // writer shows as well. Zero-width glyphs are left out unless they are marks.
  // rightToLeft makes the paragraph's base direction right to left.
  std::optional<std::vector<TPdfShapedGlyph>> Shape(StringView text, bool rightToLeft) const;

private:
  std::shared_ptr<const TFontBytes> FFile;  // HarfBuzz reads the font from these bytes
  hb_font_t* FFont = nullptr;
};

}  // namespace pdf
