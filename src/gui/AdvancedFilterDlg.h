#pragma once
// The dialog that edits the persistent name, size and date conditions of the
// message list's filter. Sizes are kept as typed; the filter reads them.
#include "Converter/Core/FileFilter.h"
#include "gui/cmDialog.h"

class QLineEdit;
class QPushButton;

namespace qvx {
class TOptionalDateEdit;
}

namespace qvx::gui {

class TAdvancedFilterDialog final : public TCommonDialog {
public:
  // Shows Filter's values (Filter is not owned).
  explicit TAdvancedFilterDialog(TFilterProperties& Filter, QWidget* Parent = nullptr);
  // Runs the dialog on Filter; true when the user pressed OK (Filter then holds the new values).
  static bool Open(TFilterProperties& Filter);

  QLineEdit* edFileNameContains;
  QLineEdit* edFileNameNotContains;
  QLineEdit* edSizeMore;
  QLineEdit* edSizeLess;
  TOptionalDateEdit* edDateNewer;
  TOptionalDateEdit* edDateOlder;
  QPushButton* btnClear;
  QPushButton* bnOK;
  QPushButton* bnCancel;

protected:
  void accept() override;

private:
  void ClearClick();

  TFilterProperties& FFilter;
};

}  // namespace qvx::gui
