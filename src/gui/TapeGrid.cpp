/*
 * Draws a row of cards by hand and turns mouse events into a current card and an active state. Add
 * and Clear change the cards and, through SetColCount, the column widths from which painting, hit
 * testing and the baseline work out their positions. The base paintEvent calls the descendant's
 * DrawCell for the columns in view, and the descendant then adds the baseline. A grid without
 * cards still has one column, so a column number has to be compared with the card count before it
 * is used as a card index.
 */
#include "gui/TapeGrid.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "Common/xTextUtil.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

const QColor kGray(0x80, 0x80, 0x80);
const QColor kSilver(0xC0, 0xC0, 0xC0);

}  // namespace

TCustomTapeGrid::TCustomTapeGrid(QWidget* Parent) : QWidget(Parent)
{
  // The width list starts empty: without this call FocusCell would clamp to an upper bound of -1.
  SetColCount(1);
  setFixedHeight(FDefaultRowHeight);
  // Without tracking Qt sends move events only while a button is held, and hovering would show no
  // hint.
  setMouseTracking(true);
}

// Columns that stay keep their width, new ones get the default. The current column is pulled back
// into range: with FCol 4, going to 3 columns makes it 2.
void TCustomTapeGrid::SetColCount(int Count)
{
  FColWidths.resize(static_cast<std::size_t>(std::max(Count, 1)), FDefaultColWidth);
  FCol = std::min(FCol, ColCount() - 1);
}

void TCustomTapeGrid::Add(const String& Caption, const String& Format, const QColor& FormatColor)
{
  String format(Format);
  std::transform(format.begin(), format.end(), format.begin(), UpperCaseUnit);
  FItems.push_back({Caption, format, FormatColor});
  SetColCount(static_cast<int>(FItems.size()));
  update();
}

void TCustomTapeGrid::Clear()
{
  FItems.clear();
  SetColCount(1);
  FLastHintCell = -1;
  setToolTip(QString());
  update();
}

// Neither grid owns the other, so both have to live as long as either can be activated.
void TCustomTapeGrid::AddLink(TCustomTapeGrid& Grid)
{
  FLink = &Grid;
  Grid.FLink = this;
}

void TCustomTapeGrid::FocusCell(int ACol)
{
  FCol = std::clamp(ACol, 0, ColCount() - 1);
  update();
}

void TCustomTapeGrid::SetActive(bool Value)
{
  if (FActive == Value) return;
  FActive = Value;
  // FActive is set before this call because the other grid calls back with Value; that call finds
  // nothing to change and ends the recursion. Linked grids both start inactive.
  if (FLink) FLink->SetActive(!Value);
  update();
}

void TCustomTapeGrid::SetColWidth(int ACol, int Width)
{
  FColWidths.at(static_cast<std::size_t>(ACol)) = Width;
  update();
}

void TCustomTapeGrid::SetDefaultColWidth(int Width)
{
  FDefaultColWidth = Width;
  std::fill(FColWidths.begin(), FColWidths.end(), Width);
  update();
}

QRect TCustomTapeGrid::CellRect(int ACol) const
{
  int left = 0;
  for (int i = 0; i < ACol; ++i) left += ColWidth(i);
  return QRect(left, 0, ColWidth(ACol), FDefaultRowHeight);
}

// The line is broken at the current card of an active grid. With the second of two 300-pixel cards
// current it runs from 0 to 300 and on from 600; in an inactive grid both edges are 0 and it runs
// the full width.
void TCustomTapeGrid::DrawBaseline(QPainter& Painter, int Y1, int Y2)
{
  const QRect r = FActive ? CellRect(FCol) : QRect();
  // The cell's right edge as the grid counts it: one past its last pixel.
  const int right = FActive ? r.left() + r.width() : 0;
  Painter.setPen(QPen(kGray, 1));
  for (const int y : {Y1, Y2}) {
    Painter.drawLine(0, y, r.left(), y);
    Painter.drawLine(right, y, width(), y);
  }
}

