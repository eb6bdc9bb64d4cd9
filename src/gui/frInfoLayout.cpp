/*
 * Builds a toolbar of two checkable actions for placing a preview pane below or to the right, with
 * icons painted in code. Choosing an action runs the callback given to the constructor; the frame
 * keeps no record of the current layout and sets the pictures only once, so later changes go
 * through SetImageIndex.
 */
#include "gui/frInfoLayout.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>


namespace qvx::gui {

namespace {

// A window outline with its preview pane below or to the right, grey when
// offered and blue when chosen.
QIcon LayoutPicture(bool Right, bool Chosen)
{
  QPixmap pixmap(24, 24);
  // A new pixmap has undefined content, so it is cleared before painting.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QColor color = Chosen ? QColor(0x29, 0x62, 0xFF) : QColor(0x80, 0x80, 0x80);
  painter.setPen(QPen(color, 2));
  painter.drawRect(3, 4, 18, 16);
  const QRect pane = Right ? QRect(13, 5, 7, 14) : QRect(4, 13, 16, 6);
  painter.fillRect(pane, color);
  return QIcon(pixmap);
}

}  // namespace

const std::array<QIcon, 4>& TInfoLayoutToolbarFrame::il24()
{
  // Built on the first call, because a QPixmap needs the running GUI application and must not be
  // made during static initialisation.
  static const std::array<QIcon, 4> icons = {LayoutPicture(false, false), LayoutPicture(true, false),
                                             LayoutPicture(false, true), LayoutPicture(true, true)};
  return icons;
}

void TInfoLayoutToolbarFrame::SetImageIndex(QAction& Item, int Index)
{
  // at() throws std::out_of_range for an index outside 0 to 3; a negative one becomes a huge
  // std::size_t and throws too.
  Item.setIcon(il24().at(static_cast<std::size_t>(Index)));
  Item.setData(Index);
}

TInfoLayoutToolbarFrame::TInfoLayoutToolbarFrame(std::function<void(TInfoLayout)> SwitchLayout, QWidget* Parent)
    : QFrame(Parent), DockTop(new QWidget(this)), tbLayout(new QToolBar(DockTop)), FSwitchLayout(std::move(SwitchLayout))
{
  DockTop->setObjectName(QStringLiteral("DockTop"));
  DockTop->resize(314, 34);
  auto* layout = new QHBoxLayout(DockTop);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(tbLayout);
  tbLayout->setMovable(false);
  tbLayout->setFloatable(false);
  tbLayout->setIconSize(QSize(24, 24));
  // An action group is exclusive by default, so checking one item unchecks the other.
  auto* group = new QActionGroup(this);
  miLayoutBottom = tbLayout->addAction(QString());
  miLayoutRight = tbLayout->addAction(QString());
  for (QAction* item : {miLayoutBottom, miLayoutRight}) {
    item->setCheckable(true);
    group->addAction(item);
  }
  miLayoutBottom->setObjectName(QStringLiteral("miLayoutBottom"));
  miLayoutRight->setObjectName(QStringLiteral("miLayoutRight"));
  SetImageIndex(*miLayoutBottom, 0);
  SetImageIndex(*miLayoutRight, 3);
  // triggered comes from a user's choice and not from setChecked, so code can mark an item without
  // switching the layout again.
  connect(miLayoutBottom, &QAction::triggered, this, [this] { FSwitchLayout(ilBottom); });
  connect(miLayoutRight, &QAction::triggered, this, [this] { FSwitchLayout(ilRight); });
}

}  // namespace qvx::gui
