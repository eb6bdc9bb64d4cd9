#pragma once
// The message list as the user meets it: a search box over the list view of
// the shared file store, check marks, the column chooser, and the reactions to
// information arriving from the store's tasks. Rows appear while a folder is
// still being read; the user's check marks (or selection, or focus) become the
// file list of a job, and "Restore last selection" checks the last job's files again.
// Listed files drag out as file URLs; files dropped from elsewhere go into the
// folder; with the Order column shown, rows dropped within the list reorder it.
#include <QMenu>
#include <QToolBar>
#include <memory>

#include "Converter/Core/List/JobFileList.h"
#include "gui/SearchEdit.h"
#include "gui/frFileBrowse.h"
#include "gui/vtFileView.h"

class QAction;

namespace qvx::gui {

class TListBrowseFrame : public TFileBrowseFrame {
public:
  explicit TListBrowseFrame(QWidget* Parent = nullptr);
  ~TListBrowseFrame() override;

  TFileViewTree& View() const { return *FView; }
  TSearchEdit& SearchBox() const { return *edSearch; }

  // Binds the store to the view, builds the column chooser and starts the search.
  void Init(TxmlNode* Node) override;
  QWidget* ActiveControl() override { return FView; }
  QMenu* EditSubitems() override { return &BuildEditItems(*tbSelect); }
  void ActiveChanged(bool Value) override;
  void FilterChanged(const TFilterProperties* Filter) override;
  void FolderChanged(const String& Folder) override;
  void Locate(const String& FileName) override;
  void CheckFile(const String& FileName, bool Check) override;
  // Checks or unchecks every row that has a check box.
  void CheckFiles(bool Check);
  // The checked rows, else the selected rows, else the focused row; checked folders
  // are expanded behind the "Enumerate files..." dialog.
  void PopulateList(TFileList& List) override;
  // Which part of the user's choice the last PopulateList took.
  TListChoiceKind LastChoice() const { return FLastChoice; }
  // Checks exactly the files of the last job in this folder, without check reports.
  void RestoreLastSelection();
  // Lists every file of the folder, the filter row gone.
  void ShowAllFiles();
  void Load(IXMLIni& Ini) override;
  void Save(IXMLIni& Ini) override;
  // The listed files: the store's rows the search leaves shown.
  int FileCount() const override;
  // What the empty list says: no files in the folder, or none the search matches;
  // empty while files are listed.
  String EmptyListText() const;
  // After a search changed which files are listed.
  std::function<void(TListBrowseFrame& Sender)> AfterSearch;

  QAction* miIncludeSubfolders;
  QAction* miCheck;
  QAction* miUncheck;
  QAction* miCheckAll;
  QAction* miUncheckAll;
  QAction* miRestoreLast;
  QAction* miMoveUp;
  QAction* miMoveDown;
  // The bottom toolbar: check marks, subfolders and the order.
  QToolBar* tbSelect;
  QMenu pmOrder;
  QMenu pmHeaders;

protected:
  void StoreLoaded() override;
  void ConfigureEnum(IFileEnum& Enum) override;
  // A double click on a file row without a path.
  virtual void OpenNoFile() {}
  // Opens the file with the desktop's program for it; programs and scripts are never started.
  virtual void OpenFile(const String& FileName);
  virtual void ColumnVisibilityChanged(int /*Column*/) {}
  // After "gui.font.size" changed the list's font.
  virtual void FontChanged() {}
  virtual TSearchFields GetSearchFields() const { return {u"FileName"}; }
  // Worker thread: text of the row with that ID that the search reads off the
  // window thread (a message's body); none by default.
  using TWorkerText = std::function<String(const TFieldValue& ID)>;
  virtual TWorkerText GetWorkerSearchText() const { return nullptr; }

private:
  void FocusChanged(int Row);
  // The focus leaves a row the search hid, for the first listed file (or none).
  void SearchDone();
  // The search of GetWorkerSearchText on the store's information worker; none
  // without such text.
  TSearchHelper::TWorkerSearch WorkerSearch();
  void NodeChecked(int Row);
  void DoubleClicked(int Row);
  void CheckSelection(bool Check);
  void UpdateRestoreLast();
  void BuildColumnChooser();
  void SetColumnVisible(int Column, bool Visible);
  void FileUpdated(int RecNo);
  void UpdateFinished();
  void ResortAfterUpdates();
  // Shows the rows read so far while the folder is read.
  void ShowArrivedRows();
  void UpdateMoveButtons();
  void MoveFocused(bool Up);
  // The header spinner shows 200 ms after a load or a sort whose order waits for information.
  void StartSpinnerIfNeeded();
  void StopSpinner();
  // The file row next to the focused one (Direction 1) or before it (-1), -1 when none.
  int NeighbourFileRow(int Direction) const;
  // Answers "file.next", "file.prev", "file.can.next" and "file.can.prev".
  void Navigate(const String& Subject, const Variant& Data);
  bool MouseWheel(const QWheelEvent& Event);
  void FontSizeChanged(int Size);

  TFileViewTree* FView;
  TSearchEdit* edSearch;
  std::unique_ptr<TSearchHelper> FSearchHelper;
  TJobFileList FJobList;
  int FLastRecNo = -1;  // the row last reported as focused
  bool FUpdateFinished = false;
  bool FItemsFiltered = false;
  bool FCanReorder = false;  // the Order column is shown
  std::int64_t FArrivedTick = 0;
  TListChoiceKind FLastChoice = lckNone;
};

}  // namespace qvx::gui
