#pragma once
// The two-button bar the main window docks into its preview pane's toolbar
// panel: the pane below the list or to its right.
#include <QFrame>
#include <QIcon>
#include <array>
#include <functional>

#include "gui/SubMain.h"

class QAction;
class QToolBar;

namespace qvx::gui {

class TInfoLayoutToolbarFrame : public QFrame {
public:
  // SwitchLayout: what choosing an item does (the main window switches its pane).
  TInfoLayoutToolbarFrame(std::function<void(TInfoLayout)> SwitchLayout, QWidget* Parent = nullptr);

  // The pictures of the items: 0 bottom and 1 right as offered, 2 bottom and
  // 3 right as chosen.
  static const std::array<QIcon, 4>& il24();
  // Shows the picture il24()[Index] on the item; its index is kept as the item's data.
  static void SetImageIndex(QAction& Item, int Index);

  QWidget* DockTop;
  QToolBar* tbLayout;
  QAction* miLayoutBottom;
  QAction* miLayoutRight;

private:
  std::function<void(TInfoLayout)> FSwitchLayout;
};

}  // namespace qvx::gui
