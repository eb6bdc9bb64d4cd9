#pragma once
// The document's selection: from a start element and position to an end
// element and position in document order, across any number of elements.
// When its ends lie in table cells it may switch to cell mode, where a
// rectangular block of cells is selected instead of a run of text. Painting
// asks each text element for its selected range; copying asks the document
// for the selected text or HTML.
//
// Positions: in a text element a character index of its Text (1-based); the
// selected characters of an element that both starts and ends the selection
// are StartPos .. EndPos - 1. For an element without text a start position of
// 0 lies before it and 1 after it.
#include "Common/xTypes.h"
#include "html/base/htGraphics.h"

namespace html {

using qvx::String;

class THtDocument;
class TElement;
class TTableCell;
class TTableElement;

// E lies in Outer's subtree, Outer included.
bool Inside(const TElement& E, const TElement& Outer);

class TDocSelection {
public:
  explicit TDocSelection(THtDocument& ADocument) : Document(ADocument) {}

  // Absolute positions kept by SaveSelection; -1 when it was empty.
  int SavedStart = -1, SavedEnd = -1;
  bool SavedCellMode = false;
  THtDocument& Document;
  int StartPos = 0, EndPos = 0;
  bool CellMode = false;    // the selection is a block of table cells
  bool SingleTable = false; // in cell mode: both ends are cells of one table
  // Document points of the touch handles, which AtPoint hits; set when the
  // handles are painted.
  TPointF LeftPoint, RightPoint;

  TElement* StartElement() const { return FStartElement; }
  TElement* EndElement() const { return FEndElement; }
  // Each setter runs UpdateCellMode.
  void SetStartElement(TElement* Value);
  void SetEndElement(TElement* Value);
  // Both ends at once: the element and the position of each.
  void SetStart(TElement* Value, int Pos);
  void SetEnd(TElement* Value, int Pos);

  bool Empty() const;
  // The start lies after the end (a backwards drag).
  bool Inverted() const;
  void Invert();
  // The ends in document order.
  TElement* RealStartElement() const { return Inverted() ? FEndElement : FStartElement; }
  TElement* RealEndElement() const { return Inverted() ? FStartElement : FEndElement; }
  int RealStartPos() const { return Inverted() ? EndPos : StartPos; }
  int RealEndPos() const { return Inverted() ? StartPos : EndPos; }
  void Clear();
  void SelectAll();
  bool AllSelected() const;
  // E lies in the selection; part of E's subtree does; all of E does.
  bool InSelection(const TElement& E) const;
  bool PartiallyInSelection(const TElement& E) const;
  bool FullSelected(const TElement& E) const;
  // Document-wide character positions of the real ends; 0 when empty.
  int AbsoluteStart() const;
  int AbsoluteEnd() const;
  void SetAbsoluteStart(int Value);
  void SetAbsoluteEnd(int Value);
  // Keep the selection as absolute positions across a relayout or a change
  // of content.
  void SaveSelection();
  void RestoreSelection();
  // Whether a document point hits a touch handle, and which.
  bool AtPoint(int X, int Y, bool& Left) const;
  // Replaces the selected text of a single element.
  void SetText(const String& Value);
  // Moves the ends onto elements a caret can stand in.
  void ShrinktoText();
  // The first table cell from the real start up to the real end, and the
  // last cell of the run of cells that follows it.
  TElement* FirstCell() const;
  TElement* LastCell() const;
  // The real end, or the line element before it when the end lies before
  // its first character.
  TElement* LastSelected() const;
  // In cell mode: E belongs to an end's table or to neither end's table.
  bool IsTopSelectedCell(const TElement& E) const;
  // Distinct font names over the selected text elements.
  int SelectedFontCount() const;
  // Characters from the start to the end, counted over the runs between.
  int VisibleLength() const;
  // The nearest table cell at or above each end when both are the same.
  TElement* TopCell() const;
  // The element that holds the whole selection, the document when empty.
  TElement* TopElement() const;
  // Cell mode of one table: its table, rows and columns; else nil or 0.
  TTableElement* SelectedTable() const;
  int SelectedRows() const;
  int SelectedCols() const;

private:
  void UpdateCellMode();
  // Where the absolute-position walk of the setters stops: the element and
  // the offset inside it (Value) and Value less its length (Rest); Value is
  // -1 and the answer the last element when the document ends first.
  TElement* ElementAtAbsolute(int& Value, int& Rest, bool ForEnd) const;

  TElement* FStartElement = nullptr;
  TElement* FEndElement = nullptr;
};

}  // namespace html
