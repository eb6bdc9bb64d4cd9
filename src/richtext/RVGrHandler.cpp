/*
 * Recognises raw picture bytes by their leading signatures, reads the pixel size out of the header
 * without decoding, and keeps the bytes with that size as a picture object. Loading runs from
 * GetDataGraphicType to the size reader of the kind found, and a reader that fails yields no
 * picture. The rest builds pictures from other sources: DIB parts and device rows become BMP files
 * through BitmapFileOf, metafiles and PICTs are played into SVG text, data URIs are decoded and
 * loaded like files, and a metafile that merely wraps one bitmap is walked record by record to
 * take it out. No state is kept between calls.
 */
#include "richtext/RVGrHandler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/xBase64.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "html/canvas/htDocumentConverter.h"
#include "imaging/ieLimits.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htPictImage.h"

namespace richtext {

namespace {

// Little-endian read without a bounds check, so callers test the length first. The casts to
// unsigned char keep bytes above 0x7F from being sign-extended into the result; the bytes 42 4D
// give 0x4D42.
std::uint32_t U16(std::string_view d, std::size_t at)
{
  return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8;
}
std::uint32_t U32(std::string_view d, std::size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }
// The big-endian counterpart for PNG, JPEG and PICT fields, equally unchecked: the bytes 01 00
// give 256.
std::uint32_t B16(std::string_view d, std::size_t at)
{
  return static_cast<unsigned char>(d[at]) << 8 | static_cast<unsigned char>(d[at + 1]);
}
std::uint32_t B32(std::string_view d, std::size_t at) { return B16(d, at) << 16 | B16(d, at + 2); }

// The count must equal what follows the prefix exactly: a buffer of 108 bytes needs a count of
// 100. The minimum of 10 lets the caller look at the two bytes behind the prefix.
bool HasBitmapPrefix(std::string_view d)
{
  return d.size() >= 10 && U16(d, 0) == 1 && U16(d, 2) == 256 && U32(d, 4) == d.size() - 8;
}

// A UTF-8 byte order mark is skipped on the local view only. The match is case-sensitive and
// allows no leading white space, and an XML declaration is enough whatever root element follows.
bool IsSvgText(std::string_view d)
{
  if (d.starts_with("\xEF\xBB\xBF")) d.remove_prefix(3);
  return d.size() >= 11 && (d.starts_with("<svg") || d.starts_with("<?xml"));
}

// Sizes read from headers are kept only when they are sane pixel counts.
bool SaneSize(std::int64_t w, std::int64_t h) { return w > 0 && h > 0 && w <= 1 << 20 && h <= 1 << 20; }

// IHDR is the first chunk of a PNG, so its name stands at 12, the width at 16 and the height at
// 20. The check takes the unsigned values, so 0x80000000 is refused as too large and not seen as
// negative.
bool PngSize(std::string_view d, int& w, int& h)
{
  if (d.size() < 24 || d.substr(12, 4) != "IHDR") return false;
  w = static_cast<int>(B32(d, 16));
  h = static_cast<int>(B32(d, 20));
  return SaneSize(B32(d, 16), B32(d, 20));
}

// The DIB header follows the 14-byte file header and starts with its own size. A size of 12 is the
// old core header with 16-bit dimensions; other headers hold signed 32-bit ones.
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
  // A negative height marks rows stored top first; the picture's size needs only the magnitude.
  // The 64-bit type lets even the lowest 32-bit value be negated.
  if (height < 0) height = -height;
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return SaneSize(width, height);
}

// Walks the segments from just behind the two-byte start marker until a frame header gives the
// size. Data that ends first, or has something other than 0xFF where a marker belongs, has no
// size.
bool JpegSize(std::string_view d, int& w, int& h)
{
  std::size_t at = 2;
  while (at + 9 <= d.size()) {
    if (static_cast<unsigned char>(d[at]) != 0xFF) return false;
    const unsigned marker = static_cast<unsigned char>(d[at + 1]);
    // A marker may be preceded by extra 0xFF fill bytes, so step one byte and look again.
    if (marker == 0xFF) { ++at; continue; }
    const std::size_t length = B16(d, at + 2);
    // The markers C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic coding conditions).
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // Behind the marker, the length and one precision byte the height comes before the width.
      h = static_cast<int>(B16(d, at + 5));
      w = static_cast<int>(B16(d, at + 7));
      return SaneSize(w, h);
    }
    // The length counts its own two bytes but not the marker, so a smaller value is malformed. A
    // segment at 2 with length 16 puts the next marker at 20.
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

// The size is that of the first directory entry, at offset 6; a directory that counts no images is
// refused. One byte per side cannot hold 256, which is stored as 0. The length is not tested here:
// LoadGraphicFromData gets here only with at least 44 bytes.
bool IconSize(std::string_view d, int& w, int& h)
{
  if (U16(d, 4) == 0) return false;
  w = static_cast<unsigned char>(d[6]) ? static_cast<unsigned char>(d[6]) : 256;
  h = static_cast<unsigned char>(d[7]) ? static_cast<unsigned char>(d[7]) : 256;
  return true;
}

// Gives the size at 96 pixels per inch. In a placeable file with 1440 units per inch, bounds 2880
// units wide give 2880 * 96 / 1440 = 192 pixels.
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
  // EMF: the frame in 0.01 mm at offset 24; when a writer leaves it empty,
  // the bounds in pixels at offset 8.
  const auto edge = [d](std::size_t at) { return static_cast<std::int64_t>(static_cast<std::int32_t>(U32(d, at))); };
  // An inch is 2540 hundredths of a millimetre, so a frame 5080 wide gives 192 pixels. The
  // division truncates: a side under 27 units comes to 0 and also falls back to the bounds.
  std::int64_t width = (edge(32) - edge(24)) * 96 / 2540, height = (edge(36) - edge(28)) * 96 / 2540;
  if (width <= 0 || height <= 0) {
    width = edge(16) - edge(8);
    height = edge(20) - edge(12);
  }
  enhanced = true;
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return SaneSize(width, height);
}

}  // namespace

