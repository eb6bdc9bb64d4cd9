/*
 * Plays a Macintosh picture opcode by opcode and writes what it draws as one svg element.
 * Interpret reads the size and frame, then hands opcodes to DoOpcode, which changes drawing state,
 * emits markup or steps over operands. Markup gathers in FSVG and clip paths in FClipDefs, and
 * Finish joins them behind an svg tag that can only be written once the view box is known.
 * Consecutive line opcodes share one open path element, so ClosePath has to run before other
 * markup is written. An opcode is found only by where the previous one ended, so a handler must
 * consume exactly its operands.
 */
#include "import/metafile/htPictImage.h"

#include <algorithm>
#include <string>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/canvas/htPath.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/base/htBufferedFile.h"
#include "import/metafile/htPictPixMap.h"

namespace html {

namespace {

constexpr int kMacRoman = 10000;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// Polygon points drawn per byte of the picture, beyond one polygon of the
// largest size: a polygon's own points cost four bytes each.
constexpr std::size_t kPointsPerByte = 4;
// The size word of a polygon has 16 bits, so ReadPolygon yields at most (65535 - 2) / 4 = 16383
// points. With this allowance even a tiny picture can draw one of them.
constexpr std::size_t kMaxPolygonPoints = 16384;

// Numbers of the svg element and the clip paths: at most two decimals.
String Num(double Value)
{
  return FloatToStrDecimals(Value, 2);
}

// The version opcode of a version 2 picture (0011 02FF) or of a version 1
// one (1101) at Pos.
bool VersionAt(std::string_view Data, std::size_t Pos)
{
  if (Data.size() < Pos + 4) return false;
  // Compared as unsigned bytes: where char is signed, 0xFF would read as -1 and never match.
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(Data[Pos + i]); };
  return (b(0) == 0x00 && b(1) == 0x11 && b(2) == 0x02 && b(3) == 0xFF) || (b(0) == 0x11 && b(1) == 0x01);
}

// A font name inside a single-quoted CSS string inside a double-quoted attribute.
String QuotedFontName(StringView Name)
{
  // Two layers of escaping, innermost first: the backslashes protect the CSS string, then the XML
  // escaping protects the attribute around it. A parser undoes them in the opposite order, so
  // swapping the steps would break names with quotes.
  String css;
  for (const char16_t c : Name) {
    if (c == u'\'' || c == u'\\') css += u'\\';
    css += c;
  }
  return EscapeXMLChars(css);
}

String AsciiText(const std::string& Text)
{
  // Widens byte by byte, which is right only for ASCII such as the base64 text it is used for.
  return String(Text.begin(), Text.end());
}

}  // namespace

void TPictImage::LoadFromFile(const String& AFileName)
{
  QVX_ASSERT(TextOnly || THtDocumentConverter::ImageConverter(), "the image service is registered before documents load");
  FileName = AFileName;
  ShortFileName = qvx::ExtractFileNameAny(AFileName);
  SetOwnedStream(std::make_unique<THtBufferedFileStream>(AFileName));
  Stream->SetPosition(static_cast<std::int64_t>(kFileHeaderSize));
  OpenContainer();
}

bool TPictImage::OpenContainer()
{
  std::string data = Stream->ReadRest();
  // A stream that still carries the file header: its version opcode stands
  // after the header and not where a bare picture has it.
  constexpr std::size_t kVersionPos = 10;
  // The 2-byte size and the 8-byte frame come before the version, so it stands at 10, or at 512 +
  // 10 = 522 behind a file header. The bare position is tested first, so a picture that merely has
  // matching bytes at 522 is not cut.
  if (!VersionAt(data, kVersionPos) && VersionAt(data, kFileHeaderSize + kVersionPos)) data.erase(0, kFileHeaderSize);
  TPictReader reader(data);
  Interpret(reader);
  return true;
}

