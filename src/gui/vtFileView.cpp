/*
 * Shows the rows of a store's table as a flat, sortable Qt list with check marks, icons, drag and
 * drop and a spinner in the header. Nodes are kept in arrival order and are never moved; sorting
 * permutes a separate display order, and two index tables lead from a table row to its node and on
 * to its display row. Painting a text cell first moves the store to that row and then reads the
 * field, so the store's current record is shared state that painting, dragging and searching
 * change. A fill runs as BeginFill, any number of AppendRows, then EndFill, which sorts, hides and
 * fits the columns. Header clicks reach the model's sort through the sort indicator's signal.
 */
#include "gui/vtFileView.h"

#include <QAbstractFileIconProvider>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <set>

#include "Common/xDateTime.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "gui/FileIcons.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// A file modified more recently than this is marked new.
constexpr double kNewFileDays = 3;
// The text of new files: 0xA6714B as 0xBBGGRR.
const QColor kNewFileColor(0x4B, 0x71, 0xA6);
const QColor kFilterRowColor(0x80, 0x80, 0x80);
constexpr int kMinNodeHeight = 22;
// Both ends of the spinner's fade are opaque, so only the colour channels change between them.
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kWhite = 0xFFFFFFFF;

bool IsNull(const TFieldValue& V) { return std::holds_alternative<std::monostate>(V); }

// Numbers, Booleans and dates compare by value, text in natural order; Null is
// zero or empty text of the other value's kind.
int CompareValues(const TFieldValue& A, const TFieldValue& B)
{
  // Raw bytes are decoded as UTF-8; a value of another kind, Null included, becomes empty text.
  const auto text = [](const TFieldValue& v) -> String {
    if (const auto* s = std::get_if<String>(&v)) return *s;
    if (const auto* r = std::get_if<RawByteString>(&v)) return Utf8ToString(*r);
    return String();
  };
  // A 64-bit value passes through double, so two values beyond 2^53 that differ by little can
  // compare as equal.
  const auto number = [](const TFieldValue& v) -> double {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<TDateTime>(&v)) return *d;
    if (const auto* l = std::get_if<std::int64_t>(&v)) return static_cast<double>(*l);
    return 0;
  };
  // A decides the kind unless it is Null. With two Nulls the numeric branch compares 0 with 0 and
  // reports them equal.
  const TFieldValue& kind = IsNull(A) ? B : A;
  if (std::holds_alternative<String>(kind) || std::holds_alternative<RawByteString>(kind))
    return CompareLogical(text(A), text(B));
  const double a = number(A), b = number(B);
  return a < b ? -1 : (a > b ? 1 : 0);
}

