#include "html/canvas/htPathData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "html/base/htStringParser.h"

namespace html {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegrees = 180 / std::numbers::pi;

struct TPointD {
  double X = 0;
  double Y = 0;
};

// Numbers of the text may exceed the single range; they are held at its ends.
float Single(double v) { return std::isnan(v) ? static_cast<float>(v) : static_cast<float>(std::clamp<double>(v, -FLT_MAX, FLT_MAX)); }
TPointF ToPointF(TPointD p) { return {Single(p.X), Single(p.Y)}; }
TPointD ToPointD(TPointF p) { return {p.X, p.Y}; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool StartsNumber(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }
char16_t LowerLetter(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

double IntoFullTurn(double a)
{
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

// An SVG arc in centre form; the angles are parametric, in radians, the sweep
// already turned the way the sweep flag asks.
struct TArcCentre {
  double CX = 0, CY = 0, Rx = 0, Ry = 0, Theta1 = 0, Delta = 0;

  bool Finite() const
  {
    return std::isfinite(CX) && std::isfinite(CY) && std::isfinite(Rx) && std::isfinite(Ry) &&
           std::isfinite(Theta1) && std::isfinite(Delta);
  }
};

// The centre parameterisation of SVG's implementation notes. False when the
// points are identical or a radius is 0.
bool FindArcCentre(float X0, float Y0, float X, float Y, float Rx, float Ry, float Phi, bool LargeFlag,
                   bool SweepFlag, TArcCentre& arc)
{
  if ((X0 == X && Y0 == Y) || Rx == 0 || Ry == 0) return false;
  double rx = std::fabs(Rx), ry = std::fabs(Ry);
  const double phi = Phi / kDegrees;
  const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  const double dx = (static_cast<double>(X0) - X) / 2, dy = (static_cast<double>(Y0) - Y) / 2;
  const double x1 = cosPhi * dx + sinPhi * dy;
  const double y1 = -sinPhi * dx + cosPhi * dy;
  // In double precision the squares of nonzero single radii are never 0, so
  // small radii are scaled up like any other.
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double q = (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / (rx2 * y1 * y1 + ry2 * x1 * x1);
  double k = q <= 0 ? 0 : std::sqrt(q);
  if (LargeFlag == SweepFlag) k = -k;
  const double cx1 = k * rx * y1 / ry;
  const double cy1 = -k * ry * x1 / rx;
  arc.CX = cosPhi * cx1 - sinPhi * cy1 + (static_cast<double>(X0) + X) / 2;
  arc.CY = sinPhi * cx1 + cosPhi * cy1 + (static_cast<double>(Y0) + Y) / 2;
  arc.Rx = rx;
  arc.Ry = ry;

  const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
  const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  const double lengthU = std::hypot(ux, uy);
  double theta1 = std::acos(std::clamp(ux / lengthU, -1.0, 1.0));
  if (uy < 0) theta1 = -theta1;
  if (theta1 < 0) theta1 += kTwoPi;
  double delta = std::acos(std::clamp((ux * vx + uy * vy) / (lengthU * std::hypot(vx, vy)), -1.0, 1.0));
  if (ux * vy - uy * vx < 0) delta = -delta;
  if (!SweepFlag && delta > 0) delta -= kTwoPi;
  else if (SweepFlag && delta < 0) delta += kTwoPi;
  arc.Theta1 = theta1;
  arc.Delta = delta;
  return true;
}

// Start and sweep of the arc as polar angles in degrees, as AddArc takes them.
void PolarAngles(const TArcCentre& arc, bool SweepFlag, float& AStart, float& ASweep)
{
  const float rx = Single(arc.Rx), ry = Single(arc.Ry);
  const double start = XEllipse(static_cast<float>(arc.Theta1), rx, ry);
  double sweep = XEllipse(static_cast<float>(arc.Theta1 + arc.Delta), rx, ry) - start;
  if (!SweepFlag && sweep > 0) sweep -= kTwoPi;
  else if (SweepFlag && sweep < 0) sweep += kTwoPi;
  AStart = Single(start * kDegrees);
  ASweep = Single(sweep * kDegrees);
}

// One reading of path data: the current point, the command in force and the
// curve points waiting to be appended as one run.
class TPathDataReader {
public:
  TPathDataReader(THtPath& path, StringView s) : FPath(path), FText(String(s)) {}

  void Read()
  {
    for (;;) {
      FText.SkipBlanks();
      if (FText.Empty()) break;
      const char16_t c = FText.Current();
      if (IsAsciiLetter(c)) {
        BeginCommand(c);
        if (FLow == u'z') Close();
        else Arguments();
      } else if (StartsNumber(c)) {
        if (FCommand == 0) Unknown(c);
        // Numbers after Z have no command to repeat.
        if (FLow == u'z') (void)FText.ReadNumEx();
        else Arguments();
      } else {
        FText.Next();  // a separator
      }
    }
    Flush();
  }

private:
  [[noreturn]] static void Unknown(char16_t c) { throw EHtPathData(String(u"Unknown path command ") + c); }

  void BeginCommand(char16_t letter)
  {
    Flush();
    const char16_t low = LowerLetter(letter);
    if (StringView(u"mzlhvcsqta").find(low) == StringView::npos) Unknown(letter);
    FCommand = letter;
    FLow = low;
    if (FLow == u's') FPending.push_back(ToPointF(PrevIs(u'c', u's') ? Reflected(FControl) : FCur));
    else if (FLow == u't') FPending.push_back(ToPointF(PrevIs(u'q', u't') ? Reflected(FControl) : FCur));
    FText.Next();
    FText.SkipBlanks();
  }

  // One set of the command's numbers; repeated sets come back here.
  void Arguments()
  {
    const double x = Number();
    if (FLow != u'm') OpenFigure();
    switch (FCommand) {
      case u'M':
      case u'm': {
        const double y = Number();
        FCur = FCommand == u'm' ? TPointD{FCur.X + x, FCur.Y + y} : TPointD{x, y};
        FPath.MoveTo(Single(FCur.X), Single(FCur.Y));
        FStart = FCur;
        FStarted = true;
        // Further pairs are lines.
        FCommand = FCommand == u'm' ? u'l' : u'L';
        FLow = u'l';
        break;
      }
      case u'L':
      case u'l': {
        const double y = Number();
        FCur = FCommand == u'l' ? TPointD{FCur.X + x, FCur.Y + y} : TPointD{x, y};
        LineToCurrent();
        break;
      }
      case u'H':
      case u'h':
        FCur.X = FCommand == u'h' ? FCur.X + x : x;
        LineToCurrent();
        break;
      case u'V':
      case u'v':
        FCur.Y = FCommand == u'v' ? FCur.Y + x : x;
        LineToCurrent();
        break;
      case u'C':
      case u'c':
        AddPending(x, FCommand == u'c');
        if (FCommand == u'c' && FPending.size() % 3 == 0) FCur = ToPointD(FPending.back());
        break;
      case u'S':
      case u's':
        // A repeated S reflects the second control point of the curve before.
        if (FPending.size() % 3 == 0) FPending.push_back(ToPointF(Reflected(ToPointD(FPending[FPending.size() - 2]))));
        AddPending(x, FCommand == u's');
        if (FPending.size() % 3 == 0) FCur = ToPointD(FPending.back());
        break;
      case u'Q':
      case u'q':
        AddPending(x, FCommand == u'q');
        if (FCommand == u'q' && FPending.size() % 2 == 0) FCur = ToPointD(FPending.back());
        break;
      case u'T':
      case u't':
        // A repeated T reflects the control point of the curve before.
        if (FPending.size() % 2 == 0) FPending.push_back(ToPointF(Reflected(ToPointD(FPending[FPending.size() - 2]))));
        AddPending(x, FCommand == u't');
        FCur = ToPointD(FPending.back());
        break;
      case u'A':
      case u'a':
        Arc(x);
        break;
    }
    FPrev = FLow;
  }

  double Number() { return FText.ReadNumEx(); }

  void AddPending(double x, bool relative)
  {
    const double y = Number();
    FPending.push_back(ToPointF(relative ? TPointD{FCur.X + x, FCur.Y + y} : TPointD{x, y}));
  }

  // A drawing command with no figure open starts one where the pen is.
  void OpenFigure()
  {
    if (FStarted) return;
    FPath.MoveTo(Single(FCur.X), Single(FCur.Y));
    FStart = FCur;
    FStarted = true;
  }

  void LineToCurrent() { FPath.LineTo(Single(FCur.X), Single(FCur.Y)); }

  void Arc(double rxText)
  {
    const float rx = Single(rxText);
    const float ry = Single(Number());
    const float phi = Single(Number());
    const bool large = FText.ReadInt1() == 1;
    const bool sweep = FText.ReadInt1() == 1;
    const double ex = Number();
    const double ey = Number();
    const TPointD end = FCommand == u'a' ? TPointD{FCur.X + ex, FCur.Y + ey} : TPointD{ex, ey};
    const TPointD start = FCur;
    FCur = end;
    // An arc to the point where it starts is no arc at all.
    if (end.X == start.X && end.Y == start.Y) return;
    TArcCentre arc;
    if (!FindArcCentre(Single(start.X), Single(start.Y), Single(end.X), Single(end.Y), rx, ry, phi, large, sweep,
                       arc)) {
      // A zero radius: SVG draws a straight line.
      LineToCurrent();
      return;
    }
    if (!arc.Finite()) return;
    const float cx = Single(arc.CX), cy = Single(arc.CY), arx = Single(arc.Rx), ary = Single(arc.Ry);
    if (phi == 0) {
      float startAngle, sweepAngle;
      PolarAngles(arc, sweep, startAngle, sweepAngle);
      FPath.AddArc(cx - arx, cy - ary, 2 * arx, 2 * ary, startAngle, sweepAngle, 1);
      return;
    }
    // The curves of the arc on the unrotated ellipse, turned about its centre.
    // They continue the figure from the arc's start, which is the pen's point.
    THtMatrixData turn;
    turn.Translate(-cx, -cy);
    turn.Rotate(phi);
    turn.Translate(cx, cy);
    TPointFArray points;
    THtPath::ArctoBezier(cx, cy, arx, ary, arc.Theta1, arc.Delta, points);
    if (points.empty()) return;
    for (TPointF& p : points) p = turn.TransformPoint(p);
    points.erase(points.begin());
    FPath.AddBeziers(points);
  }

  void Close()
  {
    if (!FStarted) return;
    FPath.CloseFigure();
    FCur = FStart;
    FStarted = false;
    // A curve after Z reflects nothing.
    FPrev = u'z';
  }

  // Appends the waiting curve points as one run.
  void Flush()
  {
    if (FPending.empty()) return;
    if (FLow == u'c' || FLow == u's') FPath.AddBeziers(FPending);
    else AddQBeziers(FPath, FPending);
    if (FPending.size() >= 2) FControl = ToPointD(FPending[FPending.size() - 2]);
    FCur = ToPointD(FPending.back());
    FPending.clear();
  }

  bool PrevIs(char16_t a, char16_t b) const { return FPrev == a || FPrev == b; }
  TPointD Reflected(TPointD p) const { return {2 * FCur.X - p.X, 2 * FCur.Y - p.Y}; }

  THtPath& FPath;
  TStringParser FText;
  TPointD FCur;
  TPointD FStart;    // where the open figure began
  TPointD FControl;  // the last control point of the last curve run
  char16_t FCommand = 0;
  char16_t FLow = 0;
  char16_t FPrev = 0;  // lower-case letter of the last command that drew
  bool FStarted = false;
  TPointFArray FPending;
};

}  // namespace

void ParsePathData(THtPath& Path, StringView s) { TPathDataReader(Path, s).Read(); }

void CalcArc(float X0, float Y0, float X, float Y, float& Rx, float& Ry, float Phi, bool LargeFlag,
             bool SweepFlag, float& CX, float& CY, float& AStart, float& ASweep)
{
  Rx = std::fabs(Rx);
  Ry = std::fabs(Ry);
  TArcCentre arc;
  if (!FindArcCentre(X0, Y0, X, Y, Rx, Ry, Phi, LargeFlag, SweepFlag, arc)) {
    CX = X0;
    CY = Y0;
    AStart = ASweep = 0;
    return;
  }
  CX = Single(arc.CX);
  CY = Single(arc.CY);
  Rx = Single(arc.Rx);
  Ry = Single(arc.Ry);
  PolarAngles(arc, SweepFlag, AStart, ASweep);
}

float XEllipse(float Angle, float Rx, float Ry)
{
  return static_cast<float>(IntoFullTurn(std::atan2(static_cast<double>(Ry) * std::sin(Angle),
                                                    static_cast<double>(Rx) * std::cos(Angle))));
}

void AddQBeziers(THtPath& Path, const TPointFArray& Points)
{
  if (Points.size() < 2) return;
  const THtCustomPath* custom = Path.CustomPath();
  TPointF p0 = custom ? custom->LastPoint() : TPointF{};
  TPointFArray cubic;
  cubic.reserve(Points.size() / 2 * 3);
  for (std::size_t i = 0; i + 1 < Points.size(); i += 2) {
    const TPointF c = Points[i], e = Points[i + 1];
    cubic.push_back({(p0.X + 2 * c.X) / 3, (p0.Y + 2 * c.Y) / 3});
    cubic.push_back({(e.X + 2 * c.X) / 3, (e.Y + 2 * c.Y) / 3});
    cubic.push_back(e);
    p0 = e;
  }
  Path.AddBeziers(cubic);
}

}  // namespace html
