#pragma once
// Fonts of the plain canvas: every metric and advance is taken from the face
// at a 1000-pixel em in whole pixels and scaled by the font height, so runs
// advance in steps of a thousandth of the em. A document's fonts are found by
// the family name inside the font, as an installed font would be.
#include <memory>
#include <vector>

#include "html/canvas/htFontCollection.h"
#include "platform/draw/drFontGP.h"

namespace html {

// The fonts of one document (or, shared, of the process) beyond the installed ones.
class THtFontCollectionGDI : public THtFontCollection {
public:
  explicit THtFontCollectionGDI(bool shared = false);
  // The process-wide collection, searched after a document's own.
  static THtFontCollectionGDI& Shared();

  // A missing or unreadable file is ignored.
  void AddFontFile(const String& fontName, const String& fileName) override;
  // Raises EHtFontException when the bytes are no usable font; the name is not used.
  void AddFontStream(const String& fontName, qvx::TStream& stream) override;
  // The added face whose family is the name (any case); none when there is none.
  std::shared_ptr<const TFontFace> FindFamily(const String& family) const;

private:
  std::vector<std::shared_ptr<const TFontFace>> FFaces;
};

class THtFontGDI : public THtFont {
public:
  // Realizes the font: a face of the owner's or the shared collection named
  // by the family, else the installed family, else Arial; raises
  // EHtFontException "Invalid font parameter" when none of them is there.
  THtFontGDI(String family, float height, THtFontStyles style, String realName, const THtFontCollectionGDI* owner);
  // Bold or italic changes draw with the other cut; the metrics stay.
  void SetStyle(THtFontStyles style) override;

  // Advance at the font height: whole advances of the 1000-pixel em, scaled.
  float Measure(StringView text, bool rtl, bool editorMode) const;
  // The advances of the shaped run in 1000-pixel em units, whole numbers.
  qvx::draw::TShapedRun Place(StringView text, bool rtl, bool editorMode) const;
  const TFontFace& Face() const { return *FFace; }
  qvx::draw::TRawFonts& RawFonts() { return FRawFonts; }

private:
  void FindFace();
  void Measure();

  const THtFontCollectionGDI* FOwner;
  std::shared_ptr<const TFontFace> FFace;
  qvx::draw::TRawFonts FRawFonts;
};

// The family the plain canvas asks for: its own name for the solid cut of
// one icon font, then the generic CSS names.
void DecodeFamilyGDI(String& family);

}  // namespace html
