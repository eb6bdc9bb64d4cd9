/*
 * Turns GIF data into a bitmap with an optional transparency mask, and writes a bitmap as a GIF of
 * one picture. Reading takes the rest of the stream into memory, has it parsed, copies the
 * screen's and then the frame's values into the parameters, and builds the pixels from them last.
 * Writing first reduces the bitmap to palette indices and then passes these to gif_lib in the
 * order the format prescribes. Both directions signal the failures they find through the abort
 * flag of the progress record, so callers have to look at it afterwards.
 */
#include "imaging/ieGIF.h"

#include <gif_lib.h>

#include <algorithm>
#include <span>
#include <string>

#include "imaging/ieBitmap.h"
#include "imaging/ieGIFLib.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieQuantizer.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

void Report(TProgressRec& Progress, int Percent)
{
  // Calling an empty std::function would throw, and a record without an event is normal.
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, Percent);
}

void Abort(TProgressRec& Progress)
{
  // Without a flag the request is lost, which is why the writer keeps a local one for its sink.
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
  // GIF stores a pixel aspect but no resolution, so the global defaults are used.
  p.SetDpiX(g.DefaultDPIX);
  p.SetDpiY(g.DefaultDPIY);
  p.SamplesPerPixel = 1;
  // Without a global palette the size is 0 and the background in the parameters stays as it was.
  if (c.BackgroundIndex < static_cast<int>(c.GlobalPalette.size()))
    p.GIF_Background = c.GlobalPalette[static_cast<std::size_t>(c.BackgroundIndex)];
  // Appended, so comments already in the parameters stay in front.
  p.GIF_Comments.insert(p.GIF_Comments.end(), c.Comments.begin(), c.Comments.end());
}