// Kinds that short data can prove are tested before the length check. The 44 bytes are what the
// EMF test needs, which reads offsets 40 to 43, and they cover the other reads below.
TRVGraphicType GetDataGraphicType(std::string_view d)
{
  if (d.size() >= 4) {
    if (d.starts_with("GIF")) return rvgtGIF;
    if (d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return rvgtAnyMap;
    if (d.starts_with("\x49\x49\xBC")) return rvgtWDP;
    if (IsSvgText(d)) return rvgtSVG;
  }
  if (d.size() < 44) return rvgtOther;
  // Must be tested apart from the switch: the prefix starts with the word 1, which has no case
  // there, and the bitmap would end as rvgtOther.
  if (HasBitmapPrefix(d) && d.substr(8, 2) == "BM") return rvgtBitmap;
  if (d.starts_with("RIFF") && d.substr(8, 4) == "WEBP") return rvgtWebP;
  // The words are read little-endian, so the cases look reversed: 0x4D42 is "BM" and 0xD8FF the
  // bytes FF D8. A big-endian TIFF has 00 2A behind "MM", hence 0x2A00.
  switch (U16(d, 0)) {
    case 0x4D42: return rvgtBitmap;
    case 0x0000: return U16(d, 2) == 1 ? rvgtIcon : rvgtOther;
    case 0x4949: return U16(d, 2) == 0x002A ? rvgtTIFF : rvgtOther;
    case 0x4D4D: return U16(d, 2) == 0x2A00 ? rvgtTIFF : rvgtOther;
    case 0xD8FF: return rvgtJPEG;
    default: break;
  }
  // The eight signature bytes 89 50 4E 47 0D 0A 1A 0A, compared as two little-endian halves.
  if (U32(d, 0) == 0x474E5089u && U32(d, 4) == 0x0A1A0A0Du) return rvgtPNG;
  if (U32(d, 0) == 0x9AC6CDD7u) return rvgtMetafile;
  // An EMF starts with a header record of type 1 and has " EMF" at offset 40. A WMF without the
  // placeable header matches neither test and is rvgtOther here.
  if (U32(d, 0) == 1 && U32(d, 40) == 0x464D4520u) return rvgtMetafile;
  return rvgtOther;
}

// Peeks at no more bytes than the longest signature test reaches, and puts the position back
// before judging them, so the caller can load from the same place.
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
  // The prefix has to go first: BmpSize counts its offsets from "BM", and the stored bytes must be
  // a plain BMP file.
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
  // The bytes are copied, so the caller's buffer need not outlive the picture.
  g->Bytes.assign(Data);
  return g;
}

