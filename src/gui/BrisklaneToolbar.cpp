/*
 * Draws a toolbar whose buttons can be gathered under a rounded frame with a caption badge. Adding
 * an item to a group marks it, and its viewer then paints itself lower, leaving room at the top.
 * The toolbar paints frames and badges on its own surface beneath the button widgets, so the
 * offsets in the viewer's paintEvent and in FrameRect have to fit together.
 */
#include "gui/BrisklaneToolbar.h"

#include <QPainter>
#include <QStyleOption>
#include <QStylePainter>

#include "gui/UIHelpers.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

constexpr TColor kBadgeColor = 0x00A5FF;

// Null when the view sits in some other parent; sizeHint then keeps the ordinary button size.
TBrisklaneToolbar* ToolbarOf(const QWidget& View) { return dynamic_cast<TBrisklaneToolbar*>(View.parentWidget()); }

// A separator with 8 extra pixels after it. With a style extent of 6 it asks for a width of 14 and
// draws the line within the left 6.
class TWideSeparatorViewer final : public QWidget {
public:
  TWideSeparatorViewer(QWidget* Parent) : QWidget(Parent) {}
  QSize sizeHint() const override
  {
    QStyleOption opt;
    opt.initFrom(this);
    const int extent = style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, &opt, this);
    return {extent + 8, extent};
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = rect().adjusted(0, 0, -8, 0);
    // Tells the style that the toolbar is horizontal, which makes the separator line vertical.
    opt.state |= QStyle::State_Horizontal;
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &opt, &painter, this);
  }
};

}  // namespace

QWidget* TBrisklaneItem::createWidget(QWidget* Parent) { return new TBrisklaneItemViewer(Parent, *this); }

// Takes over the toolbar's button style and icon size and follows later changes. With any other
// parent the QToolButton defaults remain. The item is held by reference and must outlive the
// viewer.
TBrisklaneItemViewer::TBrisklaneItemViewer(QWidget* Parent, TBrisklaneItem& Item) : QToolButton(Parent), FItem(Item)
{
  setDefaultAction(&Item);
  setAutoRaise(true);
  if (auto* toolbar = qobject_cast<QToolBar*>(Parent)) {
    setToolButtonStyle(toolbar->toolButtonStyle());
    setIconSize(toolbar->iconSize());
    connect(toolbar, &QToolBar::toolButtonStyleChanged, this, &QToolButton::setToolButtonStyle);
    connect(toolbar, &QToolBar::iconSizeChanged, this, &QToolButton::setIconSize);
  }
}

QSize TBrisklaneItemViewer::sizeHint() const
{
  QSize size = QToolButton::sizeHint();
  // The extra height depends on the toolbar, not on this item, so grouped and loose buttons grow
  // alike. A 40 by 40 button becomes 56 by 47 without groups and 56 by 55 with one.
  if (const TBrisklaneToolbar* toolbar = ToolbarOf(*this)) size += QSize(16, toolbar->Groups().Count() > 0 ? 15 : 7);
  return size;
}

void TBrisklaneItemViewer::paintEvent(QPaintEvent* Event)
{
  if (!FItem.IsBrisklane) {
    QToolButton::paintEvent(Event);
    return;
  }
  // A grouped button's face starts below its group's frame line and badge.
  QStylePainter painter(this);
  QStyleOptionToolButton opt;
  initStyleOption(&opt);
  QStyleOptionToolButton face = opt;
  // In a button 55 pixels tall the face covers rows 8 to 52. FrameRect puts the frame line at row
  // 6, in the strip left unpainted here, so it shows through from the toolbar.
  face.rect = opt.rect.adjusted(0, 8, 0, -2);
  face.state |= QStyle::State_Raised;
  painter.drawPrimitive(QStyle::PE_PanelButtonTool, face);
  QStyleOptionToolButton label = opt;
  label.rect = opt.rect.translated(0, 4);
  painter.drawControl(QStyle::CE_ToolButtonLabel, label);
}

QWidget* TWideSeparatorItem::createWidget(QWidget* Parent) { return new TWideSeparatorViewer(Parent); }

// Only the item's address is kept, so the item must outlive the group. The flag switches the
// viewer to the grouped way of painting.
void TBrisklaneGroup::Add(TBrisklaneItem& Item)
{
  FItems.push_back(&Item);
  Item.IsBrisklane = true;
}

