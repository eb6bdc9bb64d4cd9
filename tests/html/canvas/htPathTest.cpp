#include "html/canvas/htPath.h"

#include <gtest/gtest.h>

#include <limits>

namespace html {
namespace {

TEST(HtPath, RectangleRecordsTextAndHitTest)
{
  THtCustomPath path;
  path.AddRectangle(0, 0, 10, 5);
  ASSERT_EQ(path.Count(), 5);
  EXPECT_EQ(path.GetRec(0).Kind, prMoveTo);
  EXPECT_EQ(path.GetRec(4).Kind, prCloseFigure);
  EXPECT_EQ(path.AsString(), u"M0 0h10 v5 h-10 z ");
  EXPECT_TRUE(path.ContainsPoint(5, 2));
  EXPECT_FALSE(path.ContainsPoint(15, 2));
  EXPECT_FALSE(path.ContainsPoint(5, 7));
  EXPECT_TRUE(path.IsRect());
}

TEST(HtPath, StraightRunsAreMerged)
{
  THtCustomPath path;
  path.MoveTo(0, 0);
  path.LineTo(5, 0);
  path.LineTo(8, 0);
  path.LineTo(12, 0);
  ASSERT_EQ(path.Count(), 2);
  EXPECT_EQ(path.GetRec(1).Point, (TPointF{12, 0}));

  path.LineTo(12, 0);  // no move at all
  EXPECT_EQ(path.Count(), 2);
  path.LineTo(12, 4);
  path.LineTo(12, 9);  // vertical run continues
  ASSERT_EQ(path.Count(), 3);
  EXPECT_EQ(path.GetRec(2).Point, (TPointF{12, 9}));
}

TEST(HtPath, MovesCollapseAndALineAfterCloseStartsAFigure)
{
  THtCustomPath path;
  path.MoveTo(1, 1);
  path.MoveTo(2, 3);
  ASSERT_EQ(path.Count(), 1);
  EXPECT_EQ(path.GetRec(0).Point, (TPointF{2, 3}));

  path.LineTo(5, 3);
  path.CloseFigure();
  path.LineTo(7, 7);
  EXPECT_EQ(path.GetRec(path.Count() - 1).Kind, prMoveTo);
}

TEST(HtPath, BoundsOfAnArcIsItsBox)
{
  for (const float start : {0.0f, 45.0f, 200.0f}) {
    THtCustomPath path;
    path.AddArc(10, 10, 20, 20, start, 30, 1);
    EXPECT_EQ(path.GetBounds(nullptr), (TRectF{10, 10, 30, 30})) << start;
  }
  THtCustomPath empty;
  EXPECT_EQ(empty.GetBounds(nullptr), (TRectF{}));
}

TEST(HtPath, BoundsAreMappedByTheMatrix)
{
  THtCustomPath path;
  path.AddRectangle(0, 0, 10, 20);
  THtMatrixData m;
  m.Translate(5, 5);
  EXPECT_EQ(path.GetBounds(&m), (TRectF{5, 5, 15, 25}));
}

TEST(HtPath, LineBackToTheStartFollowedByMoreLinesIsWritten)
{
  // A line back to the figure start is only left out where a close follows.
  THtCustomPath path;
  path.MoveTo(0, 0);
  path.LineTo(10, 0);
  path.LineTo(0, 0);
  path.LineTo(0, 5);
  EXPECT_EQ(path.AsString(), u"M0 0h10 -10 v5 ");

  THtCustomPath closed;
  closed.MoveTo(0, 0);
  closed.LineTo(10, 0);
  closed.LineTo(10, 10);
  closed.LineTo(0, 0);
  EXPECT_EQ(closed.AsString(), u"M0 0h10 v10 z ");
}

TEST(HtPath, CurvesAreWrittenRelativeAfterALine)
{
  THtCustomPath path;
  path.MoveTo(10, 10);
  path.AddBeziers({{10, 20}, {20, 20}, {20, 10}});
  EXPECT_EQ(path.AsString(), u"M10 10c0 10,10 10,10 0");
  // A curve ending where it starts is a line.
  THtCustomPath degenerate;
  degenerate.MoveTo(0, 0);
  degenerate.LineTo(5, 0);
  degenerate.AddBeziers({{6, 6}, {7, 7}, {5, 0}});
  EXPECT_EQ(degenerate.Count(), 2);
}

TEST(HtPath, ArcIsWrittenToItsEndPoint)
{
  THtCustomPath path;
  path.MoveTo(20, 10);
  path.AddArc(0, 0, 20, 20, 0, 180, 1);
  EXPECT_EQ(path.AsString(), u"M20 10A10 10 0 0 1 0 10 ");
  const TPointF end = path.LastPoint();
  EXPECT_NEAR(end.X, 0, 1e-4);
  EXPECT_NEAR(end.Y, 10, 1e-4);
}

TEST(HtPath, FlattenTurnsCurvesAndArcsIntoLines)
{
  THtCustomPath path;
  path.MoveTo(0, 0);
  path.AddBeziers({{0, 10}, {10, 10}, {10, 0}});
  THtCustomPath flat;
  path.Flatten(0.5f, flat);
  EXPECT_FALSE(flat.HasCurves());
  EXPECT_GE(flat.Count(), 4);
  EXPECT_EQ(flat.LastPoint(), (TPointF{10, 0}));

  THtCustomPath arc;
  arc.AddArc(0, 0, 20, 20, 0, 90, 1);
  THtCustomPath flatArc;
  arc.Flatten(0.5f, flatArc);
  EXPECT_EQ(flatArc.GetRec(0).Kind, prMoveTo);
  const TPointF end = flatArc.LastPoint();
  EXPECT_NEAR(end.X, 10, 1e-4);
  EXPECT_NEAR(end.Y, 20, 1e-4);
}

TEST(HtPath, TransformTurnsArcsIntoCurves)
{
  THtCustomPath path;
  path.AddArc(0, 0, 20, 20, 0, 90, 1);
  THtMatrixData m;
  m.Translate(100, 0);
  path.Transform(m);
  EXPECT_EQ(path.GetRec(0).Kind, prMoveTo);
  EXPECT_EQ(path.GetRec(1).Kind, prCurveTo);
  EXPECT_NEAR(path.GetRec(0).Point.X, 120, 1e-4);
  const TPointF end = path.LastPoint();
  EXPECT_NEAR(end.X, 110, 1e-3);
  EXPECT_NEAR(end.Y, 20, 1e-3);
}

TEST(HtPath, AddPathCopiesAndRejectsOtherClasses)
{
  THtCustomPath a;
  a.AddRectangle(0, 0, 1, 1);
  THtCustomPath b;
  b.AddPath(a);
  EXPECT_EQ(b.AsString(), a.AsString());
  auto clone = a.Clone();
  EXPECT_EQ(clone->AsString(), a.AsString());

  class TOtherPath : public THtCustomPath {};
  struct TNative : THtPath {
    TNative() : THtPath(false) {}
    void Clear() override {}
    std::unique_ptr<THtPath> Clone() const override { return nullptr; }
    void AddArc(float, float, float, float, float, float, float) override {}
    void AddPath(const THtPath&) override {}
    TRectF GetBounds(const THtMatrixData*) const override { return {}; }
    void Transform(const THtMatrixData&) override {}
    void MoveTo(float, float) override {}
    void LineTo(float, float) override {}
  } native;
  EXPECT_THROW(b.AddPath(native), EInvalidCast);
}

TEST(HtPath, ArctoBezierOfAQuarterCircle)
{
  TPointFArray pts;
  THtPath::ArctoBezier(0, 0, 1, 1, 0, 1.5707963267948966, pts);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_NEAR(pts[1].X, 1, 1e-3);
  EXPECT_NEAR(pts[1].Y, 0.5523, 1e-3);
  EXPECT_NEAR(pts[2].X, 0.5523, 1e-3);
  EXPECT_NEAR(pts[2].Y, 1, 1e-3);
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(HtPathArcs, ArcTextStartsFromTheArcsOwnStart)
{
  const struct {
    float StartAngle, Sweep;
    bool MoveFirst;
    const char16_t* Text;
  } cases[] = {
      {0, 90, false, u"M20 10A10 10 0 0 1 10 20 "},           // no current point: a move first
      {0, 90, true, u"M0 0 20 10A10 10 0 0 1 10 20 "},  // elsewhere: a line to the start
      {0, 360, false, u"M20 10A10 10 0 0 1 0 10 10 10 0 0 1 20 10 "},  // a whole circle in halves
      {0, -270, false, u"M20 10A10 10 0 1 0 10 20 "},
  };
  for (const auto& c : cases) {
    THtCustomPath path;
    if (c.MoveFirst) path.MoveTo(0, 0);
    path.AddArc(0, 0, 20, 20, c.StartAngle, c.Sweep, 1);
    EXPECT_EQ(path.AsString(), c.Text) << c.Sweep;
  }
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(HtPathArcs, OversizedSweepsStayBounded)
{
  TPointFArray pts;
  THtPath::ArctoBezier(0, 0, 1, 1, 0, 1e12, pts);
  EXPECT_EQ(pts.size(), 13u);  // one turn: four segments

  THtCustomPath path;
  path.AddArc(0, 0, -20, -20, 0, 1e9f, 1);
  THtCustomPath flat;
  path.Flatten(0.5f, flat);
  EXPECT_LE(flat.Count(), 40);

  // A huge box once made the angle step vanish and a non-finite sweep never
  // reached its end: both looped forever.
  for (const float sweep : {360.0f, std::numeric_limits<float>::quiet_NaN()}) {
    THtCustomPath huge;
    huge.AddArc(0, 0, 1e30f, 1e30f, 90, sweep, 1);
    THtCustomPath hugeFlat;
    huge.Flatten(0.5f, hugeFlat);
    EXPECT_LE(hugeFlat.Count(), 3602) << sweep;
  }
}

}  // namespace
}  // namespace html
