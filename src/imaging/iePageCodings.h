#pragma once
// What the PostScript and the image PDF writers share: the picture of a page
// as 1-bit or colour rows, its fit on the paper, and the codings both use
// (run-length, ASCII85, the whole picture as fax, LZW or JPEG data).
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// The picture a page shows: ie1g and ie24RGB as they are, any other format
// as an ie24RGB copy. Refused (null Bitmap) when empty or above the canvas
// limit, before anything is coded.
class TIEPageImage {
public:
  TIEPageImage(TIEBitmap& Source, bool ForceColour);
  ~TIEPageImage();
  TIEPageImage(const TIEPageImage&) = delete;
  TIEPageImage& operator=(const TIEPageImage&) = delete;

  TIEBitmap* Bitmap() const { return fBitmap; }
  bool OneBit() const;
  // Row Y, top first: (w + 7) div 8 bytes (1 = white) or w * 3 bytes red first.
  const std::uint8_t* Row(int Y);

private:
  TIEBitmap* fBitmap = nullptr;
  std::unique_ptr<TIEBitmap> fCopy;
  std::string fRGB;
};

// The picture fitted into a P x Q paper keeping its proportions: W x H, each
// at least 1 (integer arithmetic, so a side that fits exactly stays exact).
struct TPageFit {
  std::int64_t W = 1, H = 1;
};
TPageFit FitOnPaper(int ImageWidth, int ImageHeight, std::int64_t PaperWidth, std::int64_t PaperHeight);

// RunLengthDecode data of the bytes with its end mark (128): a repeat run
// where at least two equal bytes follow (at most 128), else a literal run of
// up to 128 bytes ending before a byte equal to its successor.
void RunLengthEncode(const std::uint8_t* Data, std::size_t Length, std::string& Out);
// ASCII85 data of the bytes, "z" for four zero bytes, a line break (CR LF)
// once a line holds more than 74 characters, ended by "~>" and CR LF.
// Answers the characters of the coded data, without line breaks and end mark.
std::int64_t ASCII85Encode(const std::uint8_t* Data, std::size_t Length, std::string& Out);

// The whole 1-bit picture as CCITT data, every row through the Group 4 or the
// Group 3 two-dimensional row coder. False when asked to stop.
enum class TFaxKind { G4, G3TwoD };
bool FaxEncodeImage(TIEPageImage& Image, TFaxKind Kind, std::string& Out, TProgressRec& Progress);
// The rows joined (top first), for the run-length and uncompressed forms.
bool JoinRows(TIEPageImage& Image, std::string& Out, TProgressRec& Progress);
// Every row through the parameters' TIFF LZW coder, then the flushing call.
bool LZWEncodeImage(TIEPageImage& Image, const TIOParams& IOParams, std::string& Out, TProgressRec& Progress);
// The picture as a JPEG stream by the JPEG writer with the parameters.
bool JPEGEncodeImage(TIEPageImage& Image, TIOParams& IOParams, std::string& Out, TProgressRec& Progress);

}  // namespace imaging