void TPictImage::Interpret(TPictReader& R)
{
  FSVG = std::make_unique<THtSVGWriter>(65535);
  // Must be taken before the opcodes consume the data. With 1000 bytes left the budget is 4 * 1000
  // + 16384 = 20384 points.
  FPointBudget = kPointsPerByte * R.Left() + kMaxPolygonPoints;
  std::uint16_t picSize = 0;
  // The size is read only to step over it; the end comes from OpEndPic or from the data running
  // out.
  R.Read(picSize);
  R.Read(FFrame);
  while (true) {
    // Operands may have an odd length: TxFace takes one byte, for instance, and is followed by a
    // pad byte.
    if (R.Position() % 2 != 0) R.Skip(1);  // opcodes start on even offsets
    if (R.Left() < 2) break;
    std::uint16_t op = 0;
    R.Read(op);
    // False means the end opcode or a pixel map that ran out of data. Finish follows either way,
    // so what was drawn up to there is kept.
    if (!DoOpcode(R, op)) break;
  }
  Finish();
}

void TPictImage::Finish()
{
  // The order matters: an open path would swallow the closing tags in its d attribute, and the
  // clip group must end before the defs and the svg element do.
  ClosePath();
  // One closing tag is enough, as AddClip ends the previous group before it opens the next.
  if (FClipOpen) FSVG->s(u"</g>");
  // The definitions may follow the groups that use them, since SVG resolves url(#id) references
  // across the whole document.
  if (!FClipDefs.empty()) FSVG->s(u"<defs>").s(FClipDefs).s(u"</defs>");
  FSVG->s(u"</svg>");

  HTML->Add(u"<svg fill=\"none\" stroke=\"none\" viewBox=\"");
  HTML->Add(Num(FViewBox.Left) + u" " + Num(FViewBox.Top) + u" " + Num(FViewBox.Width()) + u" " +
            Num(FViewBox.Height()) + u"\"");
  const float width = TargetRect.Right - TargetRect.Left;
  if (width != 0)
    HTML->Add(u" width=\"" + Num(width) + u"\" height=\"" + Num(TargetRect.Bottom - TargetRect.Top) + u"\"");
  // Inserted as it stands, so StyleText must already be fit for a double-quoted attribute.
  if (!StyleText.empty()) HTML->Add(u" style=\"" + StyleText + u"\"");
  HTML->AddChar(u'>');
  HTML->Add(FSVG->AsString());
  // Nothing may draw after this; the next Interpret creates a new writer.
  FSVG.reset();
}

