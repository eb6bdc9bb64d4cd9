#pragma once
// Text builder for SVG markup: path data with the last command remembered,
// so that repeated commands are written once, and the elements and
// attributes the SVG output writes. Every operation appends and returns the
// writer, so that calls chain.
#include <cstdint>
#include <vector>

#include "html/base/htFastString.h"

namespace html {

class THtPath;
class THtPen;
enum THtPenStyle : int;

class THtSVGWriter : public TFastString {
public:
  explicit THtSVGWriter(std::size_t capacity = 4096) : TFastString(capacity) {}

  bool Empty() const { return TotalLength() == 0; }

  // Path data.
  THtSVGWriter& Com(char16_t command);
  THtSVGWriter& Move(float x, float y);
  THtSVGWriter& MoveRel(float dx, float dy);
  THtSVGWriter& LineTo(float x, float y);
  THtSVGWriter& LineRel(float dx, float dy);
  THtSVGWriter& h(float value);
  THtSVGWriter& HRel(float delta);
  THtSVGWriter& V(float value);
  THtSVGWriter& VRel(float delta);
  THtSVGWriter& Arc(float rx, float ry, float angle, int large, int sweep, float x, float y);
  THtSVGWriter& Z();
  // Appends text as it is and forgets the last command.
  THtSVGWriter& s(StringView value);
  THtSVGWriter& F(float value);   // 3 decimals
  THtSVGWriter& FS(float value);  // 4 decimals and a space
  THtSVGWriter& Color(std::uint32_t argb);

  // Elements and attributes.
  THtSVGWriter& AddFillStroke(std::uint32_t fill, std::uint32_t stroke, float strokeWidth);
  THtSVGWriter& Line(float x1, float y1, float x2, float y2, std::uint32_t stroke, float strokeWidth);
  THtSVGWriter& Circle(float cx, float cy, float r, std::uint32_t fill, std::uint32_t stroke, float strokeWidth);
  THtSVGWriter& Ellipse(float cx, float cy, float rx, float ry, std::uint32_t fill, std::uint32_t stroke,
                        float strokeWidth);
  THtSVGWriter& Rect(float x, float y, float w, float h, std::uint32_t fill, std::uint32_t stroke,
                     float strokeWidth, StringView style = {}, float rx = 0, float ry = 0, StringView attr = {});
  THtSVGWriter& BeginPath(std::uint32_t fill, std::uint32_t stroke, float strokeWidth, StringView style,
                          bool crispEdges, StringView attr);
  THtSVGWriter& EndPath();
  THtSVGWriter& Path(StringView pathData, std::uint32_t fill, std::uint32_t stroke, float strokeWidth);
  THtSVGWriter& StrokePath(const THtPath& path, const THtPen& pen);
  THtSVGWriter& Stroke(std::uint32_t color, float width);
  THtSVGWriter& Stroke(const THtPen& pen);
  THtSVGWriter& Text(float x, float y, StringView anchor, StringView value, StringView style = {},
                     StringView transform = {}, StringView attrs = {});

  // Stroke attributes as text, without touching a writer.
  static String StrokeStyle(std::uint32_t color, float width, THtPenStyle style, const std::vector<float>& dashes);
  static String StrokeStyleCSS(std::uint32_t color, float width, THtPenStyle style,
                               const std::vector<float>& dashes);

private:
  THtSVGWriter& Attr(StringView name, StringView value);
  THtSVGWriter& AttrF(StringView name, float value);
  THtSVGWriter& Num(float value, int digits);
  THtSVGWriter& NumS(float value);
  THtSVGWriter& DashAttr(THtPenStyle style);
  THtSVGWriter& Raw(StringView text);

  char16_t FLastCommand = 0;
};

}  // namespace html
