#pragma once
// TIEQuantizer: reduces an image's colours to a palette of at most 256 entries
// and answers, colour by colour, the palette index that stands for it: the
// exact colours when there are few enough, a gray ramp for gray images, the
// image's own palette, or a reducer (a self-organising network or a box split
// of a 5-bit-per-channel histogram).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;

class TIEQuantizer {
public:
  // Builds up to NCol entries into ColorMap (which holds at least NCol) and
  // prepares the lookup. SrcBitmap must outlive the quantizer.
  TIEQuantizer(TIEBitmap& SrcBitmap, TRGB* ColorMap, int NCol);
  ~TIEQuantizer();
  TIEQuantizer(const TIEQuantizer&) = delete;
  TIEQuantizer& operator=(const TIEQuantizer&) = delete;

  int GetRGBIndex(TRGB cl) const;

  // 0 network, 1 box split, -1 no reducer.
  int Method() const { return FMethod; }
  bool ExactColors() const { return FExact != nullptr; }
  // The picture is gray: the palette is a gray ramp and indexes are levels.
  bool GrayScale() const { return FGrayScale; }
  // One pixel in so many is sampled by the network.
  static int SamplingFactor(std::int64_t Pixels, int Quality);

  struct TNetwork;
  struct TBoxSplit;

private:
  bool CollectExactColors(TRGB* ColorMap);

  TIEBitmap& FSrcBmp;
  int FNCol;
  int FMethod = -1;
  bool FGrayScale = false;
  // Colour (as 0x00RRGGBB) to its index, in order of first appearance: a
  // hash keeps the scan linear in the pixels.
  std::unique_ptr<std::unordered_map<std::uint32_t, int>> FExact;
  std::unique_ptr<TNetwork> FNetwork;
  std::unique_ptr<TBoxSplit> FBoxes;
};

}  // namespace imaging
