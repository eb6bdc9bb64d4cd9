#pragma once
// CSS animations and transitions: the running state of one element's animation
// (TCSSAnimation), the transitions a value declares (TCSSDeclaredTransitions),
// an element's transition of one property (TCSSTransition), and a sheet's
// @keyframes rules as numbered steps (TCSSKeyFrameList by name in a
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
#include "html/base/htDictionary.h"
#include "html/base/htLists.h"
#include "html/css/htCSSKeywords.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct TCSSPropRec;
struct TCSSToken;
class TCSSSection;
class TCSSTokenSequence;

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
struct TCSSTransitionTiming {
  int Duration = 0;  // milliseconds, at most kMaxCSSDuration
  int Delay = 0;     // milliseconds; -1 where a transition value gives none
  TCSSTiming Timing = tmEase;
  const TCSSPropRec* Prop = nullptr;  // nil for a name the registry lacks ("all")
};

// An element's transition of one property, made when it first starts.
class TCSSTransition : public TCSSTransitionTiming {
public:
  // While it runs, the animated values write the property's current value:
  // CurrentColor for a colour property, CurrentValue (CSS pixels for a length)
  // otherwise. The computed style answers them instead of the declaration.
  bool Running = false;
  std::uint32_t CurrentColor = 0;  // ARGB
  float CurrentValue = 0;

  // Takes the timing over and keeps the running state.
  void Assign(const TCSSTransitionTiming& Source) { static_cast<TCSSTransitionTiming&>(*this) = Source; }
};

// The transitions one transition value declares, read once when its
// declaration is compiled and shared read-only by every element it applies to.
class TCSSDeclaredTransitions {
public:
  struct TEntry {
    String Name;
    TCSSTransitionTiming Timing;
  };

  // Sorted by name, one entry a name.
  const std::vector<TEntry>& Entries() const { return FEntries; }
  // Binary search; nil when the value does not name it.
  const TCSSTransitionTiming* Find(StringView Name) const;

private:
  friend std::shared_ptr<const TCSSDeclaredTransitions> ParseTransitions(TCSSTokenSequence& cursor);
  std::vector<TEntry> FEntries;
};

// Times are capped at 100 s.
inline constexpr int kMaxCSSDuration = 100000;
// A time in whole milliseconds (seconds converted), within +-1e9.
int CSSMilliseconds(const TCSSToken& t);
// A timing keyword ("ease-in", ...): true and its value.
bool ReadCSSTiming(const TCSSToken& t, TCSSTiming& timing);
// Moves the cursor to the first dimension; the last keyword before it that is
// no timing keyword is the name. False when the tokens run out first.
bool SkipToCSSDuration(TCSSTokenSequence& cursor, String& name);
// Reads a transition value: comma-separated "name duration [timing] [delay]",
// the name "all" when none is given; anything but a comma after one ends it.
// The first transition of a name wins; "background" stands for
// background-color and background-image, so that the lookups by id find them.
// Nil when the value names none.
std::shared_ptr<const TCSSDeclaredTransitions> ParseTransitions(TCSSTokenSequence& cursor);

// The steps of one @keyframes rule: positions in whole percent (0..100),
// ascending, each with its step's section (owned by the map).
class TCSSKeyFrameList : public TIDList<TCSSSection> {
public:
  explicit TCSSKeyFrameList(String AName) : Name(std::move(AName)) {}

  String Name;

  // The positions in ascending order.
  TCSSAnimationSteps Steps() const;
  // The section of the step at that index in ascending order; nil outside.
  TCSSSection* StepSection(int Index) const;
  // Sets the section of the step at Position (0..100), adding the step when new.
  void SetStep(int Position, TCSSSection* Section);
};

// A style sheet's @keyframes rules by name; it owns every list and every step
// section added.
class TCSSKeyFrameMap {
public:
  TCSSKeyFrameMap() = default;
  TCSSKeyFrameMap(const TCSSKeyFrameMap&) = delete;
  TCSSKeyFrameMap& operator=(const TCSSKeyFrameMap&) = delete;

  // Takes the section over; each of its selectors names a step of the list
  // of that name by its tag: "from" 0, "to" 100, "NN%" NN. Positions outside
  // 0..100 and tags that do not read are ignored; a later section for a
  // position replaces the earlier one.
  void Add(StringView Name, std::unique_ptr<TCSSSection> Section);
  // Nil when no rule has that name.
  TCSSKeyFrameList* Find(StringView Name) const;

private:
  THtObjectDictionary<TCSSKeyFrameList*> FNames{16, nullptr, &TCSSKeyFrameList::Name};
  std::vector<std::unique_ptr<TCSSKeyFrameList>> FLists;
  std::vector<std::unique_ptr<TCSSSection>> FSections;
};

}  // namespace html
