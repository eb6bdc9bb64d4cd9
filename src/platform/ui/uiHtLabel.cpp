/*
 * Each layout of the panel ends in DocumentLaidOut, which pins the height here.
 */
#include "platform/ui/uiHtLabel.h"

namespace qvx {

THtLabel::THtLabel(QWidget* Parent) : THtPanel(Parent)
{
  SetScrollBars(false, false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void THtLabel::DocumentLaidOut(QSize ContentSize)
{
  setFixedHeight(ContentSize.height());
}

}  // namespace qvx
