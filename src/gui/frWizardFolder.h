#pragma once
// The viewer's wizard page for the destination folder of a copy or move: the
// folder name with a Browse button, checked as it is typed (an empty name or
// a file in its place refuses Next and Start, the reason shown in red).
#include "gui/cmWizard.h"

class QLabel;
class QLineEdit;

namespace qvx::gui {

class TAmbrelWizardFolderFrame : public TCommonWizardFrame {
public:
  explicit TAmbrelWizardFolderFrame(QWidget* Parent = nullptr);
  void Load() override;
  void Save() override;
  bool CanNext() override { return Validate(); }
  // Why the typed folder cannot be used; empty when it can.
  String FolderError() const;
  bool Validate();

  QLineEdit* edFolder;
  QLabel* lbError;

private:
  void Browse();
};

// Registers the page as "ViewerSelectFolder".
void RegisterViewerWizardPages();

}  // namespace qvx::gui