bool TPictImage::DoOpcode(TPictReader& R, std::uint16_t Op)
{
  if (Op >= 0x0030 && Op <= 0x006F) return DoShapeOpcode(R, Op);
  switch (Op) {
    case 0x0000:  // NOP
    case 0x0017:
    case 0x0018:
    case 0x0019:
    case 0x001C:  // HiliteMode
    case 0x001E:  // DefHilite
    case 0x02FF:  // Version
    case 0x80FF:
      return true;
    case 0x0001: {  // Clip: its region's bounding box
      ClosePath();
      std::uint16_t size = 0;
      TPictRect box;
      R.Read(size);
      R.Read(box);
      // The region's size counts its own two bytes and the 8-byte box. A plain rectangle has size
      // 10 and leaves nothing to skip; size 34 leaves 24 bytes of outline data.
      R.Skip(size > 10 ? size - 10u : 0u);
      ClipToRect(box);
      return true;
    }
    case 0x0002:  // BkPat
    case 0x0009:  // PnPat
    case 0x000A:  // FillPat
    case 0x0010:  // TxRatio
      R.Skip(8);
      return true;
    case 0x0003: {  // TxFont
      std::int16_t number = FFontNumber;
      R.Read(number);
      SetFontNumber(number);
      return true;
    }
    case 0x0004:  // TxFace
      R.Skip(1);
      return true;
    case 0x0005:  // TxMode
    case 0x0008:  // PnMode
    case 0x0011:  // VersionOp
    case 0x0015:  // PnLocHFrac
    case 0x0016:  // ChExtra
    case 0x00A0:  // ShortComment
    case 0x01FF:
      R.Skip(2);
      return true;
    case 0x0006:  // SpExtra
    case 0x0BFE:
      R.Skip(4);
      return true;
    case 0x0007:  // PnSize
      R.Read(FPenSize);
      // The stroke width stands in the start tag of the path, so later lines need a new element to
      // show the new pen. The foreground colour opcodes close the path for the same reason.
      ClosePath();
      return true;
    case 0x000B:  // OvSize
      R.Read(FOvalSize);
      return true;
    case 0x000C: {  // Origin: kept, not applied
      std::int16_t dh = 0, dv = 0;
      R.Read(dh);
      R.Read(dv);
      FOrigin.H = static_cast<std::int16_t>(FOrigin.H + dh);
      FOrigin.V = static_cast<std::int16_t>(FOrigin.V + dv);
      return true;
    }
    case 0x000D:  // TxSize
      R.Read(FTextSize);
      return true;
    case 0x000E:  // FgColor
      R.Read(FForeColor);
      ClosePath();
      return true;
    case 0x000F:  // BkColor
      R.Read(FBackColor);
      ClosePath();
      return true;
    case 0x0012:  // BkPixPat
    case 0x0013:  // PnPixPat
    case 0x0014:  // FillPixPat
      return DoPixPattern(R);
    case 0x001A:  // RGBFgCol
      R.ReadRGBColor(FForeColor);
      ClosePath();
      return true;
    case 0x001B:  // RGBBkCol
      R.ReadRGBColor(FBackColor);
      ClosePath();
      return true;
    case 0x001D:  // HiliteColor
    case 0x001F:  // OpColor
      R.Skip(6);
      return true;
    case 0x0020: {  // Line
      TPictPoint from, to;
      R.Read(from);
      R.Read(to);
      // If a path is already open, the line joins it as a further subpath. It has its own start
      // point, so Move is needed in either case.
      BeginPath(false, true);
      FSVG->Move(from.H, from.V);
      LineTo(to.H, to.V);
      return true;
    }
    case 0x0021: {  // LineFrom
      TPictPoint to;
      R.Read(to);
      // A line drawn from the pen starts where the last one ended.
      if (BeginPath(false, true)) FSVG->Move(FPenX, FPenY);
      LineTo(to.H, to.V);
      return true;
    }
    case 0x0022: {  // ShortLine
      TPictPoint from;
      std::int8_t dh = 0, dv = 0;
      R.Read(from);
      R.Read(dh);
      R.Read(dv);
      BeginPath(false, true);
      FSVG->Move(from.H, from.V);
      // The signed offsets count from the start point: from (100, 50) with -5 and 10 the line ends
      // at (95, 60).
      LineTo(static_cast<float>(from.H + dh), static_cast<float>(from.V + dv));
      return true;
    }
    case 0x0023: {  // ShortLineFrom
      std::int8_t dh = 0, dv = 0;
      R.Read(dh);
      R.Read(dv);
      // In a path that is already open the current point is the pen position, so only a new path
      // needs the Move.
      if (BeginPath(false, true)) FSVG->Move(FPenX, FPenY);
      LineTo(FPenX + dh, FPenY + dv);
      return true;
    }
    case 0x0028: {  // LongText
      ClosePath();
      TPictPoint at;
      R.Read(at);
      FTextX = at.H;
      FTextY = at.V;
      ReadText(R);
      return true;
    }
    case 0x0029:  // DHText
    case 0x002A:  // DVText
    case 0x002B: {  // DHDVText
      ClosePath();
      std::uint8_t dh = 0, dv = 0;
      // The offsets are unsigned and add to the origin of the previous text, not to its end. After
      // LongText at (20, 40), a DVText of 12 draws at (20, 52) and a DHText of 30 then draws at
      // (50, 52).
      if (Op != 0x002A) R.Read(dh);
      if (Op != 0x0029) R.Read(dv);
      FTextX += dh;
      FTextY += dv;
      ReadText(R);
      return true;
    }
    case 0x002C:  // fontName
      ReadFontName(R);
      return true;
    case 0x002D:  // lineJustify
      R.Skip(10);
      return true;
    case 0x0090:  // BitsRect
    case 0x0091:  // BitsRgn
    case 0x0098:  // PackBitsRect
    case 0x0099:  // PackBitsRgn
      // The odd opcode of each pair carries a mask region, and the upper pair has packed rows:
      // 0x0099 is both, 0x0090 neither.
      return DoPixMap(R, {false, true, true, (Op & 1) != 0, Op >= 0x0098});
    case 0x009A:  // DirectBitsRect
    case 0x009B:  // DirectBitsRgn
      return DoPixMap(R, {true, false, true, Op == 0x009B, true});
    case 0x00A1: {  // LongComment
      std::uint16_t size = 0;
      R.Skip(2);
      R.Read(size);
      R.Skip(size);
      return true;
    }
    case 0x00FF:  // OpEndPic
      return false;
    case 0x0BFF:
      R.Skip(22);
      return true;
    case 0x0C00: {  // HeaderOp: the view box
      // Version -2 gives resolutions and a source rectangle; -1 (and any other
      // version) a fixed-point rectangle that repeats the picture frame.
      std::int16_t version = 0;
      R.Read(version);
      // Both branches consume 24 bytes, the version included: 2 + 10 + 8 + 4 here and 2 + 22 in
      // the other.
      if (version == -2) {
        R.Skip(2 + 4 + 4);
        R.Read(FViewBox);
        R.Skip(4);
      } else {
        FViewBox = FFrame;
        R.Skip(2 + 16 + 4);
      }
      return true;
    }
    case 0x7EFF:
      R.Skip(24);
      return true;
    case 0x7FFF:
      R.Skip(254);
      return true;
    default:
      return DoReservedOpcode(R, Op);
  }
}

