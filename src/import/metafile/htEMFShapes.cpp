// The records that draw lines, polygons, curves, rectangles, ellipses, arcs,
// chords and pies. Point counts are held to the points the record holds.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "Common/xUnicode.h"

#include "html/canvas/htPathData.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htEMFRecords.h"

namespace html {

namespace {

// EMF types 85 and above carry 16-bit points.
bool Has16BitPoints(std::uint32_t Type)
{
  return Type >= 85;
}

// Cuts a count read from the file to the whole points left after it, so loops and vectors sized by
// it stay within the record. A count of 1000 with 22 bytes left and 4-byte points gives 5.
std::uint32_t PointsHeld(TMetaReader& R, std::uint64_t Count, std::size_t PointSize)
{
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(Count, R.Left() / PointSize));
}

String Fixed2(double Value)
{
  if (!std::isfinite(Value)) Value = 0;
  char text[64];
  // The clamp also bounds the text: a sign, 13 digits, the point and two decimals fit well inside
  // the 64 characters, so the result of the conversion needs no check.
  const auto end = std::to_chars(text, text + sizeof text, std::clamp(Value, -1e12, 1e12), std::chars_format::fixed, 2);
  return String(text, end.ptr);
}

}  // namespace

void THtEMFImage::PlayPoly(std::uint32_t Type, TMetaReader& R)
{
  const bool small = Has16BitPoints(Type);
  // The 16-bit types lie 83 above their 32-bit twins: 86 becomes 3, 87 becomes 4 and 89 becomes 6.
  const std::uint32_t kind = small ? Type - 83 : Type;  // 3 polygon, 4 polyline, 6 polyline-to
  // Steps over the bounding rectangle, four 32-bit values that the drawing does not need.
  R.Skip(16);
  const std::uint32_t count = PointsHeld(R, R.U32(), small ? 4 : 8);
  if (count == 0) return;
  const auto next = [&] { return small ? ReadPoint16(R) : ReadPoint32(R); };
  const TPoint first = next();
  // Only a polyline-to with a path already open is joined to it; otherwise the first point starts
  // a new subpath.
  if (!FPath || kind != 6)
    MoveTo(first);
  else
    LineTo(first);
  for (std::uint32_t i = 1; i < count; ++i) LineTo(next());
  if (kind == 3) FPath->Z();
  // Inside a path bracket the outline stays in the path for a later fill or stroke record. Outside
  // one it is drawn at once, and filled only when it is a polygon.
  if (!FBracket) Flush(true, kind == 3);
}

// The record lists the point count of every figure first and then all the points in one run, so
// the counts have to be read completely before the first point.
void THtEMFImage::PlayPolyPoly(std::uint32_t Type, TMetaReader& R)
{
  const bool small = Has16BitPoints(Type);
  const bool polygon = (small ? Type - 83 : Type) == 8;
  R.Skip(16);
  // The bound keeps a false count from sizing the vector beyond what the record could hold. A
  // count read past the end is 0, and its figure is skipped below.
  const std::uint32_t polygons = std::min<std::uint32_t>(R.U32(), static_cast<std::uint32_t>(R.Left() / 4));
  R.Skip(4);
  std::vector<std::uint32_t> counts(polygons);
  for (std::uint32_t& c : counts) c = R.U32();
  const auto next = [&] { return small ? ReadPoint16(R) : ReadPoint32(R); };
  // The figures take their points in turn from the same reader, so a record cut short shortens one
  // figure and leaves those after it without points.
  for (const std::uint32_t c : counts) {
    const std::uint32_t held = PointsHeld(R, c, small ? 4 : 8);
    if (held == 0) continue;
    MoveTo(next());
    for (std::uint32_t i = 1; i < held; ++i) LineTo(next());
    if (polygon) FPath->Z();
  }
  // One flush after the loop draws all the figures as a single path.
  Flush(true, polygon);
}

