#include "html/css/htCSSAnimation.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/css/htCSSProperties.h"
#include "html/css/htCSSSection.h"
#include "html/css/htCSSToken.h"

namespace html {

namespace {

// The step position a key-frame selector's tag names: "from" 0, "to" 100,
// otherwise the number before its last character (the "%"); -1 when it does
// not read.
double KeyFramePosition(StringView Tag)
{
  if (Tag == u"from") return 0;
  if (Tag == u"to") return 100;
  if (Tag.empty()) return -1;
  return TryFastStrToFloat(Tag.substr(0, Tag.size() - 1)).value_or(-1);
}

}  // namespace

double TCSSAnimation::Progress() const
{
  if (Position < 0) return -1;
  if (Duration <= 0) return 0;
  return Position * 100.0 / Duration;
}

int TCSSAnimation::NextIteration()
{
  const auto count = static_cast<int>(Steps.size());
  if (Position == 0) {
    StepDuration = count < 2 ? Duration : (Steps[1] - Steps[0]) * Duration / 100;
    return 0;
  }
  StepTaken = true;
  StepDuration = StepIndex > 0 && StepIndex < count ? (Steps[StepIndex] - Steps[StepIndex - 1]) * Duration / 100 : 0;
  return StepIndex;
}

bool TCSSAnimation::Advance(int StepTime)
{
  const auto count = static_cast<int>(Steps.size());
  if (Duration <= 0 || count < 2) return false;
  if (Delay > 0) {
    Delay -= StepTime;
    if (Delay > 0) return false;
  }
  if (Position > 0) {
    const double progress = Progress();
    CurrentStep = 1;
    while (CurrentStep < count && progress > Steps[CurrentStep]) ++CurrentStep;
  }
  const int last = count - 1;
  const bool stepChanged = CurrentStep <= last && CurrentStep != StepIndex;
  bool changed = stepChanged || Position < 0;
  if (stepChanged && StepTaken) {
    StepIndex = CurrentStep;
    StepTaken = false;
  }
  // Anything past the duration ends the iteration alike, so the sum is capped
  // there and cannot overflow.
  Position = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Position} + StepTime, 1, std::int64_t{Duration} + 1));
  if (Position > Duration) {
    if (IterationCount > 0) --IterationCount;
    Position = -1;
    if (IterationCount != 0) changed = true;
    CurrentStep = 0;
    if (StepTaken && StepIndex != 0) {
      StepIndex = 0;
      StepTaken = false;
    }
  }
  return changed || (StepIndex != CurrentStep && IterationCount != 0);
}

int CSSMilliseconds(const TCSSToken& t)
{
  const double ms = t.MUnit == muS ? double(t.AsFloat) * 1000 : double(t.AsFloat);
  return static_cast<int>(std::lround(std::clamp(ms, -1e9, 1e9)));
}

bool ReadCSSTiming(const TCSSToken& t, TCSSTiming& timing)
{
  int value = 0;
  if (t.CType != ctIdent || !TryCSSKeyword(TCSSEnumTraits<TCSSTiming>::Info, u"tm", t.Name, value)) return false;
  timing = static_cast<TCSSTiming>(value);
  return true;
}

bool SkipToCSSDuration(TCSSTokenSequence& cursor, String& name)
{
  for (; !cursor.Eof() && cursor.T()->CType != ctDimension; cursor.Next()) {
    const TCSSToken& t = *cursor.T();
    TCSSTiming ignored{};
    if (t.CType == ctIdent && !ReadCSSTiming(t, ignored)) name = qvx::AsciiLower(t.Name);
  }
  return !cursor.Eof();
}

std::shared_ptr<const TCSSDeclaredTransitions> ParseTransitions(TCSSTokenSequence& cursor)
{
  std::vector<TCSSDeclaredTransitions::TEntry> read;
  for (;;) {
    String name = u"all";
    if (!SkipToCSSDuration(cursor, name)) break;
    TCSSTransitionTiming timing;
    timing.Duration = std::clamp(CSSMilliseconds(*cursor.T()), 0, kMaxCSSDuration);
    timing.Delay = -1;
    if (cursor.Next() && ReadCSSTiming(*cursor.T(), timing.Timing)) cursor.Next();
    if (!cursor.Eof() && cursor.T()->CType == ctDimension) {
      timing.Delay = CSSMilliseconds(*cursor.T());
      cursor.Next();
    }
    static constexpr StringView kBackgroundHalves[] = {u"background-color", u"background-image"};
    const StringView single[] = {name};
    const std::span<const StringView> names =
        name == u"background" ? std::span<const StringView>(kBackgroundHalves) : std::span<const StringView>(single);
    for (StringView each : names) {
      timing.Prop = CSSProperties().Find(each);
      read.push_back({String(each), timing});
    }
    if (cursor.Eof() || cursor.T()->CType != ctComma) break;
    cursor.Next();
  }
  if (read.empty()) return nullptr;
  // Sorted once, keeping the first of each name: a value of many names costs
  // n log n, not a shift of the list per name.
  using TEntry = TCSSDeclaredTransitions::TEntry;
  std::stable_sort(read.begin(), read.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
  read.erase(std::unique(read.begin(), read.end(), [](const TEntry& a, const TEntry& b) { return a.Name == b.Name; }),
             read.end());
  auto made = std::make_shared<TCSSDeclaredTransitions>();
  made->FEntries = std::move(read);
  return made;
}

const TCSSTransitionTiming* TCSSDeclaredTransitions::Find(StringView Name) const
{
  const auto it = std::lower_bound(FEntries.begin(), FEntries.end(), Name,
                                   [](const TEntry& e, StringView name) { return StringView(e.Name) < name; });
  return it != FEntries.end() && it->Name == Name ? &it->Timing : nullptr;
}

TCSSAnimationSteps TCSSKeyFrameList::Steps() const
{
  TCSSAnimationSteps steps;
  steps.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) steps.push_back(List()[i].FID);
  return steps;
}

TCSSSection* TCSSKeyFrameList::StepSection(int Index) const
{
  return Index >= 0 && Index < Count() ? List()[Index].FObject : nullptr;
}

void TCSSKeyFrameList::SetStep(int Position, TCSSSection* Section)
{
  int index;
  if (Find(Position, index)) PutObject(index, Section);
  else AddObject(Position, Section);
}

void TCSSKeyFrameMap::Add(StringView Name, std::unique_ptr<TCSSSection> Section)
{
  TCSSKeyFrameList* list = Find(Name);
  if (!list) {
    FLists.push_back(std::make_unique<TCSSKeyFrameList>(String(Name)));
    list = FLists.back().get();
    FNames.AddObject(list);
  }
  for (const auto& selector : Section->Selectors) {
    const double position = KeyFramePosition(selector->Tag);
    if (position >= 0 && position <= 100) list->SetStep(static_cast<int>(RoundHalfAway(position)), Section.get());
  }
  FSections.push_back(std::move(Section));
}

TCSSKeyFrameList* TCSSKeyFrameMap::Find(StringView Name) const
{
  TCSSKeyFrameList* list;
  return FNames.TryGetValue(Name, list) ? list : nullptr;
}

}  // namespace html
