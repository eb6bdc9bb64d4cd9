/*
 * Decodes PNG data into a bitmap and encodes a bitmap as PNG, converting between the file's pixel
 * layouts and the buffer's. On reading, the header is published into the parameters, TargetOf
 * picks the buffer format, and DecodePNG asks TRowPlacer for the memory of each row; Finish must
 * follow, because the last work row is placed there. On writing, TPNGWritePlan settles input kind,
 * palette and background once, and EncodePNG then pulls rows from it. Both row callbacks return
 * null once the progress refuses to go on, and both directions report failure through AbortCodec.
 */
#include "imaging/iePNG.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieColorConv.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieQuantizer.h"
#include "imaging/iePNGLib.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

// Pixels per metre to dots per inch, rounded: 2835 gives 72.009, so 72. Values below 20 round to 0
// and take the default, as does a missing resolution.
int DpiOf(bool Given, std::uint32_t PerMetre, int Default)
{
  const int dpi = Given ? static_cast<int>(std::nearbyint(PerMetre / 100.0 * 2.54)) : 0;
  return dpi > 0 ? dpi : Default;
}

void PublishHeader(const TPNGHeader& h, TIOParams& p)
{
  p.SetImageCount(1);
  p.Width = p.OriginalWidth = h.Width;
  p.Height = p.OriginalHeight = h.Height;
  // Palette entries have 8 bits a sample whatever the index depth, so a file of 4-bit indices
  // publishes 8.
  p.BitsPerSample = h.ColorType == 3 ? 8 : h.BitDepth;
  p.SamplesPerPixel = h.ColorType == 2 ? 3 : h.ColorType == 4 ? 2 : h.ColorType == 6 ? 4 : 1;
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  p.SetDpiX(DpiOf(h.HasResolution, h.XPerMetre, g.DefaultDPIX));
  p.SetDpiY(DpiOf(h.HasResolution, h.YPerMetre, g.DefaultDPIY));
  // The old map goes first, so a file without a palette does not keep that of an earlier read.
  p.FreeColorMap();
  if (h.ColorType == 3) p.SetColorMap(h.Palette);
  p.PNG_Interlaced = h.Interlaced;
  // A file without a background leaves the parameter as it was, unlike the texts, which are
  // cleared.
  if (h.HasBackground) p.PNG_Background = h.Background;
  p.PNG_TextKeys.clear();
  p.PNG_TextValues.clear();
  for (const TPNGText& text : h.Texts) {
    p.PNG_TextKeys.push_back(text.Key);
    p.PNG_TextValues.push_back(text.Value);
  }
}

// The buffer a file reads into. Gray of 1 bit always stays 1 bit; with
// NativePixelFormat gray of 8 or 16 bits and indexed of 8 bits keep their
// samples; 1-bit indexed becomes its two colours; everything else is colour
// through four-byte rows (blue, green, red, alpha).
enum class TPNGTarget { Gray1, Gray8, Gray16, Indexed8, TwoColours, Colour };

// The 1-bit tests come first because they hold whatever Native says. Gray or indexed samples of 2
// or 4 bits match no test and become Colour even with Native.
TPNGTarget TargetOf(const TPNGHeader& h, bool Native)
{
  if (h.BitDepth == 1 && h.ColorType == 0) return TPNGTarget::Gray1;
  if (h.BitDepth == 1 && h.ColorType == 3) return TPNGTarget::TwoColours;
  if (Native && h.ColorType == 0 && h.BitDepth == 8) return TPNGTarget::Gray8;
  if (Native && h.ColorType == 0 && h.BitDepth == 16) return TPNGTarget::Gray16;
  if (Native && h.ColorType == 3 && h.BitDepth == 8) return TPNGTarget::Indexed8;
  return TPNGTarget::Colour;
}

TIEPixelFormat FormatOf(TPNGTarget t)
{
  switch (t) {
    case TPNGTarget::Gray1: return ie1g;
    case TPNGTarget::Gray8: return ie8g;
    case TPNGTarget::Gray16: return ie16g;
    case TPNGTarget::Indexed8: return ie8p;
    default: return ie24RGB;
  }
}

