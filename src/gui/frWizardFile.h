#pragma once
// The wizard's destination page for one output file ("SelectFile"): the file
// name with Browse and Use current, checked as it is typed. A proposed name
// that exists already gets " (converted)" before its extension until it is free.
#include "gui/cmWizard.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;

namespace qvx::gui {

class TCommonFileFormatFrame;

class TWizardFileFrame : public TCommonWizardFrame {
public:
  explicit TWizardFileFrame(QWidget* Parent = nullptr);
  void Load() override;
  // Raises EAbort while the name is invalid.
  void Save() override;
  void Prepare() override;
  bool CanNext() override;
  virtual bool Validate();
  // The destination, completed with a file name when it names a folder.
  String DefaultName();

  QLabel* Label2;
  QLineEdit* edFileName;
  QCheckBox* cbCopyDateStamps;
  QPushButton* btnUseSource;
  QPushButton* bnSetDefault;
  QWidget* pnSubType;
  QLabel* lbError;

protected:
  // Called with the save dialog before it opens.
  virtual void PrepareDialog(QFileDialog&) {}
  // Called when the name is rejected.
  virtual void InvalidName() {}

  TCommonFileFormatFrame* FFormatFrame = nullptr;

private:
  // Validates, renames the proposal while a file of that name exists, validates again.
  void ProposeFreeName();
  void btnUseSourceClick();
  void bnSetDefaultClick();
  void edFileNameSubEditButton0Click();
};

// Registers "SelectFile".
void RegisterFileWizardPage();

}  // namespace qvx::gui
