#pragma once
// Printing on Linux: the pages become one PDF document that CUPS prints.
// QPrinter would need Qt Widgets, which this library does not link; a PDF
// job is also what CUPS takes natively, with the copy count as a job option.
#include <functional>
#include <vector>

#include <QImage>

#include "html/canvas/htCanvas.h"

namespace html {

// The job goes to a CUPS printer (the default one when the name is empty).
class TCupsPrintSink : public IHtPrintSink {
public:
  explicit TCupsPrintSink(std::string printer = {}) : FPrinter(std::move(printer)) {}
  // Raises EHtCanvasError with CUPS's message when the job is refused.
  void PrintDocument(const String& title, const TBytes& pdf, int copies) override;
  // A document CUPS's filters print as it is, of its MIME type
  // ("application/pdf", "image/png", "text/plain", ...); raises the same way.
  void PrintDocumentAs(const String& title, const TBytes& data, const char* mimeType, int copies);

private:
  std::string FPrinter;
};

// A page as the printer receives it: an image that fills the sheet.
using THtPageRenderer = std::function<QImage(const THtPage& page)>;

// Prints the pages in the settings' range (all, without settings), skipping
// disabled ones, as one PDF with a sheet per page of the page's size; the
// copies go with the job. The title is "Unnamed" when empty. Answers whether
// a job was handed to the sink (false when no page is left to print).
bool PrintPages(const std::vector<const THtPage*>& pages, const THtPageRenderer& render,
                const THtPrintSettings* settings, const String& title);

// The resolution recorded pages are painted at for the printer.
inline constexpr int kPrintDPI = 300;

}  // namespace html
