#pragma once
// The start-up list of the HTML rendering tasks: each unit's registration, in
// order. The program calls it once, after the lower libraries' lists.
namespace qvx {
void InitHtmlTaskUnits();
}  // namespace qvx
