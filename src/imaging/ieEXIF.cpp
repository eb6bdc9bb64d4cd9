#include "imaging/ieEXIF.h"

#include <algorithm>
#include <memory>
#include <string>

#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieInflate.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieMask.h"
#include "imaging/ieOrientation.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieTIFFWrite.h"

namespace imaging {

std::string SaveEXIFToBuffer(TIOParams& Params, bool WriteExifHeader)
{
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream;
  TIFFWriteStream(stream, false, nullptr, progress, Params);
  const std::string header = WriteExifHeader ? std::string("Exif\0\0", 6) : std::string();
  std::string block = header + stream.Data();
  if (Params.EXIF_Bitmap && !Params.EXIF_Bitmap->IsEmpty()) {
    TIEBitmap thumbnail(*Params.EXIF_Bitmap);
    TIOParams thumbnailParams;
    thumbnailParams.SetImageIndex(1);
    thumbnailParams.TIFF_Compression = ioTIFF_OLDJPEG;
    stream.SetPosition(0);
    TIFFWriteStream(stream, true, &thumbnail, progress, thumbnailParams);
    std::string withThumbnail = header + stream.Data();
    if (!WriteExifHeader || withThumbnail.size() <= kMaxAPP1Data) block = std::move(withThumbnail);
  }
  return block;
}

bool LoadEXIFFromBuffer(const std::uint8_t* Buffer, std::size_t BufferLength, TIOParams& Params, bool HasExifHeader)
{
  if (HasExifHeader && (BufferLength < 5 || !IsExifBlock(Buffer, 5))) return false;
  const std::size_t skip = HasExifHeader ? std::min<std::size_t>(6, BufferLength) : 0;
  TIOParams temp(Params.ImgKitIO());
  temp.TIFF_EnableAdjustOrientation = false;  // the thumbnail is turned once, below
  qvx::TMemoryStream stream(std::string(reinterpret_cast<const char*>(Buffer) + skip, BufferLength - skip));
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  std::unique_ptr<TIEMask> noAlpha;
  int pages = 0;
  // The directories' values are bounded by the block; a hostile thumbnail
  // strip that fails to inflate only loses the thumbnail.
  TIFFReadStream(nullptr, stream, pages, temp, progress, true, noAlpha, false, true, false, true);
  AssignEXIF(temp, Params, false);
  Params.EXIF_HasEXIFData = true;

  auto thumb = std::make_shared<TIEBitmap>();
  temp.SetImageIndex(1);
  stream.SetPosition(0);
  aborting = false;
  try {
    TIFFReadStream(thumb.get(), stream, pages, temp, progress, false, noAlpha, false, true, true, true);
  } catch (const EZDecompressionError&) {
    aborting = true;
  }
  if (aborting) thumb->FreeImage(true);
  if (thumb->Width() > 0 && thumb->Height() > 0) ApplyOrientation(*thumb, Params.TIFF_Orientation());
  Params.EXIF_Bitmap = std::move(thumb);
  return true;
}

}  // namespace imaging
