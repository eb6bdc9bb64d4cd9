#pragma once
// TIFF attachments as HTML: one picture per page, each page decoded by the
// image service into PNG bytes.
#include <cstdint>
#include <vector>

#include "import/base/htOfficeDocument.h"

namespace html {

class THtTiffImage : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"THtTiffImage";
  String ClassName() const override { return kClassName; }
  // Pages past this (or past PageLimit, when lower) are not decoded: every
  // page costs a walk of the directory chain and a picture up to the pixel cap.
  static constexpr std::int32_t kMaxPages = 1000;

  // Each page as a PNG picture, in page order.
  std::vector<TBytes> Pages;

  // Nothing is written with Images off or without an image service; raises
  // EHtOfficeException "TIFF file cannot be read" when the service cannot
  // decode the stream.
  bool OpenContainer() override;
  // Page Index's PNG bytes; empty outside the pages.
  TBytes GetImageData(int Index) override;
  String GetStyle() override;
};

using TTiffConverterInt = TOfficeConverterInt<THtTiffImage>;

}  // namespace html
