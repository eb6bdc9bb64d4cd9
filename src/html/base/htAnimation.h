#pragma once
// CSS transitions over time: animated float and colour values that write
// straight into an element's style storage, and the timer that steps the
// documents' animations. Everything runs on the window thread: the UI layer
// calls TBaseAnimationTimer::Tick from a 10 ms timer (tests call it by hand
// with their own clock), so style values are never written while they are read.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htTiming.h"

namespace html {

using qvx::String;

class TStyledHTMLNode;  // the element whose style an animation changes
class TCSSTransition;   // the transition record that started an animation
class TCSSAnimation;    // a CSS animation whose duration overrides the transition's
class THtDocument;      // the layout's document

// The eased value at time t of d, going from b by c. Timing is read from its
// low seven bits; unknown values are linear.
double EaseValue(int Timing, double d, double c, double b, double t);

class TAbstractAnimation {
public:
  virtual ~TAbstractAnimation() = default;

  TStyledHTMLNode* Element = nullptr;
  bool NeedRecalc = false;   // the property affects layout
  bool ChangeStyle = false;  // the element's style must be recalculated
  TCSSTiming Timing = tmEase;
  TCSSTransition* Transition = nullptr;
  TCSSAnimation* Animation = nullptr;

  virtual bool Active() const = 0;
  // Advances by StepTime ms; true when a value was written.
  virtual bool NextStep(int StepTime) = 0;
  virtual String AsString() const { return {}; }
};

class TAnimatedProperty : public TAbstractAnimation {
public:
  int AllTime = 0;     // duration in ms
  int Delay = 0;       // remaining delay in ms
  int StartDelay = 0;  // the delay given at start
  float Position = 0;  // fraction of the duration done, 0 to 1

  // True until Position reaches 1.
  bool Active() const override;
  bool NextStep(int StepTime) override;
  // Writes the value for AllSteps ms after the delay.
  virtual bool StepValue(int AllSteps) = 0;

protected:
  int TimeSum = 0;  // ms elapsed after the delay
};

class TAnimatedColor : public TAnimatedProperty {
public:
  std::uint32_t StartValue = 0;  // ARGB
  std::uint32_t EndValue = 0;
  std::uint32_t* Value = nullptr;
  std::uint32_t LastValue = 0;

  // Writes the start value; without delay it steps 10 ms at once.
  void Start(std::uint32_t AStartValue, std::uint32_t AEndValue, int ATime, int ADelay, std::uint32_t* AValue);
  void SetValue(std::uint32_t AValue);
  // A duration shorter than one step ends the transition at once.
  bool NextStep(int StepTime) override;
  // Linear in premultiplied colour; Timing is not used.
  bool StepValue(int AllSteps) override;
};

class TAnimatedFloat : public TAnimatedProperty {
public:
  float StartValue = 0;
  float EndValue = 0;
  float* Value = nullptr;

  // Start equal to end finishes at once with the end value.
  void Start(float AStartValue, float AEndValue, int ATime, int ADelay, float* AValue);
  // A value within 1/200 of the distance from the end snaps to the end.
  void SetValue(float AValue);
  bool StepValue(int AllSteps) override;
  // "from %f to %f, time %d".
  String AsString() const override;
};

// Steps registered documents and calls subscribed procedures once per tick.
// Unregistering takes effect on the next tick, so a document or procedure is
// never removed while it is being stepped.
class TBaseAnimationTimer {
public:
  using TClock = std::function<std::int64_t()>;  // monotonic milliseconds
  using THtAnimationProc = std::function<void(int Step)>;
  static constexpr int Step = 10;  // ms between ticks

  // Without a clock, the monotonic system clock.
  explicit TBaseAnimationTimer(TClock Clock = {});
  virtual ~TBaseAnimationTimer() = default;
  TBaseAnimationTimer(const TBaseAnimationTimer&) = delete;
  TBaseAnimationTimer& operator=(const TBaseAnimationTimer&) = delete;

  bool Disabled = false;  // while set, ticks do nothing

  void RegisterDoc(THtDocument* Doc);
  void UnregisterDoc(THtDocument* Doc);
  // Returns the subscription's id for Unsubscribe.
  int Subscribe(THtAnimationProc Proc);
  void Unsubscribe(int Id);

  // One tick: steps every document by the milliseconds since the last tick (at
  // least 1), drops those that answer false, calls every procedure (at least
  // Step ms; one that raises is dropped) and repaints when a step asked for it.
  void Tick();

protected:
  // Steps a document's animations; false removes it from the timer.
  virtual bool StepDocument(THtDocument* Doc, int Elapsed, bool& Repaint) = 0;
  virtual void RepaintDocument(THtDocument* Doc) = 0;

private:
  bool Unregistered(THtDocument* Doc) const;
  void StepDocuments(int elapsed, bool& repaint);
  void CallProcedures(int elapsed);
  void RepaintDocuments();

  TClock FClock;
  std::int64_t FLastTime;
  std::vector<THtDocument*> FDocs;
  std::vector<THtDocument*> FUnr;
  std::vector<std::pair<int, THtAnimationProc>> FProcs;
  std::vector<int> FUnp;
  int FNextId = 1;
};

}  // namespace html
