#pragma once
// The state of reading one TIFF page and the decoding of its pixel data:
// strips (chunky and planar) and chunky tiles in compressions 1, 2, 3, 4, 5,
// 6, 7 (JPEG, through imaging's libjpeg glue), 8, 32946 and 32773, the predictor, and the sample conversions into the
// buffer the reader allocated. Used by the TIFF reader only.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ieFileFormats.h"
#include "imaging/ieSettings.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParams;

struct TTIFFReaderContext {
  int ImageWidth = 0, ImageHeight = 0;
  int SamplesPerPixel = 1, BitsPerSample = 1;
  int RowsPerStrip = 0;
  int TileWidth = -1, TileLength = -1;
  int PhotometricInterpretation = 2, PlanarConfiguration = 1, Orientation = 1, Compression = 1;
  int SampleFormat = 1;
  std::vector<std::int64_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
  std::vector<TRGB> ColorMap;
  // The tables JPEG strips and tiles share (JPEGTables); empty when each holds its own.
  std::vector<std::uint8_t> JPEGTables;
  int Predictor = 1;
  int T4Options = 0;
  int FillOrder = 1;
  std::string Software;
  int YCbCrSubSampling[2] = {2, 2};
  TTIFFLZWDecompFunc LZWDecompFunc = nullptr;
  bool LittleEndian = true;
  TIOParams* RefParams = nullptr;
  TIEMask* AlphaChannel = nullptr;
  bool IgnoreAlpha = false;
  int ExtraSamples = 0;
  std::vector<int> ExtraSamplesVal;  // at most 10
  TIETIFFIFDReader MainIFD;
};

// Each reports failure through the progress record's aborting flag.
// The bytes at the directory base + Offset: Count of them, or up to the
// stream's end when Count is 0 or more than the stream holds, charged to the
// thread's work budget. Readers of rows take what is missing as zero, so
// nothing is padded.
std::vector<std::uint8_t> TIFFReadBlock(const TTIFFReaderContext& C, std::int64_t Offset, std::int64_t Count);
void TIFFDecodeStrips(TTIFFReaderContext& Context, TIEBitmap& Bitmap, TProgressRec& Progress);
void TIFFDecodeTiles(TTIFFReaderContext& Context, TIEBitmap& Bitmap, TProgressRec& Progress, int OnlyTile);

// Horizontal differencing undone in place over Count pixels of Row.
void TIFFUndoPredictor(const TTIFFReaderContext& Context, std::uint8_t* Row, int Count, bool PerPlane);

}  // namespace imaging
