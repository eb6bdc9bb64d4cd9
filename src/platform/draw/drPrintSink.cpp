/*
 * Turns a selection of pages into one in-memory PDF, a rendered image per sheet, and hands the
 * bytes to a print sink. PrintPages picks the pages and the title, RenderPdf builds the document,
 * and the sink from the settings, or else a CUPS sink for the default printer, receives it. The
 * CUPS sink wraps the bytes in a print job and turns the core's print error into the canvas error
 * type.
 */
#include "platform/draw/drPrintSink.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <string>

#include "Common/xUnicode.h"
#include "platform/draw/drPrinters.h"

namespace html {

namespace {

QPageSize SheetOf(const THtPage& page)
{
  return QPageSize(QSizeF(page.WidthMM, page.HeightMM), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// The list must not be empty, since the first page sets the initial sheet size; PrintPages returns
// before this call when nothing is left.
TBytes RenderPdf(const std::vector<const THtPage*>& pages, const THtPageRenderer& render, const String& title)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setTitle(QString::fromStdU16String(title));
  writer.setCreator(QStringLiteral("Nestwick Viewer"));
  writer.setResolution(kPrintDPI);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setPageSize(SheetOf(*pages.front()));
  QPainter painter;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      // Each sheet takes its page's size and orientation.
      writer.setPageSize(SheetOf(*pages[i]));
      // Has to follow setPageSize directly: a new size takes effect with the next page started.
      writer.newPage();
    }
    // Begun once, after the first size is set, because begin opens the first sheet.
    if (!painter.isActive()) painter.begin(&writer);
    const QImage image = render(*pages[i]);
    // With no margins the writer's size is the whole sheet at kPrintDPI: 210 mm is about 2480
    // pixels. The image is stretched to that.
    painter.drawImage(QRect(0, 0, writer.width(), writer.height()), image);
  }
  // Ending the painter completes the PDF, so the buffer is read only after it.
  painter.end();
  const QByteArray& bytes = buffer.data();
  return TBytes(bytes.begin(), bytes.end());
}

}  // namespace

void TCupsPrintSink::PrintDocument(const String& title, const TBytes& pdf, int copies)
{
  PrintDocumentAs(title, pdf, "application/pdf", copies);
}

void TCupsPrintSink::PrintDocumentAs(const String& title, const TBytes& data, const char* mimeType, int copies)
{
  qvx::TPrintJob job;
  job.Settings.Printer = qvx::Utf8ToString(FPrinter);
  job.Settings.Copies = copies;
  job.Title = title;
  job.Format = mimeType;
  try {
    qvx::draw::SubmitCupsJob(job, qvx::RawByteString(data.begin(), data.end()));
  } catch (const qvx::EPrintError& e) {
    throw EHtCanvasError(e.Message());
  }
}

bool PrintPages(const std::vector<const THtPage*>& pages, const THtPageRenderer& render,
                const THtPrintSettings* settings, const String& title)
{
  const int count = static_cast<int>(pages.size());
  const int from = settings ? std::max(settings->FromPage, 1) : 1;
  // Of 10 pages, FromPage 0 and ToPage 99 print 1 to 10; a ToPage of 0 means up to the last.
  const int to = settings && settings->ToPage > 0 ? std::min(settings->ToPage, count) : count;
  std::vector<const THtPage*> printed;
  for (int i = from; i <= to; ++i)
    if (!pages[static_cast<std::size_t>(i - 1)]->Disabled) printed.push_back(pages[static_cast<std::size_t>(i - 1)]);
  if (printed.empty()) return false;
  const String jobTitle = title.empty() ? String(u"Unnamed") : title;
  const TBytes pdf = RenderPdf(printed, render, jobTitle);
  TCupsPrintSink defaultPrinter;
  IHtPrintSink& sink = settings && settings->Sink ? *settings->Sink : defaultPrinter;
  sink.PrintDocument(jobTitle, pdf, settings ? std::max(settings->Copies, 1) : 1);
  return true;
}

}  // namespace html
