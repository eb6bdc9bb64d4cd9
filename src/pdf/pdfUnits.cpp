#include "pdf/pdfUnits.h"

#include "pdf/pdfNativeExport.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake): the sRGB profile of
// PDF/A and the widths of the standard fonts.
void RegisterPdfResources();
}  // namespace qvx

namespace pdf {

void InitPdfUnits()
{
  qvx::RegisterPdfResources();
  // Replaces any exporter registered as "PDF" before.
  html::THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<THtNativePDFExport>(); });
}

}  // namespace pdf
