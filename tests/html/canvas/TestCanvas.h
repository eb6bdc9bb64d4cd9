#pragma once
// A canvas for the tests: it draws into plain 32-bit bitmaps only as far as
// the tests need (fills of bitmaps, blur through the engine's shadow blur)
// and records every drawing call as a line of text.
#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/base/htBitmap.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "support/FixedAdvanceMeasure.h"

namespace qvx::testing {

using namespace html;

inline std::string Num(float v)
{
  return qvx::StringToUtf8(FloatToStrDecimals(v, 2));
}

inline std::string RectText(const TRectF& r)
{
  return "(" + Num(r.Left) + "," + Num(r.Top) + "," + Num(r.Right) + "," + Num(r.Bottom) + ")";
}

class TTestBitmap : public THtCanvasBitmap, public THtDrawTarget {
public:
  TTestBitmap(int width, int height) : Pixels(width, height, pf32bit) {}
  int GetWidth() const override { return Pixels.Width(); }
  int GetHeight() const override { return Pixels.Height(); }
  THtDrawTarget* GetCanvas() override { return this; }
  void FillRect(const TRect& r, std::uint32_t color) override { FillBitmapRect(Pixels, r, color); }
  void DrawOnCanvas(THtDrawTarget&, const TRectF&, std::uint8_t, bool) override {}
  void SetSize(int width, int height) override { Pixels = html::THtBitmap(width, height, pf32bit); }

  html::THtBitmap Pixels;
};

// What all canvases of one test share: the call log and the counters.
struct TTestLog {
  std::vector<std::string> Calls;
  int Blurs = 0;
  int CanvasesMade = 0;
};

class TTestCanvas : public THtCanvas {
public:
  explicit TTestCanvas(std::shared_ptr<TTestLog> log = std::make_shared<TTestLog>()) : Log(std::move(log)) {}

  THtFontNameSet& AllFonts() override { return Fonts; }
  void GetFonts(std::vector<String>& list) override { list = Installed; }
  float MeasureString(StringView s, THtFont& font, const THtTextStyle&, float scale, int firstChar,
                      int length) override
  {
    return TFixedAdvanceMeasure::Measure(s, font.Height(), scale, firstChar, length);
  }
  void DrawString(StringView s, const TRectF& r, THtFont&, const THtTextStyle& style, int firstChar,
                  int length) override
  {
    Record("text " + qvx::StringToUtf8(s.substr(static_cast<std::size_t>(firstChar - 1),
                                                 static_cast<std::size_t>(length))) +
           " " + RectText(r) + " color " + std::to_string(style.Color));
  }
  void DrawPath(THtPen& pen, const THtPath& path) override
  {
    Record("stroke " + qvx::StringToUtf8(path.AsString()) + " width " + Num(pen.GetWidth()));
  }
  void FillPath(THtBrush& brush, const THtPath& path) override
  {
    Record("fill " + qvx::StringToUtf8(path.AsString()) + " color " + std::to_string(brush.GetColor()));
  }
  void SetCompositingMode(bool modeOver) override
  {
    ModeOver = modeOver;
    Record(modeOver ? "mode over" : "mode copy");
  }
  void IntersectClip(const TRectF& r) override { Record("clip " + RectText(r)); }
  std::unique_ptr<THtCanvasBitmap> CreateBitmap(int width, int height) const override
  {
    return std::make_unique<TTestBitmap>(width, height);
  }
  std::unique_ptr<THtCanvas> CreateCanvas() const override
  {
    ++Log->CanvasesMade;
    return std::make_unique<TTestCanvas>(Log);
  }
  void BlurRect(const TRectF& r, const THtPath*, float blurRadius) override
  {
    ++Log->Blurs;
    auto* bitmap = dynamic_cast<TTestBitmap*>(Scene.Canvas);
    if (bitmap && blurRadius > 0.1f)
      BlurBitmapPass(bitmap->Pixels, MakeGaussianKernel(blurRadius), RectFToRect(r), {-1, -1, -1, -1});
  }
  void DrawBitmap(THtCanvasBitmap&, const TRectF& destR, const TRect& srcR, float opacity) override
  {
    Record("bitmap " + RectText(destR) + " from " + RectText(RectToRectF(srcR)) + " opacity " + Num(opacity));
  }
  void DrawImage(const THtImage& image, const TRectF& r, float opacity) override
  {
    if (image.Drawing)
      THtCanvas::DrawImage(image, r, opacity);
    else
      Record("image " + RectText(r));
  }

  // Begins a scene (without a bitmap) that shows the device rectangle.
  void ShowOnly(const TRect& clip)
  {
    THtCanvasScene scene;
    scene.Init(clip, nullptr);
    BeginScene(scene);
  }

  void Record(std::string call) { Log->Calls.push_back(std::move(call)); }
  // Calls as one text, one per line.
  std::string Calls() const
  {
    std::string res;
    for (const std::string& call : Log->Calls) res += call + "\n";
    return res;
  }

  std::shared_ptr<TTestLog> Log;
  THtFontNameSet Fonts;
  std::vector<String> Installed;
  bool ModeOver = true;
};

}  // namespace qvx::testing