// Spans from the first added item to the last, in toolbar coordinates, so items should be added in
// the order they stand on the toolbar. The result is null for an empty group or an item without a
// widget, and such a group is not painted.
QRect TBrisklaneGroup::Bounds() const
{
  if (FItems.empty()) return {};
  const QToolBar& toolbar = FOwner.Owner();
  const QWidget* first = toolbar.widgetForAction(FItems.front());
  const QWidget* last = toolbar.widgetForAction(FItems.back());
  if (!first || !last) return {};
  return {first->geometry().topLeft(), last->geometry().bottomRight()};
}

TBrisklaneGroup& TBrisklaneGroups::Append(std::unique_ptr<TBrisklaneGroup> Group)
{
  // Stored before the loop, because sizeHint checks the group count when the layout asks again.
  // Groups are held by pointer, so the returned reference stays valid as more are added.
  FGroups.push_back(std::move(Group));
  // Buttons grow once the toolbar has a group.
  for (QAction* action : FOwner.actions()) {
    if (QWidget* view = FOwner.widgetForAction(action)) view->updateGeometry();
  }
  return *FGroups.back();
}

TBrisklaneGroup* TBrisklaneGroups::Find(const String& Name, const std::type_info& Class) const
{
  for (const auto& group : FGroups) {
    // Matches the exact class, not derived ones, and ignores case in the caption. The first match
    // wins.
    if (typeid(*group) == Class &&
        ToQString(group->Caption()).compare(ToQString(Name), Qt::CaseInsensitive) == 0) return group.get();
  }
  return nullptr;
}

TBrisklaneToolbar::TBrisklaneToolbar(QWidget* Owner) : QToolBar(Owner), FGroups(*this) {}

QRect TBrisklaneToolbar::FrameRect(const QRect& Bounds) { return Bounds.adjusted(-2, 6, 2, -2); }

// Right edges in QRect are inclusive, hence the + 1. For a frame 100 wide starting at (0, 6) and a
// text of 30 by 10, the badge is 38 by 14 at (33, 0), straddling the frame's top line.
QRect TBrisklaneToolbar::BadgeRect(const QRect& Frame, const QSize& TextSize)
{
  const int left = (Frame.left() + Frame.right() + 1 - TextSize.width() - 4) / 2;
  const int top = Frame.top() - TextSize.height() / 2 - 1;
  return {left, top, TextSize.width() + 8, TextSize.height() + 4};
}

QFont TBrisklaneToolbar::BadgeFont()
{
  QFont font(QStringLiteral("Small Fonts"));
  font.setPointSize(7);
  font.setBold(true);
  return font;
}

void TBrisklaneToolbar::paintEvent(QPaintEvent* Event)
{
  QToolBar::paintEvent(Event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before the metrics are taken, so the badge is measured in the font it is drawn with.
  painter.setFont(BadgeFont());
  const QFontMetrics metrics = painter.fontMetrics();
  for (int i = 0; i < FGroups.Count(); ++i) {
    const TBrisklaneGroup& group = FGroups.GetGroup(i);
    const QRect bounds = group.Bounds();
    if (group.Count() == 0 || bounds.isNull()) continue;
    const QRect frame = FrameRect(bounds);
    painter.setPen(ToQColor(GetSkinPanelColor()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 4, 4);
    const QString caption = ToQString(group.Caption());
    const QSize text(metrics.horizontalAdvance(caption), metrics.height());
    const QRect badge = BadgeRect(frame, text);
    // The badge is filled after the frame is drawn, so it covers the line behind the caption.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(kBadgeColor));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setPen(Qt::white);
    // Leaves equal margins beside the text. In a 38 by 14 badge at (33, 0), a text of 30 by 10
    // starts at (37, 3), the last + 1 moving it down a pixel.
    const int x = (badge.left() + badge.right() + 1 - text.width()) / 2;
    const int y = (badge.top() + badge.bottom() + 1 - text.height()) / 2 + 1;
    painter.drawText(QRect(QPoint(x, y), text), Qt::AlignLeft | Qt::AlignTop, caption);
  }
}

}  // namespace qvx::gui
