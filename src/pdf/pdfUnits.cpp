#include "pdf/pdfUnits.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake): the sRGB profile of PDF/A.
void RegisterPdfResources();
}  // namespace qvx

namespace pdf {

void InitPdfUnits()
{
  qvx::RegisterPdfResources();
}

}  // namespace pdf
