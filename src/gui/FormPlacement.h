#pragma once
// Where a form was on screen, kept in the desktop settings under the key
// Prefix + "\" + the form's object name: its bounds ("Rect", left, top, right,
// bottom) and whether it was maximized ("Maximize").
#include <QRect>

#include "Common/xXMLIni.h"

class QWidget;

namespace qvx::gui {

// Restores the saved bounds (only when wider and taller than 100 pixels) and the
// maximized state (MaximizeByDefault when not saved); without a saved key, the
// form takes DefaultRect and is maximized when MaximizeByDefault is set.
void LoadFormPlacement(QWidget& Form, const QRect& DefaultRect, IXMLIni& Ini, bool MaximizeByDefault, const String& Prefix);
// Saves the maximized state, and the bounds of a window that is not maximized.
void SaveFormPlacement(const QWidget& Form, IXMLIni& Ini, const String& Prefix);

}  // namespace qvx::gui