void TCustomTapeGrid::paintEvent(QPaintEvent* /*Event*/)
{
  QPainter painter(this);
  for (int col = 0; col < ColCount(); ++col) {
    const QRect r = CellRect(col);
    if (r.left() >= width()) break;
    painter.save();
    DrawCell(painter, col, r, col == FCol);
    painter.restore();
  }
}

// Walks the cards, not the columns, so the empty column of a cleared grid is never hit. With
// 300-pixel cards x 299 is card 0 and x 300 is card 1.
int TCustomTapeGrid::CardAt(QPoint Pos) const
{
  for (int col = 0, left = 0; col < static_cast<int>(FItems.size()); left += ColWidth(col), ++col)
    if (Pos.x() >= left && Pos.x() < left + ColWidth(col)) return col;
  return -1;
}

String TCustomTapeGrid::GetCellHint(int /*ACol*/) const { return String(); }

void TCustomTapeGrid::mousePressEvent(QMouseEvent* Event)
{
  if (const int col = CardAt(Event->position().toPoint()); col >= 0) {
    FCol = col;
    if (OnSelectCell) OnSelectCell(col);
    update();
  }
  SetActive(true);
}

void TCustomTapeGrid::mouseMoveEvent(QMouseEvent* Event)
{
  QWidget::mouseMoveEvent(Event);
  const int col = CardAt(Event->position().toPoint());
  if (col == FLastHintCell) return;
  FLastHintCell = col;
  const QString hint = col < 0 ? QString() : ToQString(GetCellHint(col));
  setToolTip(hint);
  // An empty hint also keeps the grid from becoming active, so hovering over a TPageGrid, which
  // has no hints, does not switch grids.
  if (hint.isEmpty()) return;
  // The old card's hint closes and the new one's shows at once.
  QToolTip::showText(Event->globalPosition().toPoint(), hint, this);
  SetActive(true);
}

TTapeGrid::TTapeGrid(QWidget* Parent) : TCustomTapeGrid(Parent)
{
  SetDefaultColWidth(300);
}

void TTapeGrid::DrawCell(QPainter& Painter, int ACol, QRect R, bool Selected)
{
  if (ACol >= static_cast<int>(Items().size())) return;
  const TItem& item = Items()[static_cast<std::size_t>(ACol)];
  // QRect's right() and bottom() are one less than the grid's edges; work in the grid's terms.
  int left = R.left(), top = R.top(), right = R.left() + R.width(), bottom = R.top() + R.height();
  if (Active() && Selected) {
    Painter.fillRect(QRect(left, top, R.width(), R.height() + 1), Qt::white);
    Painter.setPen(QPen(kGray, 1));
    // A tab open at the bottom: two-pixel edges on the left, at the top and on the right.
    for (const int x : {left, left + 1}) Painter.drawLine(x, bottom, x, top);
    for (const int y : {top, top + 1}) Painter.drawLine(left, y, right, y);
    for (const int x : {right - 2, right - 1}) Painter.drawLine(x, top, x, bottom);
  } else {
    Painter.fillRect(R, Qt::white);
    Painter.setPen(QPen(kSilver, 2));
    Painter.setBrush(Qt::white);
    // Shrunk by 8 at the sides and 20 at top and bottom, then 20 down: the
    // bottom stays where it was.
    left += 8, right -= 8, top += 40;
    Painter.drawRect(QRect(left, top, right - left, bottom - top));
  }
  // Caption and label are placed from these inset edges. An active card of 300 by 64 at 0 gives 1,
  // 1, 299 and 63, so the caption box starts at 17, 9 and is 282 by 30.
  ++left, ++top, --right, --bottom;

  QFont font = Painter.font();
  font.setPointSize(12);
  font.setBold(false);
  Painter.setFont(font);
  Painter.setPen(kGray);
  // Shrunk by 8 at the sides and 16 at top and bottom, then 8 right and 8 up.
  const QRect caption(left + 16, top + 8, right - left - 16, bottom - top - 32);
  const QString text = ToQString(item.Caption);
  Painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(text, Qt::ElideRight, caption.width()));

  font.setBold(true);
  Painter.setFont(font);
  const QString format = ToQString(item.Format);
  // Measured after the switch to bold, so that the label fits the text as drawn: 40 by 16 gives a
  // label of 56 by 20.
  const QFontMetrics metrics(font);
  const QSize measured(metrics.horizontalAdvance(format), metrics.height());
  const QRect label(left + 24, bottom - (measured.height() + 4) - 8, measured.width() + 16, measured.height() + 4);
  Painter.fillRect(label, item.FormatColor);
  Painter.setPen(Qt::white);
  Painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, format);
}

