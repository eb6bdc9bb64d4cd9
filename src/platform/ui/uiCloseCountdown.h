#pragma once
// A button that presses itself when the user leaves its dialog alone: from
// 15 s after the start a counter of 60 runs down once a second, shown in the
// caption as "&Close (59)" down to "&Close (1)"; at 0 (75 s after the start)
// the button is pressed. Runs on the named timers of the window thread.
#include <QPointer>
#include <QAbstractButton>

#include "Common/TimersIntf.h"

namespace qvx {

class TCloseCountdown {
public:
  static constexpr std::int32_t kQuietMs = 15000;
  static constexpr int kSeconds = 60;

  explicit TCloseCountdown(ITimers& Timers);
  ~TCloseCountdown();
  TCloseCountdown(const TCloseCountdown&) = delete;
  TCloseCountdown& operator=(const TCloseCountdown&) = delete;

  // Starts counting for Button; the caption shown when counting begins is the one counted down from.
  void Start(QAbstractButton& Button);
  int SecondsLeft() const { return FCounter; }

private:
  void Tick();

  ITimers& FTimers;
  QPointer<QAbstractButton> FButton;
  QString FCaption;
  int FCounter = 0;
};

}  // namespace qvx
