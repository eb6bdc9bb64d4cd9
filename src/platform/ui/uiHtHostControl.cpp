/*
 * Gives a document's layout engine its scroll bars, form controls and cursor on one Qt widget. The
 * bars and controls made here are children of that widget but are also owned by the engine through
 * the pointers returned, so either side may end first. A user's move of a bar runs the engine's
 * callback and then asks the widget for a repaint.
 */
#include "platform/ui/uiHtHostControl.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "html/layout/htMouseEvent.h"
#include "platform/ui/uiHtFormControls.h"

namespace qvx {

namespace {

class TQtScrollBar final : public html::IHtScrollBar {
public:
  TQtScrollBar(QWidget& Parent, html::TScrollBarKind Kind, std::function<void()> OnChange)
      : FBar(new QScrollBar(Kind == html::sbVertical ? Qt::Vertical : Qt::Horizontal, &Parent))
  {
    FBar->hide();
    // Only the user's moves reach the box (the engine's own settings of the
    // range and position are guarded); the box then waits for a repaint.
    QObject::connect(FBar, &QScrollBar::valueChanged, FBar, [this, &Parent, Change = std::move(OnChange)](int) {
      if (FSetting) return;
      // Called without a check, so OnChange must not be empty. It runs before the update is asked
      // for, so the repaint finds the new position.
      Change();
      Parent.update();
    });
  }
  // The parent widget may have deleted the bar already; the QPointer is then null.
  ~TQtScrollBar() override { delete FBar.data(); }

  // Qt's page step is also the thumb's length: it takes the page size, so
  // a click beside the thumb moves by a page.
  void SetRange(int Max, int PageSize, int) override
  {
    const TGuard Guard(FSetting);
    // The range holds positions, not the content's length: Max 1000 with a page of 300 gives 0 to
    // 700. A smaller range can move the value and make the bar signal, hence the guard.
    FBar->setRange(0, std::max(0, Max - PageSize));
    FBar->setPageStep(std::max(1, PageSize));
  }
  int Position() const override { return FBar->value(); }
  void SetPosition(int Value) override
  {
    const TGuard Guard(FSetting);
    FBar->setValue(Value);
  }
  html::TRect BoundsRect() const override
  {
    const QRect R = FBar->geometry();
    // Not QRect::right(), which is one less than left plus width.
    return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
  }
  void SetBoundsRect(const html::TRect& Value) override
  {
    FBar->setGeometry(Value.Left, Value.Top, Value.Right - Value.Left, Value.Bottom - Value.Top);
  }
  void SetVisible(bool Value) override { FBar->setVisible(Value); }

private:
  // Not to be nested, as its end clears the flag whatever it was before.
  struct TGuard {
    explicit TGuard(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TGuard() { Flag = false; }
    bool& Flag;
  };
  QPointer<QScrollBar> FBar;
  bool FSetting = false;
};

}  // namespace

Qt::CursorShape CursorShapeOf(int Cursor)
{
  switch (Cursor) {
    case html::crCross:
      return Qt::CrossCursor;
    case html::crIBeam:
      return Qt::IBeamCursor;
    case html::crSizeNESW:
      // BDiag is the stroke "/" and FDiag the stroke "\".
      return Qt::SizeBDiagCursor;
    case html::crSizeNS:
      return Qt::SizeVerCursor;
    case html::crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case html::crSizeWE:
      return Qt::SizeHorCursor;
    case html::crHSplit:
      return Qt::SplitHCursor;
    case html::crVSplit:
      return Qt::SplitVCursor;
    case html::crHelp:
      return Qt::WhatsThisCursor;
    case html::crHandPoint:
      return Qt::PointingHandCursor;
    default:
      return Qt::ArrowCursor;
  }
}

std::unique_ptr<html::IHtScrollBar> THtHostControl::CreateScrollBar(html::TScrollBarKind Kind,
                                                                    std::function<void()> OnChange)
{
  return std::make_unique<TQtScrollBar>(FWidget, Kind, std::move(OnChange));
}

int THtHostControl::ScrollBarSize() const
{
  return FWidget.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &FWidget);
}

html::THtHostMethod THtHostControl::FindMethod(StringView) const
{
  return {};
}

std::unique_ptr<html::IHtControl> THtHostControl::CreateFormControl(html::THtControlKind Kind,
                                                                    const html::THtControlOptions& Options,
                                                                    html::THtControlEvents Events)
{
  // The qualifier is needed: a plain CreateFormControl would find this method itself and not the
  // free function.
  return qvx::CreateFormControl(FWidget, Kind, Options, std::move(Events));
}

void THtHostControl::SetCursor(int Value)
{
  // The engine's own number is kept, so Cursor returns it even where the arrow stands in.
  FCursor = Value;
  FWidget.setCursor(CursorShapeOf(Value));
}

}  // namespace qvx