void THtEMFImage::PlayPolyBezier(std::uint32_t Type, TMetaReader& R)
{
  const bool small = Has16BitPoints(Type);
  const bool to = (small ? Type - 83 : Type) == 5;
  R.Skip(16);
  const std::uint32_t count = PointsHeld(R, R.U32(), small ? 4 : 8);
  if (count == 0) return;
  std::vector<TPoint> points(count);
  for (TPoint& p : points) p = small ? ReadPoint16(R) : ReadPoint32(R);
  THtSVGWriter& path = Path();
  if (path.Empty()) MoveTo(points[0]);
  // Each curve takes two control points and an end point. The plain form starts at index 1 because
  // its first point is only the starting place, while the continuing form uses them all. Seven
  // points in the plain form give curves at 1 and 4; one or two points left over are dropped.
  for (std::size_t i = to ? 0 : 1; i + 3 <= points.size(); i += 3) {
    const auto f = [](int V) { return static_cast<float>(V); };
    path.s(u"C").FS(f(points[i].X)).FS(f(points[i].Y)).s(u",");
    path.FS(f(points[i + 1].X)).FS(f(points[i + 1].Y)).s(u",");
    path.FS(f(points[i + 2].X)).FS(f(points[i + 2].Y));
    // The curve goes straight to the path writer, not through LineTo, so the current point is
    // recorded here.
    FLast = points[i + 2];
  }
  FSmooth = true;
  if (!FBracket) Flush(true, false);
}

void THtEMFImage::PlayPoly16(bool Polygon, TMetaReader& R)
{
  // The cast back to unsigned keeps large counts positive: the bytes of 40000 read as -25536 and
  // become 40000 again.
  const std::uint32_t count = PointsHeld(R, static_cast<std::uint16_t>(R.I16()), 4);
  if (count == 0) return;
  MoveTo(ReadPoint16(R));
  for (std::uint32_t i = 1; i < count; ++i) LineTo(ReadPoint16(R));
  if (Polygon) FPath->Z();
  Flush(true, Polygon);
}

void THtEMFImage::PlayPolyPolygon16(TMetaReader& R)
{
  // Counts are 16 bits wide here, so two bytes per figure bound the vector.
  const std::uint32_t polygons = std::min<std::uint32_t>(R.U16(), static_cast<std::uint32_t>(R.Left() / 2));
  std::vector<std::uint16_t> counts(polygons);
  for (std::uint16_t& c : counts) c = R.U16();
  for (const std::uint16_t c : counts) {
    const std::uint32_t held = PointsHeld(R, c, 4);
    if (held == 0) continue;
    MoveTo(ReadPoint16(R));
    for (std::uint32_t i = 1; i < held; ++i) LineTo(ReadPoint16(R));
    FPath->Z();
  }
  Flush(true, true);
}

void THtEMFImage::PlayRectangle(bool Round, TMetaReader& R)
{
  // Whatever path is pending is written first, so that the rectangle lies above it as in the
  // record order.
  Flush(true, true);
  // The two declarators are evaluated left to right, so a is the corner stored first.
  const TPoint a = ReadPoint32(R), b = ReadPoint32(R);
  String corner;
  if (Round) {
    const std::int32_t cx = R.I32(), cy = R.I32();
    corner = u"rx=\"" + qvx::IntToStr(cx) + u"\" ry=\"" + qvx::IntToStr(cy) + u"\" ";
  }
  // The sides are subtracted in 64 bits, since corners at opposite ends of the 32-bit range differ
  // by more than an int holds.
  FBody->Add(u"<rect " + corner + u" x=\"" + qvx::IntToStr(a.X) + u"\" y=\"" + qvx::IntToStr(a.Y) + u"\" width=\"" +
             qvx::IntToStr(std::int64_t{b.X} - a.X) + u"\" height=\"" + qvx::IntToStr(std::int64_t{b.Y} - a.Y) +
             u"\" " + ShapeStrokeText() + u" fill=\"" + ShapeFillText() + u"\"/>");
}

void THtEMFImage::PlayRectangle16(TMetaReader& R)
{
  // WMF stores the sides from bottom to left, so the order of these declarators is the order in
  // the record.
  const std::int16_t bottom = R.I16(), right = R.I16(), top = R.I16(), left = R.I16();
  const TPoint a = TransformPoint(left, top), b = TransformPoint(right, bottom);
  FBody->Add(u"<rect x=\"" + qvx::IntToStr(a.X) + u"\" y=\"" + qvx::IntToStr(a.Y) + u"\" width=\"" +
             qvx::IntToStr(std::int64_t{b.X} - a.X) + u"\" height=\"" + qvx::IntToStr(std::int64_t{b.Y} - a.Y) +
             u"\" " + ShapeStrokeText() + u" fill=\"" + ShapeFillText() + u"\"/>");
}

