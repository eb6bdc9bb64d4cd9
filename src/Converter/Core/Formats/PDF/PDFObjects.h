#pragma once
// The qpdf side of the PDF toolkit: opening and writing files, text strings,
// the information dictionary and page sizes.
#include <functional>
#include <memory>
#include <optional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "Common/xTypes.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

// Runs body; qpdf raises on damage it meets late (objects are read on demand),
// which becomes the failure result with the damaged-file code.
template <class T, class F>
T Guarded(int& error, T failure, F&& body)
{
  try {
    return body();
  } catch (const std::exception&) {
    error = pdfErrDamaged;
    return failure;
  }
}

// Opens a file with qpdf and reads its page tree, so damage shows here and not
// at a later call. Null on failure, with error set to the toolkit's code.
std::shared_ptr<QPDF> OpenPdfFile(const String& fileName, const String& password, int& error);
// A document of its own with no pages.
std::shared_ptr<QPDF> NewPdf();

// Writes the document through a temporary file beside fileName, so a document
// may be saved over the file it was read from. version: forced when not empty.
// 0 on success, else the toolkit's error code.
int WritePdfFile(QPDF& pdf, const String& fileName, const std::string& version);
// The same with the writer set up by the caller (encryption, linearization).
int WritePdfFile(QPDF& pdf, const String& fileName, const std::function<void(QPDFWriter&)>& setup);
// Calls write with a new temporary file beside fileName and moves it over
// fileName, keeping the mode of the file it replaces. 0 on success, else the
// toolkit's error code (an exception inside write: the damaged-file code).
int WriteThroughTempFile(const String& fileName, const std::function<void(const String&)>& write);
// The whole document in memory.
std::string WritePdfToMemory(QPDF& pdf, const std::string& version);

// A PDF text string: ASCII as it is, anything else UTF-16BE with its byte order mark.
QPDFObjectHandle PdfTextString(StringView text);
// The text of a string object (PDFDocEncoding or UTF-16); empty for anything else.
String TextOfPdfString(QPDFObjectHandle object);

// The entry of the document information dictionary ("Title"); empty when missing.
String GetPdfInfo(QPDF& pdf, const std::string& key);
void SetPdfInfo(QPDF& pdf, const std::string& key, StringView value);
// A key name an information dictionary may hold: letters and digits only.
bool IsPdfInfoKey(StringView key);
// "1.4" or "2.0" for a version text the writer may force.
bool IsPdfVersionText(StringView version);

// The page's visible size in points, after its /Rotate.
struct TPdfPageSize {
  double Width = 0;
  double Height = 0;
};
TPdfPageSize PdfPageSize(QPDFPageObjectHelper page);
QPDFObjectHandle::Rectangle MediaBoxOf(QPDFPageObjectHelper page);
// The page rectangle of a box given as the toolkit gives it: left and top
// measured from the page's bottom-left corner (origin 0) or top-left (origin 1).
QPDFObjectHandle::Rectangle ToolkitRect(const QPDFObjectHandle::Rectangle& mediaBox, int origin, double left,
                                        double top, double width, double height);
// Adds an annotation dictionary to the page's /Annots as an indirect object.
void AppendAnnotation(QPDF& pdf, QPDFPageObjectHelper page, QPDFObjectHandle annotation);
// An empty page of that size, not yet in a page tree.
QPDFObjectHandle NewPdfPage(QPDF& pdf, double width, double height);

}  // namespace qvx
