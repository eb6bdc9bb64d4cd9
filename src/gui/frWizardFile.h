#pragma once
// The wizard's destination page for one output file ("SelectFile"): the file
// name with Browse and Use current, checked as it is typed. A proposed name
// that exists already gets " (converted)" before its extension until it is free.
#include "gui/frWizardFolder.h"

class QFileDialog;

namespace qvx::gui {

class TWizardFileFrame : public TWizardDestinationFrame {
public:
  explicit TWizardFileFrame(QWidget* Parent = nullptr);
  void Load() override;
  // Raises EAbort while the name is invalid.
  void Save() override;
  void Prepare() override;
  // The destination, completed with a file name when it names a folder.
  String DefaultName();

  QLabel* Label2;
  QLineEdit* edFileName;

protected:
  bool CheckPath(String& Error) override;
  void btnUseSourceClick() override;
  void bnSetDefaultClick() override;
  // Called with the save dialog before it opens.
  virtual void PrepareDialog(QFileDialog&) {}

private:
  // Validates, renames the proposal while a file of that name exists, validates again.
  void ProposeFreeName();
  void edFileNameSubEditButton0Click();
};

// Registers "SelectFile".
void RegisterFileWizardPage();

}  // namespace qvx::gui
