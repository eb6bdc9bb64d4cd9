#pragma once
// The base of the program's dialogs (options, advanced filter, enumeration
// progress, command-line help): the forms' font and translation, centred on
// the window that opens it. Qt paints every widget double-buffered already.
#include <QDialog>

class QPushButton;

namespace qvx::gui {

class TCommonDialog : public QDialog {
public:
  explicit TCommonDialog(QWidget* Parent = nullptr);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  bool FTranslated = false;
};

// A plain OK / Cancel dialog: descendants fill pnBkgnd; pnBottom holds the buttons on the right.
class TCommonStandardDialog : public TCommonDialog {
public:
  explicit TCommonStandardDialog(QWidget* Parent = nullptr);

  QWidget* pnBkgnd;
  QWidget* pnBottom;
  QPushButton* btnOk;
  QPushButton* btnCancel;
};

}  // namespace qvx::gui
