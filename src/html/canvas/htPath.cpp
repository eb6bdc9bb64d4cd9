/*
 * Builds vector paths as a list of records, then measures, moves, flattens, draws or prints them
 * as SVG path data. THtPath composes shapes from simpler calls and holds the ellipse arithmetic;
 * THtCustomPath keeps the records in FRecs, where a line or curve starts at the end of what
 * precedes it, so order carries meaning. Moves and lines use Point. The other shapes use Points:
 * corner, size and angles for an arc, corner and size for an ellipse, triples for cubic curves.
 * Arcs stay arcs until Transform turns them into curves or Flatten into lines.
 */
#include "html/canvas/htPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "html/canvas/htSVGWriter.h"

namespace html {

namespace {

constexpr double kPi = std::numbers::pi;

bool SamePoint(TPointF a, TPointF b)
{
  return SameSingle(a.X, b.X) && SameSingle(a.Y, b.Y);
}

// The limit itself counts as within, so a tolerance of 0 still accepts equal values.
bool Within(float a, float b, float tolerance)
{
  return std::fabs(a - b) <= tolerance;
}

double Normalized(double angle)
{
  angle = std::fmod(angle, 2 * kPi);
  // std::fmod keeps the sign of its argument, so a negative remainder is moved up one turn: -pi/2
  // becomes 3pi/2.
  return angle < 0 ? angle + 2 * kPi : angle;
}

// Arc records keep polar angles in degrees; points on the ellipse are found
// through the parametric angle.
TPointF ArcPoint(const THtPathRec& arc, double polarDegrees)
{
  const TPointF corner = arc.Points[0];
  const TPointF size = arc.Points[1];
  const float rx = size.X / 2;
  const float ry = size.Y / 2;
  // XCircle works in radians and GetPositionForAngle in degrees, hence the two conversions. For a
  // 20 by 10 box at the origin and a polar angle of 45, t is about 63.4 degrees and the point
  // about (14.47, 9.47), which does lie on the 45 degree ray from the center (10, 5).
  const double t = THtPath::XCircle(static_cast<float>(polarDegrees * kPi / 180), rx, ry);
  return THtPath::GetPositionForAngle(t * 180 / kPi, {corner.X + rx, corner.Y + ry}, rx, ry);
}

TPointF ArcEnd(const THtPathRec& arc)
{
  return ArcPoint(arc, arc.Points[2].X + arc.Points[2].Y);
}

// The end point a following record starts from.
TPointF RecEnd(const THtPathRec& rec)
{
  switch (rec.Kind) {
    case prMoveTo:
    case prLineTo: return rec.Point;
    case prArc: return ArcEnd(rec);
    case prEllipse: return rec.Points.empty() ? TPointF{} : rec.Points[0];
    case prStartFigure:
    case prCloseFigure: return rec.Point;
    default: return rec.Points.empty() ? TPointF{} : rec.Points.back();
  }
}

void Widen(TRectF& r, TPointF p)
{
  r.Left = std::min(r.Left, p.X);
  r.Top = std::min(r.Top, p.Y);
  r.Right = std::max(r.Right, p.X);
  r.Bottom = std::max(r.Bottom, p.Y);
}

}  // namespace

// --- THtPath ---

void THtPath::AddLine(float x1, float y1, float x2, float y2)
{
  MoveTo(x1, y1);
  LineTo(x2, y2);
}

// Comes back to the first corner with a fourth line. THtCustomPath has its own form that ends in a
// close record, and IsRect accepts both endings.
void THtPath::AddRectangle(float x, float y, float w, float h)
{
  AddLine(x, y, x + w, y);
  LineTo(x + w, y + h);
  LineTo(x, y + h);
  LineTo(x, y);
}

void THtPath::AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY)
{
  // AddArc takes the box of the whole ellipse, not of the quarter drawn, so a and b are corner
  // diameters, limited to the sides of the rectangle.
  const float a = std::min(2 * radiusX, w);
  const float b = std::min(2 * radiusY, h);
  const float right = x + w;
  const float bottom = y + h;
  AddLine(x + radiusX, y, right - radiusX, y);
  // With y pointing down, 270 degrees is the top of an ellipse and a positive sweep turns
  // clockwise. The four arcs therefore start at 270, 360, 90 and 180, and each ends where the next
  // side begins.
  AddArc(right - a, y, a, b, 270, 90, 1);
  LineTo(right, bottom - radiusY);
  AddArc(right - a, bottom - b, a, b, 360, 90, 1);
  LineTo(x + radiusX, bottom);
  AddArc(x, bottom - b, a, b, 90, 90, 1);
  LineTo(x, y + radiusY);
  AddArc(x, y, a, b, 180, 90, 1);
}

