// Cell-value conditional formats ("cfRule" of type "cellIs"): each rule is a
// comparison of the cell's value with its first formula, and the cells where
// it holds take the rule's differential format as their inline style. Rules
// take effect in document order; the later one wins.
#include <array>
#include <utility>

#include "Common/xSysUtils.h"
#include "html/xml/htSAXXMLParser.h"
#include "import/sheets/htCellCondition.h"
#include "import/sheets/htXLSXDocument.h"

namespace html {

namespace {

StringView OperatorText(StringView Operator)
{
  static constexpr std::array<std::pair<StringView, StringView>, 6> kOperators{{{u"equal", u"="},
                                                                                {u"greaterThan", u">"},
                                                                                {u"lessThan", u"<"},
                                                                                {u"greaterThanOrEqual", u">="},
                                                                                {u"lessThanOrEqual", u"<="},
                                                                                {u"notEqual", u"<>"}}};
  for (const auto& [name, text] : kOperators)
    if (name == Operator) return text;
  // between and notBetween compare with their first bound.
  return u"=";
}

}  // namespace

void TXLSXDocument::ReadConditionalFormatting(THtSAXXMLParser& Reader)
{
  const std::vector<TExcelCellRange> ranges = ParseRanges(Reader.GetAttr(u"sqref"));
  const auto applyRule = [&](const TCellCondition& Condition, int Dxf) {
    for (TExcelCellRange range : ranges) {
      // Ranges are clipped to the cells in use, and all of them together
      // visit a bounded number of cells.
      if (!ClipToSheet(range, true)) continue;
      if (!TakeRangeVisits(static_cast<std::int64_t>(range.Row2 - range.Row1 + 1) * (range.Col2 - range.Col1 + 1)))
        return;
      for (int row = range.Row1; row <= range.Row2; ++row)
        for (int col = range.Col1; col <= range.Col2; ++col) {
          const TExcelCell* cell = GetCell(row, col);
          if (!cell) continue;
          if (cell->Kind == ckNumber ? Condition.Matches(cell->Value) : Condition.Matches(StringView(cell->Text)))
            ApplyDxf(row, col, Dxf);
        }
    }
  };
  const int level = Reader.Level;
  String expression;
  int dxf = 0;
  // A rule's comparison takes the text of the element right after its start
  // when that is a "formula"; without one the bare operator never compiles.
  bool awaitingFormula = false;
  while (Reader.Next() && Reader.Level >= level) {
    if (Reader.EventType() != seTagStart) continue;
    if (std::exchange(awaitingFormula, false) && Reader.TagNS() == u"formula") {
      const int formulaLevel = Reader.Level;
      while (Reader.Next() && Reader.Level >= formulaLevel)
        if (Reader.EventType() == seText) expression += Reader.Text();
      if (const auto condition = TCellCondition::Compile(expression)) applyRule(*condition, dxf);
      continue;
    }
    if (Reader.TagNS() != u"cfRule" || Reader.GetAttr(u"type") != u"cellIs") continue;
    expression = u"value" + String(OperatorText(Reader.GetAttr(u"operator")));
    dxf = qvx::StrToIntDef(Reader.GetAttr(u"dxfId"), 0);
    awaitingFormula = true;
  }
}

}  // namespace html
