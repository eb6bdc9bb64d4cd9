#pragma once
// The main window with its content: the browse frames in tabs and the preview
// frame, built from the scheme's "layout" element; the folder tree (a
// QFileSystemModel of folders and of symbolic links to folders) that drives
// the list; favourites of folders, "Go to folder", the font size of tree and
// list, and the tree's folder in the desktop settings (`Path`, text in the
// UTF-8 settings file: whole, whatever its characters); drops of files and
// folders on the tree and on the convert toolbar, the optional checked-files
// panel, tools bar and start window a layout may name.
#include <QPointer>
#include <memory>
#include <vector>

#include "gui/SubMain.h"
#include "gui/fmStart.h"

class QFileSystemModel;
class QLineEdit;
class QMimeData;
class QTreeView;

namespace qvx {
class TFileList;
}

namespace qvx::gui {

class TFileBrowseFrame;
class TMountWatcher;

enum TCheckedListAlign { clsRight, clsBottom };

// What the main window offers a checked-files list.
class ICheckedSite {
public:
  // Checks or unchecks the file in the list without reporting it back.
  virtual void CheckFile(const String& FileName, bool Check) = 0;
  virtual void SetListAlign(TCheckedListAlign Align) = 0;
  virtual void SetListVisible(bool Visible) = 0;

protected:
  ~ICheckedSite() = default;
};

// What the control of the checked-files panel may offer (the window asks by dynamic_cast).
class ICheckedList {
public:
  virtual ~ICheckedList() = default;
  virtual void Add(const String& FileName) = 0;
  virtual void Remove(const String& FileName) = 0;
  virtual void SetSite(ICheckedSite* Site) = 0;
  virtual int Count() const = 0;
  virtual String Get(int Index) const = 0;
};

class ICheckedSettings {
public:
  virtual ~ICheckedSettings() = default;
  virtual void LoadSettings(IXMLIni& Ini) = 0;
  virtual void SaveSettings(IXMLIni& Ini) = 0;
};

// The preview frame to use when the layout names none.
class ICheckedInfoProvider {
public:
  virtual ~ICheckedInfoProvider() = default;
  virtual TInfoFrame* ProvidedInfoFrame() = 0;
};

// Fills the file list of a run.
class ICheckedFileSource {
public:
  virtual ~ICheckedFileSource() = default;
  virtual void FillFileList(TFileList& List) = 0;
};

class TMainForm : public TSubMainForm, public ICheckedSite {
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

  // ICheckedSite
  void CheckFile(const String& FileName, bool Check) override;
  void SetListAlign(TCheckedListAlign Align) override;
  void SetListVisible(bool Visible) override;
  // The checked-files panel's list; none without one.
  ICheckedList* CheckedList() const;
  QWidget* pnChecked = nullptr;
  QSplitter* spChecked = nullptr;

  // Drops: existing local files and folders only, never opened or run. One
  // folder on the tree is shown; anything else runs a converter on the files
  // found (the button's under a drop on the convert toolbar, else the first).
  void DropTargetDrop(const std::vector<String>& Items);
  // The drop point in the convert toolbar's coordinates; nothing unless it is over a convert button.
  void DropButtonDrop(const QPoint& Position, const std::vector<String>& Items);

  // The start window the layout names, while it is open.
  TCustomStartForm* StartForm() const { return FStartForm; }
  // The tools bar the layout's "tools" element describes; none without it.
  QToolBar* tbTools = nullptr;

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
  // The tree's folder goes to the list (at once with FDirectShellChange, else on
  // the next turn of the loop); a folder the list shows already is read again
  // only with Reread.
  void TreeChange(bool Reread = false);
  // The status bar's count of listed files.
  void ShowFileCount();
  void wheelEvent(QWheelEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void FormShow() override;
  bool PrepareFileList(TCustomProperties& Properties, TxmlNode* Node) override;

private:
  void BuildLayout();
  void BuildChecked(const TMetaClass* Class);
  void BuildToolsBar(TxmlNode& Element);
  void ToolItemClick(TxmlNode& Tool);
  QWidget* CheckedControl() const;
  void RecheckCheckedFiles();
  void LoadCheckedSettings(IXMLIni& Ini);
  void SaveCheckedSettings(IXMLIni& Ini);
  // Drag events over a drop target; true when the event was the target's.
  bool DragEvent(QWidget& Target, QEvent& Event);
  void PrepareDropConvert(const std::vector<String>& Items);
  void RunDrop();
  void ShowStartForm();
  void BuildGoMenu();
  void ShellFolderChanged(bool Reread);
  void FontSizeChanged(int Size);
  void BrowseFileChange(const String& FileName);
  void RefreshShellTree();
  bool FTreeEvents = true;
  std::unique_ptr<TFileList> FCurrentDropFileList;
  TxmlNode* FCurrentConverter = nullptr;
  const TCustomStartFormClass* FStartFormClass = nullptr;
  QPointer<TCustomStartForm> FStartForm;
  TMountWatcher* FMountWatcher = nullptr;
};

}  // namespace qvx::gui
