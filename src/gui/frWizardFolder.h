#pragma once
// The wizard's destination folder pages: "SelectFolder" (a folder for many
// output files, with the default extension, the folder structure and time-stamp
// choices) and the viewer's reduced "ViewerSelectFolder". The folder is checked
// as it is typed; the reason shows in red and Next and Start follow. The
// option frame of the output format sits in pnSubType.
#include "gui/cmWizard.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qvx::gui {

class TCommonFileFormatFrame;

// Whether the job offers the time-stamp choice (files in, files out).
bool ShowsTimeStamps(const TCustomProperties& Job);

class TWizardFolderFrame : public TCommonWizardFrame {
public:
  explicit TWizardFolderFrame(QWidget* Parent = nullptr);
  void Load() override;
  // Raises EAbort with the shown reason while the folder is invalid.
  void Save() override;
  void Prepare() override;
  bool CanNext() override;
  bool Validate();
  virtual void EnableButtons(bool bEnable);

  QLabel* lbFolderName;
  QLineEdit* edFolder;
  QLabel* lbError;
  QLabel* lblDefaultExt;
  QLineEdit* edDefaultExt;
  QCheckBox* cbKeepStructure;
  QCheckBox* cbCopyDateStamps;
  QPushButton* btnUseSource;
  QPushButton* bnSetDefault;
  QWidget* pnSubType;

protected:
  TCommonFileFormatFrame* FFormatFrame = nullptr;

private:
  void btnUseSourceClick();
  void bnSetDefaultClick();
  void edFolderSubEditButton0Click();
};

// The viewer's page: the folder and "Set this path as default" only.
class TAmbrelWizardFolderFrame : public TWizardFolderFrame {
public:
  explicit TAmbrelWizardFolderFrame(QWidget* Parent = nullptr);
  void Prepare() override;
};

// Registers "SelectFolder" and "ViewerSelectFolder".
void RegisterFolderWizardPages();

}  // namespace qvx::gui
