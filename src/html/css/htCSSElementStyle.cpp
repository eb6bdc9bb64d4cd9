#include "html/css/htCSSElementStyle.h"

#include "Common/xUnicode.h"
#include "html/css/htCSSToken.h"
#include "html/css/htStyleLookup.h"

namespace html {

namespace {

bool StartsWithVar(const TCSSValue& value)
{
  return !value.Tokens.empty() && IsVarFunction(value.Tokens.front());
}

}  // namespace

const TBaseElementStyle* TBaseElementStyle::ParentStyle() const
{
  return ParentStyleOf(*this);
}

const float* TBaseElementStyle::ContainerInnerWidth() const
{
  const IStyledElement* container = FElement ? FElement->Container() : nullptr;
  return container ? container->InnerWidth() : nullptr;
}

const TCSSValue* TBaseElementStyle::GetOwnProp(TCSSProperty id) const
{
  for (const TCSSValue* value : FProps)
    if (value->Prop && value->Prop->Id == id) return value;
  return nullptr;
}

const TCSSValue* TBaseElementStyle::FindProp(TCSSProperty id, bool inherited) const
{
  const TBaseElementStyle* holder = inherited ? NearestHolder(*this, id) : HasProp(id) ? this : nullptr;
  return holder ? holder->GetOwnProp(id) : nullptr;
}

bool TBaseElementStyle::ListMarkerString(String& text) const
{
  const TCSSValue* value = FindProp(cspListStyleType, true);
  if (!value || value->Tokens.empty() || value->Tokens.front().CType != ctString) return false;
  text = value->Tokens.front().Name;
  return true;
}

void TBaseElementStyle::GetMeasure(TCSSProperty id, TMeasure& m, bool useTransitions, bool inherited,
                                   const float* base) const
{
  m.Init(this);
  m.FMUnit = muPX;
  m.Flags = {mfInitial};
  if (!inherited && !HasProp(id)) return;
  m.Parent = base;
  if (useTransitions && GetTransitionLength(id, m)) return;
  const TCSSValue* value = inherited ? FindProp(id, true) : GetOwnProp(id);
  if (!value) return;
  // An inherited length resolves against this element's own font size.
  DeclaredMeasure(*value, m);
}

bool TBaseElementStyle::GetNumberProp(TCSSProperty id, float& out, bool useTransitions, bool inherited) const
{
  if (!inherited && !HasProp(id)) return false;
  for (const TBaseElementStyle* style = this; style; style = style->ParentStyle()) {
    if (useTransitions && style->GetTransitionValue(id, out)) return true;
    if (style->HasProp(id)) {
      const TCSSValue* value = style->GetOwnProp(id);
      if (value && !value->Tokens.empty()) {
        out = value->Tokens.front().AsFloat;
        return true;
      }
    }
    if (!inherited) return false;
  }
  return false;
}

std::uint32_t TBaseElementStyle::DeclaredColor(const TCSSValue& value) const
{
  const TCSSToken& first = value.Tokens.front();
  // System colours are looked up on every read; everything else was prepared.
  if (!IsVarFunction(first) && first.Flags == 0) return first.Color;
  TCSSTokenSequence cursor;
  cursor.Init(value.Tokens);
  ResolveVar(cursor);
  std::uint32_t color = 0;
  if (cursor.Eof() || !cursor.ReadColor(color)) return 0;
  return color;
}

bool TBaseElementStyle::GetColorProp(TCSSProperty id, std::uint32_t& out, bool useTransitions, bool inherited) const
{
  if (!inherited && !HasProp(id)) return false;
  bool keepGoing = inherited;
  // While going on, the styles that neither declare the id nor run a
  // transition change nothing: the walk skips to the next that does.
  for (const TBaseElementStyle* style = this; style; style = style->ParentStyle()) {
    if (keepGoing) style = NearestHolder(*style, id, id, useTransitions);
    if (!style) break;
    if (useTransitions && style->GetTransitionColor(id, out)) return true;
    const TCSSValue* value = style->HasProp(id) ? style->GetOwnProp(id) : nullptr;
    if (value && !value->Tokens.empty() && !value->Inherit) {
      out = style->DeclaredColor(*value);
      return true;
    }
    if (value && value->Inherit)
      keepGoing = true;
    else if (!keepGoing)
      return false;
  }
  if (id != cspColor || !FElement) return false;
  out = FElement->DefaultTextColor();
  return true;
}

float TBaseElementStyle::GetLengthPx(TCSSProperty id) const
{
  const TCSSValue* value = GetOwnProp(id);
  if (!value) return 0;
  float px = 0;
  if (GetTransitionValue(id, px)) return px;
  const TMeasure& declared = value->Measure;
  // Bare numbers are pixels here, not multiples of the base.
  if (!StartsWithVar(*value) && !declared.Calc && (declared.FMUnit == muPX || declared.FMUnit == muNone))
    return declared.FValue;
  TMeasure length;
  length.Init(this);
  length.Parent = ContainerInnerWidth();
  DeclaredMeasure(*value, length);
  return length.GetPx();
}

void TBaseElementStyle::DeclaredMeasure(const TCSSValue& value, TMeasure& m) const
{
  const float* base = m.Parent;
  if (!StartsWithVar(value) || value.Measure.Calc) {
    m.Assign(value.Measure);
    m.Parent = base;
    return;
  }
  TCSSTokenSequence cursor;
  cursor.Init(value.Tokens);
  ResolveVar(cursor);
  if (cursor.Eof()) return;
  m.Decode(cursor);
  if (!m.Calc) return;
  // The tokens a resolved calc() points into may be the cursor's own copy.
  m.DecodeCalc();
  m.Calc = nullptr;
}

const float* TBaseElementStyle::GetPropParent(const TCSSPropRec& prop) const
{
  const IStyledElement* container = FElement ? FElement->Container() : nullptr;
  switch (prop.PercentBase) {
    case 0:
      return FElement ? FElement->InnerWidth() : nullptr;
    case 1:
      return FElement ? FElement->InnerHeight() : nullptr;
    case 2:
      return &IntFontSize;
    case 3:
      return container ? container->InnerWidth() : nullptr;
    case 4:
      return container ? container->InnerHeight() : nullptr;
    default:
      return nullptr;
  }
}

const TCSSTransition* TBaseElementStyle::FindTransition(TCSSProperty id) const
{
  if (!Transitions) return nullptr;
  for (const TCSSTransitionList::TStringItem& item : Transitions->List())
    if (item.FObject && item.FObject->Prop && item.FObject->Prop->Id == id)
      return item.FObject->Running ? item.FObject.get() : nullptr;
  return nullptr;
}

bool TBaseElementStyle::GetTransitionColor(TCSSProperty id, std::uint32_t& out) const
{
  const TCSSTransition* transition = FindTransition(id);
  if (!transition) return false;
  out = transition->CurrentColor;
  return true;
}

bool TBaseElementStyle::GetTransitionValue(TCSSProperty id, float& out) const
{
  const TCSSTransition* transition = FindTransition(id);
  if (!transition) return false;
  out = transition->CurrentValue;
  return true;
}

bool TBaseElementStyle::GetTransitionLength(TCSSProperty id, TMeasure& out) const
{
  const TCSSTransition* transition = FindTransition(id);
  if (!transition) return false;
  // A zoom of 0 would make the length infinite: it counts as no zoom.
  out.SetPx(Zoom != 0 ? transition->CurrentValue / Zoom : transition->CurrentValue);
  return true;
}

void TBaseElementStyle::ResolveVar(TCSSTokenSequence& cursor) const
{
  for (int depth = 0; !cursor.Eof() && IsVarFunction(*cursor.T()); ++depth) {
    const TCSSTokens& tokens = *cursor.Tokens();
    const std::size_t start = cursor.Index;
    const std::size_t nameIndex = start + 2;  // past "var" and "("
    if (depth == kMaxVarDepth || nameIndex >= tokens.size()) {
      cursor.Index = tokens.size();
      return;
    }
    const String& name = tokens[nameIndex].Name;
    const TCSSTokens* found =
        FElement && name.size() > 2 ? FElement->CustomProperty(StringView(name).substr(2)) : nullptr;
    if (found && !found->empty()) {
      cursor.Init(*found);
      continue;
    }
    // The fallback runs from after the comma to the parenthesis closing var(.
    std::size_t end = CSSItemEnd(tokens, start);
    if (tokens[end - 1].CType == ctClosePar) --end;
    const std::size_t fallback = nameIndex + 2;
    if (fallback >= end || tokens[nameIndex + 1].CType != ctComma) {
      cursor.Index = nameIndex;
      return;
    }
    // Copied before the cursor lets go of an array it may own.
    auto copy = std::make_shared<const TCSSTokens>(tokens.begin() + static_cast<std::ptrdiff_t>(fallback),
                                                   tokens.begin() + static_cast<std::ptrdiff_t>(end));
    cursor.InitStore(std::move(copy));
  }
}

void TBaseElementStyle::Reset(bool clearSaved)
{
  if (FBackground) FBackground->Clear();
  FDisplay = {};
  FPosition = {};
  ZIndex = 0;
  Clear = 0;
  CalculatedTextStyle = {};
  WhiteSpace = {};
  CalculatedWordBreak = {};
  CalculatedDirection = {};
  CalculatedOpacity = 0;
  Visibility = {};
  Zoom = 1;
  // The layout drops the animation unless a declaration confirms it again.
  if (Animation) Animation->Active = false;
  PropertySet.reset();
  StyleLookupsChanged(*this);
  FProps.clear();
  DeclaredTransitions.clear();
  DeclaredDuration = -1;
  DeclaredDurationCovers = 0;
  if (clearSaved) DropLastProps();
}

void TBaseElementStyle::DropLastProps()
{
  std::vector<TCSSPropValueRec>().swap(FLastProps);
}

const TMeasure* TBaseElementStyle::RootFontSize() const
{
  return FElement ? FElement->RootFontSize() : nullptr;
}

float TBaseElementStyle::ViewportWidth() const
{
  return FElement ? FElement->ViewportWidth() : 0;
}

float TBaseElementStyle::ViewportHeight() const
{
  return FElement ? FElement->ViewportHeight() : 0;
}

float TBaseElementStyle::PixelScale() const
{
  return FElement ? FElement->PixelScale() : 1;
}

}  // namespace html
