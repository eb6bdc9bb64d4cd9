/*
 * Builds a frameless browser that stays put on link clicks and answers resource requests with
 * nothing.
 */
#include "platform/ui/uiHtmlView.h"

namespace qvx {

THtmlView::THtmlView(QWidget* Parent) : QTextBrowser(Parent)
{
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
}

QVariant THtmlView::loadResource(int, const QUrl&)
{
  return {};
}

}  // namespace qvx
