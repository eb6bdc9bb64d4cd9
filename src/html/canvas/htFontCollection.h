#pragma once
// Fonts as the canvases share them: the per-canvas cache of font requests with
// a document's custom fonts, and the font service through which web fonts pass
// (the font library registers it at start-up).
#include <functional>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "html/base/htDictionary.h"
#include "html/canvas/htDrawObjects.h"

namespace html {

class THtBaseFont;  // the font library's description of a font cut out of a PDF file

// A downloaded or embedded font a collection holds.
struct THtCustomFont {
  String FontNameLower;
  String FontName;
  TBytes FontData;  // the font file, kept only when the collection keeps font data
};

// Makes a font of a back-end's class: family, height, style without underline
// and strike-out.
using THtFontFactory = std::function<std::unique_ptr<THtFont>(const String&, float, THtFontStyles)>;

class THtFontCollection {
public:
  THtFontCollection(THtFontFactory AFontClass, bool AShared);
  virtual ~THtFontCollection();
  THtFontCollection(const THtFontCollection&) = delete;
  THtFontCollection& operator=(const THtFontCollection&) = delete;

  // One font object per family (any case), height, weight and slant, and
  // feature settings: underline and strike-out only change the style the
  // object carries, which is always the style last asked for.
  THtFont& GetFont(const String& Family, THtFontStyles Style, const std::vector<String>& FeatureSettings, float Height);
  // Reads the file when it exists and hands it to AddFontStream.
  virtual void AddFontFile(const String& FontName, const String& FileName);
  // The base keeps nothing; back-ends register the font and remember it in FCustomFonts.
  virtual void AddFontStream(const String& FontName, qvx::TStream& Stream);
  virtual void AddFontsFrom(const THtFontCollection& Source);
  virtual TBytes GetFontData(const String& FontName) const;

  bool Shared() const { return FShared; }
  // The custom fonts held, in table order.
  std::vector<const THtCustomFont*> CustomFonts() const;
  bool FKeepFontData = false;

protected:
  THtObjectDictionary<std::unique_ptr<THtCustomFont>> FCustomFonts;

private:
  THtFontFactory FFontClass;
  bool FShared;
  THtObjectDictionary<std::unique_ptr<THtFont>> FFonts;
  // The last request and its font (the collection keeps every font it made).
  struct TLastRequest {
    String Family;
    float Height = 0;
    char16_t ShapeBits = 0;
    std::vector<String> FeatureSettings;
    THtFont* Font = nullptr;
  } FLast;
};

// Turns web fonts and fonts of imported documents into files the canvases load.
class IHtFontService {
public:
  virtual ~IHtFontService() = default;
  // The font bytes (sfnt) completed from the base font and saved as WOFF.
  virtual TBytes MakeWebFont(const TBytes& FontData, const THtBaseFont& BaseFont) = 0;
  // The WOFF bytes saved as an sfnt, its family renamed when Family is not empty.
  virtual TBytes UnpackWebFont(const TBytes& WOFFData, const String& Family) = 0;
};

// The font service of all canvases; a later registration replaces the earlier one.
void RegisterFontService(std::shared_ptr<IHtFontService> AFontService);
// The registered service; null when none was registered.
std::shared_ptr<IHtFontService> FontService();

}  // namespace html
