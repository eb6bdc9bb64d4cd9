#pragma once
// Where a form was on screen, kept in the desktop settings under the key
// Prefix + "\" + the form's object name: its bounds ("Rect", left, top, width,
// height) and whether it was maximized ("Maximize"). The one placement format of
// every form, the main window's included.
#include <QRect>

#include "Common/xXMLIni.h"

class QWidget;

namespace qvx::gui {

// Restores the saved bounds (only when wider and taller than 100 pixels) and the
// maximized state (MaximizeByDefault when not saved); without a saved key, the
// form takes DefaultRect and is maximized when MaximizeByDefault is set.
void LoadFormPlacement(QWidget& Form, const QRect& DefaultRect, IXMLIni& Ini, bool MaximizeByDefault, const String& Prefix);
// Saves the maximized state, and the bounds of a normal window (neither
// maximized nor minimized).
void SaveFormPlacement(const QWidget& Form, IXMLIni& Ini, const String& Prefix);

}  // namespace qvx::gui
