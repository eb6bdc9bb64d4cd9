#include "html/layout/htWord.h"

#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"

namespace html {

String THtWord::Text() const
{
  String Res;
  for (THtLineBlock* R = StartBlock; R; R = R->NextBlock()) {
    Res += R->Text();
    if (R == EndBlock) break;
  }
  return Res;
}

int THtWord::AbsoluteStart() const { return StartBlock->E->AbsoluteLinePosition() + StartBlock->Start; }

bool IsWordRun(const THtLineBlock& R)
{
  return R.IsText() && !R.Flags.Has(trfSpace) && !R.Flags.Has(trfBlank) && !R.Flags.Has(trfLineBreak) &&
         !R.Flags.Has(trfHidden);
}

bool GetWord(THtLineBlock& Run, THtWord& W)
{
  if (!IsWordRun(Run)) return false;
  W.StartBlock = &Run;
  for (THtLineBlock* P = Run.PreviousBlock(); P && ((IsWordRun(*P) && P->IsLetters()) || IsInlineMarker(*P));
       P = P->PreviousBlock())
    W.StartBlock = P;
  W.EndBlock = W.StartBlock;
  for (THtLineBlock* N = W.EndBlock->NextBlock();
       N && ((IsWordRun(*N) && (N->IsLetters() || N->IsNumbers())) || IsInlineMarker(*N)); N = N->NextBlock())
    W.EndBlock = N;
  return true;
}

bool TElement::GetFirstWord(THtWord& W)
{
  W.StartBlock = nullptr;
  return GetNextSiblingWord(W, true);
}

bool TElement::GetNextSiblingWord(THtWord& W, bool LettersOnly)
{
  if (!SelfFlow) return false;
  THtLineBlock* R = W.StartBlock ? W.EndBlock->NextBlock() : SelfFlow->FirstBlock;
  while (R && !(IsWordRun(*R) && (!LettersOnly || R->IsLetters()))) R = R->NextBlock();
  if (!R) return false;
  W.StartBlock = W.EndBlock = R;
  for (THtLineBlock* N = R->NextBlock(); N && (IsWordRun(*N) || IsInlineMarker(*N)); N = N->NextBlock())
    W.EndBlock = N;
  while (W.EndBlock != W.StartBlock && IsInlineMarker(*W.EndBlock)) W.EndBlock = W.EndBlock->PreviousBlock();
  return true;
}

void TElement::ProcessSpellcheck()
{
  Flags.Include(efSpellChecked);
  const TSpellCheckEvent& Handler = Document->OnSpellCheck;
  if (!Handler || !Document->SpellChecking) return;
  THtWord W;
  // The own flow only: the document's GetFirstWord answers the whole document's.
  for (bool Found = TElement::GetFirstWord(W); Found; Found = GetNextSiblingWord(W, true)) {
    const String Text = W.Text();
    if (Text.empty() || !W.StartBlock->IsLetters()) continue;
    const bool Correct = Handler(W.StartBlock->E, Text);
    for (THtLineBlock* R = W.StartBlock; R; R = R->NextBlock()) {
      if (R->IsText()) {
        if (Correct)
          R->Flags.Exclude(trfSpellIncorrect);
        else
          R->Flags.Include(trfSpellIncorrect);
      }
      if (R == W.EndBlock) break;
    }
  }
}

}  // namespace html