Qt::Alignment AlignmentOf(TAlignment Value)
{
  switch (Value) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// ---------------------------------------------------------------- TFileViewModel

TFileViewModel::TFileViewModel(QObject* Parent) : QAbstractItemModel(Parent) {}

// Defined here because TFileIcons is only forward declared in the header, and the unique_ptr needs
// the complete type to delete it.
TFileViewModel::~TFileViewModel() = default;

// Sets up columns and the initial sort only; nodes come later from AppendRows. The field pointers
// kept in FColumns belong to the store's table, so the store has to outlive the binding or be
// unbound with null first.
void TFileViewModel::SetStore(TDataStore* Store)
{
  // The set of columns changes along with the rows, so a full reset is needed; it also invalidates
  // the persistent indexes attached views hold.
  beginResetModel();
  FStore = Store;
  FColumns.clear();
  FNodes.clear();
  FOrder.clear();
  FRowOfNode.clear();
  FNodeOfRecNo.clear();
  FMainColumn = FSortColumn = 0;
  if (FStore) {
    for (TRowField* field : FStore->Data().Fields())
      if (!field->SystemField) FColumns.push_back(field);
    // A main field that has no column gives -1, which the max turns into column 0.
    FMainColumn = std::max(0, ColByName(FStore->GetMainField()));
    // The stored order is the preferred first sort; a table without a user field OrderID starts on
    // the main column.
    const int order = ColByName(u"OrderID");
    FSortColumn = order >= 0 ? order : FMainColumn;
  }
  FSortOrder = Qt::AscendingOrder;
  endResetModel();
}

int TFileViewModel::ColByName(StringView Field) const
{
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    if (SameTextAscii(FColumns[i]->FieldName(), Field)) return static_cast<int>(i);
  return -1;
}

// Columns and sort settings stay. Emptying FNodeOfRecNo is what makes the next AppendRows start
// again at table row 1.
void TFileViewModel::Clear()
{
  beginResetModel();
  FNodes.clear();
  FOrder.clear();
  FRowOfNode.clear();
  FNodeOfRecNo.clear();
  endResetModel();
}

// Null or a value that is not Boolean counts as a file. Reads the stored value by row number, so
// unlike Locate it leaves the current record alone. A store must be bound.
bool TFileViewModel::IsFolder(int RecNo) const
{
  const auto* folder = std::get_if<bool>(&FStore->Data().StoredValue(RecNo, FStore->Data().FieldByName(u"IsFolder")));
  return folder && *folder;
}

void TFileViewModel::AppendRows()
{
  if (!FStore) return;
  TRowTable& data = FStore->Data();
  // Slot 0 is unused because table rows count from 1, so the size of this table is also the next
  // row to add. After three rows the size is 4 and the next batch starts at 4; when empty, the max
  // gives 1.
  const int from = std::max<int>(1, static_cast<int>(FNodeOfRecNo.size()));
  const int last = data.RecordCount();
  // Outside dsBrowse nothing is added and nothing is lost: the size is unchanged, so a later call
  // picks up the same rows.
  if (from > last || data.State() != dsBrowse) return;
  // New rows go in front of the filter row when there is one, which keeps it last.
  const int position = NodeCount() - (HasFilterNode() ? 1 : 0);
  const TRowField* modifyDate = data.FindField(u"ModifyDate");
  const TDateTime now = Now();
  // Qt expects the last row inclusive: with from 4, last 6 and position 3, the rows 3 to 5 are
  // announced.
  beginInsertRows(QModelIndex(), position, position + last - from);
  FNodeOfRecNo.resize(static_cast<std::size_t>(last) + 1, -1);
  std::vector<int> added;
  for (int recNo = from; recNo <= last; ++recNo) {
    TFileViewData node;
    node.RecNo = recNo;
    if (modifyDate) {
      const auto* date = std::get_if<TDateTime>(&data.StoredValue(recNo, *modifyDate));
      // The difference of two dates is in days. A date in the future gives a negative difference
      // and is marked new too.
      node.New = date && now - *date < kNewFileDays;
    }
    // CanCheckRecord takes no row number and answers for the current record, so the table has to
    // stand on this row first. After the loop it stands on the last row added.
    data.SetRecNo(recNo);
    node.HasCheck = CheckBoxes && (CheckFolders || !IsFolder(recNo)) && FStore->CanCheckRecord();
    // The node's index is noted before the push, when the size equals the place it is about to
    // take.
    FNodeOfRecNo[static_cast<std::size_t>(recNo)] = static_cast<int>(FNodes.size());
    added.push_back(static_cast<int>(FNodes.size()));
    FNodes.push_back(std::move(node));
  }
  FOrder.insert(FOrder.begin() + position, added.begin(), added.end());
  // Renumbering starts at the insertion point because a filter row behind it has shifted. It must
  // be done before endInsertRows, when views begin to ask for the new rows.
  NumberRows(position);
  endInsertRows();
}

void TFileViewModel::AddFilterNode(const String& Caption)
{
  // A list shown again without a new fill ends its fill once more.
  if (HasFilterNode()) return;
  // The node keeps RecNo -1, so Locate refuses it and code that needs a table row passes over it.
  beginInsertRows(QModelIndex(), NodeCount(), NodeCount());
  TFileViewData node;
  node.Role = firFilter;
  node.Text = Caption;
  FOrder.push_back(static_cast<int>(FNodes.size()));
  FNodes.push_back(std::move(node));
  NumberRows(NodeCount() - 1);
  endInsertRows();
}

// Goes from table row to node to display row. A sort changes only the second step, so FNodeOfRecNo
// stays valid through it.
int TFileViewModel::RowOfRecNo(int RecNo) const
{
  if (RecNo <= 0 || RecNo >= static_cast<int>(FNodeOfRecNo.size())) return -1;
  const int node = FNodeOfRecNo[static_cast<std::size_t>(RecNo)];
  return node < 0 ? -1 : FRowOfNode[static_cast<std::size_t>(node)];
}

// Rows before FromRow must already be numbered correctly; they are not touched.
void TFileViewModel::NumberRows(int FromRow)
{
  FRowOfNode.resize(FNodes.size());
  for (std::size_t row = static_cast<std::size_t>(FromRow); row < FOrder.size(); ++row)
    FRowOfNode[static_cast<std::size_t>(FOrder[row])] = static_cast<int>(row);
}

// Const for the model, yet it moves the store's current record. Callers that read a field through
// DisplayText, AsString or AsBoolean depend on it having returned true just before.
bool TFileViewModel::Locate(int Row) const
{
  const int recNo = Node(Row).RecNo;
  // While the table is in another state its position is left alone, and the caller has to do
  // without the value.
  if (recNo <= 0 || !FStore || FStore->Data().State() != dsBrowse) return false;
  FStore->Locate(recNo);
  return true;
}

// Row must be a valid display row. Only the main column's cell is announced, since that is where
// the check mark is shown.
void TFileViewModel::SetChecked(int Row, Qt::CheckState State, bool Report)
{
  FNodes[static_cast<std::size_t>(FOrder[static_cast<std::size_t>(Row)])].Check = State;
  const QModelIndex cell = index(Row, FMainColumn);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
  if (Report && OnChecked) OnChecked(Row);
}

// Announces new cell contents without sorting again, so the row stays where it is even if its sort
// value changed. A record without a node is ignored.
void TFileViewModel::UpdateRecord(int RecNo)
{
  const int row = RowOfRecNo(RecNo);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount() - 1));
}

