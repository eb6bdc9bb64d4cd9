#pragma once
// The base of the program's dialogs (options, advanced filter, enumeration
// progress, command-line help): the forms' font and translation, centred on
// the window that opens it. Qt paints every widget double-buffered already.
#include <QDialog>

namespace qvx::gui {

class TCommonDialog : public QDialog {
public:
  explicit TCommonDialog(QWidget* Parent = nullptr);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  bool FTranslated = false;
};

}  // namespace qvx::gui
