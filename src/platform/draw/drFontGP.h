#pragma once
// Fonts of the anti-aliased canvas: a font request realized on a face of our
// own, and the private fonts a document brings (web and embedded fonts),
// which only that document's canvases see and which go with it.
#include <memory>
#include <string>
#include <unordered_map>

#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htFontCollection.h"
#include "platform/draw/drFontFace.h"

namespace html {

using qvx::draw::TFontFace;

// Faces added under names, looked up by name in any letter case.
class TGPPrivateFonts {
public:
  // A name already listed (any case) keeps its first face. Raises
  // EHtFontException when the file or the bytes are no usable font.
  void AddFont(const String& fontName, const std::string& fileName);
  void AddFontData(const String& fontName, TBytes fontData);
  std::shared_ptr<const TFontFace> GetFont(const String& fontName) const;

private:
  std::unordered_map<String, std::shared_ptr<const TFontFace>> FFonts;  // by lower-cased name
};

// The fonts of one document (or, shared, of the process) beyond the installed
// ones; its fonts are THtFontGP realized on its own faces first.
class THtGPFontCollection : public THtFontCollection {
public:
  explicit THtGPFontCollection(bool shared = false);
  // The process-wide collection, the second place a private family is looked for.
  static THtGPFontCollection& Shared();

  // A file added by name, without a custom-font record.
  void AddFontFile(const String& fontName, const String& fileName) override;
  // Raises EHtFontException when the bytes are no usable font; the bytes are
  // kept in the custom-font record while FKeepFontData is set.
  void AddFontStream(const String& fontName, qvx::TStream& stream) override;
  // The other's custom fonts that carry bytes and are not here yet.
  void AddFontsFrom(const THtFontCollection& source) override;
  std::shared_ptr<const TFontFace> GetPrivateFont(const String& fontName) const;

private:
  std::unique_ptr<TGPPrivateFonts> FPrivateFonts;  // made on the first added font
};

// The installed face of the family, weight and slant, read once and shared
// while any font uses it; none when fontconfig has no such family.
std::shared_ptr<const TFontFace> InstalledFace(const String& family, bool bold, bool italic);
// The family itself when it is installed (or aliased), else the one fontconfig
// puts in its place (for "Consolas", the system's monospace); the family
// unchanged when fontconfig finds nothing.
String InstalledFamilyFor(const String& family);

class THtFontGP : public THtFont {
public:
  // Realizes the font: a private face of the owner's or the shared
  // collection, else the installed family with a weight or width suffix taken
  // off, else Arial; raises EHtFontException "Invalid font parameter" when
  // none of them is there.
  THtFontGP(String family, float height, THtFontStyles style, String realName, const THtGPFontCollection* owner);
  // Bold or italic changes realize the font again.
  void SetStyle(THtFontStyles style) override;

  // Advance of the text at the font height.
  float Measure(StringView text, bool rtl, bool editorMode) const;
  const TFontFace& Face() const { return *FFace; }
  std::shared_ptr<const TFontFace> FaceRef() const { return FFace; }
  // The faces at the font height, made once per realization: parsing the
  // font for every run would cost more than drawing it.
  qvx::draw::TRawFonts& RawFonts() { return FRawFonts; }
  float InternalLeading = 0;

private:
  void Realize();
  void FindFace();

  const THtGPFontCollection* FOwner;
  std::shared_ptr<const TFontFace> FFace;
  qvx::draw::TRawFonts FRawFonts;
};

}  // namespace html
