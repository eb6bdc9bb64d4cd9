// The dynamic side of the computed style: transitions and the animation an
// element declares, the values of the previous computation, and the
// comparison that tells the layout whether to repaint or to lay out again.
#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSToken.h"
#include "html/css/htStyleLookup.h"

namespace html {

namespace {

// Reads the transitions and the animation a style declares, and finds out whether a recomputed
// style differs from the one before it. SaveLastProps writes a comparable form of each declaration
// in FProps to FLastProps; once FProps has been filled anew, StyleChanged holds the two against
// each other, so the saving has to come before the refill. GetLastColorProp and GetLastNumberProp
// answer from the same snapshot, and SetLastPropValue overwrites single entries of it. Timing
// declarations come in through ApplyTimingDeclaration, which collects the transition lists and
// fills one Animation object.
bool IsVarReference(const TCSSValue& value)
{
  // The size test also guards front(), which must not be called on an empty list.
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
  // Compares what was written, not the pixels: 10px and 10% get different keys even where both
  // would measure the same.
  return {0x100u + value.Measure.FMUnit, value.Measure.FValue};
}

// Reads each property type the way SaveLastProps stored it, so a change to the stored form of a
// type has to be made in both places.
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
      // The same tokens declared by another rule count as a change, because the address of the
      // declaration has to match as well as the hash.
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

// Leaves the output untouched when no list knows the name, so the caller has to look at the result
// first.
bool TBaseElementStyle::DeclaredTransition(StringView name, TCSSTransitionTiming& out) const
{
  for (std::size_t i = 0; i < DeclaredTransitions.size(); ++i)
    if (const TCSSTransitionTiming* timing = DeclaredTransitions[i]->Find(name)) {
      out = DeclaredTiming(i, *timing);
      return true;
    }
  return false;
}

// A separately declared duration replaces that of the lists pushed before it. With two lists
// pushed, then the duration, then a third list, DeclaredDurationCovers is 2: indexes 0 and 1 take
// the duration and index 2 keeps its own. A negative DeclaredDuration switches the replacement
// off.
TCSSTransitionTiming TBaseElementStyle::DeclaredTiming(std::size_t index, const TCSSTransitionTiming& timing) const
{
  TCSSTransitionTiming result = timing;
  if (DeclaredDuration >= 0 && index < DeclaredDurationCovers) result.Duration = DeclaredDuration;
  return result;
}

TCSSTransition& TBaseElementStyle::SetTransition(StringView name, const TCSSTransitionTiming& timing)
{
  if (!Transitions) {
    Transitions = std::make_unique<TCSSTransitionList>();
    Transitions->SetSorted(true);
    // Sent when the list comes into being; names added to it later send no further notice.
    StyleLookupsChanged(*this);
  }
  int index = Transitions->IndexOf(name);
  // The list is sorted, so the place of the new entry is taken from AddObject and not assumed to
  // be the end.
  if (index < 0) index = Transitions->AddObject(String(name), std::make_unique<TCSSTransition>());
  TCSSTransition& transition = *Transitions->Objects(index);
  transition.Assign(timing);
  return transition;
}

void TBaseElementStyle::ParseAnimation(TCSSTokenSequence& cursor)
{
  String name;
  if (!SkipToCSSDuration(cursor, name)) return;
  const int duration = CSSMilliseconds(*cursor.T());
  TCSSTiming timing = tmEase;
  // The cursor moves past this word only if it was a timing; otherwise the same token is tested
  // below as iteration count or delay.
  if (cursor.Next() && ReadCSSTiming(*cursor.T(), timing)) cursor.Next();
  int iterations = 1;
  int delay = 0;
  if (const TCSSToken* t = cursor.T()) {
    if (t->CType == ctIdent && qvx::SameTextAscii(t->Name, u"infinite"))
      iterations = -1;
    else if (t->CType == ctDimension)
      delay = CSSMilliseconds(*t);
  }
  // An Animation that already exists keeps its fields and is only made active again.
  if (!Animation) {
    Animation = std::make_unique<TCSSAnimation>();
    Animation->Name = std::move(name);
    Animation->Duration = std::clamp(duration, 0, kMaxCSSDuration);
    Animation->Timing = timing;
    Animation->IterationCount = iterations;
    Animation->Delay = delay;
  }
  Animation->Active = true;
}

// Creates the object on first use, so the single animation properties can arrive in any order and
// fill the same one.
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
  // The cursor must stand on a token here; ApplyDeclaration returns at the end of the tokens
  // before it calls this.
  const TCSSToken& t = *cursor.T();
  switch (value.Prop->Id) {
    case cspTransition: {
      // A var() value is read here, resolved; every other one was read once
      // when its declaration was compiled.
      std::shared_ptr<const TCSSDeclaredTransitions> transitions =
          value.Transitions ? value.Transitions : ParseTransitions(cursor);
      // Null lists are not stored, which lets DeclaredTransition dereference every entry without a
      // test.
      if (transitions) DeclaredTransitions.push_back(std::move(transitions));
      break;
    }
    case cspAnimation:
      ParseAnimation(cursor);
      break;
    case cspAnimationName:
      if (t.CType == ctIdent || t.CType == ctString) GetAnimation().Name = t.Name;
      break;
    case cspAnimationDuration:
      GetAnimation().Duration = std::clamp(CSSMilliseconds(t), 0, kMaxCSSDuration);
      break;
    case cspAnimationTimingFunction:
      ReadCSSTiming(t, GetAnimation().Timing);
      break;
    case cspTransitionDuration:
      // Seconds count as seconds here too, or "0.5s" would last under 1 ms.
      DeclaredDuration = std::clamp(CSSMilliseconds(t), 0, kMaxCSSDuration);
      DeclaredDurationCovers = DeclaredTransitions.size();
      break;
    default:
      break;
  }
}

int TBaseElementStyle::TransitionDelay() const
{
  const TCSSValue* value = HasProp(cspTransitionDelay) ? GetOwnProp(cspTransitionDelay) : nullptr;
  return value && !value->Tokens.empty() ? CSSMilliseconds(value->Tokens.front()) : 0;
}

// Keeps the order of FProps, heaviest first, so that a search stopping at the first match finds
// the declaration in force.
void TBaseElementStyle::SaveLastProps()
{
  FLastProps.clear();
  FLastProps.reserve(FProps.size());
  for (const TCSSValue* value : FProps) {
    TCSSPropValueRec& rec = FLastProps.emplace_back();
    // Kept as an address to compare with; Differs does not read through it.
    rec.Value = value;
    rec.Prop = value->Prop;
    // The record is added before this test on purpose: SameAs compares the sizes of FProps and
    // FLastProps, so skipped properties need an entry too.
    if (!Registered(value->Prop)) continue;
    const bool empty = value->Tokens.empty();
    switch (value->Prop->PropType) {
      case cptLength: {
        TMeasure length;
        length.Init(this);
        if (!empty) length.Assign(value->Measure);
        length.Parent = GetPropParent(*value->Prop);
        // Resolved now, while the sizes and fonts of this computation still apply; the pixels
        // could not be recovered later from the number and unit.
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
    // The insertion can move the vector's storage, so the iterator is taken anew. Number starts at
    // 0, below the 0x100 of any plain length, so such a length compares as changed next time.
    saved = FLastProps.insert(FLastProps.end(), {declared, 0, 0, 0, prop});
  }
  switch (prop->PropType) {
    case cptLength:
      // Px is what GetLastNumberProp returns for a length, Float is what Differs compares.
      saved->Float = saved->Px = static_cast<float>(value);
      break;
    case cptNumber:
      saved->Float = static_cast<float>(value);
      break;
    default:
      // The clamp keeps the conversion within 32 bits: -3 becomes 0 and 5e9 becomes 4294967295.
      saved->Number = static_cast<std::uint32_t>(std::llround(std::clamp(value, 0.0, 4294967295.0)));
      break;
  }
}

namespace {

// Searches one style's whole snapshot before it goes up, so the nearest ancestor wins. Without
// inherited the step yields null and the loop ends after the first style.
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
  // For a length of 2em Float holds 2, in the declared unit, so the resolved pixels are returned
  // instead.
  out = rec->Prop->PropType == cptLength ? rec->Px : rec->Float;
  return true;
}

// Sets relayout and repaint but does not clear them, so the caller has to initialise both. It
// returns at the first difference that affects layout, since nothing found later could add to
// that.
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
    // Appending can leave a property in FProps twice; only the first, heavier one is compared.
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

// Returns false without notifying anyone when the state is already as asked; otherwise the parent
// hears of the change before the element does.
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
