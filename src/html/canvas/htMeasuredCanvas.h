#pragma once
// The base of canvases that draw no pixels of their own (the recording
// canvas, the SVG canvas): a measuring canvas given at creation measures text,
// answers the font and hit-test queries and makes every drawing object, so
// that layout on such a canvas equals layout on the measuring one.
#include <memory>
#include <vector>

#include "html/canvas/htCanvas.h"

namespace html {

class THtMeasuredCanvas : public THtCanvas {
public:
  // refCanvas must be given.
  explicit THtMeasuredCanvas(std::shared_ptr<THtCanvas> refCanvas);

  THtCanvas& RefCanvas() const { return *FRefCanvas; }

  std::unique_ptr<THtBrush> CreateBrush(std::uint32_t color) const override;
  std::unique_ptr<THtPen> CreatePen(std::uint32_t color, float width) const override;
  std::unique_ptr<THtFont> CreateFont(const String& family, float height, THtFontStyles style) const override;
  std::unique_ptr<THtPath> CreatePath(bool forClip) const override;
  std::unique_ptr<THtImage> CreateImage() const override;
  std::unique_ptr<THtCanvasBitmap> CreateBitmap(int width, int height) const override;
  void UseFontCollection(THtFontCollection* fonts) override { FRefCanvas->UseFontCollection(fonts); }
  THtFontCollection* SharedFontCollection() const override { return FRefCanvas->SharedFontCollection(); }
  std::unique_ptr<THtFontCollection> CreateFontCollection() const override
  {
    return FRefCanvas->CreateFontCollection();
  }
  THtFontNameSet& AllFonts() override;
  void GetFonts(std::vector<String>& list) override;
  bool HasFont(const String& fontName) override;
  float MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float scale, int firstChar,
                      int length) override;
  bool PointInPath(float x, float y, const THtPath& path) override;
  bool PointOnPath(float x, float y, const THtPath& path, float w) override;

private:
  std::shared_ptr<THtCanvas> FRefCanvas;
};

}  // namespace html