String THtPath::AsString() const
{
  const THtCustomPath* custom = CustomPath();
  return custom ? custom->AsString() : String();
}

// Finds the parametric angle t whose point (rx cos t, ry sin t) is seen from the center under the
// given polar angle. It takes and returns radians, the result brought into one positive turn. On a
// circle the two angles are the same; the more the radii differ, the further apart they are
// between the axes.
float THtPath::XCircle(float angle, float rx, float ry)
{
  return static_cast<float>(Normalized(std::atan2(rx * std::sin(angle), ry * std::cos(angle))));
}

TPointF THtPath::GetPositionForAngle(double angle, TPointF center, float radiusX, float radiusY)
{
  const double a = angle * kPi / 180;
  return {static_cast<float>(center.X + radiusX * std::cos(a)), static_cast<float>(center.Y + radiusY * std::sin(a))};
}

// Both angles are parametric and in radians. On return pts holds the start point and then three
// points for each piece; a sweep of zero leaves pts as it was, so a caller that reuses an array
// has to clear it first.
void THtPath::ArctoBezier(float cx, float cy, float rx, float ry, double startAngle, double sweepAngle,
                          TPointFArray& pts)
{
  if (sweepAngle == 0) return;
  // More than one turn draws nothing new; the clamp bounds the point count.
  sweepAngle = std::clamp(sweepAngle, -2 * kPi, 2 * kPi);
  // One cubic covers at most a quarter turn, beyond which it would drift visibly from the ellipse.
  // A sweep of 100 degrees takes 2 pieces and 7 points, a full turn 4 pieces and 13 points.
  const int n = static_cast<int>(std::ceil(std::fabs(sweepAngle) / (kPi / 2)));
  pts.assign(static_cast<std::size_t>(3 * n + 1), TPointF{});
  const double theta = sweepAngle / n;
  const double phi = theta / 2;
  // The control points of a piece lie on the tangents at its ends. They are worked out once for a
  // unit arc centered on the x axis, from -phi to phi, where k is their distance in x from the
  // ends and l their height. The added 0.0001 keeps a very short forward arc from dividing by
  // almost nothing.
  const double k = 4 * (1 - std::cos(phi)) / 3;
  const double l = std::sin(phi) - std::cos(phi) * k / (std::sin(phi) + 0.0001);
  const double unit[4][2] = {{std::cos(phi), -std::sin(phi)},
                             {std::cos(phi) + k, -l},
                             {std::cos(phi) + k, l},
                             {std::cos(phi), std::sin(phi)}};
  for (int i = 0; i < n; ++i) {
    // The middle angle of piece i. The unit arc is turned to it first and scaled by the radii
    // afterwards; the other order would tilt the ellipse.
    const double rho = startAngle + (i + 0.5) * theta;
    const double c = std::cos(rho);
    const double s = std::sin(rho);
    // Neighboring pieces share a point: index 3 * i was already written as the last point of the
    // piece before, so only the first piece writes its own start.
    for (int j = i == 0 ? 0 : 1; j < 4; ++j) {
      const double px = unit[j][0];
      const double py = unit[j][1];
      pts[static_cast<std::size_t>(3 * i + j)] = {static_cast<float>(cx + rx * (px * c - py * s)),
                                                   static_cast<float>(cy + ry * (px * s + py * c))};
    }
  }
}

