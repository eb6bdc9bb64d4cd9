// A DrawingML shape as a positioned div: its box and transform, its
// geometry (CSS box, line, or svg), its text box and picture; groups as
// nested divs; graphic frames with tables, diagrams, charts and objects.
#include <cmath>

#include "Common/xUnicode.h"
#include "html/canvas/htMatrix.h"
#include "import/base/htOfficeColors.h"
#include "import/drawings/htDrawingHTML.h"
#include "import/drawings/htMSOShape.h"
#include "import/drawings/htOOShape.h"

namespace html {

namespace {

// Placeholder chains are slide, layout, master; the bound ends any loop.
constexpr int kMaxPlaceholderHops = 8;

// Rounds to the nearest int, halves away from zero, and clamps to plus or minus 2147483647, so
// that a huge coordinate can't overflow the cast.
int Round(double Value)
{
  // The negated comparison is also true for NaN, which therefore comes out as -2147483647 instead
  // of reaching lround.
  if (!(Value > -2147483647.0)) return -2147483647;
  if (!(Value < 2147483647.0)) return 2147483647;
  return static_cast<int>(std::lround(Value));
}

// Reads a position and a size, in EMU, into a rectangle of edges, so cx and cy are added to the
// offset: x 100 with cx 50 gives Left 100 and Right 150. The child names are parameters because a
// group keeps two such pairs, its own box and its members' coordinate space.
TMSORect ReadOffsetExtent(const THtXMLNode* Transform, StringView Offset, StringView Extent)
{
  TMSORect rect;
  if (!Transform) return rect;
  if (const THtXMLNode* off = Transform->NodebyName(Offset)) {
    rect.Left = off->GetAttrI(u"x", 0);
    rect.Top = off->GetAttrI(u"y", 0);
  }
  // The far edges start at the near ones, so a missing extent leaves a box of zero size at the
  // offset.
  rect.Right = rect.Left;
  rect.Bottom = rect.Top;
  if (const THtXMLNode* ext = Transform->NodebyName(Extent)) {
    rect.Right += ext->GetAttrI(u"cx", 0);
    rect.Bottom += ext->GetAttrI(u"cy", 0);
  }
  return rect;
}

TRectF ToPixels(const TMSORect& Rect)
{
  return {EMUToPixelsF(Rect.Left), EMUToPixelsF(Rect.Top), EMUToPixelsF(Rect.Right), EMUToPixelsF(Rect.Bottom)};
}

// MapToGroup divides by both of these sizes, so a group that fails this test must not be used for
// scaling.
bool HasChildExtent(const TMSOShape& Group)
{
  return Group.ChildRect.Width() != 0 && Group.ChildRect.Height() != 0;
}

}  // namespace

TMSOShape::~TMSOShape() = default;

// Yields empty markup, so a caller that appends the result to Out adds nothing.
String TMSOShape::PictureToHTML(const THtXMLNode&, const TOORelations*, StringView, int, int)
{
  return {};
}

String TMSOShape::DiagramToHTML(StringView, int, int, int, int)
{
  return {};
}

bool TMSOShape::HasCustomGeometry() const
{
  return Node && FindDescendant(*Node, u"a:custGeom");
}

// Converts a rectangle from the units of the parent's members to an offset within the parent's
// div, changing it in place. It reads GroupRect and ChildRect of the ancestors, so GroupToHTML
// must have filled those before a member is placed. A shape without a parent, or whose parent has
// no child extent, keeps its coordinates.
void TMSOShape::MapToGroup(TMSORect& Rect) const
{
  // Each level maps into its group's box: (v - child origin) x scale. The
  // enclosing groups then only scale, since the box's own offset cancels.
  const TMSOShape* group = Parent;
  if (!group || !HasChildExtent(*group)) return;
  // With a group 200 wide and a child space 400 wide that starts at 100, the scale is 0.5 and a
  // member at 300 lands at (300 - 100) x 0.5 = 100. If the next group out doubles its members, the
  // scale becomes 1 and the result 200.
  double sx = group->GroupRect.Width() / group->ChildRect.Width();
  double sy = group->GroupRect.Height() / group->ChildRect.Height();
  const double left = group->ChildRect.Left, top = group->ChildRect.Top;
  int depth = 0;
  // The depth limit ends the walk even if the parent links form a loop. A group without a child
  // extent counts as scale 1 and the walk goes on past it.
  for (const TMSOShape* outer = group->Parent; outer && depth < kMaxRenderDepth; outer = outer->Parent, ++depth) {
    if (!HasChildExtent(*outer)) continue;
    sx *= outer->GroupRect.Width() / outer->ChildRect.Width();
    sy *= outer->GroupRect.Height() / outer->ChildRect.Height();
  }
  Rect = {(Rect.Left - left) * sx, (Rect.Top - top) * sy, (Rect.Right - left) * sx, (Rect.Bottom - top) * sy};
}

// The result is in pixels and relative to the enclosing group's div, since the mapping is done in
// EMU before the conversion.
TRectF TMSOShape::ReadTransform(const THtXMLNode* Transform) const
{
  TMSORect rect = ReadOffsetExtent(Transform, u"a:off", u"a:ext");
  MapToGroup(rect);
  return ToPixels(rect);
}

// Writes the shape as one div: position and transform first, then fill and line in the form the
// geometry needs, then the text box and any picture. With Rebase the shape is put at X, Y whatever
// its own offset; otherwise X and Y are added to that offset. Own decides whether the text is
// written, and userDrawn turns it on.
void TMSOShape::RenderHTML(bool Own, const TOORelations* Relations, TFastString& Out, double X, double Y, bool Rebase)
{
  const String p = Prefix();
  const THtXMLNode* presetNode = FindChild(p + u"spPr/a:prstGeom");
  const String preset = presetNode ? presetNode->GetAttribute(u"prst") : String();
  if (const THtXMLNode* nv = Node->NodebyName(p + u"nvSpPr/" + p + u"nvPr"); nv && nv->GetAttrB(u"userDrawn", false))
    Own = true;

  const THtXMLNode* transform = FindChild(p + u"spPr/a:xfrm");
  const bool flipH = transform && transform->GetAttrB(u"flipH", false);
  const bool flipV = transform && transform->GetAttrB(u"flipV", false);
  const int rot = transform ? transform->GetAttrI(u"rot", 0) : 0;
  const TRectF box = ReadTransform(transform);
  double width = box.Right - box.Left, height = box.Bottom - box.Top;
  double left = Rebase ? X : box.Left + X;
  double top = Rebase ? Y : box.Top + Y;

  TRectF crop;
  if (const THtXMLNode* source = FindDescendant(*Node, u"a:srcRect")) {
    crop = {static_cast<float>(source->GetAttrF(u"l", 0)), static_cast<float>(source->GetAttrF(u"t", 0)),
            static_cast<float>(source->GetAttrF(u"r", 0)), static_cast<float>(source->GetAttrF(u"b", 0))};
  }
  const TMSOLine line = GetLine();
  const THtXMLNode* customGeometry = FindChild(p + u"spPr/a:custGeom");
  // A CSS border by default lies outside the content box, so moving the box by half the line width
  // centres the border on the outline: with a 4 px line, a box at 100 starts at 98 and its border
  // covers 98 to 102. Custom geometry stays at its exact offset.
  if (!customGeometry) {
    left -= line.Width / 2;
    top -= line.Width / 2;
  }
  Out.Add(u"<div class=\"shape\" style=\"position: absolute; width: ")
      .Add(Decimals2(width))
      .Add(u"px; height:")
      .Add(Decimals2(height))
      .Add(u"px;");

  THtMatrixData matrix;
  matrix.Init(1, 0, 0, 1, static_cast<float>(left), static_cast<float>(top));
  if (rot != 0) {
    THtMatrixData rotation;
    // DrawingML angles are in 60000ths of a degree: 5400000 becomes 90.
    rotation.CreateRotation(static_cast<float>(rot / 60000));
    matrix.Multiply(rotation);
  }
  if (flipH || flipV) {
    THtMatrixData flip;
    flip.Init(flipH ? -1 : 1, 0, 0, flipV ? -1 : 1, 0, 0);
    matrix.Multiply(flip);
  }
  matrix.UpdateFlags();
  // A shape that is only moved uses plain left and top. Otherwise the matrix carries the offset as
  // its translation, so left and top must be 0 or the offset would count twice.
  if (matrix.Flags == mfIdentity || matrix.Flags == mfTranslation) {
    Out.Add(u"left:").Add(Decimals2(left)).Add(u"px;top:").Add(Decimals2(top)).Add(u"px;");
  } else {
    Out.Add(u"left:0px;top:0px;transform:").Add(matrix.AsString(true)).Add(u";");
    // A flip without rotation keeps the default origin, the centre of the box, and so mirrors the
    // shape in place.
    if (rot != 0) Out.Add(u"transform-origin:0 0;");
  }

  // A shape without a preset name counts as svg too. The flag is passed to the fill helpers, so it
  // has to be settled before the fill is read.
  const bool svg = customGeometry || (preset != u"rect" && preset != u"line" && preset != u"ellipse");
  const bool noFill = Node->NodebyName(p + u"spPr/a:noFill");
  String fill;
  // An explicit noFill on the shape itself outranks the fills below. Otherwise a gradient is
  // preferred to a solid fill, and the style's fill reference is the last resort.
  if (!noFill) {
    if (const THtXMLNode* gradient = FindChild(p + u"spPr/a:gradFill"))
      fill = GradientToCSS(*gradient, svg);
    else if (const THtXMLNode* solid = FindChild(p + u"spPr/a:solidFill"))
      fill = FillColor(*solid, svg);
    else if (const THtXMLNode* reference = Node->NodebyName(p + u"style/a:fillRef"))
      fill = FillColor(*reference, svg);
  }
  if (const THtXMLNode* shadow = FindChild(p + u"spPr/a:effectLst/a:outerShdw"))
    Out.Add(u"box-shadow: ").Add(ShadowToCSS(*shadow)).Add(u";");
  if (const THtXMLNode* font = FindChild(p + u"style/a:fontRef"))
    Out.Add(u"color:").Add(GetColor(font, {}, false)).Add(u";");

  const TRectF geometryBox{0, 0, static_cast<float>(width), static_cast<float>(height)};
  // Custom and preset geometry share this call, so both get the same box, line, crop and
  // document-wide pattern counter.
  const auto renderGeometry = [&](TOOShape& geometry, StringView shapeFill) {
    Out.Add(geometry.RenderSVG(geometryBox, shapeFill, line.DashCode, {}, {}, crop, Document().PatternCounter,
                               line.WidthText, line.Color));
  };
  // The div's style attribute is still open at this point. Every branch has to close it before it
  // writes content, and any further CSS must be added before that.
  if (customGeometry) {
    Out.Add(u"\">");
    if (const THtXMLNode* gradient = FindChild(p + u"spPr/a:gradFill")) fill = GradientToSVG(*gradient);
    TOOShape geometry(customGeometry->Code(), u"a:");
    renderGeometry(geometry, fill);
  } else if (preset == u"ellipse" || preset == u"rect") {
    if (!fill.empty()) Out.Add(u"background: ").Add(fill).Add(u";");
    // An empty colour means no line, so no border is written. Dash code 1 gives a dashed border
    // and other codes a solid one.
    if (!line.Color.empty())
      Out.Add(u"border: ")
          .Add(line.DashCode == 1 ? u"dashed " : u"solid ")
          .Add(line.Color)
          .Add(u" ")
          .Add(line.WidthText)
          .Add(u";");
    Out.Add(preset == u"ellipse" ? u"border-radius: 50%; overflow: hidden;\">" : u"\">");
  } else {
    Out.Add(u"\">");
    // A definition is looked up just for a non-empty preset name, which implies that presetNode
    // exists; the use of presetNode further down depends on this. A preset that is neither a line
    // nor in the library draws no geometry but still gets its text and picture.
    const THtXMLNode* definition = preset.empty() ? nullptr : TOOShapeLibrary::GetShapeLibrary().ShapeByName(preset);
    if (preset == u"line") {
      Out.Add(u"<svg style=\"position:absolute;height:")
          .Add(Decimals2(std::max(height, line.Width)))
          .Add(u";width:")
          .Add(Decimals2(std::max(width, line.Width)))
          .Add(u"\"><path ");
      if (!line.Color.empty())
        Out.Add(u"stroke=\"").Add(line.Color).Add(u"\" stroke-width=\"").Add(Decimals2(line.Width)).Add(u"\"");
      if (line.DashCode == 1) Out.Add(u" stroke-dasharray=\"8\" ");
      // The path runs from the top left to the bottom right corner, so a width of 50 and a height
      // of 0 give a horizontal line. A rising line comes from the flip in the div's transform, not
      // from the path.
      Out.Add(u" d=\"M0 0 l ").Add(Decimals2(width)).Add(u" ").Add(Decimals2(height)).Add(u"\"/></svg>");
    } else if (definition) {
      // The fill is settled by overwriting, so the order matters: solid or style colour, then
      // gradient, then noFill clears it, and last a picture replaces whatever is left. A picture
      // thus shows even with noFill.
      String shapeFill;
      if (const THtXMLNode* solid = FindChild(p + u"spPr/a:solidFill"))
        shapeFill = FillColor(*solid, svg);
      else if (const THtXMLNode* reference = FindChild(p + u"style/a:fillRef"))
        shapeFill = FillColor(*reference, svg);
      if (const THtXMLNode* gradient = FindChild(p + u"spPr/a:gradFill")) shapeFill = GradientToSVG(*gradient);
      if (noFill) shapeFill.clear();
      // FindChild gets the address of this copy and can point it at other relations, against which
      // the picture's id must then be resolved; Relations itself stays as it is for the text box.
      const TOORelations* pictureRelations = Relations;
      if (const THtXMLNode* blip = FindChild(p + u"blipFill/a:blip", &pictureRelations)) {
        const String source = FirstImageSource(PictureToHTML(*blip, pictureRelations, {}, Round(height), Round(width)));
        if (!source.empty()) shapeFill = source;
      }
      TOOShape geometry(definition->Code(), {});
      // The shape's own adjust values have to be set before the geometry is rendered.
      geometry.AdjustList = presetNode->NodebyName(u"a:avLst");
      renderGeometry(geometry, shapeFill);
      // Text goes into the geometry's own text rectangle, not the whole box, and that is read
      // after the render.
      const TRectF text = geometry.TextRect;
      TextBoxToHTML(text, Own, Relations, Out);
      // This branch closes the div itself and returns, because its picture has already served as
      // the fill and must not be added again below.
      Out.Add(u"</div>\r\n");
      return;
    }
  }
  TextBoxToHTML(geometryBox, Own, Relations, Out);
  const TOORelations* pictureRelations = Relations;
  const THtXMLNode* pictureFill = FindChild(p + u"spPr/a:blipFill", &pictureRelations);
  // A picture used as a shape's fill is preferred; the blipFill directly under the node, as
  // picture elements have it, is the fallback.
  if (!pictureFill) pictureFill = FindChild(p + u"blipFill", &pictureRelations);
  if (const THtXMLNode* blip = pictureFill ? pictureFill->NodebyName(u"a:blip") : nullptr)
    Out.Add(PictureToHTML(*blip, pictureRelations, {}, Round(height), Round(width)));
  Out.Add(u"</div>\r\n");
}

// Writes the text container as a flex column, so that justify-content places the text vertically.
// The container is written even when Own is false or there is no text body; it is then empty.
void TMSOShape::TextBoxToHTML(const TRectF& Rect, bool Own, const TOORelations* Relations, TFastString& Out)
{
  const String p = Prefix();
  TCSSStyleSet style;
  const TMSOShape* shape = this;
  // Goes from the shape outwards through its placeholder parents, with the defaults merged last.
  // This order relies on Merge keeping values that are already set, so that the nearest shape
  // wins. A shape without body properties is skipped but still uses up a hop.
  for (int hop = 0; shape && hop < kMaxPlaceholderHops; ++hop, shape = shape->PlaceholderParent) {
    const THtXMLNode* body = shape->Node ? shape->Node->NodebyName(p + u"txBody/a:bodyPr") : nullptr;
    if (!body) continue;
    TCSSStyleSet own;
    BodyPropertiesToCSS(own, *body);
    style.Merge(own);
  }
  TCSSStyleSet defaults;
  for (const char16_t* side : {u"padding-left", u"padding-right", u"padding-top", u"padding-bottom"})
    defaults.SetValue(side, u"5px");
  defaults.SetValue(u"justify-content", u"flex-start");
  style.Merge(defaults);
  // The paddings are read after the merge, so they may come from a placeholder or the defaults.
  // With 5 px on both sides, a rectangle from 0 to 100 gives left 5 and width 90.
  const double left = Rect.Left + style.GetPx(u"padding-left");
  const double right = Rect.Right - style.GetPx(u"padding-right");
  Out.Add(u"<div style=\"position:absolute;display:flex;flex-direction:column;left:")
      .Add(Round(left))
      .Add(u"px;top:")
      .Add(Round(Rect.Top))
      .Add(u"px;width:")
      .Add(Round(right - left))
      .Add(u"px;height:")
      .Add(Round(Rect.Bottom - Rect.Top))
      .Add(u"px;")
      .Add(style.AsString())
      .Add(u"\">");
  const THtXMLNode* body = Node->NodebyName(p + u"txBody");
  if (Own && body) ParagraphsToHTML(*body, Relations, Out, nullptr);
  Out.Add(u"</div>");
}

// Writes the group as a div and its members inside it. Both rectangles must be stored before the
// loop over the members, since each member's MapToGroup reads them through Parent.
void TMSOShape::GroupToHTML(bool Own, const TOORelations* Relations, TFastString& Out, int Depth)
{
  const String p = Prefix();
  IsGroup = true;
  const THtXMLNode* transform = FindChild(p + u"grpSpPr/a:xfrm");
  GroupRect = ReadOffsetExtent(transform, u"a:off", u"a:ext");
  ChildRect = ReadOffsetExtent(transform, u"a:chOff", u"a:chExt");
  const bool flipH = transform && transform->GetAttrB(u"flipH", false);
  const bool flipV = transform && transform->GetAttrB(u"flipV", false);
  const int rot = transform ? transform->GetAttrI(u"rot", 0) : 0;
  // A copy is mapped because GroupRect has to stay in the enclosing group's units: members
  // multiply in the outer scales themselves, and a mapped GroupRect would apply those twice.
  TMSORect mapped = GroupRect;
  MapToGroup(mapped);
  const TRectF box = ToPixels(mapped);
  Out.Add(u"<div class=\"groupshape\" style=\"position: absolute; left: ")
      .Add(Round(box.Left))
      .Add(u"px; top:")
      .Add(Round(box.Top))
      .Add(u"px;width:")
      .Add(Round(box.Right - box.Left))
      .Add(u"px;height:")
      .Add(Round(box.Bottom - box.Top))
      .Add(u"px;");
  if (flipH && flipV)
    Out.Add(u"transform: scale(-1, -1);");
  else if (flipH)
    Out.Add(u"transform: scale(-1, 1);");
  else if (flipV)
    Out.Add(u"transform: scale(1, -1);");
  else if (rot != 0)
    Out.Add(u"transform: rotate(").Add(rot / 60000).Add(u"deg); transform-origin: 50% 50%;");
  Out.Add(u"\">");
  for (const auto& member : Members) {
    if (!member->Node) continue;
    const String& tag = member->Node->Tag();
    // Members write their own text regardless of this group's Own, which is handed on to nested
    // groups unchanged. Nesting stops at kMaxRenderDepth, which bounds the recursion.
    if (tag == p + u"sp" || tag == p + u"pic" || tag == p + u"cxnSp")
      member->RenderHTML(true, Relations, Out);
    else if (tag == p + u"grpSp" && Depth < kMaxRenderDepth)
      member->GroupToHTML(Own, Relations, Out, Depth + 1);
  }
  Out.Add(u"</div>");
}

// Tries the possible contents in turn and writes the first that is found. The order matters for
// embedded objects: the fallback preview picture is tested before the object itself.
void TMSOShape::GraphicFrameToHTML(bool, const TOORelations* Relations, TFastString& Out)
{
  const String p = Prefix();
  const TRectF box = ReadTransform(FindChild(p + u"xfrm"));
  const int left = Round(box.Left), top = Round(box.Top);
  const int width = Round(box.Right - box.Left), height = Round(box.Bottom - box.Top);
  // Starts as the caller's relations; FindChild can redirect it to those that belong to the node
  // it finds, and the ids below are looked up there.
  const TOORelations* found = Relations;
  if (const THtXMLNode* table = FindChild(u"a:graphic/a:graphicData/a:tbl")) {
    TableToHTML(*table, Relations, Out, left, top, width, height);
  } else if (FindChild(u"a:graphic/a:graphicData/dgm:relIds", &found)) {
    // The drawing is found by its relationship type, not through the ids in relIds. The first
    // match is used, and without one nothing is written.
    for (int i = 0; found && i < found->GetCount(); ++i) {
      const THtXMLNode& relation = *found->GetNode(i);
      if (relation.GetAttribute(u"Type").find(u"diagramDrawing") == String::npos) continue;
      Out.Add(DiagramToHTML(AfterFirstSlash(relation.GetAttribute(u"Target")), left, height, width, top));
      break;
    }
  } else if (const THtXMLNode* chart = FindChild(u"a:graphic/a:graphicData/c:chart", &found)) {
    // If the chart's part can't be resolved, the name stays empty and the positioned div is
    // written without content.
    const String part = found ? found->GetFileName(chart->GetAttribute(u"r:id")) : String();
    Out.Add(u"<div style=\"position: absolute; left: ")
        .Add(Decimals2(box.Left))
        .Add(u"px; top: ")
        .Add(Decimals2(box.Top))
        .Add(u"px; width: ")
        .Add(Decimals2(box.Right - box.Left))
        .Add(u"px; height: ")
        .Add(Decimals2(box.Bottom - box.Top))
        .Add(u"px;\">")
        .Add(part.empty() ? String() : Document().ChartHTML(part, width, height))
        .Add(u"</div>");
  } else if (const THtXMLNode* blip = FindChild(
                 u"a:graphic/a:graphicData/mc:AlternateContent/mc:Fallback/p:oleObj/p:pic/p:blipFill/a:blip", &found)) {
    String style = u"left: " + Decimals2(box.Left) + u"px; top: " + Decimals2(box.Top) + u"px;";
    // Two steps up from the blip, past blipFill, is the picture element, whose solid fill becomes
    // the background behind the image.
    const THtXMLNode* picture = blip->Parent() ? blip->Parent()->Parent() : nullptr;
    if (const THtXMLNode* solid = picture ? picture->NodebyName(u"p:spPr/a:solidFill") : nullptr) {
      const String color = GetColor(solid, {}, false);
      if (!color.empty()) style += u"background: " + color + u";";
    }
    // PictureToHTML takes the height before the width, whereas the chart and object calls take the
    // width first.
    Out.Add(PictureToHTML(*blip, found, style, height, width));
  } else if (const THtXMLNode* object = FindChild(u"a:graphic/a:graphicData/p:oleObj", &found)) {
    const String style = u"position:absolute;left:" + Decimals2(box.Left) + u"px;top:" + Decimals2(box.Top) + u"px;";
    const String file = found ? found->GetFileName(object->GetAttribute(u"r:id")) : String();
    // An object whose file name can't be resolved leaves no markup at all, unlike a chart.
    if (!file.empty()) Out.Add(Document().OLEObjectToHTML(file, width, height, style));
  }
}

}  // namespace html
