#include "pdf/pdfUnits.h"

#include "imaging/ieUnits.h"
#include "pdf/pdfNativeExport.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake): the widths of the
// standard fonts.
void RegisterPdfResources();
}  // namespace qvx

namespace pdf {

void InitPdfUnits()
{
  // The sRGB profile of PDF/A is imaging's built-in one (SRGBICC).
  imaging::EnsureImagingUnits();
  qvx::RegisterPdfResources();
  // Replaces any exporter registered as "PDF" before.
  html::THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<THtNativePDFExport>(); });
}

}  // namespace pdf
