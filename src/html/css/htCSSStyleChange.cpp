// The dynamic side of the computed style: transitions and the animation an
// element declares, the values of the previous computation, and the
// comparison that tells the layout whether to repaint or to lay out again.
#include <algorithm>
#include <cmath>
#include <span>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSToken.h"

namespace html {

namespace {

constexpr int kMaxDuration = 100000;  // ms

bool ReadTiming(const TCSSToken& t, TCSSTiming& timing)
{
  int value = 0;
  if (t.CType != ctIdent || !TryCSSKeyword(TCSSEnumTraits<TCSSTiming>::Info, u"tm", t.Name, value)) return false;
  timing = static_cast<TCSSTiming>(value);
  return true;
}

bool IsTimingKeyword(const TCSSToken& t)
{
  TCSSTiming ignored{};
  return ReadTiming(t, ignored);
}

// A time in whole milliseconds; seconds are converted.
int Milliseconds(const TCSSToken& t)
{
  const double ms = t.MUnit == muS ? double(t.AsFloat) * 1000 : double(t.AsFloat);
  return static_cast<int>(std::lround(std::clamp(ms, -1e9, 1e9)));
}

// Moves the cursor to the first dimension; the last keyword before it that is
// no timing keyword is the name. False when the tokens run out first.
bool SkipToDuration(TCSSTokenSequence& cursor, String& name)
{
  for (; !cursor.Eof() && cursor.T()->CType != ctDimension; cursor.Next()) {
    const TCSSToken& t = *cursor.T();
    if (t.CType == ctIdent && !IsTimingKeyword(t)) name = qvx::AsciiLower(t.Name);
  }
  return !cursor.Eof();
}

bool IsVarReference(const TCSSValue& value)
{
  return value.Tokens.size() > 2 && IsVarFunction(value.Tokens.front());
}

// What tells two declared lengths apart: the unit and number as written, or
// for a var() or calc() form the hash of its tokens.
struct TLengthKey {
  std::uint32_t Key;
  float Number;
};

TLengthKey LengthKeyOf(const TCSSValue& value)
{
  if (IsVarReference(value) || value.Measure.Calc) return {CSSValueHash(value), 0};
  return {0x100u + value.Measure.FMUnit, value.Measure.FValue};
}

bool Differs(const TCSSValue& value, const TCSSPropValueRec& saved)
{
  const bool empty = value.Tokens.empty();
  switch (value.Prop->PropType) {
    case cptLength: {
      const TLengthKey key = LengthKeyOf(value);
      return key.Key != saved.Number || key.Number != saved.Float;
    }
    case cptNumber:
      return (empty ? 0 : value.Tokens.front().AsFloat) != saved.Float;
    case cptColor:
    case cptEnum:
      return (empty ? 0 : value.Tokens.front().Color) != saved.Number;
    case cptComplex:
      return &value != saved.Value || CSSValueHash(value) != saved.Number;
    case cptString:
      return false;
  }
  return false;
}

bool Registered(const TCSSPropRec* prop)
{
  return prop && prop->Id != cspUnknown;
}

}  // namespace

void TBaseElementStyle::SetTransition(StringView name, std::unique_ptr<TCSSTransition> transition)
{
  if (!Transitions) {
    Transitions = std::make_unique<TCSSTransitionList>();
    Transitions->SetSorted(true);
  }
  const int index = Transitions->IndexOf(name);
  if (index >= 0)
    Transitions->Objects(index)->Assign(*transition);
  else
    Transitions->AddObject(String(name), std::move(transition));
}

void TBaseElementStyle::ParseTransitions(TCSSTokenSequence& cursor)
{
  for (;;) {
    String name = u"all";
    if (!SkipToDuration(cursor, name)) return;
    TCSSTransition read;
    read.Duration = std::clamp(Milliseconds(*cursor.T()), 0, kMaxDuration);
    read.Delay = -1;
    if (cursor.Next() && ReadTiming(*cursor.T(), read.Timing)) cursor.Next();
    if (!cursor.Eof() && cursor.T()->CType == ctDimension) {
      read.Delay = Milliseconds(*cursor.T());
      cursor.Next();
    }
    // "background" animates its colour and its image, each under its own
    // property, so that the lookups by id find them.
    static constexpr StringView kBackgroundHalves[] = {u"background-color", u"background-image"};
    const StringView single[] = {name};
    const std::span<const StringView> names =
        name == u"background" ? std::span<const StringView>(kBackgroundHalves) : std::span<const StringView>(single);
    // The first transition of a property wins, also over later declarations.
    if (Transitions && Transitions->IndexOf(names.front()) >= 0) continue;
    for (StringView each : names) {
      auto transition = std::make_unique<TCSSTransition>();
      transition->Assign(read);
      transition->Prop = CSSProperties().Find(each);
      SetTransition(each, std::move(transition));
    }
    if (cursor.Eof() || cursor.T()->CType != ctComma) return;
    cursor.Next();
  }
}

void TBaseElementStyle::ParseAnimation(TCSSTokenSequence& cursor)
{
  String name;
  if (!SkipToDuration(cursor, name)) return;
  const int duration = Milliseconds(*cursor.T());
  TCSSTiming timing = tmEase;
  if (cursor.Next() && ReadTiming(*cursor.T(), timing)) cursor.Next();
  int iterations = 1;
  int delay = 0;
  if (const TCSSToken* t = cursor.T()) {
    if (t->CType == ctIdent && qvx::SameTextAscii(t->Name, u"infinite"))
      iterations = -1;
    else if (t->CType == ctDimension)
      delay = Milliseconds(*t);
  }
  if (!Animation) {
    Animation = std::make_unique<TCSSAnimation>();
    Animation->Name = std::move(name);
    Animation->Duration = std::clamp(duration, 0, kMaxDuration);
    Animation->Timing = timing;
    Animation->IterationCount = iterations;
    Animation->Delay = delay;
  }
  Animation->Active = true;
}

TCSSAnimation& TBaseElementStyle::GetAnimation()
{
  if (!Animation) {
    Animation = std::make_unique<TCSSAnimation>();
    Animation->IterationCount = 1;
  }
  Animation->Active = true;
  return *Animation;
}

void TBaseElementStyle::ApplyTimingDeclaration(const TCSSValue& value, TCSSTokenSequence& cursor)
{
  const TCSSToken& t = *cursor.T();
  switch (value.Prop->Id) {
    case cspTransition:
      ParseTransitions(cursor);
      break;
    case cspAnimation:
      ParseAnimation(cursor);
      break;
    case cspAnimationName:
      if (t.CType == ctIdent || t.CType == ctString) GetAnimation().Name = t.Name;
      break;
    case cspAnimationDuration:
      GetAnimation().Duration = std::clamp(Milliseconds(t), 0, kMaxDuration);
      break;
    case cspAnimationTimingFunction:
      ReadTiming(t, GetAnimation().Timing);
      break;
    case cspTransitionDuration:
      // Seconds count as seconds here too, or "0.5s" would last under 1 ms.
      if (Transitions)
        for (const TCSSTransitionList::TStringItem& item : Transitions->List())
          item.FObject->Duration = std::clamp(Milliseconds(t), 0, kMaxDuration);
      break;
    default:
      break;
  }
}

int TBaseElementStyle::TransitionDelay() const
{
  const TCSSValue* value = HasProp(cspTransitionDelay) ? GetOwnProp(cspTransitionDelay) : nullptr;
  return value && !value->Tokens.empty() ? Milliseconds(value->Tokens.front()) : 0;
}

void TBaseElementStyle::SaveLastProps()
{
  FLastProps.clear();
  FLastProps.reserve(FProps.size());
  for (const TCSSValue* value : FProps) {
    TCSSPropValueRec& rec = FLastProps.emplace_back();
    rec.Value = value;
    rec.Prop = value->Prop;
    if (!Registered(value->Prop)) continue;
    const bool empty = value->Tokens.empty();
    switch (value->Prop->PropType) {
      case cptLength: {
        TMeasure length;
        length.Init(this);
        if (!empty) length.Assign(value->Measure);
        length.Parent = GetPropParent(*value->Prop);
        rec.Px = length.GetPx();
        const TLengthKey key = LengthKeyOf(*value);
        rec.Number = key.Key;
        rec.Float = key.Number;
        break;
      }
      case cptNumber:
        if (!empty) rec.Float = value->Tokens.front().AsFloat;
        break;
      case cptColor:
      case cptEnum:
        if (!empty) rec.Number = value->Tokens.front().Color;
        break;
      case cptComplex:
        rec.Number = CSSValueHash(*value);
        break;
      case cptString:
        break;
    }
  }
}

void TBaseElementStyle::SetLastPropValue(StringView name, double value)
{
  const TCSSPropRec* prop = CSSProperties().Find(qvx::AsciiLower(name));
  if (!prop) return;
  auto saved = std::ranges::find(FLastProps, prop, &TCSSPropValueRec::Prop);
  if (saved == FLastProps.end()) {
    const TCSSValue* declared = GetOwnProp(prop->Id);
    if (!declared) return;
    saved = FLastProps.insert(FLastProps.end(), {declared, 0, 0, 0, prop});
  }
  switch (prop->PropType) {
    case cptLength:
      saved->Float = saved->Px = static_cast<float>(value);
      break;
    case cptNumber:
      saved->Float = static_cast<float>(value);
      break;
    default:
      saved->Number = static_cast<std::uint32_t>(std::llround(std::clamp(value, 0.0, 4294967295.0)));
      break;
  }
}

namespace {

const TCSSPropValueRec* SavedOf(const TBaseElementStyle* style, TCSSProperty id, bool inherited)
{
  for (; style; style = inherited && style->FElement && style->FElement->ParentElement()
                            ? style->FElement->ParentElement()->Style()
                            : nullptr)
    for (const TCSSPropValueRec& rec : style->FLastProps)
      if (rec.Prop && rec.Prop->Id == id) return &rec;
  return nullptr;
}

}  // namespace

std::uint32_t TBaseElementStyle::GetLastColorProp(TCSSProperty id, bool inherited) const
{
  if (const TCSSPropValueRec* rec = SavedOf(this, id, inherited)) return rec->Number;
  return id == cspColor && FElement ? FElement->DefaultTextColor() : 0;
}

bool TBaseElementStyle::GetLastNumberProp(TCSSProperty id, float& out, bool inherited) const
{
  const TCSSPropValueRec* rec = SavedOf(this, id, inherited);
  if (!rec) return false;
  out = rec->Prop->PropType == cptLength ? rec->Px : rec->Float;
  return true;
}

bool TBaseElementStyle::StyleChanged(bool& relayout, bool& repaint) const
{
  bool changed = false;
  const auto note = [&](const TCSSPropRec& prop) {
    changed = repaint = true;
    if (prop.AffectsLayout) relayout = true;
    return prop.AffectsLayout;
  };
  TCSSproperties seen;
  for (const TCSSValue* value : FProps) {
    if (!Registered(value->Prop) || seen.test(value->Prop->Id)) continue;
    seen.set(value->Prop->Id);
    const auto saved = std::ranges::find(FLastProps, value->Prop, &TCSSPropValueRec::Prop);
    if ((saved == FLastProps.end() || Differs(*value, *saved)) && note(*value->Prop)) return true;
  }
  // Removed declarations: every one counts, so that one that affects layout
  // is not hidden behind one that does not.
  for (const TCSSPropValueRec& rec : FLastProps)
    if (Registered(rec.Prop) && !seen.test(rec.Prop->Id) && note(*rec.Prop)) return true;
  return changed;
}

bool TBaseElementStyle::ApplyPseudoClass(TCSSPseudoClass pc, bool add)
{
  if (CurrentPC.Has(pc) == add) return false;
  if (add)
    CurrentPC.Include(pc);
  else
    CurrentPC.Exclude(pc);
  if (FElement) {
    if (IStyledElement* parent = FElement->ParentElement()) parent->StyleChanged(false);
    FElement->StyleChanged(false);
  }
  return true;
}

}  // namespace html
