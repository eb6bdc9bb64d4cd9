/*
 * Writes the drawings of a DOCX node tree as HTML. An alternate-content node hands over to one of
 * its branches, the drawing node turns its anchor or inline placement into a positioned div, and
 * the shapes and pictures below it write themselves inside that div. Shapes come out as CSS boxes,
 * as SVG with their text inside, or as plain divs, while pictures become img elements or converted
 * metafiles. They all take page margins, theme, colours and picture settings from the importer
 * reached through Document(), whose gradient and pattern counters run on across shapes. The
 * elements get these classes through the registration function at the end.
 */
#include "import/htDOCXDrawing.h"

#include <algorithm>
#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/base/htFastString.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htMatrix.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOfficeColors.h"
#include "import/drawings/htDrawingColors.h"
#include "import/drawings/htDrawingHTML.h"
#include "import/drawings/htOOShape.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXParagraph.h"
#include "import/metafile/htEMFImage.h"

namespace html {

namespace {

// Lengths from the file are held to this many px either way: the layout
// engine's lengths are 32-bit, and an EMU count may be as large as 2^63.
constexpr double kMaxPx = 1e7;

// NaN and infinities become 0 rather than a limit, so a broken number in the file moves nothing.
// Finite values beyond the range stop at the nearer limit.
double ClampPx(double Value)
{
  return std::isfinite(Value) ? std::clamp(Value, -kMaxPx, kMaxPx) : 0;
}

// Clamping comes first because it keeps the result of lround within an int. Halves go away from
// zero: 2.5 gives 3 and -2.5 gives -3.
int RoundPx(double Value)
{
  return static_cast<int>(std::lround(ClampPx(Value)));
}

// An EMU attribute in px, not rounded; 0 when absent or no number.
double EMUAttr(const THtXMLNode* Node, StringView Name)
{
  return Node ? ClampPx(EMUToPixelsF(Node->GetAttrF(Name, 0))) : 0;
}

// A number in px with one decimal, as placements write it.
String Px1(double Value)
{
  return Decimals(ClampPx(Value), 1);
}

// Degrees of a 60,000ths attribute, rounded, within ±360.
int Degrees(const THtXMLNode* Node, StringView Name)
{
  // The full turns are dropped before rounding, and the sign stays: 27000000 is 450 degrees and
  // gives 90, while -5400000 gives -90. Code that tests for a quarter turn therefore has to look
  // for both signs.
  const double value = Node ? Node->GetAttrF(Name, 0) / 60000 : 0;
  return std::isfinite(value) ? static_cast<int>(std::lround(std::fmod(value, 360.0))) : 0;
}

// Drawing elements enclosing Node: each level of nesting writes its content
// once more.
int DrawingNesting(const THtXMLNode& Node)
{
  // Node itself is not counted, so an outermost drawing has depth 0. A shape inside a group inside
  // that drawing has depth 2, one for the group and one for the drawing.
  int depth = 0;
  for (const THtXMLNode* node = Node.Parent(); node; node = node->Parent()) {
    const String& tag = node->Tag();
    if (tag == u"w:drawing" || tag == u"wps:wsp" || tag == u"wpg:wgp" || tag == u"wpg:grpSp") ++depth;
  }
  return depth;
}

// Allows one degree either way, ends included: 269 and 271 both pass for 270.
bool Inside(double Value, double Target)
{
  return std::abs(Value - Target) <= 1;
}

}  // namespace

// ---- THtStroke ----

String THtStroke::CSS() const
{
  // CSS borders tell just dashed and dotted apart here, so the dash kinds 3 and 4, which have
  // patterns in SVGAttributes, come out solid. The colour goes in as it stands, and callers must
  // escape the whole text before putting it in an attribute.
  if (!Visible()) return {};
  const char16_t* kind = Dash == 1 ? u"dashed " : Dash == 2 ? u"dotted " : u"solid ";
  return kind + Color + u" " + Decimals(Width, 1) + u"px";
}

String THtStroke::SVGAttributes() const
{
  if (!Visible()) return {};
  // Dash is the direct index, with entry 0 as a filler for a solid line. The range check below
  // keeps other values from reading past the table.
  static const char16_t* const kDashes[] = {u"", u"8", u"1", u"8,1,1,1", u"8,1,1,1,1,1"};
  String text = u" stroke-width=\"" + Decimals(Width, 1) + u"\" stroke=\"" + EscapeXMLChars(Color) + u"\"";
  if (Dash >= 1 && Dash <= 4) text += u" stroke-dasharray=\"" + String(kDashes[Dash]) + u"\"";
  return text;
}

// ---- TDOCXAlternateNode ----

const THtXMLNode* TDOCXAlternateNode::Chosen() const
{
  // The choice is taken when its "Requires" is exactly "wps" or "wpg"; a list of both, such as
  // "wps wpg", does not match and leads to the fallback. Without a fallback the choice is used
  // after all, so the result is null only when neither branch exists.
  const THtXMLNode* choice = Choice();
  const String needs = choice ? choice->GetAttribute(u"Requires") : String();
  if (choice && (needs == u"wps" || needs == u"wpg")) return choice;
  if (const THtXMLNode* fallback = Fallback()) return fallback;
  return choice;
}

// One branch is written and the other left out, since both describe the same drawing and would
// show it twice. When there is no branch, or it is not a DOCX node, the cast gives null and the
// base class does the writing.
void TDOCXAlternateNode::AsHTML(TFastString& Out)
{
  if (auto* chosen = dynamic_cast<TDOCXNode*>(const_cast<THtXMLNode*>(Chosen())))
    chosen->AsHTML(Out);
  else
    TDOCXNode::AsHTML(Out);
}

// Follows the same choice as AsHTML, so text and HTML come from the same branch.
void TDOCXAlternateNode::AsText(TFastString& Out)
{
  if (auto* chosen = dynamic_cast<TDOCXNode*>(const_cast<THtXMLNode*>(Chosen())))
    chosen->AsText(Out);
  else
    TDOCXNode::AsText(Out);
}

// ---- TDOCXDrawingNode ----

const THtXMLNode* TDOCXDrawingNode::Placement() const
{
  // An anchor wins over an inline placement; null when the drawing has neither. Both elements
  // carry the distances that MarginRect reads.
  const THtXMLNode* anchor = NodebyName(u"wp:anchor");
  return anchor ? anchor : NodebyName(u"wp:inline");
}

const THtXMLNode* TDOCXDrawingNode::Position(StringView Tag) const
{
  // Inline drawings have no position, hence null. Some anchors wrap the position in alternate
  // content of their own; the anchor's direct child is preferred, then the one in that fallback.
  const THtXMLNode* anchor = NodebyName(u"wp:anchor");
  if (!anchor) return nullptr;
  if (const THtXMLNode* own = anchor->NodebyName(Tag)) return own;
  return anchor->NodebyName(u"mc:AlternateContent/mc:Fallback/" + String(Tag));
}

String TDOCXDrawingNode::RelativeFrom(StringView Tag) const
{
  // An empty result covers an inline drawing, a missing position and a missing attribute alike.
  // The lookups below then end at their defaults and the comparisons fail.
  const THtXMLNode* position = Position(Tag);
  return position ? position->GetAttribute(u"relativeFrom") : String();
}

String TDOCXDrawingNode::Align(StringView Tag) const
{
  const THtXMLNode* position = Position(Tag);
  const THtXMLNode* align = position ? position->NodebyName(u"wp:align") : nullptr;
  // Empty when the position is given as an offset instead of an alignment.
  return align ? align->Value() : String();
}

TShapeHPositionAnchor TDOCXDrawingNode::HPositionAnchor() const
{
  static const std::pair<const char16_t*, TShapeHPositionAnchor> kNames[] = {
      {u"character", haCharacter},         {u"column", haColumn},   {u"insideMargin", haInsideMargin},
      {u"leftMargin", haLeftMargin},       {u"margin", haMargin},   {u"outsideMargin", haOutsizeMargin},
      {u"page", haPage},                   {u"rightMargin", haRightMargin}};
  const String from = RelativeFrom(u"wp:positionH");
  for (const auto& [name, value] : kNames)
    if (from == name) return value;
  // Absent and unknown names both end here, so callers cannot tell them from an explicit
  // "character".
  return haCharacter;
}

TShapeVPositionAnchor TDOCXDrawingNode::VPositionAnchor() const
{
  static const std::pair<const char16_t*, TShapeVPositionAnchor> kNames[] = {
      {u"bottomMargin", vaBottomMargin}, {u"insideMargin", vaInsideMargin}, {u"line", vaLine},
      {u"margin", vaMargin},             {u"outsideMargin", vaOutsizeMargin}, {u"page", vaPage},
      {u"paragraph", vaParagraph},       {u"topMargin", vaTopMargin}};
  const String from = RelativeFrom(u"wp:positionV");
  for (const auto& [name, value] : kNames)
    if (from == name) return value;
  // A drawing without a vertical reference counts as placed relative to its paragraph, which for a
  // floating one without wrapping leads AsHTML to the extra outer div.
  return vaParagraph;
}

TDOCXPositionAlign TDOCXDrawingNode::HPositionAlign() const
{
  static const std::pair<const char16_t*, TDOCXPositionAlign> kNames[] = {
      {u"center", paCenter}, {u"inside", paInside}, {u"left", paLeft},  {u"outside", paOutside},
      {u"right", paRight},   {u"bottom", paBottom}, {u"top", paTop}};
  const String align = Align(u"wp:positionH");
  for (const auto& [name, value] : kNames)
    if (align == name) return value;
  // Also the answer for a drawing placed by offset, so paLeft does not prove an explicit left
  // alignment. FloatLeft reads the text itself for that reason.
  return paLeft;
}

bool TDOCXDrawingNode::FixedHorizontalPosition() const
{
  const String from = RelativeFrom(u"wp:positionH");
  // Together with FixedVerticalPosition this decides whether a drawing with text above and below
  // leaves the flow and is placed absolutely.
  return from == u"page" || from == u"margin" || from == u"leftMargin";
}

bool TDOCXDrawingNode::FixedVerticalPosition() const
{
  const String from = RelativeFrom(u"wp:positionV");
  return from == u"page" || from == u"margin" || from == u"topMargin";
}

bool TDOCXDrawingNode::FloatLeft() const
{
  // Needs an explicit alignment; unlike FloatRight, nothing is deduced from the geometry.
  return Align(u"wp:positionH") == u"left";
}

double TDOCXDrawingNode::PageWidth()
{
  const TDOCXDocument* document = Document();
  return document ? document->Width : 0;
}

bool TDOCXDrawingNode::FloatRight()
{
  // An explicit right alignment or a reference to the right margin settles it without measuring.
  if (Align(u"wp:positionH") == u"right" || RelativeFrom(u"wp:positionH") == u"rightMargin") return true;
  const TDOCXDocument* document = Document();
  if (!document) return false;
  // ShapeRect must not ask FloatRight in turn, or the two would call each other without end.
  const TRectF r = ShapeRect();
  const double page = document->Width;
  const double space = page - document->MarginRight - r.Right;
  // Otherwise a drawing is taken as right-hand when it is nearer to the right text edge than to
  // the left, ends within an eighth of the page from that edge and is narrower than the text. On
  // an 800 px page with 80 px margins, a box from 500 to 700 leaves 20 on the right: 500 > 20, 20
  // < 100 and 200 < 640, so it floats right. A box as wide as the text never does by this test.
  return r.Left > space && space < page / 8 && r.Right - r.Left < page - document->MarginRight - document->MarginLeft;
}

bool TDOCXDrawingNode::FloatBottom() const
{
  const String from = RelativeFrom(u"wp:positionV");
  // A drawing tied to its line or paragraph moves with the text, so it is not held at the bottom
  // whatever its alignment.
  if (from == u"line" || from == u"paragraph") return false;
  const String align = Align(u"wp:positionV");
  // In headers and footers any of the three alignments counts as bottom-anchored; elsewhere it
  // takes "bottom" itself.
  if ((InFooter() || InHeader()) && (align == u"bottom" || align == u"center" || align == u"top")) return true;
  return align == u"bottom";
}

// The codes tell where text may run: 0 no wrapping (also for inline drawings and other "wrapText"
// values), 1 text on the left, 2 text on the right, 3 on both sides, 4 above and below. The first
// square, through or tight element found under the anchor decides, even if its value gives 0.
int TDOCXDrawingNode::WrapKind() const
{
  const THtXMLNode* anchor = NodebyName(u"wp:anchor");
  if (!anchor) return 0;
  for (int i = 0; i < anchor->GetCount(); ++i) {
    const THtXMLNode& child = *anchor->GetNode(i);
    const String& tag = child.Tag();
    if (tag == u"wp:wrapSquare" || tag == u"wp:wrapThrough" || tag == u"wp:wrapTight") {
      const String text = child.GetAttribute(u"wrapText");
      return text == u"left" ? 1 : text == u"right" ? 2 : text == u"bothSides" ? 3 : 0;
    }
  }
  return anchor->NodebyName(u"wp:wrapTopAndBottom") ? 4 : 0;
}

int TDOCXDrawingNode::FloatSide()
{
  // 2 is right, 1 left, 3 bottom and 0 none. The order matters where several apply: a drawing both
  // right-hand and at the bottom reports 2.
  if (FloatRight()) return 2;
  if (FloatLeft()) return 1;
  return FloatBottom() ? 3 : 0;
}

TRectF TDOCXDrawingNode::ShapeRect()
{
  // The far edges are clamped again, because a start and a size may each be at the limit and their
  // sum would pass it.
  const auto rect = [](double Left, double Top, double Width, double Height) {
    return TRectF{static_cast<float>(Left), static_cast<float>(Top), static_cast<float>(ClampPx(Left + Width)),
                  static_cast<float>(ClampPx(Top + Height))};
  };
  // An inline drawing flows with the text, so its rectangle starts at 0, 0 and carries just the
  // size.
  if (!Floating()) {
    const THtXMLNode* extent = NodebyName(u"wp:inline/wp:extent");
    return rect(0, 0, EMUAttr(extent, u"cx"), EMUAttr(extent, u"cy"));
  }
  const auto offset = [this](StringView Tag) {
    const THtXMLNode* position = Position(Tag);
    const THtXMLNode* value = position ? position->NodebyName(u"wp:posOffset") : nullptr;
    const auto number = value ? TryFastStrToFloat(qvx::Trim(value->Value())) : std::nullopt;
    // A missing, aligned or unreadable offset counts as 0, leaving the drawing at the start of its
    // reference.
    return number ? ClampPx(EMUToPixelsF(*number)) : 0.0;
  };
  double left = offset(u"wp:positionH"), top = offset(u"wp:positionV");
  const THtXMLNode* extent = NodebyName(u"wp:anchor/wp:extent");
  const double width = EMUAttr(extent, u"cx"), height = EMUAttr(extent, u"cy");
  const TDOCXDocument* document = Document();
  // The corrections below need the page's margins; without a document the offsets stay as read.
  if (!document) return rect(left, top, width, height);
  const bool header = InHeader(), running = header || InFooter();
  const TShapeHPositionAnchor h = HPositionAnchor();
  const TShapeVPositionAnchor v = VPositionAnchor();
  // An offset from the page's edge becomes one from the top margin: 100 px with a top margin of 96
  // gives 4. Drawings in headers and footers, and those held at the bottom, keep theirs.
  if (FixedVerticalPosition() && !FloatBottom() && !running && v == vaPage) top -= document->MarginTop;
  if (HPositionAlign() != paCenter) {
    // The horizontal shift applies when both axes refer to the page or its margin. With a left
    // margin of 96, an offset of 30 becomes 126 in a header and -66 elsewhere, footers included.
    if ((h == haMargin || h == haPage) && (v == vaMargin || v == vaPage))
      left += header ? document->MarginLeft : -document->MarginLeft;
  } else {
    // Centring ignores any offset. On an 800 px page with margins of 100 left and 60 right, a 200
    // px drawing centred on the page starts at 300 - 100 = 200 from the text's left edge, and one
    // centred on the text at (640 - 200) / 2 = 220.
    const double text = document->Width - document->MarginRight - document->MarginLeft;
    left = h == haPage ? ((text + document->MarginRight + document->MarginLeft) - width) / 2 - document->MarginLeft
                       : (text - width) / 2;
    // In headers and footers the result is measured from the page's edge, so the left margin is
    // put back.
    if (running) left += document->MarginLeft;
  }
  return rect(ClampPx(left), ClampPx(top), width, height);
}

// Each side adds the anchor's text distance and the extent its effects (such as a shadow) need
// beyond the shape. The rectangle holds four widths, not coordinates; a missing attribute or
// element adds 0.
TRectF TDOCXDrawingNode::MarginRect() const
{
  const THtXMLNode* placement = Placement();
  const THtXMLNode* effect = placement ? placement->NodebyName(u"wp:effectExtent") : nullptr;
  const auto side = [&](StringView Distance, StringView Extent) {
    return static_cast<float>(ClampPx(EMUAttr(placement, Distance) + EMUAttr(effect, Extent)));
  };
  return {side(u"distL", u"l"), side(u"distT", u"t"), side(u"distR", u"r"), side(u"distB", u"b")};
}

// Appends position declarations to Style, may name a class for bottom placement, and clears
// Margins where the caller is to write no margin. Class and Margins keep the caller's values
// otherwise, so both must be set before the call. Shift is added to the horizontal position alone.
void TDOCXDrawingNode::FloatingStyle(TFastString& Style, String& Class, bool& Margins, double Shift)
{
  const TRectF r = ShapeRect();
  double left = r.Left + Shift, top = r.Top;
  const TShapeHPositionAnchor h = HPositionAnchor();
  const TShapeVPositionAnchor v = VPositionAnchor();
  const bool running = InHeader() || InFooter();
  const bool floatRight = FloatRight(), floatBottom = FloatBottom();
  bool marginPlacement = false, bottomAnchored = false;
  static constexpr char16_t kFloatRight[] = u"float:right;position:relative;";
  static constexpr char16_t kFloatLeft[] = u"float:left;position:relative;";
  switch (WrapKind()) {
  case 1:
    // Text on the left means that the drawing itself stands on the right, and the next case is the
    // reverse.
    Style.Add(kFloatRight);
    marginPlacement = true;
    break;
  case 2:
    Style.Add(kFloatLeft);
    marginPlacement = true;
    break;
  case 4:
    // Fixed on both axes, the place does not depend on the text, so the drawing is taken out of
    // the flow and needs no margin to hold text off.
    if (FixedHorizontalPosition() && FixedVerticalPosition()) {
      Style.Add(u"position:absolute;");
      Margins = false;
    } else {
      Style.Add(u"position:relative;");
    }
    break;
  case 3:
    // A drawing tied vertically to the page or a margin cannot be a float, which would sit where
    // its paragraph is; with any other reference it floats so that text can run beside it.
    if (v == vaMargin || v == vaPage || v == vaTopMargin) {
      Style.Add(u"position:absolute;");
      if (floatBottom) Class = u"bottomanchor";
      bottomAnchored = floatBottom;
    } else {
      Style.Add(floatRight ? kFloatRight : kFloatLeft);
    }
    break;
  default:
    if (floatBottom) {
      if (running)
        Style.Add(u"position:absolute;bottom:0px;");
      else
        Class = u"bottomanchor";
      // Keeps the top offset from being written at the end, where it would compete with the bottom
      // placement.
      bottomAnchored = true;
    } else {
      Style.Add(u"position:absolute;");
      Margins = false;
    }
  }
  if (marginPlacement) {
    // Offsets above zero on both axes are written as margins. If either is zero or less, both
    // become left and top: 12 and 0 give a left of 12 and a top of 0, not margins.
    if (left > 0 && top > 0)
      Style.Add(u"margin-left:").Add(Px1(left)).Add(u"px;margin-top:").Add(Px1(top)).Add(u"px;");
    else
      Style.Add(u"left:").Add(Px1(left)).Add(u"px;top:").Add(Px1(top)).Add(u"px;");
    return;
  }
  if (floatRight) {
    // The right edge replaces the computed left, so the drawing stays at the edge when the real
    // width differs from the computed one.
    Style.Add(u"right:0px;top:").Add(Px1(top)).Add(u"px;");
    return;
  }
  const THtXMLNode* anchor = NodebyName(u"wp:anchor");
  // Inside a table cell the box is placed from the cell, so offsets measured from the page or its
  // margins are dropped on that axis. Offsets from a column or paragraph stay.
  if (anchor && anchor->GetAttribute(u"layoutInCell") == u"1" && HasAncestor(u"w:tc")) {
    if (h == haMargin || h == haPage) left = 0;
    if (v == vaMargin || v == vaPage || v == vaTopMargin) top = 0;
  }
  Style.Add(u"left:").Add(Px1(left)).Add(u"px;");
  if (!bottomAnchored) Style.Add(u"top:").Add(Px1(top)).Add(u"px;");
}

void TDOCXDrawingNode::AsHTML(TFastString& Out)
{
  // Stops the output from growing with the depth of the nesting; a drawing at the limit is left
  // out with its content.
  if (DrawingNesting(*this) >= kMaxDrawingNesting) return;
  TDOCXDocument* document = Document();
  const bool floating = Floating();
  const int wrap = WrapKind();
  bool outer = false;
  // A floating drawing without wrapping that belongs to its paragraph gets an outer div, itself
  // absolute, so that the inner box is placed from that paragraph and the text is not pushed
  // aside.
  if (floating && VPositionAnchor() == vaParagraph && wrap == 0) {
    outer = true;
    Out.Add(u"<div style=\"position:absolute;width:100%;");
    // Lifted above the text only when the file says "0" outright; a missing attribute leaves the
    // stacking order alone.
    if (const THtXMLNode* anchor = NodebyName(u"wp:anchor"); anchor && anchor->GetAttribute(u"behindDoc") == u"0")
      Out.Add(u"z-index:1;");
    const THtXMLNode* node = Parent();
    while (node && node->Tag() != u"w:p") node = node->Parent();
    // Metrics only of properties already there: asking for them inserts a
    // properties node, and the paragraph is writing its children.
    if (auto* paragraph = dynamic_cast<TDOCXPNode*>(const_cast<THtXMLNode*>(node));
        paragraph && paragraph->NodebyName(u"w:pPr"))
      Out.Add(u"margin-top:").Add(Decimals(ClampPx(-paragraph->ParagraphMetrics().Top), 2)).Add(u"px;");
    // Without an explicit left the outer div starts wherever the text around it has got to; a
    // position relative to page or margin needs the line's start.
    const TShapeHPositionAnchor h = HPositionAnchor();
    if (h == haMargin || h == haPage) Out.Add(u"left:0px;");
    Out.Add(u"\">");
  }

  TFastString style(128);
  String cssClass;
  bool margins = true;
  const TRectF r = ShapeRect();
  if (floating) {
    double shift = 0;
    if (!outer && document && InHeader() && (wrap == 0 || wrap == 4)) {
      // A header's box starts at the page's margin.
      const TShapeHPositionAnchor h = HPositionAnchor();
      // For a page reference this takes back the left margin that ShapeRect adds to header
      // drawings which are centred, or whose vertical reference is the page or margin too. A
      // column reference gets the margin instead.
      shift = h == haPage ? -document->MarginLeft : h == haColumn ? document->MarginLeft : 0;
    }
    FloatingStyle(style, cssClass, margins, shift);
  } else {
    style.Add(u"position:relative;display:inline-block;");
  }
  const double width = r.Right - r.Left, height = r.Bottom - r.Top;
  // With no width or no height in the file, neither is written, and the content sets the size.
  if (width != 0 && height != 0) {
    // A picture turned by a quarter occupies a box with its sides exchanged: 200 by 100 turned by
    // 90 needs 100 by 200. The first picture found below the drawing decides.
    const THtXMLNode* picture = FindDescendant(*this, u"pic:pic");
    const THtXMLNode* transform = picture ? picture->NodebyName(u"pic:spPr/a:xfrm") : nullptr;
    const int rotation = Degrees(transform, u"rot");
    if (rotation == 90 || rotation == 270 || rotation == -90 || rotation == -270)
      style.Add(u"height:").Add(Px1(width)).Add(u"px;width:").Add(Px1(height)).Add(u"px;");
    else
      style.Add(u"width:").Add(Px1(width)).Add(u"px;height:").Add(Px1(height)).Add(u"px;");
  }
  if (margins) {
    // The CSS order is top, right, bottom, left, which differs from the rectangle's own. When all
    // four are 0 no margin is written.
    const TRectF m = MarginRect();
    if (m.Left != 0 || m.Top != 0 || m.Right != 0 || m.Bottom != 0)
      style.Add(u"margin:")
          .Add(RoundPx(m.Top))
          .Add(u"px ")
          .Add(RoundPx(m.Right))
          .Add(u"px ")
          .Add(RoundPx(m.Bottom))
          .Add(u"px ")
          .Add(RoundPx(m.Left))
          .Add(u"px;");
  }
  // The style was gathered in a buffer because the class, known only after FloatingStyle has run,
  // goes before it in the tag.
  Out.Add(u"<div");
  if (!cssClass.empty()) Out.Add(u" class=\"").Add(cssClass).Add(u"\"");
  Out.Add(u" style=\"").Add(style.AsString()).Add(u"\">");
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</div>");
  if (outer) Out.Add(u"</div>");
}

// ---- TDOCXWordShapeNode ----

bool TDOCXWordShapeNode::TooDeep() const
{
  // The shape's and the picture's AsHTML test this first and then write nothing.
  return DrawingNesting(*this) >= kMaxDrawingNesting;
}

TRectF TDOCXWordShapeNode::ShapeRect() const
{
  const THtXMLNode* transform = NodebyName(Prefix() + u"spPr/a:xfrm");
  // Without a transform the rectangle is empty; its zero size then keeps AsHTML from writing a
  // width and height.
  if (!transform) return {};
  const THtXMLNode* offset = transform->NodebyName(u"a:off");
  const THtXMLNode* extent = transform->NodebyName(u"a:ext");
  const double left = EMUAttr(offset, u"x"), top = EMUAttr(offset, u"y");
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(ClampPx(left + EMUAttr(extent, u"cx"))),
          static_cast<float>(ClampPx(top + EMUAttr(extent, u"cy")))};
}

