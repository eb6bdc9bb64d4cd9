#pragma once
// The one glue to libjpeg-turbo: JPEG data decoded row by row into the
// caller's rows and rows encoded into JPEG data. The engine's codec, the PDF
// writer and the TIFF reader's JPEG pages all go through here.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace imaging {

// The colour space the samples are stored in.
enum class TJPEGSpace { Unknown, Gray, RGB, YCbCr, CMYK, YCCK };
enum class TJPEGDCT { ISlow, IFast, Float };

struct TJPEGMarker {
  int Code = 0;  // 0xFE for COM, 0xE0 to 0xEF for APP0 to APP15
  std::vector<std::uint8_t> Data;
};

struct TJPEGHeader {
  int Width = 0, Height = 0;  // the full picture
  int OutputWidth = 0, OutputHeight = 0;  // at the decoding scale
  int Components = 0;
  TJPEGSpace Space = TJPEGSpace::Unknown;
  bool Progressive = false;
  bool AdobeMarker = false;  // CMYK and YCCK samples are stored inverted
  bool JFIF = false;
  int DensityUnit = 0, XDensity = 0, YDensity = 0;  // the JFIF header's
  // The quality (1 to 100) whose scaling of libjpeg's standard luminance
  // table gives the first component's table; 0 for any other table.
  int Quality = 0;
  // COM and APPn markers in file order, when they were asked for.
  std::vector<TJPEGMarker> Markers;
};

struct TJPEGReadOptions {
  // An abbreviated datastream of tables only, read before the picture (the
  // JPEGTables of a TIFF page); empty for none.
  std::span<const std::uint8_t> Tables;
  int ScaleDenominator = 1;  // 1, 2, 4 or 8
  TJPEGDCT DCT = TJPEGDCT::ISlow;
  bool SaveMarkers = false;
  bool HeaderOnly = false;
  bool RGBOrder = false;  // colour rows red, green, blue (as TIFF pages keep them)
  int MaxRows = -1;  // most rows to decode; negative for all
};

struct TJPEGReadResult {
  TJPEGHeader Header;
  int Rows = 0;  // rows handed to the caller
  int Warnings = 0;  // libjpeg's warnings, the last one's message code
  int LastWarning = 0;
  // Every row asked for was decoded. False when the data ended or broke
  // inside the pixels (the rows before stay decoded) or MaxRows stopped early.
  bool Complete = false;
};

// Called once the header is read and the output size is known, before any
// pixel is decoded; false stops the work (DecodeJPEG then answers false).
using TJPEGStart = std::function<bool(const TJPEGHeader&)>;
// Where row Row goes. Gray pictures give 1 byte a pixel; YCbCr and RGB-stored
// ones 3 (blue, green, red, unless RGBOrder); CMYK and YCCK ones 4 (C, M, Y,
// K as stored).
using TJPEGRowTarget = std::function<std::uint8_t*(int Row)>;

// Bytes a decoded pixel of that colour space takes.
inline int JPEGOutputBytes(TJPEGSpace Space)
{
  return Space == TJPEGSpace::Gray ? 1 : Space == TJPEGSpace::CMYK || Space == TJPEGSpace::YCCK ? 4 : 3;
}

// False when the data hold no JPEG header libjpeg reads, when the picture
// guard refuses the picture (from the header, before Start), when Start
// refuses, or when libjpeg fails before the first row. Otherwise true, with
// the rows decoded counted in Result. Every libjpeg error leaves libjpeg by a
// jump back into this function; progressive data of more than
// kMaxJPEGScans scans are refused.
bool DecodeJPEG(std::span<const std::uint8_t> Data, const TJPEGReadOptions& Options, const TJPEGStart& Start,
                const TJPEGRowTarget& Row, TJPEGReadResult& Result);
// The header alone (with markers when asked); false as DecodeJPEG.
bool ReadJPEGHeader(std::span<const std::uint8_t> Data, const TJPEGReadOptions& Options, TJPEGHeader& Header);

inline constexpr int kMaxJPEGScans = 1000;

// The rows an encoder takes: 1 byte gray, 3 bytes blue, green, red, 4 bytes
// blue, green, red and an ignored byte, or 4 bytes C, M, Y, K.
enum class TJPEGInput { Gray8, BGR24, BGRX32, CMYK32 };
// Chroma sampling of YCbCr output: 2 × 1, 2 × 2, or none.
enum class TJPEGSampling { Medium, High, None };

struct TJPEGWriteOptions {
  int Quality = 75;  // 1 to 100
  // The stored colour space; Unknown lets libjpeg choose from the input
  // (YCbCr for colour, gray for gray, CMYK for CMYK).
  TJPEGSpace Stored = TJPEGSpace::Unknown;
  TJPEGSampling Sampling = TJPEGSampling::High;
  TJPEGDCT DCT = TJPEGDCT::ISlow;
  bool Progressive = false;
  bool OptimalHuffman = false;
  int Smoothing = 0;  // 0 to 100
  // The JFIF density; unit 0 writes libjpeg's 1:1.
  int DensityUnit = 0, XDensity = 1, YDensity = 1;
  // Written after the JFIF header, in order.
  std::vector<TJPEGMarker> Markers;
};

// Where row Row comes from.
using TJPEGRowSource = std::function<const std::uint8_t*(int Row)>;

// False, Out unchanged, when a side is 0 or above 65,500 or libjpeg fails.
bool EncodeJPEG(int Width, int Height, TJPEGInput Input, const TJPEGRowSource& Row, const TJPEGWriteOptions& Options,
                std::vector<std::uint8_t>& Out);

}  // namespace imaging
