#pragma once
// The preview check of the test suite: once the start-up check has seen the
// whole folder listed, with NESTWICK_PREVIEW_CHECK naming a file of
// expectations, the program selects each message the file names, clicks
// each of its attachments in turn in the header block, waits for the
// attachment's pane and checks what the pane shows against the file; a line
// naming "body" checks the message's HTML pane instead. Every attachment of
// a named message must have a line. A picture of the view is saved for each
// line into the folder NESTWICK_PREVIEW_CHECK_PICTURES names, when it names one. The program
// quits with 0 when every line holds, else with 1 and the failed lines on
// standard error.
//
// The file holds one expectation a line, its fields split by tabs:
//   <message file> <attachment name or "body"> <what> [<value>]
// where <what> is one of
//   text      the pane's document (or grid, or nested message) shows the words
//   notext    it does not show the words
//   cells     its tables hold that many cells (a grid: rows times columns)
//   cellcolor a cell of its tables has that background colour ("#4472c4")
//   slides    the document shows that many slides
//   pictures  the document lays out that many pictures
//   picture   the image pane shows a picture of that size ("40 x 24")
//   pages     the image pane, the PDF pane or a PDF document shows that many pages
//   none      the page says "Can not preview attachment"
// Empty lines and lines beginning with "#" are skipped.
#include "Common/xTypes.h"

namespace qvx::gui {
class TMainForm;
}

namespace qvx {

// Starts the check on the listed folder when the environment asks for it;
// false when it does not.
bool StartPreviewCheckIfAsked(gui::TMainForm& Form, const String& Folder);

}  // namespace qvx
