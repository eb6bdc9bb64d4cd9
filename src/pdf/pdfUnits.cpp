#include "pdf/pdfUnits.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake): the sRGB profile of
// PDF/A and the widths of the standard fonts.
void RegisterPdfResources();
}  // namespace qvx

namespace pdf {

void InitPdfUnits()
{
  qvx::RegisterPdfResources();
}

}  // namespace pdf