// Leaves pts empty for an incomplete record or a zero sweep, which Transform takes as a sign to
// drop the arc.
void THtPath::ArcBeziers(const THtPathRec& arc, TPointFArray& pts)
{
  pts.clear();
  if (arc.Points.size() < 3) return;
  const TPointF corner = arc.Points[0];
  const float rx = arc.Points[1].X / 2;
  const float ry = arc.Points[1].Y / 2;
  const float start = arc.Points[2].X;
  const float sweep = arc.Points[2].Y;
  const double t0 = XCircle(static_cast<float>(start * kPi / 180), rx, ry);
  // XCircle brings both angles into one turn, so the difference loses whole turns and may have the
  // wrong sign; the branches below put it right from the sign of the sweep. On a circle, start 350
  // and sweep 20 give 10 - 350 = -340 degrees, and adding a turn restores 20. A full turn would
  // come out as 0 and is set directly.
  double dt = XCircle(static_cast<float>((start + sweep) * kPi / 180), rx, ry) - t0;
  if (std::fabs(sweep) >= 360)
    dt = sweep > 0 ? 2 * kPi : -2 * kPi;
  else if (sweep > 0 && dt < 0)
    dt += 2 * kPi;
  else if (sweep < 0 && dt > 0)
    dt -= 2 * kPi;
  ArctoBezier(corner.X + rx, corner.Y + ry, rx, ry, t0, dt, pts);
}

// --- THtCustomPath ---

THtPathRec& THtCustomPath::Add()
{
  // The reference holds only until the next record is added, since the vector may then move its
  // storage.
  return FRecs.emplace_back();
}

std::unique_ptr<THtPath> THtCustomPath::Clone() const
{
  // The records are copied by value, so the clone can be changed on its own. A new field of the
  // class has to be added to this list, or clones lose it.
  auto res = std::make_unique<THtCustomPath>(FForClip);
  res->FFillModeWindings = FFillModeWindings;
  res->Tolerance = Tolerance;
  res->FRecs = FRecs;
  return res;
}

void THtCustomPath::StartFigure()
{
  Add().Kind = prStartFigure;
}

void THtCustomPath::CloseFigure()
{
  Add().Kind = prCloseFigure;
}

// The last argument is ignored. The box and angles are stored as given, and the curve is worked
// out only when the path is used.
void THtCustomPath::AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float)
{
  THtPathRec& rec = Add();
  rec.Kind = prArc;
  rec.Points = {{x, y}, {w, h}, {startAngle, sweepAngle}};
}

void THtCustomPath::AddEllipse(float x, float y, float w, float h)
{
  THtPathRec& rec = Add();
  rec.Kind = prEllipse;
  rec.Points = {{x, y}, {w, h}};
}

// Writes the records directly, so the merging in LineTo cannot drop a corner of a very small or
// flat rectangle. The close stands for the fourth side.
void THtCustomPath::AddRectangle(float x, float y, float w, float h)
{
  FRecs.reserve(FRecs.size() + 5);
  Add() = {prMoveTo, {x, y}, {}};
  Add() = {prLineTo, {x + w, y}, {}};
  Add() = {prLineTo, {x + w, y + h}, {}};
  Add() = {prLineTo, {x, y + h}, {}};
  Add().Kind = prCloseFigure;
}

void THtCustomPath::AddBeziers(const TPointFArray& points)
{
  if (points.size() < 3) return;
  TPointF current = LastPoint();
  // Points are taken in threes, two controls and an end, and an incomplete triple at the tail is
  // ignored: 7 points make two curves.
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const TPointF e = points[i + 2];
    // A curve that ends within Tolerance of its start is passed to LineTo, which may in turn drop
    // or merge it.
    if (Within(e.X, current.X, Tolerance) && Within(e.Y, current.Y, Tolerance)) {
      LineTo(e.X, e.Y);
    } else {
      THtPathRec& rec = Add();
      rec.Kind = prCurveTo;
      rec.Points = {points[i], points[i + 1], e};
    }
    current = e;
  }
}

