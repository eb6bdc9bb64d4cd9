#include "html/image/htTIFF.h"

#include <memory>

#include "html/canvas/htImageHeader.h"
#include "html/image/htIEBitmap.h"
#include "html/image/htPNG.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieInflate.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieUnits.h"

namespace html {

namespace {

// Page Index into Png; false when it cannot be read.
bool PageAsPNG(const std::string& Bytes, int Index, TBytes& Png)
{
  imaging::TIEBitmap page;
  imaging::TIOParams params;
  params.SetImageIndex(Index);
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  int pages = 0;
  qvx::TMemoryStream stream{Bytes};
  try {
    imaging::TIFFReadStream(&page, stream, pages, params, progress, false, mask, true, false, false, false);
  } catch (const imaging::EZDecompressionError&) {
    return false;
  }
  if (aborting || Index >= pages || !FitsPixelCap(page.Width(), page.Height()) || page.Width() <= 0) return false;
  return WritePNG(ToBitmapDataWithMask(page, mask && mask->Allocated() ? mask.get() : nullptr), Png);
}

}  // namespace

bool ReadTIFFPages(qvx::TStream& Data, std::vector<TBytes>& Pages)
{
  Pages.clear();
  imaging::EnsureImagingUnits();  // the LZW decoder is the layer's default
  const std::int64_t left = std::max<std::int64_t>(Data.Size() - Data.Position(), 0);
  std::string bytes(static_cast<std::size_t>(left), '\0');
  bytes.resize(Data.Read(bytes.data(), bytes.size()));
  // The page count first, from the parameters alone.
  imaging::TIOParams params;
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  int count = 0;
  qvx::TMemoryStream stream{bytes};
  imaging::TIFFReadStream(nullptr, stream, count, params, progress, true, mask, true, true, false, false);
  if (aborting || count <= 0) return false;
  std::vector<TBytes> pages;
  for (int i = 0; i < count; ++i) {
    TBytes png;
    if (!PageAsPNG(bytes, i, png)) return false;
    pages.push_back(std::move(png));
  }
  Pages = std::move(pages);
  return true;
}

}  // namespace html