// Compression 0 is uncompressed and 3 is bit fields. The three masks stand at offset 40 both when
// they follow a 40-byte header and when they are part of a longer one, so one test serves both. An
// alpha mask is not looked at.
bool IsPlainDibEncoding(std::string_view Info)
{
  if (Info.size() < 40) return false;
  const std::uint32_t bits = U16(Info, 14), compression = U32(Info, 16);
  if (compression == 0) return true;
  if (compression != 3 || Info.size() < 52) return false;
  const std::uint32_t r = U32(Info, 40), g = U32(Info, 44), b = U32(Info, 48);
  if (bits == 16) return r == 0x7C00 && g == 0x03E0 && b == 0x001F;
  return (bits == 24 || bits == 32) && r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF;
}

// Writes the 14-byte file header: "BM", the file size, a zero and the offset of the bits. That
// offset comes from the length of Info, so Info must include its colour table or masks. With 48
// bytes of Info and 8 of Bits the size is 70 and the offset 62.
std::string BitmapFileOf(std::string_view Info, std::string_view Bits)
{
  std::string bmp = "BM";
  const auto put32 = [&bmp](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i));
  };
  put32(static_cast<std::uint32_t>(14 + Info.size() + Bits.size()));
  put32(0);
  put32(static_cast<std::uint32_t>(14 + Info.size()));
  bmp.append(Info);
  bmp.append(Bits);
  return bmp;
}

// Width and Height are stored as given and not compared with Info. Height is the number of rows,
// so a top-down DIB's height is passed without its minus sign.
std::unique_ptr<TRVGraphic> BitmapGraphicOf(std::string_view Info, std::string_view Bits, int Width, int Height)
{
  auto g = std::make_unique<TRVGraphic>();
  g->Type = rvgtBitmap;
  g->Width = Width;
  g->Height = Height;
  g->Bytes = BitmapFileOf(Info, Bits);
  return g;
}

// The result is never null: when the resource is absent or unreadable, it is a PNG picture without
// bytes and of size 0 x 0.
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

