#include "html/image/htTIFF.h"

#include <memory>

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

// Pages may share one strip, so a small file can declare many pages at the
// pixel cap: after the first page, pages are decoded only while the pixels
// decoded so far stay below this many per byte of the file. Blank fax pages,
// the most compressed pages met in practice, reach about 8,000.
constexpr std::uint64_t kPixelsPerFileByte = 16384;

// Page Index of the file in Stream into Png, adding its pixels to Pixels;
// false when it cannot be read.
bool PageAsPNG(qvx::TStream& Stream, int Index, TBytes& Png, std::uint64_t& Pixels)
{
  imaging::TIEBitmap page;
  imaging::TIOParams params;
  params.SetImageIndex(Index);
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  int pages = 0;
  Stream.Seek(0, qvx::soBeginning);
  try {
    imaging::TIFFReadStream(&page, Stream, pages, params, progress, false, mask, true, false, false, false);
  } catch (const imaging::EZDecompressionError&) {
    return false;
  }
  // The reader admitted the page by the stream's bytes before it allocated it.
  if (aborting || Index >= pages || page.Width() <= 0 || page.Height() <= 0) return false;
  Pixels += static_cast<std::uint64_t>(page.Width()) * static_cast<std::uint64_t>(page.Height());
  return WritePNG(ToBitmapDataWithMask(page, mask && mask->Allocated() ? mask.get() : nullptr), Png);
}

}  // namespace

bool ReadTIFFPages(qvx::TStream& Data, std::vector<TBytes>& Pages, std::size_t MaxPages)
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
  const int read = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), MaxPages));
  const std::uint64_t budget = static_cast<std::uint64_t>(bytes.size()) * kPixelsPerFileByte;
  std::uint64_t pixels = 0;
  std::vector<TBytes> pages;
  for (int i = 0; i < read && (i == 0 || pixels < budget); ++i) {
    TBytes png;
    if (!PageAsPNG(stream, i, png, pixels)) return false;
    pages.push_back(std::move(png));
  }
  Pages = std::move(pages);
  return true;
}

}  // namespace html
