/*
 * Clicks a button by itself after a quiet spell and a countdown in its caption. Each timer step
 * adds the next, under this object as key, so DelTimers ends the chain on restart or destruction.
 */
#include "platform/ui/uiCloseCountdown.h"

namespace qvx {

TCloseCountdown::TCloseCountdown(ITimers& Timers) : FTimers(Timers) {}

TCloseCountdown::~TCloseCountdown()
{
  FTimers.DelTimers(this);
}

void TCloseCountdown::Start(QAbstractButton& Button)
{
  FTimers.DelTimers(this);
  FButton = &Button;
  FTimers.AddTimer(kQuietMs, TTimerEvent(this, [this] {
                     // Read now, once the dialog has been shown and translated.
                     if (FButton) FCaption = FButton->text();
                     FCounter = kSeconds;
                     FTimers.AddTimer(1000, TTimerEvent(this, [this] { Tick(); }), u"", 0);
                   }),
                   u"", 0);
}

void TCloseCountdown::Tick()
{
  if (!FButton) return;
  // Starting from 3, the caption shows (2), then (1), and the third tick clicks.
  if (--FCounter > 0) {
    FButton->setText(FCaption + QStringLiteral(" (%1)").arg(FCounter));
    FTimers.AddTimer(1000, TTimerEvent(this, [this] { Tick(); }), u"", 0);
  } else {
    FButton->click();
  }
}

}  // namespace qvx
