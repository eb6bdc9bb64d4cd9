// Drawing image buffers on the canvases of the factory slot.
#include <algorithm>
#include <cmath>
#include <utility>

#include "imaging/ieBitmap.h"
#include "imaging/ieCanvas.h"
#include "imaging/ieProcess.h"

namespace imaging {
namespace {

// Set once by the start-up sequence, read afterwards.
TIECanvasFactory& Factory()
{
  static TIECanvasFactory factory;
  return factory;
}

// Picture (ie24RGB) and its alpha as one ie32RGB block with straight alpha.
bool MakeBlock(TIEBitmap& Picture, TIEBitmap& Block)
{
  if (!Block.Allocate(Picture.Width(), Picture.Height(), ie32RGB)) return false;
  TIEBitmap* alpha = Picture.AlphaChannelOpt();
  for (int y = 0; y < Picture.Height(); ++y) {
    const auto* in = reinterpret_cast<const TRGB*>(Picture.ScanLine(y));
    auto* out = reinterpret_cast<TRGBA*>(Block.ScanLine(y));
    for (int x = 0; x < Picture.Width(); ++x) out[x] = {in[x].b, in[x].g, in[x].r, 255};
    if (alpha) {
      const std::uint8_t* a = alpha->ScanLine(y);
      for (int x = 0; x < Picture.Width(); ++x) out[x].a = a[x];
    }
  }
  return true;
}

}  // namespace

void SetIECanvasFactory(TIECanvasFactory Value) { Factory() = std::move(Value); }

std::unique_ptr<TIECanvas> CreateIECanvas(TIEBitmap& Bitmap)
{
  return Factory() ? Factory()(Bitmap) : nullptr;
}

std::unique_ptr<TIECanvas> TIEBitmap::Canvas()
{
  if (FPixelFormat == ienull) SetPixelFormat(ie24RGB);
  if (FPixelFormat != ie24RGB && FPixelFormat != ie32RGB) return nullptr;
  return CreateIECanvas(*this);
}

void TIEBitmap::RenderToCanvasWithAlpha(TIECanvas& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                        int dxSrc, int dySrc, int Transparency, TResampleFilter Filter,
                                        TIERenderOperation, double Opacity)
{
  if (IsEmpty() || dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0) return;
  // StretchRectTo reads ie24RGB and ie1g pixels; others go through a copy.
  TIEBitmap converted;
  TIEBitmap* source = this;
  if (FPixelFormat != ie24RGB && FPixelFormat != ie1g) {
    converted.Assign(*this);
    converted.SetPixelFormat(ie24RGB);
    source = &converted;
  }
  TIEBitmap picture, block;
  if (!picture.Allocate(dxDst, dyDst, ie24RGB)) return;
  source->StretchRectTo(picture, 0, 0, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, Filter, Transparency, Opacity);
  if (!MakeBlock(picture, block)) return;
  Dest.DrawBlock(block, {xDst, yDst, xDst + dxDst, yDst + dyDst}, 1.0f);
}

void TIEBitmap::RenderToCanvas(TIECanvas& DestCanvas, int xDst, int yDst, int dxDst, int dyDst, TResampleFilter Filter,
                               double Gamma, TColor BackgroundColor)
{
  if (IsEmpty() || dxDst <= 0 || dyDst <= 0) return;
  if (FAlphaChannel && !FAlphaChannel->FFull && FPixelFormat == ie24RGB) {
    // The image's own colours become the picture blended onto the background.
    const TRGB bg = ColorToRGB(BackgroundColor);
    const auto onto = [](int c, int b, int a) { return static_cast<std::uint8_t>(b + ((c - b) * a >> 8)); };
    for (int y = 0; y < FHeight; ++y) {
      auto* row = reinterpret_cast<TRGB*>(GetRow(y));
      const std::uint8_t* a = FAlphaChannel->ScanLine(y);
      for (int x = 0; x < FWidth; ++x) row[x] = {onto(row[x].b, bg.b, a[x]), onto(row[x].g, bg.g, a[x]), onto(row[x].r, bg.r, a[x])};
      FreeRow(y);
    }
    Changed();
  }
  TIEBitmap colour, picture, block;
  TIEBitmap* source = this;
  if (FPixelFormat != ie24RGB) {
    colour.Allocate(FWidth, FHeight, ie24RGB);
    colour.CopyAndConvertFormat(*this);
    source = &colour;
  }
  if (!ResampleBitmap(*source, picture, dxDst, dyDst, Filter)) return;
  if (Gamma > 0 && Gamma != 1) {
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
      table[i] = static_cast<std::uint8_t>(std::clamp(std::lround(255 * std::pow(i / 255.0, 1 / Gamma)), 0L, 255L));
    for (int y = 0; y < picture.FHeight; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      for (std::int64_t i = 0; i < std::int64_t{picture.FWidth} * 3; ++i) row[i] = table[row[i]];
    }
    picture.UnmapWorkingRow();
  }
  picture.FAlphaChannel.reset();
  if (!MakeBlock(picture, block)) return;
  DestCanvas.DrawBlock(block, {xDst, yDst, xDst + dxDst, yDst + dyDst}, 1.0f);
}

void TIEBitmap::DrawToCanvas(TIECanvas& DestCanvas, int xDst, int yDst)
{
  RenderToCanvas(DestCanvas, xDst, yDst, FWidth, FHeight, rfNone, 0, clWhite);
}

}  // namespace imaging
