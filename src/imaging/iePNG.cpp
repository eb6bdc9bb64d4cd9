#include "imaging/iePNG.h"

#include <cmath>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/iePNGLib.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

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
  p.BitsPerSample = h.ColorType == 3 ? 8 : h.BitDepth;
  p.SamplesPerPixel = h.ColorType == 2 ? 3 : h.ColorType == 4 ? 2 : h.ColorType == 6 ? 4 : 1;
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  p.SetDpiX(DpiOf(h.HasResolution, h.XPerMetre, g.DefaultDPIX));
  p.SetDpiY(DpiOf(h.HasResolution, h.YPerMetre, g.DefaultDPIY));
  p.FreeColorMap();
  if (h.ColorType == 3) p.SetColorMap(h.Palette);
  p.PNG_Interlaced = h.Interlaced;
  if (h.HasBackground) p.PNG_Background = h.Background;
  p.PNG_TextKeys.clear();
  p.PNG_TextValues.clear();
  for (const TPNGText& text : h.Texts) {
    p.PNG_TextKeys.push_back(text.Key);
    p.PNG_TextValues.push_back(text.Value);
  }
}

// Four-byte rows (blue, green, red, alpha) into the buffer and its alpha
// channel. An interlaced picture keeps every row until its last pass; any
// other goes through one row, placed when the next is asked for.
class TRowPlacer {
 public:
  TRowPlacer(TIEBitmap& Bitmap, bool Interlaced, bool Alpha) : fBitmap(Bitmap), fInterlaced(Interlaced), fAlpha(Alpha) {}

  bool Start(const TPNGHeader& h)
  {
    if (!fBitmap.Allocate(h.Width, h.Height, ie24RGB)) return false;
    fBitmap.Fill(0.0);
    if (fAlpha) {
      fBitmap.AlphaChannel().Fill(0.0);
      fBitmap.AlphaChannel().SetFull(false);
    }
    fRowBytes = static_cast<std::size_t>(h.Width) * 4;
    fRows.assign(fRowBytes * static_cast<std::size_t>(fInterlaced ? h.Height : 1), 0);
    return true;
  }
  std::uint8_t* Row(int y)
  {
    if (fInterlaced) return fRows.data() + fRowBytes * static_cast<std::size_t>(y);
    if (y > 0) Place(y - 1, fRows.data());
    fLast = y;
    return fRows.data();
  }
  // After the work: what the rows hold, once RowsRead rows came.
  void Finish(int RowsRead)
  {
    if (fInterlaced) {
      for (int y = 0; y < fBitmap.Height(); ++y) Place(y, fRows.data() + fRowBytes * static_cast<std::size_t>(y));
    } else if (RowsRead > fLast && fLast >= 0) {
      Place(fLast, fRows.data());
    }
  }

 private:
  void Place(int y, const std::uint8_t* in)
  {
    auto* out = reinterpret_cast<TRGB*>(fBitmap.ScanLine(y));
    std::uint8_t* alpha = fAlpha ? fBitmap.AlphaChannel().ScanLine(y) : nullptr;
    for (int x = 0; x < fBitmap.Width(); ++x, in += 4) {
      out[x] = {in[0], in[1], in[2]};
      if (alpha) alpha[x] = in[3];
    }
  }

  TIEBitmap& fBitmap;
  bool fInterlaced, fAlpha;
  std::size_t fRowBytes = 0;
  std::vector<std::uint8_t> fRows;
  int fLast = -1;
};

}  // namespace

void PNGReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                       bool Preview)
{
  const std::int64_t at = Stream.Position();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(Stream.Size() - at, 0)));
  data.resize(Stream.Read(data.data(), data.size()));
  TPNGHeader header;
  if (!ReadPNGHeader(data, TPNGForm::BGRA, header)) return AbortCodec(Progress);
  PublishHeader(header, IOParams);
  if (Preview) return;
  const bool alpha = (header.ColorType & 4) != 0 || header.Transparent;
  TRowPlacer placer(Bitmap, header.Interlaced, alpha);
  TRowProgress progress(Progress, header.Height * (header.Interlaced ? 7 : 1));
  int done = 0;
  TPNGReadOptions options;
  options.Form = TPNGForm::BGRA;
  TPNGReadResult result;
  const bool decoded = DecodePNG(
      data, options, [&](const TPNGHeader& h) { return placer.Start(h); },
      [&](int y) { return progress.Row(done++) ? placer.Row(y) : nullptr; }, result);
  placer.Finish(result.RowsRead);
  if (!decoded || !result.Complete) return AbortCodec(Progress);
  progress.Row(done);
}

}  // namespace imaging
