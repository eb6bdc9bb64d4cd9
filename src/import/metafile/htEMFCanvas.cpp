// The drawing core the record handlers share: the output allowance,
// coordinates through the world and mapping transforms, and the pending path
// with its flush into the body. It calls nothing above it.
#include <algorithm>
#include <cmath>

#include "html/dom/htColors.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htEMFRecords.h"

namespace html {

bool THtEMFImage::TakeOutput(std::size_t Count)
{
  if (Count > FOutputLeft) return false;
  FOutputLeft -= Count;
  return true;
}

// --- coordinates

namespace {

double MapCoordinate(double V, std::int32_t WindowOrg, std::int32_t WindowExt, std::int32_t ViewportOrg,
                     std::int32_t ViewportExt)
{
  if (ViewportExt != 0 && WindowExt != 0) return RoundClamped((V - WindowOrg) * ViewportExt / WindowExt + ViewportOrg);
  return RoundClamped(V + ViewportOrg - static_cast<double>(WindowOrg));
}

// What the mapping above multiplies a length by on one axis.
double MapScale(std::int32_t WindowExt, std::int32_t ViewportExt)
{
  return ViewportExt != 0 && WindowExt != 0 ? std::fabs(static_cast<double>(ViewportExt) / WindowExt) : 1.0;
}

// Wider than any picture: a hostile transform stops here.
constexpr double kMaxPenPixels = 1e6;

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

float THtEMFImage::PenPixels() const
{
  const TEMFState& s = FState;
  const double world = std::fabs(s.World.a11()) + std::fabs(s.World.a12());
  // A mapping that scales its axes apart scales a stroke by their mean.
  const double mapping = std::sqrt(MapScale(s.WindowExt.X, s.ViewportExt.X) * MapScale(s.WindowExt.Y, s.ViewportExt.Y));
  const double width = s.PenWidth * world * mapping;
  // A pen thinner than a device pixel, the 0 of a cosmetic pen too, draws one.
  if (!(width >= 1)) return 1;
  return static_cast<float>(std::min(width, kMaxPenPixels));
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

String THtEMFImage::StrokeText() const
{
  if (FState.PenColor == 0 || FState.PenStyle == hpsClear) return u" stroke=\"none\" ";
  const float width = std::round(PenPixels() * 10) / 10;
  return u" " + THtSVGWriter::StrokeStyle(ResolvePenColor(FState), width, FState.PenStyle, {});
}

String THtEMFImage::ShapeStrokeText() const
{
  return THtSVGWriter::StrokeStyle(ResolvePenColor(FState), PenPixels(), FState.PenStyle, {});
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
