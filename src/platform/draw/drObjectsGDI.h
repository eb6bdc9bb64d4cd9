#pragma once
// The drawing objects of the plain canvas (THtCanvasGDI): pens of whole
// pixel widths, paths kept twice (smooth for the anti-aliased route, on
// whole coordinates for the plain one) and images that refuse tiny inputs.
#include <QPainterPath>
#include <QPen>

#include "platform/draw/drObjectsGP.h"

namespace html {

// A pen of round(Width) pixels (at least one) in the pen's colour without
// its alpha; dashed pens take their lengths at the scale the canvas gives.
class THtPenGDI : public THtPen {
public:
  THtPenGDI(std::uint32_t color, float width);
  void SetColor(std::uint32_t color) override;
  void SetWidth(float width) override;
  void SetStyle(THtPenStyle style) override;
  void SetLineJoin(THtLineJoin join) override;
  void SetLineCap(THtLineCap cap) override;
  void SetDashes(std::span<const float> dashes) override;
  void Assign(const THtPen& source) override;
  // The device scale the dash lengths are built for (1 at creation).
  void SetScale(float scale);
  float GetScale() const { return FScale; }

  QPen Pen;

protected:
  std::unique_ptr<THtPen> NewPen(std::uint32_t color, float width) const override;

private:
  void Build();
  float FScale = 1;
};

// A path recorded as the anti-aliased route draws it (Path, of THtPathGP)
// and on whole coordinates as the plain route draws, fills, clips and hits
// it (Device). A path that is one rectangle or one rounded rectangle keeps
// it as a shortcut; rectangles of clip paths reach one pixel further right
// and down.
class THtPathGDI : public THtPathGP {
public:
  explicit THtPathGDI(bool forClip);
  void SetFillModeWinding(bool value) override;
  void Clear() override;
  std::unique_ptr<THtPath> Clone() const override;
  void CloseFigure() override;
  void MoveTo(float x, float y) override;
  void LineTo(float x, float y) override;
  // Horizontal and vertical lines land on the pixel before a half.
  void AddLine(float x1, float y1, float x2, float y2) override;
  void AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width) override;
  void AddRectangle(float x, float y, float w, float h) override;
  using THtPathGP::AddRectangle;
  void AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY) override;
  using THtPathGP::AddRoundRect;
  void AddBeziers(const TPointFArray& points) override;
  // Raises EInvalidCast unless the other path is a THtPathGDI.
  void AddPath(const THtPath& path) override;
  // The bounds of the whole-number points; the matrix is not used.
  TRectF GetBounds(const THtMatrixData* m) const override;
  void Transform(const THtMatrixData& m) override;
  bool Empty() const override { return Device.isEmpty(); }

  bool HasCurves() const { return FHasCurves; }
  bool IsRect() const { return FIsRect; }
  bool IsRoundRect() const { return FIsRoundRect; }
  int PointCount() const { return Device.elementCount(); }
  // The whole-number path contains the pixel (x, y).
  bool ContainsPixel(int x, int y) const;

  QPainterPath Device;

private:
  void CancelShortcut() { FIsRect = FIsRoundRect = false; }

  int FCD;  // 1 for clip paths: added to the right and bottom of rectangles
  bool FHasCurves = false;
  bool FIsRect = false;
  bool FIsRoundRect = false;
  // Set while the smooth path builds a shape from lines and arcs, which the
  // whole-number path takes as one shape.
  bool FNested = false;
};

// Pictures of nine bytes or fewer stay invalid; JPEG and PNG pictures are
// decoded by the image service (THtDocumentConverter::ImageConverter) and
// stay invalid without one; others as the anti-aliased canvas decodes them.
// A GIF of several frames is animated on its own timing: all frames
// show for the first frame's delay (10 hundredths when it names none) at an
// animation speed of 120 %, looping for ever.
class THtImageGDI : public THtImageGP {
public:
  using THtImageGP::THtImageGP;
  void LoadFromBytes(const TBytes& bytes) override;
  // The elapsed time moves the current frame on by one per FrameDelay,
  // wrapping after the last (what the GIF's own timer does elsewhere); true
  // when another frame is now shown.
  bool AdvanceFrame(int elapsedMS) override;

  int FrameDelay = 0;  // milliseconds
};

}  // namespace html