// Takes the opcodes DoOpcode has no case for and sorts them by how their operand is sized, so that
// they can be stepped over. The polygon opcodes are decoded here too, and those with verbs 0 to 4
// go to DrawPolygon.
bool TPictImage::DoReservedOpcode(TPictReader& R, std::uint16_t Op)
{
  const auto inRange = [Op](std::uint16_t first, std::uint16_t last) { return Op >= first && Op <= last; };
  if (inRange(0x0024, 0x0027) || inRange(0x002E, 0x002F) || inRange(0x0092, 0x0097) || inRange(0x009C, 0x009F) ||
      inRange(0x00A2, 0x00AF)) {
    // This length does not count itself, unlike the sizes of polygons and regions below.
    std::uint16_t length = 0;
    R.Read(length);
    R.Skip(length);
    return true;
  }
  if (inRange(0x00D0, 0x00FE) || Op == 0xFFFF) {
    std::uint32_t length = 0;
    R.Read(length);
    R.Skip(length);
    return true;
  }
  if (inRange(0x0070, 0x007F)) {
    const int verb = Op & 7;
    if (verb > vFill) {
      if (Op < 0x0078) {  // reserved, with a sized operand
        std::uint16_t size = 0;
        R.Read(size);
        R.Skip(size > 2 ? size - 2u : 0u);
      }
      return true;
    }
    // From 0x0078 on the opcode has no operand and uses the polygon read last: 0x0071 reads and
    // paints one, 0x0079 paints it again.
    if (Op < 0x0078) ReadPolygon(R);
    DrawPolygon(static_cast<TVerb>(verb));
    return true;
  }
  if (inRange(0x0080, 0x0087)) {  // regions are not drawn
    std::uint16_t size = 0;
    R.Read(size);
    // The size includes its own two bytes, so a size of 10 leaves 8 to skip.
    R.Skip(size > 2 ? size - 2u : 0u);
    return true;
  }
  if (inRange(0x0088, 0x008F) || inRange(0x00B0, 0x00CF)) return true;
  // Without a known operand length the next opcode cannot be found. Finish has not run yet, so
  // HTML holds no half-written element.
  throw EHtOfficeException(u"Opcode " + qvx::IntToStr(Op));
}

