#pragma once
// What happens to the sources after a conversion: those that converted well
// stay, are deleted or are moved to a folder; failed ones are moved to a folder.
#include "gui/cmDialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qvx {
class TCustomProperties;
}

namespace qvx::gui {

class TProcessedFilesDialog : public TCommonStandardDialog {
public:
  explicit TProcessedFilesDialog(QWidget* Parent = nullptr);
  // True when the user pressed OK; the job's ProcessedFiles are then updated.
  static bool Execute(TCustomProperties& AProperties);

  QGroupBox* gbSuccess;
  QRadioButton* rbSuccessDoNothing;
  QRadioButton* rbSuccessDeleteOriginals;
  QRadioButton* rbSuccessMove;
  QLineEdit* edSuccess;
  QLabel* lbError;
  QLineEdit* edError;

private:
  void Load(TCustomProperties& Job);
  void Save(TCustomProperties& Job) const;
  void BrowseInto(QLineEdit& Edit, const char16_t* Title);
};

}  // namespace qvx::gui
