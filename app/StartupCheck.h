#pragma once
// The start-up check of the test suite: with NESTWICK_STARTUP_CHECK naming a
// picture file, the program waits until the list holds every file of the
// opened folder that the scheme's filter accepts, saves a picture of the
// window there and quits with 0 (1 when the list is not complete in 60 s).
//
// With NESTWICK_VIEW_CHECK naming a file of the folder as well, it then
// selects that file in the list, waits for the message view, saves a picture
// of the view instead and quits with 0 once the view holds what a reader
// sees: the header block shows the message's subject, the HTML pane painted
// the body (ink beside the background), and, with NESTWICK_VIEW_CHECK_PICTURE
// "<alt text>:<#rrggbb>", the body's picture of that alt text shows its colour
// at the middle of its laid-out box; then a right-click on the header
// block's first attachment shows the attachment's menu (Save, Open). 1 with
// the failed points on standard error when that is not so within 60 s. With NESTWICK_PRINT_CHECK naming a
// PDF file, it then checks the files NESTWICK_PRINT_CHECK_FILES names
// (comma-separated) in the list and writes the PDF the print preview shows
// of the checked messages there.
#include <QWidget>

#include "gui/Main.h"

namespace qvx {

// Starts the check when the environment asks for it.
void StartStartupCheckIfAsked(gui::TMainForm& Form, const String& Folder);

// The tree-width step: with NESTWICK_TREE_CHECK naming a width in pixels, the
// program sets the folder tree to that width when the settings hold none yet,
// checks that the tree shows that width, grows the window to the whole screen
// as a window manager maximises it, checks the width again, then closes the
// window (saving its settings) and quits with 0, or 1 with the failed points
// on standard error. Three runs on one settings folder keep the width.
void StartTreeWidthCheckIfAsked(gui::TMainForm& Form);

}  // namespace qvx
