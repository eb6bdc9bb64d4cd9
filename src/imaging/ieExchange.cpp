// Exchange of TIEBitmap pixels with masks and DIB blocks, and the buffer's
// own raw form.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieColorConv.h"
#include "imaging/ieDib.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"

namespace imaging {
namespace {

constexpr std::string_view kRawSignature = "TIEBITMAPRAW";

// Bytes in or out of a caller's block or a stream, little-endian fields.
class TRawReader {
public:
  TRawReader(const std::uint8_t* Buffer, std::size_t Size, qvx::TStream* Stream)
      : FBuffer(Buffer), FSize(Size), FStream(Stream)
  {
  }
  std::int64_t Remaining()
  {
    if (FBuffer) return static_cast<std::int64_t>(FSize - FAt);
    return FStream ? std::max<std::int64_t>(FStream->Size() - FStream->Position(), 0) : 0;
  }
  bool Read(void* Into, std::size_t Count)
  {
    if (FBuffer) {
      if (Count > FSize - FAt) return false;
      std::memcpy(Into, FBuffer + FAt, Count);
      FAt += Count;
      return true;
    }
    return FStream && FStream->Read(Into, Count) == Count;
  }
  template <typename T>
  bool Value(T& Into)
  {
    return Read(&Into, sizeof Into);  // the host is little-endian, as the form
  }

private:
  const std::uint8_t* FBuffer;
  std::size_t FSize, FAt = 0;
  qvx::TStream* FStream;
};

class TRawWriter {
public:
  TRawWriter(std::uint8_t* Buffer, qvx::TStream* Stream) : FBuffer(Buffer), FStream(Stream) {}
  void Write(const void* From, std::size_t Count)
  {
    if (FBuffer) {
      std::memcpy(FBuffer + FAt, From, Count);
      FAt += Count;
    } else if (FStream) {
      FStream->WriteBuffer(From, Count);
    }
  }
  template <typename T>
  void Value(T From)
  {
    Write(&From, sizeof From);
  }
  // Enlarges the stream ahead of a run of Count bytes; a stream that cannot
  // grow is written to anyway.
  void Reserve(std::int64_t Count)
  {
    if (FBuffer || !FStream) return;
    try {
      const std::int64_t need = FStream->Position() + Count;
      if (FStream->Size() < need) {
        const std::int64_t at = FStream->Position();
        FStream->SetSize(need);
        FStream->SetPosition(at);
      }
    } catch (const qvx::Exception&) {
    }
  }

private:
  std::uint8_t* FBuffer;
  std::size_t FAt = 0;
  qvx::TStream* FStream;
};

std::int64_t AlignedRowLen(int Width, int Bits, int Alignment)
{
  return (std::int64_t{Width} * Bits + Alignment - 1) / Alignment * (Alignment / 8);
}

bool KnownAlignment(int a) { return a == 8 || a == 16 || a == 32 || a == 64 || a == 128; }

}  // namespace

// ------------------------------------------------------------------ masks

void TIEBitmap::CopyFromTIEMask(TIEMask* Source)
{
  if (!Source) {
    Fill(255.0);
    return;
  }
  if (Source->BitsPerPixel() != 1 && Source->BitsPerPixel() != 8) return;
  if (!Allocate(Source->Width(), Source->Height(), Source->BitsPerPixel() == 1 ? ie1g : ie8g)) return;
  const auto bytes = static_cast<std::size_t>(std::min(FRowLen, Source->Rowlen()));
  for (int y = 0; y < FHeight; ++y) std::memcpy(ScanLine(y), Source->ScanLine(y), bytes);
  UnmapWorkingRow();
  FFull = Source->Full();
  Changed();
}

void TIEBitmap::CopyToTIEMask(TIEMask& Dest)
{
  if (FPixelFormat != ie1g && FPixelFormat != ie8g && FPixelFormat != ie24RGB) return;
  Dest.AllocateBits(FWidth, FHeight, FPixelFormat == ie1g ? 1 : 8);
  if (Dest.Width() != FWidth) return;
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* in = ScanLine(y);
    std::uint8_t* out = Dest.ScanLine(y);
    if (FPixelFormat == ie24RGB) {
      for (int x = 0; x < FWidth; ++x) out[x] = static_cast<std::uint8_t>(GrayOf(reinterpret_cast<const TRGB*>(in)[x]) >> 2);
    } else {
      std::memcpy(out, in, static_cast<std::size_t>(std::min(FRowLen, Dest.Rowlen())));
    }
  }
  Dest.SetFull(FFull);
}

