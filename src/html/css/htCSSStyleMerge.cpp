// The write side of the computed style: installing the cascade's
// declarations, their side effects on the computed fields, and what a style
// takes over from its parent's.
#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/css/htCSSToken.h"
#include "html/css/htStyleLookup.h"

namespace html {

namespace {

// Turns the weighted declarations of the cascade into a computed style. MergeProps stores them in
// FProps with the heaviest first and marks them in PropertySet, then runs their hooks from the
// lightest to the heaviest, so that later hooks overwrite earlier ones. ApplyHook handles a few
// properties itself and hands the generic ones to ApplyDeclaration, which writes the computed
// fields and the background object. The keyword "inherit" copies fields of the parent's style, so
// the parent has to be computed first. UpdateGeneralProps comes last and sums up which margins,
// paddings, borders and backgrounds are present.
bool IsIdent(const TCSSToken& t, StringView name)
{
  return t.CType == ctIdent && qvx::SameTextAscii(t.Name, name);
}

// The keyword's member of the property's enumeration.
template <class E>
bool ReadKeyword(const TCSSValue& value, const TCSSToken& t, E& out)
{
  int ordinal = 0;
  if (t.CType != ctIdent || !value.Prop->TryKeyword(t.Name, ordinal)) return false;
  out = static_cast<E>(ordinal);
  return true;
}

// A computed field that "inherit" copies from the parent's style (first
// member without a parent); any other value is the decoded keyword, and one
// that does not decode leaves the field.
template <class E>
void ApplyKeyword(const TCSSValue& value, const TCSSToken& t, const TBaseElementStyle* parent,
                  E TBaseElementStyle::*field, TBaseElementStyle& style)
{
  if (IsIdent(t, u"inherit"))
    style.*field = parent ? parent->*field : E{};
  else
    ReadKeyword(value, t, style.*field);
}

void SetBit(THtFontStyles& styles, THtFontStyle bit, bool on)
{
  if (on)
    styles.Include(bit);
  else
    styles.Exclude(bit);
}

// A whole number above 600 sets bold, so 700 does and 600 does not. Lower ones clear it, and 350
// adds light while 250 adds ultra-light. Fractions such as 450.5 are ignored. Among the words,
// "bold" and "bolder" set bold, while "normal" and "lighter" clear it.
void ApplyFontWeight(const TCSSToken& t, THtFontStyles& styles)
{
  if (t.CType == ctNumber) {
    const float n = t.AsFloat;
    if (n != std::floor(n)) return;
    if (n > 600) {
      styles.Include(hfsBold);
      return;
    }
    styles.Exclude(hfsBold);
    if (n < 300)
      styles.Include(hfsUltraLight);
    else if (n < 400)
      styles.Include(hfsLight);
    return;
  }
  const bool bold = IsIdent(t, u"bold") || IsIdent(t, u"bolder");
  SetBit(styles, hfsBold, bold);
  if (IsIdent(t, u"lighter")) styles.Include(hfsLight);
}

// Includes the shorthand, so Usable lets an auto margin through in either form; UpdateGeneralProps
// takes the shorthand out again.
bool IsMargin(TCSSProperty id)
{
  return id == cspMarginLeft || id == cspMarginTop || id == cspMarginRight || id == cspMarginBottom || id == cspMargin;
}

bool IsPaddingSide(TCSSProperty id)
{
  return id == cspPaddingLeft || id == cspPaddingTop || id == cspPaddingRight || id == cspPaddingBottom;
}

bool IsBorderStyle(TCSSProperty id)
{
  return id == cspBorderStyle || id == cspBorderTopStyle || id == cspBorderRightStyle || id == cspBorderBottomStyle ||
         id == cspBorderLeftStyle;
}

// The shorthand and the corners the compiler expands it into.
bool IsBorderRadius(TCSSProperty id)
{
  return id == cspBorderRadius || id == cspBorderTopLeftradius || id == cspBorderTopRightRadius ||
         id == cspBorderBottomLeftRadius || id == cspBorderBottomRightRadius;
}

bool FirstIsFunction(const TCSSValue& value)
{
  return !value.Tokens.empty() && value.Tokens.front().CType == ctFunction;
}

// A length declared auto reads as not declared, except a margin (centring by
// auto margins needs to see it) and functions, which resolve later.
bool Usable(const TCSSValue& value)
{
  return value.Prop->PropType != cptLength || IsMargin(value.Prop->Id) || !value.Measure.GetAuto() ||
         FirstIsFunction(value);
}

// Units whose pixels depend on another box or on the font size, and so cannot be settled from the
// declaration alone.
bool Relative(const TMeasure& m)
{
  return m.FMUnit == muPercent || m.FMUnit == muEM;
}

bool SameStops(const std::vector<TGradientStop>& a, const std::vector<TGradientStop>& b)
{
  // Positions are compared as number and unit, unresolved; lists of different length are unequal.
  return std::ranges::equal(a, b, [](const TGradientStop& x, const TGradientStop& y) {
    return x.Color == y.Color && x.Position.FValue == y.Position.FValue && x.Position.FMUnit == y.Position.FMUnit;
  });
}

}  // namespace

// Supplies starting values that hooks may overwrite, so it belongs before MergeProps; run
// afterwards it would wipe out declared values such as white-space.
void TBaseElementStyle::Inherit(const TBaseElementStyle& parent)
{
  // A parent zoom of 1 leaves this style's own Zoom as it is.
  if (parent.Zoom != 1) Zoom = parent.Zoom;
  // Stands before the table test because direction and zoom reach quirks-mode tables as well.
  CalculatedDirection = parent.CalculatedDirection;
  // Quirks-mode tables do not pass text styles on.
  if (FElement && FElement->Tag() == u"table" && FElement->QuirksMode()) return;
  WhiteSpace = parent.WhiteSpace;
  CalculatedWordBreak = parent.CalculatedWordBreak;
  CalculatedTextStyle = parent.CalculatedTextStyle;
}

// The list runs from lightest to heaviest. Without append the old declarations are dropped and one
// is kept for each property; with append the new ones join those already there.
void TBaseElementStyle::MergeProps(const TCSSWeightList& list, bool append)
{
  const int count = list.Count();
  if (!append) {
    FProps.clear();
    FProps.reserve(static_cast<std::size_t>(count));
    PropertySet.reset();
    for (int i = count - 1; i >= 0; --i) {
      const TCSSValue* value = list[i].Value;
      // Walking from the heaviest end, the first declaration of a property is the one to keep.
      // With color at indexes 0 and 3, index 3 is stored and index 0 skipped, though the hook loop
      // below still sees both.
      if (PropertySet.test(value->Prop->Id)) continue;
      FProps.push_back(value);
      PropertySet.set(value->Prop->Id);
    }
    StyleLookupsChanged(*this);
  } else {
    std::vector<const TCSSValue*> added;
    added.reserve(static_cast<std::size_t>(count));
    for (int i = count - 1; i >= 0; --i) {
      added.push_back(list[i].Value);
      PropertySet.set(list[i].Value->Prop->Id);
    }
    // Added declarations go in front, so a search from the start meets them before the older ones.
    // Nothing is removed, and a property can now occur twice.
    FProps.insert(FProps.begin(), added.begin(), added.end());
    StyleLookupsChanged(*this);
  }
  // Lightest first, so that the heaviest declaration has the last word and
  // hooks that accumulate see every rule.
  for (const TCSSWeightItem& item : list) {
    const TCSSValue& value = *item.Value;
    // The bit follows the declaration being applied, so the heaviest one decides. After "width:
    // 100px" a heavier "width: auto" clears the bit again, while its entry stays in FProps.
    if (PropertySet.test(value.Prop->Id) != Usable(value)) {
      PropertySet.set(value.Prop->Id, Usable(value));
      StyleLookupsChanged(*this);
    }
    if (value.ApplyProc != ahNone) ApplyHook(value);
  }
  // Has to follow the merge because it reads all of FProps, including declarations from before an
  // append.
  UpdateGeneralProps();
}

void TBaseElementStyle::ApplyHook(const TCSSValue& value)
{
  // Guards the front() below; a declaration without tokens has no effect on the computed fields.
  if (value.Tokens.empty()) return;
  const TCSSToken& first = value.Tokens.front();
  const TBaseElementStyle* parent = ParentStyle();
  TCSSTokenSequence cursor;
  cursor.Init(value.Tokens);
  switch (value.ApplyProc) {
    case ahDisplay:
      // Handled apart from ApplyKeyword so that "inherit" without a parent gives dsInline by name.
      if (IsIdent(first, u"inherit"))
        FDisplay = parent ? parent->FDisplay : dsInline;
      else
        ReadKeyword(value, first, FDisplay);
      break;
    case ahWhiteSpace:
      ApplyKeyword(value, first, parent, &TBaseElementStyle::WhiteSpace, *this);
      break;
    case ahFontWeight:
      ApplyFontWeight(first, CalculatedTextStyle);
      break;
    case ahBackground:
      GetBackground().Parse(cursor);
      break;
    case ahGeneric:
      ApplyDeclaration(value, cursor);
      break;
    case ahNone:
      break;
  }
}

void TBaseElementStyle::ApplyDeclaration(const TCSSValue& value, TCSSTokenSequence& cursor)
{
  if (value.Name.size() < 2 || cursor.Eof()) return;
  if (cursor.T()->CType == ctFunction && cursor.T()->Name == u"var") {
    ResolveVar(cursor);
    // A variable that resolves to nothing drops the declaration. The token is fetched only after
    // this point, since resolving changes what the cursor stands on.
    if (cursor.Eof()) return;
  }
  const TCSSToken& t = *cursor.T();
  const TBaseElementStyle* parent = ParentStyle();
  switch (value.Prop->Id) {
    case cspPosition:
      // running(name) places the box in the page's margins (RunningBlock).
      if (t.CType == ctFunction && t.Name == u"running")
        FPosition = epRunning;
      else
        ApplyKeyword(value, t, parent, &TBaseElementStyle::FPosition, *this);
      // Sticky is computed as static, so epSticky does not remain in FPosition after this case.
      if (FPosition == epSticky) FPosition = epStatic;
      break;
    case cspTransition:
    case cspAnimation:
    case cspAnimationName:
    case cspAnimationDuration:
    case cspAnimationTimingFunction:
    case cspTransitionDuration:
      ApplyTimingDeclaration(value, cursor);
      break;
    case cspTextDecorationLine:
      if (IsIdent(t, u"inherit")) {
        if (parent) SetBit(CalculatedTextStyle, hfsUnderline, parent->CalculatedTextStyle.Has(hfsUnderline));
        break;
      }
      for (; !cursor.Eof(); cursor.Next()) {
        const TCSSToken& word = *cursor.T();
        if (IsIdent(word, u"none")) {
          CalculatedTextStyle.Exclude(hfsUnderline);
          CalculatedTextStyle.Exclude(hfsStrikeOut);
        } else if (IsIdent(word, u"underline")) {
          CalculatedTextStyle.Include(hfsUnderline);
        } else if (IsIdent(word, u"line-through")) {
          CalculatedTextStyle.Include(hfsStrikeOut);
        }
      }
      break;
    case cspTextDecoration:
      if (IsIdent(t, u"inherit")) {
        if (parent) CalculatedTextStyle = parent->CalculatedTextStyle;
        break;
      }
      // Both lines are cleared before the words are read, so "line-through" over an inherited
      // underline leaves only the strike-out, and "none" needs no test of its own.
      CalculatedTextStyle.Exclude(hfsUnderline);
      CalculatedTextStyle.Exclude(hfsStrikeOut);
      for (; !cursor.Eof(); cursor.Next()) {
        if (IsIdent(*cursor.T(), u"underline")) CalculatedTextStyle.Include(hfsUnderline);
        if (IsIdent(*cursor.T(), u"line-through")) CalculatedTextStyle.Include(hfsStrikeOut);
      }
      break;
    case cspFontStyle:
      SetBit(CalculatedTextStyle, hfsItalic, IsIdent(t, u"italic"));
      break;
    case cspBackgroundColor:
      // A colour replaces a gradient; without a background object there is
      // none to replace, and every table cell declares its colour.
      if (FBackground) FBackground->Gradient.Stops.clear();
      break;
    case cspBackgroundImage:
      GetBackground().Parse(cursor);
      // GetBackground has just created the object if there was none, so FBackground can be used
      // directly.
      if (value.Section) FBackground->BaseURL = value.Section->URL;
      break;
    case cspBackgroundPositionX:
      GetBackground().PositionX.Decode(cursor);
      break;
    case cspbackgroundPositionY:
      GetBackground().PositionY.Decode(cursor);
      break;
    case cspBackgroundPosition: {
      TElementBackground& b = GetBackground();
      // "top left" decodes its first word into PositionY and the second into PositionX; "10px
      // 20px" fills X and then Y. A single value leaves the other axis alone.
      const bool verticalFirst = IsIdent(t, u"top") || IsIdent(t, u"bottom");
      (verticalFirst ? b.PositionY : b.PositionX).Decode(cursor);
      if (cursor.Next()) (verticalFirst ? b.PositionX : b.PositionY).Decode(cursor);
      break;
    }
    case cspBackgroundAttachment:
      ReadKeyword(value, t, GetBackground().Attachment);
      break;
    case cspBackgroundRepeat:
      ReadKeyword(value, t, GetBackground().Repeat);
      break;
    case cspBackgroundOrigin:
      ReadKeyword(value, t, GetBackground().Origin);
      break;
    case cspBackgroundSize: {
      TElementBackground& b = GetBackground();
      if (IsIdent(t, u"cover") || IsIdent(t, u"contain")) {
        b.SizeKind = IsIdent(t, u"cover") ? bsCover : bsContain;
        break;
      }
      // One size sets the width and makes the height auto: "50%" gives bsSize with an auto height,
      // while "auto" alone gives bsAuto.
      b.SizeX.Decode(cursor);
      if (cursor.Next())
        b.SizeY.Decode(cursor);
      else
        b.SizeY.SetAuto(true);
      // A kind left from an earlier "cover" must not outlive the sizes.
      b.SizeKind = b.SizeX.GetAuto() && b.SizeY.GetAuto() ? bsAuto : bsSize;
      break;
    }
    case cspVisibility:
      ApplyKeyword(value, t, parent, &TBaseElementStyle::Visibility, *this);
      break;
    case cspZIndex:
      // The limits fit a 32-bit integer, so 99999999999 becomes 100000000 instead of overflowing.
      // Words such as "auto" leave ZIndex unchanged.
      if (t.CType == ctNumber) ZIndex = static_cast<std::int32_t>(std::lround(std::clamp(t.AsFloat, -1e8f, 1e8f)));
      break;
    case cspDirection:
      ApplyKeyword(value, t, parent, &TBaseElementStyle::CalculatedDirection, *this);
      break;
    // Shares CalculatedWordBreak with word-break and hyphens, so whichever of the three is applied
    // last and recognised decides.
    case cspWordWrap:
      if (IsIdent(t, u"break-word")) CalculatedWordBreak = wbBreakWord;
      break;
    case cspWordBreak:
      ApplyKeyword(value, t, parent, &TBaseElementStyle::CalculatedWordBreak, *this);
      break;
    case cspHyphens:
      if (IsIdent(t, u"auto")) CalculatedWordBreak = wbHyphens;
      break;
    case cspZoom:
      // 150% and 1.5 both give a Zoom of 1.5.
      if (t.CType == ctPercentage)
        Zoom = t.AsFloat / 100;
      else if (t.CType == ctNumber)
        Zoom = t.AsFloat;
      break;
    case cspClear:
      if (IsIdent(t, u"left"))
        Clear = 1;
      else if (IsIdent(t, u"right"))
        Clear = 2;
      else if (IsIdent(t, u"both"))
        Clear = 3;
      break;
    case cspCounterReset:
      // Counters belong to the element, so a style without one ignores them. "chapter 4" starts at
      // 4 and "chapter" alone at 0; t still refers to the name after the cursor has moved on.
      if (FElement) {
        const TCSSToken* count = cursor.Next() ? cursor.T() : nullptr;
        const float start = count && count->CType == ctNumber ? count->AsFloat : 0;
        FElement->SetCounter(t.Name, static_cast<int>(std::lround(std::clamp(start, -1e9f, 1e9f))));
      }
      break;
    case cspCounterIncrement:
      if (FElement) FElement->IncrementCounter(t.Name);
      break;
    default:
      break;
  }
}

// The border shorthands need no test of their own: the compiler expands them
// into side styles, which count here.
void TBaseElementStyle::UpdateGeneralProps()
{
  // Rebuilt from nothing each time, so a group whose last declaration is gone loses its flag.
  GeneralProps = {};
  RelativeProps = {};
  for (const TCSSValue* value : FProps) {
    const TCSSProperty id = value->Prop->Id;
    const TMeasure& m = value->Measure;
    if (IsMargin(id) && id != cspMargin) {
      // A calc() counts even if FValue is 0, because its result is not known from that field.
      if (m.FValue != 0 || m.Calc) GeneralProps.Include(cgMargin);
      if (Relative(m)) RelativeProps.Include(cgMargin);
    } else if (IsPaddingSide(id)) {
      // Zero or auto padding does not count, but a function such as var() does, as its value is
      // still open here.
      if ((!m.GetAuto() && (m.FValue != 0 || m.Calc)) || FirstIsFunction(*value)) GeneralProps.Include(cgPadding);
      if (Relative(m)) RelativeProps.Include(cgPadding);
    } else if (IsBorderStyle(id)) {
      if (!value->Tokens.empty() && value->Tokens.front().Color != lsNone) GeneralProps.Include(cgBorder);
    } else if (IsBorderRadius(id)) {
      // A radius counts as a border by itself, even if no side has a line style.
      GeneralProps.Include(cgBorder);
    } else if (id == cspBackgroundImage) {
      GeneralProps.Include(cgBackground);
    } else if (id == cspBackgroundColor) {
      const TBaseElementStyle* parent = ParentStyle();
      // An inherited colour counts only if the parent has a background, which relies on the
      // parent's GeneralProps being up to date.
      if (!value->Inherit || (parent && parent->GeneralProps.Has(cgBackground))) GeneralProps.Include(cgBackground);
    }
  }
}

void TBaseElementStyle::DeleteProps(const TCSSproperties& ids)
{
  // Erases by id whatever PropertySet says, since a length declared auto sits in FProps with its
  // bit cleared.
  std::erase_if(FProps, [&](const TCSSValue* value) { return ids.test(value->Prop->Id); });
  // If none of the bits was set, the visible set of properties is unchanged and no notice is sent.
  if ((PropertySet & ids).none()) return;
  PropertySet &= ~ids;
  StyleLookupsChanged(*this);
}

bool TBaseElementStyle::SameAs(TBaseElementStyle& other, bool force)
{
  if (force) return true;
  if (FProps.size() != FLastProps.size()) return false;
  // Settles the case of two missing backgrounds without creating any. Past this line GetBackground
  // creates the one that is missing so that both can be read, which is why neither style is const.
  if (!FBackground && !other.FBackground) return true;
  const TElementBackground& mine = GetBackground();
  const TElementBackground& theirs = other.GetBackground();
  return SameStops(mine.Gradient.Stops, theirs.Gradient.Stops) && mine.ImageURL == theirs.ImageURL;
}

String TBaseElementStyle::FontFamily() const
{
  const TCSSValue* value = FindProp(cspFontFamily, true);
  if (!value || value->Tokens.empty() || IsIdent(value->Tokens.front(), u"inherit"))
    return FElement ? FElement->DefaultFontFamily() : String();
  String family;
  // Joins the words of the first family with spaces and stops at the comma, so Times New Roman,
  // serif gives "Times New Roman".
  for (const TCSSToken& t : value->Tokens) {
    if (t.CType == ctComma) break;
    if (!family.empty()) family += u' ';
    family += t.Name;
  }
  while (!family.empty() && family.back() <= u' ') family.pop_back();
  return family;
}

}  // namespace html