namespace richtext {

// The table is indexed by the enum's value without a range check, so it must keep the enum's order
// and gain an entry with each new kind.
std::string GetGraphicExtByType(TRVGraphicType Type)
{
  static constexpr const char* kExt[] = {"bmp", "ico", "wmf", "jpg", "png", "gif", "tif", "pbm", "svg", "hdp", "webp", ""};
  return kExt[Type];
}

// Kinds whose extension serves as the subtype fall to the default, as "png" gives image/png. Both
// metafile forms share one type, whatever Enhanced says.
std::string GetMimeByType(TRVGraphicType Type)
{
  switch (Type) {
    case rvgtOther: return std::string();
    case rvgtIcon: return "image/x-icon";
    case rvgtMetafile: return "image/x-emf";
    case rvgtJPEG: return "image/jpeg";
    case rvgtAnyMap: return "image/x-portable-anymap";
    case rvgtSVG: return "image/svg+xml";
    default: return "image/" + GetGraphicExtByType(Type);
  }
}

std::unique_ptr<TRVGraphic> MetafileAsSvg(const TRVGraphic& Graphic)
{
  if (Graphic.Type != rvgtMetafile) return nullptr;
  // Browsers and our own engine show no EMF or WMF: the metafile is played
  // into an SVG document (a standalone one names the xlink namespace).
  const std::string svg = qvx::StringToUtf8(html::MetafileToHTML(Graphic.Bytes, {}, {}, false));
  // Any other start counts as failure. The test also guards the splice below, which cuts exactly
  // these five characters and puts back a tag with the namespace.
  if (!svg.starts_with("<svg ")) return nullptr;
  auto picture = std::make_unique<TRVGraphic>();
  picture->Type = rvgtSVG;
  picture->Bytes = "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + svg.substr(5);
  picture->Width = Graphic.Width;
  picture->Height = Graphic.Height;
  return picture;
}

// The frame follows a two-byte size word, which makes ten bytes the least that can be read. If
// either given side is 0 or less, both come from the frame: 0, 0, 100, 200 is 200 wide and 100
// high.
std::unique_ptr<TRVGraphic> PictAsSvg(std::string_view Pict, int Width, int Height)
{
  if (Pict.size() < 10) return nullptr;
  if (Width <= 0 || Height <= 0) {  // the picture's frame: top, left, bottom, right
    const auto at = [Pict](std::size_t i) { return static_cast<std::int16_t>(B16(Pict, i)); };
    Width = at(8) - at(4);
    Height = at(6) - at(2);
  }
  // The player encodes its pixel maps through the image service.
  if (!SaneSize(Width, Height) || !html::THtDocumentConverter::ImageConverter()) return nullptr;
  String svg;
  try {
    html::PictToHTML(std::string(Pict), html::TRectF{0, 0, static_cast<float>(Width), static_cast<float>(Height)}, svg,
                     false, {});
  } catch (const qvx::EHtOfficeException&) {
    return nullptr;  // an opcode the player does not know
  }
  const std::string text = qvx::StringToUtf8(svg);
  if (!text.starts_with("<svg ")) return nullptr;
  auto picture = std::make_unique<TRVGraphic>();
  picture->Type = rvgtSVG;
  picture->Bytes =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + text.substr(5);
  picture->Width = Width;
  picture->Height = Height;
  return picture;
}

std::unique_ptr<TRVGraphic> DeviceBitmapOf(std::string_view Bits, int Width, int Height, int BitsPixel, int Planes,
                                           int WidthBytes)
{
  // With more than one plane the bits of a pixel are spread over separate rows, which a DIB cannot
  // express.
  if (Planes != 1 || (BitsPixel != 1 && BitsPixel != 4 && BitsPixel != 16 && BitsPixel != 24 && BitsPixel != 32))
    return nullptr;
  if (!SaneSize(Width, Height)) return nullptr;
  // Device rows are word-aligned; a DIB's are aligned to 4 bytes.
  const std::int64_t rowBits = std::int64_t{Width} * BitsPixel;
  // For 3 pixels of 24 bits a row has 72 bits: 9 bytes of pixels, 10 when word-aligned and 12 in
  // the DIB.
  const std::int64_t needed = (rowBits + 15) / 16 * 2;
  const std::int64_t given = WidthBytes > 0 ? WidthBytes : needed;
  // A stated row width may have any padding, but it must at least hold the row's pixels.
  if (given < (rowBits + 7) / 8) return nullptr;
  // Only the rows the bytes hold: a claimed height builds nothing by itself.
  const std::int64_t rows = std::min<std::int64_t>(Height, static_cast<std::int64_t>(Bits.size()) / given);
  if (rows <= 0) return nullptr;
  const std::int64_t stride = (rowBits + 31) / 32 * 4;
  std::string dib;
  dib.reserve(static_cast<std::size_t>(stride * rows));
  for (std::int64_t y = 0; y < rows; ++y) {
    // A row longer than the DIB's stride loses its surplus padding, and a shorter one is filled up
    // with zeros.
    dib.append(Bits.substr(static_cast<std::size_t>(y * given), static_cast<std::size_t>(std::min(given, stride))));
    dib.append(static_cast<std::size_t>(stride - std::min(given, stride)), '\0');
  }
  std::string info;
  const auto put = [&info](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) info += static_cast<char>(v >> (8 * i));
  };
  put(40, 4);
  put(static_cast<std::uint32_t>(Width), 4);
  put(static_cast<std::uint32_t>(-rows), 4);  // top-down, as the device keeps them
  put(1, 2);
  put(static_cast<std::uint32_t>(BitsPixel), 2);
  put(0, 4);
  put(static_cast<std::uint32_t>(dib.size()), 4);
  // A colour count of 0 means the full table for the bit depth, so exactly 2 or 16 entries have to
  // follow for 1 and 4 bits.
  info.append(16, '\0');  // resolution and colour counts
  // A monochrome device bitmap is black and white; a 16-colour one has the
  // standard VGA colours (as 0xRRGGBB: the table's blue, green, red, 0 bytes).
  static constexpr std::uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                             0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                             0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (BitsPixel == 1) {
    put(0x000000, 4);
    put(0xFFFFFF, 4);
  } else if (BitsPixel == 4) {
    for (std::uint32_t c : kVga) put(c, 4);
  }
  // The height is the number of rows really copied, which can be less than Height.
  return BitmapGraphicOf(info, dib, Width, static_cast<int>(rows));
}

