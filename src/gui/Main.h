#pragma once
// The main window with its content: the browse frames in tabs and the preview
// frame, built from the scheme's "layout" element; the folder tree (a
// QFileSystemModel of folders and of symbolic links to folders) that drives
// the list; favourites of folders, "Go to folder", the font size of tree and
// list, and the tree's folder in the desktop settings (`Path`, text in the
// UTF-8 settings file: whole, whatever its characters).
#include "gui/SubMain.h"

class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace qvx::gui {

class TFileBrowseFrame;

class TMainForm : public TSubMainForm {
public:
  ~TMainForm() override;
  TBrowseFrame* BrowseFrame() const override;
  TInfoFrame* InfoFrame() const override;
  TFileBrowseFrame* FileBrowseFrame() const;

  // The folder tree; none until CreateShellTree.
  QTreeView* ShellTree = nullptr;
  QFileSystemModel* ShellModel = nullptr;
  // Shows the folder in the tree; false when it is no folder the tree lists.
  bool BrowseTo(const String& Folder);
  // The tree's selected folder, empty without one.
  String SelectedFolder() const;
  // The tree's folder reaches the list at once (else on the next turn of the event loop).
  bool FDirectShellChange = false;

  void AddFavorite();
  // "Go.." on the favourites bar: its field shows the tree's folder and browses to the folder typed into it.
  QAction* miGo = nullptr;
  QLineEdit* edFolder = nullptr;
  // Ctrl+wheel: the font size one step up or down, 8 to 24.
  void StepFontSize(int Delta);
  int FontSize() const;

protected:
  TMainForm() = default;
  void FormCreate() override;
  void AfterCreate() override;
  void OpenFavorite(const IXMLNodePtr& Node) override;
  void LoadSettings(IXMLIni& Ini) override;
  void SaveSettings(IXMLIni& Ini) override;
  void AfterConvert(TCustomProperties& Properties) override;
  virtual bool UseShellTree() { return true; }
  virtual void CreateShellTree();
  virtual void LoadShellPath(IXMLIni& Ini);
  virtual void LoadDesktop(IXMLIni& Ini);
  // The tree's folder reaches the list.
  void TreeChange();
  // The status bar's count of listed files.
  void ShowFileCount();
  void wheelEvent(QWheelEvent* Event) override;

private:
  void BuildLayout();
  void BuildGoMenu();
  void ShellFolderChanged();
  void FontSizeChanged(int Size);
  void BrowseFileChange(const String& FileName);
  void RefreshShellTree();
  bool FTreeEvents = true;
};

}  // namespace qvx::gui
