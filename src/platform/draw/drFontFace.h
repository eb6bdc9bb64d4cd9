#pragma once
// One font face of our own: the font's bytes (read once, one buffer that
// FreeType, HarfBuzz and Qt all read), its names and metrics, a HarfBuzz font
// that shapes runs and QRawFonts over the same bytes that draw the shaped
// glyphs. Faces made from a document's bytes are private to whoever holds
// them: nothing is registered with Qt's font database, fontconfig or the
// system, and the bytes go with the last holder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QRawFont>

#include "Common/xTypes.h"
#include "html/base/htGraphics.h"

struct hb_font_t;

namespace html {
struct TFontLocation;
}

namespace qvx::draw {

using html::TPointF;

class TFontFace;

// Where the glyphs of one face begin in a shaped run; the stretch ends where
// the next one begins.
struct TFaceSpan {
  std::size_t FirstGlyph = 0;
  const TFontFace* Face = nullptr;
};

// A run after shaping, in pixels of the requested size; glyphs in visual order.
struct TShapedRun {
  std::vector<std::uint32_t> Glyphs;
  std::vector<float> Advances;
  std::vector<TPointF> Offsets;      // from the pen position, y downwards
  std::vector<std::uint32_t> Clusters;  // index of the first UTF-16 unit of each glyph
  // The faces that show the glyphs: the shaping face, and installed faces
  // where it lacks characters (fallback faces live as long as the process).
  std::vector<TFaceSpan> Faces;
  float Width = 0;
};

// The face that shows glyph i of the run.
const TFontFace& FaceOfGlyph(const TShapedRun& run, std::size_t i);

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
  // The installed face at the location, read once and shared while anyone holds it.
  static std::shared_ptr<const TFontFace> Installed(const html::TFontLocation& location);
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  const String& FamilyName() const { return FFamily; }
  bool Bold() const { return FBold; }
  bool Italic() const { return FItalic; }
  const TFaceMetrics& Metrics() const { return FMetrics; }
  // Whether the face maps the character to a glyph of its own.
  bool HasCharacter(char32_t c) const;
  // Shapes with the default features (kern, liga and clig off too in editor
  // mode), or with the features the options give. Characters the face lacks
  // are shaped with the installed face fontconfig offers for them.
  TShapedRun Shape(StringView text, float pixelSize, const TShapeOptions& options) const;
  // The bytes of the face's table with this tag (empty where it has none).
  QByteArray Table(std::uint32_t tag) const;
  // A raw font of this face at the size, for drawing glyph runs; the first
  // one starts the headless application (RequireGuiApplication).
  QRawFont RawFont(float pixelSize) const;

private:
  explicit TFontFace(QByteArray bytes);
  static std::shared_ptr<const TFontFace> Make(QByteArray bytes, int index);
  void Open(int index);
  // Appends the glyphs of text[start, start + length) shaped by this face;
  // answers their advance in design units.
  std::int64_t ShapeRange(StringView text, std::size_t start, std::size_t length, float pixelSize,
                          const TShapeOptions& options, TShapedRun& run) const;

  // The font's bytes, read by FreeType, HarfBuzz and every QRawFont made.
  QByteArray FBytes;
  hb_font_t* FShaper = nullptr;
  String FFamily;
  bool FBold = false;
  bool FItalic = false;
  TFaceMetrics FMetrics;
};

// The raw fonts one font draws with at its size: its face's and those of the
// fallback faces its runs use, each made once (making one parses the font).
class TRawFonts {
public:
  TRawFonts() = default;
  TRawFonts(std::shared_ptr<const TFontFace> face, float pixelSize);
  // The face at the size: the font's own or a fallback face.
  const QRawFont& Of(const TFontFace& face);

private:
  std::shared_ptr<const TFontFace> FFace;
  float FPixelSize = 0;
  std::optional<QRawFont> FMain;  // made when first drawn with
  std::vector<std::pair<const TFontFace*, QRawFont>> FFallbacks;
};

}  // namespace qvx::draw
