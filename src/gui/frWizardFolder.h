#pragma once
// The wizard's destination folder pages: "SelectFolder" (a folder for many
// output files, with the default extension, the folder structure and time-stamp
// choices) and the viewer's reduced "ViewerSelectFolder"; and what they share
// with the file page: the path is checked as it is typed, the reason shows in
// red and Next and Start follow; the option frame of the output format sits
// in pnSubType.
#include "gui/cmWizard.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qvx::gui {

class TCommonFileFormatFrame;

// Whether the job offers the time-stamp choice (files in, files out).
bool ShowsTimeStamps(const TCustomProperties& Job);

// A destination page: a header, the path's caption and edit, the red reason,
// then from ControlsTop the time-stamp box, "Use source folder", "Set this
// path as default" and the format's panel.
class TWizardDestinationFrame : public TCommonWizardFrame {
public:
  bool CanNext() override;
  // Checks the path: the reason in red, Next and Start follow.
  bool Validate();
  virtual void EnableButtons(bool bEnable) { EnableOK(bEnable); }

  QLabel* lbError;
  QCheckBox* cbCopyDateStamps;
  QPushButton* btnUseSource;
  QPushButton* bnSetDefault;
  QWidget* pnSubType;

protected:
  TWizardDestinationFrame(QWidget* Parent, const char16_t* Header, const char16_t* PathCaption, int ErrorPoints,
                          int ControlsTop);
  // Error is empty when the typed path may be used.
  virtual bool CheckPath(String& Error) = 0;
  // Called when the path is rejected.
  virtual void InvalidName() {}
  virtual void btnUseSourceClick() = 0;
  virtual void bnSetDefaultClick() = 0;
  // The time-stamp box shows only when the job offers it (CloseGap: the
  // controls below move up when it hides); then the format frame.
  void PrepareDestination(bool CloseGap);
  String PathText() const;

  QLabel* PathCaption;
  QLineEdit* PathEdit;
  TCommonFileFormatFrame* FFormatFrame = nullptr;
};

class TWizardFolderFrame : public TWizardDestinationFrame {
public:
  explicit TWizardFolderFrame(QWidget* Parent = nullptr);
  void Load() override;
  // Raises EAbort with the shown reason while the folder is invalid.
  void Save() override;
  void Prepare() override;

  QLabel* lbFolderName;
  QLineEdit* edFolder;
  QLabel* lblDefaultExt;
  QLineEdit* edDefaultExt;
  QCheckBox* cbKeepStructure;

protected:
  bool CheckPath(String& Error) override;
  void btnUseSourceClick() override;
  void bnSetDefaultClick() override;

private:
  void edFolderSubEditButton0Click();
};

// The viewer's page: the folder and "Set this path as default" only. Its
// jobs copy or move the files, so the folder holding all of them is refused.
class TAmbrelWizardFolderFrame : public TWizardFolderFrame {
public:
  explicit TAmbrelWizardFolderFrame(QWidget* Parent = nullptr);
  void Prepare() override;

protected:
  bool CheckPath(String& Error) override;
};

// Registers "SelectFolder" and "ViewerSelectFolder".
void RegisterFolderWizardPages();

}  // namespace qvx::gui
