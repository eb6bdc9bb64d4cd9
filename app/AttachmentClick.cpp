#include "AttachmentClick.h"

#include <QCoreApplication>
#include <algorithm>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>

#include "Common/xUnicode.h"
#include "gui/frMailInfo.h"
#include "html/layout/htDocument.h"
#include "platform/ui/uiHtPanel.h"

namespace qvx {

QString ClickAttachment(gui::TMailInfoFrame& View, int Index, Qt::MouseButton Button)
{
  THtPanel& header = *View.HeaderHTML;
  // The window may have just been resized by an earlier step: its layout
  // settles first, so the click lands where the header now is.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::processEvents();
  auto* link = static_cast<html::TElement*>(header.Doc().FindNodebyAttr(u"a", u"href", IntToStr(Index)));
  if (!link || View.AttachAtElement(link) != Index)
    return QString("the header block lists no attachment %1").arg(Index + 1);
  // The middle of the entry's type label, where a user clicks; a name
  // without an extension has an empty label, then the start of the name on
  // the entry's line.
  const auto where = [&header, link] {
    auto* entry = dynamic_cast<html::TElement*>(link->Parent());
    html::TElement* target = entry;
    html::TRectF box = target ? target->BorderRect() : html::TRectF{};
    if (auto* label = dynamic_cast<html::TElement*>(link->FindNode(u"div"))) {
      const html::TRectF labelBox = label->BorderRect();
      if (labelBox.Bottom > labelBox.Top && labelBox.Right > labelBox.Left) {
        target = label;
        box = labelBox;
      }
    }
    if (!target) return QPoint(-1, -1);
    const float x =
        target == entry ? box.Left + std::min(20.0f, (box.Right - box.Left) / 2) : (box.Left + box.Right) / 2;
    const html::TPointF p = header.Doc().DocumenttoViewport(
        {target->GetRealLeft() + x, target->GetRealTop() + (box.Top + box.Bottom) / 2});
    return QPoint(static_cast<int>(p.X), static_cast<int>(p.Y));
  };
  if (!header.viewport()->rect().contains(where()))
    header.verticalScrollBar()->setValue(header.verticalScrollBar()->value() + where().y() -
                                         header.viewport()->height() / 2);
  const QPoint at = where();
  if (!header.viewport()->rect().contains(at))
    return QString("attachment %1 lies outside the header block").arg(Index + 1);
  QWindow* window = header.window()->windowHandle();
  if (!window) return "the view has no window";
  const QPointF local = header.viewport()->mapTo(header.window(), at);
  const QPointF global = header.viewport()->mapToGlobal(at);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, local, global, Button, type == QEvent::MouseButtonPress ? Button : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
  }
  return {};
}

}  // namespace qvx
