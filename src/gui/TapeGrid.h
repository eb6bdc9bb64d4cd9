#pragma once
// One row of owner-drawn "cards": the message view's page strip ("HTML",
// "Text", "Headers") below the pages. Two grids may be linked so that exactly
// one of them is active; the active one draws its current card as an open tab
// joined to a baseline.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::gui {

class TCustomTapeGrid : public QWidget {
public:
  struct TItem {
    QImage Img;  // may be null
    String Caption;
    String Format;  // upper-cased
    QColor FormatColor;
  };

  explicit TCustomTapeGrid(QWidget* Parent = nullptr);

  // Appends a card; the grid has one column per card.
  void Add(const QImage& Img, const String& Caption, const String& Format, const QColor& FormatColor);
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
  // The baseline beside the current card at the rows y1 and y2 (2 pixels, #808080).
  void DrawBaseline(QPainter& Painter, int Y1, int Y2);
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  void SetColCount(int Count);

  std::vector<TItem> FItems;
  TCustomTapeGrid* FLink = nullptr;
  bool FActive = false;
  std::vector<int> FColWidths;
  int FDefaultColWidth = 256;
  int FDefaultRowHeight = 64;
  int FCol = 0;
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

}  // namespace qvx::gui