// The line's own settings come first, then its own solid colour, then the theme's line style that
// the shape refers to. No line element, or one marked as without fill, returns the stroke as
// constructed.
THtStroke TDOCXWordShapeNode::BorderStyle()
{
  THtStroke stroke;
  const THtXMLNode* line = NodebyName(Prefix() + u"spPr/a:ln");
  if (!line || line->NodebyName(u"a:noFill")) return stroke;
  // Thin lines are raised to 1 px so that they stay visible, and a line without a width gets 1 as
  // well.
  stroke.Width = line->HasAttribute(u"w") ? std::max(1.0, EMUAttr(line, u"w")) : 1;
  if (const THtXMLNode* dash = line->NodebyName(u"a:prstDash"); dash && dash->GetAttribute(u"val") == u"dash")
    stroke.Dash = 1;
  const TDOCXDocument* document = Document();
  if (!document) return stroke;
  if (const THtXMLNode* fill = line->NodebyName(u"a:solidFill")) {
    stroke.Color = document->ResolveDrawingColor(fill);
    return stroke;
  }
  const THtXMLNode* reference = NodebyName(Prefix() + u"style/a:lnRef");
  const THtXMLNode* styles =
      document->Theme ? document->Theme->NodebyName(u"a:themeElements/a:fmtScheme/a:lnStyleLst") : nullptr;
  const int index = reference ? reference->GetAttrI(u"idx", 0) : 0;
  // Theme styles are counted from 1, so an index of 2 takes child 1. An index of 0 or past the
  // list keeps the width and dash read so far and sets no colour.
  if (!styles || index < 1 || index > styles->GetCount()) return stroke;
  const THtXMLNode& style = *styles->GetNode(index - 1);
  stroke.Width = static_cast<float>(EMUAttr(&style, u"w"));
  if (const THtXMLNode* dash = style.NodebyName(u"a:prstDash"); dash && dash->GetAttribute(u"val") == u"dash")
    stroke.Dash = 1;
  // The reference resolves the theme's line fill with its own colour as
  // the placeholder.
  stroke.Color = document->ResolveDrawingColor(reference);
  return stroke;
}

