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

}  // namespace

void LoadFormPlacement(QWidget& Form, const QRect& DefaultRect, IXMLIni& Ini, bool MaximizeByDefault, const String& Prefix)
{
  if (!Ini.OpenKey(PlacementKey(Form, Prefix), false)) {
    Form.setGeometry(DefaultRect);
    SetMaximized(Form, MaximizeByDefault);
    return;
  }
  const TRect saved = Ini.ReadRect(u"Rect", {});
  if (saved.Right - saved.Left > kMinSavedSize && saved.Bottom - saved.Top > kMinSavedSize)
    Form.setGeometry(saved.Left, saved.Top, saved.Right - saved.Left, saved.Bottom - saved.Top);
  SetMaximized(Form, Ini.ReadBool(u"Maximize", MaximizeByDefault));
}

void SaveFormPlacement(const QWidget& Form, IXMLIni& Ini, const String& Prefix)
{
  Ini.OpenKey(PlacementKey(Form, Prefix), true);
  const bool maximized = Form.isMaximized();
  Ini.WriteBool(u"Maximize", maximized);
  if (maximized) return;
  const QRect bounds = Form.geometry();
  Ini.WriteRect(u"Rect", {bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()});
}

}  // namespace qvx::gui
