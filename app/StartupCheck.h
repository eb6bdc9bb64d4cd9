#pragma once
// The start-up check of the test suite: with NESTWICK_STARTUP_CHECK naming a
// picture file, the program waits until the list holds every file of the
// opened folder that the scheme's filter accepts, saves a picture of the
// window there and quits with 0 (1 when the list is not complete in 60 s).
#include <QWidget>

#include "gui/Main.h"

namespace qvx {

// Starts the check when the environment asks for it.
void StartStartupCheckIfAsked(gui::TMainForm& Form, const String& Folder);

}  // namespace qvx
