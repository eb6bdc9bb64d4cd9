// CSS transitions of laid-out elements: after a style computation, every
// property whose computed value changed and that a transition covers gets an
// animated value, which the document's animation list steps. The animated
// value writes into the transition (Running, CurrentColor, CurrentValue),
// where the computed style reads it instead of the declaration.
#include <memory>

#include "html/css/htCSSAnimation.h"
#include "html/css/htCSSProperties.h"
#include "html/dom/htColors.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"

namespace html {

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

}  // namespace html
