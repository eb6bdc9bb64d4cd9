#include "Converter/Core/Formats/PDF/PDFEngine.h"

namespace qvx {

TPDFEngine::TPDFEngine(const String& fileName) : TPDFEngine(fileName, std::make_unique<TxPDF>()) {}

TPDFEngine::TPDFEngine(const String& fileName, std::unique_ptr<TxPDF> pdf) : FFileName(fileName), FPDF(std::move(pdf))
{
  FPDFHandle = FPDF->DAOpenFileReadOnly(FFileName, u"");
  if (FPDFHandle) {
    FMode = pdmDirect;
  } else if (FPDF->LoadFromFile(FFileName, u"") == 1) {
    FMode = pdmLoad;
    FOriginalID = FPDF->SelectedDocument();
  } else {
    FOpenError = FPDF->LastErrorCode();
  }
}

int TPDFEngine::PageCount()
{
  const std::lock_guard lock(FPDFLock);
  if (FPageCount < 0) {
    switch (FMode) {
      case pdmDirect: FPageCount = FPDF->DAGetPageCount(FPDFHandle); break;
      case pdmLoad: FPageCount = FPDF->PageCount(); break;
      case pdmError: FPageCount = 0; break;
    }
  }
  return FPageCount;
}

TPDFPageInfo TPDFEngine::GetPageInfo(int pageNumber)
{
  const std::lock_guard lock(FPDFLock);
  switch (FMode) {
    case pdmDirect: {
      const int ref = FPDF->DAFindPage(FPDFHandle, pageNumber);
      return {FPDF->DAGetPageWidth(FPDFHandle, ref), FPDF->DAGetPageHeight(FPDFHandle, ref)};
    }
    case pdmLoad:
      if (!FPDF->SelectPage(pageNumber)) return {};
      return {FPDF->PageWidth(), FPDF->PageHeight()};
    case pdmError: break;
  }
  return {};
}

void TPDFEngine::RenderMetafile(int pageNumber, double dpi, TStream& target)
{
  const std::lock_guard lock(FPDFLock);
  switch (FMode) {
    case pdmDirect:
      FPDF->DARenderPageToStream(FPDFHandle, FPDF->DAFindPage(FPDFHandle, pageNumber), kRenderPageImage, dpi, target);
      break;
    case pdmLoad: FPDF->RenderPageToStream(dpi, pageNumber, kRenderPageImage, target); break;
    case pdmError: break;
  }
}

}  // namespace qvx
