#include "html/image/htBMP.h"

#include <memory>
#include <string>

#include "html/image/htIEBitmap.h"
#include "imaging/ieBMP.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"

namespace html {

bool ReadBMP(const TBytes& Data, THtBitmapData& Res)
{
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(Data.begin(), Data.end())};
  imaging::BMPReadStream(stream, bitmap, 0, params, progress, false, false, mask, false);
  if (aborting || bitmap.IsEmpty()) return false;
  // Every consumer (PDF images, PNG crops) takes 24 or 32 bits.
  if (bitmap.PixelFormat() != imaging::ie24RGB) bitmap.SetPixelFormat(imaging::ie24RGB);
  Res = ToBitmapDataWithMask(bitmap, mask.get());
  return true;
}

}  // namespace html
