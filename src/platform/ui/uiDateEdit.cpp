#include "platform/ui/uiDateEdit.h"

#include <cmath>

namespace qvx {

namespace {
// Day 0 of the program's date-times; the picker's minimum, shown as a blank.
const QDate kDayZero(1899, 12, 30);
}  // namespace

TOptionalDateEdit::TOptionalDateEdit(QWidget* Parent) : QDateEdit(Parent)
{
  setMinimumDate(kDayZero);
  setSpecialValueText(QStringLiteral(" "));
  setCalendarPopup(true);
  Clear();
}

TDateTime TOptionalDateEdit::Value() const { return static_cast<TDateTime>(kDayZero.daysTo(date())); }

void TOptionalDateEdit::SetValue(TDateTime Value)
{
  const double days = std::floor(Value);
  setDate(days < 1 ? kDayZero : kDayZero.addDays(static_cast<qint64>(days)));
}

void TOptionalDateEdit::Clear() { setDate(kDayZero); }

bool TOptionalDateEdit::IsEmpty() const { return date() == kDayZero; }

}  // namespace qvx
