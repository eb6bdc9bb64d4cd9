#pragma once
// TPDFEngine: page-level read access to one PDF file for the PDF attachment view:
// page count, page sizes and page images. One engine may serve several threads:
// every call into its toolkit holds the engine's lock.
#include <memory>
#include <mutex>

#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

struct TPDFPageInfo {
  double Width = 0;
  double Height = 0;
};

class TPDFEngine {
public:
  enum TPDFMode { pdmDirect, pdmLoad, pdmError };

  // Opens the file read-only by handle, else loads it; neither gives pdmError.
  // Never raises for an unreadable file.
  explicit TPDFEngine(const String& fileName);
  // The same over a toolkit the engine takes over.
  TPDFEngine(const String& fileName, std::unique_ptr<TxPDF> pdf);

  TPDFMode Mode() const { return FMode; }
  // Why the file did not open (TxPDF's LastErrorCode, pdfErrPassword for a
  // password it needs); 0 when it opened.
  int LastErrorCode() const { return FOpenError; }
  // Asked of the toolkit once, then kept.
  int PageCount();
  // Width and height in points; 0 for a page that is not there.
  TPDFPageInfo GetPageInfo(int pageNumber);
  // The page (from 1) as a PNG at dpi into target; nothing in pdmError.
  void RenderMetafile(int pageNumber, double dpi, TStream& target);

private:
  String FFileName;
  std::unique_ptr<TxPDF> FPDF;
  TPDFMode FMode = pdmError;
  int FPDFHandle = 0;
  int FOriginalID = 0;
  int FPageCount = -1;
  int FOpenError = 0;
  std::mutex FPDFLock;
};

}  // namespace qvx
