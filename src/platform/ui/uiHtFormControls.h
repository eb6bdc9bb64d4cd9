#pragma once
// The native form controls of documents shown in a widget: QLineEdit for
// text inputs, QDateEdit and QTimeEdit for dates and times (exchanged as
// yyyy-mm-dd and hh:mm), QDoubleSpinBox for numbers, QPlainTextEdit for text
// areas, QComboBox for drop-downs and a QListWidget whose items are painted
// as HTML for lists.
#include <memory>

#include "html/layout/htHostControl.h"

class QWidget;

namespace qvx {

// A new hidden control of the kind, a child of Parent.
std::unique_ptr<html::IHtControl> CreateFormControl(QWidget& Parent, html::THtControlKind Kind,
                                                    const html::THtControlOptions& Options,
                                                    html::THtControlEvents Events);

}  // namespace qvx