// Hands libpng its rows. The native targets read straight into the buffer;
// the others through work rows placed into it: an interlaced picture keeps
// every work row until its last pass, any other goes through one, placed when
// the next is asked for.
class TRowPlacer {
 public:
  // Only Colour rows carry a fourth byte, so alpha is switched off for the other targets;
  // ApplyPaletteAlpha serves Indexed8 after decoding.
  TRowPlacer(TIEBitmap& Bitmap, TPNGTarget Target, bool Alpha)
      : fBitmap(Bitmap), fTarget(Target), fAlpha(Alpha && Target == TPNGTarget::Colour)
  {
  }

  // Has to succeed before Row is called, as it allocates the buffer and the work rows. False means
  // the buffer could not be allocated.
  bool Start(const TPNGHeader& h)
  {
    if (!fBitmap.Allocate(h.Width, h.Height, FormatOf(fTarget))) return false;
    // Rows that do not arrive, as in a file cut short, stay zero.
    fBitmap.Fill(0.0);
    for (std::size_t i = 0; fTarget == TPNGTarget::Indexed8 && i < std::min<std::size_t>(h.Palette.size(), 256); ++i)
      fBitmap.SetPalette(static_cast<int>(i), h.Palette[i]);
    if (fAlpha) {
      fBitmap.AlphaChannel().Fill(0.0);
      fBitmap.AlphaChannel().SetFull(false);
    }
    if (!Placed()) return true;
    // A palette with fewer than two entries is filled up with default colours, so either bit value
    // has an entry to look up.
    fTwoColours = {h.Palette.empty() ? TRGB{} : h.Palette[0], h.Palette.size() < 2 ? TRGB{} : h.Palette[1]};
    fInterlaced = h.Interlaced;
    fRowBytes = h.RowBytes;
    // Later passes add pixels to rows begun earlier, so an interlaced picture needs them all: 4000
    // bytes a row and 800 rows take 3,200,000 bytes, where one work row of 4000 serves otherwise.
    fRows.assign(fRowBytes * static_cast<std::size_t>(fInterlaced ? h.Height : 1), 0);
    return true;
  }
  std::uint8_t* Row(int y)
  {
    if (!Placed()) return fBitmap.ScanLine(y);
    if (fInterlaced) return fRows.data() + fRowBytes * static_cast<std::size_t>(y);
    // Being asked for row y means row y - 1 is decoded, so it is placed before the shared work row
    // is reused. Row(5) places row 4. This needs rows asked for in ascending order without gaps.
    if (y > 0) Place(y - 1, fRows.data());
    fLast = y;
    return fRows.data();
  }
  // After the work: what the rows hold, once RowsRead rows came.
  void Finish(int RowsRead)
  {
    if (!Placed()) return;
    if (fInterlaced) {
      for (int y = 0; y < fBitmap.Height(); ++y) Place(y, fRows.data() + fRowBytes * static_cast<std::size_t>(y));
    } else if (RowsRead > fLast && fLast >= 0) {
      // The last row handed out counts only if it was filled: with fLast 9, RowsRead of 10 places
      // it, while 9 means decoding broke off inside it. After a failed Start fLast is still -1 and
      // nothing is placed.
      Place(fLast, fRows.data());
    }
  }

 private:
  bool Placed() const { return fTarget == TPNGTarget::Colour || fTarget == TPNGTarget::TwoColours; }

  void Place(int y, const std::uint8_t* in)
  {
    auto* out = reinterpret_cast<TRGB*>(fBitmap.ScanLine(y));
    if (fTarget == TPNGTarget::TwoColours) {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
      for (int x = 0; x < fBitmap.Width(); ++x) out[x] = fTwoColours[(in[x >> 3] >> (7 - (x & 7))) & 1];
      return;
    }
    std::uint8_t* alpha = fAlpha ? fBitmap.AlphaChannel().ScanLine(y) : nullptr;
    for (int x = 0; x < fBitmap.Width(); ++x, in += 4) {
      out[x] = {in[0], in[1], in[2]};
      if (alpha) alpha[x] = in[3];
    }
  }

