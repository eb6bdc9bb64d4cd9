#pragma once
// The canvas classes of the drawing back-ends, by name, and the class
// documents paint with when their creator names none. Each class's
// PrintCanvasClass is its recording class (measured by the class itself).
// Making a class makes a prototype canvas: the GUI application must exist.
#include "html/canvas/htCanvasClass.h"

namespace html {

// The anti-aliased canvas (THtCanvasGP; recorded on THtMetaCanvasGP).
const THtCanvasClass& GPCanvasClass();
// The plain canvas (THtCanvasGDI; recorded on THtMetaCanvasGDI).
const THtCanvasClass& GDICanvasClass();
// The screen canvas (THtCanvasDX; recorded on THtMetaCanvasDX).
const THtCanvasClass& ScreenCanvasClass();

// Makes the screen canvas the default canvas class, or the anti-aliased
// canvas where the screen canvas cannot paint; a class set before stays.
// Asks the screen canvas's support probe, so the GUI application must exist.
void RegisterScreenCanvasClass();
// Makes the screen canvas's support probe the one ScreenCanvasSupported asks.
void InstallScreenCanvasProbe();

}  // namespace html