bool TFileViewModel::LessThan(const TFileViewData& A, const TFileViewData& B) const
{
  const TRowTable& data = FStore->Data();
  const TRowField& field = *ColumnField(FSortColumn);
  if (A.RecNo <= 0 || B.RecNo <= 0) return CompareLogical(A.Text, B.Text) < 0;
  // Sorting by OrderID mixes folders and files by their numbers; any other column groups the
  // folders together.
  if (!SameTextAscii(field.FieldName(), u"OrderID")) {
    const bool folderA = IsFolder(A.RecNo), folderB = IsFolder(B.RecNo);
    if (folderA != folderB) return folderA;
    // Two folders compare by name whatever the sort column is, as their other cells are shown
    // empty.
    if (folderA) {
      const TRowField* name = data.FindField(u"Name");
      if (!name) name = &data.FieldByName(u"FileName");
      return CompareValues(data.StoredValue(A.RecNo, *name), data.StoredValue(B.RecNo, *name)) < 0;
    }
  }
  return CompareValues(data.StoredValue(A.RecNo, field), data.StoredValue(B.RecNo, field)) < 0;
}

// Reorders FOrder alone. The column and direction are remembered so that Resort can repeat the
// sort after rows arrive or order numbers change. Without a store or with a column out of range
// the previous sort stays in force.
void TFileViewModel::sort(int Column, Qt::SortOrder Order)
{
  if (!FStore || Column < 0 || Column >= ColumnCount()) return;
  FSortColumn = Column;
  FSortOrder = Order;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes hold the selection and the current row by display row. Their node numbers
  // are noted here, before the order changes, so the same nodes can be found afterwards.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> nodesBefore;
  for (const QModelIndex& i : before) nodesBefore.push_back(FOrder[static_cast<std::size_t>(i.row())]);
  // The filter row stays last in both directions.
  const auto files = std::stable_partition(FOrder.begin(), FOrder.end(),
                                           [this](int n) { return FNodes[static_cast<std::size_t>(n)].Role != firFilter; });
  // Descending swaps the arguments instead of negating the result, because a negated test would
  // call equal rows less than each other and break the sort. The swap also puts folders after
  // files in that direction. Equal rows keep their present order.
  std::stable_sort(FOrder.begin(), files, [this, Order](int a, int b) {
    const TFileViewData& A = FNodes[static_cast<std::size_t>(a)];
    const TFileViewData& B = FNodes[static_cast<std::size_t>(b)];
    return Order == Qt::AscendingOrder ? LessThan(A, B) : LessThan(B, A);
  });
  // FRowOfNode must be current before the new positions of the persistent indexes are looked up
  // below.
  NumberRows(0);
  QModelIndexList after;
  for (int i = 0; i < before.size(); ++i)
    after.push_back(index(FRowOfNode[static_cast<std::size_t>(nodesBefore[static_cast<std::size_t>(i)])], before[i].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex TFileViewModel::index(int Row, int Column, const QModelIndex& Parent) const
{
  if (Parent.isValid() || Row < 0 || Row >= NodeCount() || Column < 0 || Column >= ColumnCount()) return QModelIndex();
  // The index carries no pointer; the display row alone identifies the node, through FOrder.
  return createIndex(Row, Column);
}

QModelIndex TFileViewModel::parent(const QModelIndex&) const { return QModelIndex(); }

// A valid parent has no rows, which together with parent() makes the model a flat list.
int TFileViewModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : NodeCount(); }

int TFileViewModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount(); }

QVariant TFileViewModel::data(const QModelIndex& Index, int Role) const
{
  if (!Index.isValid()) return QVariant();
  const TFileViewData& node = Node(Index.row());
  const int column = Index.column();
  const TRowField& field = *ColumnField(column);
  if (node.Role == firFilter) {
    if (Role == Qt::DisplayRole && column == 0) return ToQString(node.Text);
    if (Role == Qt::ForegroundRole) return kFilterRowColor;
    return QVariant();
  }
  switch (Role) {
    case Qt::DisplayRole: {
      // Boolean fields give no text because the delegate paints them. Locate comes before
      // DisplayText, which reads the current record.
      if (field.DataType() == ftBoolean || !Locate(Index.row())) return QVariant();
      // A folder shows its name (and its place in the order) only.
      if (column != FMainColumn && !SameTextAscii(field.FieldName(), u"OrderID") && IsFolder(node.RecNo)) return QVariant();
      return ToQString(field.DisplayText());
    }
    case Qt::CheckStateRole:
      if (column == FMainColumn && node.HasCheck) return node.Check;
      return QVariant();
    case Qt::DecorationRole: {
      const TRowField* path = FStore->Data().FindField(u"FilePath");
      if (column != FMainColumn || !ShowIcons || !path) return QVariant();
      // The icon source is created when the first icon is asked for; data() is const, hence the
      // cast.
      auto& icons = const_cast<std::unique_ptr<TFileIcons>&>(FIcons);
      if (!icons) icons = std::make_unique<TFileIcons>();
      const auto* text = std::get_if<String>(&FStore->Data().StoredValue(node.RecNo, *path));
      return text ? icons->Get(*text, IsFolder(node.RecNo)) : QVariant();
    }
    case Qt::FontRole:
      // The column is not looked at, so the whole row of a new file is bold and coloured.
      if (node.New) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return QVariant();
    case Qt::ForegroundRole:
      return node.New ? QVariant(kNewFileColor) : QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignmentOf(field.Alignment));
    default:
      return QVariant();
  }
}

