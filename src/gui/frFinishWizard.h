#pragma once
// The last page of the conversion wizard ("finish"): what the conversion is
// about to do as HTML, the last two choices (delete the originals, open the
// destination afterwards), the processed-files dialog, and a shell script that
// repeats the conversion from the command line.
#include "gui/cmWizard.h"

class QCheckBox;
class QLabel;
class QScrollArea;

namespace qvx {
class THtLabel;
class TConverterCommandKeys;
}  // namespace qvx

namespace qvx::gui {

class TFinishWizardFrame : public TCommonWizardFrame {
public:
  explicit TFinishWizardFrame(QWidget* Parent = nullptr);
  void Load() override;
  void Save() override;

  // The script that runs Program on the job as the wizard set it up.
  String CommandScript(const String& Program);
  // Writes CommandScript of the running program to FileName (".sh" added
  // without an extension), UTF-8 without a byte-order mark.
  void SaveCommandFile(const String& FileName);

  QLabel* lb1;
  QScrollArea* pnOptions;
  THtLabel* View;
  QWidget* pnCheck;
  QCheckBox* cbDeleteOriginals;
  QCheckBox* cbOpenDestination;
  QPushButton* btnSaveBat;
  QLabel* lbMoreOptions;

private:
  void cbClick();
  void lbMoreOptionsClick();
  void btnSaveBatClick();
};

// The project's command keys, built on first use; none without a project or keys.
TConverterCommandKeys* ProjectCommandKeys();

// Registers "finish".
void RegisterFinishWizardPage();

}  // namespace qvx::gui
