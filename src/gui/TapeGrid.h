#pragma once
// One row of owner-drawn "cards": the message view's page strip ("HTML",
// "Text", "Headers") below the pages and the attachment tape above them. Two
// grids may be linked so that exactly one of them is active; the active one
// draws its current card as an open tab joined to a baseline.
#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::gui {

class TCustomTapeGrid : public QWidget {
public:
  struct TItem {
    String Caption;
    String Format;  // upper-cased
    QColor FormatColor;
  };

  explicit TCustomTapeGrid(QWidget* Parent = nullptr);

  // Appends a card; the grid has one column per card.
  void Add(const String& Caption, const String& Format, const QColor& FormatColor);
  // Removes every card; one (empty) column stays.
  void Clear();
  const std::vector<TItem>& Items() const { return FItems; }
  // Links the two grids both ways.
  void AddLink(TCustomTapeGrid& Grid);
  // Makes the column current without raising OnSelectCell.
  void FocusCell(int ACol);
  // Makes this grid the active one (the linked grid the inactive one) or the reverse.
  void SetActive(bool Value);
  bool Active() const { return FActive; }

  int ColCount() const { return static_cast<int>(FColWidths.size()); }
  int Col() const { return FCol; }
  int ColWidth(int ACol) const { return FColWidths.at(static_cast<std::size_t>(ACol)); }
  void SetColWidth(int ACol, int Width);
  // Every column takes the width.
  void SetDefaultColWidth(int Width);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int Height) { FDefaultRowHeight = Height; }
  QRect CellRect(int ACol) const;

  // A card was clicked (also the current one).
  std::function<void(int ACol)> OnSelectCell;

protected:
  virtual void DrawCell(QPainter& Painter, int ACol, QRect R, bool Selected) = 0;
  // The hint of a card; none here.
  virtual String GetCellHint(int ACol) const;
  // The baseline beside the current card at the rows y1 and y2 (2 pixels, #808080).
  void DrawBaseline(QPainter& Painter, int Y1, int Y2);
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  // A card with a hint shows it when the mouse reaches it, and the grid
  // becomes the active one.
  void mouseMoveEvent(QMouseEvent* Event) override;

private:
  // The card column under the point; -1 for none.
  int CardAt(QPoint Pos) const;
  void SetColCount(int Count);

  std::vector<TItem> FItems;
  TCustomTapeGrid* FLink = nullptr;
  bool FActive = false;
  std::vector<int> FColWidths;
  int FDefaultColWidth = 256;
  int FDefaultRowHeight = 64;
  int FCol = 0;
  // The card under the mouse when the hint was last updated; -1 for none.
  int FLastHintCell = -1;
};

// The page strip: a card open at the top joined to a baseline above; the last
// card takes what is left of the width.
class TPageGrid final : public TCustomTapeGrid {
public:
  explicit TPageGrid(QWidget* Parent = nullptr);

protected:
  void DrawCell(QPainter& Painter, int ACol, QRect R, bool Selected) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
};

// The attachment tape: the card of one attachment with its caption and a
// label of its format, open at the bottom onto a baseline below.
class TTapeGrid : public TCustomTapeGrid {
public:
  explicit TTapeGrid(QWidget* Parent = nullptr);

protected:
  void DrawCell(QPainter& Painter, int ACol, QRect R, bool Selected) override;
  // The card's caption.
  String GetCellHint(int ACol) const override;
  void paintEvent(QPaintEvent* Event) override;
};

}  // namespace qvx::gui
