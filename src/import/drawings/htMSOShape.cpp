/*
 * Answers what the shape writers ask about one shape: its colours, fill, outline, shadow and plain
 * text. Lookups go through the virtual FindChild, and colours through the virtual GetColor, so a
 * derived shape can add inheritance or its own colour rules without changing the readers here. The
 * base versions look only below the shape's own node and leave colours to the document. Shared
 * state is small: the document's gradient counter and the id a shape keeps from it.
 */
#include "import/drawings/htMSOShape.h"

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "import/base/htOOConversions.h"
#include "import/base/htOfficeColors.h"
#include "import/drawings/htDrawingColors.h"
#include "import/drawings/htDrawingHTML.h"

namespace html {

// Takes ownership, and Member must not be null. The reference stays valid when Members grows,
// since the vector moves only the pointers.
TMSOShape& TMSOShape::AddChild(std::unique_ptr<TMSOShape> Member)
{
  Member->Parent = this;
  Members.push_back(std::move(Member));
  return *Members.back();
}

String TMSOShape::GetColor(const THtXMLNode* ColorNode, StringView Placeholder, bool)
{
  return Document().ResolveDrawingColor(ColorNode, Placeholder);
}

const THtXMLNode* TMSOShape::FindChild(StringView Path, const TOORelations** Relations) const
{
  // The base version knows no part's relationships, so it clears the caller's pointer rather than
  // leave an old value in it.
  if (Relations) *Relations = nullptr;
  return Node ? Node->NodebyName(Path) : nullptr;
}

String TMSOShape::FillColor(const THtXMLNode& Fill, bool SVG)
{
  if (Fill.GetCount() == 0) return u"#ffffff";
  return GetColor(&Fill, {}, SVG);
}

String TMSOShape::GradientToSVG(const THtXMLNode& Fill)
{
  // Zero means no id taken yet. The counter belongs to the document, so two shapes of it don't
  // share an id.
  if (FGradientId == 0) FGradientId = ++Document().GradientCounter;
  return GradientElementSVG(Fill, FGradientId, [&](const THtXMLNode& Stop) { return GetColor(&Stop, {}, false); });
}

String TMSOShape::GradientToCSS(const THtXMLNode& Fill, bool SVG)
{
  return GradientFunctionCSS(Fill, [&](const THtXMLNode& Stop) { return GetColor(&Stop, {}, SVG); });
}

TMSOLine TMSOShape::GetLine()
{
  TMSOLine line;
  const String prefix = Prefix();
  // Tested on the shape's own node before any lookup through FindChild, which may answer with an
  // inherited line. The result has empty colour and width texts.
  if (Node && Node->NodebyName(prefix + u"spPr/a:ln/a:noFill")) return line;
  // Stands until a "w" is found; Width itself stays 0 in that case.
  line.WidthText = u"1px";
  const auto setWidth = [&](const THtXMLNode& Ln) {
    if (!Ln.HasAttribute(u"w")) return;
    // One point is 12700 EMU, which gives the text "1.33px".
    line.Width = EMUToPixelsF(Ln.GetAttrI(u"w", 0));
    line.WidthText = Decimals2(line.Width) + u"px";
  };
  if (const THtXMLNode* ln = FindChild(prefix + u"spPr/a:ln")) {
    setWidth(*ln);
    const THtXMLNode* dash = ln->NodebyName(u"a:prstDash");
    if (dash && dash->GetAttribute(u"val") == u"dash") line.DashCode = 1;
  }
  const THtXMLNode* color = FindChild(prefix + u"spPr/a:ln/a:solidFill");
  if (!color) {
    color = FindChild(prefix + u"style/a:lnRef");
    if (color) {
      // The style index counts from 1, so 1 reads the theme's first line and 0 becomes -1, which
      // the range test below rejects.
      const int index = color->GetAttrI(u"idx", 0) - 1;
      const THtXMLNode* lines =
          Document().Theme ? Document().Theme->NodebyName(u"a:themeElements/a:fmtScheme/a:lnStyleLst") : nullptr;
      if (lines && index >= 0 && index < lines->GetCount()) setWidth(*lines->GetNode(index));
    }
  }
  // Either the solid fill or the style reference serves as the colour's container; with neither,
  // Color stays empty.
  if (color) line.Color = GetColor(color, {}, false);
  return line;
}

String TMSOShape::ShadowToCSS(const THtXMLNode& Shadow)
{
  const auto half = [&](StringView name) { return Shadow.GetAttrI(name, 0) / 2; };
  int x, y;
  if (Shadow.HasAttribute(u"dist")) {
    x = y = static_cast<int>(EMUToPixels(half(u"dist")));
  } else {
    x = static_cast<int>(EMUToPixels(half(u"sx")));
    y = static_cast<int>(EMUToPixels(half(u"sy")));
  }
  const String dir = Shadow.GetAttribute(u"dir");
  int wx = x, wy = y;
  if (dir == u"b")
    wx = 0, wy = -y;
  else if (dir == u"bl")
    wy = -y;
  else if (dir == u"br")
    wx = -x, wy = -y;
  else if (dir == u"l")
    wy = 0;
  else if (dir == u"r")
    wx = -x, wy = 0;
  else if (dir == u"t")
    wx = 0;
  else if (dir == u"tr")
    wx = -x;
  String out = qvx::IntToStr(wx) + u"px " + qvx::IntToStr(wy) + u"px " + Decimals2(EMUToPixelsF(half(u"blurRad"))) + u"px ";
  // A shadow without children gets no colour, and the text then ends in a blank.
  if (Shadow.GetCount() > 0) out += GetColor(&Shadow, {}, false);
  return out;
}

String TMSOShape::GetPlainText() const
{
  const THtXMLNode* body = Node ? Node->NodebyName(Prefix() + u"txBody") : nullptr;
  String text;
  // A missing body ends the loop at once, and children other than paragraphs, such as "a:bodyPr",
  // are passed over.
  for (int i = 0; body && i < body->GetCount(); ++i) {
    const THtXMLNode& paragraph = *body->GetNode(i);
    if (paragraph.Tag() == u"a:p") text += paragraph.TextContent() + u" ";
  }
  // Trims blanks and control characters, all below 33, at both ends only: paragraphs "A" and "B"
  // give "A B". Text of nothing else lets start meet end and gives an empty string.
  std::size_t start = 0, end = text.size();
  while (start < end && text[start] < 33) ++start;
  while (end > start && text[end - 1] < 33) --end;
  return text.substr(start, end - start);
}

}  // namespace html