// The recursion goes one level deep, since the result of MetafileAsSvg is no metafile. A metafile
// that cannot be played is written with its own bytes.
std::string EncodeBase64Image(const TRVGraphic& Graphic)
{
  if (std::unique_ptr<TRVGraphic> svg = MetafileAsSvg(Graphic)) return EncodeBase64Image(*svg);
  const std::string mime = GetMimeByType(Graphic.Type);
  if (mime.empty()) return std::string();
  return "data:" + mime + ";base64, " + qvx::EncodeBase64(Graphic.Bytes);
}

// The MIME type is not consulted; the decoded bytes decide the kind. LoadGraphicFromData refuses
// SVG, so a metafile that EncodeBase64Image turned into SVG does not load back through here.
std::unique_ptr<TRVGraphic> DecodeBase64Image(StringView Text)
{
  if (Text.size() < 5) return nullptr;
  String head(Text.substr(0, 5));
  // Only the scheme is folded to lower case, so "DATA:" is accepted as well.
  for (char16_t& c : head)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  const std::size_t comma = Text.find(u',');
  if (head != u"data:" || comma == StringView::npos) return nullptr;
  const StringView payload = Text.substr(comma + 1);
  std::string base64;
  base64.reserve(payload.size());
  // White space is accepted but not stored; false makes the caller give up. The full code is
  // tested before it is narrowed to a byte, otherwise 0x141 would pass as 'A' (0x41).
  auto keep = [&base64](std::uint32_t c) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') return true;
    const bool ok = c == '+' || c == '/' || c == '=' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                    (c >= 'a' && c <= 'z');
    if (ok) base64 += static_cast<char>(c);
    return ok;
  };
  for (std::size_t i = 0; i < payload.size();) {
    const char16_t c = payload[i];
    // "%2B" becomes 43, a plus sign. A percent sign without two hexadecimal digits drops to the
    // last branch, where keep refuses it.
    if (c == u'%' && i + 2 < payload.size() && qvx::HexDigitValue(payload[i + 1]) >= 0 &&
        qvx::HexDigitValue(payload[i + 2]) >= 0) {
      if (!keep(static_cast<std::uint32_t>(qvx::HexDigitValue(payload[i + 1]) * 16 + qvx::HexDigitValue(payload[i + 2]))))
        return nullptr;
      i += 3;
    } else if (c == u'&') {
      // "&#" decimal or "&#x" hexadecimal digits, then ";"
      if (i + 1 >= payload.size() || payload[i + 1] != u'#') return nullptr;
      std::size_t at = i + 2;
      const bool hex = at < payload.size() && (payload[at] == u'x' || payload[at] == u'X');
      if (hex) ++at;
      std::uint32_t value = 0;
      std::size_t digits = 0;
      for (; at < payload.size() && payload[at] != u';'; ++at, ++digits) {
        const int d = hex ? qvx::HexDigitValue(payload[at]) : (payload[at] >= u'0' && payload[at] <= u'9' ? payload[at] - u'0' : -1);
        if (d < 0) return nullptr;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        if (value > 0x10FFFF) return nullptr;  // beyond Unicode, or on its way to overflowing
      }
      // The semicolon and at least one digit are required, which makes a reference such as "&#9;"
      // the shortest accepted.
      if (at >= payload.size() || digits == 0 || at + 1 - i < 4) return nullptr;
      if (!keep(value)) return nullptr;
      i = at + 1;
    } else {
      if (!keep(c)) return nullptr;
      ++i;
    }
  }
  return LoadGraphicFromData(qvx::DecodeBase64(base64));
}