// Rectangles, rounded rectangles, ovals and arcs, each in a "Same" form that
// draws the current rectangle; verbs 5 to 7 are reserved.
bool TPictImage::DoShapeOpcode(TPictReader& R, std::uint16_t Op)
{
  enum TShape { sRect, sRRect, sOval, sArc };
  // The opcode is 0x0030 + 16 * shape + 8 for the Same form + verb, so the order of TShape and
  // TVerb must match the numbering. 0x0059 gives 41 / 16 = 2, an oval, with the Same bit set and
  // verb 1, vPaint.
  const auto shape = static_cast<TShape>((Op - 0x0030) / 16);
  const bool same = (Op & 8) != 0;
  const int verb = Op & 7;
  if (verb > vFill) {
    // Reserved verbs still carry operands: 8 bytes of rectangle, and for arcs 4 more of angles,
    // which the Same form keeps.
    if (!same) R.Skip(shape == sArc ? 12 : 8);
    else if (shape == sArc) R.Skip(4);
    return true;
  }
  ClosePath();
  // All four shapes share this rectangle, so a Same oval after a rectangle opcode fills that
  // rectangle's box.
  if (!same) R.Read(FCurrentRect);
  const auto v = static_cast<TVerb>(verb);
  switch (shape) {
    case sRect:
      DrawRect(FCurrentRect, v, false);
      break;
    case sRRect:
      DrawRect(FCurrentRect, v, true);
      break;
    case sOval:
      DrawOval(FCurrentRect, v);
      break;
    case sArc: {
      std::int16_t start = 0, angle = 0;
      R.Read(start);
      R.Read(angle);
      DrawArc(FCurrentRect, start, angle, v);
      break;
    }
  }
  return true;
}

std::uint32_t TPictImage::FillOf(TVerb Verb) const
{
  switch (Verb) {
    case vPaint:
    case vErase:
      return FForeColor;
    case vFill:
      return FBackColor;
    default:
      return 0;
  }
}

std::uint32_t TPictImage::StrokeOf(TVerb Verb) const
{
  return Verb == vFrame ? FForeColor : 0;
}

// An open path is extended whatever Fill and Stroke ask for, so a caller that needs its own
// attributes must call ClosePath first. The element is left inside its d attribute, ready for path
// commands, until ClosePath ends it.
bool TPictImage::BeginPath(bool Fill, bool Stroke)
{
  if (FPathOpen) return false;
  FSVG->s(u"\n<path ");
  FSVG->s(Fill ? u"fill=\"" + ColorToCSSHex(FForeColor) + u"\" " : String(u"fill=\"none\" "));
  FSVG->s(Stroke ? u"stroke=\"" + ColorToCSSHex(FForeColor) + u"\" stroke-width=\"" + Num(FPenSize.V) + u"\" "
                 : String(u"stroke=\"none\" "));
  FSVG->s(u"d=\"");
  FPathOpen = true;
  return true;
}

void TPictImage::ClosePath()
{
  if (!FPathOpen) return;
  FSVG->s(u"\"/>");
  FPathOpen = false;
}

void TPictImage::LineTo(float X, float Y)
{
  FSVG->LineTo(X, Y);
  // Remembered because LineFrom and ShortLineFrom go on from here, even after the path has been
  // closed.
  FPenX = X;
  FPenY = Y;
}

void TPictImage::DrawRect(const TPictRect& Rect, TVerb Verb, bool Rounded)
{
  if (Verb == vInvert) return;
  const float rx = Rounded ? FOvalSize.H : 0, ry = Rounded ? FOvalSize.V : 0;
  FSVG->Rect(Rect.Left, Rect.Top, static_cast<float>(Rect.Width()), static_cast<float>(Rect.Height()), FillOf(Verb),
             StrokeOf(Verb), Verb == vFrame ? FPenSize.V : 0, {}, rx, ry);
}

void TPictImage::DrawOval(const TPictRect& Rect, TVerb Verb)
{
  if (Verb == vInvert) return;
  // Centre and half extents: Left 10 and Right 30 give a centre of 20 and a radius of 10.
  FSVG->Ellipse((Rect.Left + Rect.Right) / 2.0f, (Rect.Top + Rect.Bottom) / 2.0f, Rect.Width() / 2.0f,
                Rect.Height() / 2.0f, FillOf(Verb), StrokeOf(Verb), Verb == vFrame ? FPenSize.V : 0);
}

