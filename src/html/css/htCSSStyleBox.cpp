// The box getters of the computed style: margins, paddings, borders, corner
// radii, outline, sizes and offsets, border spacing and columns.
#include <algorithm>
#include <array>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSToken.h"

namespace html {

namespace {

// A border or outline width as painted: 0..kMaxLineWidthPx, NaN as 0.
float ClampedLineWidth(float px)
{
  return px > 0 ? std::min(px, kMaxLineWidthPx) : 0;
}

// The property ids of one side of the box.
struct TSideProps {
  TCSSProperty Shorthand;
  TCSSProperty Width;
  TCSSProperty Style;
  TCSSProperty Color;
  TCSSProperty Margin;
  TCSSProperty Padding;
};

// Indexed by side: 0 top, 1 right, 2 bottom, 3 left. The columns of kPick, the side numbers given
// to NodeBorderWidth and NodePadding, and Margin's test for odd sides rely on the same order, so
// it cannot be changed here alone.
constexpr std::array<TSideProps, 4> kSides = {{
    {cspBorderTop, cspBorderTopWidth, cspBorderTopStyle, cspBorderTopColor, cspMarginTop, cspPaddingTop},
    {cspBorderRight, cspBorderRightWidth, cspBorderRightStyle, cspBorderRightColor, cspMarginRight, cspPaddingRight},
    {cspBorderBottom, cspBorderBottomWidth, cspBorderBottomStyle, cspBorderBottomColor, cspMarginBottom,
     cspPaddingBottom},
    {cspBorderLeft, cspBorderLeftWidth, cspBorderLeftStyle, cspBorderLeftColor, cspMarginLeft, cspPaddingLeft},
}};

constexpr std::array<TCSSProperty, 4> kCorners = {cspBorderTopLeftradius, cspBorderTopRightRadius,
                                                  cspBorderBottomRightRadius, cspBorderBottomLeftRadius};

bool IsIdent(const TCSSToken& t, StringView name)
{
  return t.CType == ctIdent && qvx::SameTextAscii(t.Name, name);
}

bool IsLength(const TCSSToken& t)
{
  return t.CType == ctNumber || t.CType == ctPercentage || t.CType == ctDimension;
}

bool IsWidthKeyword(const TCSSToken& t)
{
  return IsIdent(t, u"thin") || IsIdent(t, u"medium") || IsIdent(t, u"thick");
}

// Writes style only on success, so a caller's preset value, such as lsNone, survives tokens that
// are not line styles.
bool ReadLineStyle(const TCSSToken& t, TLineStyle& style)
{
  int ordinal = 0;
  if (t.CType != ctIdent || !TryCSSKeyword(TCSSEnumTraits<TLineStyle>::Info, u"ls", t.Name, ordinal)) return false;
  style = static_cast<TLineStyle>(ordinal);
  return true;
}

// The first line-style keyword of a shorthand.
bool FindLineStyle(const TCSSTokens& tokens, TLineStyle& style)
{
  return std::ranges::any_of(tokens, [&](const TCSSToken& t) { return ReadLineStyle(t, style); });
}

// The item of a one-to-four value list for the side: one value for all sides,
// two for top and bottom then right and left, three for top, right and left,
// bottom.
std::size_t SideItem(const TCSSTokens& tokens, int side)
{
  static constexpr std::array<std::array<std::size_t, 4>, 4> kPick = {
      {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
  std::array<std::size_t, 4> starts{};
  std::size_t count = 0;
  // Starts of items are recorded, since one item may span several tokens; items after the fourth
  // are ignored. For "1px 2px 3px" and the left side, kPick[2][3] is 1, so the result is the start
  // of 2px. An empty list gives 0, so a caller that indexes the tokens must rule it out first.
  for (std::size_t i = 0; i < tokens.size() && count < 4; i = CSSItemEnd(tokens, i)) starts[count++] = i;
  return count == 0 ? 0 : starts[kPick[count - 1][side]];
}

// A border or outline shorthand's width: "none" gives none, the first width
// keyword, number or dimension is decoded; colours and styles are passed over.
bool ScanShorthandWidth(const TCSSTokens& tokens, TMeasure& m)
{
  TCSSTokenSequence cursor;
  cursor.Init(tokens);
  for (; !cursor.Eof(); cursor.Index = CSSItemEnd(tokens, cursor.Index)) {
    const TCSSToken& t = *cursor.T();
    // "none" ends the scan with m untouched, but only when it comes before a width: "2px none"
    // still yields 2px, which BorderWidth then sets to 0 because of the line style.
    if (IsIdent(t, u"none")) return false;
    if (IsWidthKeyword(t) || t.CType == ctNumber || t.CType == ctDimension) {
      m.Decode(cursor);
      return true;
    }
  }
  return false;
}

// A border or outline shorthand's colour: the first keyword that is no line
// style and names a colour, or the first hash or colour function.
bool ScanShorthandColor(const TCSSTokens& tokens, std::uint32_t& color)
{
  TCSSTokenSequence cursor;
  cursor.Init(tokens);
  for (; !cursor.Eof(); cursor.Index = CSSItemEnd(tokens, cursor.Index)) {
    const TCSSToken& t = *cursor.T();
    TLineStyle style;
    std::uint32_t read = 0;
    // Line styles are ruled out before a keyword is tried as a colour, and a keyword that reads as
    // 0 is passed over; a hash or function is accepted with any value, 0 included. Without a
    // match, color keeps the default the caller put there.
    if (t.CType == ctIdent && !ReadLineStyle(t, style) && cursor.ReadColor(read) && read != 0) {
      color = read;
      return true;
    }
    if ((t.CType == ctHash || t.CType == ctFunction) && cursor.ReadColor(read)) {
      color = read;
      return true;
    }
  }
  return false;
}

const float* ContainerInnerHeight(const IStyledElement* element)
{
  const IStyledElement* container = element ? element->Container() : nullptr;
  return container ? container->InnerHeight() : nullptr;
}

const float* RootInnerWidth(const IStyledElement& element)
{
  const IStyledElement* root = &element;
  while (root->ParentElement()) root = root->ParentElement();
  return root->InnerWidth();
}

// Lengths resolved against temporary bases must not keep them.
void ResolveToPx(TMeasure& m)
{
  // A relative length is turned into pixels while its base can still be read; only then may Parent
  // be dropped, which lets the measure outlive that base.
  if (m.Relative()) m.SetPx(m.GetPx());
  m.Parent = nullptr;
}

}  // namespace

bool TBaseElementStyle::HasAnyProp(std::initializer_list<TCSSProperty> ids) const
{
  return std::ranges::any_of(ids, [this](TCSSProperty id) { return HasProp(id); });
}

const TCSSValue* TBaseElementStyle::FirstOwnProp(std::initializer_list<TCSSProperty> ids) const
{
  // The order of FProps decides, not the order of ids. Callers pass a shorthand together with its
  // longhand, so that whichever stands earlier in FProps takes effect. A returned value has a
  // Prop, so callers read Prop->Id unchecked, but they must still test for nil, even after
  // HasAnyProp succeeded.
  for (const TCSSValue* value : FProps)
    if (value->Prop && std::ranges::find(ids, value->Prop->Id) != ids.end()) return value;
  return nullptr;
}

TMeasure TBaseElementStyle::GetSideWidth(int side) const
{
  const TSideProps& p = kSides[side];
  TMeasure m;
  m.Init(this);
  const std::initializer_list<TCSSProperty> ids = {cspBorder, cspBorderWidth, p.Shorthand, p.Width};
  if (!HasAnyProp(ids)) return m;
  // A length from a transition takes precedence over the declaration. When neither supplies one, m
  // stays as Init left it; BorderWidth and BorderWidthPx take an auto width as 3 pixels.
  if (GetTransitionLength(cspBorderWidth, m) || GetTransitionLength(p.Width, m)) return m;
  const TCSSValue* value = FirstOwnProp(ids);
  if (!value || value->Tokens.empty()) return m;
  const TCSSProperty id = value->Prop->Id;
  if (id == cspBorderWidth || id == p.Width)
    DeclaredMeasure(*value, m);
  else
    ScanShorthandWidth(value->Tokens, m);
  return m;
}

TLineStyle TBaseElementStyle::GetSideLineStyle(int side) const
{
  const TSideProps& p = kSides[side];
  const std::initializer_list<TCSSProperty> ids = {cspBorder, cspBorderStyle, p.Style, p.Shorthand};
  // A declared style or shorthand shuts out the cell fallback below, so "border: none" on a table
  // cell removes the line that its table's border attribute would give. cspBorderWidth is not in
  // the list, because a width alone makes no line.
  if (HasAnyProp(ids)) {
    const TCSSValue* value = FirstOwnProp(ids);
    if (!value || value->Tokens.empty()) return lsNone;
    const TCSSProperty id = value->Prop->Id;
    TLineStyle style = lsNone;
    if (id == p.Style) return DeclaredEnum(value, lsNone);
    // Only this side's item counts: "solid dashed" gives dashed for right and left. If that item
    // is not a line style, the preset lsNone stays.
    if (id == cspBorderStyle) {
      ReadLineStyle(value->Tokens[SideItem(value->Tokens, side)], style);
      return style;
    }
    FindLineStyle(value->Tokens, style);
    return style;
  }
  // A table's border attribute gives its cells borders without any CSS.
  if (FDisplay == dsTableCell && FElement && FElement->NodeBorderWidth(side) != 0) return lsSolid;
  return lsNone;
}

std::uint32_t TBaseElementStyle::GetSideColor(int side) const
{
  const TSideProps& p = kSides[side];
  // Table cells go on without any declaration, because their border may come from the table's
  // attribute; they then get the element's default border colour.
  if (!HasAnyProp({cspBorder, cspBorderColor, p.Shorthand, p.Color, p.Style}) && FDisplay != dsTableCell) return 0;
  std::uint32_t color = 0;
  if (GetTransitionColor(cspBorderColor, color) || GetTransitionColor(p.Color, color)) return color;
  color = FElement ? FElement->DefaultBorderColor() : 0;
  const TCSSValue* value = FirstOwnProp({cspBorderColor, p.Color, cspBorder, p.Shorthand});
  if (!value || value->Tokens.empty()) return color;
  const TCSSProperty id = value->Prop->Id;
  if (id == cspBorderColor || id == p.Color) {
    // With "inherit" the default border colour stays in place, as it does for a shorthand that
    // names no colour, such as "1px solid".
    if (!value->Inherit) color = DeclaredColor(*value);
  } else {
    ScanShorthandColor(value->Tokens, color);
  }
  return color;
}

TMeasure TBaseElementStyle::BorderWidth(int side) const
{
  TMeasure m = GetSideWidth(side);
  // The style is tested first because a side without a line has width 0 whatever width is
  // declared; the comparison relies on the order of TLineStyle. In the last test m is replaced
  // only when clamping changes it, so an ordinary "2em" keeps its unit; NaN differs from its
  // clamped 0 and is replaced too.
  if (GetSideLineStyle(side) <= lsHidden)
    m.SetPx(0);
  else if (m.GetAuto())
    m.SetPx(3);
  else if (const float px = m.GetPx(); px != ClampedLineWidth(px))
    m.SetPx(ClampedLineWidth(px));
  return m;
}

float TBaseElementStyle::BorderWidthPx(int side) const
{
  const TSideProps& p = kSides[side];
  if (!GeneralProps.Has(cgBorder) || !HasAnyProp({cspBorder, cspBorderStyle, p.Style, p.Shorthand})) return 0;
  if (GetSideLineStyle(side) <= lsHidden) return 0;
  const TMeasure m = GetSideWidth(side);
  return m.GetAuto() ? 3 : ClampedLineWidth(m.GetPx());
}

TMeasure TBaseElementStyle::Margin(int side) const
{
  const TCSSProperty id = kSides[side].Margin;
  TMeasure m;
  GetMeasure(id, m, true, false, ContainerInnerWidth());
  if (!HasProp(id)) {
    m.Flags = {mfNotAuto, mfInitial};
    // Undeclared side margins are exactly 0 at once, so auto centring sees them.
    if (side % 2 == 1) m.Flags.Include(mfZero);
  }
  return m;
}

float TBaseElementStyle::MarginPx(int side) const
{
  const TCSSProperty id = kSides[side].Margin;
  return GeneralProps.Has(cgMargin) && HasProp(id) ? GetLengthPx(id) : 0;
}

TMeasure TBaseElementStyle::Padding(int side) const
{
  const TCSSProperty id = kSides[side].Padding;
  TMeasure m;
  m.Init(this);
  m.FMUnit = muPX;
  m.Flags = {mfNotAuto, mfInitial};
  // Parent points at the container's width and holds no copy, so a percentage is resolved when the
  // measure is read, and the measure must not be used after that storage is gone.
  m.Parent = ContainerInnerWidth();
  if (!HasAnyProp({id, cspPadding}) || GetTransitionLength(id, m)) return m;
  const TCSSValue* value = FirstOwnProp({id, cspPadding});
  if (!value || value->Tokens.empty()) return m;
  if (value->Prop->Id == id) {
    DeclaredMeasure(*value, m);
  } else {
    TCSSTokenSequence cursor;
    cursor.Init(value->Tokens, SideItem(value->Tokens, side));
    m.Decode(cursor);
  }
  m.Parent = ContainerInnerWidth();
  return m;
}

float TBaseElementStyle::PaddingPx(int side) const
{
  const TCSSProperty id = kSides[side].Padding;
  return GeneralProps.Has(cgPadding) && HasProp(id) ? GetLengthPx(id) : 0;
}

bool TBaseElementStyle::BorderPresent() const
{
  if (!GeneralProps.Has(cgBorder)) return false;
  // A rounded top left corner counts as a border even when no side has a line. Hidden sides count
  // as well, since the loop excludes only lsNone.
  if (HasProp(cspBorderTopLeftradius)) return true;
  for (int side = 0; side < 4; ++side)
    if (GetSideLineStyle(side) != lsNone) return true;
  return false;
}

bool TBaseElementStyle::BorderOneStyle() const
{
  if (!GeneralProps.Has(cgBorder)) return true;
  const TLineStyle style = GetSideLineStyle(0);
  const float width = BorderWidthPx(0);
  // Comparing the other sides with the top one is enough to prove all four equal. The widths are
  // the clamped pixels of BorderWidthPx, so sides declared differently, one with an auto width and
  // one with 3px, can still agree.
  for (int side = 1; side < 4; ++side)
    if (GetSideLineStyle(side) != style || BorderWidthPx(side) != width) return false;
  if (!HasAnyProp({cspBorderColor, cspBorderTopColor, cspBorderRightColor, cspBorderBottomColor, cspBorderLeftColor}))
    return true;
  const std::uint32_t color = GetSideColor(0);
  for (int side = 1; side < 4; ++side)
    if (GetSideColor(side) != color) return false;
  return true;
}

void TBaseElementStyle::BorderRadius(TMeasure& rx, TMeasure& ry) const
{
  rx.Init(this);
  rx.FMUnit = muPX;
  rx.Flags = {mfNotAuto, mfInitial};
  ry.Init(this);
  ry.Assign(rx);
  if (!HasAnyProp({cspBorderRadius, cspBorderTopLeftradius})) return;
  const float* base = nullptr;
  if (FElement) {
    const float* width = FElement->InnerWidth();
    const float* height = FElement->InnerHeight();
    // Both radii share one base, the longer inner side: in a box of 200 by 80, 10% is 20 pixels
    // for rx and ry alike.
    base = *width >= *height ? width : height;
  }
  rx.Parent = ry.Parent = base;
  if (GetTransitionLength(cspBorderRadius, rx) || GetTransitionLength(cspBorderTopLeftradius, rx)) {
    ry.Assign(rx);
    return;
  }
  const TCSSValue* value = FirstOwnProp({cspBorderRadius, cspBorderTopLeftradius});
  if (!value || value->Tokens.empty()) return;
  TCSSTokenSequence cursor;
  cursor.Init(value->Tokens);
  rx.Decode(cursor);
  rx.Parent = base;
  // A separate vertical radius is read when a slash directly follows the first radius: "10px /
  // 5px" gives rx 10 and ry 5, while "10px" alone gives 10 for both. If Next fails after the
  // slash, ry copies rx as well.
  cursor.Index = CSSItemEnd(value->Tokens, 0);
  if (value->Prop->Id == cspBorderRadius && !cursor.Eof() && cursor.T()->CType == ctSlash && cursor.Next()) {
    ry.Decode(cursor);
    ry.Parent = base;
  } else {
    ry.Assign(rx);
  }
}

void TBaseElementStyle::CornerRadius(int corner, TMeasure& rx, TMeasure& ry) const
{
  const TCSSProperty id = kCorners[corner];
  rx.Init(this);
  rx.FMUnit = muPX;
  rx.Flags = {mfNotAuto, mfInitial};
  ry.Init(this);
  ry.Assign(rx);
  if (!HasAnyProp({id, cspBorderRadius})) return;
  // The border box's width; the vertical radius copies the horizontal length,
  // its base included, so the height is never needed.
  const float boxWidth = !FElement ? 0
                                   : *FElement->InnerWidth() + FElement->NodePadding(1) + FElement->NodePadding(3) +
                                         FElement->NodeBorderWidth(1) + FElement->NodeBorderWidth(3);
  if (GetTransitionLength(cspBorderRadius, rx) || GetTransitionLength(id, rx)) {
    ry.Assign(rx);
    return;
  }
  // The heaviest declaration decides, as everywhere in the cascade.
  const TCSSValue* value = FirstOwnProp({id, cspBorderRadius});
  if (!value || value->Tokens.empty()) return;
  TCSSTokenSequence cursor;
  cursor.Init(value->Tokens);
  rx.Decode(cursor);
  // boxWidth lives in this call only, so both measures must go through ResolveToPx before
  // returning, or their Parent would dangle. With a content width of 100, padding of 10 and
  // borders of 2 on both sides, the box is 124 wide and 50% becomes 62 pixels. The copy into ry is
  // made before the conversion, while rx still has its unit and base.
  rx.Parent = &boxWidth;
  ry.Assign(rx);
  ResolveToPx(rx);
  ResolveToPx(ry);
}

void TBaseElementStyle::MaxBorderRadiusXY(float& rx, float& ry) const
{
  rx = ry = 0;
  if (!HasAnyProp({cspBorderRadius, cspBorderTopLeftradius, cspBorderTopRightRadius, cspBorderBottomRightRadius,
                   cspBorderBottomLeftRadius}))
    return;
  for (int corner = 0; corner < 4; ++corner) {
    TMeasure x;
    TMeasure y;
    CornerRadius(corner, x, y);
    rx = std::max(rx, x.GetPx());
    ry = std::max(ry, y.GetPx());
  }
}

int TBaseElementStyle::MaxBorderRadius() const
{
  float rx = 0;
  float ry = 0;
  MaxBorderRadiusXY(rx, ry);
  return static_cast<int>(std::lround(std::max(rx, ry)));
}

bool TBaseElementStyle::BorderOneRadius(float rx, float ry, float maxRadius) const
{
  const bool declared = HasAnyProp({cspBorderRadius, cspBorderTopLeftradius, cspBorderTopRightRadius,
                                    cspBorderBottomRightRadius, cspBorderBottomLeftRadius});
  if (rx == 0 && ry == 0 && !declared) return true;
  for (int corner = 0; corner < 4; ++corner) {
    TMeasure x;
    TMeasure y;
    CornerRadius(corner, x, y);
    // Corners are limited to maxRadius before the comparison, so rx and ry must come in already
    // limited: with maxRadius 50, a corner of 80 matches 50 but not 80. The tolerance of 0.1 pixel
    // keeps small rounding differences between resolved lengths from counting as different
    // corners.
    if (std::abs(std::min(x.GetPx(), maxRadius) - rx) > 0.1f || std::abs(std::min(y.GetPx(), maxRadius) - ry) > 0.1f)
      return false;
  }
  return true;
}

TLineStyle TBaseElementStyle::OutlineStyle() const
{
  const TCSSValue* value =
      HasAnyProp({cspOutline, cspOutlineStyle}) ? FirstOwnProp({cspOutline, cspOutlineStyle}) : nullptr;
  if (!value || value->Tokens.empty()) return lsNone;
  if (value->Prop->Id == cspOutlineStyle) return DeclaredEnum(value, lsNone);
  TLineStyle style = lsNone;
  FindLineStyle(value->Tokens, style);
  return style;
}

std::uint32_t TBaseElementStyle::OutlineColor() const
{
  if (!HasAnyProp({cspOutline, cspOutlineColor})) return 0;
  std::uint32_t color = 0;
  if (GetTransitionColor(cspOutlineColor, color)) return color;
  // Set before the declaration is read, because an outline shorthand that names no colour, or
  // "inherit", leaves this value in place.
  color = FElement ? FElement->DefaultBorderColor() : 0;
  const TCSSValue* value = FirstOwnProp({cspOutline, cspOutlineColor});
  if (!value || value->Tokens.empty()) return color;
  if (value->Prop->Id == cspOutlineColor) {
    if (!value->Inherit) color = DeclaredColor(*value);
  } else {
    ScanShorthandColor(value->Tokens, color);
  }
  return color;
}

float TBaseElementStyle::OutlineWidthPx() const
{
  if (!HasAnyProp({cspOutline, cspOutlineWidth})) return 0;
  float px = 0;
  if (GetTransitionValue(cspOutlineWidth, px)) return px;
  const TCSSValue* value = FirstOwnProp({cspOutline, cspOutlineWidth});
  if (!value || value->Tokens.empty()) return 0;
  TMeasure m;
  m.Init(this);
  if (value->Prop->Id == cspOutlineWidth)
    DeclaredMeasure(*value, m);
  else if (!ScanShorthandWidth(value->Tokens, m))
    return 0;
  return ClampedLineWidth(m.GetPx());
}

TMeasure TBaseElementStyle::Width() const
{
  const IStyledElement* parent = FElement ? FElement->ParentElement() : nullptr;
  // The root element has no parent to measure against, so its percentage width is of the viewport.
  const float* base = !FElement ? nullptr : parent ? ContainerInnerWidth() : FElement->ViewportWidthRef();
  TMeasure m;
  GetMeasure(cspWidth, m, true, false, base);
  return m;
}

TMeasure TBaseElementStyle::Height() const
{
  const float* base = nullptr;
  if (FElement) {
    if (!FElement->ParentElement() || FPosition == epFixed) {
      base = FElement->ViewportHeightRef();
    } else if (FDisplay == dsTableCell) {
      // A cell's percentage height is of its table, above the row (and group).
      const IStyledElement* container = FElement->Container();
      const IStyledElement* table = container ? container->Container() : nullptr;
      // The cell's container is its row, and the row's container is either the table or a row
      // group. A group is left by one more step, taken only if it has a container, so table does
      // not become nil here.
      if (table && table->Style()->FDisplay != dsTable && table->Container()) table = table->Container();
      base = table ? table->InnerHeight() : nullptr;
    } else {
      base = ContainerInnerHeight(FElement);
    }
  }
  return VerticalMeasure(cspHeight, base);
}

TMeasure TBaseElementStyle::VerticalMeasure(TCSSProperty id, const float* base) const
{
  TMeasure m;
  GetMeasure(id, m, true, false, base);
  // A percentage or calc() length can depend on the base, so the element is told which height was
  // used; other units, or a nil base, report nothing.
  if (FElement && m.Parent && (m.FMUnit == muPercent || m.Calc)) FElement->HeightBaseResolved(m.Parent);
  return m;
}

// A running element leaves the flow: its width limits are of the page.
const float* TBaseElementStyle::MinMaxWidthBase() const
{
  return FElement && FPosition == epRunning ? RootInnerWidth(*FElement) : ContainerInnerWidth();
}

TMeasure TBaseElementStyle::MinWidth() const
{
  TMeasure m;
  GetMeasure(cspMinWidth, m, true, false, MinMaxWidthBase());
  return m;
}

TMeasure TBaseElementStyle::MaxWidth() const
{
  TMeasure m;
  GetMeasure(cspMaxWidth, m, true, false, MinMaxWidthBase());
  return m;
}

TMeasure TBaseElementStyle::MinHeight() const
{
  return VerticalMeasure(cspMinHeight, ContainerInnerHeight(FElement));
}

TMeasure TBaseElementStyle::MaxHeight() const
{
  const IStyledElement* container = FElement ? FElement->Container() : nullptr;
  // The nearest container whose height is known, else the topmost.
  while (container && !container->HeightDefinite()) {
    const IStyledElement* next = container->Container();
    // A container that is its own container would loop forever. The break keeps the last one
    // reached, which then serves as the base even though its height is not definite.
    if (!next || next == container) break;
    container = next;
  }
  return VerticalMeasure(cspMaxHeight, container ? container->InnerHeight() : nullptr);
}

TMeasure TBaseElementStyle::Left() const
{
  TMeasure m;
  GetMeasure(cspLeft, m, true, false, ContainerInnerWidth());
  return m;
}

TMeasure TBaseElementStyle::Top() const
{
  return VerticalMeasure(cspTop, ContainerInnerHeight(FElement));
}

TMeasure TBaseElementStyle::Right() const
{
  TMeasure m;
  GetMeasure(cspRight, m, true, false, ContainerInnerWidth());
  return m;
}

TMeasure TBaseElementStyle::Bottom() const
{
  return VerticalMeasure(cspBottom, ContainerInnerHeight(FElement));
}

TBoxSizing TBaseElementStyle::BoxSizing() const
{
  const TCSSValue* value = HasProp(cspBoxSizing) ? GetOwnProp(cspBoxSizing) : nullptr;
  if (!value) return bsContentbox;
  if (value->Inherit) {
    // The parent is asked only for an explicit "inherit". The question then repeats upwards until
    // a style answers without inheriting, or there is no parent and the content box is used.
    const TBaseElementStyle* parent = ParentStyle();
    return parent ? parent->BoxSizing() : bsContentbox;
  }
  return DeclaredEnum(value, bsContentbox);
}

TMeasure TBaseElementStyle::BorderSpacingX() const
{
  TMeasure m;
  GetMeasure(cspBorderSpacing, m, true, false, FElement ? FElement->InnerWidth() : nullptr);
  return m;
}

TMeasure TBaseElementStyle::BorderSpacingY() const
{
  TMeasure m;
  m.Init(this);
  m.FMUnit = muPX;
  m.Flags = {mfInitial};
  const TCSSValue* value = HasProp(cspBorderSpacing) ? GetOwnProp(cspBorderSpacing) : nullptr;
  if (!value || value->Tokens.empty()) return m;
  TCSSTokenSequence cursor;
  cursor.Init(value->Tokens);
  const std::size_t second = CSSItemEnd(value->Tokens, 0);
  // The second length is the vertical spacing: "4px 8px" is decoded from its second item, while
  // "4px" leaves the cursor at the first, so one length serves both directions.
  if (second < value->Tokens.size() && IsLength(value->Tokens[second])) cursor.Index = second;
  m.Decode(cursor);
  m.Parent = FElement ? FElement->InnerHeight() : nullptr;
  return m;
}

TBorderCollapse TBaseElementStyle::BorderCollapse() const
{
  return NearestEnum(cspBorderCollapse, bcSeparate);
}

int TBaseElementStyle::ColumnCount() const
{
  float count = 0;
  // Written as !(count >= 1) so that NaN is refused along with 0, negative counts and fractions
  // below 1.
  if (!GetNumberProp(cspColumnCount, count, false, false) || !(count >= 1)) return 1;
  // The cap is applied before rounding, so a huge declared count cannot overflow the int.
  return static_cast<int>(std::lround(std::min(count, static_cast<float>(kMaxColumnCount))));
}

TMeasure TBaseElementStyle::ColumnGap() const
{
  TMeasure m;
  GetMeasure(cspColumnGap, m, true, false, FElement ? FElement->InnerWidth() : nullptr);
  // Without a declaration the gap is 1em, so it follows the font size and not the base passed to
  // GetMeasure.
  if (!HasProp(cspColumnGap)) {
    m.FMUnit = muEM;
    m.SetValue(1);
  }
  return m;
}

TMeasure TBaseElementStyle::ColumnWidth() const
{
  TMeasure m;
  GetMeasure(cspColumnWidth, m, true, false, FElement ? FElement->InnerWidth() : nullptr);
  return m;
}

TCSSColumnRule TBaseElementStyle::ColumnRule() const
{
  TCSSColumnRule rule;
  rule.Width.Init(this);
  rule.Width.Flags = {mfInitial};
  const TCSSValue* value = HasProp(cspColumnRule) ? GetOwnProp(cspColumnRule) : nullptr;
  if (!value) return rule;
  const TCSSTokens& tokens = value->Tokens;
  TCSSTokenSequence cursor;
  cursor.Init(tokens);
  for (; !cursor.Eof(); cursor.Index = CSSItemEnd(tokens, cursor.Index)) {
    const TCSSToken& t = *cursor.T();
    if (t.CType == ctComma) break;
    // Style and width keywords are identifiers too, so they are tried before the colour branch,
    // which would otherwise receive "solid" or "thin". The parts may come in any order, and a
    // repeated style or width overwrites the earlier one.
    if (ReadLineStyle(t, rule.Style)) continue;
    if (IsWidthKeyword(t) || IsLength(t)) {
      rule.Width.Decode(cursor);
      rule.Width.Parent = FElement ? FElement->InnerWidth() : nullptr;
    } else if (t.CType == ctIdent || t.CType == ctHash || t.CType == ctFunction) {
      cursor.ReadColor(rule.Color);
    }
  }
  return rule;
}

TMeasure TBaseElementStyle::TabInterval() const
{
  TMeasure m;
  GetMeasure(cspTabInterval, m, true, false, FElement ? FElement->InnerWidth() : nullptr);
  return m;
}

const TCSSValue* TBaseElementStyle::TabStops() const
{
  return HasProp(cspTabStops) ? GetOwnProp(cspTabStops) : nullptr;
}

TRect TBaseElementStyle::ScaleRect(const TRect& rect) const
{
  const double scale = PixelScale();
  // Edges are rounded, not sizes, so rectangles that share an edge still share it after scaling.
  // At a scale of 1.5, edges 1 and 3 become 2 and 5, since lround takes 1.5 and 4.5 away from
  // zero.
  const auto scaled = [scale](int x) { return static_cast<int>(std::lround(x * scale)); };
  return TRect{scaled(rect.Left), scaled(rect.Top), scaled(rect.Right), scaled(rect.Bottom)};
}

}  // namespace html
