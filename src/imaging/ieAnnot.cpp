#include "imaging/ieAnnot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Common/xByteOrder.h"
#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCanvas.h"
#include "imaging/ieSettings.h"

namespace imaging {

namespace {

constexpr std::uint32_t kDefaultBlock = 2, kMark = 5, kMarkBlock = 6;
constexpr double kReferenceScale = 7500;
// Coordinates from a block are kept well inside int so sums cannot overflow.
constexpr std::int64_t kCoordinateLimit = 1 << 28;

using TNamedBlocks = std::map<std::string, std::string>;

// Reads a tag-32932 block; every read is checked against its end.
class TAnnotReader {
public:
  TAnnotReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}

  bool Has(std::size_t n) const { return n <= fSize - fAt; }
  std::uint32_t U32()
  {
    const std::uint32_t v = qvx::GetLE32(fData + fAt);
    fAt += 4;
    return v;
  }
  std::string Bytes(std::size_t n)
  {
    std::string s(reinterpret_cast<const char*>(fData + fAt), n);
    fAt += n;
    return s;
  }
  void Skip(std::size_t n) { fAt += n; }
  bool AtEnd() const { return fAt >= fSize; }

  // A named block: name, size (and 4 more bytes when the format word is 0), data.
  bool NamedBlock(bool extraWord, TNamedBlocks& into)
  {
    if (!Has(12 + (extraWord ? 4 : 0))) return false;
    std::string name = Bytes(8);
    name.resize(std::min(name.size(), name.find('\0')));
    const std::uint32_t size = U32();
    if (extraWord) Skip(4);
    if (!Has(size)) return false;
    into[name] = Bytes(size);
    return true;
  }

private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fAt = 0;
};

std::string CText(const std::string& block, std::size_t from)
{
  if (from >= block.size()) return {};
  const std::size_t end = block.find('\0', from);
  return block.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Finishes one mark from its attributes and named blocks; False when a count
// in them runs past its block.
bool FinishMark(const OIAN_MARK_ATTRIBUTES& attrib, const TNamedBlocks& blocks, std::vector<TIEImagingObject>& objects)
{
  if (attrib.uType < 1) return true;
  TIEImagingObject object;
  object.attrib = attrib;
  const auto find = [&](const char* name) -> const std::string* {
    const auto it = blocks.find(name);
    return it == blocks.end() ? nullptr : &it->second;
  };
  if (attrib.uType == ieMarkStraightLine || attrib.uType == ieMarkFreehandLine) {
    if (const std::string* data = find("OiAnoDat")) {
      if (data->size() < 8) return false;
      const std::uint32_t count = qvx::GetLE32(data->data() + 4);
      if (count > (data->size() - 8) / 8) return false;
      object.points.resize(std::size_t{count} * 2);
      for (std::size_t i = 0; i < object.points.size(); ++i)
        object.points[i] = static_cast<std::int32_t>(qvx::GetLE32(data->data() + 8 + 4 * i));
    }
  } else if (attrib.uType >= ieMarkTypedText && attrib.uType <= ieMarkAttachANote) {
    double scale = 0;
    if (const std::string* data = find("OiAnText")) {
      object.text = CText(*data, 16);
      if (data->size() >= 12) scale = static_cast<std::int32_t>(qvx::GetLE32(data->data() + 8));
    }
    // Heights are kept at the reference creation scale.
    if (scale <= 0) scale = kReferenceScale;
    const double c = std::trunc(1000.0 / scale * object.attrib.lfFont.lfHeight);
    const double height = -std::trunc(7.5 * -c);
    object.attrib.lfFont.lfHeight = static_cast<std::int32_t>(std::clamp(height, -2147483647.0, 2147483647.0));
  }
  objects.push_back(std::move(object));
  return true;
}

// ---- saving

class TAnnotWriter {
public:
  void U32(std::uint32_t v) { qvx::AppendLE32(fOut, v); }
  void Record(std::uint32_t type, std::uint32_t size)
  {
    U32(type);
    U32(size);
  }
  void NamedBlock(std::uint32_t type, const char* name, const std::string& data)
  {
    Record(type, 12);
    char padded[8] = {};
    std::strncpy(padded, name, sizeof padded);
    fOut.append(padded, 8);
    U32(static_cast<std::uint32_t>(data.size()));
    fOut += data;
  }
  std::string& Out() { return fOut; }

private:
  std::string fOut;
};

std::string LE32s(std::initializer_list<std::uint32_t> words)
{
  std::string out;
  for (const std::uint32_t w : words) qvx::AppendLE32(out, w);
  return out;
}

std::string WithNul(const std::string& s) { return s + '\0'; }

// ---- drawing

TColor ColorOf(const TIERGBQuad& q) { return RGBToColor({q.rgbBlue, q.rgbGreen, q.rgbRed}); }

int Coordinate(std::int64_t v) { return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

TIEFontSpec FontOf(const TIELogFontA& lf)
{
  TIEFontSpec font;
  font.FaceName = qvx::AnsiToString(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName)));
  font.Height = static_cast<int>(-std::trunc(static_cast<double>(lf.lfHeight) * 1000 / kReferenceScale));
  font.Weight = lf.lfWeight;
  font.Italic = lf.lfItalic != 0;
  font.Underline = lf.lfUnderline != 0;
  font.StrikeOut = lf.lfStrikeOut != 0;
  return font;
}

qvx::String DecodedText(const std::string& bytes)
{
  return IEGlobalSettings().UTF8EncodeImagingAnnot ? qvx::Utf8ToString(bytes) : qvx::AnsiToString(bytes);
}

std::vector<qvx::TPoint> PointsOf(const TIEImagingObject& o, std::int64_t left, std::int64_t top)
{
  std::vector<qvx::TPoint> points;
  for (std::size_t i = 0; i + 1 < o.points.size(); i += 2)
    points.push_back({Coordinate(left + o.points[i]), Coordinate(top + o.points[i + 1])});
  return points;
}

// Paints one mark, shifted by (-dx, -dy).
void PaintMark(TIECanvas& canvas, const TIEImagingObject& o, int dx, int dy)
{
  const OIAN_MARK_ATTRIBUTES& a = o.attrib;
  const std::int64_t left = std::int64_t{a.lrBounds[0]} - dx, top = std::int64_t{a.lrBounds[1]} - dy;
  const qvx::TRect box{Coordinate(left), Coordinate(top), Coordinate(std::int64_t{a.lrBounds[2]} - dx),
                       Coordinate(std::int64_t{a.lrBounds[3]} - dy)};
  const auto lineWidth = static_cast<float>(std::min<std::uint32_t>(a.uLineSize, 1 << 16));
  switch (a.uType) {
    case ieMarkStraightLine:
    case ieMarkFreehandLine: {
      std::vector<qvx::TPoint> points = PointsOf(o, left, top);
      if (points.size() < 2) return;  // a line needs two points
      if (a.uType == ieMarkStraightLine) points.resize(2);
      canvas.SetPen(ColorOf(a.rgbColor1), lineWidth);
      canvas.Polyline(points);
      return;
    }
    case ieMarkHollowRect:
      canvas.SetPen(ColorOf(a.rgbColor1), lineWidth);
      canvas.SetBrush(0, false);
      canvas.Rectangle(box);
      return;
    case ieMarkFilledRect:
      canvas.SetPen(0, 0);
      canvas.SetBrush(ColorOf(a.rgbColor1), true);
      canvas.Rectangle(box);
      return;
    case ieMarkAttachANote:
      canvas.SetPen(0, 0);
      canvas.SetBrush(ColorOf(a.rgbColor1), true);
      canvas.Rectangle(box);
      canvas.SetFont(FontOf(a.lfFont), ColorOf(a.rgbColor2));
      canvas.TextInBox(DecodedText(o.text), box);
      return;
    case ieMarkTypedText:
    case ieMarkTextFromFile:
    case ieMarkTextStamp:
      canvas.SetFont(FontOf(a.lfFont), ColorOf(a.rgbColor1));
      canvas.TextInBox(DecodedText(o.text), box);
      return;
    default:
      return;  // embedded images wait for the DIB decoder; references and other kinds draw nothing
  }
}

bool Highlighted(const TIEImagingObject& o)
{
  return o.attrib.bHighlighting != 0 && o.attrib.uType >= ieMarkStraightLine && o.attrib.uType <= ieMarkFilledRect;
}

// The pixels a mark can touch: its bounds and points, widened by its line.
qvx::TRect Extent(const TIEImagingObject& o, int width, int height)
{
  const OIAN_MARK_ATTRIBUTES& a = o.attrib;
  std::int64_t x1 = std::min(a.lrBounds[0], a.lrBounds[2]), x2 = std::max(a.lrBounds[0], a.lrBounds[2]);
  std::int64_t y1 = std::min(a.lrBounds[1], a.lrBounds[3]), y2 = std::max(a.lrBounds[1], a.lrBounds[3]);
  for (const qvx::TPoint& p : PointsOf(o, a.lrBounds[0], a.lrBounds[1])) {
    x1 = std::min<std::int64_t>(x1, p.X), x2 = std::max<std::int64_t>(x2, p.X);
    y1 = std::min<std::int64_t>(y1, p.Y), y2 = std::max<std::int64_t>(y2, p.Y);
  }
  const std::int64_t margin = std::min<std::uint32_t>(a.uLineSize, 1 << 16) + 2;
  return {Coordinate(std::max<std::int64_t>(x1 - margin, 0)), Coordinate(std::max<std::int64_t>(y1 - margin, 0)),
          Coordinate(std::min<std::int64_t>(x2 + margin, width)), Coordinate(std::min<std::int64_t>(y2 + margin, height))};
}

// A highlighting mark: painted opaque on a copy of the pixels it covers, the
// copy then laid over the image at alpha 127 of 255 so the image shows through.
void DrawHighlighted(TIEBitmap& target, const TIEImagingObject& o)
{
  const qvx::TRect r = Extent(o, target.Width(), target.Height());
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (w <= 0 || h <= 0) return;
  TIEBitmap region(w, h, target.PixelFormat());
  target.CopyRectTo(region, r.Left, r.Top, 0, 0, w, h);
  {
    auto canvas = region.Canvas();
    if (!canvas) return;
    PaintMark(*canvas, o, r.Left, r.Top);
  }
  const std::size_t pixelBytes = target.PixelFormat() == ie32RGB ? 4 : 3;
  const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(w);
  std::vector<std::uint8_t> painted(rowBytes);
  for (int y = 0; y < h; ++y) {
    std::memcpy(painted.data(), region.ScanLine(y), rowBytes);
    std::uint8_t* row = target.ScanLine(r.Top + y) + pixelBytes * static_cast<std::size_t>(r.Left);
    for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (painted[i] - row[i]) * 127 / 255);
  }
}

}  // namespace