  TIEBitmap& fBitmap;
  TPNGTarget fTarget;
  bool fAlpha;
  bool fInterlaced = false;
  std::array<TRGB, 2> fTwoColours{};
  std::size_t fRowBytes = 0;
  std::vector<std::uint8_t> fRows;
  // The row last handed out and not yet placed; -1 before the first.
  int fLast = -1;
};

// The tRNS chunk of a native indexed picture as its alpha channel: the alpha
// of each pixel's index, 255 past the chunk.
void ApplyPaletteAlpha(TIEBitmap& Bitmap, const std::vector<std::uint8_t>& PaletteAlpha)
{
  if (PaletteAlpha.empty()) return;
  std::array<std::uint8_t, 256> alphaOf;
  alphaOf.fill(255);
  // The chunk may be shorter than the palette: with 3 entries, indices 0 to 2 take theirs and 3
  // onwards stay opaque.
  std::copy_n(PaletteAlpha.begin(), std::min<std::size_t>(PaletteAlpha.size(), 256), alphaOf.begin());
  TIEBitmap& alpha = Bitmap.AlphaChannel();
  alpha.SetFull(false);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(Bitmap.Width()));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    // Copied out before the alpha row is fetched, so the loop does not rely on the picture's row
    // pointer outliving the next ScanLine call.
    std::copy_n(Bitmap.ScanLine(y), indices.size(), indices.begin());
    std::uint8_t* out = alpha.ScanLine(y);
    for (std::size_t x = 0; x < indices.size(); ++x) out[x] = alphaOf[indices[x]];
  }
}

}  // namespace

void PNGReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview)
{
  const std::int64_t at = Stream.Position();
  // Takes what lies between the current position and the end; a position past the end counts as no
  // data.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(Stream.Size() - at, 0)));
  data.resize(Stream.Read(data.data(), data.size()));
  TPNGHeader header;
  // Runs before the bitmap is touched, so a bad header leaves the picture as it was, and a preview
  // changes the parameters alone.
  if (!ReadPNGHeader(data, TPNGForm::BGRA, header)) return AbortCodec(Progress);
  PublishHeader(header, IOParams);
  if (Preview) return;
  const TPNGTarget target = TargetOf(header, IOParams.NativePixelFormat);
  // Bit 4 is set in colour types 4 and 6, the two with an alpha sample of their own.
  const bool alpha = (header.ColorType & 4) != 0 || header.Transparent;
  TRowPlacer placer(Bitmap, target, alpha);
  // Interlaced rows are counted once for each of the seven passes, so a height of 100 makes 700
  // steps; done counts them, since y does not run that far.
  TRowProgress progress(Progress, header.Height * (header.Interlaced ? 7 : 1));
  int done = 0;
  TPNGReadOptions options;
  options.Form = target == TPNGTarget::Colour ? TPNGForm::BGRA : TPNGForm::Native;
  TPNGReadResult result;
  const bool decoded = DecodePNG(
      data, options, [&](const TPNGHeader& h) { return placer.Start(h); },
      [&](int y) { return progress.Row(done++) ? placer.Row(y) : nullptr; }, result);
  // Comes before the failure test, so that rows decoded ahead of an error still reach the bitmap.
  placer.Finish(result.RowsRead);
  if (target == TPNGTarget::Indexed8 && result.RowsRead > 0) ApplyPaletteAlpha(Bitmap, result.Header.PaletteAlpha);
  if (!decoded || !result.Complete) return AbortCodec(Progress);
  progress.Row(done);
}