const THtXMLNode* TDOCXWordShapeNode::CustomGeometry() const
{
  return NodebyName(Prefix() + u"spPr/a:custGeom");
}

String TDOCXWordShapeNode::PresetGeometry() const
{
  const THtXMLNode* preset = NodebyName(Prefix() + u"spPr/a:prstGeom");
  return preset ? preset->GetAttribute(u"prst") : String();
}

bool TDOCXWordShapeNode::FlipHorizontal() const
{
  const THtXMLNode* transform = NodebyName(Prefix() + u"spPr/a:xfrm");
  return transform && transform->GetAttrB(u"flipH", false);
}

bool TDOCXWordShapeNode::FlipVertical() const
{
  const THtXMLNode* transform = NodebyName(Prefix() + u"spPr/a:xfrm");
  return transform && transform->GetAttrB(u"flipV", false);
}

int TDOCXWordShapeNode::Rotation() const
{
  return Degrees(NodebyName(Prefix() + u"spPr/a:xfrm"), u"rot");
}

int TDOCXWordShapeNode::TextRotation() const
{
  return Degrees(NodebyName(u"wps:bodyPr"), u"rot");
}

int TDOCXWordShapeNode::TextDirection() const
{
  const THtXMLNode* body = NodebyName(u"wps:bodyPr");
  const String vert = body ? body->GetAttribute(u"vert") : String();
  // AsHTML turns 1 into vertical text with lines running from right to left and 2 into lines from
  // left to right. Any other value stays horizontal.
  return vert == u"eaVert" || vert == u"vert" ? 1 : vert == u"vert270" ? 2 : 0;
}