void TIEImagingAnnot::Assign(const TIEImagingAnnot& Source)
{
  if (&Source == this) return;
  fObjects = Source.fObjects;
}

void TIEImagingAnnot::LoadFromStandardBuffer(const void* buffer, std::size_t buflen)
{
  if (!buffer || buflen == 0) return;
  fUserChanged = false;
  TAnnotReader in(static_cast<const std::uint8_t*>(buffer), buflen);
  if (!in.Has(8)) return;
  in.Skip(4);
  const bool extraWord = in.U32() == 0;
  OIAN_MARK_ATTRIBUTES current;
  TNamedBlocks defaults, markBlocks;
  while (!in.AtEnd()) {
    if (!in.Has(8)) break;
    const std::uint32_t type = in.U32();
    in.Skip(4);  // the record's size is not used
    if (type == kMark) {
      if (!FinishMark(current, markBlocks, fObjects)) return;
      current = {};
      markBlocks.clear();
      if (!in.Has(sizeof current)) return;
      const std::string bytes = in.Bytes(sizeof current);
      std::memcpy(&current, bytes.data(), sizeof current);
    } else if (type == kDefaultBlock) {
      if (!in.NamedBlock(extraWord, defaults)) break;
    } else if (type == kMarkBlock) {
      if (!in.NamedBlock(extraWord, markBlocks)) break;
    }
  }
  FinishMark(current, markBlocks, fObjects);
}

