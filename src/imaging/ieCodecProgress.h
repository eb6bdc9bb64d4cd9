#pragma once
// The progress record as the row-by-row codecs use it: the aborting flag set
// and asked, and the percentage of rows done reported when it changes.
#include <algorithm>
#include <cstdint>

#include "imaging/ieFileFormats.h"

namespace imaging {

inline void AbortCodec(TProgressRec& Progress)
{
  if (Progress.Aborting) *Progress.Aborting = true;
}

inline bool CodecAborting(const TProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }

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
