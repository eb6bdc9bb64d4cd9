#pragma once
// The SVG canvas: what is painted on it becomes SVG markup instead of pixels.
// A measuring canvas measures the text and makes the drawing objects, as for
// the recording canvas. Text runs of one font, size, colour, weight and slant
// share a class of the style sheet Style gives; the rest of a text's style is
// written on the element. Clipping by a path and shadows are not written.
#include <memory>
#include <utility>
#include <vector>

#include "html/canvas/htMeasuredCanvas.h"
#include "html/canvas/htSVGWriter.h"
#include "html/css/htCSSStyleSet.h"

namespace html {

// An svg root element of the size (pixels) around the content, with the SVG
// and XLink namespaces.
String SVGElement(int width, int height, StringView content);

// A page of the SVG canvas: its finished svg element.
class THtPageSVG : public THtPage {
public:
  using THtPage::THtPage;
  String ClassName() const override { return u"THtPageSVG"; }

  String SVG;
};

class THtSVGCanvas : public THtMeasuredCanvas {
public:
  explicit THtSVGCanvas(std::shared_ptr<THtCanvas> refCanvas);

  // The measuring canvas's flags, without text layouts, with drawing by reference.
  THtCanvasFlags GetFlags() const override;
  std::unique_ptr<THtPage> CreatePage(float widthMM, float heightMM, int number, int dpi) const override;

  // A fresh writer; the scene's scale and viewport origin open groups.
  void BeginScene(THtCanvasScene& scene) override;
  // Closes the groups of the outermost level; with pages, the last page gets
  // the svg element of its size around the markup.
  void EndScene() override;
  void SaveState() override;
  // Closes the groups opened since the matching SaveState.
  void RestoreState() override;
  // A clip path of the rectangle and a group that uses it.
  void IntersectClip(const TRectF& r) override;
  void IntersectClip(const THtPath& clipPath) override { (void)clipPath; }
  void DrawPath(THtPen& pen, const THtPath& path) override;
  void FillPath(THtBrush& brush, const THtPath& path) override;
  void DrawLine(THtPen& pen, float x1, float y1, float x2, float y2) override;
  void FillEllipse(THtBrush& brush, float x, float y, float w, float h) override;
  void DrawEllipse(THtPen& pen, float x, float y, float w, float h) override;
  void FillRectangle(THtBrush& brush, float x, float y, float w, float h) override;
  void DrawRectangle(THtPen& pen, float x, float y, float w, float h) override;
  void RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY) override;
  void FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY) override;
  using THtCanvas::DrawRectangle;
  using THtCanvas::FillRectangle;
  void DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                  int length) override;
  // Anchors only: the name goes on the next text as its id.
  void DrawLink(const TRectF& r, const String& href, bool isAnchor) override;
  void BeginLink(const String& href, const String& title) override;
  void EndLink() override;
  // A group with the matrix as its transform, unless it is the identity.
  void MatrixTransform(const THtMatrixData& m, bool add) override;
  void DrawShadow(const THtPath* path, const THtShadowProps& props) override { (void)path, (void)props; }
  // Pictures with bytes or an address: the address, else the bytes as a data URL.
  void DrawImage(const THtImage& image, const TRectF& r, float opacity) override;

  // The rules of the text classes made so far.
  String Style() const { return FIndexer.GetStyleSheetText(); }
  // The markup of the current (or last) scene.
  String Markup() const { return FWriter ? FWriter->AsString() : String(); }
  // Attributes of the next text element, in order; each text empties them.
  std::vector<std::pair<String, String>> CustomAttributes;

private:
  // The scene's writer; drawing before any scene still has one.
  THtSVGWriter& Writer();
  // name="value" with the value escaped for an attribute.
  void Attr(StringView name, StringView value);
  void AttrNum(StringView name, float value);
  // x, y, width, height; rx, ry; an ellipse element's start with its centre and radii.
  void Box(float x, float y, float w, float h);
  void Radii(float radiusX, float radiusY);
  void OpenEllipse(float x, float y, float w, float h);
  void OpenGroup(StringView attribute, StringView value);
  void CloseGroups(int count);

  std::unique_ptr<THtSVGWriter> FWriter;
  std::vector<int> FGCounts;  // groups opened since each saved state
  TStyleIndexer FIndexer;
  int FIds = 0;  // the next clip path's number
};

}  // namespace html