void TakeFrame(const TGIFFrame& f, TIOParams& p)
{
  const TGIFControl& control = f.Control;
  // An index outside the palette leaves the transparent colour unchanged instead of reading past
  // the end.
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
  // At least one bit gives the map at least two entries, which FillBitmap relies on when it looks
  // at the first two.
  p.BitsPerSample = std::max(f.PaletteBits, 1);
  std::vector<TRGB> palette = f.Palette;
  // Fills the map up to a power of two: 5 colours with 3 bits become 8 entries.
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
  // Only black first and white second fits, because the index is stored directly as the bit. A map
  // with white first takes one of the other branches.
  if (p.BitsPerSample == 1 && map[0] == black && map[1] == white) {
    Bitmap.Allocate(f.Width, f.Height, ie1g);
    for (int y = 0; y < f.Height; ++y) {
      std::uint8_t* row = Bitmap.ScanLine(y);
      // The loop below only sets bits, so the row has to start at zero. For 10 pixels this clears
      // 2 bytes, and pixel 9 is then bit 0x40 of the second.
      std::fill(row, row + (width + 7) / 8, 0);
      const std::uint8_t* in = f.Indices.data() + static_cast<std::size_t>(y) * width;
      for (std::size_t x = 0; x < width; ++x)
        if (in[x] != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  } else if (p.NativePixelFormat) {
    Bitmap.Allocate(f.Width, f.Height, ie8p);
    // Bounded by both lengths, as the map and the bitmap's palette need not be equally long.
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
      // An index beyond the map gets a default colour, so damaged pixel data cannot read outside
      // it.
      for (std::size_t x = 0; x < width; ++x)
        row[x] = in[x] < colours ? map[in[x]] : TRGB{};
    }
  }
}

// 0 where the transparent index is; no mask when no pixel uses it.
void MakeMask(const TGIFFrame& f, std::unique_ptr<TIEMask>& AlphaMask)
{
  const std::uint8_t transparent = static_cast<std::uint8_t>(f.Control.TransparentIndex);
  // Compares indices, not colours: a second palette entry of the same colour stays opaque. A mask
  // left over from an earlier call is dropped when no pixel uses the index.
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

// Reaches WriteBytes through the writer's UserData and must outlive the writer, since closing it
// can still write.
struct TGIFSink {
  qvx::TStream* Stream;
  bool* Aborting;
};

// Output callback for gif_lib, which takes any result other than count as a write error. Returning
// 0 once the flag is set also makes an abort from outside stop the encoder.
int WriteBytes(GifFileType* gif, const GifByteType* data, int count)
{
  auto* sink = static_cast<TGIFSink*>(gif->UserData);
  // A negative count would become a huge size when converted, so it is raised to 0.
  SafeStreamWrite(*sink->Stream, *sink->Aborting, data, static_cast<std::size_t>(std::max(count, 0)));
  return *sink->Aborting ? 0 : count;
}

// Frees the writer when a step failed; the end of a write closes it itself.
struct TCloseWriter {
  void operator()(GifFileType* gif) const
  {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

// The picture as indices into Palette (Palette sized 2^Bits), the reserved
// transparent index for pixels whose alpha is not 255.
struct TIndexed {
  std::vector<TRGB> Palette;
  std::vector<std::uint8_t> Indices;
  // Both are positions in Palette, not colours.
  int Background = 0, Transparent = 0;
};

TIndexed IndexPicture(TIEBitmap& Bitmap, TIOParams& p, int Bits)
{
  TIndexed out;
  const int width = Bitmap.Width(), height = Bitmap.Height();
  const bool alpha = Bitmap.HasAlphaChannel();
  int colours = 1 << Bits;
  if (alpha) {
    // One index is held back for transparent pixels: with 8 bits the colours use 0 to 254 and 255
    // is reserved.
    --colours;
    // Changes the caller's parameters. The writer reads this flag for its control block, so the
    // indexing must come before that.
    p.GIF_FlagTranspColor = true;
  }
  out.Palette.assign(static_cast<std::size_t>(1) << Bits, TRGB{});
  out.Indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::unique_ptr<TIEBitmap> converted;
  // Points at the caller's bitmap or at the converted copy. Conversions work on the copy, so the
  // bitmap being saved keeps its own format.
  TIEBitmap* picture = &Bitmap;
  std::unique_ptr<TIEQuantizer> quantizer;
  if (Bits == 1) {
    out.Palette[0] = TRGB{0, 0, 0};
    out.Palette[1] = TRGB{255, 255, 255};
    if (Bitmap.PixelFormat() != ie1g) {
      converted = ReduceToTwoColors(Bitmap);
      // When the reduction gives no result, a copy is converted by the ordinary change of pixel
      // format.
      if (!converted) {
        converted = std::make_unique<TIEBitmap>(Bitmap);
        converted->SetPixelFormat(ie1g);
      }
      picture = converted.get();
    }
  } else {
    // The pixel loop below understands 8-bit palette and 24-bit rows only; other formats go
    // through a 24-bit copy.
    if (Bitmap.PixelFormat() != ie8p && Bitmap.PixelFormat() != ie24RGB) {
      converted = std::make_unique<TIEBitmap>(Bitmap);
      converted->SetPixelFormat(ie24RGB);
      picture = converted.get();
    }
    quantizer = std::make_unique<TIEQuantizer>(*picture, out.Palette.data(), colours);
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = picture->ScanLine(y);
    std::uint8_t* into = out.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      if (Bits == 1)
        into[x] = (row[x / 8] >> (7 - x % 8)) & 1;
      else if (picture->PixelFormat() == ie8p)
        into[x] = row[x];
      else
        into[x] = static_cast<std::uint8_t>(quantizer->GetRGBIndex(reinterpret_cast<const TRGB*>(row)[x]));
    }
    // Alpha comes from the original bitmap, not from the copy. Anything below 255 becomes fully
    // transparent, as GIF has no partial transparency.
    if (alpha) {
      const std::uint8_t* a = Bitmap.AlphaChannel().ScanLine(y);
      for (int x = 0; x < width; ++x)
        if (a[x] != 255) into[x] = static_cast<std::uint8_t>(colours);
    }
  }
  const auto indexOf = [&](TRGB c) {
    if (quantizer && picture->PixelFormat() == ie24RGB) return quantizer->GetRGBIndex(c);
    // A negative answer becomes index 0, because the result is written into the file as a palette
    // position.
    return std::max(NearestPaletteIndex(out.Palette.data(), colours, c), 0);
  };
  out.Background = indexOf(p.GIF_Background);
  out.Transparent = alpha ? colours : indexOf(p.GIF_TranspColor);
  return out;
}

}  // namespace

void GIFWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  Report(Progress, 0);
  // GIF stores width and height in 16 bits, hence the limit of 65535.
  if (Aborting(Progress) || Bitmap.Width() <= 0 || Bitmap.Height() <= 0 || Bitmap.Width() > 65535 ||
      Bitmap.Height() > 65535) {
    Abort(Progress);
    return;
  }
  // The clamped value is stored back, so the caller sees the depth that was used.
  IOParams.BitsPerSample = std::clamp(IOParams.BitsPerSample, 1, 8);
  const int bits = IOParams.BitsPerSample;
  const TIndexed picture = IndexPicture(Bitmap, IOParams, bits);
  Report(Progress, 30);
  bool failed = false;
  // Declared before the writer and so destroyed after it, which keeps the callback's pointers
  // valid during the close.
  TGIFSink sink{&Stream, Progress.Aborting ? Progress.Aborting : &failed};
  int error = 0;
  std::unique_ptr<GifFileType, TCloseWriter> gif(EGifOpen(&sink, WriteBytes, &error));
  if (!gif) {
    Abort(Progress);
    return;
  }
  // Only a version starting with "GIF87a" selects the older format; any other text gives 89a.
  EGifSetGifVersion(gif.get(), IOParams.GIF_Version.compare(0, 6, "GIF87a") != 0);
  std::vector<GifColorType> colours;
  for (const TRGB& c : picture.Palette)
    colours.push_back(GifColorType{c.r, c.g, c.b});
  // gif_lib accepts only a power of two here and returns null otherwise, which the palette of
  // 2^bits entries satisfies.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  const int width = Bitmap.Width(), height = Bitmap.Height();
  bool ok = map && EGifPutScreenDesc(gif.get(), width, height, bits, picture.Background, map) != GIF_ERROR;
  // The library keeps its own copy of the map, so this one is freed whether or not the call
  // succeeded.
  GifFreeMapObject(map);
  // Bit 0 is the transparency flag and bits 2 to 4 the disposal; the delay goes low byte first.
  // With transparency, action 2 and delay 300 the bytes are 9, 44, 1 and the index.
  const GifByteType control[4] = {
      static_cast<GifByteType>((IOParams.GIF_FlagTranspColor ? 1 : 0) | (IOParams.GIF_Action & 7) << 2),
      static_cast<GifByteType>(IOParams.GIF_DelayTime & 0xFF), static_cast<GifByteType>(IOParams.GIF_DelayTime >> 8 & 0xFF),
      static_cast<GifByteType>(picture.Transparent)};
  // A graphic control block applies to the image that follows it, so it must come before the image
  // descriptor.
  ok = ok && EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
  ok = ok && EGifPutImageDesc(gif.get(), IOParams.GIF_XPos, IOParams.GIF_YPos, width, height, IOParams.GIF_Interlaced,
                              nullptr) != GIF_ERROR;
  Report(Progress, 70);
  // Interlaced pictures are stored in their four passes.
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; ok && pass < (IOParams.GIF_Interlaced ? 4 : 1); ++pass) {
    const int start = IOParams.GIF_Interlaced ? kStart[pass] : 0, step = IOParams.GIF_Interlaced ? kStep[pass] : 1;
    // gif_lib stores lines in the order they arrive. For height 10, the interlaced passes send
    // rows 0 and 8, then 4, then 2 and 6, then the odd ones.
    for (int y = start; ok && y < height; y += step)
      ok = EGifPutLine(gif.get(),
                       const_cast<GifPixelType*>(picture.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)),
                       width) != GIF_ERROR;
  }
  ok = ok && EGifPutExtensionLeader(gif.get(), COMMENT_EXT_FUNC_CODE) != GIF_ERROR;
  for (const std::string& comment : IOParams.GIF_Comments) {
    const int length = static_cast<int>(comment.size() % 256);
    if (ok && length > 0) ok = EGifPutExtensionBlock(gif.get(), length, comment.data()) != GIF_ERROR;
  }
  ok = ok && EGifPutExtensionTrailer(gif.get()) != GIF_ERROR;
  // Ownership is released first so that the deleter does not close the writer again. The close
  // stands left of the && so that it also runs after a failed step.
  ok = EGifCloseFile(gif.release(), &error) != GIF_ERROR && ok;  // writes the trailer
  if (!ok || failed) Abort(Progress);
  if (!Aborting(Progress)) Report(Progress, 100);
}

void GIFReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, int& NumImages, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha)
{
  NumImages = 0;
  Report(Progress, 0);
  if (Aborting(Progress)) return;
  const std::int64_t left = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
  std::string data(static_cast<std::size_t>(left), '\0');
  // Cut to what was really read, so a short read leaves no zero bytes at the end for the parser.
  data.resize(Stream.Read(data.data(), data.size()));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  TGIFContent content;
  if (data.compare(0, 3, "GIF") != 0 || !ReadGIFContent(bytes, IOParams.GIF_ImageIndex(), !Preview, content)) {
    Abort(Progress);
    return;
  }
  TakeScreen(content, IOParams);
  // 6 signature bytes and 7 of screen description, then 3 per colour: 781 with 256 colours. Data
  // that ends there holds no image.
  const std::size_t header = 13 + 3 * content.GlobalPalette.size();
  if (bytes.size() <= header) Abort(Progress);
  // Set before the checks below, so the caller learns the count even when the wanted image is not
  // found.
  NumImages = content.ImageCount;
  IOParams.SetImageCount(NumImages);
  // A missing frame is not an abort: progress goes to 100 and the bitmap stays untouched, so
  // callers should compare the index with the count.
  if (Aborting(Progress) || !content.FrameFound) {
    if (!Aborting(Progress)) Report(Progress, 100);
    return;
  }
  const TGIFFrame& frame = content.Frame;
  Report(Progress, 30);
  // Must come before FillBitmap and the mask test, which use the colour map, bit depth and
  // transparency flag set here.
  TakeFrame(frame, IOParams);
  // A preview ends with the parameters filled; bitmap and mask are left alone.
  if (!Preview) {
    // Pixels never sized: an image beyond the decode limit.
    if (frame.Indices.empty() && frame.Width > 0 && frame.Height > 0) {
      Abort(Progress);
      return;
    }
    Report(Progress, 70);
    FillBitmap(frame, IOParams, Bitmap);
    // The flag comes from this frame's control data. When it is not set, a mask passed in by the
    // caller stays as it is.
    if (!IgnoreAlpha && IOParams.GIF_FlagTranspColor)
      MakeMask(frame, AlphaMask);
  }
  if (!Aborting(Progress)) Report(Progress, 100);
}

// Fits the reader to the registry's signature, which has no place for a count or a mask; the mask
// goes into the bitmap's alpha channel instead.
void GIFReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview)
{
  int images = 0;
  std::unique_ptr<TIEMask> mask;
  GIFReadStream(Stream, Bitmap, images, IOParams, Progress, Preview, mask, Preview);
  // Without transparent pixels there is no mask and this step is skipped; after an abort the mask
  // is dropped.
  if (mask && !Aborting(Progress)) CopyMaskToAlphaChannel(*mask, Bitmap);
}

}  // namespace imaging