bool TFileViewModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
  // Check marks are the only editable data, and only nodes that have one accept them. The change
  // is reported, so OnChecked runs for a click by the user.
  if (!Index.isValid() || Role != Qt::CheckStateRole || !Node(Index.row()).HasCheck) return false;
  SetChecked(Index.row(), static_cast<Qt::CheckState>(Value.toInt()), true);
  return true;
}

Qt::ItemFlags TFileViewModel::flags(const QModelIndex& Index) const
{
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const TFileViewData& node = Node(Index.row());
  if (Index.column() == FMainColumn && node.HasCheck) flags |= Qt::ItemIsUserCheckable;
  // The filter row can be selected but not dragged, as it stands for no file.
  if (node.Role == firFile && node.RecNo > 0) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

QStringList TFileViewModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* TFileViewModel::mimeData(const QModelIndexList& Indexes) const
{
  // A selected row arrives once per column. The set reduces that to one entry and puts the rows in
  // display order.
  std::set<int> rows;
  for (const QModelIndex& index : Indexes) rows.insert(index.row());
  QList<QUrl> urls;
  for (const int row : rows) {
    if (Node(row).Role != firFile || !Locate(row)) continue;
    const TRowField& path = FStore->Data().FieldByName(u"FilePath");
    // A file without a path adds no URL, so the list can be shorter than the selection or even
    // empty. The caller receives ownership of the returned object.
    if (!path.IsNull()) urls.push_back(QUrl::fromLocalFile(ToQString(path.AsString())));
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

int TFileViewModel::OrderOf(int RecNo) const
{
  const auto* order = std::get_if<std::int32_t>(&FStore->Data().StoredValue(RecNo, FStore->Data().FieldByName(u"OrderID")));
  return order ? *order : 0;
}

// Writes the number without announcing or sorting anything; the callers in this class change their
// whole set of numbers and then call Resort once.
void TFileViewModel::SetOrder(int RecNo, int Order)
{
  FStore->Data().SetStoredValue(RecNo, FStore->Data().FieldByName(u"OrderID"), static_cast<std::int32_t>(Order));
}

QVariant TFileViewModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount()) return QVariant();
  const TRowField& field = *ColumnField(Section);
  switch (Role) {
    case Qt::DisplayRole:
      // The field name stands in for an empty label, and whichever is used goes through
      // translation.
      return ToQString(TranslateText(field.DisplayLabel.empty() ? field.FieldName() : field.DisplayLabel));
    case Qt::InitialSortOrderRole:
      return Qt::AscendingOrder;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignmentOf(field.Alignment));
    default:
      return QVariant();
  }
}