// -------------------------------------------------------------- DIB blocks

void TIEBitmap::CopyFromTDibBitmap(TIEDibbitmap* Source)
{
  if (!Source || Source->PixelFormat() == ienull) return;
  if (!Allocate(static_cast<int>(Source->Width()), static_cast<int>(Source->Height()), Source->PixelFormat())) return;
  const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(FRowLen, Source->Rowlen()));
  for (int y = 0; y < FHeight; ++y) std::memcpy(ScanLine(y), Source->ScanLine(y), bytes);
  UnmapWorkingRow();
  FFull = false;
  Changed();
}

void TIEBitmap::MergeFromTDibBitmap(TIEDibbitmap& Source, int x, int y)
{
  // The block seen as a buffer of its own, copied with the buffer's clipping.
  TIEBitmap view;
  view.EncapsulateMemory(Source.Bits(), static_cast<int>(Source.Width()), static_cast<int>(Source.Height()),
                         Source.PixelFormat(), true, ieboBOTTOMLEFT);
  if (view.IsEmpty()) return;
  view.CopyRectTo(*this, 0, 0, x, y, view.FWidth, view.FHeight);
}

void TIEBitmap::CopyToTDibBitmap(TIEDibbitmap& Dest, int SourceX, int SourceY, int SourceWidth, int SourceHeight)
{
  if (Dest.PixelFormat() == ienull) return;
  TIEBitmap view;
  view.EncapsulateMemory(Dest.Bits(), static_cast<int>(Dest.Width()), static_cast<int>(Dest.Height()), Dest.PixelFormat(),
                         true, ieboBOTTOMLEFT);
  CopyRectTo(view, SourceX, SourceY, 0, 0, std::min(SourceWidth, view.FWidth), std::min(SourceHeight, view.FHeight));
}

// ---------------------------------------------------------------- raw form

std::int64_t TIEBitmap::CalcRAWSize()
{
  std::int64_t size = 3 * std::int64_t{PaletteLength()} + FRowLen * FHeight + 76;
  if (FAlphaChannel) size += FAlphaChannel->FRowLen * FAlphaChannel->FHeight + 1;
  return size;
}

void TIEBitmap::SaveRAWToBufferOrStream(std::uint8_t* Buffer, qvx::TStream* Stream, bool StreamHasSize)
{
  TRawWriter out(Buffer, Stream);
  out.Write(kRawSignature.data(), kRawSignature.size());
  out.Value<std::int32_t>(0);
  out.Value<std::int32_t>(PaletteLength());
  for (const TRGB& c : FPalette) out.Write(&c, sizeof c);
  out.Value<std::int32_t>(FWidth);
  out.Value<std::int32_t>(FHeight);
  out.Value<std::uint8_t>(static_cast<std::uint8_t>(FPixelFormat));
  out.Value<std::uint8_t>(FFull ? 1 : 0);
  out.Value<std::int32_t>(FPaletteUsed);
  out.Value<double>(FBlackValue);
  out.Value<double>(FWhiteValue);
  for (const int offset : FChannelOffset) out.Value<std::int32_t>(offset);
  out.Value<std::uint8_t>(FEnableChannelOffset ? 1 : 0);
  out.Value<std::int32_t>(FContrast);
  out.Value<std::int32_t>(FBitAlignment);
  // Rows written from copies: a file-stored row is valid only until the next.
  const auto rows = [&](TIEBitmap& b) {
    if (StreamHasSize) out.Reserve(b.FRowLen * b.FHeight);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(b.FRowLen));
    for (int y = 0; y < b.FHeight; ++y) {
      std::memcpy(row.data(), b.ScanLine(y), row.size());
      out.Write(row.data(), row.size());
    }
  };
  rows(*this);
  out.Value<std::uint8_t>(FAlphaChannel ? 1 : 0);
  if (!FAlphaChannel) return;
  rows(*FAlphaChannel);
  out.Value<std::uint8_t>(FAlphaChannel->FFull ? 1 : 0);
}

