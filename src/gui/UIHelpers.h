#pragma once
// Helpers of the main window family: creating toolbar items and separators,
// finding toolbar pictures by name, and the colour of panel borders.
#include <QAction>
#include <QColor>
#include <QKeySequence>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

#include "Common/xTypes.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

// A colour with red in the low byte as Qt's colour.
QColor ToQColor(TColor Color);

// The border colour of panels (light grey: the program has one skin).
TColor GetSkinPanelColor();

// A new item of class T owned by Parent (appended to it) or without owner, with
// its caption, shortcut, click handler and, when not empty, its object name.
template <class T = QAction>
T* NewToolbarItem(QWidget* Parent, const String& Caption, const String& Name, const QKeySequence& Shortcut,
                  std::function<void()> OnClick)
{
  auto* item = new T(Parent);
  item->setText(ToQString(Caption));
  item->setShortcut(Shortcut);
  if (OnClick) QObject::connect(item, &QAction::triggered, item, [OnClick = std::move(OnClick)] { OnClick(); });
  if (!Name.empty()) item->setObjectName(ToQString(Name));
  if (Parent) Parent->addAction(item);
  return item;
}

// Appends a separator to Parent.
QAction* AddToolbarSeparator(QWidget& Parent);

// A named picture of a toolbar's image collection.
struct TPngImage {
  String Name;
  QPixmap Image;
};
using TPngImageCollection = std::vector<TPngImage>;

// The first picture whose name equals Name ignoring case; none when absent.
const TPngImage* FindPngImageByName(const TPngImageCollection& Images, const String& Name);
// Its index, or -1.
int IndexOfPngImage(const TPngImageCollection& Images, const String& Name);

}  // namespace qvx::gui
