#include "Converter/Core/Formats/PDF/PDFImagePages.h"

#include <cmath>
#include <memory>

#include "Converter/Core/Formats/PDF/PDFRender.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfImages.h"

namespace qvx {

void WriteImagePages(const TPopplerDocument& source, TStream& target)
{
  // Pictures only: no font is ever asked for.
  pdf::TPdfDocument doc(false, pdf::pdfaNone, std::make_shared<pdf::TPdfFontFiles>());
  doc.CompressionMethod = pdf::cmFlateDecode;
  for (int p = 1; p <= source.Pages(); ++p) {
    const auto [width, height] = source.VisibleSize(p);
    pdf::TPdfPage* out = doc.AddPage();
    TPageRgb image;
    if (!(width > 0 && height > 0) || !RenderPageRgb(source, p, kImagePageDpi, image)) continue;
    // The exact size (not whole points), so the copy's pages match the original's.
    out->AddItem("MediaBox", pdf::TPdfArray::OfReals({0, 0, width, height}));
    const std::string name = "Im" + std::to_string(p);
    doc.RegisterXObject(pdf::TPdfImage::FromRGB(doc, image.Width, image.Height, TBytes(image.Rgb.begin(), image.Rgb.end())),
                        name);
    doc.Canvas().DrawXObject(0, 0, width, height, name);
  }
  doc.SaveToStream(target);
}

}  // namespace qvx
