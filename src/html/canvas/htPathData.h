#pragma once
// SVG path data (the "d" attribute of SVG paths, and the path text recorded
// pages store) read into path records, with the elliptic-arc helpers it needs:
// SVG's endpoint arcs in the centre form AddArc takes, parametric and polar
// ellipse angles, and quadratic curves as cubic ones.
#include "Common/xException.h"
#include "Common/xTypes.h"
#include "html/canvas/htPath.h"

namespace html {

using qvx::Exception;
using qvx::StringView;

// "Unknown path command X": path data that names no command the reader knows.
QVX_DECLARE_EXCEPTION(EHtPathData, Exception);

// Appends the path the text describes through the path's own MoveTo, LineTo,
// AddArc, AddBeziers, CloseFigure and AddPath. Separators are skipped, numbers
// after a command repeat it, missing numbers read as 0. A drawing command with
// no figure open (first in the text, or after Z) opens one at the current
// point. Raises EHtPathData at an unknown command; what came before it stays.
void ParsePathData(THtPath& Path, StringView s);

// The centre form of the SVG arc from (X0, Y0) to (X, Y) with radii Rx, Ry and
// x-axis rotation Phi (degrees): centre, start and sweep as polar angles in
// degrees. The radii come back as used: absolute, and scaled up when too small
// to join the points. Identical points or a zero radius give the start point
// as centre and angles 0.
void CalcArc(float X0, float Y0, float X, float Y, float& Rx, float& Ry, float Phi, bool LargeFlag,
             bool SweepFlag, float& CX, float& CY, float& AStart, float& ASweep);

// Parametric angle (radians) -> polar angle atan2(Ry sin a, Rx cos a), in 0..2pi.
float XEllipse(float Angle, float Rx, float Ry);

// Quadratic curves, as pairs of control and end point (an odd last point is
// ignored), appended as cubic ones from the path's last point.
void AddQBeziers(THtPath& Path, const TPointFArray& Points);

}  // namespace html
