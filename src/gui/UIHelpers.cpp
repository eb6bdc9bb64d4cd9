/*
 * Converts colours, makes separators and looks up toolbar pictures with a linear search that
 * ignores case.
 */
#include "gui/UIHelpers.h"

namespace qvx::gui {

// 0xFF6229 gives red 0x29, green 0x62 and blue 0xFF.
QColor ToQColor(TColor Color) { return {int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF)}; }

TColor GetSkinPanelColor() { return 0xD3D3D3; }

QAction* AddToolbarSeparator(QWidget& Parent)
{
  auto* separator = new QAction(&Parent);
  separator->setSeparator(true);
  Parent.addAction(separator);
  return separator;
}

int IndexOfPngImage(const TPngImageCollection& Images, const String& Name)
{
  const QString name = ToQString(Name);
  for (std::size_t i = 0; i < Images.size(); ++i) {
    if (ToQString(Images[i].Name).compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The pointer leads into Images, so it must not be kept once that vector is changed or destroyed.
const TPngImage* FindPngImageByName(const TPngImageCollection& Images, const String& Name)
{
  const int index = IndexOfPngImage(Images, Name);
  return index < 0 ? nullptr : &Images[static_cast<std::size_t>(index)];
}

}  // namespace qvx::gui
