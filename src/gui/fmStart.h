#pragma once
// The start window a layout may name: a borderless picture with "HOW TO START"
// over it and "Don't show next time" under it. A click, a key or losing the
// focus closes it, and closing frees it.
#include <QLabel>

#include "Converter/Core/ClassMan.h"
#include "gui/cmForm.h"

namespace qvx::gui {

class TCustomStartForm : public TCustomConverterForm {
public:
  explicit TCustomStartForm(QWidget* Parent = nullptr);

  QLabel* img1;
  QLabel* lblHowTo;
  QLabel* Label1;
  QLabel* lbl1;
  QLabel* lblDontShow;

protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  // Opens the help file beside the program: the PDF when it exists, else the CHM.
  void Label1Click();
  // The desktop settings remember not to show the window again.
  void lblDontShowClick();
};

using TCustomStartFormClass = TClassOf<TCustomStartForm>;

}  // namespace qvx::gui