TRect TDOCXWordShapeNode::PaddingRect() const
{
  const THtXMLNode* body = NodebyName(Prefix() + u"bodyPr");
  const auto inset = [body](StringView Name) {
    // The 5 px stand for an inset that is not given; an explicit 0 stays 0.
    return body && body->HasAttribute(Name) ? RoundPx(EMUAttr(body, Name)) : 5;
  };
  return {inset(u"lIns"), inset(u"tIns"), inset(u"rIns"), inset(u"bIns")};
}

bool TDOCXWordShapeNode::InGroup() const
{
  // Tests the direct parent alone. Members of a group are placed absolutely within it, while a
  // shape on its own stays relative.
  return Parent() && Parent()->Tag() == u"wpg:wgp";
}

const THtXMLNode* TDOCXWordShapeNode::ThemeFillStyle() const
{
  const THtXMLNode* reference = NodebyName(Prefix() + u"style/a:fillRef");
  const TDOCXDocument* document = const_cast<TDOCXWordShapeNode*>(this)->Document();
  if (!reference || !document || !document->Theme) return nullptr;
  const THtXMLNode* styles = document->Theme->NodebyName(u"a:themeElements/a:fmtScheme/a:fillStyleLst");
  const int index = reference->GetAttrI(u"idx", 0);
  // The index counts from 1; 0 and numbers past the list give null, which callers take as no theme
  // fill.
  if (!styles || index < 1 || index > styles->GetCount()) return nullptr;
  return styles->GetNode(index - 1);
}

