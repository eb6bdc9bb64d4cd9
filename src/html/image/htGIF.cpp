#include "html/image/htGIF.h"

#include <algorithm>
#include <span>

#include "Common/xByteOrder.h"
#include "html/image/htImageCodec.h"
#include "imaging/ieGIFLib.h"
#include "imaging/ieLimits.h"

namespace html {

namespace {

// The frame's indices onto the screen bitmap; a transparent index and indices
// beyond the palette are alpha 0.
void PlaceFrame(const imaging::TGIFFrame& frame, THtBitmapData& screen)
{
  const int transparent = frame.Control.HasTransparency() ? frame.Control.TransparentIndex : -1;
  std::uint32_t colours[256] = {};
  for (int i = 0; i < static_cast<int>(frame.Palette.size()); ++i)
    if (i != transparent) {
      const imaging::TRGB& c = frame.Palette[static_cast<std::size_t>(i)];
      colours[i] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
  const int rows = std::min(frame.Height, screen.Height() - frame.Top);
  const int columns = std::min(frame.Width, screen.Width() - frame.Left);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* indices = frame.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.Width);
    std::uint8_t* row = screen.GetScanLine(frame.Top + y);
    for (int x = 0; x < columns; ++x)
      qvx::SetLE32(row + 4 * (frame.Left + x), colours[indices[x]]);
  }
}

}  // namespace

bool ReadGIF(const TBytes& Data, THtBitmapData& Res)
{
  imaging::TGIFContent content;
  if (!imaging::ReadGIFContent(std::span<const std::uint8_t>(Data.data(), Data.size()), 0, true, content) ||
      !content.FrameFound || !content.Frame.Complete || content.Frame.Palette.empty())
    return false;
  const bool hasScreen = content.ScreenWidth > 0 && content.ScreenHeight > 0;
  const int width = hasScreen ? content.ScreenWidth : content.Frame.Width;
  const int height = hasScreen ? content.ScreenHeight : content.Frame.Height;
  // The screen may be larger than the frame: it passes the guard too.
  if (!imaging::AdmitPicture(width, height, Data.size(), 32)) return false;
  THtBitmapData screen(width, height, 32);
  PlaceFrame(content.Frame, screen);
  Res = std::move(screen);
  return true;
}

}  // namespace html
