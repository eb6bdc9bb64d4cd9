#pragma once
// The message list's grid: one column per user field of a list store, one node
// per table row and an optional "filtered" row. The model keeps only row numbers:
// every cell is read from the store's table when it is painted or compared.
// Rows arrive in batches while a fill runs (AppendRows), so the view shows the
// first screen at once and keeps its selection and scroll position; sorting is
// natural order with folders first, and the filter row always stays last.
#include <QAbstractItemModel>
#include <QTimer>
#include <QTreeView>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "Converter/Core/List/DataStore.h"
#include "gui/SearchEdit.h"

namespace qvx::gui {

class TFileIcons;

enum TFileItemRole { firGroup, firFile, firFilter };

// One node: what it stands for, and the table row of a file node (-1 for the filter row).
struct TFileViewData {
  TFileItemRole Role = firFile;
  bool New = false;  // modified less than 3 days ago
  bool HasCheck = false;
  bool Filtered = false;  // hidden by the search
  Qt::CheckState Check = Qt::Unchecked;
  int RecNo = -1;
  String Text;
};

class TFileViewModel final : public QAbstractItemModel {
public:
  explicit TFileViewModel(QObject* Parent = nullptr);
  ~TFileViewModel() override;

  // Binds the store (none unbinds it) and makes a column of each user field, in table order.
  void SetStore(TDataStore* Store);
  TDataStore* Store() const { return FStore; }
  TRowField* ColumnField(int Column) const { return FColumns.at(static_cast<std::size_t>(Column)); }
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  // The column of the field (ASCII case ignored), -1 when none.
  int ColByName(StringView Field) const;
  int MainColumn() const { return FMainColumn; }

  // Removes every node.
  void Clear();
  // Adds a node for each table row after the last one shown, as one batch at the end.
  void AppendRows();
  // Adds the filter row (last, whatever the sort) unless it is there.
  void AddFilterNode(const String& Caption);
  bool HasFilterNode() const { return !FOrder.empty() && Node(NodeCount() - 1).Role == firFilter; }

  int NodeCount() const { return static_cast<int>(FOrder.size()); }
  // The node shown in display row Row.
  const TFileViewData& Node(int Row) const { return FNodes[static_cast<std::size_t>(FOrder[static_cast<std::size_t>(Row)])]; }
  // The display row of a table row's node, -1 when it has none.
  int RowOfRecNo(int RecNo) const;
  // Moves the store to the row's table row; false for a node without one.
  bool Locate(int Row) const;

  // Sets a check state; a reported change raises OnChecked.
  void SetChecked(int Row, Qt::CheckState State, bool Report);
  void SetFiltered(int Row, bool Value) { FNodes[static_cast<std::size_t>(FOrder[static_cast<std::size_t>(Row)])].Filtered = Value; }
  // Repaints a row whose information changed.
  void UpdateRecord(int RecNo);

  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }
  void sort(int Column, Qt::SortOrder Order) override;
  // Sorts again by the current column and order.
  void Resort() { sort(FSortColumn, FSortOrder); }

  // Rows the user may check: folder rows too (true by default).
  bool CheckFolders = true;
  bool CheckBoxes = true;
  bool ShowIcons = true;
  // A check mark the user or the frame changed (a reported one).
  std::function<void(int Row)> OnChecked;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  QStringList mimeTypes() const override;
  // The file URLs of the file rows among Indexes, each once.
  QMimeData* mimeData(const QModelIndexList& Indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::LinkAction; }

  // The order field of a table row, and its new value.
  int OrderOf(int RecNo) const;
  void SetOrder(int RecNo, int Order);

private:
  bool LessThan(const TFileViewData& A, const TFileViewData& B) const;
  bool IsFolder(int RecNo) const;
  // Renumbers FRowOfNode from a display row on.
  void NumberRows(int FromRow);

  TDataStore* FStore = nullptr;
  std::vector<TRowField*> FColumns;
  int FMainColumn = 0;
  int FSortColumn = 0;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  std::vector<TFileViewData> FNodes;
  std::vector<int> FOrder;       // display row -> node
  std::vector<int> FRowOfNode;   // node -> display row
  std::vector<int> FNodeOfRecNo;  // table row -> node, -1 for none
  std::unique_ptr<TFileIcons> FIcons;
};

// The spinner in the sort column's header while information loads: twelve bars
// that fade from silver to white one by one, then back, a step every 10 ms.
class TFileViewProgress {
public:
  static constexpr int kSegments = 12;
  static constexpr int kSteps = 6;
  // Invalidate repaints the header after every step.
  explicit TFileViewProgress(std::function<void()> Invalidate);

