// The preview pane's contract and the page strip's cards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "gui/TapeGrid.h"
#include "gui/frInfo.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

// The using-declaration makes DoOpenFile callable from a test body, so OnOpenFile can be raised
// without finding and pressing a button.
class TTestPane final : public TInfoFrame {
public:
  using TInfoFrame::DoOpenFile;
};

// Sends only the press, and sendEvent delivers it before returning, so a grid has to select on the
// press itself. No release follows.
void Click(QWidget& Widget, QPoint At)
{
  QMouseEvent press(QEvent::MouseButtonPress, At, Widget.mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&Widget, &press);
}

}  // namespace

TEST(InfoPane, KeepsTheShownFileAndRaisesOpenFile)
{
  TTestPane pane;
  pane.FileChanged(u"/tmp/a.eml");
  EXPECT_EQ(pane.FileName(), u"/tmp/a.eml");
  pane.FileChanged(String());
  EXPECT_EQ(pane.FileName(), u"");
  pane.DoOpenFile();  // nobody listens: nothing happens
  TInfoFrame* sender = nullptr;
  // Keeps the address of the reference it is handed, so the check below compares identity: the
  // pane must pass itself.
  pane.OnOpenFile = [&sender](TInfoFrame& Sender) { sender = &Sender; };
  pane.DoOpenFile();
  EXPECT_EQ(sender, &pane);
}

TEST(InfoPane, ToolbarPanelStaysFlushTopRight)
{
  TTestPane pane;
  EXPECT_FALSE(pane.pnToolbar->isVisibleTo(&pane));
  pane.pnToolbar->show();
  // The panel is 68 by 34 pixels, so its left edge belongs at 232 for a width of 300, at 449 for
  // 517 and at 22 for 90.
  for (const int width : {300, 517, 90}) {
    pane.resize(width, 200);
    pane.show();
    QApplication::processEvents();
    EXPECT_EQ(pane.pnToolbar->geometry(), QRect(width - 68, 0, 68, 34)) << width;
  }
}

TEST(PageGrid, ThreeCardsShareTheWidthTheLastTakesTheRest)
{
  TPageGrid grid;
  for (const char16_t* caption : {u"HTML", u"Text", u"Headers"}) grid.Add(caption, u"", Qt::green);
  grid.show();  // a hidden widget hears of its size only when shown
  // At 200 a third would be 66, but the first two cards take 80 and leave 40. At 301 the odd pixel
  // goes to the last card: 100, 100, 101.
  const struct {
    int Width;
    int Widths[3];
  } cases[] = {{200, {80, 80, 40}}, {600, {200, 200, 200}}, {301, {100, 100, 101}}};
  for (const auto& c : cases) {
    grid.resize(c.Width, grid.height());
    for (int col = 0; col < 3; ++col) EXPECT_EQ(grid.ColWidth(col), c.Widths[col]) << c.Width << " " << col;
  }
  EXPECT_EQ(grid.height(), 64);
  EXPECT_EQ(grid.CellRect(1), QRect(grid.ColWidth(0), 0, grid.ColWidth(1), 48));
}

TEST(PageGrid, AddUpperCasesTheFormatAndClearLeavesOneColumn)
{
  TPageGrid grid;
  grid.Add(u"a.pdf", u"pdf", Qt::gray);
  grid.Add(u"b", u"", Qt::gray);
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.Items()[0].Format, u"PDF");
  // Moves off column 0 first, so the final check proves that Clear brings the current column back.
  grid.FocusCell(1);
  grid.Clear();
  EXPECT_EQ(grid.ColCount(), 1);
  EXPECT_TRUE(grid.Items().empty());
  EXPECT_EQ(grid.Col(), 0);
}

TEST(PageGrid, LinkedGridsAreNeverActiveTogetherAndAClickSelects)
{
  TPageGrid strip, other;
  strip.AddLink(other);
  for (const char16_t* caption : {u"HTML", u"Text", u"Headers"}) strip.Add(caption, u"", Qt::green);
  other.Add(u"x", u"", Qt::gray);
  strip.resize(300, strip.height());
  strip.show();
  // The other grid starts out active, so the click on the strip has to take that away through the
  // link.
  other.SetActive(true);
  EXPECT_FALSE(strip.Active());
  std::vector<int> selected;
  strip.OnSelectCell = [&selected](int Col) { selected.push_back(Col); };
  // Three cards share 300 pixels, so x 150 falls in card 1, which spans 100 to 199.
  Click(strip, QPoint(150, 20));
  Click(strip, QPoint(150, 20));
  EXPECT_EQ(selected, (std::vector<int>{1, 1}));  // the current card again shows its page again
  EXPECT_EQ(strip.Col(), 1);
  EXPECT_TRUE(strip.Active());
  EXPECT_FALSE(other.Active());
  Click(other, QPoint(5, 5));
  EXPECT_FALSE(strip.Active());
}

TEST(PageGrid, TheActiveCardIsATabOpenAtTheTopOnTheBaseline)
{
  TPageGrid grid;
  for (const char16_t* caption : {u"HTML", u"Text", u"Headers"}) grid.Add(caption, u"", Qt::green);
  grid.resize(300, grid.height());
  grid.show();
  const QRgb gray = qRgb(0x80, 0x80, 0x80);
  // Each call renders the grid anew, so a change of state shows without running the event loop.
  const auto pixel = [&grid](int X, int Y) { return grid.grab().toImage().pixel(X, Y); };
  // Inactive: the baseline runs over the whole width, no card is open.
  EXPECT_EQ(pixel(50, 0), gray);
  EXPECT_EQ(pixel(250, 1), gray);
  grid.SetActive(true);
  // Active on card 0 (0..99): no baseline over it, its sides drawn, the baseline beside it.
  EXPECT_EQ(pixel(50, 0), qRgb(255, 255, 255));
  EXPECT_EQ(pixel(1, 30), gray);
  EXPECT_EQ(pixel(50, 47), gray);
  EXPECT_EQ(pixel(250, 1), gray);
}