String TDOCXWordShapeNode::FillReferenceColor()
{
  const TDOCXDocument* document = Document();
  const THtXMLNode* reference = NodebyName(Prefix() + u"style/a:fillRef");
  // This colour fills the placeholder in the theme's fill styles, which lets one theme fill serve
  // shapes of different colours. Empty when the shape has no fill reference.
  return document && reference ? document->ResolveDrawingColor(reference, {}, true) : String();
}

String TDOCXWordShapeNode::SolidFill()
{
  const String p = Prefix();
  const TDOCXDocument* document = Document();
  // An explicit "no fill" ends the search, so the theme's fill cannot come back in. After it come
  // the shape's own colour and the theme's style, if that is solid; a theme gradient yields an
  // empty text here.
  if (!document || NodebyName(p + u"spPr/a:noFill")) return {};
  if (const THtXMLNode* fill = NodebyName(p + u"spPr/a:solidFill")) return document->ResolveDrawingColor(fill);
  const THtXMLNode* style = ThemeFillStyle();
  if (!style || style->Tag() != u"a:solidFill") return {};
  return document->ResolveDrawingColor(style, FillReferenceColor());
}

String TDOCXWordShapeNode::GradientFill()
{
  const String p = Prefix();
  const TDOCXDocument* document = Document();
  if (!document || NodebyName(p + u"spPr/a:noFill")) return {};
  const THtXMLNode* fill = NodebyName(p + u"spPr/a:gradFill");
  String placeholder;
  if (!fill) {
    fill = ThemeFillStyle();
    if (!fill || fill->Tag() != u"a:gradFill") return {};
    // The placeholder is needed for a gradient from the theme alone; the shape's own gradient
    // names its colours itself and leaves it empty.
    placeholder = FillReferenceColor();
  }
  return GradientFunctionCSS(
      *fill, [&](const THtXMLNode& Stop) { return document->ResolveDrawingColor(&Stop, placeholder); });
}