std::string TIEImagingAnnot::SaveToStandardBuffer() const
{
  if (fObjects.empty()) return {};
  TAnnotWriter out;
  out.U32(0);
  out.U32(1);
  out.NamedBlock(kDefaultBlock, "OiGroup", WithNul("0"));
  out.NamedBlock(kDefaultBlock, "OiIndex", WithNul("1"));
  int index = 0;
  for (const TIEImagingObject& o : fObjects) {
    out.Record(kMark, sizeof o.attrib);
    out.Out().append(reinterpret_cast<const char*>(&o.attrib), sizeof o.attrib);
    const std::uint32_t type = o.attrib.uType;
    if (type == ieMarkImageEmbedded) {
      const TIEImgKitGlobalSettings& settings = IEGlobalSettings();
      const auto dpiX = static_cast<std::uint32_t>(settings.SystemDPIX), dpiY = static_cast<std::uint32_t>(settings.SystemDPIY);
      out.NamedBlock(kMarkBlock, "OiAnoDat", LE32s({1, 1000, dpiX, dpiY, dpiX, dpiY, 0, 0, 0, 0, 0, 0, 0, 0}));
    } else if (type == ieMarkStraightLine || type == ieMarkFreehandLine) {
      const auto count = static_cast<std::uint32_t>(o.points.size() / 2);
      std::string data = LE32s({count, count});
      for (std::size_t i = 0; i < std::size_t{count} * 2; ++i) qvx::AppendLE32(data, static_cast<std::uint32_t>(o.points[i]));
      out.NamedBlock(kMarkBlock, "OiAnoDat", data);
    } else if (type >= ieMarkTypedText && type <= ieMarkAttachANote) {
      out.NamedBlock(kMarkBlock, "OiAnText",
                     LE32s({0, 1000, static_cast<std::uint32_t>(kReferenceScale), static_cast<std::uint32_t>(o.text.size())}) +
                         WithNul(o.text));
    }
    out.NamedBlock(kMarkBlock, "OiGroup", WithNul("0"));
    out.NamedBlock(kMarkBlock, "OiIndex", WithNul(std::to_string(index++)));
  }
  return out.Out();
}

