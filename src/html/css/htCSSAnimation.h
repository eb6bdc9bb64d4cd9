#pragma once
// CSS animations and transitions: the running state of one element's animation
// (TCSSAnimation), the timing of one property's transition (TCSSTransition), and
// a sheet's @keyframes rules as numbered steps (TCSSKeyFrameList by name in a
// TCSSKeyFrameMap).
//
// Both Advance (the animation timer) and NextIteration (styling) run on the
// window thread, so the record needs no lock; the hand-over between the two is
// the pair StepIndex/StepTaken: a new step is published only after the previous
// one was taken.
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htCSSKeywords.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct TCSSPropRec;

// Step positions in percent, ascending.
using TCSSAnimationSteps = std::vector<int>;

// One running animation of an element, owned by its computed style.
class TCSSAnimation {
public:
  int StepIndex = 0;         // the step handed to styling last
  int CurrentStep = 0;       // the step the elapsed time has reached
  bool StepTaken = false;    // styling has taken StepIndex
  String Name;               // the @keyframes name
  int Duration = 0;          // milliseconds, at most 100000 (the computed style caps it)
  int Delay = 0;             // milliseconds still to wait before the first step
  TCSSTiming Timing = tmEase;
  int Position = 0;          // milliseconds into the iteration; -1 after one ended
  int IterationCount = 1;    // iterations left; -1 for infinite
  bool Active = false;       // the element's current style still declares it
  TCSSAnimationSteps Steps;  // filled from the sheet on first use
  int StepDuration = 0;      // milliseconds of the step being shown

  // Percent of the iteration done; -1 after an iteration ended, 0 without a duration.
  double Progress() const;
  // The step whose declarations styling applies now.
  int NextIteration();
  // Moves the animation on by StepTime milliseconds; true when the element must
  // be styled and painted again.
  bool Advance(int StepTime);
};

// The timing of one property's transition.
class TCSSTransition {
public:
  int Duration = 0;  // milliseconds, at most 100000
  int Delay = 0;     // milliseconds
  TCSSTiming Timing = tmEase;
  const TCSSPropRec* Prop = nullptr;

  // Copies Duration, Delay, Timing and Prop.
  void Assign(const TCSSTransition& Source);
};

}  // namespace html
