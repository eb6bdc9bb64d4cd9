#pragma once
// The start-up list of the PDF writer: each unit's registration, in order.
// The program calls it once, after the lower libraries' lists.
namespace pdf {
void InitPdfUnits();
}  // namespace pdf
