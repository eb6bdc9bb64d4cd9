#include "import/metafile/htEMFImage.h"

#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOfficeDocument.h"
#include "import/metafile/htEMFRecords.h"

namespace html {

namespace {

constexpr std::uint32_t kEMFPlusId = 0x2B464D45;  // "EMF+"
constexpr std::uint32_t kGDICId = 0x43494447;     // "GDIC"
constexpr std::uint32_t kWindowsMetafile = 0x80000001;
constexpr std::size_t kWMFHeaderSize = 18;
constexpr std::size_t kPlaceableSize = 22;
// The pictures a metafile may write per byte of its own (nested metafiles and
// bitmaps drawn again and again are cut at this), beyond a fixed base for the
// outermost one: a nested metafile has no base, so nesting cannot multiply it.
constexpr std::size_t kOutputPerByte = 64;
constexpr std::size_t kOutputBase = 1u << 20;

}  // namespace

THtEMFImage::THtEMFImage(std::string_view Data, int Depth) : FData(Data), FDepth(Depth)
{
  TMetaReader r(Data);
  const std::uint8_t first = r.U8();
  if (first == 0xD7) {
    // Placeable: only the key's low byte is looked at.
    r.SetPosition(6);
    const std::int16_t left = r.I16(), top = r.I16(), right = r.I16(), bottom = r.I16();
    const std::uint16_t unitsPerInch = r.U16();
    const auto px = [&](std::int16_t V) {
      return unitsPerInch == 0 ? 0 : RoundClamped(V * 1440.0 / (unitsPerInch * 15.0));
    };
    FOutputBounds = {px(left), px(top), px(right), px(bottom)};
    FWMF = true;
    FStart = kPlaceableSize;
  } else if (first == 1 && r.At(4, 2) == std::string_view("\x00\x03", 2)) {
    FWMF = true;
  }
  r.SetPosition(FStart);
  if (FWMF) {
    r.Skip(2);
    const std::uint16_t headerWords = r.U16();
    r.Skip(2);
    const std::uint32_t fileWords = r.U32();
    FObjectLimit = r.U16();
    FEnd = FStart + std::uint64_t{fileWords} * 2;
    FStart += std::size_t{headerWords} * 2;
  } else {
    r.Skip(4);
    const std::uint32_t recordSize = r.U32();
    FHeaderBounds = {r.I32(), r.I32(), r.I32(), r.I32()};
    r.SetPosition(48);
    const std::uint32_t totalBytes = r.U32();
    r.Skip(4);
    FObjectLimit = r.U16();
    FEnd = std::uint64_t{totalBytes};
    FStart = recordSize;
  }
}

String THtEMFImage::Render(std::string_view Data, const TRect& Rect, StringView Style, bool TextOnly, int Depth)
{
  if (Depth > kMaxNesting) return {};
  THtEMFImage image(Data, Depth);
  image.TextOnly = TextOnly;
  return image.GetHTML(Rect, Style);
}

String MetafileToHTML(const RawByteString& Data, const TRect& Rect, StringView Style, bool TextOnly)
{
  return THtEMFImage::Render(Data, Rect, Style, TextOnly);
}

String THtEMFImage::GetHTML(const TRect& Rect, StringView Style)
{
  if (FEnd > FData.size()) return {};
  ResetState();
  FOutputLeft = kOutputPerByte * FData.size() + (FDepth == 0 ? kOutputBase : 0);
  try {
    Play();
  } catch (const std::exception&) {
    // A broken record drops the whole picture: what was drawn before it may
    // stand at the wrong place.
    FBody.reset();
    FPath.reset();
    return {};
  }
  TRect header = FHeaderBounds, output = FOutputBounds;
  EndBounds(header, output, Rect);
  const auto num = [](std::int64_t V) { return qvx::IntToStr(V); };
  const String viewBox = num(header.Left) + u" " + num(header.Top) + u" " +
                         num(std::llabs(std::int64_t{header.Right} - header.Left)) + u" " +
                         num(std::llabs(std::int64_t{header.Bottom} - header.Top));
  String head = u"<svg xmlns=\"http://www.w3.org/2000/svg\"";
  if (Style.find(u"width:") == StringView::npos)
    head += u" width=\"" + num(std::llabs(std::int64_t{output.Right} - output.Left)) + u"\" height=\"" +
            num(std::llabs(std::int64_t{output.Bottom} - output.Top)) + u"\"";
  head += u" viewbox=\"" + viewBox + u"\" style=\"" + EscapeXMLChars(Style) + u"\">";
  if (!FDefs.empty()) head += u"<defs>" + FDefs + u"</defs>";
  // The body is copied once, into the answer.
  FBody->Prepend(head).Add(u"</svg>");
  String res = FBody->AsString();
  FBody.reset();
  return res;
}

void THtEMFImage::EndBounds(TRect& Header, TRect& Output, const TRect& Rect) const
{
  if (Header.Right <= Header.Left) Header = {0, 0, FState.WindowExt.X, FState.WindowExt.Y};
  if (Rect.Right != Rect.Left) Output = Rect;
  if (Header.Right == Header.Left || Header.Bottom == Header.Top) Header = Output;
  if (Output.Right == Output.Left && Output.Bottom == Output.Top) Output = Header;
}

void THtEMFImage::Play()
{
  TMetaReader r(FData);
  r.SetPosition(FStart);
  if (FWMF)
    PlayWMF(r, FEnd);
  else
    PlayEMF(r, FEnd);
  Flush(true, true);
  FlushMask();
}

void THtEMFImage::ResetState()
{
  FState = TEMFState();
  FState.MapMode = 0;
  FState.BkMode = 0;
  FState.ClipRect = {0, 0, 2147483647, 2147483647};
  FPlusWorld.Reset();
  FBody = std::make_unique<TFastString>(4096);
  FDefs.clear();
  FPath.reset();
  FSmooth = false;
  FBracket = false;
  FWMFPos = FWMFMoveTo = {};
  FGradients = 0;
  FMask.reset();
}

bool THtEMFImage::TakeOutput(std::size_t Count)
{
  if (Count > FOutputLeft) return false;
  FOutputLeft -= Count;
  return true;
}

// --- record loops

void THtEMFImage::PlayEMF(TMetaReader& R, std::size_t End)
{
  End = std::min(End, R.Size());
  while (R.Position() < End) {
    const std::size_t start = R.Position();
    const std::uint32_t type = R.U32();
    const std::uint32_t size = R.U32();
    if (type == 0xFFFFFFFFu) break;
    if (size < 8) throw EHtOfficeException(u"Incorrect EMF: zero length record");
    TMetaReader record(R.At(start, size));
    record.SetPosition(8);
    DoEMFRecord(type, record);
    R.SetPosition(std::uint64_t{start} + size);
  }
}

void THtEMFImage::PlayWMF(TMetaReader& R, std::size_t End)
{
  End = std::min(End, R.Size());
  while (R.Position() < End) {
    const std::size_t start = R.Position();
    const std::uint32_t words = R.U32();
    const std::uint16_t function = R.U16();
    if (function == 0) break;
    if (words < 3) throw EHtOfficeException(u"Incorrect WMF: zero length record");
    const std::uint64_t size = std::uint64_t{words} * 2;
    TMetaReader record(R.At(start, std::min<std::uint64_t>(size, End - start)));
    record.SetPosition(6);
    DoWMFRecord(function, record);
    R.SetPosition(start + size);
  }
}

void THtEMFImage::PlayComment(TMetaReader& R)
{
  const std::uint32_t dataSize = R.U32();
  const std::uint32_t id = R.U32();
  if (id == kEMFPlusId)
    PlayEmfPlus(R.At(R.Position(), dataSize >= 4 ? dataSize - 4u : 0u));
  else if (id == kGDICId)
    PlayEmbeddedWMF(R);
}

void THtEMFImage::PlayEmbeddedWMF(TMetaReader& R)
{
  if (R.U32() != kWindowsMetafile || FDepth + 1 > kMaxNesting) return;
  R.Skip(12);
  const std::uint32_t size = R.U32();
  // Never past the comment record, whatever the size says.
  TMetaReader wmf(R.At(R.Position(), size));
  wmf.Skip(10);
  FObjectLimit = std::max<std::size_t>(FObjectLimit, wmf.U16());
  wmf.SetPosition(kWMFHeaderSize);
  ++FDepth;
  PlayWMF(wmf, wmf.Size());
  --FDepth;
}

// --- coordinates

namespace {

double MapCoordinate(double V, std::int32_t WindowOrg, std::int32_t WindowExt, std::int32_t ViewportOrg,
                     std::int32_t ViewportExt)
{
  if (ViewportExt != 0 && WindowExt != 0) return RoundClamped((V - WindowOrg) * ViewportExt / WindowExt + ViewportOrg);
  return RoundClamped(V + ViewportOrg - static_cast<double>(WindowOrg));
}

}  // namespace

TPoint THtEMFImage::MapPoint(double X, double Y) const
{
  const TEMFState& s = FState;
  return {static_cast<int>(MapCoordinate(X, s.WindowOrg.X, s.WindowExt.X, s.ViewportOrg.X, s.ViewportExt.X)),
          static_cast<int>(MapCoordinate(Y, s.WindowOrg.Y, s.WindowExt.Y, s.ViewportOrg.Y, s.ViewportExt.Y))};
}

TPoint THtEMFImage::TransformPoint(double X, double Y) const
{
  const THtMatrixData& m = FState.World;
  return MapPoint(RoundClamped(X * m.a11() + Y * m.a21() + m.a31()), RoundClamped(X * m.a12() + Y * m.a22() + m.a32()));
}

double THtEMFImage::ScaleLength(double Length) const
{
  const TEMFState& s = FState;
  double res = Length * s.World.a22();
  if (s.ViewportExt.X != 0 && s.WindowExt.X != 0 && s.WindowExt.Y != 0) res = res * s.ViewportExt.X / s.WindowExt.X;
  return res;
}

TPoint THtEMFImage::ReadPoint32(TMetaReader& R) const
{
  const std::int32_t x = R.I32();
  return TransformPoint(x, R.I32());
}

TPoint THtEMFImage::ReadPoint16(TMetaReader& R) const
{
  const std::int16_t x = R.I16();
  return TransformPoint(x, R.I16());
}

TPoint THtEMFImage::ReadWMFPoint(TMetaReader& R) const
{
  const std::int16_t y = R.I16();
  return TransformPoint(R.I16(), y);
}

// --- the pending path

THtSVGWriter& THtEMFImage::Path()
{
  if (!FPath) FPath = FSpare ? std::move(FSpare) : std::make_unique<THtSVGWriter>(4096);
  return *FPath;
}

void THtEMFImage::MoveTo(TPoint P)
{
  Path().Move(static_cast<float>(P.X), static_cast<float>(P.Y));
  FLast = P;
}

void THtEMFImage::LineTo(TPoint P)
{
  if (P.X != FLast.X && P.Y != FLast.Y) FSmooth = true;
  Path().LineTo(static_cast<float>(P.X), static_cast<float>(P.Y));
  FLast = P;
}

String THtEMFImage::FillText() const
{
  const std::uint32_t c = ResolveBrushColor(FState);
  String res = c != 0 ? u" fill=\"" + ColorToCSSHex(c) + u"\" " : String(u" fill=\"none\" ");
  return res + (FState.Winding ? u" fill-rule=\"nonzero\" " : u" fill-rule=\"evenodd\" ");
}

String THtEMFImage::StrokeText()
{
  if (FState.PenColor == 0 || FState.PenStyle == hpsClear) return u" stroke=\"none\" ";
  if (FState.PenWidth == 0) FState.PenWidth = 1;
  const float width = std::round(FState.PenWidth * 10) / 10;
  return u" " + THtSVGWriter::StrokeStyle(ResolvePenColor(FState), width, FState.PenStyle, {});
}

String THtEMFImage::ShapeStrokeText() const
{
  return THtSVGWriter::StrokeStyle(ResolvePenColor(FState), FState.PenWidth, FState.PenStyle, {});
}

String THtEMFImage::ShapeFillText() const
{
  const std::uint32_t c = ResolveBrushColor(FState);
  return c != 0 ? ColorToCSSHex(c) : String(u"none");
}

void THtEMFImage::Flush(bool Stroke, bool Fill)
{
  if (FPath) {
    const String data = MetaPathData(FPath->AsString());
    FPath->ClearandLeaveSpace();
    FPath->s({});  // forgets the last command
    FSpare = std::move(FPath);
    FBody->Add(u"<path ");
    if (!FSmooth) FBody->Add(u"style=\"shape-rendering: crispEdges\" ");
    if (Fill && !data.empty() && data.back() == u'z')
      FBody->Add(FillText());
    else
      FBody->Add(u"fill=\"none\" ");
    if (Stroke) FBody->Add(StrokeText());
    FBody->Add(u" d=\"").Add(data).Add(u"\"/>");
    FWMFMoveTo = {};
  }
  FSmooth = false;
}

}  // namespace html
