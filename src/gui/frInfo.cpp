/*
 * Keeps a hidden toolbar panel in the preview pane's top right corner and forwards open requests.
 */
#include "gui/frInfo.h"

namespace qvx::gui {

TInfoFrame::TInfoFrame(QWidget* Parent) : TCommonFrame(Parent), pnToolbar(new QWidget(this))
{
  pnToolbar->setObjectName(QStringLiteral("pnToolbar"));
  pnToolbar->resize(68, 34);
  pnToolbar->hide();
}

void TInfoFrame::DoOpenFile()
{
  if (OnOpenFile) OnOpenFile(*this);
}

void TInfoFrame::FrameResize()
{
  // QRect's right() is the last pixel inside: 499 + 1 - 68 = 432 in a pane 500 wide.
  pnToolbar->move(contentsRect().right() + 1 - pnToolbar->width(), 0);
  pnToolbar->raise();
}

void TInfoFrame::resizeEvent(QResizeEvent* Event)
{
  TCommonFrame::resizeEvent(Event);
  FrameResize();
}

}  // namespace qvx::gui
