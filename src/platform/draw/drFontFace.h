#pragma once
// One font face of our own: the font's bytes, a FreeType face for its names
// and metrics, a HarfBuzz font that shapes runs and a QRawFont over the same
// bytes that draws the shaped glyphs. Faces made from a document's bytes are
// private to whoever holds them: nothing is registered with Qt's font
// database, fontconfig or the system, and the bytes go with the last holder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QRawFont>

#include "Common/xTypes.h"
#include "html/base/htGraphics.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct hb_font_t;

namespace qvx::draw {

using html::TPointF;

// A run after shaping, in pixels of the requested size; glyphs in visual order.
struct TShapedRun {
  std::vector<std::uint32_t> Glyphs;
  std::vector<float> Advances;
  std::vector<TPointF> Offsets;      // from the pen position, y downwards
  std::vector<std::uint32_t> Clusters;  // index of the first UTF-16 unit of each glyph
  float Width = 0;
};

// An OpenType feature and its value (0 off, 1 on, or an alternate's number).
struct TFontFeature {
  std::uint32_t Tag = 0;
  std::uint32_t Value = 0;
};

// The tag of four characters, first character in the high byte (HarfBuzz's order).
std::uint32_t FeatureTag(std::string_view tag);
// kern, liga, clig, calt, ccmp on; lnum, pnum, onum, tnum, locl off.
const std::vector<TFontFeature>& DefaultFontFeatures();

struct TShapeOptions {
  bool RTL = false;
  // Editing shows the characters as typed: no kerning and no ligatures.
  bool EditorMode = false;
  // When given, exactly these features in this order (an empty list leaves
  // the shaper's own defaults); EditorMode then changes nothing.
  const std::vector<TFontFeature>* Features = nullptr;
};

// Vertical metrics in font design units.
struct TFaceMetrics {
  int UnitsPerEm = 1000;
  int CellAscent = 0;   // the Windows ascent (OS/2), else the hhea ascender
  int CellDescent = 0;  // positive, below the baseline
  int LineSpacing = 0;  // ascender + descender + line gap of the hhea table
  bool FixedPitch = false;
};

class TFontFace {
public:
  // Raises html::EHtFontException when the bytes are no font FreeType reads.
  static std::shared_ptr<const TFontFace> FromBytes(TBytes bytes, int index = 0);
  static std::shared_ptr<const TFontFace> FromFile(const std::string& path, int index = 0);
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  const String& FamilyName() const { return FFamily; }
  bool Bold() const { return FBold; }
  bool Italic() const { return FItalic; }
  const TFaceMetrics& Metrics() const { return FMetrics; }
  // Shapes with the default features (kern, liga and clig off too in editor
  // mode), or with the features the options give.
  TShapedRun Shape(StringView text, float pixelSize, const TShapeOptions& options) const;
  // A raw font of this face at the size, for drawing glyph runs.
  QRawFont RawFont(float pixelSize) const;

private:
  explicit TFontFace(TBytes bytes);
  void Open(int index);

  // The font's bytes, read by FreeType, HarfBuzz and every QRawFont made.
  QByteArray FBytes;
  FT_LibraryRec_* FLibrary = nullptr;
  FT_FaceRec_* FFace = nullptr;
  hb_font_t* FShaper = nullptr;
  String FFamily;
  bool FBold = false;
  bool FItalic = false;
  TFaceMetrics FMetrics;
};

}  // namespace qvx::draw
