#pragma once
// The hook of event 4: a rename failed; the user retries with an edited name,
// skips the file, skips all, or cancels the run. Only a leaf name is accepted:
// the file stays in its folder.
#include "gui/guiDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qvx::gui {

constexpr std::int32_t gtRename = 4;

struct TGUIRenameData final : TGUIEventData {
  String ErrorText;  // why the rename failed
  String FileName;   // the proposed name; the edited one is written back
  bool All = false;  // out: Skip All was pressed
};

// A name that stays in its folder: not empty, no "/", not "." or "..", no NUL.
bool IsLeafName(const QString& Name);

class TGUIRenameDialog final : public TCustomGUIDialog {
public:
  TGUIRenameDialog();

  QLineEdit* edFileName;
  QPushButton* bnRetry;
  QPushButton* btnSkipAll;  // "&Skip" (it was named for the other button)
  QPushButton* bnSkip;      // "Skip &All"
  QPushButton* bnCancel;

protected:
  std::int32_t Run(void* Sender, TGUIEventData* Data) override;

private:
  QLabel* lbError;
};

void RegisterRenameHook();

}  // namespace qvx::gui
