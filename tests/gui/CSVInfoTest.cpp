/*
 * Feeds small files to a CSV preview pane and checks what its grid, text tab and notices show.
 * FileChanged decides the pane's state: a readable table fills the grid, an archive or a file
 * without data goes to the text tab, and a missing file hides the tabs and shows a label. The text
 * of a table is read only when its tab is opened. The fixture's bus must exist before the pane is
 * made, since font changes reach the pane through it; reading settings are changed through
 * Properties or the code page box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <map>

#include "Common/MessageBus.h"
#include "support/CSVFiles.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"
#include "gui/GuiUnits.h"
#include "gui/frCSVInfo.h"
#include "platform/ui/uiQtString.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// Clicks the tab as a user would.
void ClickTab(TCSVInfoFrame& Pane, int Index)
{
  QTabBar* bar = Pane.tcMain->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
}

int MemoLines(TCSVInfoFrame& Pane)
{
  const QString text = Pane.mmoCSV->toPlainText();
  // An empty document still counts one block, so emptiness has to be asked first to give 0.
  return text.isEmpty() ? 0 : Pane.mmoCSV->document()->blockCount();
}

// Installs the bus before the pane subscribes to it.
struct InstalledBus {
  InstalledBus() { GlobalBus = &Bus; }
  ~InstalledBus() { GlobalBus = nullptr; }
  TMessageBus Bus;
};

struct CSVPane : ::testing::Test {
  CSVPane()
  {
    Pane.resize(600, 400);
    Pane.show();
  }
  // Declared before Pane, so the bus is installed when the pane is built and is still there when
  // the pane is destroyed, members being destroyed in reverse order.
  InstalledBus Installed;
  TMessageBus& Bus = Installed.Bus;
  TempFolder Folder;
  TCSVInfoFrame Pane;
};

}  // namespace

TEST_F(CSVPane, A5000LineFileShows1000RowsAndTheTextOnlyWhenItsTabOpens)
{
  Pane.FileChanged(WriteBytes(Folder, u"big.csv", NumberedCSV(5000)));
  EXPECT_EQ(Pane.State(), TCSVInfoFrame::cfsGrid);
  EXPECT_EQ(Pane.tcMain->currentIndex(), 0);
  EXPECT_EQ(Pane.GridModel().rowCount(), 1000);
  // Three columns come from the file and the pane puts its own id column first. The file's first
  // column is therefore column 1 in the model.
  ASSERT_EQ(Pane.GridModel().columnCount(), 4);
  EXPECT_EQ(Pane.GridModel().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("id"));
  EXPECT_EQ(Pane.GridModel().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("b"));
  // Rows count from 0, so row 999 is the 1000th record; the header line is not among the 1000.
  EXPECT_EQ(Pane.GridModel().data(Pane.GridModel().index(999, 1), Qt::DisplayRole).toString(), QStringLiteral("1000"));
  EXPECT_EQ(Pane.Grid()->columnWidth(0), 200);
  EXPECT_EQ(MemoLines(Pane), 0) << "the text is read when its tab opens";

  ClickTab(Pane, 1);
  EXPECT_EQ(Pane.State(), TCSVInfoFrame::cfsGridAndMemo);
  // This limit counts lines, so the header line is one of the 1000.
  EXPECT_EQ(MemoLines(Pane), 1000);
  EXPECT_TRUE(Pane.mmoCSV->toPlainText().startsWith(QStringLiteral("a;b;c\n1;2;name1")));
}

TEST_F(CSVPane, ADateColumnShowsItsDatesNotDayNumbers)
{
  // No header row: the type pass reads the values from the first line.
  Pane.Properties().FirstRowIsHeader = false;
  // Properties are set before FileChanged, so the first reading of the file already uses them.
  // With no header the second line is row 1.
  Pane.FileChanged(WriteBytes(Folder, u"dates.csv", "2024-03-01;7\n2024-03-02;8\n"));
  ASSERT_EQ(Pane.State(), TCSVInfoFrame::cfsGrid);
  EXPECT_EQ(Pane.GridModel().data(Pane.GridModel().index(1, 1), Qt::DisplayRole).toString(),
            QStringLiteral("2024-03-02"));
  EXPECT_EQ(Pane.GridModel().data(Pane.GridModel().index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("8"));
}

TEST_F(CSVPane, AnotherCodePageReReadsTheFile)
{
  std::string text = "name;city\n";
  // The literal is split after \xE9 because a hex escape takes every hex digit that follows and
  // would swallow the e. Twenty equal lines give the code page detection more text to work on.
  for (int i = 0; i < 20; ++i) text += "Le caf\xE9 de la rue;Une cr\xE8me br\xFBl\xE9" "e pour le d\xEEner\n";
  Pane.FileChanged(WriteBytes(Folder, u"w.csv", text));
  const auto cell = [&] { return Pane.GridModel().data(Pane.GridModel().index(0, 1), Qt::DisplayRole).toString(); };
  EXPECT_EQ(cell(), QStringLiteral("Le caf\u00E9 de la rue"));

  // A user picks KOI8-R in the combo box: 0xE9 reads as a Cyrillic letter.
  Pane.cbCodepage->setFocus();
  // findData gives the entry's place, or -1 when there is none. Stepping there with the Down key
  // goes through the box's own change handling, entry by entry.
  const int koi8 = Pane.cbCodepage->findData(20866);
  ASSERT_GE(koi8, 0);
  while (Pane.cbCodepage->currentIndex() < koi8) QTest::keyClick(Pane.cbCodepage, Qt::Key_Down);
  EXPECT_EQ(Pane.Properties().CodePage, 20866);
  EXPECT_EQ(cell(), QStringLiteral("Le caf\u0418 de la rue"));

  while (Pane.cbCodepage->currentIndex() > 0) QTest::keyClick(Pane.cbCodepage, Qt::Key_Up);
  EXPECT_EQ(Pane.cbCodepage->currentData().toInt(), 50001);
  EXPECT_EQ(cell(), QStringLiteral("Le caf\u00E9 de la rue")) << "the automatic entry detects again";
}

TEST_F(CSVPane, AnArchiveShowsItsNoticeInTheTextTab)
{
  // Only the first four bytes of an archive are written and the extension is in capitals: the
  // notice does not need a readable archive.
  Pane.FileChanged(WriteBytes(Folder, u"tables.ZIP", "PK\x03\x04"));
  EXPECT_EQ(Pane.State(), TCSVInfoFrame::cfsMemo);
  EXPECT_EQ(Pane.tcMain->currentIndex(), 1);
  EXPECT_EQ(Pane.mmoCSV->toPlainText(),
            QStringLiteral("This is archive. It can not be previewed, but can be converted if consists CSV files"));
  EXPECT_EQ(Pane.GridModel().rowCount(), 0);
}

TEST_F(CSVPane, AMissingFileAsksForOne)
{
  Pane.FileChanged(Folder / u"missing.csv");
  EXPECT_EQ(Pane.State(), TCSVInfoFrame::cfsError);
  EXPECT_TRUE(Pane.tcMain->isHidden());
  EXPECT_FALSE(Pane.lbNoFile->isHidden());
  EXPECT_EQ(Pane.lbNoFile->text(), QStringLiteral("Please, select file to view"));

  Pane.FileChanged(WriteBytes(Folder, u"back.csv", "a;b\n1;2\n"));
  EXPECT_TRUE(Pane.lbNoFile->isHidden());
  EXPECT_FALSE(Pane.tcMain->isHidden());
}

TEST_F(CSVPane, AFileWithoutDataFallsBackToTheText)
{
  Pane.FileChanged(WriteBytes(Folder, u"empty.csv", ""));
  EXPECT_EQ(Pane.State(), TCSVInfoFrame::cfsMemo);
  EXPECT_EQ(Pane.tcMain->currentIndex(), 1);
}

TEST_F(CSVPane, AFontSizeChangeKeepsTheColumnsRelativeWidths)
{
  Pane.FileChanged(WriteBytes(Folder, u"f.csv", "a;b\n1;2\n"));
  QFont font = Pane.Grid()->font();
  font.setPointSize(10);
  Pane.Grid()->setFont(font);
  // Widths are set by hand at size 10. Going to 15 scales by 1.5, so 100 becomes 150 and 300
  // becomes 450.
  Pane.Grid()->setColumnWidth(1, 100);
  Pane.Grid()->setColumnWidth(2, 300);
  Bus.Publish(u"gui.font.size", Variant(15));
  EXPECT_EQ(Pane.Grid()->font().pointSize(), 15);
  EXPECT_EQ(Pane.Grid()->columnWidth(1), 150);
  EXPECT_EQ(Pane.Grid()->columnWidth(2), 450);
  EXPECT_EQ(Pane.mmoCSV->font().pointSize(), 15);
}

TEST_F(CSVPane, ADoubleClickOnTheGridOpensTheFile)
{
  Pane.FileChanged(WriteBytes(Folder, u"o.csv", "a;b\n1;2\n"));
  int opened = 0;
  Pane.OnOpenFile = [&](TInfoFrame&) { ++opened; };
  QTreeView* grid = Pane.Grid();
  // visualRect is in viewport coordinates, so the clicks go to the viewport and not to the tree
  // itself.
  const QPoint cell = grid->visualRect(Pane.GridModel().index(0, 1)).center();
  // A double click as Qt delivers it: a press and release, then the second press.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(opened, 1);
}

TEST(CSVPaneRegistry, RegisteredAsCSVInfo)
{
  InitGuiUnits();
  const auto* cls = dynamic_cast<const TClassOf<TInfoFrame, QWidget*>*>(FindClassByName(u"CSVInfo"));
  ASSERT_NE(cls, nullptr);
  std::unique_ptr<TInfoFrame> pane(cls->Create(nullptr));
  EXPECT_NE(dynamic_cast<TCSVInfoFrame*>(pane.get()), nullptr);
}

namespace {

// The pixels of Rect in the grab whose grey differs from the rectangle's
// most common colour (its background) by more than a third of the scale:
// text that reads on its background.
int ReadablePixels(const QImage& Grab, const QRect& Rect)
{
  std::map<QRgb, int> counts;
  for (int y = Rect.top(); y <= Rect.bottom(); ++y)
    for (int x = Rect.left(); x <= Rect.right(); ++x) ++counts[Grab.pixel(x, y)];
  const QRgb back = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                    })->first;
  // On white, grey 255, a pixel counts from grey 169 down: 255 - 170 is 85 and still too little.
  int readable = 0;
  for (const auto& [colour, count] : counts)
    if (std::abs(qGray(colour) - qGray(back)) > 85) readable += count;
  return readable;
}

}  // namespace

// A selected row keeps its text readable on the selection colour, with the
// grid focused or not.
TEST_F(CSVPane, TheSelectedRowsTextStaysReadable)
{
  // The two data rows hold the same text, so the unselected one tells how many readable pixels the
  // selected one should have.
  Pane.FileChanged(WriteBytes(Folder, u"s.csv", "name;city\nWallace Gromit;Wigan West\nWallace Gromit;Wigan West\n"));
  QTreeView* grid = Pane.Grid();
  grid->setCurrentIndex(Pane.GridModel().index(0, 1));
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "focused" : "not focused");
    if (focused) {
      grid->activateWindow();
      grid->setFocus();
    } else {
      Pane.cbCodepage->setFocus();
    }
    QApplication::processEvents();
    const QImage grab = grid->viewport()->grab().toImage();
    // Two pixels are cut off each side to leave out borders and a focus frame.
    const QRect selected = grid->visualRect(Pane.GridModel().index(0, 1)).adjusted(2, 2, -2, -2);
    const QRect plain = grid->visualRect(Pane.GridModel().index(1, 1)).adjusted(2, 2, -2, -2);
    const int text = ReadablePixels(grab, plain);
    // Makes sure there is text to compare with; with almost no pixels in the plain row the next
    // check would mean nothing.
    ASSERT_GT(text, 20);
    EXPECT_GT(ReadablePixels(grab, selected), text / 2);
  }
}