void THtCustomPath::AddPath(const THtPath& path)
{
  const auto* source = dynamic_cast<const THtCustomPath*>(&path);
  if (!source) throw EInvalidCast(u"Invalid class typecast");
  if (source == this) {
    // Inserting a vector's own range into itself is not allowed, because growing it can invalidate
    // the source iterators; appending a path to itself therefore goes through a copy.
    const auto copy = FRecs;
    FRecs.insert(FRecs.end(), copy.begin(), copy.end());
  } else {
    FRecs.insert(FRecs.end(), source->FRecs.begin(), source->FRecs.end());
  }
}

TRectF THtCustomPath::GetBounds(const THtMatrixData* m) const
{
  if (FRecs.empty()) return {};
  // The sides start at 2^31 turned inside out, so the first point replaces all four.
  constexpr float kStart = 2147483648.0f;
  TRectF r{kStart, kStart, -kStart, -kStart};
  for (const THtPathRec& rec : FRecs) {
    switch (rec.Kind) {
      case prMoveTo:
      case prLineTo: Widen(r, rec.Point); break;
      case prArc:
      case prEllipse:
        Widen(r, rec.Points[0]);
        // An arc counts with the box of its whole ellipse, so the bounds can be larger than the
        // part drawn. Curves count with their control points, which enclose a cubic but may lie
        // outside it.
        Widen(r, {rec.Points[0].X + rec.Points[1].X, rec.Points[0].Y + rec.Points[1].Y});
        break;
      default:
        for (const TPointF p : rec.Points) Widen(r, p);
    }
  }
  // A side that no point has touched, as in a path of start and close records only, becomes 0. As
  // a float the limit rounds to 2^31, the starting value itself.
  for (float* side : {&r.Left, &r.Top, &r.Right, &r.Bottom})
    if (*side >= 2147483646.0f || *side <= -2147483646.0f) *side = 0;
  return m ? m->TransformRect(r) : r;
}

void THtCustomPath::Transform(const THtMatrixData& m)
{
  std::vector<THtPathRec> res;
  res.reserve(FRecs.size());
  for (THtPathRec& rec : FRecs) {
    switch (rec.Kind) {
      case prMoveTo:
      case prLineTo: rec.Point = m.TransformPoint(rec.Point); break;
      case prEllipse: rec.Points[0] = m.TransformPoint(rec.Points[0]); break;
      case prArc: {
        // The arc becomes a line (a move when it opens the path) to its start
        // and cubic curves, which stay exact under any affine map.
        TPointFArray pts;
        ArcBeziers(rec, pts);
        // An arc with nothing to draw disappears from the path.
        if (pts.empty()) continue;
        for (TPointF& p : pts) p = m.TransformPoint(p);
        res.push_back({res.empty() ? prMoveTo : prLineTo, pts[0], {}});
        // All pieces go into one record, 12 points for a full turn, so code that reads prCurveTo
        // must step through triples and not expect just three points.
        res.push_back({prCurveTo, {}, TPointFArray(pts.begin() + 1, pts.end())});
        continue;
      }
      default:
        for (TPointF& p : rec.Points) p = m.TransformPoint(p);
    }
    // Moving the record leaves the old list hollow, which is harmless because it is replaced as a
    // whole below.
    res.push_back(std::move(rec));
  }
  FRecs = std::move(res);
}

void THtCustomPath::Translate(float dx, float dy)
{
  for (THtPathRec& rec : FRecs) {
    switch (rec.Kind) {
      case prMoveTo:
      case prLineTo: rec.Point = {rec.Point.X + dx, rec.Point.Y + dy}; break;
      case prArc:
      // Only the corner moves; the other entries are a size and angles, which a shift does not
      // affect.
      case prEllipse: rec.Points[0] = {rec.Points[0].X + dx, rec.Points[0].Y + dy}; break;
      default:
        for (TPointF& p : rec.Points) p = {p.X + dx, p.Y + dy};
    }
  }
}

