#pragma once

namespace qvx::gui {

// The window layer's start-up list: registers its pictures and the GUI hooks
// (events 1, 4, 10 and 13) and the browse frames.
void InitGuiUnits();

}  // namespace qvx::gui