// Boolean cells are painted by the view's OnPaintBoolean, only when true.
class TFileViewTree::TDelegate final : public QStyledItemDelegate {
public:
  explicit TDelegate(TFileViewTree& View) : QStyledItemDelegate(&View), FView(View) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    // The base class paints background, selection and check mark first, so that the Boolean mark
    // lies on top.
    QStyledItemDelegate::paint(Painter, Option, Index);
    TFileViewModel& model = FView.FModel;
    const TRowField& field = *model.ColumnField(Index.column());
    // Locate fails for the filter row, which therefore gets no mark.
    if (field.DataType() != ftBoolean || !FView.OnPaintBoolean || !model.Locate(Index.row())) return;
    if (field.AsBoolean()) FView.OnPaintBoolean(*Painter, Option.rect, field);
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    // Only the width follows the contents. With uniform row heights the view measures one row and
    // uses its height for the rest, so the height must not depend on the index.
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), FView.FDefaultNodeHeight};
  }

private:
  TFileViewTree& FView;
};

// Paints the spinner over the sort column's cell while it is shown.
class TFileViewTree::THeader final : public QHeaderView {
public:
  explicit THeader(TFileViewTree& View) : QHeaderView(Qt::Horizontal, &View), FView(View)
  {
    // What the tree view's own header would have.
    setSectionsMovable(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }

protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override
  {
    // The base class may leave the painter's settings changed, and the spinner should start from
    // the original ones.
    Painter->save();
    QHeaderView::paintSection(Painter, Rect, LogicalIndex);
    Painter->restore();
    if (FView.FColumnProgress && LogicalIndex == sortIndicatorSection()) FView.FColumnProgress->Paint(*Painter, Rect);
  }

private:
  TFileViewTree& FView;
};

// ---------------------------------------------------------------- TFileViewProgress

TFileViewProgress::TFileViewProgress(std::function<void()> Invalidate) : FInvalidate(std::move(Invalidate))
{
  // Silver is the starting colour of the first pass, as FDirection begins at 1.
  for (TSegment& segment : FSegments) segment.Color = kSilver;
  // The timer is a member, so the connection ends with this object and the captured pointer cannot
  // outlive it.
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Step(); });
  FTimer.start(10);
}

// Fades one bar at a time. A bar's counter runs from 0 to 6 inclusive, so it takes seven calls,
// the first of which sets the starting colour; twelve bars make 84 calls, after which the
// direction turns round.
void TFileViewProgress::Step()
{
  TSegment& segment = FSegments[static_cast<std::size_t>(FCurrent)];
  const QRgb from = FDirection > 0 ? kSilver : kWhite;
  const QRgb to = FDirection > 0 ? kWhite : kSilver;
  // Interpolates one channel. At step 3 from silver 192 to white 255 it adds 63 * 3 / 6 = 31.5,
  // rounded to 32, which gives 224.
  const auto channel = [&](int (*part)(QRgb)) {
    return part(from) + static_cast<int>(std::lround((part(to) - part(from)) * segment.Step / double(kSteps)));
  };
  segment.Color = qRgba(channel(qRed), channel(qGreen), channel(qBlue), channel(qAlpha));
  if (++segment.Step > kSteps) {
    segment.Step = 0;
    if (++FCurrent == kSegments) {
      FCurrent = 0;
      FDirection = -FDirection;
    }
  }
  if (FInvalidate) FInvalidate();
}

// The result is even and at least 2. A height of 22 gives 18 / 3.1459 / 3 = 1.9, so 2; a height of
// 50 gives 4.87, rounded to 5 and lowered to 4.
int TFileViewProgress::SegmentWidth(int Height)
{
  // The divisor is the design's, slightly more than pi.
  int width = static_cast<int>(std::nearbyint((Height - 4) / 3.1459155902616464 / 3));
  if (width < 3) width = 2;
  if (width % 2 != 0) --width;
  return width;
}

void TFileViewProgress::Paint(QPainter& Canvas, const QRect& Bounds) const
{
  const int side = Bounds.height() - 4;
  if (side <= 0) return;
  const int width = SegmentWidth(Bounds.height());
  // This is an integer division, but it is exact because the width is always even.
  const double length = width * 3 / 2;
  const QRectF square(Bounds.right() - 8 - side, Bounds.top() + 2, side, side);
  Canvas.save();
  Canvas.setRenderHint(QPainter::Antialiasing);
  Canvas.translate(square.center());
  for (int i = 0; i < kSegments; ++i) {
    Canvas.save();
    // Twelve bars 30 degrees apart close the circle. The save and restore inside the loop keep the
    // rotations from adding up.
    Canvas.rotate(i * 30.0);
    Canvas.setPen(QPen(QColor::fromRgba(FSegments[static_cast<std::size_t>(i)].Color), width, Qt::SolidLine, Qt::RoundCap));
    // A bar runs from one width to two and a half widths from the centre: at width 2, from 2 to 5
    // pixels, plus the round cap.
    Canvas.drawLine(QPointF(0, -width), QPointF(0, -(width + length)));
    Canvas.restore();
  }
  Canvas.restore();
}