void TPictImage::DrawArc(const TPictRect& Rect, std::int16_t Start, std::int16_t Angle, TVerb Verb)
{
  if (Verb == vInvert) return;
  // As floats, so that negating the lowest 16-bit angle cannot overflow. Start 90 with angle -30
  // becomes start 60 with sweep 30, the same arc drawn forwards, and then start -30 for the path.
  float start = Start, sweep = Angle;
  if (sweep < 0) {
    start += sweep;
    sweep = -sweep;
  }
  // QuickDraw counts from twelve o'clock, the path from three o'clock, both clockwise.
  start -= 90;
  THtCustomPath path;
  path.AddArc(Rect.Left, Rect.Top, static_cast<float>(Rect.Width()), static_cast<float>(Rect.Height()), start, sweep,
              1);
  FSVG->Path(path.AsString(), FillOf(Verb), StrokeOf(Verb), Verb == vFrame ? FPenSize.V : 0);
}

void TPictImage::ReadPolygon(TPictReader& R)
{
  std::uint16_t size = 0;
  R.Read(size);
  // The size counts itself and each point takes 4 bytes. A triangle has size 2 + 8 + 12 = 22 and
  // gives 5 points: two for the bounding box and three vertices.
  const std::size_t count = size >= 2 ? (size - 2u) / 4 : 0;
  FPolygon.clear();
  for (std::size_t i = 0; i < count && !R.AtEnd(); ++i) R.Read(FPolygon.emplace_back());
}

void TPictImage::DrawPolygon(TVerb Verb)
{
  // The bounding box comes first; the vertices follow.
  if (Verb == vInvert || FPolygon.size() < 3) return;
  const std::size_t vertices = FPolygon.size() - 2;
  // A polygon drawn again and again by its Same opcode costs no data; the
  // points drawn are held to a multiple of the picture's size.
  if (vertices > FPointBudget) return;
  FPointBudget -= vertices;
  ClosePath();
  // A polygon painted in opaque black, which is also the initial foreground, is not drawn: its
  // outline becomes the clip for what follows, until another clip replaces it.
  if (Verb == vPaint && FForeColor == kOpaqueBlack) {
    String d;
    for (std::size_t i = 2; i < FPolygon.size(); ++i)
      d += (i == 2 ? u"M" : u"L") + Num(FPolygon[i].H) + u" " + Num(FPolygon[i].V);
    AddClip(d + u"z");
    return;
  }
  const bool frame = Verb == vFrame;
  BeginPath(!frame, frame);
  FSVG->Move(FPolygon[2].H, FPolygon[2].V);
  // Goes straight to the writer and not through LineTo, so a polygon leaves the pen position of
  // the line opcodes alone.
  for (std::size_t i = 3; i < FPolygon.size(); ++i) FSVG->LineTo(FPolygon[i].H, FPolygon[i].V);
  // A framed polygon stays open: its last vertex is joined to the first only if the data repeats
  // that point.
  if (!frame) FSVG->Z();
  ClosePath();
}

// Starts a new clip group in place of the current one. The groups are never nested, so a new clip
// replaces the old one and does not intersect with it. Callers must have closed the path, or the
// group tags would end up in its d attribute.
void TPictImage::AddClip(StringView PathData)
{
  if (FClipOpen) FSVG->s(u"</g>");
  ++FClipCount;
  const String id = u"cl" + qvx::IntToStr(FClipCount);
  FClipDefs += u"<clipPath id=\"" + id + u"\"><path d=\"" + String(PathData) + u"\"/></clipPath>";
  FSVG->s(u"<g clip-path=\"url(#" + id + u")\">");
  FClipOpen = true;
}

void TPictImage::ClipToRect(const TPictRect& Rect)
{
  const String l = Num(Rect.Left), t = Num(Rect.Top), r = Num(Rect.Right), b = Num(Rect.Bottom);
  AddClip(u"M" + l + u" " + t + u"L" + r + u" " + t + u"L" + r + u" " + b + u"L" + l + u" " + b + u"z");
}

