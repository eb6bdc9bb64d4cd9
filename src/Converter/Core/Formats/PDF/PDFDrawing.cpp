// The drawing state of a TxPDF and the step that places its overlays over the
// pages drawn on when the document is written.
#include "Converter/Core/Formats/PDF/PDFDrawing.h"

#include <algorithm>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "Common/xStreams.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfSystemFonts.h"

namespace qvx {

std::shared_ptr<pdf::IPdfFontSource> SystemFonts()
{
  static const auto fonts = std::make_shared<pdf::TPdfSystemFonts>();
  return fonts;
}

std::unique_ptr<pdf::TPdfDocument> NewWriterDocument()
{
  auto doc = std::make_unique<pdf::TPdfDocument>(false, pdf::pdfaNone, SystemFonts());
  doc->NewDoc();
  return doc;
}

TPdfOverlay::TPdfOverlay() : Doc(NewWriterDocument()) {}
TPdfOverlay::~TPdfOverlay() = default;

TPdfDrawing::TPdfDrawing() = default;
TPdfDrawing::~TPdfDrawing() = default;

pdf::TPdfFontTrueType* TPdfDrawing::MeasureFont(int fontID)
{
  const auto found = Fonts.find(fontID);
  if (found == Fonts.end()) return nullptr;
  if (!FMeasure) FMeasure = NewWriterDocument();
  return FMeasure->Fonts().FindOrCreate(found->second.Family, found->second.Style);
}

// ---- placing the overlays

void TxPDF::FlushDrawing(QPDF& pdf, std::vector<std::shared_ptr<QPDF>>& sources)
{
  if (!FDrawing) return;
  const auto found = FDrawing->Overlays.find(pdf.getUniqueId());
  if (found == FDrawing->Overlays.end()) return;
  auto node = FDrawing->Overlays.extract(found);
  TPdfOverlay& overlay = node.mapped();
  TMemoryStream written;
  overlay.Doc->SaveToStream(written);
  auto drawn = std::make_shared<QPDF>();
  // The overlay's bytes must live as long as its qpdf document: the buffer is its own.
  auto* bytes = new Buffer(written.Data().size());
  std::copy(written.Data().begin(), written.Data().end(), bytes->getBuffer());
  drawn->processInputSource(std::make_shared<BufferInputSource>("overlay", bytes, true));
  sources.push_back(drawn);
  std::vector<QPDFPageObjectHelper> drawnPages = QPDFPageDocumentHelper(*drawn).getAllPages();
  const std::vector<pdf::TPdfPage*>& writerPages = overlay.Doc->Pages();
  for (const auto& [gen, placed] : overlay.Pages) {
    // Overlay pages stand in the order they were first drawn on.
    const auto index = static_cast<std::size_t>(std::find(writerPages.begin(), writerPages.end(), placed.Page) -
                                                 writerPages.begin());
    QPDFPageObjectHelper page(pdf.getObjectByID(gen.first, gen.second));
    QPDFObjectHandle form = pdf.copyForeignObject(drawnPages.at(index).getFormXObjectForPage());
    QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
    if (!resources.isDictionary()) {
      resources = QPDFObjectHandle::newDictionary();
      page.getObjectHandle().replaceKey("/Resources", resources);
    }
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) {
      xobjects = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/XObject", xobjects);
    }
    std::string name;
    for (int n = 0; name.empty() || xobjects.hasKey(name); ++n) name = "/QvxOverlay" + std::to_string(n);
    xobjects.replaceKey(name, form);
    // The page's own drawing is closed in q/Q so its state cannot move the overlay.
    page.addPageContents(pdf.newStream("q\n"), true);
    page.addPageContents(pdf.newStream("\nQ\nq 1 0 0 1 " + std::to_string(placed.Left) + " " +
                                       std::to_string(placed.Bottom) + " cm " + name + " Do Q\n"),
                         false);
  }
}

}  // namespace qvx