// ---------------------------------------------------------------- TFileViewTree

TFileViewTree::TFileViewTree(QWidget* Parent) : QTreeView(Parent), FDefaultNodeHeight(ScaleByDPI(kMinNodeHeight))
{
  // Must come before the header settings and connections below, which would otherwise go to the
  // default header and be lost with it.
  setHeader(new THeader(*this));
  setModel(&FModel);
  setItemDelegate(new TDelegate(*this));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setStretchLastSection(false);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // Drag events reach the rows' widget only when it takes drops itself.
  viewport()->setAcceptDrops(true);
  setDefaultDropAction(Qt::CopyAction);
  // The indicator's signal is the route from the header to the sort, so setting the indicator from
  // code sorts as well, unless signals are blocked.
  connect(header(), &QHeaderView::sortIndicatorChanged, this,
          [this](int Column, Qt::SortOrder Order) { FModel.sort(Column, Order); });
  // A width changed by anyone but this view ends the automatic fitting. FResizing tells the two
  // cases apart.
  connect(header(), &QHeaderView::sectionResized, this, [this] {
    if (!FResizing) FFitsWidth = false;
  });
}

TFileViewTree::~TFileViewTree() = default;

void TFileViewTree::SetStore(TDataStore* Store)
{
  FModel.SetStore(Store);
  // The model has already chosen its sort column, so the indicator only has to show it; unblocked,
  // it would start a sort.
  const QSignalBlocker block(header());
  header()->setSortIndicator(FModel.SortColumn(), Qt::AscendingOrder);
  // Fields that are not Visible keep a hidden column, so header sections and model columns share
  // the same numbers.
  for (int column = 0; column < FModel.ColumnCount(); ++column)
    header()->setSectionHidden(column, !FModel.ColumnField(column)->Visible);
}

void TFileViewTree::BeginFill() { FModel.Clear(); }

void TFileViewTree::AppendRows()
{
  const int from = FModel.NodeCount();
  FModel.AppendRows();
  ApplyHidden(from, FModel.NodeCount());
}

// The order matters: the last rows and the filter row must be present before the sort, and hiding
// and fitting work on the final rows. The automatic fit runs on the first fill only, and a current
// row that survived is kept.
void TFileViewTree::EndFill(bool FilterVisible)
{
  AppendRows();
  if (FilterVisible) FModel.AddFilterNode(FilterCaption);
  FModel.Resort();
  ApplyHidden(0, FModel.NodeCount());
  if (FNeedAutoFit) ProcessAutoFit();
  FNeedAutoFit = false;
  if (!currentIndex().isValid() && FModel.NodeCount() > 0) setCurrentIndex(FModel.index(0, FModel.MainColumn()));
}

void TFileViewTree::ApplyHidden(int FromRow, int ToRow)
{
  TDataStore* store = FModel.Store();
  if (!store) return;
  const TRowField& visible = store->Data().FieldByName(u"Visible");
  for (int row = FromRow; row < ToRow; ++row) {
    const TFileViewData& node = FModel.Node(row);
    bool hidden = node.Filtered;
    if (node.RecNo > 0) {
      // Null in Visible counts as shown. The filter row has no table row and depends on its
      // Filtered flag alone.
      const auto* shown = std::get_if<bool>(&store->Data().StoredValue(node.RecNo, visible));
      hidden = hidden || (shown && !*shown);
    }
    // setRowHidden schedules a new layout, so it is called only when the state really changes.
    if (hidden != isRowHidden(row, QModelIndex())) setRowHidden(row, QModelIndex(), hidden);
  }
}

// The row can appear or vanish here but does not move. The caller sorts again if needed, which
// IsNeedUpdateResort helps to decide.
void TFileViewTree::UpdateRecord(int RecNo)
{
  FModel.UpdateRecord(RecNo);
  const int row = FModel.RowOfRecNo(RecNo);
  if (row >= 0) ApplyHidden(row, row + 1);
}

bool TFileViewTree::FocusRecNo(int RecNo)
{
  const int row = FModel.RowOfRecNo(RecNo);
  if (row < 0) return false;
  const QModelIndex cell = FModel.index(row, FModel.MainColumn());
  setCurrentIndex(cell);
  scrollTo(cell);
  return true;
}

