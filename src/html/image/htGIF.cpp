#include "html/image/htGIF.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "Common/xByteOrder.h"
#include "html/image/htImageCodec.h"

namespace html {

namespace {

struct TGIFSource {
  const TBytes* Data;
  std::size_t Pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count)
{
  auto* source = static_cast<TGIFSource*>(gif->UserData);
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), source->Data->size() - source->Pos);
  if (n == 0) return 0;
  std::memcpy(out, source->Data->data() + source->Pos, n);
  source->Pos += n;
  return static_cast<int>(n);
}

struct TCloseGIF {
  void operator()(GifFileType* gif) const
  {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using TGIFFile = std::unique_ptr<GifFileType, TCloseGIF>;

// The transparent index of a graphic control block; -1 for none.
int TransparentIndex(const GifByteType* block)
{
  return block && block[0] >= 4 && (block[1] & 1) != 0 ? block[4] : -1;
}

// Skips an extension's blocks, reading the transparent index from a graphic control one.
bool ReadExtension(GifFileType* gif, int& transparent)
{
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block);
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// The frame's rows (interlaced ones in their four passes) onto the screen bitmap.
bool ReadFrame(GifFileType* gif, int transparent, THtBitmapData& screen)
{
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !FitsPixelCap(frame.Width, frame.Height) || frame.Left < 0 || frame.Top < 0) return false;
  std::uint32_t colours[256] = {};
  for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
    if (i != transparent)
      colours[i] = 0xFF000000u | map->Colors[i].Red << 16 | map->Colors[i].Green << 8 | map->Colors[i].Blue;
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  const auto put = [&](int y) {
    const int screenY = frame.Top + y;
    if (screenY >= screen.Height()) return;
    std::uint8_t* row = screen.GetScanLine(screenY);
    for (int x = 0; x < frame.Width && frame.Left + x < screen.Width(); ++x)
      qvx::SetLE32(row + 4 * (frame.Left + x), colours[line[static_cast<std::size_t>(x)]]);
  };
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
    for (int y = start; y < frame.Height; y += step) {
      if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return false;
      put(y);
    }
  }
  return true;
}

}  // namespace

bool ReadGIF(const TBytes& Data, THtBitmapData& Res)
{
  TGIFSource source{&Data};
  int error = 0;
  const TGIFFile gif(DGifOpen(&source, ReadBytes, &error));
  if (!gif) return false;
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return false;
    if (record == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), transparent)) return false;
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      break;
    } else {
      return false;  // the end before any frame
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
  const bool hasScreen = gif->SWidth > 0 && gif->SHeight > 0;
  const int width = hasScreen ? gif->SWidth : gif->Image.Width;
  const int height = hasScreen ? gif->SHeight : gif->Image.Height;
  if (!FitsPixelCap(width, height)) return false;
  THtBitmapData screen(width, height, 32);
  if (!ReadFrame(gif.get(), transparent, screen)) return false;
  Res = std::move(screen);
  return true;
}

}  // namespace html
