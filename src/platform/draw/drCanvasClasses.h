#pragma once
// The canvas class documents paint with when their creator names none.
namespace html {

// Makes the screen canvas the default canvas class, or the anti-aliased
// canvas where the screen canvas cannot paint; a class set before stays.
// Asks the screen canvas's support probe, so the GUI application must exist.
void RegisterScreenCanvasClass();

}  // namespace html
