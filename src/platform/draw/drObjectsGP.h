#pragma once
// The drawing objects of the anti-aliased canvas (THtCanvasGP): each keeps
// the Qt object it draws with beside the engine's abstract state, so the
// canvas hands them straight to the raster layer.
#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QPen>

#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htPath.h"
#include "platform/draw/drImageFrames.h"

namespace html {

class THtBrushGP : public THtBrush {
public:
  explicit THtBrushGP(std::uint32_t color);
  void SetColor(std::uint32_t color) override;
  // A linear gradient over the fill rectangle (each side at least 1) at the
  // brush angle minus 90 degrees; its ends are the lines through the corners.
  void CreateGradient(const TRectF& r, float angle, const TRectF& fillRect) override;
  void SetGradientColors(TSingleArray positions, TCardinalArray colors) override;

  QBrush Brush;

protected:
  std::unique_ptr<THtBrush> NewBrush(std::uint32_t color) const override;

private:
  void MakeLinearGradient();
};

class THtPenGP : public THtPen {
public:
  THtPenGP(std::uint32_t color, float width);
  bool GetAlignInset() const override { return FAlignInset; }
  void SetColor(std::uint32_t color) override;
  void SetWidth(float width) override;
  void SetAlignInset(bool inset) override { FAlignInset = inset; }
  void SetStyle(THtPenStyle style) override;
  void SetLineJoin(THtLineJoin join) override;
  void SetLineCap(THtLineCap cap) override;
  void SetDashOffset(float offset) override;
  // Each dash grows by one pen width, in Dashes as well, and is drawn with flat
  // ends at that length.
  void SetDashes(std::span<const float> dashes) override;
  void Assign(const THtPen& source) override;

  QPen Pen;

protected:
  std::unique_ptr<THtPen> NewPen(std::uint32_t color, float width) const override;

private:
  void ApplyDashes();
  bool FAlignInset = false;
};

// A path as a Qt path plus the point-list form, kept in step.
class THtPathGP : public THtPath {
public:
  explicit THtPathGP(bool forClip);
  void SetFillModeWinding(bool value) override;
  void Clear() override;
  std::unique_ptr<THtPath> Clone() const override;
  void StartFigure() override;
  void CloseFigure() override;
  // Equal end points make it a MoveTo of the second point.
  void AddLine(float x1, float y1, float x2, float y2) override;
  void AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width) override;
  void AddRectangle(float x, float y, float w, float h) override;
  using THtPath::AddRectangle;
  void AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY) override;
  using THtPath::AddRoundRect;
  void AddBeziers(const TPointFArray& points) override;
  // Raises EInvalidCast unless the other path is a THtPathGP.
  void AddPath(const THtPath& path) override;
  TRectF GetBounds(const THtMatrixData* m) const override;
  void Transform(const THtMatrixData& m) override;
  void MoveTo(float x, float y) override;
  void LineTo(float x, float y) override;
  bool Empty() const override { return FCustomPath.Empty(); }
  String AsString() const override { return FCustomPath.AsString(); }
  const THtCustomPath* CustomPath() const override { return &FCustomPath; }

  QPainterPath Path;

protected:
  // Copies this path's state into a new path of a derived class.
  void CloneInto(THtPathGP& res) const;

private:
  // The next segment begins a new figure here unless one is open.
  void BeginSegment(QPointF from);
  void MarkDrawn();

  THtCustomPath FCustomPath;
  TPointF LastMoveTo;
  bool LastIsMoveTo = false;
  bool InFigure = false;
};

// An encoded picture decoded by Qt; vector pictures keep only their bytes.
// A GIF of several frames is animated: each
// frame shows for its own delay (Qt's reader gives 10 hundredths for a delay
// of 0; a frame that cannot be read: 100 / frame count hundredths), looping
// for ever; frames are read as they are first needed.
class THtImageGP : public THtImage {
public:
  using THtImage::THtImage;
  void LoadFromBytes(const TBytes& bytes) override;
  // A picture already decoded; valid when it is not null.
  void SetPicture(QImage picture);
  // Adds the elapsed time; once it reaches the current frame's delay the
  // next frame (wrapping after the last) becomes current, the time starts
  // again, and the result is true. Only the frame index moves: the frame is
  // read when it is next drawn.
  bool AdvanceFrame(int elapsedMS) override;
  void SelectFrame() override { CurrentPicture(); }
  // The picture to draw: for an animated picture the current frame, read
  // first when another one was shown (a frame that cannot be read leaves the
  // one read before it).
  const QImage& CurrentPicture() const;
  // How long the frame shows, in hundredths of a second.
  int DelayOf(int frame);

  QImage Picture;
  int FrameCount = 1;
  int CurrentFrame = 0;

protected:
  // Back to one still frame, none read.
  void ResetFrames();

  // Read as the frames are drawn, so frames nobody draws are never decoded.
  mutable TImageFrames FFrames;
  int FElapsed = 0;  // since the current frame began

private:
  mutable QImage FFramePicture;
  mutable int FShownFrame = 0;
  std::vector<int> FDelays;  // hundredths, of the frames whose delay is known
};

// A 32-bit premultiplied pixel buffer, top row first; its own drawing target.
class THtBitmapGP : public THtCanvasBitmap, public THtDrawTarget {
public:
  THtBitmapGP(int width, int height);
  int GetWidth() const override { return FImage.width(); }
  int GetHeight() const override { return FImage.height(); }
  THtDrawTarget* GetCanvas() override { return this; }
  // R clipped to the bitmap, set to the colour premultiplied.
  void FillRect(const TRect& r, std::uint32_t color) override;
  // Draws the bitmap over R of a bitmap target, with the constant alpha when alphaBlend, else copied.
  void DrawOnCanvas(THtDrawTarget& target, const TRectF& r, std::uint8_t alpha, bool alphaBlend) override;
  // The part of the old pixels that fits stays; new pixels are transparent.
  void SetSize(int width, int height) override;
  bool ReadPixels(TBytes& argb) const override;

  QImage& Image() { return FImage; }
  const QImage& Image() const { return FImage; }
  bool Valid = false;  // holds a painted scene

private:
  QImage FImage;
};

}  // namespace html
