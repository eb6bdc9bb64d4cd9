#include "platform/draw/drIECanvas.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstring>

#include "html/canvas/htDrawObjects.h"
#include "imaging/ieBitmap.h"
#include "platform/draw/drCanvasGP.h"
#include "platform/draw/drObjectsGP.h"

namespace qvx::draw {
namespace {

// 0x00BBGGRR to the engine's opaque 0xAARRGGBB.
std::uint32_t ToArgb(imaging::TColor c)
{
  return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

html::TRectF ToRectF(const qvx::TRect& r)
{
  return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right), static_cast<float>(r.Bottom)};
}

}  // namespace

void TIECanvasOverHt::SetPen(imaging::TColor Color, float Width)
{
  FPenColor = ToArgb(Color);
  FPenWidth = std::max(Width, 0.0f);
}

void TIECanvasOverHt::SetBrush(imaging::TColor Color, bool Solid)
{
  FBrushColor = ToArgb(Color);
  FFill = Solid;
}

void TIECanvasOverHt::SetFont(const imaging::TIEFontSpec& Font, imaging::TColor Color)
{
  html::THtFontStyles style;
  if (Font.Weight >= 700) style.Include(html::hfsBold);
  if (Font.Italic) style.Include(html::hfsItalic);
  if (Font.Underline) style.Include(html::hfsUnderline);
  if (Font.StrikeOut) style.Include(html::hfsStrikeOut);
  const float height = static_cast<float>(Font.Height < 0 ? -Font.Height : Font.Height);
  FFont = FCanvas.CreateFont(Font.FaceName, std::max(height, 1.0f), style);
  FTextColor = ToArgb(Color);
}

void TIECanvasOverHt::Line(int x1, int y1, int x2, int y2)
{
  if (FPenWidth <= 0) return;
  FCanvas.DrawLine(FCanvas.GetPen(FPenColor, FPenWidth), static_cast<float>(x1), static_cast<float>(y1),
                   static_cast<float>(x2), static_cast<float>(y2));
}

void TIECanvasOverHt::Polyline(std::span<const qvx::TPoint> Points)
{
  for (std::size_t i = 1; i < Points.size(); ++i) Line(Points[i - 1].X, Points[i - 1].Y, Points[i].X, Points[i].Y);
}

void TIECanvasOverHt::Rectangle(const qvx::TRect& Box)
{
  const auto w = static_cast<float>(Box.Right - Box.Left), h = static_cast<float>(Box.Bottom - Box.Top);
  if (FFill) FCanvas.FillRectangle(FCanvas.GetBrush(FBrushColor), static_cast<float>(Box.Left), static_cast<float>(Box.Top), w, h);
  if (FPenWidth > 0) FCanvas.DrawRectangle(FCanvas.GetPen(FPenColor, FPenWidth), static_cast<float>(Box.Left), static_cast<float>(Box.Top), w, h);
}

void TIECanvasOverHt::Ellipse(const qvx::TRect& Box)
{
  const auto w = static_cast<float>(Box.Right - Box.Left), h = static_cast<float>(Box.Bottom - Box.Top);
  if (FFill) FCanvas.FillEllipse(FCanvas.GetBrush(FBrushColor), static_cast<float>(Box.Left), static_cast<float>(Box.Top), w, h);
  if (FPenWidth > 0) FCanvas.DrawEllipse(FCanvas.GetPen(FPenColor, FPenWidth), static_cast<float>(Box.Left), static_cast<float>(Box.Top), w, h);
}

void TIECanvasOverHt::TextInBox(const qvx::String& Text, const qvx::TRect& Box)
{
  if (!FFont) SetFont({}, 0);
  html::THtTextStyle style;
  style.Color = FTextColor;
  FCanvas.DrawString(Text, ToRectF(Box), *FFont, style, 1, -1);
}

void TIECanvasOverHt::DrawBlock(imaging::TIEBitmap& Block, const qvx::TRect& Dest, float Opacity)
{
  if (Block.PixelFormat() != imaging::ie32RGB || Block.IsEmpty()) return;
  QImage picture(Block.Width(), Block.Height(), QImage::Format_ARGB32);
  for (int y = 0; y < Block.Height(); ++y) {
    const auto* in = reinterpret_cast<const imaging::TRGBA*>(Block.ScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < Block.Width(); ++x) out[x] = qRgba(in[x].r, in[x].g, in[x].b, in[x].a);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return;
  auto image = FCanvas.CreateImage();
  image->LoadFromBytes(html::TBytes(png.begin(), png.end()));
  FCanvas.DrawImage(*image, ToRectF(Dest), Opacity);
  FPictures.push_back(std::move(image));
}

namespace {

// The parts the buffer canvas needs before its base is built.
struct TBufferParts {
  explicit TBufferParts(int Width, int Height) : Bitmap(Width, Height) {}
  html::THtCanvasGP Canvas;
  html::THtBitmapGP Bitmap;
  html::THtCanvasScene Scene;
};

class TBufferCanvas : private TBufferParts, public TIECanvasOverHt {
public:
  explicit TBufferCanvas(imaging::TIEBitmap& Target)
      : TBufferParts(Target.Width(), Target.Height()), TIECanvasOverHt(TBufferParts::Canvas), FTarget(Target)
  {
    const bool colour = Target.PixelFormat() == imaging::ie24RGB;
    for (int y = 0; y < Target.Height(); ++y) {
      const std::uint8_t* in = Target.ScanLine(y);
      auto* out = reinterpret_cast<QRgb*>(Bitmap.Image().scanLine(y));
      for (int x = 0; x < Target.Width(); ++x, in += colour ? 3 : 4) out[x] = qRgb(in[2], in[1], in[0]);
    }
    Scene.Init({0, 0, Target.Width(), Target.Height()}, &Bitmap);
    TBufferParts::Canvas.BeginScene(Scene);
  }
  TBufferCanvas(const TBufferCanvas&) = delete;
  TBufferCanvas& operator=(const TBufferCanvas&) = delete;

  ~TBufferCanvas() override
  {
    TBufferParts::Canvas.EndScene();
    // The picture started opaque and stays so: premultiplied is the colour.
    const bool colour = FTarget.PixelFormat() == imaging::ie24RGB;
    for (int y = 0; y < FTarget.Height(); ++y) {
      std::uint8_t* out = FTarget.GetRow(y);
      const auto* in = reinterpret_cast<const QRgb*>(Bitmap.Image().constScanLine(y));
      for (int x = 0; x < FTarget.Width(); ++x, out += colour ? 3 : 4) {
        out[0] = static_cast<std::uint8_t>(qBlue(in[x]));
        out[1] = static_cast<std::uint8_t>(qGreen(in[x]));
        out[2] = static_cast<std::uint8_t>(qRed(in[x]));
      }
      FTarget.FreeRow(y);
    }
    FTarget.Changed();
  }

private:
  imaging::TIEBitmap& FTarget;
};

}  // namespace

std::unique_ptr<TIECanvasOverHt> CreateBufferCanvas(imaging::TIEBitmap& Bitmap)
{
  if ((Bitmap.PixelFormat() != imaging::ie24RGB && Bitmap.PixelFormat() != imaging::ie32RGB) || Bitmap.IsEmpty())
    return nullptr;
  return std::make_unique<TBufferCanvas>(Bitmap);
}

void InstallImagingCanvas()
{
  imaging::SetIECanvasFactory([](imaging::TIEBitmap& Bitmap) -> std::unique_ptr<imaging::TIECanvas> {
    return CreateBufferCanvas(Bitmap);
  });
}

}  // namespace qvx::draw
