#include "gui/frCSVInfo.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"
#include "gui/frVirtualTree.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

constexpr int kAutoCodePage = 50001;
constexpr int kGridTab = 0;
constexpr int kTextTab = 1;
// Lines the text tab shows.
constexpr int kMemoLines = 1000;
constexpr int kColumnWidth = 200;

bool IsArchive(const String& FileName)
{
  const String ext = GetFileExtLower(FileName);
  return ext == u"gz" || ext == u"zip";
}

}  // namespace

// ---------------------------------------------------------------- grid

int TCSVGridModel::rowCount(const QModelIndex& Parent) const
{
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TCSVGridModel::columnCount(const QModelIndex& Parent) const
{
  return Parent.isValid() ? 0 : static_cast<int>(FCaptions.size());
}

QVariant TCSVGridModel::data(const QModelIndex& Index, int Role) const
{
  if (Role != Qt::DisplayRole || !Index.isValid() || Index.column() < 0) return {};
  const std::vector<String>& row = FRows[static_cast<std::size_t>(Index.row())];
  const auto column = static_cast<std::size_t>(Index.column());
  return column < row.size() ? QVariant(ToQString(row[column])) : QVariant();
}

QVariant TCSVGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 ||
      Section >= static_cast<int>(FCaptions.size()))
    return {};
  return ToQString(FCaptions[static_cast<std::size_t>(Section)]);
}

void TCSVGridModel::Clear()
{
  beginResetModel();
  FRows.clear();
  FCaptions.clear();
  endResetModel();
}

void TCSVGridModel::SetColumns(std::vector<String> Captions)
{
  beginResetModel();
  FCaptions = std::move(Captions);
  endResetModel();
}

void TCSVGridModel::AddRows(std::vector<std::vector<String>> Rows)
{
  if (Rows.empty()) return;
  beginInsertRows(QModelIndex(), static_cast<int>(FRows.size()), static_cast<int>(FRows.size() + Rows.size()) - 1);
  for (auto& row : Rows) FRows.push_back(std::move(row));
  endInsertRows();
}