namespace {

constexpr std::uint32_t EMR_HEADER = 1, EMR_EOF = 14, EMR_BITBLT = 76, EMR_SETDIBITSTODEVICE = 80,
                        EMR_STRETCHDIBITS = 81;

// The list is closed: ExtractBitmapFromEmf gives up at a type not named here. Adding a type means
// that metafiles holding it are reduced to their bitmap and the record's effect is lost.
bool PassedOver(std::uint32_t type)
{
  switch (type) {
    case EMR_HEADER: case EMR_EOF: case 9: case 10: case 11: case 17: case 18: case 20: case 21: case 24: case 25:
    case 27: case 33: case 34: case 37: case 38: case 39: case 48: case 70: case 75: case 82: case 98: return true;
    default: return false;
  }
}

// Copies the bits instead of converting the number; a pointer cast would break the aliasing rules.
float F32(std::string_view d, std::size_t at)
{
  const std::uint32_t bits = U32(d, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A BMP of the bitmap header and bits a record holds at the given offsets;
// none when they leave the record or the bitmap exceeds the pixel cap.
std::unique_ptr<TRVGraphic> RecordBitmap(std::string_view rec, std::size_t offsetsAt)
{
  if (offsetsAt + 16 > rec.size()) return nullptr;
  // Four 32-bit fields: offset and size of the header, then of the bits, with offsets counted from
  // the record's start. They are widened to 64 bits so that a sum such as 0xFFFFFFF0 + 0x20 cannot
  // wrap and pass the range check.
  const std::uint64_t offBmi = U32(rec, offsetsAt), cbBmi = U32(rec, offsetsAt + 4);
  const std::uint64_t offBits = U32(rec, offsetsAt + 8), cbBits = U32(rec, offsetsAt + 12);
  if (cbBmi < 40 || offBmi + cbBmi > rec.size() || offBits + cbBits > rec.size()) return nullptr;
  const std::string_view bmi = rec.substr(offBmi, cbBmi);
  const auto width = static_cast<std::int32_t>(U32(bmi, 4));
  // Widened before the sign is dropped, because the lowest 32-bit value has no positive
  // counterpart in 32 bits.
  const std::int64_t height = std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(U32(bmi, 8))));
  if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > imaging::kMaxDecodePixels)
    return nullptr;
  return BitmapGraphicOf(bmi, rec.substr(offBits, cbBits), static_cast<int>(width), static_cast<int>(height));
}

// A BITBLT that only copies its whole bitmap to the origin.
bool PlainCopy(std::string_view rec)
{
  // The fixed part of the record is 100 bytes long and ends with the four fields RecordBitmap
  // reads at 84.
  if (rec.size() < 100) return false;
  // The destination's origin is at 24 and 28, the source's at 44 and 48.
  if (U32(rec, 24) != 0 || U32(rec, 28) != 0 || U32(rec, 44) != 0 || U32(rec, 48) != 0) return false;
  // SRCCOPY, the raster operation that copies the source unchanged; others would mix it with what
  // is already there.
  if (U32(rec, 40) != 0x00CC0020u) return false;
  static constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i)
    if (F32(rec, 52 + 4 * static_cast<std::size_t>(i)) != kIdentity[i]) return false;
  const std::uint64_t offBmi = U32(rec, 84), cbBmi = U32(rec, 88);
  if (cbBmi < 40 || offBmi + cbBmi > rec.size()) return false;
  const std::string_view bmi = rec.substr(offBmi, cbBmi);
  const auto height = static_cast<std::int32_t>(U32(bmi, 8));
  // The copied size must be the bitmap's own, or the record crops it. The header's sign is
  // dropped, so a top-down height of -50 matches a copied height of 50.
  if (U32(rec, 32) != U32(bmi, 4) || static_cast<std::int64_t>(U32(rec, 36)) != std::abs(static_cast<std::int64_t>(height)))
    return false;
  return U16(bmi, 12) == 1 && IsPlainDibEncoding(bmi);
}


