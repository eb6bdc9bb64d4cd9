#include "pdf/pdfUnits.h"

#include "html/fonts/htFontUnits.h"
#include "imaging/ieUnits.h"
#include "pdf/pdfNativeExport.h"

namespace pdf {

void InitPdfUnits()
{
  // The sRGB profile of PDF/A is imaging's built-in one (SRGBICC).
  imaging::EnsureImagingUnits();
  // The standard fonts' widths are a resource of the font library.
  html::EnsureFontResources();
  // Replaces any exporter registered as "PDF" before.
  html::THtPagedExporter::RegisterExporter(u"PDF", [] { return std::make_unique<THtNativePDFExport>(); });
}

}  // namespace pdf