TCSVTree::TCSVTree(QWidget* Parent) : QTreeView(Parent)
{
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // An item rule of its own leaves a selected item's background to the style
  // and its text to the palette, which can put white on pale blue: the
  // selection names both.
  setStyleSheet(
      QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
                     "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
  header()->setSectionsClickable(true);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  header()->setStretchLastSection(false);
}

// ---------------------------------------------------------------- pane

TCSVInfoFrame::TCSVInfoFrame(QWidget* Parent)
    : TInfoFrame(Parent), FProps(std::make_unique<TCSVProperties>())
{
  FProps->FirstRowIsHeader = true;
  FProps->SetPreview(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pnCodepage = new QWidget(this);
  auto* codepageRow = new QHBoxLayout(pnCodepage);
  codepageRow->setContentsMargins(4, 2, 4, 2);
  lbEncoding = new QLabel(QStringLiteral("Encoding:"), pnCodepage);
  cbCodepage = new QComboBox(pnCodepage);
  codepageRow->addWidget(lbEncoding);
  codepageRow->addWidget(cbCodepage, 1);
  layout->addWidget(pnCodepage);

  tcMain = new QTabWidget(this);
  tsGrid = new QWidget;
  tsText = new QWidget;
  tcMain->addTab(tsGrid, QStringLiteral("Grid"));
  tcMain->addTab(tsText, QStringLiteral("Text"));
  auto* textLayout = new QVBoxLayout(tsText);
  textLayout->setContentsMargins(0, 0, 0, 0);
  mmoCSV = new QPlainTextEdit(tsText);
  mmoCSV->setReadOnly(true);
  mmoCSV->setLineWrapMode(QPlainTextEdit::NoWrap);
  textLayout->addWidget(mmoCSV);
  layout->addWidget(tcMain, 1);

  lbNoFile = new QLabel(QStringLiteral("Please, select file to view"), this);
  lbNoFile->setAlignment(Qt::AlignCenter);
  lbNoFile->hide();
  layout->addWidget(lbNoFile, 1);

  FillCodePages();
  FTask = std::make_unique<TCSVTaskPreview>(*FProps);

  FView = new TVirtualTreeFrame(tsGrid);
  auto* gridLayout = new QVBoxLayout(tsGrid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->addWidget(FView);
  FView->SetTreeClass(ClassReference<TCSVTree, QTreeView>(u"TCSVTree"));
  FModel = new TCSVGridModel(FView->Tree());
  FView->Tree()->setModel(FModel);
  QObject::connect(FView->Tree(), &QTreeView::doubleClicked, this, [this](const QModelIndex&) { DoOpenFile(); });
  QObject::connect(tcMain, &QTabWidget::currentChanged, this, [this](int Index) { tcMainActiveTabChange(Index); });

  if (GlobalBus)
    GlobalBus->Subscribe(u"gui.font.size",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           if (const int* size = std::any_cast<int>(&Data)) FontSizeChanged(*size);
                         }));
}

TCSVInfoFrame::~TCSVInfoFrame()
{
  if (GlobalBus) GlobalBus->Unsubscribe(u"gui.font.size", this);
  FTask.reset();  // its database file goes with it
  FProps.reset();
}

QTreeView* TCSVInfoFrame::Grid() const { return FView->Tree(); }

void TCSVInfoFrame::FillCodePages()
{
  const QSignalBlocker blocker(cbCodepage);
  cbCodepage->addItem(QStringLiteral("Auto-Select"), kAutoCodePage);
  // Common's table answers by number; Windows code-page numbers are 16-bit.
  for (int codePage = 1; codePage <= 0xFFFF; ++codePage) {
    if (!IsKnownCodePage(codePage)) continue;
    const std::string charset = CodePageToCharset(codePage);
    cbCodepage->addItem(QString::number(codePage) + QStringLiteral(" (") + QString::fromStdString(charset) +
                            QStringLiteral(")"),
                        codePage);
  }
  int selected = cbCodepage->findData(FProps->CodePage);
  if (selected < 0) selected = cbCodepage->findData(kAutoCodePage);
  cbCodepage->setCurrentIndex(selected);
  QObject::connect(cbCodepage, &QComboBox::currentIndexChanged, this, [this](int Index) { cbCodepageChange(Index); });
}

void TCSVInfoFrame::cbCodepageChange(int Index)
{
  if (Index < 0) return;
  FProps->CodePage = cbCodepage->itemData(Index).toInt();
  FileChanged(FCurrentFile);
}

void TCSVInfoFrame::FileChanged(const String& FileName)
{
  FCurrentFile = FileName;
  FState = cfsError;
  QTreeView* grid = Grid();
  grid->setUpdatesEnabled(false);
  FModel->Clear();
  mmoCSV->clear();
  const QSignalBlocker tabs(tcMain);
  if (!FileExists(FileName)) {
    tcMain->hide();
    lbNoFile->show();
  } else {
    lbNoFile->hide();
    tcMain->show();
    if (IsArchive(FileName)) {
      FillMemo();
    } else {
      try {
        ShowGrid();
      } catch (const std::exception&) {
        FillMemo();
      }
    }
  }
  grid->setUpdatesEnabled(true);
}

void TCSVInfoFrame::ShowGrid()
{
  FProps->Columns().Clear(0);
  FProps->List().Clear();
  FProps->List().Add(FCurrentFile);
  FProps->AutoDetectDelimiters();
  FProps->LoadColumns(FCurrentFile, false);
  // Nothing is written under this name: it only names the destination.
  if (FTask->DoConvert(FCurrentFile, GetTempFolder() + u"tmp.sqlite", TCustomInfoRef{}) != crOK || !FTask->Data()) {
    FillMemo();
    return;
  }
  TCSVDataset& data = *FTask->Data();
  std::vector<String> captions;
  for (const TCSVField& field : data.Fields()) captions.push_back(field.DisplayLabel);
  const int columns = static_cast<int>(captions.size());
  FModel->SetColumns(std::move(captions));
  std::vector<std::vector<String>> rows;
  for (; !data.Eof(); data.Next()) {
    std::vector<String> row(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row[static_cast<std::size_t>(i)] = data.Text(i);
    rows.push_back(std::move(row));
  }
  FModel->AddRows(std::move(rows));
  for (int i = 0; i < columns; ++i) Grid()->setColumnWidth(i, kColumnWidth);
  FState = cfsGrid;
  tcMain->setCurrentIndex(kGridTab);
}

void TCSVInfoFrame::FillMemo()
{
  QStringList lines;
  bool failed = false;
  if (IsArchive(FCurrentFile)) {
    FState = cfsMemo;
    lines << ToQString(
        TranslateText(u"This is archive. It can not be previewed, but can be converted if consists CSV files"));
  } else {
    try {
      TCSVTextReader reader(FCurrentFile, FProps->FileCodePage(FCurrentFile));
      for (int i = 0; i < kMemoLines && !reader.Eof(); ++i) lines << ToQString(reader.ReadLine());
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) {
    mmoCSV->clear();
    FState = cfsError;
    return;
  }
  mmoCSV->setPlainText(lines.join(QLatin1Char('\n')));
  if (FState == cfsGrid) {
    FState = cfsGridAndMemo;
  } else {
    FState = cfsMemo;
    const QSignalBlocker tabs(tcMain);
    tcMain->setCurrentIndex(kTextTab);
  }
}

void TCSVInfoFrame::tcMainActiveTabChange(int TabIndex)
{
  if (TabIndex == kTextTab && FState == cfsGrid) FillMemo();
}

void TCSVInfoFrame::FontSizeChanged(int Size)
{
  QTreeView* grid = Grid();
  QFont font = grid->font();
  const int current = font.pointSize() > 0 ? font.pointSize() : Size;
  if (Size <= 0 || current <= 0) return;
  const double ratio = static_cast<double>(Size) / current;
  grid->setUpdatesEnabled(false);
  font.setPointSize(Size);
  grid->setFont(font);
  grid->header()->setFont(font);
  const int nodeHeight = QFontMetrics(font).height() + 2;
  grid->header()->setMinimumHeight(nodeHeight);
  for (int i = 0; i < FModel->columnCount(); ++i)
    grid->setColumnWidth(i, static_cast<int>(std::lround(grid->columnWidth(i) * ratio)));
  grid->setUpdatesEnabled(true);
  QFont memoFont = mmoCSV->font();
  memoFont.setPointSize(Size);
  mmoCSV->setFont(memoFont);
}

void RegisterCSVInfoFrame()
{
  RegisterClassByName(u"CSVInfo", ClassReference<TCSVInfoFrame, TInfoFrame, QWidget*>(u"CSVInfo"));
}

}  // namespace qvx::gui