// Walks the records up to the end record or the end of the data. The bitmap is returned only if
// the whole walk met nothing but that one bitmap and passed-over records; a metafile without a
// bitmap gives none.
std::unique_ptr<TRVGraphic> ExtractBitmapFromEmf(std::string_view Emf)
{
  std::unique_ptr<TRVGraphic> found;
  std::size_t at = 0;
  while (at + 8 <= Emf.size()) {
    const std::uint32_t type = U32(Emf, at), size = U32(Emf, at + 4);
    // A size below 8 would not even cover the type and size fields, and 0 would keep the loop in
    // place. Comparing with the remaining bytes avoids a sum that could overflow.
    if (size < 8 || size % 4 != 0 || size > Emf.size() - at) return nullptr;
    const std::string_view rec = Emf.substr(at, size);
    if (type == EMR_SETDIBITSTODEVICE || type == EMR_STRETCHDIBITS || type == EMR_BITBLT) {
      if (found) return nullptr;
      if (type == EMR_BITBLT && !PlainCopy(rec)) return nullptr;
      found = RecordBitmap(rec, type == EMR_BITBLT ? 84 : 48);
      if (!found) return nullptr;
    } else if (!PassedOver(type)) {
      return nullptr;
    }
    at += size;
    if (type == EMR_EOF) break;
  }
  return found;
}

// WMF records as the platform's conversion to EMF turns them: state records
// become the EMF records passed over above, the DIB records become
// SETDIBITSTODEVICE, STRETCHDIBITS and BITBLT.
constexpr std::uint32_t META_EOF = 0x0000, META_SETDIBTODEV = 0x0D33, META_STRETCHDIB = 0x0F43,
                        META_DIBSTRETCHBLT = 0x0B41, META_DIBBITBLT = 0x0940;
// The standard header is nine 16-bit words; the placeable one stands in front of it.
constexpr std::size_t kWmfHeaderSize = 18, kPlaceableHeaderSize = 22;

// The counterpart of PassedOver and just as closed: a function not listed ends the extraction.
bool WmfPassedOver(std::uint32_t function)
{
  switch (function) {
    case 0x0201: case 0x0102: case 0x0103: case 0x0104: case 0x0107: case 0x0209: case 0x020B: case 0x020C:
    case 0x020E: case 0x0214: case 0x001E: case 0x0127: case 0x012D: case 0x02FA: case 0x02FC: case 0x0234:
    case 0x0626: case 0x012C: case 0x02FB: return true;
    default: return false;
  }
}

// The DIB (header, colours, bits) a WMF record holds from an offset to its
// end, as a BMP; none when the header, colours or bits leave the record, the
// colours are palette indexes, or the bitmap exceeds the pixel cap.
std::unique_ptr<TRVGraphic> WmfRecordBitmap(std::string_view rec, std::size_t dibAt, std::uint32_t colorUsage)
{
  if (dibAt + 40 > rec.size()) return nullptr;
  const std::string_view dib = rec.substr(dibAt);
  const std::uint32_t headerSize = U32(dib, 0);
  const auto width = static_cast<std::int32_t>(U32(dib, 4));
  const std::int64_t height = std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(U32(dib, 8))));
  const std::uint32_t bits = U16(dib, 14), compression = U32(dib, 16), imageSize = U32(dib, 20), used = U32(dib, 32);
  if (headerSize < 40 || headerSize > dib.size() || width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > imaging::kMaxDecodePixels)
    return nullptr;
  if (bits <= 8 && colorUsage != 0) return nullptr;  // palette indexes mean nothing outside the device
  std::uint64_t colours = 0;
  // Four bytes per colour. At 8 bits, 16 used colours take 64 bytes; a count of 0, or one not
  // below 256, stands for the full table of 1024 bytes.
  if (bits >= 1 && bits <= 8) colours = 4 * std::uint64_t{used != 0 && used < (1u << bits) ? used : 1u << bits};
  // Longer headers contain the masks themselves, so only the 40-byte one has them behind it.
  if (compression == 3 && headerSize == 40) colours = 12;  // the three bit masks
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  // Plain rows have a computable size; for run-length and other compressed data only the header's
  // image size tells it.
  const std::uint64_t bitsSize = compression == 0 || compression == 3 ? stride * static_cast<std::uint64_t>(height) : imageSize;
  const std::uint64_t infoSize = headerSize + colours;
  // The header and colours are checked first, so the subtraction cannot go below zero. Bytes of
  // the record behind the bits are not copied.
  if (bits == 0 || bitsSize == 0 || infoSize > dib.size() || bitsSize > dib.size() - infoSize) return nullptr;
  auto g = std::make_unique<TRVGraphic>();
  g->Type = rvgtBitmap;
  g->Width = width;
  g->Height = static_cast<int>(height);
  g->Bytes = BitmapFileOf(dib.substr(0, infoSize), dib.substr(infoSize, bitsSize));
  return g;
}

