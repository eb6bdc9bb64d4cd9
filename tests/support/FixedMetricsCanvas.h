#pragma once
// A canvas with fixed metrics for layout and painting tests: every character
// advances 8 px (scaled by the font's height over 16 and the caller's scale),
// every font has an ascent of 0.8 and a descent of 0.2 of its height, images
// know their size when their bytes begin like a PNG's, and every drawing call
// is logged as a line of text. Documents reach it only through its canvas
// class (TFixedMetricsCanvas::Class()), as they reach any canvas.
#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "html/canvas/htCanvasClass.h"
#include "html/canvas/htMetaCanvas.h"
#include "support/FixedAdvanceMeasure.h"

namespace qvx::testing {

// The drawing calls of all fixed-metrics canvases of one test.
struct TDrawLog {
  std::vector<std::string> Calls;

  void Clear() { Calls.clear(); }
  // The calls as one text, one per line.
  std::string Text() const
  {
    std::string res;
    for (const std::string& call : Calls) res += call + "\n";
    return res;
  }
};

// Decodes only a PNG's size from its header, which is all layout needs.
class TFixedMetricsImage : public html::THtImage {
public:
  void LoadFromBytes(const TBytes& bytes) override
  {
    html::THtImage::LoadFromBytes(bytes);
    FValid = ImageType == html::itPNG && bytes.size() >= 24;
    if (!FValid) return;
    const auto at = [&bytes](std::size_t i) {
      return static_cast<int>(bytes[i] << 24 | bytes[i + 1] << 16 | bytes[i + 2] << 8 | bytes[i + 3]);
    };
    Width = at(16);
    Height = at(20);
  }

  // The signature and header chunk of a PNG of that size (no pixel data).
  static std::string PngHeader(int width, int height)
  {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const int v : {width, height})
      for (const int shift : {24, 16, 8, 0}) png += static_cast<char>(v >> shift & 0xFF);
    png += std::string("\x08\x06\0\0\0", 5);
    return png;
  }
};

// Logs the ranges set on it when it is drawn.
class TFixedTextObject : public html::THtTextObject {
public:
  explicit TFixedTextObject(String text) : Text(std::move(text)) {}
  void SetColor(std::uint32_t color, int firstChar, int length) override
  {
    Ranges += " color " + std::to_string(firstChar) + "+" + std::to_string(length);
    (void)color;
  }
  void SetStyle(html::THtFontStyles style, int firstChar, int length, std::uint32_t, html::TCSSTextDecorationStyle) override
  {
    Ranges += std::string(" style ") + (style.Has(html::hfsUnderline) ? "underline " : "") + std::to_string(firstChar) +
              "+" + std::to_string(length);
  }
  void SetAlignment(html::THAlign) override {}

  String Text;
  std::string Ranges;
};

class TFixedMetricsCanvas : public html::THtCanvas {
public:
  explicit TFixedMetricsCanvas(bool textLayouts = false) : FTextLayouts(textLayouts) {}
  static constexpr float kAdvance = TFixedAdvanceMeasure::kAdvance;
  static constexpr float kAscent = 0.8f;   // of the font height
  static constexpr float kDescent = 0.2f;  // of the font height

  // The log every canvas of the class writes to.
  static TDrawLog& Log()
  {
    static TDrawLog log;
    return log;
  }
  static const html::THtCanvasClass& Class()
  {
    static const html::THtCanvasClass canvasClass([] { return std::make_unique<TFixedMetricsCanvas>(); });
    return canvasClass;
  }
  // Records pages, measured by this canvas.
  static const html::THtCanvasClass& RecordingClass()
  {
    static const html::THtCanvasClass canvasClass(
        [] { return std::make_unique<html::THtMetaCanvas>(std::make_shared<TFixedMetricsCanvas>()); });
    return canvasClass;
  }
  // The same canvas with text layouts: joined runs arrive as text objects.
  static const html::THtCanvasClass& LayoutClass()
  {
    static const html::THtCanvasClass canvasClass([] { return std::make_unique<TFixedMetricsCanvas>(true); });
    return canvasClass;
  }

