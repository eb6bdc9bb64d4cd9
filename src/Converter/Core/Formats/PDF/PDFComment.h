#pragma once
// The header and footer images of the page-comment options placed on the
// pages of a PDF the toolkit holds.
#include "Converter/Core/Formats/cmPageTitle.h"

namespace qvx {

class TxPDF;

class TPDFComment {
public:
  // Adds the header and footer images that are enabled and exist to the toolkit.
  TPDFComment(TxPDF& pdf, const TPageTitle& title);
  // Draws them on the toolkit's selected page.
  void PaintImages();

private:
  void PaintImage(int imageID, const TCommentImage& image, bool header);

  TxPDF& FPDF;
  const TPageTitle& FTitle;
  int FHeaderImage = 0;
  int FFooterImage = 0;
};

}  // namespace qvx