const THtXMLNode* TDOCXWordShapeNode::ImageFill() const
{
  return NodebyName(Prefix() + u"spPr/a:blipFill/a:blip");
}

String TDOCXWordShapeNode::BlipPictureHTML(const THtXMLNode& Blip, int Width, int Height, StringView ExtraStyle)
{
  TDOCXDocument* document = Document();
  if (!document || !document->Images) return {};
  String path;
  RawByteString bytes = ReadRelationshipImage(*document, Blip.GetAttribute(u"r:embed"), path);
  // An empty path means that the relationship led to no picture.
  if (path.empty()) return {};
  // A side without a size falls back to that of the page.
  if (Width == 0) Width = RoundPx(document->Width);
  if (Height == 0) Height = RoundPx(document->Height);
  if (IsMetafilePath(path))
    return MetafileToHTML(bytes, TRect{0, 0, Width, Height}, u"position: absolute;" + String(ExtraStyle), false);
  // The format has to be taken before the call below, which moves the bytes away; read within the
  // call, it might see them already gone.
  String format = PictureFormat(bytes, path);
  return RasterPictureHTML(*document, Blip, std::move(bytes), std::move(format), path, Width, Height,
                           [document](const THtXMLNode* Container) { return document->ResolveDrawingColor(Container); });
}

