#include "html/layout/htElementStyle.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/canvas/htFontCollection.h"
#include "html/css/htCSSAnimation.h"
#include "html/css/htCSSProperties.h"
#include "html/dom/htColors.h"
#include "html/layout/htDocument.h"

namespace html {

namespace {

// Whether the document declared the family as a web font and holds its face:
// such a family is given whatever the system has installed.
bool HoldsWebFont(const THtDocument& document, StringView family)
{
  const TCSSCustomFont* font = document.Styles.CustomFont(family);
  if (!font || font->FontName.empty() || !document.FontCollection) return false;
  const String lower = qvx::AsciiLower(font->FontName);
  return std::ranges::any_of(document.FontCollection->CustomFonts(),
                             [&](const THtCustomFont* held) { return held->FontNameLower == lower; });
}

}  // namespace

TElement* TElementStyle::Element() const
{
  // Only elements create this style (StyleClass), so the element is one.
  return static_cast<TElement*>(FElement);
}

String TElementStyle::FontFamily() const
{
  TElement* element = Element();
  THtCanvas* canvas = element && element->Document ? element->Document->Surface.get() : nullptr;
  const TCSSValue* value = FindProp(cspFontFamily, true);
  if (!canvas || !value) return TBaseElementStyle::FontFamily();
  TCSSTokenSequence cursor;
  cursor.Init(value->Tokens);
  ResolveVar(cursor);
  const TCSSToken* first = cursor.T();
  if (!first || (first->CType == ctIdent && qvx::SameTextAscii(first->Name, u"inherit")))
    return element->DefaultFontFamily();
  // Each entry's words are joined by single blanks, so an unquoted name of
  // several words stays one family.
  String entry;
  String tried;
  const auto tryEntry = [&]() {
    String family(qvx::Trim(entry));
    entry.clear();
    if (family.empty()) return false;
    canvas->DecodeFontFamily(family);
    tried = family;
    return HoldsWebFont(*element->Document, family) || canvas->HasFont(family);
  };
  for (; !cursor.Eof(); cursor.Next()) {
    const TCSSToken& t = *cursor.T();
    if (t.CType == ctComma) {
      if (tryEntry()) return tried;
    } else if (t.CType != ctSpace) {
      if (!entry.empty()) entry += u' ';
      entry += t.Name;
    }
  }
  tryEntry();
  return tried.empty() ? element->DefaultFontFamily() : tried;
}

THtFont* TElementStyle::GetFont() const
{
  TElement* element = Element();
  if (!element || !element->Document) return nullptr;
  THtDocument& document = *element->Document;
  const float size = IntFontSize * Zoom * document.ContentScale;
  THtFont& font = document.GetFont(document.ResolveFontFamily(FontFamily()), FontStyle(), {}, size);
  font.SetScale(element->PixelScale());
  return &font;
}

THtBrush* TElementStyle::CreateBGColorBrush(std::uint32_t BGColor, float COpacity) const
{
  TElement* element = Element();
  if (!element || !element->Document || !element->Document->Surface) return nullptr;
  if (COpacity != 1) {
    const float alpha = std::nearbyint(COpacity * static_cast<float>(BGColor >> 24));
    // Written so that a NaN opacity gives 0.
    const float clamped = alpha > 0 ? std::min(alpha, 255.0f) : 0.0f;
    BGColor = (BGColor & 0x00FFFFFF) | static_cast<std::uint32_t>(clamped) << 24;
  }
  return &element->Document->Surface->GetBrush(BGColor);
}

// ----------------------------------------------------------------
// CSS transitions of laid-out elements: after a style computation, every
// property whose computed value changed and that a transition covers gets an
// animated value, which the document's animation list steps. The animated
// value writes into the transition (Running, CurrentColor, CurrentValue),
// where the computed style reads it instead of the declaration.
namespace {

bool Registered(const TCSSPropRec* prop)
{
  return prop && prop->Id != cspUnknown;
}

// Hands the timed Animation of Transition to the document: from Start to End,
// or, while the transition still runs, from the value it has reached (the
// running animation gives way). The animation writes into Current.
template <class TAnimation, class TValue>
void RunTransition(TElement& Owner, TCSSTransition& Transition, TValue TCSSTransition::*Current,
                   std::unique_ptr<TAnimation> Animation, TValue Start, TValue End)
{
  THtDocument& document = *Owner.Document;
  if (Transition.Running) {
    Start = Transition.*Current;
    document.RemoveAnimation(Transition);
    Transition.Running = false;
  }
  Animation->Transition = &Transition;
  Animation->Element = &Owner;
  Animation->Timing = Transition.Timing;
  Animation->Start(Start, End, Animation->AllTime, Animation->Delay, &(Transition.*Current));
  Transition.Running = document.AddAnimation(std::move(Animation));
}

}  // namespace

int TElementStyle::ApplyTransitions()
{
  const TElement* element = Element();
  if (FLastProps.empty() || DeclaredTransitions.empty() || !element || !element->Document ||
      !element->Document->EnableAnimations)
    return 0;
  TCSSproperties seen;
  TCSSTransitionTiming all;
  if (DeclaredTransition(u"all", all)) {
    for (const TCSSValue* value : FProps)
      if (Registered(value->Prop) && !seen.test(value->Prop->Id)) {
        seen.set(value->Prop->Id);
        TransitionProperty(*value->Prop, all);
      }
    // A removed declaration goes back to the property's default.
    for (const TCSSPropValueRec& saved : FLastProps)
      if (Registered(saved.Prop) && !PropertySet.test(saved.Prop->Id) && !seen.test(saved.Prop->Id)) {
        seen.set(saved.Prop->Id);
        TransitionProperty(*saved.Prop, all);
      }
    return 0;
  }
  // The first value that names a property gives its timing.
  for (std::size_t i = 0; i < DeclaredTransitions.size(); ++i)
    for (const TCSSDeclaredTransitions::TEntry& entry : DeclaredTransitions[i]->Entries()) {
      const TCSSPropRec* prop = entry.Timing.Prop;
      if (!prop || seen.test(prop->Id)) continue;
      seen.set(prop->Id);
      const TCSSTransitionTiming timing = DeclaredTiming(i, entry.Timing);
      if (prop->SubProperties.empty()) {
        TransitionProperty(*prop, timing);
      } else {
        for (const TCSSPropRec* sub : prop->SubProperties) TransitionProperty(*sub, timing);
      }
    }
  return 0;
}

void TElementStyle::TransitionProperty(const TCSSPropRec& Prop, const TCSSTransitionTiming& T)
{
  switch (Prop.PropType) {
    case cptColor: {
      std::uint32_t end = 0;
      if (!GetColorProp(Prop.Id, end, false, false)) end = 0;
      const std::uint32_t start = GetLastColorProp(Prop.Id, false);
      if (end != start) StartColorTransition(Prop, T, end, end == 0 || start == 0 ? kTransparentColor : start);
      break;
    }
    case cptNumber: {
      if (Prop.Id == cspTransitionDelay) break;
      float end = Prop.InitialValue;
      float start = Prop.InitialValue;
      if (!GetNumberProp(Prop.Id, end, false, false)) end = Prop.InitialValue;
      if (!GetLastNumberProp(Prop.Id, start, false)) start = Prop.InitialValue;
      if (end != start) StartFloatTransition(Prop, T, end, start);
      break;
    }
    case cptLength: {
      TMeasure length;
      GetMeasure(Prop.Id, length, false, false, GetPropParent(Prop));
      const float end = length.GetPx();
      float start = 0;
      if (!GetLastNumberProp(Prop.Id, start, false)) start = 0;
      if (end != start) StartFloatTransition(Prop, T, end, start);
      break;
    }
    default:
      break;  // keywords, strings and composite values do not transition
  }
}

TCSSTransition& TElementStyle::PropertyTransition(const TCSSPropRec& Prop, const TCSSTransitionTiming& T)
{
  TCSSTransitionTiming timing = T;
  timing.Prop = &Prop;
  return SetTransition(Prop.Name, timing);
}

void TElementStyle::Time(TAnimatedProperty& Value, const TCSSTransition& T) const
{
  // A running CSS animation sets the pace: the transition lasts its step.
  const bool tied = Animation && Animation->Active && Animation->Duration > 0;
  Value.AllTime = tied ? Animation->StepDuration : T.Duration;
  if (tied) Value.Animation = Animation.get();
  Value.Delay = T.Delay >= 0 ? T.Delay : TransitionDelay();
}

void TElementStyle::StartColorTransition(const TCSSPropRec& Prop, const TCSSTransitionTiming& T, std::uint32_t End,
                                         std::uint32_t Start)
{
  TCSSTransition& transition = PropertyTransition(Prop, T);
  auto animation = std::make_unique<TAnimatedColor>();
  Time(*animation, transition);
  RunTransition(*Element(), transition, &TCSSTransition::CurrentColor, std::move(animation), Start, End);
}

void TElementStyle::StartFloatTransition(const TCSSPropRec& Prop, const TCSSTransitionTiming& T, float End,
                                         float Start)
{
  TCSSTransition& transition = PropertyTransition(Prop, T);
  auto animation = std::make_unique<TAnimatedFloat>();
  animation->NeedRecalc = Prop.AffectsLayout;
  Time(*animation, transition);
  transition.Delay = animation->Delay;
  RunTransition(*Element(), transition, &TCSSTransition::CurrentValue, std::move(animation), Start, End);
}

THtFont& THtDocument::GetFont(const String& Family, THtFontStyles Style, const std::vector<String>& FeatureSettings,
                              float Height)
{
  if (!FontCollection->Shared()) return FontCollection->GetFont(Family, Style, FeatureSettings, Height);
  const std::lock_guard<std::mutex> guard(SharedFontCollectionLock());
  return FontCollection->GetFont(Family, Style, FeatureSettings, Height);
}

}  // namespace html
