#pragma once
// Fonts of the screen canvas (THtCanvasDX): a font request realized on a face
// of our own with the screen canvas's rules (weight and width suffixes with
// their weights, fixed aliases, then fontconfig's substitute, so a request
// never fails for a missing family), and the fonts a document brings, which
// only that document's canvases see and which go with it.
#include <memory>
#include <unordered_map>
#include <vector>

#include <QRawFont>

#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htFontCollection.h"
#include "platform/draw/drFontFace.h"

namespace html {

using qvx::draw::TFontFace;
using qvx::draw::TFontFeature;

class THtDXFontCollection;

class THtFontDX : public THtFont {
public:
  // owner: the collection of the document the font is for (its fonts come
  // first), or none.
  THtFontDX(String family, float height, THtFontStyles style, String realName, const THtDXFontCollection* owner);

  const TFontFace& Face() const { return *FFace; }
  std::shared_ptr<const TFontFace> FaceRef() const { return FFace; }
  // The faces at the font height, made once.
  qvx::draw::TRawFonts& RawFonts() const { return FRawFonts; }
  // The features runs of this font are shaped with, none (the shaper's
  // defaults) unless the font has feature settings.
  const std::vector<TFontFeature>& Features() const { return FFeatures; }
  // Advance of the text at the font height with the font's features.
  float Measure(StringView text, bool rtl, bool editorMode) const;

  float Underline = 0;      // centre of the underline below the baseline
  float Strike = 0;         // strike-out position above the baseline
  float StrikeHeight = 0;   // strike-out thickness
  float LineSpacing = 0;    // extra spacing a layout adds: none
  int UnderlineHeight = 1;  // whole pixels, at least 1
  bool IsTimes = false;     // the family asked for starts with "times"

private:
  void MakeTextFormat(const THtDXFontCollection* owner);
  void Measure();

  std::shared_ptr<const TFontFace> FFace;
  mutable qvx::draw::TRawFonts FRawFonts;
  std::vector<TFontFeature> FFeatures;
  int FWeight = 400;
};

// Feature settings ("smcp", "kern=0", ...) ahead of the default features they
// do not name; settings "auto" and tags not of four characters are skipped.
// Empty when nothing is left, meaning the default features.
std::vector<TFontFeature> MakeTypography(const std::vector<String>& featureSettings);

// The fonts a document (or, shared, the process) adds beyond the installed
// ones, by name in any letter case; later fonts replace earlier ones of the
// same name, and equal bytes under two names share one face.
class THtDXFontCollection : public THtFontCollection {
public:
  explicit THtDXFontCollection(bool shared = false);
  // The process-wide collection, asked after a document's own.
  static THtDXFontCollection& Shared();

  // EHtFontException when the bytes are no font the faces read.
  void AddFontStream(const String& fontName, qvx::TStream& stream) override;
  void AddFontBytes(const String& fontName, TBytes bytes);
  std::shared_ptr<const TFontFace> HasFont(const String& fontName) const;
  bool HasCustomFonts() const { return !FFonts.empty(); }

private:
  struct TEntry {
    String FontName;
    std::shared_ptr<const TFontFace> Face;
    std::shared_ptr<const TBytes> Bytes;
  };
  std::unordered_map<String, TEntry> FFonts;  // by lower-cased name
};

}  // namespace html
