// The player: headers and bounds, the record loops and the record tables that
// dispatch to the handlers, comments (EMF+ and embedded WMF) and the EMF+
// table with its object record, which plays nested metafiles through Render.
// Only this file calls back into playing; the handlers call down into the
// drawing core (htEMFCanvas).
#include "import/metafile/htEMFImage.h"

#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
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
constexpr std::size_t kMaxPlusObjects = 256;  // EMF+ object table entries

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
  // The end the header gives is held to the data (some writers count the
  // placeable header in the WMF size): records play to the end record or to
  // the data's end.
  if (FWMF) {
    r.Skip(2);
    const std::uint16_t headerWords = r.U16();
    r.Skip(2);
    const std::uint32_t fileWords = r.U32();
    FObjectLimit = r.U16();
    FEnd = static_cast<std::size_t>(std::min<std::uint64_t>(FStart + std::uint64_t{fileWords} * 2, Data.size()));
    FStart += std::size_t{headerWords} * 2;
  } else {
    r.Skip(4);
    const std::uint32_t recordSize = r.U32();
    FHeaderBounds = {r.I32(), r.I32(), r.I32(), r.I32()};
    r.SetPosition(48);
    const std::uint32_t totalBytes = r.U32();
    r.Skip(4);
    FObjectLimit = r.U16();
    FEnd = std::min<std::size_t>(totalBytes, Data.size());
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
  FRendered = output;
  const auto num = [](std::int64_t V) { return qvx::IntToStr(V); };
  const String viewBox = num(header.Left) + u" " + num(header.Top) + u" " +
                         num(std::llabs(std::int64_t{header.Right} - header.Left)) + u" " +
                         num(std::llabs(std::int64_t{header.Bottom} - header.Top));
  String head = u"<svg xmlns=\"http://www.w3.org/2000/svg\"";
  if (Style.find(u"width:") == StringView::npos)
    head += u" width=\"" + num(std::llabs(std::int64_t{output.Right} - output.Left)) + u"\" height=\"" +
            num(std::llabs(std::int64_t{output.Bottom} - output.Top)) + u"\"";
  head += u" viewBox=\"" + viewBox + u"\" style=\"" + EscapeXMLChars(Style) + u"\">";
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
  FPlusDual = false;
  FBody = std::make_unique<TFastString>(4096);
  FDefs.clear();
  FPath.reset();
  FSmooth = false;
  FBracket = false;
  FWMFPos = FWMFMoveTo = {};
  FGradients = 0;
  FMask.reset();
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

// --- record tables

bool THtEMFImage::DoEMFRecord(std::uint32_t Type, TMetaReader& R)
{
  if (DoEMFStateRecord(Type, R) || DoEMFPathRecord(Type, R)) return true;
  switch (Type) {
    case 70: PlayComment(R); return true;
    case 82: CreateFont(R); return true;
    case 83: case 84: PlayExtTextOut(Type == 84, R); return true;
    case 108: PlaySmallTextOut(R); return true;
    default: break;
  }
  if (TextOnly) return false;
  switch (Type) {
    case 2: case 5: case 85: case 88: PlayPolyBezier(Type, R); return true;
    case 3: case 86: case 4: case 87: case 6: case 89: PlayPoly(Type, R); return true;
    case 7: case 90: case 8: case 91: PlayPolyPoly(Type, R); return true;
    case 42: PlayEllipse(R); return true;
    case 43: case 44: PlayRectangle(Type == 44, R); return true;
    case 45: case 55: PlayArc(R); return true;
    case 46: case 47: PlayChordPie(Type == 47, R); return true;
    case 54: LineTo(ReadPoint32(R)); return true;
    case 76: case 77: PlayBitBlt(R); return true;
    case 81: PlayStretchDIBits(R); return true;
    case 118: PlayGradientFill(R); return true;
    default: return false;
  }
}

bool THtEMFImage::DoWMFRecord(std::uint16_t Function, TMetaReader& R)
{
  if (DoWMFStateRecord(Function, R)) return true;
  switch (Function) {
    case 0x0521: PlayTextOut16(false, R); return true;
    case 0x0A32: PlayTextOut16(true, R); return true;
    case 0x0429: Flush(true, false); return true;
    default: break;
  }
  // Text-only renderings keep only the text: the WMF shapes and the bitmap
  // copy are drawing too.
  if (TextOnly) return false;
  switch (Function) {
    case 0x0213: {
      const TPoint p = ReadWMFPoint(R);
      FLast = FWMFPos;
      MoveTo(FWMFPos);
      LineTo(p);
      Flush(true, false);
      FWMFPos = p;
      return true;
    }
    case 0x0324: case 0x0325: PlayPoly16(Function == 0x0324, R); return true;
    case 0x0418: PlayEllipse16(R); return true;
    case 0x041B: PlayRectangle16(R); return true;
    case 0x0538: PlayPolyPolygon16(R); return true;
    case 0x0940: PlayDIBBitBlt16(R); return true;
    case 0x0B41: PlayDIBStretch16(26, R); return true;
    case 0x0F43: PlayDIBStretch16(28, R); return true;
    default: return false;
  }
}

// --- comments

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

// --- EMF+ records: the entry, the table, and the objects (a nested
// metafile image plays through Render)

void THtEMFImage::PlayEmfPlus(std::string_view Data)
{
  // A broken record, or an error in a handler, ends this comment's EMF+
  // records only: the EMF records around them still draw.
  TMetaReader r(Data);
  try {
    while (!r.AtEnd()) {
      const std::size_t start = r.Position();
      const std::uint32_t head = r.U32();
      const std::uint32_t size = r.U32();
      if (size < 8) return;
      TMetaReader record(r.At(start, size));
      record.SetPosition(8);
      DoEmfPlusRecord(static_cast<std::uint16_t>(head & 0xFFFF), static_cast<std::uint16_t>(head >> 16), record);
      r.SetPosition(std::uint64_t{start} + size);
    }
  } catch (const std::exception&) {
  }
}

void THtEMFImage::DoEmfPlusRecord(std::uint16_t Type, std::uint16_t Flags, TMetaReader& R)
{
  // A dual file (the header's flag 1) holds the picture twice: its EMF
  // records, which this player reads in full, draw it; its EMF+ ones are
  // passed over.
  if (Type == 0x4001) FPlusDual = (Flags & 1) != 0;
  if (FPlusDual) return;
  switch (Type) {
    case 0x4008:
      EmfPlusObject(Flags, R);
      break;
    case 0x400A:
      EmfPlusRects(Flags, true, R);
      break;
    case 0x400B:
      EmfPlusRects(Flags, false, R);
      break;
    case 0x400C:
      EmfPlusPolygon(Flags, R);
      break;
    case 0x400E:
      EmfPlusEllipse(Flags, R);
      break;
    case 0x4014:
      EmfPlusPath(Flags, R);
      break;
    case 0x401A:
      EmfPlusImage(Flags, R);
      break;
    case 0x401B:
      EmfPlusImagePoints(Flags, R);
      break;
    case 0x401C:
      EmfPlusString(Flags, R);
      break;
    case 0x402A:
    case 0x402B:
    case 0x402C:
    case 0x402E:
      EmfPlusTransform(Type, Flags, R);
      break;
    default:
      break;
  }
}

void THtEMFImage::EmfPlusObject(std::uint16_t Flags, TMetaReader& R)
{
  const std::uint32_t type = (Flags >> 8) & 0x7F;
  const std::size_t id = Flags & 0xFF;
  if (FPlusObjects.size() < id + 1) FPlusObjects.resize(std::min(id + 1, kMaxPlusObjects));
  TEmfPlusObject& entry = FPlusObjects[id];
  std::uint32_t size = R.U32();
  if ((Flags & 0x8000) != 0) size = R.U32();
  // A continued object takes only the bytes this record holds.
  const std::string_view data = R.Bytes(size);
  const auto bytesOf = [](std::string_view V) { return TBytes(V.begin(), V.end()); };
  if (type == 1 || type == 2 || type == 3 || type == 6) {
    entry = {bytesOf(data), std::nullopt};
    return;
  }
  if (type != 5) return;
  TMetaReader image(data);
  image.Skip(4);
  const std::uint32_t imageType = image.U32();
  if (imageType == 1) {
    image.Skip(20);
    entry = {bytesOf(image.Bytes(image.Left())), std::nullopt};
    return;
  }
  const std::uint32_t metafileType = image.U32();
  const std::uint32_t metafileSize = image.U32();
  entry = {};
  if (metafileType >= 3 && metafileType <= 5)
    entry.SVG = Render(image.Bytes(metafileSize), TRect(), {}, TextOnly, FDepth + 1);
}

}  // namespace html
