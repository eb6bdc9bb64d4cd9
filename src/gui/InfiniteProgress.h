#pragma once
// The circular busy spinner: twelve capsule bars around the centre that light
// up one after another from grey to blue, then fade back in reverse order.
#include <QRgb>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

namespace qvx::gui {

// 0 idle, 1 start, 2 active.
struct TProgressColors {
  std::array<QRgb, 3> Colors{qRgb(192, 192, 192), qRgb(192, 192, 192), qRgb(0, 0, 255)};
  QRgb GetByIndex(int Index) const { return Colors.at(Index); }
  void SetByIndex(int Index, QRgb Color) { Colors.at(Index) = Color; }
};

// Paints the spinner's background in place of the plain fill.
using TDrawBackgroundEvent = std::function<void(QPainter& Canvas, const QRect& Rect)>;

class TxInfiniteProgress : public QWidget {
public:
  static constexpr int kSegmentCount = 12;
  static constexpr int kStepsPerFade = 6;

  explicit TxInfiniteProgress(QWidget* Parent = nullptr);

  bool Active() const { return FTimer.isActive(); }
  void SetActive(bool Value);
  int Interval() const { return FInterval; }
  // The whole fade of one bar takes about Interval ms: the timer steps every Interval / 6.
  void SetInterval(int Value);
  void SetOnDrawBackground(TDrawBackgroundEvent Event) { FOnDrawBackground = std::move(Event); }
  TProgressColors& Colors() { return FColors; }

  // Bar width and length, from the smaller side of the control.
  QSize SegSize() const { return FSegSize; }
  int CurrentSegment() const { return FCurSegment; }
  QRgb SegmentColor(int Index) const { return FSegments.at(Index).FColor; }
  // One step of the animation (what the timer does).
  void Tick();

protected:
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  struct TSegment {
    QRgb FColor = 0;
    int FStep = 0;
    // Moves the colour one step of its fade; false on the step that ends the fade.
    bool StepIt(int Dir, const TProgressColors& Colors);
  };

  std::array<TSegment, kSegmentCount> FSegments;
  int FCurSegment = 0;
  QSize FSegSize;
  int FInterval = 0;
  int FDir = 1;
  QTimer FTimer;
  TProgressColors FColors;
  TDrawBackgroundEvent FOnDrawBackground;
};

}  // namespace qvx::gui
