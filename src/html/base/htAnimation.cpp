/*
 * Moves style values from a start to an end over time and drives such work from a timer. A value's
 * NextStep first uses up its delay, then passes the summed time to StepValue, which writes the
 * result through the pointer given to Start. The timer's Tick measures the time passed, steps the
 * documents, calls the subscribed procedures and then repaints. Removals wait in FUnr and FUnp
 * until the next pass, so callbacks can ask for them while the lists are being walked.
 */
#include "html/base/htAnimation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "html/base/htGraphics.h"

namespace html {

double EaseValue(int Timing, double d, double c, double b, double t)
{
  const double r = t / d;
  // u runs from 0 to 2, so each half of the curve has its own formula. With d 100, b 0, c 10 and t
  // 75, u is 1.5 and tmEase gives 0 - 5 * (0.5 * -1.5 - 1) = 8.75.
  const double u = t / (d / 2);
  switch (Timing & 0x7F) {
    case tmEase:
      if (u < 1) return b + c / 2 * u * u;
      return b - c / 2 * ((u - 1) * (u - 1 - 2) - 1);
    case tmEaseIn:
      return b + c * r * r;
    case tmEaseOut:
      return b - c * r * (r - 2);
    case tmEaseInOut:
      if (u < 1) return b + c / 2 * u * u * u;
      return b + c / 2 * ((u - 2) * (u - 2) * (u - 2) + 2);
    default:
      return b + c * t / d;
  }
}

// ---- TAnimatedProperty ----

bool TAnimatedProperty::Active() const
{
  return std::fabs(Position - 1.0f) > 0.0001f;
}

bool TAnimatedProperty::NextStep(int StepTime)
{
  if (!Active()) return false;
  if (Delay == 0) {
    TimeSum += StepTime;
  } else {
    // With a delay of 25 and steps of 10 the remainder goes 15, 5, -5, so the value starts 5 ms
    // in. A negative delay works the same way: -50 becomes -60 and the value starts at 60 ms.
    Delay -= StepTime;
    if (Delay > 0) return false;
    if (Delay < 0) TimeSum = -Delay;  // the step overshot the delay
    Delay = 0;
  }
  return StepValue(TimeSum);
}

// ---- TAnimatedColor ----

void TAnimatedColor::Start(std::uint32_t AStartValue, std::uint32_t AEndValue, int ATime, int ADelay,
                           std::uint32_t* AValue)
{
  StartValue = AStartValue;
  EndValue = AEndValue;
  AllTime = ATime;
  Delay = StartDelay = ADelay;
  Value = AValue;
  SetValue(StartValue);
  // Position must be back at 0 before NextStep, which does nothing on a finished value.
  Position = 0;
  TimeSum = 0;
  if (Delay == 0) NextStep(TBaseAnimationTimer::Step);
}

void TAnimatedColor::SetValue(std::uint32_t AValue)
{
  if (Value) *Value = AValue;
  LastValue = AValue;
}

bool TAnimatedColor::NextStep(int StepTime)
{
  if (Active() && StepTime > 0 && AllTime < StepTime) {
    SetValue(EndValue);
    Position = 1;
    return true;
  }
  return TAnimatedProperty::NextStep(StepTime);
}

bool TAnimatedColor::StepValue(int AllSteps)
{
  if (AllSteps >= AllTime) {
    SetValue(EndValue);
    Position = 1;
    return true;
  }
  Position = static_cast<float>(AllSteps) / static_cast<float>(AllTime);
  auto channel = [](std::uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFF); };
  const int startAlpha = channel(StartValue, 24);
  const int endAlpha = channel(EndValue, 24);
  const int alpha = (startAlpha - MulDiv(startAlpha - endAlpha, AllSteps, AllTime)) & 0xFF;
  std::uint32_t color = static_cast<std::uint32_t>(alpha) << 24;
  // The division by alpha below needs a nonzero alpha; at 0 or 1 the colour stays black.
  if (alpha > 1)
    for (int shift = 0; shift < 24; shift += 8) {
      // Mixing premultiplied channels keeps a fade from transparent black from darkening. Halfway
      // from 0x00000000 to 0xC8FF0000, alpha is 100, red mixes from 0 and 200 to 100, and 100 *
      // 255 / 100 restores 255.
      const int s = MulDiv(channel(StartValue, shift), startAlpha, 255);
      const int e = MulDiv(channel(EndValue, shift), endAlpha, 255);
      const int c = MulDiv(s - MulDiv(s - e, AllSteps, AllTime), 255, alpha);
      color |= static_cast<std::uint32_t>(std::clamp(c, 0, 255)) << shift;
    }
  SetValue(color);
  return true;
}

// ---- TAnimatedFloat ----

void TAnimatedFloat::Start(float AStartValue, float AEndValue, int ATime, int ADelay, float* AValue)
{
  StartValue = AStartValue;
  EndValue = AEndValue;
  AllTime = ATime;
  Delay = StartDelay = ADelay;
  Value = AValue;
  if (std::fabs(EndValue - StartValue) < 0.00001f) {
    SetValue(EndValue);
    Position = 1;
    return;
  }
  SetValue(StartValue);
  Position = 0;
  TimeSum = 0;
  if (Delay == 0) StepValue(0);
}

