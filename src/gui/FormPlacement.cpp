/*
 * Stores a form's bounds and maximized state in the settings and puts them back. Loading and
 * saving build the same key from the object name, so that name must be set before either call and
 * stay the same between sessions.
 */
#include "gui/FormPlacement.h"

#include <QWidget>

#include "Common/xException.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

constexpr int kMinSavedSize = 100;

String PlacementKey(const QWidget& Form, const String& Prefix)
{
  QVX_ASSERT(!Form.objectName().isEmpty(), "A placed form needs a name");
  return Prefix + u"\\" + FromQString(Form.objectName());
}

void SetMaximized(QWidget& Form, bool Maximized)
{
  Form.setWindowState(Maximized ? Form.windowState() | Qt::WindowMaximized : Form.windowState() & ~Qt::WindowMaximized);
}

// The "Rect" record holds left, top, width and height in TRect's four fields.
TRect PlacementRecord(const QRect& Bounds)
{
  return {Bounds.left(), Bounds.top(), Bounds.width(), Bounds.height()};
}

QRect PlacementBounds(const TRect& Record)
{
  return {Record.Left, Record.Top, Record.Right, Record.Bottom};
}

}  // namespace

void LoadFormPlacement(QWidget& Form, const QRect& DefaultRect, IXMLIni& Ini, bool MaximizeByDefault, const String& Prefix)
{
  if (!Ini.OpenKey(PlacementKey(Form, Prefix), false)) {
    Form.setGeometry(DefaultRect);
    SetMaximized(Form, MaximizeByDefault);
    return;
  }
  const QRect saved = PlacementBounds(Ini.ReadRect(u"Rect", PlacementRecord(DefaultRect)));
  // Both sides must exceed the limit: 100 by 400 is refused, 101 by 101 is taken. When refused,
  // the form keeps the geometry it already has, not DefaultRect.
  if (saved.width() > kMinSavedSize && saved.height() > kMinSavedSize) Form.setGeometry(saved);
  SetMaximized(Form, Ini.ReadBool(u"Maximize", MaximizeByDefault));
}

void SaveFormPlacement(const QWidget& Form, IXMLIni& Ini, const String& Prefix)
{
  Ini.OpenKey(PlacementKey(Form, Prefix), true);
  Ini.WriteBool(u"Maximize", false);
  if (Form.isMaximized()) {
    Ini.WriteBool(u"Maximize", true);
    // Returning before the write keeps the normal bounds saved earlier, instead of replacing them
    // with the full-screen ones. A minimized form leaves them alone too.
    return;
  }
  if (Form.isMinimized()) return;
  Ini.WriteRect(u"Rect", PlacementRecord(Form.geometry()));
}

}  // namespace qvx::gui
