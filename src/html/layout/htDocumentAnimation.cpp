// The document's running animations (transitions and key-frame animations),
// stepped on the window thread by TAnimationThread.
#include "html/layout/htDocumentAnimation.h"

#include <algorithm>

#include "html/css/htCSSAnimation.h"
#include "html/layout/htDocument.h"

namespace html {

bool THtDocument::AddAnimation(std::unique_ptr<TAbstractAnimation> Animation)
{
  if (!Animation || !AnimationTimer || !EnableAnimations || Paged) return false;
  FAnimations.push_back(std::move(Animation));
  SubscribetoAnimation();
  return true;
}

void THtDocument::RemoveAnimation(const TCSSTransition& Transition)
{
  std::erase_if(FAnimations, [&](const auto& A) { return A->Transition == &Transition; });
}

void THtDocument::DeleteElementAnimations(const TStyledHTMLNode& E)
{
  std::erase_if(FAnimations, [&](const auto& A) { return A->Element == &E; });
}

void THtDocument::Animate(int Step)
{
  if (Paged) return;
  bool changed = Flags.Has(efHasAnimatedImages) && Images && Images->AdvanceFrames(Step);
  bool layout = false;
  std::vector<std::unique_ptr<TAbstractAnimation>> ended;
  for (auto it = FAnimations.begin(); it != FAnimations.end();) {
    TAbstractAnimation& A = **it;
    if (A.NextStep(Step)) {
      changed = true;
      layout = layout || A.NeedRecalc;
      if (A.ChangeStyle && A.Element) {
        A.Element->StyleChanged(false);
        Changed = true;
      }
    } else if (!A.Active()) {
      layout = layout || A.NeedRecalc;
      ended.push_back(std::move(*it));
      it = FAnimations.erase(it);
      continue;
    }
    ++it;
  }
  if (changed) NeedRepaint = true;
  if (layout) NeedRecalc = true;
  // Reported after the walk: a handler may start or drop animations.
  for (auto& A : ended)
    if (A->Transition) A->Transition->Running = false;
  for (auto& A : ended) AnimationEnded(*A);
}

void THtDocument::AnimationEnded(TAbstractAnimation& Animation)
{
  if (OnAnimationEnd) OnAnimationEnd(this, &Animation);
}

bool TAnimationThread::StepDocument(THtDocument* Doc, int Elapsed, bool& Repaint)
{
  if (!Doc->DocVisible) return true;
  Doc->Animate(Elapsed);
  if (Doc->NeedRepaint || Doc->Changed) {
    Repaint = true;
    return true;
  }
  if (Doc->HasAnimations() || Doc->Flags.Has(efHasAnimatedImages)) return true;
  Doc->FSubscribedtoAnimation = false;
  return false;
}

void TAnimationThread::RepaintDocument(THtDocument* Doc)
{
  if (!Doc->NeedRepaint) return;
  if (Doc->Changed) Doc->CalcStyle(Doc->Styles);
  if (Doc->NeedRecalc) Doc->Recalc();
  Doc->Repaint();
}

TAnimationThread& AnimationThread()
{
  static TAnimationThread thread;
  return thread;
}

}  // namespace html
