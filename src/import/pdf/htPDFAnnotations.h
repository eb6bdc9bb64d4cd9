#pragma once
// The annotations over a PDF page: links given to the text they cover, free
// text as positioned HTML, and form fields as HTML controls.
#include "import/pdf/htPDFOutput.h"

namespace html {

struct TPDFAnnotationOptions {
  // Maps the annotation rectangles (PDF user space) to page pixels.
  THtMatrixData PageMatrix;
  // The page's resources, for the fonts and colours of a field's DA text.
  TPDFDictionary* Resources = nullptr;
  // Text, choice and check fields become input elements (otherwise their
  // values and checks as text).
  bool EditableFields = false;
};

// Every dictionary of Annots in order, into Output's records.
void WritePDFAnnotations(TPDFOutput& Output, const TPDFArray& Annots, const TPDFAnnotationOptions& Options);
// The CSS of a field's default appearance text: its size and fill colour.
String PDFFieldStyle(const RawByteString& DA, TPDFOutput& Output, TPDFDictionary* Resources);
// A text string by its byte order mark (UTF-8, UTF-16LE, UTF-16BE), else
// PDFDocEncoding; U+0000 becomes a blank, an invalid string the empty text.
String DecodePDFTextString(const RawByteString& Bytes);
// The href a link may carry: a page anchor, or an http, https or mailto
// address (escaped); empty for anything else.
String SafeLinkTarget(StringView Target);

}  // namespace html
