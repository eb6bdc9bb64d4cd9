#pragma once
// The SVG shapes (rect, ellipse, circle, line, path, polyline, polygon) and
// the use reference. Coordinates are user units; the root maps them.
#include <memory>

#include "html/layout/htSVGElement.h"

namespace html {

class TSVGRectElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGRectElement>; }
  float RX = 0, RY = 0;  // corner radii, plain numbers

  void ParseAttribute(StringView Param, StringView Value) override;
  void CalcBoxes(TFlow*) override {}
  void DrawInline(TFlow* Flow, const THtDrawInfo& DI) override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  void AddToClipPath(THtPath& Path) override;

private:
  TRectF GeometryRect() const;
};

class TSVGEllipseElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGEllipseElement>; }
  float RX = 0, RY = 0;  // measured by CalcBoxes

  void ParseAttribute(StringView Param, StringView Value) override;
  void CalcBoxes(TFlow* Flow) override;
  void DrawInline(TFlow* Flow, const THtDrawInfo& DI) override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  void AddToClipPath(THtPath& Path) override;

private:
  // RX, RY and OuterRect from the style.
  void Measure();
};

// An ellipse whose "r" gives both radii.
class TSVGCircleElement : public TSVGEllipseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGCircleElement>; }
  void ParseAttribute(StringView Param, StringView Value) override;
};

class TSVGLineElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGLineElement>; }
  void ParseAttribute(StringView Param, StringView Value) override;
  void CalcBoxes(TFlow*) override {}
  void Draw(TFlow* Flow, THtDrawInfo DI) override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  void AddToClipPath(THtPath&) override {}

private:
  // (x1, y1, x2, y2) in px.
  TRectF Ends() const;
};

class TSVGPathElement : public TSVGBaseElement {
public:
  ~TSVGPathElement() override;
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGPathElement>; }

  float HitX = -1e9f, HitY = -1e9f;  // the last point tested
  bool HitResult = false;
  THtFillRule PathFillRule = frNonZero;
  bool IsRectPath = false;
  std::unique_ptr<THtPath> BasePath;

  // (Re)builds BasePath.
  virtual void BuildPath();
  void EnsurePath();
  void ParsePath(StringView Text);

  void ParseAttributes(THtmlParser& HP) override;
  void CalcBoxes(TFlow*) override {}
  bool CalcStyle(TCSSStyleSheet& Styles) override;
  void CanvasChanged() override;
  void DrawInline(TFlow* Flow, const THtDrawInfo& DI) override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  void AddToClipPath(THtPath& Path) override;
  void GetStats(TSVGStats& Stats) override;

protected:
  // The path data the element describes.
  virtual String PathText() const;
};

// "polyline" and "polygon": a path from "points".
class TSVGPolyLineElement : public TSVGPathElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGPolyLineElement>; }
  void ParseAttribute(StringView Param, StringView Value) override;

protected:
  String PathText() const override;
};

// "use": draws the element its href names. References nest at most
// kMaxUseDepth deep, each root draws at most kMaxUseDraws of them per paint,
// and a use met again inside its own expansion draws nothing.
class TSVGUseElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGUseElement>; }
  static constexpr int kMaxUseDepth = 8;
  static constexpr int kMaxUseDraws = 10000;

  TSVGBaseElement* RefElement = nullptr;  // not owned
  bool RefResolved = false;

  void ResolveRef();
  void CalcBoxes(TFlow*) override {}
  void DrawInline(TFlow* Flow, const THtDrawInfo& DI) override;
  void AddToClipPath(THtPath& Path) override;

private:
  struct TExpansion;  // marks the use and its root while the reference is drawn
  bool FExpanding = false;  // inside its own expansion now
  // The root when the reference may be expanded now; nil when not.
  TSVGElement* ExpandableRoot();
};

// "image": a picture from the document's cache (which owns it) drawn into
// (x, y, width, height); a side the style leaves open follows the picture.
class TSVGImageElement : public TSVGBaseElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TSVGImageElement>; }

  String Url;
  THtImage* HI = nullptr;  // not owned

  // Fetches the picture through the document; a failed fetch clears Url.
  void LoadImage();
  // The picture, fetched first when there is none yet; nil unless it is
  // loaded and usable.
  const THtImage* EnsureImage();
  // The picture is there and decoded.
  bool Loaded() const;
  // The content size from the picture and the width and height set.
  void UpdateImageSize();

  void ParseAttribute(StringView Param, StringView Value) override;
  void CalcBoxes(TFlow* Flow) override;
  // An image is an inline-block (the default sheet): its picture is its content.
  void DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI) override;
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;
  void CanvasChanged() override;

private:
  TRectF ImageRect() const;
};

// Whether P lies within Tolerance of the segment (X1, Y1)-(X2, Y2):
// near-horizontal and near-vertical segments by their grown box alone.
bool PointNearSegment(float Tolerance, TPointF P, float X1, float Y1, float X2, float Y2);

}  // namespace html