void TDOCXWordShapeNode::AsHTML(TFastString& Out)
{
  if (TooDeep()) return;
  TDOCXDocument* document = Document();
  const TRectF r = ShapeRect();
  int left = RoundPx(r.Left), top = RoundPx(r.Top);
  const int width = RoundPx(r.Right - r.Left), height = RoundPx(r.Bottom - r.Top);
  const THtStroke stroke = BorderStyle();
  const THtXMLNode* custom = CustomGeometry();
  if (custom) {
    // An outline is drawn half outside its path, so the box moves out by half the stroke: a 3 px
    // line moves it by 2, 1.5 being rounded up.
    left -= RoundPx(stroke.Width / 2);
    top -= RoundPx(stroke.Width / 2);
  }
  Out.Add(u"<div class=\"shape\" style=\"position:")
      .Add(InGroup() ? u"absolute;" : u"relative;")
      .Add(u"text-align:left;left:")
      .Add(left)
      .Add(u"px;top:")
      .Add(top)
      .Add(u"px;");
  // Both sides are needed; a horizontal or vertical line has one of them 0 and gets no size here.
  if (width != 0 && height != 0) Out.Add(u"width: ").Add(width).Add(u"px; height:").Add(height).Add(u"px;");
  const TRect padding = PaddingRect();
  Out.Add(u"padding:")
      .Add(padding.Top)
      .Add(u"px ")
      .Add(padding.Right)
      .Add(u"px ")
      .Add(padding.Bottom)
      .Add(u"px ")
      .Add(padding.Left)
      .Add(u"px;");
  THtMatrixData matrix;
  if (FlipHorizontal()) matrix.Scale(-1, 1);
  if (FlipVertical()) matrix.Scale(1, -1);
  if (const int rotation = Rotation(); rotation != 0) matrix.Rotate(static_cast<float>(rotation));
  // The flags must be brought up to date before the test, which keeps unturned shapes free of a
  // transform.
  matrix.UpdateFlags();
  if (matrix.Flags != mfIdentity) Out.Add(u"transform:").Add(qvx::Trim(matrix.AsString(true))).Add(u";");
  // Keeps the shape's text from inheriting the character formatting of the run around it.
  Out.Add(u"font-weight:normal;font-style:normal;text-decoration:none;");
  if (const int direction = TextDirection(); direction == 1)
    Out.Add(u"writing-mode:vertical-rl;");
  else if (direction == 2)
    Out.Add(u"writing-mode:vertical-lr;");
  String fill = GradientFill();
  if (fill.empty()) fill = SolidFill();

  const String preset = PresetGeometry();
  // Custom geometry takes precedence over a preset name. A name the library does not know gives
  // null and, unless it is one of those drawn directly below, a plain div.
  const THtXMLNode* library =
      custom || preset.empty() ? nullptr : TOOShapeLibrary::GetShapeLibrary().ShapeByName(preset);
  // Geometry drawn as SVG carries the text box inside it.
  const auto geometrySVG = [&](const THtXMLNode& Geometry, StringView GeometryPrefix, const THtXMLNode* Adjust) {
    // The children go into a buffer of their own because RenderSVG takes them as a string to set
    // inside the drawing.
    TFastString content(256);
    TDOCXNode::AsHTML(content);
    const THtXMLNode* paths = Geometry.NodebyName(String(GeometryPrefix) + u"pathLst");
    // Geometry with too many paths is not drawn, but its text is still written; likewise without a
    // document, whose counters the drawing needs.
    if (!document || (paths && paths->GetCount() > kMaxGeometryPaths)) {
      Out.Add(content.AsString());
      return;
    }
    String svgFill = fill;
    const THtXMLNode* gradient = NodebyName(Prefix() + u"spPr/a:gradFill");
    // The fill text no longer tells where it came from, so the gradient's node is looked up again,
    // first in the shape and then in the theme.
    if (!gradient && ThemeFillStyle() && ThemeFillStyle()->Tag() == u"a:gradFill" && !NodebyName(Prefix() + u"spPr/a:noFill"))
      gradient = ThemeFillStyle();
    if (gradient && !fill.empty()) {
      // SVG paths take a gradient element, not a CSS gradient function.
      const String placeholder = FillReferenceColor();
      // The counter is raised before use, so each gradient element gets a number of its own in the
      // document and paths do not pick up another shape's gradient.
      svgFill = GradientElementSVG(*gradient, ++document->GradientCounter, [&](const THtXMLNode& Stop) {
        return document->ResolveDrawingColor(&Stop, placeholder);
      });
    }
    TOOShape shape(Geometry.Code(), GeometryPrefix);
    shape.AdjustList = Adjust;
    const TRectF box{0, 0, static_cast<float>(width), static_cast<float>(height)};
    const String svg = shape.RenderSVG(box, svgFill, stroke.Dash, content.AsString(), {}, {}, document->PatternCounter,
                                       Decimals(stroke.Width, 1) + u"px", stroke.Visible() ? stroke.Color : String());
    // If the geometry yields no drawing the text is still shown.
    Out.Add(svg.empty() ? content.AsString() : svg);
  };

  if (custom) {
    Out.Add(u"\">");
    geometrySVG(*custom, u"a:", nullptr);
    Out.Add(u"</div>\r\n");
    return;
  }
  if (preset == u"ellipse" || preset == u"rect") {
    // The colour comes from the file, so it is escaped before it goes into the style attribute.
    if (!fill.empty()) Out.Add(u"background:").Add(EscapeXMLChars(fill)).Add(u";");
    if (stroke.Visible()) Out.Add(u"border:").Add(EscapeXMLChars(stroke.CSS())).Add(u";");
    if (preset == u"ellipse") Out.Add(u"border-radius:50%;overflow:hidden;");
    Out.Add(u"\">");
    // Written before the children, so the shape's text follows the picture and lies over it.
    if (const THtXMLNode* blip = ImageFill()) Out.Add(BlipPictureHTML(*blip, width, height, {}));
  } else if (preset == u"line") {
    Out.Add(u"\"><svg style=\"position:absolute\"><path").Add(stroke.SVGAttributes());
    // The line runs from the box's corner by its full size: 200 by 0 gives "M0 0 l 200 0", a
    // horizontal line. The flips in the transform give the other diagonal.
    Out.Add(u" d=\"M0 0 l ").Add(width).Add(u" ").Add(height).Add(u"\"/></svg>");
  } else if (library) {
    Out.Add(u"\">");
    const THtXMLNode* presetNode = NodebyName(Prefix() + u"spPr/a:prstGeom");
    // The shape's own adjustment values are handed over beside the library's geometry, which is
    // shared between shapes and must not be changed.
    geometrySVG(*library, {}, presetNode ? presetNode->NodebyName(u"a:avLst") : nullptr);
    Out.Add(u"</div>\r\n");
    return;
  } else {
    Out.Add(u"\">");
    if (preset.empty()) Out.Add(u"\r\n");
  }
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</div>\r\n");
}

// ---- TDOCXPicNode ----

