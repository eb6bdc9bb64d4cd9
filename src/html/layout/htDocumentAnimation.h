#pragma once
// The timer that steps documents' animations on the window thread: the host
// makes one, sets it as the documents' AnimationTimer and ticks it every
// 10 ms; a document subscribes itself when its first animation starts and
// leaves when nothing of it runs any more.
#include "html/base/htAnimation.h"

namespace html {

class THtDocumentAnimationTimer : public TBaseAnimationTimer {
public:
  using TBaseAnimationTimer::TBaseAnimationTimer;

protected:
  // A hidden document waits; otherwise its Animate runs. True while it still
  // has something to step or a repaint is due.
  bool StepDocument(THtDocument* Doc, int Elapsed, bool& Repaint) override;
  // A pending restyle and layout first, then the repaint.
  void RepaintDocument(THtDocument* Doc) override;
};

}  // namespace html
