// The RTF processor's groups: saving and restoring the state at "{" and "}",
// and reading past a group or into a nested one.
#include "import/htRTFProcessor.h"

namespace html {

TRTFStack::TFrame TRTFStack::Pop()
{
  TFrame frame = std::move(FFrames.back());
  FFrames.pop_back();
  return frame;
}

void TRTFProcessor::PushGroup(StringView Name)
{
  ++FDepth;
  if (FDepth > static_cast<std::size_t>(qvx::kMaxRTFGroupDepth)) return;  // deeper groups read on in their parent's state
  State.Destination = Destination;
  FStack.Push(State, FCurrentName);
  FCurrentName = String(Name);
}

void TRTFProcessor::PopGroup()
{
  if (FDepth == 0) return;
  if (FDepth-- > FStack.Count()) return;
  TRTFStack::TFrame frame = FStack.Pop();
  // The pending text is the group's: its style ends here, or its destination.
  if (!Pending.empty() && (Destination != frame.State.Destination ||
                           State.CharStyle.AsString() != frame.State.CharStyle.AsString()))
    Flush();
  GroupName = FCurrentName;
  EnclosingGroupName = frame.Name;
  Destination->EndGroup();
  TRTFDestination* const leaving = Destination;
  State = std::move(frame.State);
  // Leaving a destination ends the paragraph it opened; a field's instruction
  // opened none, so the paragraph around a field goes on.
  if (ParaFamily(leaving) != ParaFamily(State.Destination) && Para && ParaFamily(ParaOwner) == ParaFamily(leaving))
    ClosePara();
  Destination = State.Destination;
  Tokens.SkipCount = State.SkipCount;
  // The font and code page of the group around come back with its state.
  Tokens.CodePage = State.CodePage;
  Tokens.Font = State.Font;
  FCurrentName = std::move(frame.Name);
}

void TRTFProcessor::SkipToGroupEnd()
{
  std::size_t depth = 1;
  while (Tokens.NextToken()) {
    if (Tokens.Kind == rtkGroupStart) ++depth;
    if (Tokens.Kind == rtkGroupEnd && --depth == 0) return;
  }
}

void TRTFProcessor::SkipGroup()
{
  SkipToGroupEnd();
  PopGroup();
}

void TRTFProcessor::SetDestination(TRTFDestination& Dest)
{
  Flush();  // the text so far is the old destination's
  Destination = State.Destination = &Dest;
}

// The first token of a nested group whose "{" was read: false when the group
// ended already (an empty group, or one that starts with another group, which
// is skipped); true with Word its control word (empty for other tokens).
bool TRTFProcessor::EnterGroup(String& Word)
{
  Word.clear();
  if (!Tokens.NextToken()) return false;
  if (Tokens.Kind == rtkControlSymbol && Tokens.Text == u"*" && !Tokens.NextToken()) return false;
  if (Tokens.Kind == rtkGroupEnd) return false;
  if (Tokens.Kind == rtkGroupStart) {
    SkipToGroupEnd();
    SkipToGroupEnd();
    return false;
  }
  if (Tokens.Kind == rtkControlWord) Word = Tokens.Text;
  return true;
}

}  // namespace html
