#pragma once
// Copies of PDF documents whose pages are pictures of the original pages.
#include "Common/xStreams.h"
#include "Converter/Core/Formats/PDF/PDFRender.h"

namespace qvx {

// The resolution the pictures are drawn at (lowered for huge pages, see PDFRender).
constexpr double kImagePageDpi = 300;

// Writes a PDF to target with one page per page of source, each of the source
// page's size and holding nothing but its picture (deflated).
// A page that cannot be drawn stays empty.
void WriteImagePages(const TPopplerDocument& source, TStream& target);

}  // namespace qvx
