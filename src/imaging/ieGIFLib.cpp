#include "imaging/ieGIFLib.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "imaging/ieLimits.h"

namespace imaging {
namespace {

struct TGIFSource {
  std::span<const std::uint8_t> Data;
  std::size_t Pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count)
{
  auto* source = static_cast<TGIFSource*>(gif->UserData);
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), source->Data.size() - source->Pos);
  if (n == 0) return 0;
  std::memcpy(out, source->Data.data() + source->Pos, n);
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

// GIF tables hold red, green, blue; ours blue, green, red.
std::vector<TRGB> Palette(const ColorMapObject* map)
{
  std::vector<TRGB> palette;
  if (!map) return palette;
  const int count = std::clamp(map->ColorCount, 0, 256);
  palette.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    palette.push_back(TRGB{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red});
  return palette;
}

// Reads an extension: the control block kept when Keep, comments collected.
bool ReadExtension(GifFileType* gif, bool Keep, TGIFControl& Control, std::vector<std::string>& Comments)
{
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  const bool comment = code == COMMENT_EXT_FUNC_CODE;
  if (code == GRAPHICS_EXT_FUNC_CODE && Keep && block && block[0] >= 4) {
    Control.Present = true;
    Control.Flags = block[1];
    Control.DelayTime = block[2] | block[3] << 8;
    Control.TransparentIndex = block[4];
  }
  for (; block; )
  {
    if (comment && block[0] > 0) {
      const char* text = reinterpret_cast<const char*>(block + 1);
      const std::size_t length = strnlen(text, block[0]);
      if (length > 0) Comments.emplace_back(text, length);
    }
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Passes over the image's code blocks without decoding them.
bool SkipImageData(GifFileType* gif)
{
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  while (block)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// Rows as stored, placed in display order (interlaced ones in four passes).
// False when the data break; the rows not reached stay index 0.
bool DecodeRows(GifFileType* gif, TGIFFrame& Frame)
{
  Frame.Indices.assign(static_cast<std::size_t>(Frame.Width) * static_cast<std::size_t>(Frame.Height), 0);
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (Frame.Interlaced ? 4 : 1); ++pass) {
    const int start = Frame.Interlaced ? kStart[pass] : 0, step = Frame.Interlaced ? kStep[pass] : 1;
    for (int y = start; y < Frame.Height; y += step) {
      GifPixelType* row = Frame.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Frame.Width);
      if (DGifGetLine(gif, row, Frame.Width) == GIF_ERROR) return false;
    }
  }
  return true;
}

// The selected image: described, then decoded when asked (when the file's
// DataBytes can describe it). False ends the read.
bool ReadSelected(GifFileType* gif, bool DecodePixels, std::uint64_t DataBytes, TGIFContent& Out)
{
  const GifImageDesc& desc = gif->Image;
  TGIFFrame& frame = Out.Frame;
  Out.FrameFound = true;
  frame.Left = desc.Left;
  frame.Top = desc.Top;
  frame.Width = desc.Width;
  frame.Height = desc.Height;
  frame.Interlaced = desc.Interlace;
  frame.LocalPalette = desc.ColorMap != nullptr;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  frame.Palette = Palette(map);
  frame.PaletteBits = map ? map->BitsPerPixel : 0;
  if (!DecodePixels || frame.Width <= 0 || frame.Height <= 0) {
    frame.Complete = SkipImageData(gif);
    return frame.Complete;
  }
  if (!AdmitPicture(static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height), DataBytes, 8))
    return false;
  frame.Complete = DecodeRows(gif, frame);
  return frame.Complete;
}

}  // namespace

bool ReadGIFContent(std::span<const std::uint8_t> Data, int Index, bool DecodePixels, TGIFContent& Out)
{
  Out = TGIFContent();
  TGIFSource source{Data};
  int error = 0;
  const TGIFFile gif(DGifOpen(&source, ReadBytes, &error));
  if (!gif) return false;
  Out.Version.assign(reinterpret_cast<const char*>(Data.data()), std::min<std::size_t>(Data.size(), 6));
  Out.ScreenWidth = gif->SWidth;
  Out.ScreenHeight = gif->SHeight;
  Out.BackgroundIndex = gif->SBackGroundColor;
  Out.AspectByte = gif->AspectByte;
  Out.GlobalPalette = Palette(gif->SColorMap);
  Out.GlobalPaletteBits = gif->SColorMap ? gif->SColorMap->BitsPerPixel : 0;
  TGIFControl control;  // the one before the selected image
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) break;  // the data end
    if (record == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), Out.ImageCount == Index, control, Out.Comments)) break;
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
      const bool selected = Out.ImageCount == Index;
      ++Out.ImageCount;
      if (selected) {
        Out.Frame.Control = control;
        if (!ReadSelected(gif.get(), DecodePixels, Data.size(), Out)) break;
      } else if (!SkipImageData(gif.get())) {
        break;
      }
    } else {
      break;  // the trailer
    }
  }
  return true;
}

}  // namespace imaging
