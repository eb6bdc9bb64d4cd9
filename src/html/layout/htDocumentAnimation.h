#pragma once
// What steps documents' animations. The name is the engine's for its
// animation thread, but here the animations step on the window thread: the
// window layer ticks the process's one instance (AnimationThread) every 10 ms
// and sets it as its documents' AnimationTimer; a document subscribes itself
// when its first animation starts and leaves when nothing of it runs any more.
#include "html/base/htAnimation.h"

namespace html {

class TAnimationThread : public TBaseAnimationTimer {
public:
  using TBaseAnimationTimer::TBaseAnimationTimer;

protected:
  // A hidden document waits; otherwise its Animate runs. True while it still
  // has something to step or a repaint is due.
  bool StepDocument(THtDocument* Doc, int Elapsed, bool& Repaint) override;
  // A pending restyle and layout first, then the repaint.
  void RepaintDocument(THtDocument* Doc) override;
};

// The process's instance on the monotonic clock, made on first use; used
// from the window thread only.
TAnimationThread& AnimationThread();

}  // namespace html