namespace {

std::unique_ptr<TIEBitmap> ConvertedCopy(TIEBitmap& Bitmap, TIEPixelFormat Format)
{
  auto copy = std::make_unique<TIEBitmap>();
  copy->Allocate(Bitmap.Width(), Bitmap.Height(), Format);
  copy->CopyAndConvertFormat(Bitmap);
  return copy;
}

// The inverse of DpiOf: 72 gives 2834.6, stored as 2835, which reads back as 72.
int PerMetre(int Dpi) { return static_cast<int>(std::lround(Dpi * 100 / 2.54)); }

int FilterBits(TIOPNGFilter Filter)
{
  switch (Filter) {
    case ioPNG_FILTER_NONE: return kPNGFilterNone;
    case ioPNG_FILTER_SUB: return kPNGFilterSub;
    case ioPNG_FILTER_UP: return kPNGFilterUp;
    case ioPNG_FILTER_AVG: return kPNGFilterAvg;
    case ioPNG_FILTER_PAETH: return kPNGFilterPaeth;
    default: return kPNGAllFilters;
  }
}

// A depth above 8 is 16; one sample of a depth other than 1, 8 or 16 is 8.
void NormaliseDepth(TIOParams& p)
{
  // Changes the caller's parameters, and must run before TPNGWritePlan, which asks for exactly 16
  // to choose Gray16. A depth of 12 becomes 16; one sample of 4 bits becomes 8.
  if (p.BitsPerSample > 8) p.BitsPerSample = 16;
  if (p.SamplesPerPixel == 1 && p.BitsPerSample != 1 && p.BitsPerSample != 8 && p.BitsPerSample != 16)
    p.BitsPerSample = 8;
}

// The alpha channel when it makes anything transparent.
TIEBitmap* TransparencyOf(TIEBitmap& Bitmap)
{
  // A channel that is 255 throughout gives null, so an opaque picture is written without
  // transparency. The result still belongs to the bitmap.
  if (!Bitmap.HasAlphaChannel()) return nullptr;
  TIEBitmap& alpha = Bitmap.AlphaChannel();
  for (int y = 0; y < alpha.Height(); ++y) {
    const std::uint8_t* row = alpha.ScanLine(y);
    if (std::any_of(row, row + alpha.Width(), [](std::uint8_t a) { return a != 255; })) return &alpha;
  }
  return nullptr;
}

// What the writer sends: the input kind with its palette and rows made from
// the buffer (or a converted copy of it).
class TPNGWritePlan {
 public:
  TPNGWritePlan(TIEBitmap& Bitmap, const TIOParams& p, TIEBitmap* Mask) : fMask(Mask)
  {
    // One of the three plans must run first: the background and the row size below depend on the
    // input kind, fWork and the quantizer they set.
    if (p.SamplesPerPixel == 1 && p.BitsPerSample == 1)
      PlanBilevel(Bitmap);
    else if (p.SamplesPerPixel == 1)
      PlanOneSample(Bitmap, p);
    else
      PlanColour(Bitmap);
    fBackground = BackgroundOf(p.PNG_Background);
    const std::size_t bytes = fInput == TPNGInput::Gray16 ? 2 : fInput == TPNGInput::BGRA32 ? 4 : 1;
    fRow.resize(static_cast<std::size_t>(fWork->Width()) * bytes);
  }

  TPNGInput Input() const { return fInput; }
  const std::vector<TRGB>& Palette() const { return fPalette; }
  const std::vector<std::uint8_t>& PaletteAlpha() const { return fPaletteAlpha; }
  const TPNGBackground& Background() const { return fBackground; }
  int Width() const { return fWork->Width(); }
  int Height() const { return fWork->Height(); }

