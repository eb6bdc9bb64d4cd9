/*
 * Animates a ring of bars by recolouring one bar per timer step. Tick fades the current segment,
 * moves on when its fade ends and, after the last one, flips the direction and starts again at the
 * first. Painting only reads the colours and the bar size, which resizeEvent works out.
 */
#include "gui/InfiniteProgress.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace qvx::gui {

namespace {

// The bars' width comes from this divisor, not from pi: it is what sizes them.
constexpr double kBarDivisor = 3.1459155902616464;

int Blend(int From, int To, double T)
{
  return static_cast<int>(std::lround(From + (To - From) * T));
}

}  // namespace

// Lighting up goes from colour 1 to 2, fading back from 2 to 0. FStep runs from 0 to 6, so a fade
// takes seven calls: with the default colours red goes from 192 through 96 at step 3 to 0 at step
// 6, and that last call resets the step and returns false.
bool TxInfiniteProgress::TSegment::StepIt(int Dir, const TProgressColors& Colors)
{
  const QRgb from = Colors.GetByIndex(Dir > 0 ? 1 : 2);
  const QRgb to = Colors.GetByIndex(Dir > 0 ? 2 : 0);
  const double t = static_cast<double>(FStep) / kStepsPerFade;
  FColor = qRgba(Blend(qRed(from), qRed(to), t), Blend(qGreen(from), qGreen(to), t), Blend(qBlue(from), qBlue(to), t),
                 qAlpha(to));
  const bool more = FStep < kStepsPerFade;
  FStep = more ? FStep + 1 : 0;
  return more;
}

TxInfiniteProgress::TxInfiniteProgress(QWidget* Parent) : QWidget(Parent)
{
  connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
  for (TSegment& segment : FSegments) segment.FColor = FColors.GetByIndex(0);
  SetInterval(64);
}

void TxInfiniteProgress::SetActive(bool Value)
{
  FTimer.stop();
  for (TSegment& segment : FSegments) segment.FColor = FColors.GetByIndex(Value ? 1 : 0);
  update();
  if (Value) FTimer.start();
}

void TxInfiniteProgress::SetInterval(int Value)
{
  FInterval = Value;
  // Whole-number division: 64 gives a step of 10 ms, 120 one of 20 ms. A value below 6 gives 0,
  // which makes QTimer fire as often as the event loop allows.
  FTimer.setInterval(Value / kStepsPerFade);
}

void TxInfiniteProgress::Tick()
{
  if (!FSegments[FCurSegment].StepIt(FDir, FColors) && ++FCurSegment == kSegmentCount) {
    FDir = -FDir;
    FCurSegment = 0;
  }
  update();
}

void TxInfiniteProgress::resizeEvent(QResizeEvent* Event)
{
  // A side of 67 gives 7, made even as 6, so the bar is 6 wide and 9 long. The minimum of 2 holds
  // after the decrement too, as 3 becomes 2.
  int width = std::max(2, static_cast<int>(std::lround(std::min(this->width(), height()) / kBarDivisor / 3)));
  if (width % 2) --width;
  FSegSize = QSize(width, width * 3 / 2);
  QWidget::resizeEvent(Event);
}

void TxInfiniteProgress::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  if (FOnDrawBackground)
    FOnDrawBackground(painter, rect());
  else
    painter.fillRect(rect(), palette().color(backgroundRole()));
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const double barWidth = FSegSize.width();
  const double barLength = FSegSize.height();
  // The radius whose circumference holds twelve bars at 1.2 widths each, leaving gaps between
  // them; a width of 6 gives about 13.75.
  const double inner = barWidth * 1.2 * kSegmentCount / (2 * std::numbers::pi);
  // A bar standing upright above the centre from inner to inner + barLength,
  // closed at both ends by half circles beyond those.
  QPainterPath bar;
  bar.addRoundedRect(QRectF(-barWidth / 2, -(inner + barLength + barWidth / 2), barWidth, barLength + barWidth),
                     barWidth / 2, barWidth / 2);
  painter.translate(QRectF(rect()).center());
  painter.setPen(Qt::NoPen);
  for (const TSegment& segment : FSegments) {
    painter.fillPath(bar, QColor::fromRgba(segment.FColor));
    // Rotations add up, so each bar lands 30 degrees clockwise of the one before, with segment 0
    // at the top.
    painter.rotate(360.0 / kSegmentCount);
  }
}

}  // namespace qvx::gui