void TAnimatedFloat::SetValue(float AValue)
{
  // Going from 0 to 100, 99.5 already becomes 100. Position is left alone, so the animation stays
  // active until its time is up.
  if (std::fabs(EndValue - AValue) <= std::fabs(EndValue - StartValue) / 200) AValue = EndValue;
  if (Value) *Value = AValue;
}

bool TAnimatedFloat::StepValue(int AllSteps)
{
  if (AllSteps >= AllTime) {
    SetValue(EndValue);
    Position = 1;
    return true;
  }
  Position = std::min(static_cast<float>(AllSteps) / static_cast<float>(AllTime), 1.0f);
  SetValue(static_cast<float>(EaseValue(Timing, 100, EndValue - StartValue, StartValue, Position * 100.0)));
  return true;
}

String TAnimatedFloat::AsString() const
{
  char text[128];
  std::snprintf(text, sizeof text, "from %.2f to %.2f, time %d", StartValue, EndValue, AllTime);
  return qvx::AsciiToString(text);
}

// ---- TBaseAnimationTimer ----

namespace {

std::int64_t SteadyMilliseconds()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Remove(std::vector<THtDocument*>& docs, THtDocument* doc)
{
  docs.erase(std::remove(docs.begin(), docs.end(), doc), docs.end());
}

}  // namespace

TBaseAnimationTimer::TBaseAnimationTimer(TClock Clock)
    : FClock(Clock ? std::move(Clock) : TClock(SteadyMilliseconds)), FLastTime(FClock())
{
}

void TBaseAnimationTimer::RegisterDoc(THtDocument* Doc)
{
  // Cancels a removal still queued, which would otherwise drop the document at the next tick.
  Remove(FUnr, Doc);
  if (std::find(FDocs.begin(), FDocs.end(), Doc) == FDocs.end()) FDocs.push_back(Doc);
}

void TBaseAnimationTimer::UnregisterDoc(THtDocument* Doc)
{
  FUnr.push_back(Doc);
}

int TBaseAnimationTimer::Subscribe(THtAnimationProc Proc)
{
  FProcs.emplace_back(FNextId, std::move(Proc));
  return FNextId++;
}

void TBaseAnimationTimer::Unsubscribe(int Id)
{
  FUnp.push_back(Id);
}

bool TBaseAnimationTimer::Unregistered(THtDocument* Doc) const
{
  return std::find(FUnr.begin(), FUnr.end(), Doc) != FUnr.end();
}

void TBaseAnimationTimer::Tick()
{
  QVX_ASSERT_WINDOW_THREAD();
  if (Disabled) return;
  const std::int64_t now = FClock();
  const int elapsed = static_cast<int>(std::clamp<std::int64_t>(now - FLastTime, 0, INT32_MAX));
  bool repaint = false;
  // An exception ends the stepping of the remaining documents for this tick; the procedures and a
  // repaint already asked for still go ahead.
  try {
    StepDocuments(std::max(elapsed, 1), repaint);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "HtAnimationThread: %s\n", e.what());
  }
  CallProcedures(std::max(elapsed, Step));
  FLastTime = now;
  if (repaint) RepaintDocuments();
}

void TBaseAnimationTimer::StepDocuments(int elapsed, bool& repaint)
{
  for (THtDocument* doc : FUnr) Remove(FDocs, doc);
  FUnr.clear();
  // Indexed because a step may register a document and so reallocate FDocs. After an erase i stays
  // put, since the next document has moved into its place.
  for (std::size_t i = 0; i < FDocs.size();) {
    if (StepDocument(FDocs[i], elapsed, repaint)) ++i;
    else FDocs.erase(FDocs.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TBaseAnimationTimer::CallProcedures(int elapsed)
{
  for (int id : FUnp) {
    const auto it = std::find_if(FProcs.begin(), FProcs.end(), [&](const auto& entry) { return entry.first == id; });
    if (it != FProcs.end()) FProcs.erase(it);
  }
  FUnp.clear();
  for (std::size_t i = 0; i < FProcs.size();) {
    // Copied, because a procedure that subscribes another can reallocate FProcs while it runs.
    const THtAnimationProc proc = FProcs[i].second;
    try {
      proc(elapsed);
      ++i;
    } catch (...) {
      FProcs.erase(FProcs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void TBaseAnimationTimer::RepaintDocuments()
{
  for (std::size_t i = 0; i < FDocs.size(); ++i) {
    // A step or procedure of this same tick may have unregistered the document while it is still
    // in FDocs.
    if (Unregistered(FDocs[i])) continue;
    try {
      RepaintDocument(FDocs[i]);
    } catch (...) {
      // A document that fails to repaint is skipped; the others still are.
    }
  }
}

}  // namespace html
