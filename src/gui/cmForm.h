#pragma once
// The base of the converter's forms (the start window, the print form): the
// program's font scaled to the screen, and texts translated when first shown,
// after the descendant has built its controls.
#include <QWidget>

namespace qvx::gui {

// The font of forms and dialogs: 13 pixels high at 96 pixels per inch, scaled
// to the screen (16 at 120).
void SetFormFont(QWidget& Form);
// Translates Form's texts the first time it is shown (call from showEvent).
void TranslateOnFirstShow(QWidget& Form, bool& Translated);

class TCustomConverterForm : public QWidget {
public:
  explicit TCustomConverterForm(QWidget* Parent = nullptr);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  bool FTranslated = false;
};

}  // namespace qvx::gui