void THtCustomPath::MoveTo(float x, float y)
{
  if (!FRecs.empty() && FRecs.back().Kind == prMoveTo) {
    // Of several moves in a row only the last matters, so it overwrites the one before.
    FRecs.back().Point = {x, y};
    return;
  }
  const TPointF current = !FRecs.empty() && FRecs.back().Kind == prLineTo ? FRecs.back().Point : LastPoint();
  // A move to where the path already stands is dropped, which keeps joined shapes in one figure.
  // After a close it is kept, as the next figure needs its own start.
  if (!FRecs.empty() && FRecs.back().Kind != prCloseFigure && SamePoint({x, y}, current)) return;
  Add() = {prMoveTo, {x, y}, {}};
}

void THtCustomPath::LineTo(float x, float y)
{
  const std::size_t n = FRecs.size();
  // Point holds a position only in move and line records, so both records compared here must be of
  // those kinds.
  if (n >= 2 && FRecs[n - 1].Kind == prLineTo && (FRecs[n - 2].Kind == prMoveTo || FRecs[n - 2].Kind == prLineTo)) {
    TPointF& last = FRecs[n - 1].Point;
    const TPointF before = FRecs[n - 2].Point;
    const bool sameX = Within(x, last.X, Tolerance);
    const bool sameY = Within(y, last.Y, Tolerance);
    if (sameX && sameY) return;
    // A run merges only when it goes on in its direction: a line that turns
    // back would otherwise erase the stroke it retraces.
    if (sameX && Within(x, before.X, Tolerance) && (y - last.Y) * (last.Y - before.Y) > 0) {
      last.Y = y;
      return;
    }
    // With (0,0) and (5,0) recorded, a line to (9,0) gives 4 * 5 > 0 and just lengthens the last
    // one. A line to (2,0) gives -3 * 5 < 0 and becomes a record of its own.
    if (sameY && Within(y, before.Y, Tolerance) && (x - last.X) * (last.X - before.X) > 0) {
      last.X = x;
      return;
    }
  }
  // The first point after a close opens the next figure, so it is recorded as a move and draws
  // nothing.
  const bool afterClose = n > 0 && FRecs.back().Kind == prCloseFigure;
  Add() = {afterClose ? prMoveTo : prLineTo, {x, y}, {}};
}

TPointF THtCustomPath::LastPoint() const
{
  // Start and close records carry no coordinates, so the search goes back past them. A path
  // without any other record answers the origin.
  for (auto it = FRecs.rbegin(); it != FRecs.rend(); ++it)
    if (it->Kind != prStartFigure && it->Kind != prCloseFigure) return RecEnd(*it);
  return {};
}

bool THtCustomPath::IsRect() const
{
  if (FRecs.size() > 7) return false;
  int lines = 0;
  // Starts at the second record, because each line is compared with the point before it and must
  // share its x or its y.
  for (std::size_t i = 1; i < FRecs.size(); ++i) {
    const THtPathRec& rec = FRecs[i];
    switch (rec.Kind) {
      case prLineTo: {
        const TPointF before = FRecs[i - 1].Point;
        if (!SameSingle(rec.Point.X, before.X) && !SameSingle(rec.Point.Y, before.Y)) return false;
        ++lines;
        break;
      }
      case prStartFigure:
      case prCloseFigure:
      case prPolyline: break;
      default: return false;
    }
  }
  // Three lines when a close draws the last side, four when the path returns to its start by
  // itself.
  return lines == 3 || lines == 4;
}

bool THtCustomPath::HasCurves() const
{
  return std::any_of(FRecs.begin(), FRecs.end(), [](const THtPathRec& rec) {
    return rec.Kind == prCurveTo || rec.Kind == prArc || rec.Kind == prEllipse || rec.Kind == prQCurveto;
  });
}

