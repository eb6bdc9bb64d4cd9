#include "imaging/ieGIF.h"

#include <algorithm>
#include <span>
#include <string>

#include "imaging/ieBitmap.h"
#include "imaging/ieGIFLib.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

void Report(TProgressRec& Progress, int Percent)
{
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, Percent);
}

void Abort(TProgressRec& Progress)
{
  if (Progress.Aborting) *Progress.Aborting = true;
}

bool Aborting(const TProgressRec& Progress)
{
  return Progress.Aborting && *Progress.Aborting;
}

void TakeScreen(const TGIFContent& c, TIOParams& p)
{
  p.GIF_Version = c.Version;
  p.GIF_WinWidth = c.ScreenWidth;
  p.GIF_WinHeight = c.ScreenHeight;
  p.GIF_Ratio = c.AspectByte;
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  p.SetDpiX(g.DefaultDPIX);
  p.SetDpiY(g.DefaultDPIY);
  p.SamplesPerPixel = 1;
  if (c.BackgroundIndex < static_cast<int>(c.GlobalPalette.size()))
    p.GIF_Background = c.GlobalPalette[static_cast<std::size_t>(c.BackgroundIndex)];
  p.GIF_Comments.insert(p.GIF_Comments.end(), c.Comments.begin(), c.Comments.end());
}

void TakeFrame(const TGIFFrame& f, TIOParams& p)
{
  const TGIFControl& control = f.Control;
  if (control.Present && control.TransparentIndex < static_cast<int>(f.Palette.size()))
    p.GIF_TranspColor = f.Palette[static_cast<std::size_t>(control.TransparentIndex)];
  p.GIF_XPos = f.Left;
  p.GIF_YPos = f.Top;
  p.Width = p.OriginalWidth = f.Width;
  p.Height = p.OriginalHeight = f.Height;
  p.GIF_DelayTime = control.DelayTime;
  p.GIF_FlagTranspColor = control.HasTransparency();
  p.GIF_Interlaced = f.Interlaced;
  // Disposal values 4 to 7 are kept as they are.
  p.GIF_Action = static_cast<TIEGIFAction>(control.Disposal());
  p.BitsPerSample = std::max(f.PaletteBits, 1);
  std::vector<TRGB> palette = f.Palette;
  palette.resize(std::size_t{1} << p.BitsPerSample);
  p.SetColorMap(std::move(palette));
}

// The buffer's form: black and white 1 bit, the palette kept, or 24 bits.
void FillBitmap(const TGIFFrame& f, const TIOParams& p, TIEBitmap& Bitmap)
{
  const TRGB black{0, 0, 0}, white{255, 255, 255};
  const TRGB* map = p.ColorMap();
  const int colours = p.ColorMapCount();
  const std::size_t width = static_cast<std::size_t>(f.Width);
  if (p.BitsPerSample == 1 && map[0] == black && map[1] == white) {
    Bitmap.Allocate(f.Width, f.Height, ie1g);
    for (int y = 0; y < f.Height; ++y) {
      std::uint8_t* row = Bitmap.ScanLine(y);
      std::fill(row, row + (width + 7) / 8, 0);
      const std::uint8_t* in = f.Indices.data() + static_cast<std::size_t>(y) * width;
      for (std::size_t x = 0; x < width; ++x)
        if (in[x] != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  } else if (p.NativePixelFormat) {
    Bitmap.Allocate(f.Width, f.Height, ie8p);
    for (int i = 0; i < std::min(colours, Bitmap.PaletteLength()); ++i)
      Bitmap.SetPalette(i, map[i]);
    Bitmap.SetPaletteUsed(colours);
    for (int y = 0; y < f.Height; ++y)
      std::copy_n(f.Indices.data() + static_cast<std::size_t>(y) * width, width, Bitmap.ScanLine(y));
  } else {
    Bitmap.Allocate(f.Width, f.Height, ie24RGB);
    for (int y = 0; y < f.Height; ++y) {
      auto* row = reinterpret_cast<TRGB*>(Bitmap.ScanLine(y));
      const std::uint8_t* in = f.Indices.data() + static_cast<std::size_t>(y) * width;
      for (std::size_t x = 0; x < width; ++x)
        row[x] = in[x] < colours ? map[in[x]] : TRGB{};
    }
  }
}

// 0 where the transparent index is; no mask when no pixel uses it.
void MakeMask(const TGIFFrame& f, std::unique_ptr<TIEMask>& AlphaMask)
{
  const std::uint8_t transparent = static_cast<std::uint8_t>(f.Control.TransparentIndex);
  if (std::find(f.Indices.begin(), f.Indices.end(), transparent) == f.Indices.end()) {
    AlphaMask.reset();
    return;
  }
  if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
  AlphaMask->AllocateBits(f.Width, f.Height, 8);
  AlphaMask->Fill(255);
  for (int y = 0; y < f.Height; ++y)
    for (int x = 0; x < f.Width; ++x)
      if (f.Indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.Width) + static_cast<std::size_t>(x)] ==
          transparent)
        AlphaMask->SetPixel(x, y, 0);
}

}  // namespace

void GIFReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, int& NumImages, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
  NumImages = 0;
  Report(Progress, 0);
  if (Aborting(Progress)) return;
  const std::int64_t left = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
  std::string data(static_cast<std::size_t>(left), '\0');
  data.resize(Stream.Read(data.data(), data.size()));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  TGIFContent content;
  if (data.compare(0, 3, "GIF") != 0 || !ReadGIFContent(bytes, IOParams.GIF_ImageIndex(), !Preview, content)) {
    Abort(Progress);
    return;
  }
  TakeScreen(content, IOParams);
  const std::size_t header = 13 + 3 * content.GlobalPalette.size();
  if (bytes.size() <= header) Abort(Progress);
  NumImages = content.ImageCount;
  IOParams.SetImageCount(NumImages);
  if (Aborting(Progress) || !content.FrameFound) {
    if (!Aborting(Progress)) Report(Progress, 100);
    return;
  }
  const TGIFFrame& frame = content.Frame;
  Report(Progress, 30);
  TakeFrame(frame, IOParams);
  if (!Preview) {
    // Pixels never sized: an image beyond the decode limit.
    if (frame.Indices.empty() && frame.Width > 0 && frame.Height > 0) {
      Abort(Progress);
      return;
    }
    Report(Progress, 70);
    FillBitmap(frame, IOParams, Bitmap);
    if (!IgnoreAlpha && IOParams.GIF_FlagTranspColor)
      MakeMask(frame, AlphaMask);
  }
  if (!Aborting(Progress)) Report(Progress, 100);
}

}  // namespace imaging
