#include "gui/cmDialog.h"

#include "Converter/Core/dmProject.h"
#include "gui/cmForm.h"

namespace qvx::gui {

TCommonDialog::TCommonDialog(QWidget* Parent) : QDialog(Parent)
{
  resize(ScaleByDPI(362), ScaleByDPI(284));
  SetFormFont(*this);
}

void TCommonDialog::showEvent(QShowEvent* Event)
{
  TranslateOnFirstShow(*this, FTranslated);
  QDialog::showEvent(Event);
}

}  // namespace qvx::gui