  html::THtCanvasFlags GetFlags() const override
  {
    if (FTextLayouts) return {html::hcfCacheTextWidth, html::hcfSupportsTextLayouts};
    return {html::hcfCacheTextWidth};
  }
  std::unique_ptr<html::THtTextObject> CreateTextObject(StringView s, html::THtFont&, const html::THtTextStyle&,
                                                        const html::TRectF&, int firstChar, int length) override
  {
    return std::make_unique<TFixedTextObject>(String(s.substr(std::size_t(firstChar - 1), std::size_t(length))));
  }
  void DrawTextObject(html::THtTextObject& textObject, const html::TRectF& r, html::THtFont&) override
  {
    auto& object = static_cast<TFixedTextObject&>(textObject);
    Record("text object \"" + qvx::StringToUtf8(object.Text) + "\" at " + Rect(r) + object.Ranges +
           (object.Ellipsis ? " ellipsis" : ""));
  }
  void DrawTextShadow(StringView s, const html::TRectF& r, const html::THtTextStyle&, html::THtFont&, float hOffset,
                      float vOffset, float, std::uint32_t shadowColor) override
  {
    Record("text shadow \"" + qvx::StringToUtf8(s) + "\" at " + Rect(r) + " offset " + Num(hOffset) + "," +
           Num(vOffset) + " color " + Hex(shadowColor));
  }
  void DrawWavyLine(float x1, float y1, float x2, float y2, html::THtPen& pen) override
  {
    Record("wavy (" + Num(x1) + "," + Num(y1) + ")-(" + Num(x2) + "," + Num(y2) + ") color " + Hex(pen.GetColor()));
  }
  html::THtFontCollection* SharedFontCollection() const override
  {
    static html::THtFontCollection shared(&MakeFont, true);
    return &shared;
  }
  std::unique_ptr<html::THtFontCollection> CreateFontCollection() const override
  {
    return std::make_unique<html::THtFontCollection>(&MakeFont, false);
  }
  std::unique_ptr<html::THtFont> CreateFont(const String& family, float height, html::THtFontStyles style) const override
  {
    return MakeFont(family, height, style);
  }
  html::THtFontNameSet& AllFonts() override { return FFonts; }
  std::unique_ptr<html::THtImage> CreateImage() const override { return std::make_unique<TFixedMetricsImage>(); }

  float MeasureString(StringView s, html::THtFont& font, const html::THtTextStyle&, float scale, int firstChar,
                      int length) override
  {
    // A negative length measures the rest of the text.
    const int count = length < 0 ? static_cast<int>(s.size()) : length;
    return TFixedAdvanceMeasure::Measure(s, font.Height(), scale, firstChar, count);
  }
  void DrawString(StringView s, const html::TRectF& r, html::THtFont&, const html::THtTextStyle& style, int firstChar,
                  int length) override
  {
    const auto from = static_cast<std::size_t>(std::max(firstChar - 1, 0));
    const StringView part = from < s.size() ? s.substr(from, length < 0 ? StringView::npos : std::size_t(length)) : StringView();
    Record("text \"" + qvx::StringToUtf8(part) + "\" at " + Rect(r) + " color " + Hex(style.Color));
  }
  void DrawStringEx(StringView s, const html::TRectF& r, html::THtFont&, const html::THtTextStyle&,
                    std::span<const float> spacing, html::THtBrush* fill, html::THtPen* stroke, int firstChar,
                    int length) override
  {
    const auto from = static_cast<std::size_t>(std::max(firstChar - 1, 0));
    const StringView part = from < s.size() ? s.substr(from, length < 0 ? StringView::npos : std::size_t(length)) : StringView();
    Record("text ex \"" + qvx::StringToUtf8(part) + "\" at " + Rect(r) + " spacing " + std::to_string(spacing.size()) +
           (fill ? " fill " + Hex(fill->GetColor()) + Gradient(*fill) : "") +
           (stroke ? " stroke " + Hex(stroke->GetColor()) : ""));
  }
  void DrawPath(html::THtPen& pen, const html::THtPath& path) override
  {
    Record("stroke " + qvx::StringToUtf8(path.AsString()) + " width " + Num(pen.GetWidth()) + " color " +
           Hex(pen.GetColor()));
  }
  void FillPath(html::THtBrush& brush, const html::THtPath& path) override
  {
    Record("fill " + qvx::StringToUtf8(path.AsString()) + " color " + Hex(brush.GetColor()) + Gradient(brush));
  }
  void FillRectangle(html::THtBrush& brush, float x, float y, float w, float h) override
  {
    Record("fill rect " + Rect({x, y, x + w, y + h}) + " color " + Hex(brush.GetColor()));
  }
  void DrawImage(const html::THtImage&, const html::TRectF& r, float opacity) override
  {
    Record("image at " + Rect(r) + " opacity " + Num(opacity));
  }
  void DrawLine(html::THtPen& pen, float x1, float y1, float x2, float y2) override
  {
    Record("line (" + Num(x1) + "," + Num(y1) + ")-(" + Num(x2) + "," + Num(y2) + ") width " + Num(pen.GetWidth()) +
           " color " + Hex(pen.GetColor()) + PenStyle(pen));
  }
  void DrawRectangle(html::THtPen& pen, float x, float y, float w, float h) override
  {
    Record("rectangle " + Rect({x, y, x + w, y + h}) + " width " + Num(pen.GetWidth()) + " color " +
           Hex(pen.GetColor()) + PenStyle(pen));
  }
  void RoundRect(html::THtPen& pen, const html::TRectF& r, float radiusX, float radiusY) override
  {
    Record("round rect " + Rect(r) + " radius " + Num(radiusX) + "," + Num(radiusY) + " width " +
           Num(pen.GetWidth()) + " color " + Hex(pen.GetColor()) + PenStyle(pen));
  }
  void FillRoundRect(html::THtBrush& brush, const html::TRectF& r, float radiusX, float radiusY) override
  {
    Record("fill round rect " + Rect(r) + " radius " + Num(radiusX) + "," + Num(radiusY) + " color " +
           Hex(brush.GetColor()));
  }
  void DrawEllipse(html::THtPen& pen, float x, float y, float w, float h) override
  {
    Record("ellipse " + Rect({x, y, x + w, y + h}) + " width " + Num(pen.GetWidth()) + " color " + Hex(pen.GetColor()));
  }
  void DrawArc(html::THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle) override
  {
    Record("arc " + Rect({x, y, x + w, y + h}) + " from " + Num(startAngle) + " sweep " + Num(sweepAngle) + " color " +
           Hex(pen.GetColor()));
  }
  void FillEllipse(html::THtBrush& brush, float x, float y, float w, float h) override
  {
    Record("fill ellipse " + Rect({x, y, x + w, y + h}) + " color " + Hex(brush.GetColor()));
  }
  void DrawShadow(const html::THtPath* path, const html::THtShadowProps& props) override
  {
    Record("shadow " + Rect(props.R) + (props.Inset ? " inset" : "") + (path ? " path" : ""));
  }
  void Clear(std::uint32_t color) override { Record("clear " + Hex(color)); }
  void DrawCheck(const html::TRectF& r, int, bool checked, bool, bool, bool disabled) override
  {
    Record("check at " + Rect(r) + (checked ? " checked" : "") + (disabled ? " disabled" : ""));
  }
  void DrawRadio(const html::TRectF& r, int, bool checked, bool, bool, bool disabled) override
  {
    Record("radio at " + Rect(r) + (checked ? " checked" : "") + (disabled ? " disabled" : ""));
  }
  void DrawButton(const html::TRectF& r, int, bool, bool, bool, bool) override { Record("button at " + Rect(r)); }
  void IntersectClip(const html::THtPath& path) override { Record("clip " + qvx::StringToUtf8(path.AsString())); }
  using html::THtCanvas::IntersectClip;
  using html::THtCanvas::DrawRectangle;
  using html::THtCanvas::FillRectangle;