void THtEMFImage::PlayEllipse(TMetaReader& R)
{
  Flush(true, true);
  // The first corner gets its own statement because the order in which two arguments are evaluated
  // is unspecified, and swapped reads would swap the corners.
  const TPoint a = ReadPoint32(R);
  WriteEllipse(a, ReadPoint32(R));
}

void THtEMFImage::PlayEllipse16(TMetaReader& R)
{
  const std::int16_t bottom = R.I16(), right = R.I16(), top = R.I16(), left = R.I16();
  WriteEllipse(TransformPoint(left, top), TransformPoint(right, bottom));
}

void THtEMFImage::WriteEllipse(TPoint A, TPoint B)
{
  const double rx = (static_cast<double>(B.X) - A.X) / 2, ry = (static_cast<double>(B.Y) - A.Y) / 2;
  FBody->Add(u"<ellipse cx=\"" + Fixed2(A.X + rx) + u"\" cy=\"" + Fixed2(A.Y + ry) + u"\" rx=\"" + Fixed2(rx) +
             u"\" ry=\"" + Fixed2(ry) + u"\"  " + ShapeStrokeText() + u" fill=\"" + ShapeFillText() + u"\"/>");
}

// Appends an elliptical arc to the path. Only the end point is written as a position, so the
// caller must have brought the path to Start before the call.
void THtEMFImage::AddArc(TPoint Start, TPoint End, const TRect& Box)
{
  const bool clockwise = FState.ArcDirection == 2;
  float rx = static_cast<float>(static_cast<double>(Box.Right) - Box.Left), ry = static_cast<float>(static_cast<double>(Box.Bottom) - Box.Top);
  float cx, cy, start, sweep;
  CalcArc(static_cast<float>(Start.X), static_cast<float>(Start.Y), static_cast<float>(End.X),
          static_cast<float>(End.Y), rx, ry, 0, false, clockwise, cx, cy, start, sweep);
  const float halfW = static_cast<float>((static_cast<double>(Box.Right) - Box.Left) / 2);
  const float halfH = static_cast<float>((static_cast<double>(Box.Bottom) - Box.Top) / 2);
  // The large-arc flag depends on the size of the sweep whatever its sign, so -200 degrees sets
  // it. The direction flag is 1 for clockwise, which is how SVG counts with y pointing down.
  Path().Arc(halfW, halfH, (start + sweep) / 2, std::fabs(sweep) >= 180 ? 1 : 0, clockwise ? 1 : 0,
             static_cast<float>(End.X), static_cast<float>(End.Y));
  FLast = End;
  FSmooth = true;
}

// The arc is left in the path without a flush, so records that follow can continue it; a later
// flush draws it.
void THtEMFImage::PlayArc(TMetaReader& R)
{
  TRect box;
  box.Left = R.I32();
  box.Top = R.I32();
  box.Right = R.I32();
  box.Bottom = R.I32();
  const TPoint start = ReadPoint32(R), end = ReadPoint32(R);
  // An arc that opens a path starts there; one inside a path is joined to it.
  if (!FPath || FPath->Empty())
    MoveTo(start);
  else
    LineTo(start);
  AddArc(start, end, box);
}

void THtEMFImage::PlayChordPie(bool Pie, TMetaReader& R)
{
  // The pending path must be out of the way first, because the wedge or chord is built in the same
  // path and filled.
  Flush(true, true);
  TRect box;
  box.Left = R.I32();
  box.Top = R.I32();
  box.Right = R.I32();
  box.Bottom = R.I32();
  const TPoint start = ReadPoint32(R), end = ReadPoint32(R);
  // The wedge's apex: the midpoint between the mapped start and end points.
  const TPoint apex{RoundClamped((static_cast<double>(start.X) + end.X) / 2), RoundClamped((static_cast<double>(start.Y) + end.Y) / 2)};
  // A pie runs from the apex to the start, along the arc and back to the apex. A chord begins at
  // the start itself, and the line after the arc returns there.
  if (Pie) {
    MoveTo(apex);
    LineTo(start);
  } else {
    MoveTo(start);
  }
  AddArc(start, end, box);
  LineTo(Pie ? apex : start);
  FPath->Z();
  Flush(true, true);
}

}  // namespace html