// A DIBBITBLT that only copies its whole bitmap to the origin.
bool WmfPlainCopy(std::string_view rec)
{
  if (rec.size() < 22 + 40) return false;
  if (U32(rec, 6) != 0x00CC0020u) return false;
  // A WMF stores parameters in reverse, y before x: source at 10 and 12, height and width at 14
  // and 16, destination at 18 and 20.
  for (const std::size_t at : {10, 12, 18, 20})  // source and destination origins
    if (U16(rec, at) != 0) return false;
  const std::string_view bmi = rec.substr(22);
  const auto height = static_cast<std::int32_t>(U32(bmi, 8));
  if (U16(rec, 16) != U32(bmi, 4) || static_cast<std::int64_t>(U16(rec, 14)) != std::abs(static_cast<std::int64_t>(height)))
    return false;
  return U16(bmi, 12) == 1 && IsPlainDibEncoding(bmi);
}

// Like the EMF walk, but the function stands behind the size and the walk starts after the
// headers. The placeable header is optional.
std::unique_ptr<TRVGraphic> ExtractBitmapFromWmf(std::string_view Wmf)
{
  if (Wmf.size() >= 4 && U32(Wmf, 0) == 0x9AC6CDD7u) Wmf.remove_prefix(std::min(Wmf.size(), kPlaceableHeaderSize));
  if (Wmf.size() < kWmfHeaderSize || (U16(Wmf, 0) != 1 && U16(Wmf, 0) != 2) || U16(Wmf, 2) != 9) return nullptr;
  std::unique_ptr<TRVGraphic> found;
  std::size_t at = kWmfHeaderSize;
  while (at + 6 <= Wmf.size()) {
    // Record sizes count 16-bit words, so 3 words are the 6 bytes of size and function. Doubling
    // in 64 bits keeps a huge count from wrapping to a small one.
    const std::uint64_t size = std::uint64_t{U32(Wmf, at)} * 2;
    const std::uint32_t function = U16(Wmf, at + 4);
    if (size < 6 || size > Wmf.size() - at) return nullptr;
    const std::string_view rec = Wmf.substr(at, size);
    if (function == META_EOF) break;
    const bool bitmapRecord = function == META_SETDIBTODEV || function == META_STRETCHDIB ||
                              function == META_DIBSTRETCHBLT || function == META_DIBBITBLT;
    if (bitmapRecord) {
      if (found) return nullptr;
      if (function == META_DIBBITBLT && !WmfPlainCopy(rec)) return nullptr;
      // The second argument is where the DIB starts behind each record's fixed fields. Two of the
      // records state how their colours are meant; the other two have no such field and pass 0 for
      // real colours.
      switch (function) {
        case META_SETDIBTODEV: found = WmfRecordBitmap(rec, 24, rec.size() >= 8 ? U16(rec, 6) : 1); break;
        case META_STRETCHDIB: found = WmfRecordBitmap(rec, 28, rec.size() >= 12 ? U16(rec, 10) : 1); break;
        case META_DIBSTRETCHBLT: found = WmfRecordBitmap(rec, 26, 0); break;
        default: found = WmfRecordBitmap(rec, 22, 0); break;
      }
      if (!found) return nullptr;
    } else if (!WmfPassedOver(function)) {
      return nullptr;
    }
    at += size;
  }
  return found;
}

}  // namespace

// What lacks the EMF marks is tried as a WMF, whose header test refuses foreign data. Unlike
// GetDataGraphicType, this also takes a WMF without the placeable header.
std::unique_ptr<TRVGraphic> ExtractBitmapFromMetafile(std::string_view Metafile)
{
  const bool emf = Metafile.size() >= 44 && U32(Metafile, 0) == 1 && U32(Metafile, 40) == 0x464D4520u;
  return emf ? ExtractBitmapFromEmf(Metafile) : ExtractBitmapFromWmf(Metafile);
}

}  // namespace richtext
