// Tables as text: the tab-separated export and the percentages written into
// col elements.
#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/layout/htTable.h"

namespace html {

String FormatPercent(double X)
{
  const double Whole = std::trunc(X);
  const auto Tenths = static_cast<int>(std::round((X - Whole) * 10));
  const auto Integer = static_cast<long long>(Whole);
  if (Tenths >= 10) return qvx::IntToStr(Integer + 1);
  if (Tenths < 1) return qvx::IntToStr(Integer);
  return qvx::IntToStr(Integer) + u"." + qvx::IntToStr(Tenths);
}

String TTableElement::AsCSV() const
{
  String Result;
  for (int r = 0; r < RowCount; ++r) {
    if (r > 0) Result += u"\r\n";
    for (int c = 0; c < ColCount; ++c) {
      if (c > 0) Result += u'\t';
      TElement* Cell = GetCells(c, r);
      if (!Cell) continue;
      const String Text = Cell->GetInnerText();
      Result += u'"';
      for (const char16_t Ch : qvx::TrimRight(Text)) {
        if (Ch == u'"') Result += u'"';
        Result += Ch;
      }
      Result += u'"';
    }
  }
  return Result;
}

}  // namespace html
