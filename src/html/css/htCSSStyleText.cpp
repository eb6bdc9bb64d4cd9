// The text getters of the computed style: font size, line height, alignment,
// colours, flexible boxes, paging and the enumerated modes.
#include <algorithm>
#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSToken.h"
#include "html/css/htStyleLookup.h"

namespace html {

namespace {

// Serves both as the value of "normal" and as the floor that DeclaredLineHeight puts under
// unitless multipliers, so a change here moves both.
constexpr float kNormalLineHeight = 1.2f;

bool IsLength(const TCSSToken& t)
{
  return t.CType == ctNumber || t.CType == ctPercentage || t.CType == ctDimension;
}

// The index of the token after the first "/" of a font shorthand; the size
// when there is none.
std::size_t AfterSlash(const TCSSTokens& tokens)
{
  // With the slash at index 1 the answer is 2. A slash that ends the list gives the size as well,
  // so callers need a single bound check.
  const auto slash = std::ranges::find_if(tokens, [](const TCSSToken& t) { return t.CType == ctSlash; });
  return slash == tokens.end() ? tokens.size() : static_cast<std::size_t>(slash - tokens.begin()) + 1;
}

// A number property's own value; "inherit" is no number and answers the default.
float OwnNumber(const TBaseElementStyle& style, TCSSProperty id, float def)
{
  const TCSSValue* value = style.HasProp(id) ? style.GetOwnProp(id) : nullptr;
  return value && !value->Inherit && !value->Tokens.empty() ? value->Tokens.front().AsFloat : def;
}

// The line height one declaration read for the style gives, or false when it gives none and the
// next one is read.
bool DeclaredLineHeight(const TBaseElementStyle& style, const TCSSValue& value, bool atRoot, TMeasure& m)
{
  // Each refusal below returns before m is written, so LineHeight can pass the same m on to the
  // next declaration.
  const TCSSTokens& tokens = value.Tokens;
  if (tokens.empty()) return false;
  const bool standards = !style.FElement || !style.FElement->QuirksMode();
  if (value.Prop->Id == cspLineHeight) {
    // Refusing "inherit" sends LineHeight on to the next declaration and then to the ancestors,
    // which is how the value gets inherited.
    if (value.Inherit || value.Measure.Flags.Has(mfInherit)) return false;
    style.DeclaredMeasure(value, m);
    if (qvx::SameTextAscii(tokens.front().Name, u"normal")) {
      m.FValue = kNormalLineHeight;
      m.FMUnit = muNone;
    }
  } else {
    // A font shorthand gives a line height only behind its slash; without one it is passed over.
    const std::size_t after = AfterSlash(tokens);
    if (after >= tokens.size()) return false;
    TCSSTokenSequence cursor;
    cursor.Init(tokens, after);
    m.Decode(cursor);
    const TCSSToken& t = tokens[after];
    const bool inherit = qvx::SameTextAscii(t.Name, u"inherit");
    // A bare number such as the 1.5 in 12px/1.5 is a multiplier, so its unit is cleared;
    // percentages and dimensions keep what Decode gave them.
    if (t.CType != ctPercentage && t.CType != ctDimension && !inherit) m.FMUnit = muNone;
    if (inherit && atRoot) m.Flags.Include(mfInitial);
  }
  // The base is the asking style's font size even when the declaration sits on an ancestor, so an
  // inherited 1.5 scales with the text it is applied to. The pointer must not outlive that style.
  m.Parent = &style.IntFontSize;
  // A tighter multiplier would make the lines of inline text overlap.
  const bool raise = value.Prop->Id == cspFont || style.FDisplay == dsInline;
  // In standards mode 12px/1 in a font shorthand becomes 1.2, and so does a line-height of 1 on an
  // inline style; a line-height of 1 on a block stays 1.
  if (standards && raise && m.FMUnit == muNone && m.FValue < kNormalLineHeight) m.FValue = kNormalLineHeight;
  return true;
}

}  // namespace

// Climbs for as long as the property says "inherit". The first style that lacks it or has a value
// of its own settles the answer, so an ancestor's decoration needs an explicit "inherit" to show
// up here.
TCSSTextDecorationLine TBaseElementStyle::TextDecorationLine() const
{
  for (const TBaseElementStyle* style = this; style; style = style->ParentStyle()) {
    const TCSSValue* value = style->HasProp(cspTextDecorationLine) ? style->GetOwnProp(cspTextDecorationLine) : nullptr;
    if (!value || !value->Inherit) return DeclaredEnum(value, tlNone);
  }
  return tlNone;
}

float TBaseElementStyle::FlexGrow() const
{
  return OwnNumber(*this, cspFlexGrow, 0);
}

float TBaseElementStyle::FlexShrink() const
{
  return OwnNumber(*this, cspFlexShrink, 1);
}

float TBaseElementStyle::Opacity() const
{
  float value = 1;
  if (GetTransitionValue(cspOpacity, value)) return value;
  return OwnNumber(*this, cspOpacity, 1);
}

TMeasure TBaseElementStyle::TextIndent() const
{
  TMeasure m;
  GetMeasure(cspTextIndent, m, true, true, FElement ? FElement->InnerWidth() : nullptr);
  return m;
}

TMeasure TBaseElementStyle::LetterSpacing() const
{
  TMeasure m;
  GetMeasure(cspLetterSpacing, m, true, true, &IntFontSize);
  return m;
}

TMeasure TBaseElementStyle::WordSpacing() const
{
  TMeasure m;
  GetMeasure(cspWordSpacing, m, true, true, &IntFontSize);
  return m;
}

TMeasure TBaseElementStyle::FlexBasis() const
{
  TMeasure m;
  GetMeasure(cspFlexBasis, m, true, false, ContainerInnerWidth());
  return m;
}

THtFontStyles TBaseElementStyle::FontStyle() const
{
  THtFontStyles styles = CalculatedTextStyle;
  styles.Exclude(hfsUnderline);
  styles.Exclude(hfsStrikeOut);
  return styles;
}

// FontSize works from the parent's IntFontSize, so a parent has to be updated before its children.
// A root resolves against its own previous value.
void TBaseElementStyle::UpdateIntFontSize()
{
  TMeasure size;
  FontSize(size);
  // The zoom is taken back out: 24 px at a zoom of 1.5 is stored as 16. A zoom of 0 stores 1
  // instead of dividing by it.
  const float px = Zoom == 0 ? 1 : size.GetPx() / Zoom;
  // NaN is caught first because std::clamp would let it through.
  IntFontSize = std::isnan(px) ? 0 : std::clamp(px, 0.0f, kMaxFontSizePx);
}

// Takes the first usable declaration in the order of FProps, with font-size and font on an equal
// footing. One that yields no size is skipped; when none is left, the parent's size stands.
void TBaseElementStyle::FontSize(TMeasure& m) const
{
  const TBaseElementStyle* parent = ParentStyle();
  // em and percentages are of the parent's size; the root has only its own.
  const TBaseElementStyle& base = parent ? *parent : *this;
  if (HasAnyProp({cspFontSize, cspFont}))
    for (const TCSSValue* value : FProps) {
      if (!value->Prop || value->Tokens.empty()) continue;
      if (value->Prop->Id == cspFontSize) {
        if (value->Inherit) {
          if (!parent) continue;  // nothing to inherit: the default
          parent->FontSize(m);
          return;
        }
        m.Init(&base);
        m.Parent = &base.IntFontSize;
        DeclaredMeasure(*value, m);
        return;
      }
      if (value->Prop->Id == cspFont) {
        const TCSSTokens& tokens = value->Tokens;
        const std::size_t end = AfterSlash(tokens);
        // The search ends at the slash so that the line height behind it is not taken for the
        // size.
        const auto size = std::find_if(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(end), IsLength);
        // No length was found, as with a lone keyword: this shorthand says nothing about the size
        // and the next declaration is tried.
        if (size == tokens.begin() + static_cast<std::ptrdiff_t>(end)) continue;
        TCSSTokenSequence cursor;
        cursor.Init(tokens, static_cast<std::size_t>(size - tokens.begin()));
        m.Init(&base);
        m.Decode(cursor);
        m.Parent = &base.IntFontSize;
        return;
      }
    }
  m.Init(this);
  m.Flags = {mfInitial};
  m.SetPx(base.IntFontSize);
}

void TBaseElementStyle::LineHeight(TMeasure& m) const
{
  m.Init(this);
  m.Flags = {mfInitial};
  const bool quirksInline = FElement && FElement->QuirksMode() && FDisplay == dsInline;
  for (const TBaseElementStyle* style = this; style; style = style->ParentStyle()) {
    // Quirks-mode inline text reads each style up to its block; other text
    // skips to the nearest that declares its spacing.
    if (!quirksInline) style = NearestHolder(*style, cspLineHeight, cspFont, false);
    if (!style) break;
    if (style->HasAnyProp({cspLineHeight, cspFont}))
      for (const TCSSValue* value : style->FProps) {
        if (!value->Prop || (value->Prop->Id != cspLineHeight && value->Prop->Id != cspFont)) continue;
        // Passes *this and not *style, because the font size, display and quirks mode that shape
        // the result are those of the asking element. The holder contributes its declaration and
        // whether it is the root.
        if (DeclaredLineHeight(*this, *value, !style->ParentStyle(), m)) return;
      }
    // In quirks mode inline text takes its spacing from its block at most.
    if (quirksInline && style->FDisplay != dsInline) break;
  }
  m.FValue = kNormalLineHeight;
  m.FMUnit = muNone;
  m.Parent = &IntFontSize;
  m.Flags = {mfInitial};
}

// Finds the nearest usable declaration first and then turns start and end into sides by the
// direction. The element's default stands in when nothing is declared.
THAlign TBaseElementStyle::TextAlign() const
{
  const THAlign fallback = FElement ? FElement->DefaultTextAlign() : thStart;
  THAlign align = fallback;
  bool atOrAboveTable = false;
  for (const TBaseElementStyle* style = this; style; style = style->ParentStyle()) {
    // Once the walk has reached a table this stays true, so centring on the table or on anything
    // around it is passed over.
    atOrAboveTable = atOrAboveTable || style->FDisplay == dsTable;
    if (!style->HasProp(cspTextAlign)) continue;
    const TCSSValue* value = style->GetOwnProp(cspTextAlign);
    if (!value || value->Inherit) continue;
    const THAlign declared = DeclaredEnum(value, thInherit);
    // A table's centring of its own box does not centre the text of its cells.
    if (declared == thInherit || (declared == thXCenter && atOrAboveTable)) continue;
    align = declared;
    break;
  }
  // Right-to-left "end" takes the element's default; if that is thStart, the last lines make it
  // thLeft. Left-to-right "start" takes the default too, so an element centred by default stays
  // centred.
  if (CalculatedDirection == cdRTL) {
    if (align == thStart)
      align = thRight;
    else if (align == thEnd)
      align = fallback;
  } else {
    if (align == thStart)
      align = fallback;
    else if (align == thEnd)
      align = thRight;
  }
  if (align == thStart) return thLeft;
  if (align == thEnd) return thRight;
  return align;
}

TVAlign TBaseElementStyle::VerticalAlign() const
{
  if (HasProp(cspVerticalAlign)) {
    // An "inherit" is followed only through parents that have the property themselves; the first
    // that lacks it makes the answer vaBaseLine.
    for (const TBaseElementStyle* style = this; style && style->HasProp(cspVerticalAlign);
         style = style->ParentStyle()) {
      const TCSSValue* value = style->GetOwnProp(cspVerticalAlign);
      if (!value || !value->Inherit) return DeclaredEnum(value, vaBaseLine);
    }
    return vaBaseLine;
  }
  // Sub- and superscript carry on into inline children; other values do not.
  for (const TBaseElementStyle* style = ParentStyle(); style && style->FDisplay == dsInline;
       style = style->ParentStyle()) {
    if (!style->HasProp(cspVerticalAlign)) continue;
    // The nearest inline ancestor with the property decides, even if one further out is sub- or
    // superscript. An ancestor that is not inline ends the search.
    const TVAlign align = DeclaredEnum(style->GetOwnProp(cspVerticalAlign), vaBaseLine);
    return align == vaSub || align == vaSuper ? align : vaBaseLine;
  }
  return vaBaseLine;
}

TElementOverflow TBaseElementStyle::OverflowX() const
{
  return HasAnyProp({cspOverflowX, cspOverflow}) ? DeclaredEnum(FirstOwnProp({cspOverflowX, cspOverflow}), eoVisible)
                                                 : eoVisible;
}

TElementOverflow TBaseElementStyle::OverflowY() const
{
  return HasAnyProp({cspOverflowY, cspOverflow}) ? DeclaredEnum(FirstOwnProp({cspOverflowY, cspOverflow}), eoVisible)
                                                 : eoVisible;
}

std::uint32_t TBaseElementStyle::TextColor() const
{
  std::uint32_t color = 0;
  if (GetColorProp(cspColor, color, true, true)) return color;
  return FElement ? FElement->DefaultTextColor() : 0;
}

std::uint32_t TBaseElementStyle::TextDecorationColor() const
{
  std::uint32_t color = 0;
  return GetColorProp(cspTextDecorationColor, color, true, false) ? color : TextColor();
}

bool TBaseElementStyle::NoTextShadow() const
{
  // A fully transparent element counts as having no shadow, whatever is declared.
  return Opacity() == 0 || !FindProp(cspTextShadow, true);
}

const TCSSValue* TBaseElementStyle::BoxReflect() const
{
  return HasProp(cspBoxReflect) ? GetOwnProp(cspBoxReflect) : nullptr;
}

const TCSSValue* TBaseElementStyle::Filter() const
{
  return HasProp(cspFilter) ? GetOwnProp(cspFilter) : nullptr;
}

bool TBaseElementStyle::ContentEditable() const
{
  const TCSSValue* value = FindProp(cspContentEditable, true);
  return !value || value->Tokens.empty() || !qvx::SameTextAscii(value->Tokens.front().Name, u"false");
}

// Packs the page choice into one int: 0 for none or unreadable, a listed code for a keyword,
// otherwise the number. A lone 3 gives 3, and 3 with further tokens gives -3; the keyword codes
// lie far below ordinary negated page numbers.
int TBaseElementStyle::Page() const
{
  const TCSSValue* value = HasProp(cspPage) ? GetOwnProp(cspPage) : nullptr;
  if (!value || value->Tokens.empty()) return 0;
  const String& first = value->Tokens.front().Name;
  static constexpr std::pair<StringView, int> kCodes[] = {
      {u"first", 1}, {u"last", -9991}, {u"odd", -9992}, {u"even", -9993}, {u"last-", -9994}};
  for (const auto& [name, code] : kCodes)
    if (first == name) return code;
  int number = 0;
  if (!qvx::TryStrToInt(first, number)) return 0;
  return value->Tokens.size() == 1 ? number : -number;
}

String TBaseElementStyle::PageSize() const
{
  String size;
  const TCSSValue* value = HasProp(cspSize) ? GetOwnProp(cspSize) : nullptr;
  if (!value) return size;
  for (const TCSSToken& t : value->Tokens) {
    if (!size.empty()) size += u' ';
    size += t.Name;
  }
  return size;
}

TCSSPageBreak TBaseElementStyle::PageBreakInside() const
{
  for (const TBaseElementStyle* style = this; style; style = style->ParentStyle()) {
    // Tested before the style's own property, so such an element answers pbAuto and also hides
    // what its ancestors declare.
    if (style->FElement && style->FElement->IgnorePageBreakInside()) return pbAuto;
    if (style->HasProp(cspPageBreakInside)) return DeclaredEnum(style->GetOwnProp(cspPageBreakInside), pbAuto);
  }
  return pbAuto;
}

StringView TBaseElementStyle::RunningBlock() const
{
  const TCSSValue* value = HasProp(cspPosition) ? GetOwnProp(cspPosition) : nullptr;
  // For running(header) the tokens begin with the function name, "(" and header, which is why
  // index 2 is read. The view points into the stored token and must not outlive it.
  return value && value->Tokens.size() > 2 ? StringView(value->Tokens[2].Name) : StringView();
}

}  // namespace html
