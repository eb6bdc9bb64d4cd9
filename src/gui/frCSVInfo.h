#pragma once
// The CSV attachment pane: "Grid" shows the first 1000 lines of the file as
// typed rows from the task's scratch database, "Text" the first 1000 lines as
// plain text (filled when the tab is first opened). A combo box chooses the
// code page the file is read with. All work runs on the window thread.
#include <QAbstractTableModel>
#include <QTreeView>
#include <memory>
#include <vector>

#include "Converter/CSV/CSVTask.h"
#include "gui/frInfo.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace qvx::gui {

class TVirtualTreeFrame;

// The grid's rows: one array of field texts per row.
class TCSVGridModel final : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  void Clear();
  void SetColumns(std::vector<String> Captions);
  void AddRows(std::vector<std::vector<String>> Rows);

private:
  std::vector<String> FCaptions;
  std::vector<std::vector<String>> FRows;
};

// The pane's own tree class: a flat grid with lines between cells.
class TCSVTree final : public QTreeView {
public:
  explicit TCSVTree(QWidget* Parent = nullptr);
};

class TCSVInfoFrame : public TInfoFrame {
public:
  enum TFileState { cfsError, cfsGrid, cfsMemo, cfsGridAndMemo };

  explicit TCSVInfoFrame(QWidget* Parent = nullptr);
  ~TCSVInfoFrame() override;

  // Shows a file: the grid after analysis and import, or the text when that
  // fails or the file is an archive; a missing file shows lbNoFile.
  void FileChanged(const String& FileName) override;

  TCSVProperties& Properties() const { return *FProps; }
  TFileState State() const { return FState; }
  TCSVGridModel& GridModel() const { return *FModel; }
  QTreeView* Grid() const;

  QTabWidget* tcMain;
  QWidget* tsGrid;
  QWidget* tsText;
  QPlainTextEdit* mmoCSV;
  QWidget* pnCodepage;
  QComboBox* cbCodepage;
  QLabel* lbEncoding;
  QLabel* lbNoFile;

private:
  void FillCodePages();
  void FillMemo();
  void ShowGrid();
  void tcMainActiveTabChange(int TabIndex);
  void cbCodepageChange(int Index);
  void FontSizeChanged(int Size);

  std::unique_ptr<TCSVProperties> FProps;
  std::unique_ptr<TCSVTaskPreview> FTask;
  TVirtualTreeFrame* FView;
  TCSVGridModel* FModel;
  String FCurrentFile;
  TFileState FState = cfsError;
};

void RegisterCSVInfoFrame();

}  // namespace qvx::gui