  static void Record(std::string call) { Log().Calls.push_back(std::move(call)); }
  static std::string Num(float v) { return qvx::StringToUtf8(html::FloatToStrDecimals(v, 2)); }
  static std::string Rect(const html::TRectF& r)
  {
    return "(" + Num(r.Left) + "," + Num(r.Top) + "," + Num(r.Right) + "," + Num(r.Bottom) + ")";
  }
  // A gradient brush: its centre and radius, or its angle, then the stops.
  static std::string Gradient(const html::THtBrush& brush)
  {
    std::string text;
    if (brush.Kind == html::hbSolid) return text;
    if (brush.Radius > 0)
      text = " radial (" + Num(brush.CX) + "," + Num(brush.CY) + ") radius " + Num(brush.Radius);
    else
      text = " linear " + Num(brush.Angle);
    text += " stops";
    for (const float p : brush.GradientPositions) text += " " + Num(p);
    return text;
  }
  static std::string PenStyle(const html::THtPen& pen)
  {
    switch (pen.GetStyle()) {
      case html::hpsDash:
        return " dash";
      case html::hpsDot:
        return " dot";
      default:
        return "";
    }
  }
  static std::string Hex(std::uint32_t color)
  {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", color);
    return text;
  }

private:
  static std::unique_ptr<html::THtFont> MakeFont(const String& family, float height, html::THtFontStyles style)
  {
    auto font = std::make_unique<html::THtFont>(family, height, style, family);
    font->Ascent = height * kAscent;
    font->Descent = height * kDescent;
    font->LineHeight = height;
    font->SpaceWidth = kAdvance * height / 16;
    font->MinCharWidth = font->SpaceWidth;
    font->FixedCharWidth = font->SpaceWidth;
    font->Fixed = true;
    return font;
  }

  html::THtFontNameSet FFonts;
  bool FTextLayouts;
};

}  // namespace qvx::testing
