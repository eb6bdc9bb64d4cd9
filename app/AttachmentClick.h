#pragma once
// A click on an attachment entry of the message view's header block, sent
// through the view's window as the window system sends it, so the checks of
// the test suite go the way a user's click goes.
#include <QString>

namespace qvx::gui {
class TMailInfoFrame;
}

namespace qvx {

// Scrolls the header block to the entry of the attachment (0 for the first)
// and clicks the middle of it with the button. Empty when the click was
// sent, else what stood in the way.
QString ClickAttachment(gui::TMailInfoFrame& View, int Index, Qt::MouseButton Button);

}  // namespace qvx
