#include "gui/UIHelpers.h"

namespace qvx::gui {

QColor ToQColor(TColor Color) { return {int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF)}; }

TColor GetSkinPanelColor() { return 0xD3D3D3; }

QAction* AddToolbarSeparator(QWidget& Parent)
{
  auto* separator = new QAction(&Parent);
  separator->setSeparator(true);
  Parent.addAction(separator);
  return separator;
}

}  // namespace qvx::gui
