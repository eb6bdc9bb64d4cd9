/*
 * Gives forms and dialogs one font height and translates their texts once. The caller owns the
 * flag, which is set before the translation runs, so later shows return at once.
 */
#include "gui/cmForm.h"

#include "Converter/Core/dmProject.h"
#include "platform/ui/uiTranslateWidgets.h"

namespace qvx::gui {

void SetFormFont(QWidget& Form)
{
  QFont font = Form.font();
  font.setPixelSize(ScaleByDPI(13));
  Form.setFont(font);
}

void TranslateOnFirstShow(QWidget& Form, bool& Translated)
{
  if (Translated) return;
  Translated = true;
  TranslateComponent(Form);
}

TCustomConverterForm::TCustomConverterForm(QWidget* Parent) : QWidget(Parent)
{
  resize(ScaleByDPI(363), ScaleByDPI(276));
  SetFormFont(*this);
}

void TCustomConverterForm::showEvent(QShowEvent* Event)
{
  TranslateOnFirstShow(*this, FTranslated);
  QWidget::showEvent(Event);
}

}  // namespace qvx::gui
