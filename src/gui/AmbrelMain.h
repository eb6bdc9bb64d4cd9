#pragma once
// The viewer's main window: opens a mail file (by dialog or from the command
// line) and selects it in its folder's list, switches between the
// folder-and-list view and the preview-only view (View menu), shows the large
// "+ OPEN EMAIL" button, prints with the mail job, and keeps these view
// settings under "Desktop\View".
#include "gui/Main.h"

class QPushButton;

namespace qvx::gui {

class TAmbrelMainForm : public TMainForm {
public:
  // Args: the program's arguments without the program name, a folder or a mail file first.
  static std::unique_ptr<TAmbrelMainForm> Create(TStringList Args);

  void OpenMailFile(const String& FileName);
  void BrowseFolder(const String& Folder);
  // Applies the View menu's choice.
  void ViewChanged();
  // The open dialog's filter list from the filter entries: "Text (*.msg *.eml);;...".
  String BuildOpenFilter() const;

  QAction* miOpen;
  QMenu* miView;
  QAction* miFolderTree;
  QAction* miPreview;
  QPushButton* FOpenEMailBtn = nullptr;

protected:
  explicit TAmbrelMainForm(TStringList Args) : FArgs(std::move(Args)) {}
  void FormCreate() override;
  void FormShow() override;
  bool UseShellTree() override;
  void LoadDesktop(IXMLIni& Ini) override;
  void SaveSettings(IXMLIni& Ini) override;
  void ConvertToolbarBuilt() override;
  bool CanPrint() override { return true; }
  // Prints with the mail job and leaves the window order alone.
  void Print() override;
  void FillPrintList(TCustomProperties& Properties) override;
  // Delete asks first, naming the files: the checked, the selected or the focused one.
  bool ConfirmRun(TCustomProperties& Properties, bool FromList) override;
  // Ctrl+wheel over the message view is the view's own; elsewhere it sizes tree and list.
  void wheelEvent(QWheelEvent* Event) override;

private:
  void LocateWaitingFile();
  void OpenCommandLineTarget();
  void OpenClick();

  TStringList FArgs;
  String FWaitFileName;
};

}  // namespace qvx::gui