bool TIEBitmap::LoadRAWFromBufferOrStream(const std::uint8_t* Buffer, std::size_t BufferSize, qvx::TStream* Stream)
{
  TRawReader in(Buffer, BufferSize, Stream);
  char signature[kRawSignature.size()];
  if (!in.Read(signature, sizeof signature) || std::string_view(signature, sizeof signature) != kRawSignature) return false;
  std::int32_t version = 0, count = 0;
  if (!in.Value(version)) return false;
  if (version < 0) {
    FModified = false;
    return false;
  }
  // Every size is checked against the data left before anything is sized.
  if (!in.Value(count) || count < 0 || 3 * std::int64_t{count} > in.Remaining()) return false;
  std::vector<TRGB> palette(static_cast<std::size_t>(count));
  if (count > 0 && !in.Read(palette.data(), palette.size() * sizeof(TRGB))) return false;
  std::int32_t width = 0, height = 0, paletteUsed = 0, offsets[4] = {}, contrast = 0, alignment = 0;
  std::uint8_t format = 0, full = 0, enabled = 0;
  double black = 0, white = 0;
  bool ok = in.Value(width) && in.Value(height) && in.Value(format) && in.Value(full) && in.Value(paletteUsed) &&
            in.Value(black) && in.Value(white);
  for (std::int32_t& offset : offsets) ok = ok && in.Value(offset);
  ok = ok && in.Value(enabled) && in.Value(contrast) && in.Value(alignment);
  if (!ok || format == ienull || format >= kPixelFormatCount || !KnownAlignment(alignment) ||
      !FitsDecodeLimit(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0))))
    return false;
  const auto pixelFormat = static_cast<TIEPixelFormat>(format);
  const std::int64_t rowLen = AlignedRowLen(width, IEBitsPerPixel[pixelFormat], alignment);
  if (rowLen * height + 1 > in.Remaining()) return false;

  FreeImage(true);
  FFullReallocate = true;
  FBitAlignment = alignment;
  if (!Allocate(width, height, pixelFormat)) return false;
  for (std::size_t i = 0; i < std::min<std::size_t>(palette.size(), FPalette.size()); ++i) FPalette[i] = palette[i];
  FPaletteUsed = paletteUsed;
  FBlackValue = black;
  FWhiteValue = white;
  std::copy(std::begin(offsets), std::end(offsets), std::begin(FChannelOffset));
  FEnableChannelOffset = enabled != 0;
  FContrast = contrast;
  const auto rows = [&](TIEBitmap& b) {
    for (int y = 0; y < b.FHeight; ++y)
      if (!in.Read(b.ScanLine(y), static_cast<std::size_t>(b.FRowLen))) return false;
    b.UnmapWorkingRow();
    return true;
  };
  ok = rows(*this);
  FFull = full != 0;
  std::uint8_t hasAlpha = 0;
  ok = ok && in.Value(hasAlpha);
  if (ok && hasAlpha) {
    const std::int64_t alphaRowLen = AlignedRowLen(width, 8, 32);
    ok = alphaRowLen * height + 1 <= in.Remaining();
    if (ok) {
      TIEBitmap& alpha = AlphaChannel();
      std::uint8_t alphaFull = 0;
      ok = rows(alpha) && in.Value(alphaFull);
      alpha.FFull = alphaFull != 0;
    }
  } else {
    FAlphaChannel.reset();
  }
  FModified = false;
  return ok;
}

}  // namespace imaging