  // The result points into the working bitmap or into fRow, which the next call overwrites, so a
  // row must be used before the next is asked for.
  const std::uint8_t* Row(int y)
  {
    std::uint8_t* in = fWork->ScanLine(y);
    const int w = fWork->Width();
    switch (fInput) {
      case TPNGInput::Gray1:
      case TPNGInput::BGR24: return in;
      case TPNGInput::BGRA32: {
        const std::uint8_t* alpha = fMask->ScanLine(y);
        for (int x = 0; x < w; ++x) {
          std::copy_n(in + 3 * x, 3, &fRow[4 * static_cast<std::size_t>(x)]);
          fRow[4 * static_cast<std::size_t>(x) + 3] = alpha[x];
        }
        return fRow.data();
      }
      case TPNGInput::Gray16:
        for (int x = 0; x < w; ++x) {
          // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 128 gives
          // 32896 and 255 gives 65535.
          const std::uint16_t v = fWork->PixelFormat() == ie16g ? fWork->GetPixel16g(x, y) : 257 * IndexOf(x, y);
          // PNG stores 16-bit samples high byte first.
          fRow[2 * static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v >> 8);
          fRow[2 * static_cast<std::size_t>(x) + 1] = static_cast<std::uint8_t>(v);
        }
        return fRow.data();
      default:
        if (fMask) {
          const std::uint8_t* alpha = fMask->ScanLine(y);
          // Palette transparency is all or nothing here: an alpha of 254 already goes to entry 0.
          // Opaque pixels move up by one, past that entry, so quantizer indices 0 to 254 become 1
          // to 255.
          for (int x = 0; x < w; ++x) fRow[x] = alpha[x] == 255 ? static_cast<std::uint8_t>(IndexOf(x, y) + 1) : 0;
        } else if (fWork->PixelFormat() == ie8p || (fWork->PixelFormat() == ie8g && fInput == TPNGInput::Gray8)) {
          std::copy_n(fWork->ScanLine(y), w, fRow.data());
        } else {
          for (int x = 0; x < w; ++x) fRow[x] = static_cast<std::uint8_t>(IndexOf(x, y));
        }
        return fRow.data();
    }
  }

 private:
  // 1 bit: the buffer when it is 1 bit, else its two colours with the lighter
  // one set, else a 1-bit copy.
  void PlanBilevel(TIEBitmap& Bitmap)
  {
    fInput = TPNGInput::Gray1;
    // Bilevel output carries no transparency, so the mask is dropped.
    fMask = nullptr;
    if (Bitmap.PixelFormat() != ie1g) {
      fOwned = ReduceToTwoColors(Bitmap);
      if (!fOwned) fOwned = ConvertedCopy(Bitmap, ie1g);
    }
    fWork = fOwned ? fOwned.get() : &Bitmap;
  }

  // One sample of 8 or 16 bits: a palette, or gray when the picture is gray.
  // With transparency 255 colours follow the transparent entry 0 (the file's
  // background). Every picture but a colour one without transparency is
  // quantized as a colour copy then, so that each index names its entry:
  // an ie8p picture's own indices would miss the shifted palette by one.
  void PlanOneSample(TIEBitmap& Bitmap, const TIOParams& p)
  {
    const bool colourCopy = Bitmap.PixelFormat() == ie1g || (fMask && Bitmap.PixelFormat() != ie24RGB);
    if (colourCopy) fOwned = ConvertedCopy(Bitmap, ie24RGB);
    fWork = fOwned ? fOwned.get() : &Bitmap;
    fInput = TPNGInput::Index8;
    // Transparency takes precedence over gray and over a depth of 16: the input stays Index8.
    if (fMask) {
      fPalette.assign(256, TRGB{});
      fPalette[0] = p.PNG_Background;
      // The quantizer gets the 255 entries after the first, which leaves entry 0 to the
      // background.
      fQuantizer = std::make_unique<TIEQuantizer>(*fWork, fPalette.data() + 1, 255);
      // One value is enough, since PNG treats palette entries beyond the tRNS chunk as opaque.
      fPaletteAlpha = {0};
      return;
    }
    fPalette.assign(256, TRGB{});
    fQuantizer = std::make_unique<TIEQuantizer>(*fWork, fPalette.data(), 256);
    if (fWork->IsGrayScale()) {
      fInput = p.BitsPerSample == 16 ? TPNGInput::Gray16 : TPNGInput::Gray8;
      // Gray input has no palette, but the quantizer is kept: IndexOf supplies the gray levels for
      // Row and BackgroundOf.
      fPalette.clear();
    }
  }