String TTapeGrid::GetCellHint(int ACol) const
{
  return ACol < static_cast<int>(Items().size()) ? Items()[static_cast<std::size_t>(ACol)].Caption : String();
}

void TTapeGrid::paintEvent(QPaintEvent* Event)
{
  // The base's painter has ended when this returns; Qt allows one painter on a widget at a time.
  // The baseline comes last because the cards' white fill would cover it.
  TCustomTapeGrid::paintEvent(Event);
  QPainter painter(this);
  DrawBaseline(painter, height() - 1, height() - 2);
}

TPageGrid::TPageGrid(QWidget* Parent) : TCustomTapeGrid(Parent)
{
  SetDefaultColWidth(256);
  // The control keeps the 64 pixels of height set before.
  SetDefaultRowHeight(48);
}

void TPageGrid::DrawCell(QPainter& Painter, int ACol, QRect R, bool Selected)
{
  if (ACol >= static_cast<int>(Items().size())) return;
  QFont font = Painter.font();
  font.setPointSize(12);
  const bool open = Active() && Selected;
  font.setBold(open);
  Painter.setFont(font);
  // QRect's right() is one less than the grid's right edge; work in the grid's terms.
  const int left = R.left(), top = R.top(), right = R.left() + R.width(), bottom = R.top() + R.height();
  if (open) {
    Painter.fillRect(QRect(left, top - 1, R.width(), R.height() + 1), Qt::white);
    Painter.setPen(QPen(kGray, 2));
    const QPoint path[] = {{left + 1, top}, {left + 1, bottom - 1}, {right - 1, bottom - 1}, {right - 1, top}};
    Painter.drawPolyline(path, 4);
    Painter.setPen(QColor(0, 0, 0xFF));
  } else {
    Painter.fillRect(R, Qt::white);
    Painter.setPen(QPen(kSilver, 2));
    Painter.setBrush(Qt::white);
    // Shrunk by 8 at top and bottom, its left 1 further right, then 8 up.
    R = QRect(left + 1, top, R.width() - 1, R.height() - 16);
    Painter.drawRect(R);
    Painter.setPen(kGray);
  }
  Painter.drawText(R, Qt::AlignCenter | Qt::TextSingleLine, ToQString(Items()[static_cast<std::size_t>(ACol)].Caption));
}

void TPageGrid::paintEvent(QPaintEvent* Event)
{
  TCustomTapeGrid::paintEvent(Event);
  QPainter painter(this);
  DrawBaseline(painter, 1, 0);
}

// Columns get a third of the width, at least 80, and the last one takes the rest, with what the
// division dropped: 1000 pixels and three cards give 333, 333 and 334. A column added later has
// the default width until the next resize.
void TPageGrid::resizeEvent(QResizeEvent* Event)
{
  TCustomTapeGrid::resizeEvent(Event);
  const int w = std::max(width() / 3, 80);
  for (int col = 0; col < ColCount(); ++col) SetColWidth(col, w);
  SetColWidth(ColCount() - 1, width() - w * (ColCount() - 1));
}

}  // namespace qvx::gui