bool TIEImagingAnnot::DrawToBitmap(TIEBitmap& target, bool /*Antialias: the buffer canvas always smooths*/)
{
  auto canvas = target.Canvas();
  if (!canvas) return false;
  for (const TIEImagingObject& o : fObjects) {
    if (!Highlighted(o)) {
      PaintMark(*canvas, o, 0, 0);
      continue;
    }
    // The image must hold everything drawn so far before the copy is taken.
    canvas.reset();
    DrawHighlighted(target, o);
    canvas = target.Canvas();
  }
  return true;
}

namespace {
constexpr char kVectObjects[] = "IMGKITXANNOT";
constexpr char kViewLayers[] = "IKXVIEWANNOT";
constexpr std::size_t kSignatureLength = 12;
}  // namespace

void TIEImgKitAnnot::Assign(const TIEImgKitAnnot& Source)
{
  fData = Source.fData;
  fIEVectObjects = Source.fIEVectObjects;
}

bool TIEImgKitAnnot::BufferContainsImgKitAnnot(const void* buffer, std::size_t buflen, bool& IsIEVectObjects)
{
  if (!buffer || buflen < kSignatureLength) return false;
  if (std::memcmp(buffer, kVectObjects, kSignatureLength) == 0) {
    IsIEVectObjects = true;
    return true;
  }
  if (std::memcmp(buffer, kViewLayers, kSignatureLength) == 0) {
    IsIEVectObjects = false;
    return true;
  }
  return false;
}

void TIEImgKitAnnot::LoadFromBuffer(const void* buffer, std::size_t buflen)
{
  Clear();
  bool vect = true;
  if (!BufferContainsImgKitAnnot(buffer, buflen, vect)) return;
  fIEVectObjects = vect;
  fData.assign(static_cast<const char*>(buffer) + kSignatureLength, buflen - kSignatureLength);
}

std::string TIEImgKitAnnot::SaveToBuffer() const
{
  if (fData.empty()) return {};
  return std::string(fIEVectObjects ? kVectObjects : kViewLayers, kSignatureLength) + fData;
}

}  // namespace imaging