  void PlanColour(TIEBitmap& Bitmap)
  {
    if (Bitmap.PixelFormat() != ie24RGB) fOwned = ConvertedCopy(Bitmap, ie24RGB);
    fWork = fOwned ? fOwned.get() : &Bitmap;
    // The mask is the original bitmap's channel, so it survives the conversion above; Row joins it
    // to the colours as the fourth byte.
    fInput = fMask ? TPNGInput::BGRA32 : TPNGInput::BGR24;
  }

  // A negative answer from the quantizer becomes entry 0, so the result can index a palette.
  int IndexOf(int x, int y) const { return std::max(fQuantizer->GetRGBIndex(fWork->GetPixels(x, y)), 0); }

  TPNGBackground BackgroundOf(TRGB Colour) const
  {
    TPNGBackground b;
    b.Colour = Colour;
    // With a mask no lookup is made, as PlanOneSample has put the background itself at entry 0.
    if (fQuantizer && !fMask) b.Index = std::max(fQuantizer->GetRGBIndex(Colour), 0);
    if (fInput == TPNGInput::Gray1) b.Gray = GrayOf(Colour) >= 128 ? 1 : 0;
    if (fInput == TPNGInput::Gray8) b.Gray = static_cast<std::uint16_t>(b.Index);
    // Scaled by 257 as in Row, so the background matches pixels of the same level.
    if (fInput == TPNGInput::Gray16) b.Gray = static_cast<std::uint16_t>(257 * b.Index);
    return b;
  }

  // Not owned: the caller's alpha channel, which must outlive the plan; null when nothing is
  // transparent or the output is bilevel.
  TIEBitmap* fMask;
  std::unique_ptr<TIEBitmap> fOwned;
  // Either fOwned or the caller's bitmap; the rows and the size come from here.
  TIEBitmap* fWork = nullptr;
  TPNGInput fInput = TPNGInput::BGR24;
  std::vector<TRGB> fPalette;
  std::vector<std::uint8_t> fPaletteAlpha;
  std::unique_ptr<TIEQuantizer> fQuantizer;
  TPNGBackground fBackground;
  std::vector<std::uint8_t> fRow;
};

}  // namespace

void PNGWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  if (Bitmap.IsEmpty()) return AbortCodec(Progress);
  // Must precede the plan, which reads the depth.
  NormaliseDepth(IOParams);
  TPNGWritePlan plan(Bitmap, IOParams, TransparencyOf(Bitmap));
  TPNGWriteOptions options;
  options.Palette = plan.Palette();
  options.PaletteAlpha = plan.PaletteAlpha();
  options.Interlaced = IOParams.PNG_Interlaced;
  options.Compression = std::clamp(IOParams.PNG_Compression, 0, 9);
  // A negative resolution would wrap to a huge unsigned number, so it is cut to 0.
  options.XPerMetre = static_cast<std::uint32_t>(std::max(PerMetre(IOParams.DpiX()), 0));
  options.YPerMetre = static_cast<std::uint32_t>(std::max(PerMetre(IOParams.DpiY()), 0));
  options.Background = plan.Background();
  options.Filters = FilterBits(IOParams.PNG_Filter);
  // Keys and values pair up by position; a surplus in either list is left out.
  const std::size_t texts = std::min(IOParams.PNG_TextKeys.size(), IOParams.PNG_TextValues.size());
  for (std::size_t i = 0; i < texts; ++i) options.Texts.push_back({IOParams.PNG_TextKeys[i], IOParams.PNG_TextValues[i]});
  TRowProgress progress(Progress, plan.Height() * (options.Interlaced ? 7 : 1));
  int done = 0;
  std::vector<std::uint8_t> out;
  // The whole file is encoded in memory first, so a stop or an encoding error leaves the stream
  // untouched.
  const bool encoded = EncodePNG(
      plan.Width(), plan.Height(), plan.Input(),
      [&](int y) { return progress.Row(done++) ? plan.Row(y) : nullptr; }, options, out);
  if (!encoded) return AbortCodec(Progress);
  progress.Row(done);
  bool failed = false;
  SafeStreamWrite(Stream, failed, out.data(), out.size());
  if (failed) AbortCodec(Progress);
}

}  // namespace imaging