// Counts the edges crossed by a ray going left from the point; an odd count means inside. For
// (5,5) in a square from (0,0) to (10,10) only the left edge is crossed, which gives 1. Each
// figure is judged on its own, and being inside one is enough. Curves count as the polygon through
// their control points and arcs add no edges, so flattening the path first gives the closer
// answer.
bool THtCustomPath::ContainsPoint(float x, float y) const
{
  if (FRecs.size() < 2) return false;
  int crossings = 0;
  TPointF start;
  TPointF prev;
  const auto sign = [](float v) { return (v > 0) - (v < 0); };
  const auto edge = [&](TPointF v) {
    // The sign test comes before the division on purpose: a horizontal edge has equal signs at
    // both ends and is skipped, so v.Y - prev.Y is not zero when it divides.
    if ((x >= prev.X || x >= v.X) && sign(y - v.Y) != sign(y - prev.Y) &&
        x >= prev.X + (y - prev.Y) * (v.X - prev.X) / (v.Y - prev.Y))
      ++crossings;
    prev = v;
  };
  for (const THtPathRec& rec : FRecs) {
    switch (rec.Kind) {
      case prMoveTo:
        if (crossings % 2 == 1) return true;
        crossings = 0;
        start = prev = rec.Point;
        break;
      case prLineTo: edge(rec.Point); break;
      case prCurveTo:
        for (const TPointF p : rec.Points) edge(p);
        break;
      case prCloseFigure:
        edge(start);
        if (crossings % 2 == 1) return true;
        break;
      default: break;
    }
  }
  return crossings % 2 == 1;
}

// The most straight segments one flattened arc becomes.
constexpr int kMaxArcSegments = 3600;

// Appends to res without clearing it. res must be another path, because adding records to the one
// being walked would invalidate rec.
void THtCustomPath::Flatten(float tolerance, THtCustomPath& res) const
{
  const float t = std::max(tolerance, 0.001f);
  const float k = 0.2f / t;
  // Compared with a squared distance, so it stands for a quarter of the tolerance: at tolerance 1,
  // a line shorter than 0.25 moves the end of the previous line instead of adding a record.
  const float merge = tolerance * tolerance / 16;
  const auto appendLine = [&res](TPointF p) {
    if (res.FRecs.empty() || !SamePoint(res.LastPoint(), p)) res.Add() = {prLineTo, p, {}};
  };
  TPointF current;
  for (std::size_t i = 0; i < FRecs.size(); ++i) {
    const THtPathRec& rec = FRecs[i];
    switch (rec.Kind) {
      case prMoveTo:
      case prCloseFigure: res.Add() = rec; break;
      case prLineTo: {
        const TPointF last = res.LastPoint();
        const float dx = rec.Point.X - last.X;
        const float dy = rec.Point.Y - last.Y;
        if (!res.FRecs.empty() && res.FRecs.back().Kind == prLineTo && dx * dx + dy * dy < merge)
          res.FRecs.back().Point = rec.Point;
        else
          res.Add() = rec;
        break;
      }
      case prCurveTo: {
        // A curve starts at the end of the preceding source record, not at the last point of res,
        // which merging may have shifted.
        TPointF s = current;
        for (std::size_t j = 0; j + 2 < rec.Points.size(); j += 3) {
          const TPointF c1 = rec.Points[j];
          const TPointF c2 = rec.Points[j + 1];
          const TPointF e = rec.Points[j + 2];
          // Coefficients of the cubic written as s + c u + b u^2 + a u^3. At u = 1 the terms add
          // up to e, so the last step lands on the end point.
          const TPointF c{3 * (c1.X - s.X), 3 * (c1.Y - s.Y)};
          const TPointF b{3 * (c2.X - c1.X) - c.X, 3 * (c2.Y - c1.Y) - c.Y};
          const TPointF a{e.X - s.X - c.X - b.X, e.Y - s.Y - c.Y - b.Y};
          // The number of steps follows the distance between the ends. At tolerance 1 a distance
          // of 30 gives 6 steps; 100 would give 20 and is held to 10, and short curves still get
          // 3.
          const int n = std::clamp(static_cast<int>(std::lround(std::hypot(s.X - e.X, s.Y - e.Y) * k)), 3, 10);
          for (int step = 1; step <= n; ++step) {
            const float u = static_cast<float>(step) / static_cast<float>(n);
            appendLine({s.X + c.X * u + b.X * u * u + a.X * u * u * u, s.Y + c.Y * u + b.Y * u * u + a.Y * u * u * u});
          }
          s = e;
        }
        break;
      }
      case prArc: {
        const float w = rec.Points[1].X;
        const float h = rec.Points[1].Y;
        const float startAngle = rec.Points[2].X;
        // A sweep that is not a number draws nothing beyond the start point.
        const float sweep = std::isfinite(rec.Points[2].Y) ? std::clamp(rec.Points[2].Y, -360.0f, 360.0f) : 0.0f;
        const float endAngle = startAngle + sweep;
        const TPointF first = ArcPoint(rec, startAngle);
        if (i == 0)
          res.MoveTo(first.X, first.Y);
        else
          res.LineTo(first.X, first.Y);
        if (sweep < 0) {
          const TPointF end = ArcPoint(rec, endAngle);
          res.LineTo(end.X, end.Y);
          break;
        }
        // Equal steps of at most 10 degrees, finer for large arcs; counted, so
        // that a huge or non-finite box can neither stall the angle nor make
        // the path grow without bound.
        const double step = std::min(10.0, 360.0 / (t * std::max(std::fabs(w), std::fabs(h))));
        const double wanted = std::isfinite(step) && step > 0 ? std::ceil(sweep / step) : 1.0;
        const int segments = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMaxArcSegments)));
        for (int k = 1; k <= segments; ++k) {
          // The angle is computed afresh from k instead of being added up, so rounding does not
          // build up along the arc.
          const TPointF p = ArcPoint(rec, startAngle + sweep * static_cast<float>(k) / static_cast<float>(segments));
          res.LineTo(p.X, p.Y);
        }
        break;
      }
      default: break;
    }
    if (rec.Kind != prStartFigure && rec.Kind != prCloseFigure) current = RecEnd(rec);
  }
}

