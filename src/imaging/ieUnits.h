#pragma once
// The start-up list of the imaging layer: the built-in colour profiles and the
// format registry's built-in entries. Safe to call more than once (the work is
// done once); the program calls it before the libraries above.
namespace imaging {
void InitImagingUnits();
}  // namespace imaging
