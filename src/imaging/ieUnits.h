#pragma once
// The start-up and shut-down of the imaging layer: the built-in colour
// profiles, the format registry's built-in entries and the settings object.
// InitImagingUnits and DoneImagingUnits pair up under a use count: the first
// start-up does the work, the shut-down that brings the count back to zero
// undoes it (the registry emptied, the settings back to their defaults).
namespace imaging {
void InitImagingUnits();
void DoneImagingUnits();
// For code inside the layer that needs it running (the profile loaders):
// starts it when it is not running, without counting, so the start-up lists'
// pairs stay balanced.
void EnsureImagingUnits();
bool ImagingUnitsStarted();
}  // namespace imaging
