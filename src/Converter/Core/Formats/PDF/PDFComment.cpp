#include "Converter/Core/Formats/PDF/PDFComment.h"

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

namespace {

int AddImage(TxPDF& pdf, const TCommentImage& image)
{
  if (!image.IsImage()) return 0;
  const StringView name = image.FileName;
  const bool png = name.size() >= 4 && SameTextAscii(name.substr(name.size() - 4), u".png");
  return pdf.AddImageFromFile(image.FileName, png ? 6 : 0);
}

}  // namespace

TPDFComment::TPDFComment(TxPDF& pdf, const TPageTitle& title)
    : FPDF(pdf),
      FTitle(title),
      FHeaderImage(AddImage(pdf, title.Header().Image())),
      FFooterImage(AddImage(pdf, title.Footer().Image()))
{
}

void TPDFComment::PaintImages()
{
  PaintImage(FHeaderImage, FTitle.Header().Image(), true);
  PaintImage(FFooterImage, FTitle.Footer().Image(), false);
}

void TPDFComment::PaintImage(int imageID, const TCommentImage& image, bool header)
{
  if (imageID < 1) return;
  FPDF.SetOrigin(1);
  FPDF.SelectImage(imageID);
  // Sizes in inches; 0 is the image's own size at 96 pixels per inch.
  const double width = image.Size.Width > 0 ? image.Size.Width * 72.0 : FPDF.ImageWidth() * 72.0 / 96;
  const double height = image.Size.Height > 0 ? image.Size.Height * 72.0 : FPDF.ImageHeight() * 72.0 / 96;
  const double top = header ? image.Margins.Y * 72.0 : FPDF.PageHeight() - image.Margins.Y * 72.0 - height;
  double left = image.Margins.X * 72.0;
  if (image.Position == cpCenter) left = (FPDF.PageWidth() - width) / 2;
  if (image.Position == cpRight) left = FPDF.PageWidth() - width - image.Margins.X * 72.0;
  FPDF.DrawImage(left, top, width, height);
}

}  // namespace qvx