  void Step();
  // Draws the bars in a square of the header cell's height - 4, 8 pixels left of its right edge.
  void Paint(QPainter& Canvas, const QRect& Bounds) const;
  QRgb SegmentColor(int Index) const { return FSegments[static_cast<std::size_t>(Index)].Color; }
  int Current() const { return FCurrent; }
  int Direction() const { return FDirection; }
  // The width of a bar in a header cell Height pixels high.
  static int SegmentWidth(int Height);

private:
  struct TSegment {
    QRgb Color;
    int Step = 0;
  };
  std::array<TSegment, kSegments> FSegments;
  int FCurrent = 0;
  int FDirection = 1;
  QTimer FTimer;
  std::function<void()> FInvalidate;
};

class TFileViewTree final : public QTreeView, public ISearchView {
public:
  explicit TFileViewTree(QWidget* Parent = nullptr);
  ~TFileViewTree() override;

  TFileViewModel& Model() { return FModel; }
  void SetStore(TDataStore* Store);
  TDataStore* Store() const { return FModel.Store(); }

  // Rebuilds every node (fill start) or adds the rows that arrived since the last call.
  void BeginFill();
  void AppendRows();
  // All rows are in: the filter row when asked for, the sort, the first fit of the columns.
  void EndFill(bool FilterVisible);
  void UpdateRecord(int RecNo);
  // The file node of the row, focused and in view; false when the row has no node.
  bool FocusRecNo(int RecNo);
  // The display row of the focused node, -1 when none.
  int FocusedRow() const;
  std::vector<int> SelectedRows() const;

  // Whether information arriving can change the order (the sort column is not the main field).
  bool IsNeedUpdateResort() const;
  void SetSortField(const String& FieldName);
  // The columns are fitted to their text once, unless saved widths were applied
  // (ColumnsLoaded), and spread over the width the view has. Until widths are
  // loaded or the user drags a column's edge they are fitted again whenever the
  // view's width changes: a list filled before its window has its size gets the
  // whole width.
  void ProcessAutoFit();
  void ColumnsLoaded() { FNeedAutoFit = FFitsWidth = false; }
  bool NeedAutoFit() const { return FNeedAutoFit; }

  // Moves the file row's place in the order one leaf up or down (swapping the order
  // numbers with the neighbouring file row) and sorts again.
  void Move(int Row, bool Up);
  // The next (Direction 1) or previous (-1) shown row from Row, -1 when none.
  int NeighbourRow(int Row, int Direction) const;
  // Renumbers the order after rows of this view were dropped on Target (-1: the
  // last row): the dragged rows follow the target in their selection order.
  void ProcessDragDrop(int Target, const std::vector<int>& Dragged);

  // The spinner in the sort column's header; none while hidden.
  void ShowColumnProgress(bool Show);
  TFileViewProgress* ColumnProgress() const { return FColumnProgress.get(); }

  // The font's point size; rows get the text's height + 6 (at least 22) and the
  // columns widen with the font.
  void SetFontSize(int Size);
  int FontSize() const { return font().pointSize(); }
  int DefaultNodeHeight() const { return FDefaultNodeHeight; }

  String FilterCaption = u"<some files are filtered, double click to show them>";
  // Drawn over the rows once they are painted.
  std::function<void(QPainter& Canvas)> OnAfterPaint;
  // A wheel turn over the rows; true when it was handled.
  std::function<bool(QWheelEvent& Event)> OnMouseWheel;
  // Whether data dragged here from elsewhere may be dropped, and its drop.
  std::function<bool(const QMimeData& Data)> OnCanDropData;
  std::function<void(const QMimeData& Data, Qt::DropAction Action)> OnDropData;
  // Rows of this view dragged within it may be dropped (the order can change).
  bool CanReorder = false;
  // Paints a true Boolean cell (Boolean cells are never shown as text).
  std::function<void(QPainter& Canvas, const QRect& Rect, const TRowField& Field)> OnPaintBoolean;

  // ISearchView: nodes are display rows.
  QWidget* Widget() override { return this; }
  void BeginUpdate() override { setUpdatesEnabled(false); }
  void EndUpdate() override { setUpdatesEnabled(true); }
  int NodeCount() const override { return FModel.NodeCount(); }
  bool Locate(int Node) override { return FModel.Locate(Node); }
  String FieldText(const String& Field) const override;
  void SetFiltered(int Node, bool Value) override;
  bool IsChecked(int Node) const override { return FModel.Node(Node).Check == Qt::Checked; }
  void DoChecked(int Node) override;

protected:
  bool viewportEvent(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  class TDelegate;
  class THeader;
  bool AcceptsDrag(const QDropEvent& Event) const;
  // Hides the rows (from FromRow up to ToRow) whose table row is not Visible or that the search filtered.
  void ApplyHidden(int FromRow, int ToRow);

  TFileViewModel FModel;
  bool FNeedAutoFit = true;
  bool FFitsWidth = false;  // the fitted widths follow the view's width
  bool FResizing = false;   // the view sizes its columns itself
  int FDefaultNodeHeight;
  std::unique_ptr<TFileViewProgress> FColumnProgress;
};

}  // namespace qvx::gui
