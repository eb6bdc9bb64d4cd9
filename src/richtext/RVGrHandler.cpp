#include "richtext/RVGrHandler.h"

#include <cstdint>
#include <cstdlib>

#include "Common/xResources.h"

namespace richtext {

namespace {

std::uint32_t U16(std::string_view d, std::size_t at)
{
  return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8;
}
std::uint32_t U32(std::string_view d, std::size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }
std::uint32_t B16(std::string_view d, std::size_t at)
{
  return static_cast<unsigned char>(d[at]) << 8 | static_cast<unsigned char>(d[at + 1]);
}
std::uint32_t B32(std::string_view d, std::size_t at) { return B16(d, at) << 16 | B16(d, at + 2); }

bool HasBitmapPrefix(std::string_view d)
{
  return d.size() >= 10 && U16(d, 0) == 1 && U16(d, 2) == 256 && U32(d, 4) == d.size() - 8;
}

bool IsSvgText(std::string_view d)
{
  if (d.starts_with("\xEF\xBB\xBF")) d.remove_prefix(3);
  return d.size() >= 11 && (d.starts_with("<svg") || d.starts_with("<?xml"));
}

// Sizes read from headers are kept only when they are sane pixel counts.
bool SaneSize(std::int64_t w, std::int64_t h) { return w > 0 && h > 0 && w <= 1 << 20 && h <= 1 << 20; }

bool PngSize(std::string_view d, int& w, int& h)
{
  if (d.size() < 24 || d.substr(12, 4) != "IHDR") return false;
  w = static_cast<int>(B32(d, 16));
  h = static_cast<int>(B32(d, 20));
  return SaneSize(B32(d, 16), B32(d, 20));
}

bool BmpSize(std::string_view d, int& w, int& h)
{
  if (d.size() < 26) return false;
  const std::uint32_t headerSize = U32(d, 14);
  std::int64_t width, height;
  if (headerSize == 12) {
    width = U16(d, 18);
    height = U16(d, 20);
  } else {
    width = static_cast<std::int32_t>(U32(d, 18));
    height = static_cast<std::int32_t>(U32(d, 22));
  }
  if (height < 0) height = -height;
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return SaneSize(width, height);
}

bool JpegSize(std::string_view d, int& w, int& h)
{
  std::size_t at = 2;
  while (at + 9 <= d.size()) {
    if (static_cast<unsigned char>(d[at]) != 0xFF) return false;
    const unsigned marker = static_cast<unsigned char>(d[at + 1]);
    if (marker == 0xFF) { ++at; continue; }
    const std::size_t length = B16(d, at + 2);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      h = static_cast<int>(B16(d, at + 5));
      w = static_cast<int>(B16(d, at + 7));
      return SaneSize(w, h);
    }
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

bool IconSize(std::string_view d, int& w, int& h)
{
  if (U16(d, 4) == 0) return false;
  w = static_cast<unsigned char>(d[6]) ? static_cast<unsigned char>(d[6]) : 256;
  h = static_cast<unsigned char>(d[7]) ? static_cast<unsigned char>(d[7]) : 256;
  return true;
}

bool MetafileSize(std::string_view d, bool& enhanced, int& w, int& h)
{
  if (U32(d, 0) == 0x9AC6CDD7u) {  // placeable WMF: bounds in units per inch
    const int inch = static_cast<int>(U16(d, 14));
    const auto l = static_cast<std::int16_t>(U16(d, 6)), t = static_cast<std::int16_t>(U16(d, 8));
    const auto r = static_cast<std::int16_t>(U16(d, 10)), b = static_cast<std::int16_t>(U16(d, 12));
    if (inch <= 0) return false;
    w = std::abs(r - l) * 96 / inch;
    h = std::abs(b - t) * 96 / inch;
    enhanced = false;
    return SaneSize(w, h);
  }
  // EMF: the frame in 0.01 mm at offset 24.
  const auto l = static_cast<std::int32_t>(U32(d, 24)), t = static_cast<std::int32_t>(U32(d, 28));
  const auto r = static_cast<std::int32_t>(U32(d, 32)), b = static_cast<std::int32_t>(U32(d, 36));
  const std::int64_t width = (static_cast<std::int64_t>(r) - l) * 96 / 2540;
  const std::int64_t height = (static_cast<std::int64_t>(b) - t) * 96 / 2540;
  enhanced = true;
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return SaneSize(width, height);
}

}  // namespace

TRVGraphicType GetDataGraphicType(std::string_view d)
{
  if (d.size() >= 4) {
    if (d.starts_with("GIF")) return rvgtGIF;
    if (d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return rvgtAnyMap;
    if (d.starts_with("\x49\x49\xBC")) return rvgtWDP;
    if (IsSvgText(d)) return rvgtSVG;
  }
  if (d.size() < 44) return rvgtOther;
  if (HasBitmapPrefix(d) && d.substr(8, 2) == "BM") return rvgtBitmap;
  if (d.starts_with("RIFF") && d.substr(8, 4) == "WEBP") return rvgtWebP;
  switch (U16(d, 0)) {
    case 0x4D42: return rvgtBitmap;
    case 0x0000: return U16(d, 2) == 1 ? rvgtIcon : rvgtOther;
    case 0x4949: return U16(d, 2) == 0x002A ? rvgtTIFF : rvgtOther;
    case 0x4D4D: return U16(d, 2) == 0x2A00 ? rvgtTIFF : rvgtOther;
    case 0xD8FF: return rvgtJPEG;
    default: break;
  }
  if (U32(d, 0) == 0x474E5089u && U32(d, 4) == 0x0A1A0A0Du) return rvgtPNG;
  if (U32(d, 0) == 0x9AC6CDD7u) return rvgtMetafile;
  if (U32(d, 0) == 1 && U32(d, 40) == 0x464D4520u) return rvgtMetafile;
  return rvgtOther;
}

TRVGraphicType GetStreamGraphicType(qvx::TStream& Stream)
{
  const std::int64_t start = Stream.Position();
  char buffer[44];
  const std::size_t got = Stream.Read(buffer, sizeof buffer);
  Stream.SetPosition(start);
  if (got < 4) return rvgtOther;
  return GetDataGraphicType(std::string_view(buffer, got));
}

std::unique_ptr<TRVGraphic> LoadGraphicFromData(std::string_view Data)
{
  const TRVGraphicType type = GetDataGraphicType(Data);
  if (type == rvgtBitmap && HasBitmapPrefix(Data)) Data.remove_prefix(8);
  auto g = std::make_unique<TRVGraphic>();
  g->Type = type;
  bool ok = false;
  switch (type) {
    case rvgtBitmap: ok = BmpSize(Data, g->Width, g->Height); break;
    case rvgtIcon: ok = IconSize(Data, g->Width, g->Height); break;
    case rvgtJPEG: ok = JpegSize(Data, g->Width, g->Height); break;
    case rvgtPNG: ok = PngSize(Data, g->Width, g->Height); break;
    case rvgtMetafile: ok = MetafileSize(Data, g->Enhanced, g->Width, g->Height); break;
    default: break;  // recognised kinds without a picture class of ours
  }
  if (!ok) return nullptr;
  g->Bytes.assign(Data);
  return g;
}

std::unique_ptr<TRVGraphic> CreateInvalidPicture()
{
  const std::string_view png = qvx::FindResource(u"RV_BAD_PICTUREPNG").value_or(std::string_view());
  auto g = LoadGraphicFromData(png);
  if (!g) {
    g = std::make_unique<TRVGraphic>();
    g->Type = rvgtPNG;
  }
  return g;
}

}  // namespace richtext
