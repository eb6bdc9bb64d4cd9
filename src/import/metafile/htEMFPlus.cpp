// The EMF+ drawing records of GDI+ metafiles, found in EMF comments: filled
// rectangles, polygons, ellipses and paths, outlined rectangles, strings,
// images and the world transform. EMF+ drawing has its own world transform.
// The record table and the object record live with the player (htEMFImage).
#include <algorithm>
#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htOfficeDocument.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htEMFRecords.h"

namespace html {

namespace {

// Turns EMF+ drawing records into SVG elements appended to FBody. Each handler reads its fields in
// the record's own order, so a field that is skipped or read conditionally decides where the next
// one is found. Brushes, fonts, paths and images come by index from FPlusObjects, and shapes and
// strings are mapped through FPlusWorld, so object and transform records have to be played before
// the drawing records that rely on them. Counts stored in the data are cut down to what the
// remaining bytes can hold before a loop trusts them.
constexpr std::uint16_t kCompressed = 0x4000;  // 16-bit integer coordinates
constexpr std::uint16_t kSolidColor = 0x8000;  // the brush is an ARGB colour

String Num2(double V)
{
  return MetaNum(V, 2);
}

}  // namespace

// The low byte of Flags is the table index, so 0x4003 picks entry 3 whatever the upper bits say.
// Null when the table has no such entry; callers must check. The pointer leads into the vector and
// goes stale if the table is resized.
const TEmfPlusObject* THtEMFImage::EmfPlusEntry(std::uint16_t Flags) const
{
  const std::size_t id = Flags & 0xFF;
  return id < FPlusObjects.size() ? &FPlusObjects[id] : nullptr;
}

// Brush is either the colour itself or a table index, as the top bit of Flags says. An index
// beyond the table gives 0, a colour with zero alpha, instead of failing the record.
std::uint32_t THtEMFImage::EmfPlusBrush(std::uint16_t Flags, std::uint32_t Brush) const
{
  if ((Flags & kSolidColor) != 0) return Brush;
  if (Brush >= FPlusObjects.size()) return 0;
  return EmfPlusBrushColor(FPlusObjects[Brush].Bytes);
}

// Consumes 4 bytes when compressed and 8 otherwise. The byte sizes by which the callers divide to
// limit their counts depend on this.
TPointF THtEMFImage::EmfPlusPoint(TMetaReader& R, bool Compressed) const
{
  if (Compressed) {
    const std::int16_t x = R.I16();
    return {static_cast<float>(x), static_cast<float>(R.I16())};
  }
  const float x = R.F32();
  return {x, R.F32()};
}

TRectF THtEMFImage::EmfPlusRect(TMetaReader& R, bool Compressed) const
{
  // The declarators are initialised left to right, so the position is read before the size. The
  // second pair is an extent, not a corner: 10,20 and 30,40 give the rectangle 10,20 to 40,60
  // before the world transform.
  const TPointF p = EmfPlusPoint(R, Compressed), size = EmfPlusPoint(R, Compressed);
  return FPlusWorld.TransformRect({p.X, p.Y, p.X + size.X, p.Y + size.Y});
}

void THtEMFImage::EmfPlusRects(std::uint16_t Flags, bool Fill, TMetaReader& R)
{
  R.Skip(4);
  // Only the filling record carries a brush field. Reading one for outlines would swallow the
  // rectangle count.
  const std::uint32_t color = Fill ? EmfPlusBrush(Flags, R.U32()) : 0;
  const bool compressed = (Flags & kCompressed) != 0;
  // One rectangle takes 8 bytes as 16-bit integers or 16 as floats. A record that claims 1000
  // compressed rectangles but holds 32 bytes of them draws 4.
  const std::uint64_t count = std::min<std::uint64_t>(R.U32(), R.Left() / (compressed ? 8 : 16));
  for (std::uint64_t i = 0; i < count; ++i) {
    const TRectF r = EmfPlusRect(R, compressed);
    FBody->Add(u"<rect x=\"" + Num2(r.Left) + u"\" y=\"" + Num2(r.Top) + u"\" width=\"" +
               Num2(static_cast<double>(r.Right) - r.Left) + u"\" height=\"" + Num2(static_cast<double>(r.Bottom) - r.Top) + u"\"  ");
    FBody->Add(Fill ? u"fill=\"" + ColorToCSSHex(color) + u"\"/>" : String(u"stroke=\"#000000\" fill=\"none\"/>"));
  }
}

void THtEMFImage::EmfPlusPolygon(std::uint16_t Flags, TMetaReader& R)
{
  R.Skip(4);
  const std::uint32_t color = EmfPlusBrush(Flags, R.U32());
  const bool compressed = (Flags & kCompressed) != 0;
  const std::uint64_t count = std::min<std::uint64_t>(R.U32(), R.Left() / (compressed ? 4 : 8));
  if (count == 0) return;
  THtSVGWriter path;
  bool smooth = false;
  TPointF last;
  for (std::uint64_t i = 0; i < count; ++i) {
    const TPointF p = FPlusWorld.TransformPoint(EmfPlusPoint(R, compressed));
    if (i == 0) {
      path.Move(p.X, p.Y);
    } else {
      // Compares transformed points, so a rotated rectangle counts as slanted. The outline 0,0 to
      // 10,0 to 10,5 to 0,5 changes one coordinate per step and keeps crisp edges; a single step
      // that changes both turns anti-aliasing on for the whole path.
      smooth = smooth || (p.X != last.X && p.Y != last.Y);
      path.LineTo(p.X, p.Y);
    }
    last = p;
  }
  path.Z();
  FBody->Add(u"<path ");
  if (!smooth) FBody->Add(u"style=\"shape-rendering: crispEdges\" ");
  FBody->Add(u"fill=\"" + ColorToCSSHex(color) + u"\" d=\"" + MetaPathData(path.AsString()) + u"\"/>");
}

void THtEMFImage::EmfPlusEllipse(std::uint16_t Flags, TMetaReader& R)
{
  R.Skip(4);
  const std::uint32_t color = EmfPlusBrush(Flags, R.U32());
  const bool compressed = (Flags & kCompressed) != 0;
  const TPointF p = EmfPlusPoint(R, compressed), size = EmfPlusPoint(R, compressed);
  const TPointF a = FPlusWorld.TransformPoint(p);
  const TPointF b = FPlusWorld.TransformPoint(TPointF{p.X + size.X, p.Y + size.Y});
  // Half the distance between the transformed corners. With no transform, position 10,20 and size
  // 40,20 give radii 20 and 10 around the centre 30,30.
  const double rx = (static_cast<double>(b.X) - a.X) / 2, ry = (static_cast<double>(b.Y) - a.Y) / 2;
  FBody->Add(u"<ellipse cx=\"" + Num2(a.X + rx) + u"\" cy=\"" + Num2(a.Y + ry) + u"\" rx=\"" + Num2(rx) + u"\" ry=\"" +
             Num2(ry) + u"\" fill=\"" + ColorToCSSHex(color) + u"\"/>");
}

void THtEMFImage::EmfPlusPath(std::uint16_t Flags, TMetaReader& R)
{
  R.Skip(4);
  // Here the low byte of Flags names the path object, while the brush comes from the record body.
  // Only the solid-colour bit concerns the brush.
  const std::uint32_t color = EmfPlusBrush(kSolidColor & Flags, R.U32());
  const TEmfPlusObject* entry = EmfPlusEntry(Flags);
  if (!entry) return;
  // Reads the stored path object, not the record: 4 bytes skipped, the point count, the point
  // flags, then the points and their type bytes.
  TMetaReader o(std::string_view(reinterpret_cast<const char*>(entry->Bytes.data()), entry->Bytes.size()));
  o.Skip(4);
  const std::uint32_t declared = o.U32();
  const std::uint32_t pointFlags = o.U32();
  const bool relative = (pointFlags & 0x20000) != 0;
  // Relative wins over compressed when both bits are set. Relative points are pairs of 32-bit
  // integers, so they take 8 bytes just as float points do.
  const bool small = !relative && (pointFlags & 0x4000) != 0;
  const std::size_t pointSize = small ? 4 : 8;
  // Each point is followed by its type byte somewhere after the points.
  const std::uint64_t count = std::min<std::uint64_t>(declared, o.Left() / (pointSize + 1));
  if (count == 0) return;
  // The points start after the 12 header bytes, so three compressed points end at offset 24 and
  // their type bytes are 24 to 26.
  const std::string_view types = o.At(12 + count * pointSize, count);
  THtSVGWriter path;
  bool smooth = false;
  TPointF last, previous;
  for (std::uint64_t i = 0; i < count; ++i) {
    TPointF p;
    if (relative) {
      const std::int32_t dx = o.I32(), dy = o.I32();
      p = {previous.X + static_cast<float>(dx), previous.Y + static_cast<float>(dy)};
      // Kept before the world transform, because the next offset is in untransformed units; last
      // holds the transformed point for the slant test.
      previous = p;
    } else {
      p = EmfPlusPoint(o, small);
    }
    p = FPlusWorld.TransformPoint(p);
    const std::uint8_t type = i < types.size() ? static_cast<std::uint8_t>(types[i]) : 0;
    // The first point moves whatever its type, so the path data cannot begin with a line. A
    // missing type byte counts as 0 and starts a new figure.
    if (i == 0 || (type & 0x0F) == 0) {
      path.Move(p.X, p.Y);
    } else {
      smooth = smooth || (p.X != last.X && p.Y != last.Y);
      path.LineTo(p.X, p.Y);
    }
    // The high bit closes the figure after its point is added: 0x81 draws a line and then closes.
    if ((type & 0x80) != 0) path.Z();
    last = p;
  }
  path.Z();
  FBody->Add(u"<path ");
  if (!smooth) FBody->Add(u"style=\"shape-rendering: crispEdges\" ");
  FBody->Add(u"fill=\"" + ColorToCSSHex(color) + u"\" d=\"" + MetaPathData(path.AsString()) + u"\"/>");
}

void THtEMFImage::EmfPlusString(std::uint16_t Flags, TMetaReader& R)
{
  R.Skip(4);
  const std::uint32_t brush = R.U32();
  R.Skip(4);
  const std::uint32_t length = R.U32();
  const float x = R.F32(), y = R.F32();
  // Passes over the layout rectangle's width and height, so the text is not wrapped to them.
  R.Skip(8);
  String text;
  // The length counts UTF-16 units of two bytes each.
  const std::uint64_t held = std::min<std::uint64_t>(length, R.Left() / 2);
  for (std::uint64_t i = 0; i < held; ++i) text += static_cast<char16_t>(R.U16());
  // A brush object is not resolved for strings: they are written transparent.
  const std::uint32_t color = (Flags & kSolidColor) != 0 ? brush : 0;
  const TEmfPlusObject* font = EmfPlusEntry(Flags);
  // Stands in for a missing font, so the font helpers get empty bytes rather than a null entry. It
  // must outlive the reference bound to it below.
  const TBytes none;
  const TBytes& bytes = font ? font->Bytes : none;
  const TPointF p = FPlusWorld.TransformPoint(TPointF{x, y});
  const std::uint32_t fontStyle = EmfPlusFontStyle(bytes);
  String style;
  if (fontStyle & 1) style += u"font-weight:bold;";
  if (fontStyle & 2) style += u"font-style:italic;";
  if (fontStyle & 4) style += u"text-decoration:underline;";
  if (fontStyle & 8) style += u"text-decoration:line-through;";
  style += u"fill:" + ColorToCSSHex(color) + u";";
  FBody->Add(u"<text x=\"" + qvx::IntToStr(RoundClamped(p.X)) + u"\" y=\"" + qvx::IntToStr(RoundClamped(p.Y)) +
             u"\"  style=\"" + style + u"font-size: " + Num2(EmfPlusFontEmSize(bytes)) + u"px;font-family:'" +
             MetaFontFamily(EmfPlusFontFamily(bytes)) + u"'\">" + EncodeHTMLEntities(text) + u"</text>\n");
}

void THtEMFImage::EmfPlusImage(std::uint16_t Flags, TMetaReader& R)
{
  const TEmfPlusObject* entry = EmfPlusEntry(Flags);
  // Entries played into SVG hold no picture bytes to embed; EmfPlusImagePoints draws those.
  if (!entry || entry->SVG || entry->Bytes.empty()) return;
  // An absolute position from the record's start: 12 header bytes, the attributes index, the
  // source unit and the 16-byte source rectangle make 36.
  R.SetPosition(8 + 28);
  const bool compressed = (Flags & kCompressed) != 0;
  const TPointF p = EmfPlusPoint(R, compressed), size = EmfPlusPoint(R, compressed);
  const auto num = [](double V) { return qvx::IntToStr(RoundClamped(V)); };
  WriteImage(u"<image x=\"" + num(p.X) + u"\" y=\"" + num(p.Y) + u"\" width=\"" + num(size.X) + u"\" height=\"" +
                 num(size.Y) + u"\"",
             u"PNG", entry->Bytes);
}

void THtEMFImage::EmfPlusImagePoints(std::uint16_t Flags, TMetaReader& R)
{
  const TEmfPlusObject* entry = EmfPlusEntry(Flags);
  if (!entry) return;
  R.SetPosition(8 + 28);
  R.Skip(4);
  TPointF points[3];
  // Later points are stored as offsets here. The values 10, 20, 100, 0, 0, 50 give a left top of
  // 10,20, a right edge of 110 and a bottom of 70.
  if ((Flags & 0x0800) != 0) {
    float v[6];
    for (float& value : v) value = R.I16();
    points[0] = {v[0], v[1]};
    points[1] = {v[0] + v[2], v[3]};
    points[2] = {v[4], v[1] + v[5]};
  } else {
    const bool compressed = (Flags & kCompressed) != 0;
    for (TPointF& p : points) {
      p = EmfPlusPoint(R, compressed);
      // Float points are rounded to whole units before the transform, halves to the even neighbour
      // by default: 2.5 becomes 2.
      if (!compressed) p = {std::nearbyint(p.X), std::nearbyint(p.Y)};
    }
  }
  // Takes the left top from the first point, the right edge from the second and the bottom from
  // the third; their other coordinates have no effect.
  const TRectF box = FPlusWorld.TransformRect({points[0].X, points[0].Y, points[1].X, points[2].Y});
  if (entry->SVG) {
    // The budget is charged before parsing, since many records can draw the same stored picture
    // and each one adds its full text to the output.
    if (entry->SVG->empty() || !TakeOutput(entry->SVG->size())) return;
    std::unique_ptr<THtXMLNode> root;
    try {
      root = THtXMLNode::Create(*entry->SVG);
    } catch (const std::exception&) {
      // A nested picture that does not parse is left out and the rest of the metafile still plays.
      return;
    }
    if (!root) return;
    // The nested root becomes a group so that one transform can place and scale its whole content.
    root->SetTag(u"g");
    root->SetorRemoveAttribute(u"xmlns", {});
    const std::int64_t width = qvx::StrToIntDef(root->GetAttribute(u"width"), 0);
    // A nested picture without a width is drawn at its own scale.
    const double scale = width != 0 ? (static_cast<double>(box.Right) - box.Left) / static_cast<double>(width) : 1.0;
    // One factor serves both axes, keeping the proportions: a box 200 wide and a picture 400 wide
    // give 0.5.
    const String s = MetaNum(scale, 4);
    root->SetAttribute(u"transform", u"translate(" + qvx::IntToStr(RoundClamped(box.Left)) + u", " +
                                         qvx::IntToStr(RoundClamped(box.Top)) + u") scale(" + s + u", " + s + u")");
    FBody->Add(root->Code());
    return;
  }
  if (entry->Bytes.empty()) return;
  const auto num = [](double V) { return qvx::IntToStr(RoundClamped(V)); };
  WriteImage(u"<image x=\"" + num(box.Left) + u"\" y=\"" + num(box.Top) + u"\" width=\"" +
                 num(static_cast<double>(box.Right) - box.Left) + u"\" height=\"" + num(static_cast<double>(box.Bottom) - box.Top) + u"\"",
             u"PNG", entry->Bytes);
}

void THtEMFImage::EmfPlusTransform(std::uint16_t Type, std::uint16_t Flags, TMetaReader& R)
{
  R.Skip(4);
  THtMatrixData m;
  if (Type == 0x402B) {
    FPlusWorld.Reset();
    return;
  }
  // A scale record holds two floats only; reading six would run past its fields.
  if (Type == 0x402E) {
    const float sx = R.F32(), sy = R.F32();
    m.Init(sx, 0, 0, sy, 0, 0);
  } else {
    const float m11 = R.F32(), m12 = R.F32(), m21 = R.F32(), m22 = R.F32(), dx = R.F32(), dy = R.F32();
    m.Init(m11, m12, m21, m22, dx, dy);
  }
  if (Type == 0x402A) {
    FPlusWorld = m;
  } else if ((Flags & 0x2000) != 0) {
    // The order of the operands matters. With a translation by 10 in force, scaling by 2
    // afterwards takes x 5 to 30, but scaling first takes it to 20.
    FPlusWorld.Multiply(m);
  } else {
    m.Multiply(FPlusWorld);
    FPlusWorld = m;
  }
  FPlusWorld.UpdateFlags();
}

}  // namespace html