void THtCustomPath::DrawPath(THtCanvas& canvas, THtPen& pen) const
{
  TPointF current;
  for (const THtPathRec& rec : FRecs) {
    switch (rec.Kind) {
      case prMoveTo: current = rec.Point; break;
      case prLineTo:
        canvas.DrawLine(pen, current.X, current.Y, rec.Point.X, rec.Point.Y);
        current = rec.Point;
        break;
      case prArc:
        canvas.DrawArc(pen, rec.Points[0].X, rec.Points[0].Y, rec.Points[1].X, rec.Points[1].Y, rec.Points[2].X,
                       rec.Points[2].Y);
        // DrawArc takes the recorded box and angles as they are; only the current point has to be
        // worked out, for a line that may follow.
        current = ArcEnd(rec);
        break;
      case prEllipse:
        canvas.DrawEllipse(pen, rec.Points[0].X, rec.Points[0].Y, rec.Points[1].X, rec.Points[1].Y);
        break;
      default: break;
    }
  }
}

String THtCustomPath::AsString() const
{
  if (FRecs.empty()) return {};
  THtSVGWriter w;
  TPointF figureStart;
  for (std::size_t i = 0; i < FRecs.size(); ++i) {
    const THtPathRec& rec = FRecs[i];
    const THtPathRec* prev = i > 0 ? &FRecs[i - 1] : nullptr;
    // Offsets are written only after a record that leaves the SVG current point at its own end.
    // After a close, for example, coordinates are absolute. A move to (10,10) and a line to
    // (30,10) give the offset (20,0).
    const bool relative = prev && (prev->Kind == prMoveTo || prev->Kind == prLineTo || prev->Kind == prCurveTo);
    switch (rec.Kind) {
      case prMoveTo:
        w.Move(rec.Point.X, rec.Point.Y);
        figureStart = rec.Point;
        break;
      case prLineTo: {
        // A line back to the figure start is the close itself when it ends
        // the path or a close follows; elsewhere it is drawn like any line.
        if (SamePoint(rec.Point, figureStart)) {
          if (i + 1 == FRecs.size()) {
            w.Z();
            break;
          }
          // The close record that follows writes the Z, so writing this line too would draw the
          // side twice.
          if (FRecs[i + 1].Kind == prCloseFigure) break;
        }
        if (relative) {
          const TPointF from = RecEnd(*prev);
          w.LineRel(rec.Point.X - from.X, rec.Point.Y - from.Y);
        } else {
          w.LineTo(rec.Point.X, rec.Point.Y);
        }
        break;
      }
      case prCurveTo:
        if (relative) {
          w.Com(u'c');
          TPointF from = RecEnd(*prev);
          for (std::size_t j = 0; j < rec.Points.size(); ++j) {
            const TPointF p = rec.Points[j];
            w.F(p.X - from.X).AddChar(u' ');
            w.F(p.Y - from.Y).AddChar(u',');
            // In a relative curve command each triple counts from the end of the curve before it,
            // so the base moves on after every third point and not in between.
            if (j % 3 == 2) from = p;
          }
          // Removes the comma left after the last point.
          w.DeletefromEnd(1);
        } else {
          w.Com(u'C');
          for (std::size_t j = 0; j < rec.Points.size(); ++j) {
            w.F(rec.Points[j].X).AddChar(u' ');
            w.F(rec.Points[j].Y).AddChar(j + 1 < rec.Points.size() ? u',' : u' ');
          }
        }
        break;
      case prArc: {
        // SVG arcs run from the current point: without one the path would
        // be invalid, and away from the arc's start it would bend the arc.
        const TPointF start = ArcPoint(rec, rec.Points[2].X);
        const bool hasCurrent = prev && prev->Kind != prStartFigure && prev->Kind != prCloseFigure &&
                                prev->Kind != prEllipse;
        if (!hasCurrent)
          w.Move(start.X, start.Y);
        else if (!SamePoint(RecEnd(*prev), start))
          w.LineTo(start.X, start.Y);
        const float rx = rec.Points[1].X / 2;
        const float ry = rec.Points[1].Y / 2;
        const float sweep = rec.Points[2].Y;
        // A whole ellipse ends where it starts, which SVG draws as nothing:
        // it is written as two halves.
        if (std::fabs(sweep) >= 360) {
          // The first half ends opposite the start, at 180 degrees for a full turn from 0. The arc
          // written below then runs from there back to the start.
          const TPointF half = ArcPoint(rec, rec.Points[2].X + sweep / 2);
          w.Arc(rx, ry, 0, 0, sweep >= 0 ? 1 : 0, half.X, half.Y);
        }
        const TPointF end = ArcEnd(rec);
        // The first flag asks for the longer way round, as for a sweep of 270. It stays 0 from 360
        // on, since only the second half is left to draw. The second flag gives the direction, 1
        // for growing angles.
        w.Arc(rx, ry, 0, std::fabs(sweep) > 180 && std::fabs(sweep) < 360 ? 1 : 0, sweep >= 0 ? 1 : 0, end.X, end.Y);
        break;
      }
      case prCloseFigure: w.Z(); break;
      case prQCurveto:
        w.Com(u'Q');
        for (const TPointF p : rec.Points) {
          w.FS(p.X);
          w.FS(p.Y);
        }
        break;
      case prPolyline:
        for (std::size_t j = 0; j < rec.Points.size(); ++j) {
          // The first point is absolute because the record before may have left no usable
          // position; the rest are offsets from their neighbor.
          if (j == 0)
            w.LineTo(rec.Points[0].X, rec.Points[0].Y);
          else
            w.LineRel(rec.Points[j].X - rec.Points[j - 1].X, rec.Points[j].Y - rec.Points[j - 1].Y);
        }
        break;
      case prStartFigure:
      case prEllipse: break;
    }
  }
  return w.AsString();
}

}  // namespace html
