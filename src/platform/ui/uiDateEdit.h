#pragma once
// A date picker that may be empty: the empty state shows a blank and stands
// for the date-time value 0 (no date). Values are whole days.
#include <QDateEdit>

#include "Common/xDateTime.h"

namespace qvx {

class TOptionalDateEdit final : public QDateEdit {
public:
  explicit TOptionalDateEdit(QWidget* Parent = nullptr);

  // The day picked (time of day 0), or 0 when empty.
  TDateTime Value() const;
  // 0 (or a value before 1899-12-31) empties the picker; the time of day is cut off.
  void SetValue(TDateTime Value);
  void Clear();
  bool IsEmpty() const;
};

}  // namespace qvx