int TFileViewTree::FocusedRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

std::vector<int> TFileViewTree::SelectedRows() const
{
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  // Qt does not promise display order for selected rows. Sorting them makes rows dropped together
  // keep the order they were seen in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool TFileViewTree::IsNeedUpdateResort() const
{
  const TDataStore* store = FModel.Store();
  return store && FModel.ColumnCount() > 0 &&
         !SameTextAscii(FModel.ColumnField(FModel.SortColumn())->FieldName(), store->GetMainField());
}

void TFileViewTree::SetSortField(const String& FieldName)
{
  const int column = FModel.ColByName(FieldName);
  // A new indicator position sorts through the signal; an unknown field leaves the current sort as
  // it is.
  if (column >= 0) header()->setSortIndicator(column, Qt::AscendingOrder);
}

void TFileViewTree::ProcessAutoFit()
{
  // Without this flag the resizes below would be taken for the user's and clear FFitsWidth again.
  const QScopedValueRollback resizing(FResizing, true);
  FFitsWidth = true;
  int sum = 0, count = 0;
  for (int column = 0; column < FModel.ColumnCount(); ++column) {
    if (isColumnHidden(column)) continue;
    resizeColumnToContents(column);
    sum += columnWidth(column);
    ++count;
  }
  // Two pixels per shown column are left free.
  const int room = viewport()->width() - 2 * count;
  // Columns are only widened. If the texts already fill the view, their widths stay and the view
  // scrolls. Otherwise widths of 100 and 200 in a viewport of 604 have 600 to share and become 200
  // and 400.
  if (sum <= 0 || sum >= room) return;
  for (int column = 0; column < FModel.ColumnCount(); ++column)
    if (!isColumnHidden(column)) setColumnWidth(column, columnWidth(column) * room / sum);
}

// Reads the store's current record, so Locate has to come first. No store or an unknown field
// gives empty text.
String TFileViewTree::FieldText(const String& Field) const
{
  const TRowField* field = FModel.Store() ? FModel.Store()->Data().FindField(Field) : nullptr;
  return field ? field->DisplayText() : String();
}

// Clearing the flag does not bring back a row whose table row is not Visible, as ApplyHidden
// weighs both.
void TFileViewTree::SetFiltered(int Node, bool Value)
{
  FModel.SetFiltered(Node, Value);
  ApplyHidden(Node, Node + 1);
}

int TFileViewTree::NeighbourRow(int Row, int Direction) const
{
  for (int row = Row + Direction; row >= 0 && row < FModel.NodeCount(); row += Direction)
    if (!isRowHidden(row, QModelIndex())) return row;
  return -1;
}

// Orders 3 and 5 become 5 and 3. The row changes place on screen only while the list is sorted by
// OrderID; under another sort just the stored numbers change.
void TFileViewTree::Move(int Row, bool Up)
{
  if (Row < 0 || FModel.Node(Row).RecNo < 1) return;
  int other = Row;
  // Hidden rows are skipped by NeighbourRow and the filter row by this loop; with no file row left
  // in that direction nothing is changed.
  do
    other = NeighbourRow(other, Up ? -1 : 1);
  while (other >= 0 && FModel.Node(other).RecNo <= 0);
  if (other < 0) return;
  const int recNo = FModel.Node(Row).RecNo, otherRecNo = FModel.Node(other).RecNo;
  const int order = FModel.OrderOf(recNo);
  FModel.SetOrder(recNo, FModel.OrderOf(otherRecNo));
  FModel.SetOrder(otherRecNo, order);
  FModel.Resort();
}

// Numbers all file rows from 1 in display order, hidden ones included, so the order on screen
// becomes the stored one. Table rows 1, 2, 3, 4 with the first dropped on the third come out as 2,
// 3, 1, 4.
void TFileViewTree::ProcessDragDrop(int Target, const std::vector<int>& Dragged)
{
  if (Target < 0) Target = FModel.NodeCount() - 1;
  const std::set<int> dragged(Dragged.begin(), Dragged.end());
  std::vector<std::pair<int, int>> orders;  // table row, new order
  int counter = 1;
  for (int row = 0; row < FModel.NodeCount(); ++row) {
    const int recNo = FModel.Node(row).RecNo;
    // Dragged rows are left out here and numbered behind the target, except the target itself,
    // which keeps its place even when it was dragged. A target without a table row, the filter
    // row, takes no number.
    if (recNo > 0 && (!dragged.contains(row) || row == Target)) orders.emplace_back(recNo, counter++);
    if (row != Target) continue;
    for (const int moved : Dragged)
      if (moved != Target && FModel.Node(moved).RecNo > 0) orders.emplace_back(FModel.Node(moved).RecNo, counter++);
  }
  for (const auto& [recNo, order] : orders) FModel.SetOrder(recNo, order);
  const int column = FModel.ColByName(u"OrderID");
  if (column >= 0) header()->setSortIndicator(column, Qt::AscendingOrder);
  // The indicator sends no signal when it already stands on this column in ascending order, so the
  // sort has to be asked for as well.
  FModel.Resort();
}

void TFileViewTree::ShowColumnProgress(bool Show)
{
  // The existence of the object is the shown state. Returning early keeps a running spinner from
  // starting over.
  if (Show == (FColumnProgress != nullptr)) return;
  if (Show)
    FColumnProgress = std::make_unique<TFileViewProgress>([this] { header()->viewport()->update(); });
  else
    FColumnProgress.reset();
  header()->viewport()->update();
}

void TFileViewTree::SetFontSize(int Size)
{
  // Taken before the font changes, as it needs the old size: from 9 to 12 points a column of 90
  // becomes 120. A font set in pixels reports -1, and the widths then stay.
  const double factor = FontSize() > 0 ? double(Size) / FontSize() : 1;
  QFont face = font();
  face.setPointSize(Size);
  setFont(face);
  header()->setFont(face);
  FDefaultNodeHeight = std::max(kMinNodeHeight, QFontMetrics(face).boundingRect(QStringLiteral("Aq")).height() + 6);
  header()->setFixedHeight(FDefaultNodeHeight);
  const QScopedValueRollback resizing(FResizing, true);
  for (int column = 0; column < FModel.ColumnCount(); ++column)
    if (!isColumnHidden(column)) setColumnWidth(column, static_cast<int>(std::lround(columnWidth(column) * factor)));
  doItemsLayout();
}

bool TFileViewTree::viewportEvent(QEvent* Event)
{
  const bool handled = QTreeView::viewportEvent(Event);
  // Only a change of width refits the columns, and it comes after the base class has handled the
  // new size.
  if (Event->type() == QEvent::Resize && FFitsWidth &&
      static_cast<QResizeEvent*>(Event)->size().width() != static_cast<QResizeEvent*>(Event)->oldSize().width())
    ProcessAutoFit();
  return handled;
}

void TFileViewTree::paintEvent(QPaintEvent* Event)
{
  QTreeView::paintEvent(Event);
  if (!OnAfterPaint) return;
  // The base class has finished its own painter by now; a widget can have only one active at a
  // time.
  QPainter painter(viewport());
  OnAfterPaint(painter);
}

void TFileViewTree::wheelEvent(QWheelEvent* Event)
{
  if (OnMouseWheel && OnMouseWheel(*Event)) {
    Event->accept();
    return;
  }
  QTreeView::wheelEvent(Event);
}

bool TFileViewTree::AcceptsDrag(const QDropEvent& Event) const
{
  // Rows of this view depend on CanReorder alone; the callback is asked only about data from
  // elsewhere, and without a callback such data is refused.
  if (Event.source() == this) return CanReorder;
  return Event.mimeData() && OnCanDropData && OnCanDropData(*Event.mimeData());
}

void TFileViewTree::dragEnterEvent(QDragEnterEvent* Event)
{
  if (AcceptsDrag(*Event))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TFileViewTree::dragMoveEvent(QDragMoveEvent* Event)
{
  QTreeView::dragMoveEvent(Event);  // scrolls near the edges
  // The base class sets its own acceptance from the model, so this decision has to come after it
  // to prevail.
  if (AcceptsDrag(*Event))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TFileViewTree::dropEvent(QDropEvent* Event)
{
  // The base class is not called for a drop; the work goes to ProcessDragDrop or OnDropData, and
  // the model's rows are not altered by Qt.
  if (!AcceptsDrag(*Event)) {
    Event->ignore();
    return;
  }
  // A drop below the last row finds no index and passes -1, which ProcessDragDrop takes as the
  // last row.
  if (Event->source() == this)
    ProcessDragDrop(indexAt(Event->position().toPoint()).row(), SelectedRows());
  else if (OnDropData)
    OnDropData(*Event->mimeData(), Event->dropAction());
  Event->acceptProposedAction();
  viewport()->update();
}

// Raises the callback without touching the check state, for a change made earlier without a
// report.
void TFileViewTree::DoChecked(int Node)
{
  if (FModel.OnChecked) FModel.OnChecked(Node);
}

}  // namespace qvx::gui