void TPictImage::ReadText(TPictReader& R)
{
  std::uint8_t count = 0;
  R.Read(count);
  const std::string_view bytes = R.ReadBytes(count);
  const String style = u"font-family: '" + QuotedFontName(FFontName) + u"';font-size:" + qvx::IntToStr(FTextSize) +
                       u"px;fill:" + ColorToCSSHex(FForeColor) + u";";
  FSVG->Text(FTextX, FTextY, u"start", qvx::DecodeText(bytes, kMacRoman), style);
  // One text opcode is one line for whoever reads the text out of the SVG.
  FSVG->s(u"\n");
}

// Maps font numbers to fonts that stand in for them; 0, 1 and 21 are among those that give Arial.
// TxFont and fontName both set FFontName, so whichever comes last decides.
void TPictImage::SetFontNumber(std::int16_t Number)
{
  FFontNumber = Number;
  if (Number >= 2 && Number <= 12)
    FFontName = u"Tahoma";
  else if (Number >= 13 && Number <= 20)
    FFontName = u"Times New Roman";
  else if (Number == 22)
    FFontName = u"Segoe UI";
  else
    FFontName = u"Arial";
}

void TPictImage::ReadFontName(TPictReader& R)
{
  std::uint16_t length = 0;
  R.Read(length);
  // The length does not count its own word: an id, a count byte and a 5-letter name make 2 + 1 + 5
  // = 8. Moving to this end afterwards skips padding, and the test there keeps the reader from
  // going back.
  const std::size_t end = R.Position() + length;
  std::int16_t oldId = 0;
  std::uint8_t nameLength = 0;
  R.Read(oldId);
  R.Read(nameLength);
  FFontName = qvx::DecodeText(R.ReadBytes(nameLength), kMacRoman);
  if (end > R.Position()) R.SetPosition(end);
}

bool TPictImage::DoPixPattern(TPictReader& R)
{
  std::uint16_t patType = 0;
  R.Read(patType);
  R.Skip(8);  // the one-bit pattern
  if (patType == 2) {  // a dither pattern: its colour
    R.ReadRGBColor(FForeColor);
    return true;
  }
  // Read but not drawn: the size of the map is known only by walking its rows, and the next opcode
  // stands behind them.
  return DoPixMap(R, {true, true, false, false, true});
}

bool TPictImage::DoPixMap(TPictReader& R, const TPictPixMapKind& Kind)
{
  if (Kind.Drawn) ClosePath();
  const std::shared_ptr<IHtImageConverter> service = THtDocumentConverter::ImageConverter();
  // Without pictures or an image service the map is still read, only not decoded, so the reader
  // stays in step.
  const bool draw = Kind.Drawn && Images && service;
  TPictPixMap map;
  if (!ReadPictPixMap(R, Kind, draw, map)) return false;
  // The bitmap can be missing even when drawing was asked for, as the reader leaves it out for
  // dimensions it does not admit. The operand has been consumed by then, so the picture goes on
  // without this image, as it does when encoding fails.
  if (!draw || !map.Bitmap) return true;
  TBytes png;
  if (!service->EncodePNG(*map.Bitmap, png)) return true;
  const TPictRect& d = map.Dest;
  FSVG->s(u"<image x=\"" + Num(d.Left) + u"\" y=\"" + Num(d.Top) + u"\" width=\"" + Num(d.Width()) +
          u"\" height=\"" + Num(d.Height()) + u"\" xlink:href=\"data:image/png;base64,");
  FSVG->s(EscapeXMLChars(AsciiText(qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(png.data()),
                                                                      png.size())))));
  FSVG->s(u"\"/>");
  return true;
}

void PictToHTML(const RawByteString& Data, const TRectF& Target, String& Html, bool NoPictures, StringView Style)
{
  // The settings must be in place before loading, because loading plays the whole picture and
  // Finish writes them into the svg tag. Html is assigned last, so an exception leaves it as it
  // was.
  TPictImage picture;
  picture.TargetRect = Target;
  picture.StyleText = String(Style);
  picture.SetImages(!NoPictures);
  qvx::TMemoryStream stream(Data);
  picture.LoadFromStream(stream);
  Html = picture.GetHTML();
}

}  // namespace html
