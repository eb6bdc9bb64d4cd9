#pragma once
// DrawingML geometry (a preset of the shape library or a document's custom
// geometry) evaluated for a box and written as one inline svg element: guide
// formulas, paths with their fills and strokes, and the text rectangle.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "html/base/htGraphics.h"
#include "html/xml/htXMLNode.h"

namespace html {

// One evaluated guide or adjust value.
struct TOOFormulaValue {
  String Name;
  String Formula;
  double Value = 0;
};

class TOOShape {
public:
  // Guides evaluated inside one another deeper than this answer 0, so a
  // chain of references cannot exhaust the stack.
  static constexpr int kMaxGuideDepth = 64;
  // Guide values are kept within ±2^31 (geometry is EMU of a page).
  static constexpr double kMaxGuideValue = 2147483648.0;

  // Geometry element as XML text; Prefix of its child elements ("" for the
  // library's presets, "a:" for custom geometry).
  TOOShape(StringView XML, StringView Prefix);

  // A new name is added; an existing one gets the new formula and value,
  // except names beginning with "adj", which keep their first value.
  void SetGuide(StringView Name, StringView Formula, double Value);
  // A stored guide, else the geometry's guide or adjust value of that name
  // evaluated once and kept; a guide met again while it is being evaluated,
  // or one nested too deep, answers 0, as does an unknown name.
  double GuideValue(StringView Name);
  // Empty: 0; a stored guide; a whole number; else GuideValue.
  double ArgValue(StringView Text);
  // "op x y z" with the 17 DrawingML operators. Raises EHtOfficeException
  // "Unknown formula <op>" for any other operator.
  double Evaluate(StringView Formula);
  // The predefined guides of the box, then the instance's adjust values, the
  // geometry's adjust values and its guides, in that order.
  void InitGuides();

  double ScaleX(double X) const { return X / 9525 * FXFactor; }
  double ScaleY(double Y) const { return Y / 9525 * FYFactor; }

  // The svg element of the geometry in Box (px). Fill: a colour, an SVG
  // gradient element ("<…") or a picture source ("data:…" or "."); Crop
  // holds the picture's l, t, r, b crop in thousandths of a percent;
  // PictureCounter numbers picture patterns. A geometry whose formulas use
  // an unknown operator answers empty text (the shape keeps its text).
  String RenderSVG(const TRectF& Box, StringView Fill, int DashCode, StringView InnerHTML, StringView Style,
                   const TRectF& Crop, std::int32_t& PictureCounter, StringView StrokeWidth, StringView StrokeColor);

  // The instance's own adjust values ("a:avLst"); not owned.
  const THtXMLNode* AdjustList = nullptr;
  // The text rectangle (px), set by RenderSVG.
  TRectF TextRect;

  const THtXMLNode& Geometry() const { return *FGeometry; }
  const TOOFormulaValue* FindGuide(StringView Name) const;

private:
  class TPathWriter;

  void SetFromList(const THtXMLNode* List);
  String WriteSVG(StringView Fill, int DashCode, StringView InnerHTML, StringView Style, const TRectF& Crop,
                  std::int32_t& PictureCounter, StringView StrokeWidth, StringView StrokeColor);
  void WritePath(const THtXMLNode& Path, StringView Fill, int DashCode, StringView StrokeWidth, StringView StrokeColor,
                 TFastString& Out);

  std::unique_ptr<THtXMLNode> FGeometry;
  String FPrefix;
  std::unordered_map<String, TOOFormulaValue> FGuides;
  // Guide and adjust definitions of the geometry by name (guides first).
  std::unordered_map<String, const THtXMLNode*> FDefinitions;
  std::vector<String> FEvaluating;
  TRectF FBox;
  double FWidth = 0;
  double FHeight = 0;
  double FXFactor = 1;
  double FYFactor = 1;
};

// The fill colour of a path under its fill mode: "darken" 20 % darker,
// "darkenLess" 10 %, "lighten" 20 % lighter, "lightenLess" 10 %; empty,
// "norm", other modes and fills that are no colour stay as they are.
String ApplyPathFillMode(StringView Color, StringView Mode);

}  // namespace html
