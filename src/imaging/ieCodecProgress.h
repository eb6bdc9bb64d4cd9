#pragma once
// The progress record as the row-by-row codecs use it: the aborting flag set
// and asked, and the percentage of rows done reported when it changes.
#include <algorithm>
#include <cstdint>

#include "imaging/ieFileFormats.h"
#include "imaging/ieLimits.h"
#include "imaging/ieTypes.h"

namespace imaging {

inline void AbortCodec(TProgressRec& Progress)
{
  if (Progress.Aborting) *Progress.Aborting = true;
}

inline bool CodecAborting(const TProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

// The bytes Stream holds from its position on: all a picture's data can be.
inline std::uint64_t DataBytesLeft(qvx::TStream& Stream)
{
  return static_cast<std::uint64_t>(std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0));
}

// The picture guard (AdmitPicture) for a buffer of Width x Height in Format.
inline bool AdmitBitmap(std::int64_t Width, std::int64_t Height, TIEPixelFormat Format, std::uint64_t DataBytes)
{
  return Width > 0 && Height > 0 &&
         AdmitPicture(static_cast<std::uint64_t>(Width), static_cast<std::uint64_t>(Height), DataBytes,
                      IEBitsPerPixel[Format]);
}

class TRowProgress {
public:
  TRowProgress(TProgressRec& Progress, int Rows) : fProgress(Progress), fRows(std::max(Rows, 1)) {}
  // Reports Done rows; false when the caller asked to stop.
  bool Row(int Done)
  {
    const int percent = static_cast<int>(static_cast<std::int64_t>(Done) * 100 / fRows);
    if (percent != fLast && fProgress.fOnProgress) fProgress.fOnProgress(fProgress.Sender, percent);
    fLast = percent;
    return !CodecAborting(fProgress);
  }

private:
  TProgressRec& fProgress;
  int fRows;
  int fLast = -1;
};

}  // namespace imaging