void TDOCXPicNode::AsHTML(TFastString& Out)
{
  if (TooDeep()) return;
  TDOCXDocument* document = Document();
  if (!document) return;
  const TRectF r = ShapeRect();
  int left = RoundPx(r.Left), top = RoundPx(r.Top);
  int width = RoundPx(r.Right - r.Left), height = RoundPx(r.Bottom - r.Top);
  const THtStroke stroke = BorderStyle();
  if (CustomGeometry()) {
    left -= RoundPx(stroke.Width / 2);
    top -= RoundPx(stroke.Width / 2);
  }
  const THtXMLNode* blip = NodebyName(u"pic:blipFill/a:blip");
  if (!blip) return;
  String path;
  const RawByteString bytes = ReadRelationshipImage(*document, blip->GetAttribute(u"r:embed"), path);
  if (path.empty()) return;
  // Metafiles are drawings, shown also without pictures (their own pictures
  // left out); raster pictures only with them.
  if (IsMetafilePath(path)) {
    Out.Add(MetafileToHTML(bytes, TRect{left, top, left + width, top + height}, {}, !document->Images));
    return;
  }
  if (!document->Images) return;

  // The crop: the shown part is the kept share of the whole picture, which
  // is enlarged and moved so that only that share shows through the clip.
  const THtXMLNode* source = NodebyName(u"pic:blipFill/a:srcRect");
  const auto percent = [source](StringView Name) {
    // The file counts in thousandths of a percent: 25000 becomes 25. Negative values are kept, and
    // the limits keep the arithmetic below finite.
    const double value = source ? source->GetAttrF(Name, 0) / 1000 : 0;
    return std::isfinite(value) ? std::clamp(value, -1e6, 1e6) : 0.0;
  };
  const double l = percent(u"l"), t = percent(u"t"), rr = percent(u"r"), b = percent(u"b");
  const bool cropped = l != 0 || t != 0 || rr != 0 || b != 0;
  if (cropped) {
    Out.Add(u"<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;");
    // The clip takes the size from the file, so it must be written before crop() enlarges width
    // and height for the picture.
    if (width != 0) Out.Add(u"width:").Add(width).Add(u"px;");
    if (height != 0) Out.Add(u"height:").Add(height).Add(u"px;");
    Out.Add(u"\">");
    // A kept share of nothing or less crops nothing on that axis.
    const auto crop = [](int& Size, int& Start, double Before, double After) {
      const double kept = 100 - Before - After;
      if (kept <= 0) return;
      // Example: a size of 300 with 25 percent cut on both ends keeps 50, so the whole is 600.
      // Each cut is 150, the size becomes 300 + 300 = 600 and the start moves from 0 to -150,
      // which leaves the middle 300 in the clip.
      const double whole = Size * 100 / kept;
      const double cropBefore = Before * whole / 100, cropAfter = After * whole / 100;
      Size = RoundPx(Size + std::lround(ClampPx(cropBefore + cropAfter)));
      Start = RoundPx(Start - std::lround(ClampPx(cropBefore)));
    };
    crop(width, left, l, rr);
    crop(height, top, t, b);
  }
  const int rotation = Rotation();
  Out.Add(u"<img style=\"").Add(rotation != 0 ? u"position: absolute;" : u"position: relative;");
  Out.Add(u"left: ").Add(left).Add(u"px; top: ").Add(top).Add(u"px; width: ").Add(width).Add(u"px; height:");
  Out.Add(height).Add(u"px;");
  const bool flipH = FlipHorizontal(), flipV = FlipVertical();
  if (flipH && flipV) {
    Out.Add(u"transform: scale(-1, -1);");
  } else if (flipH) {
    Out.Add(u"transform: scale(-1, 1);");
  } else if (flipV) {
    Out.Add(u"transform: scale(1, -1);");
  } else if (Inside(rotation, 270) || Inside(rotation, -90)) {
    // Read from right to left, this moves the picture's centre to the origin, turns it there and
    // moves it to the centre of the box with exchanged sides. A 200 by 100 picture has its centre
    // at 100, 50 and ends with it at 50, 100, within the 100 by 200 box the drawing node wrote.
    Out.Add(u"transform-origin: 0 0; transform: translate(")
        .Add(RoundPx(height / 2.0))
        .Add(u"px, ")
        .Add(RoundPx(width / 2.0))
        .Add(u"px) rotate(")
        .Add(rotation)
        .Add(u"deg) translate(")
        .Add(RoundPx(-width / 2.0))
        .Add(u"px, ")
        .Add(RoundPx(-height / 2.0))
        .Add(u"px);");
  } else if (rotation != 0) {
    // Other angles turn about the picture's own centre, which stays in place.
    Out.Add(u"transform: rotate(").Add(rotation).Add(u"deg);transform-origin: 50% 50%;");
  }
  if (stroke.Visible()) Out.Add(u"border: ").Add(EscapeXMLChars(stroke.CSS())).Add(u";");
  Out.Add(u"\" loading=\"lazy\" src=\"");
  if (document->EmbedImages) {
    const RawByteString base64 = RawToBase64(bytes);
    // The type comes from PictureFormat, which is given the bytes as well as the path. Base64 is
    // plain ASCII, so copying it byte by byte into the wider string is exact.
    Out.Add(u"data:image/")
        .Add(EscapeXMLChars(PictureFormat(bytes, path)))
        .Add(u";base64,")
        .Add(String(base64.begin(), base64.end()));
  } else {
    // The picture stays outside the page, which refers to it by the prefix and its path in the
    // package; the importer's GetImage takes such a path.
    Out.Add(EscapeXMLChars(document->ImagePrefix + path));
  }
  Out.Add(u"\">");
  if (cropped) Out.Add(u"</div>");
}

// A node's class is picked by its tag when it is created, so the table must hold these entries
// before a document is parsed with it. The casts in TDOCXAlternateNode and the AsHTML overrides
// above depend on that.
void RegisterDOCXDrawingClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"mc:AlternateContent", &CreateNodeOf<TDOCXAlternateNode>);
  Table.RegisterElementClass(u"w:drawing", &CreateNodeOf<TDOCXDrawingNode>);
  Table.RegisterElementClass(u"wps:wsp", &CreateNodeOf<TDOCXWordShapeNode>);
  Table.RegisterElementClass(u"pic:pic", &CreateNodeOf<TDOCXPicNode>);
}

}  // namespace html
