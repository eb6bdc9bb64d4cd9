#pragma once
// The plain pixel buffer the image decoders fill: raw samples of 1 to 48 bits
// per pixel, brought to one 32-bit ARGB format (bytes blue, green, red, alpha
// in memory) through an optional colour space, with the masks, crops, resizes
// and region operators the decoders need. Rows are stored top row first.
#include <cstdint>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace html {

using qvx::TBytes;

using qvx::Exception;
QVX_DECLARE_EXCEPTION(EHtBitmapDataError, Exception);

// Maps source samples to 32-bit colours; the base is the identity.
class THtColorSpace {
public:
  virtual ~THtColorSpace() = default;
  virtual std::uint32_t ConvertColor(std::uint32_t c) const { return c; }
  // Components in 0..1 to an opaque colour (a in the low byte); d is unused here.
  virtual std::uint32_t ConvertFloat(double a, double b, double c, double d) const;
  virtual int InComponentCount() const { return 3; }
  virtual int OutComponentCount() const { return 3; }
  virtual bool IsIdentity() const { return true; }
  // Converts a whole 8-bit bitmap into 32-bit rows of 4 × width bytes; false
  // when the colour space leaves it to a 256-entry table.
  virtual bool Convert8to32(const std::uint8_t* SourceData, std::uint8_t* DestData, int SourceWidth,
                            int SourceHeight, int SourceStride) const;
};

// One CMYK colour (C in the low byte, K in the top byte) as opaque ARGB, by
// interpolating the colours of the CMYK cube's corners.
std::uint32_t CMYKtoRGBColor(std::uint32_t CMYK);

enum THtPixelOperation { poOr, poAnd, poXor, poNXor, poCopy };

class THtBitmapData {
public:
  THtBitmapData() = default;
  THtBitmapData(int AWidth, int AHeight, int ABits);

  // Bytes per row: whole bytes for AWidth pixels, rounded up to a multiple of 4.
  static int CalcStride(int AWidth, int ABits);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Setting a side recomputes the stride and resizes the data (zero-filled).
  void SetWidth(int AWidth);
  void SetHeight(int AHeight);
  const TBytes& Data() const { return FData; }
  TBytes& Data() { return FData; }
  int PixelBits() const { return FBits; }
  int PixelBytes() const { return FBits / 8; }
  int Stride() const { return FStride; }
  bool IsClear = false;

  // Takes rows of ABits per pixel. The source stride is the length per row, or
  // the packed row length when that is more than 4 bytes a pixel. 48-bit data
  // keeps its three 16-bit samples per pixel.
  void SetData(TBytes AData, int AWidth, int AHeight, int ABits);
  std::uint8_t* GetScanLine(int Index);
  const std::uint8_t* GetScanLine(int Index) const;
  // 1, 8, 24 and 32 bits; outside the bitmap GetPixel gives 0 and SetPixel does nothing.
  std::uint32_t GetPixel(int X, int Y) const;
  void SetPixel(int X, int Y, std::uint32_t Value);
  void Clear(std::uint32_t AColor);

  void Convertto32(const THtColorSpace* AColorSpace = nullptr);
  void BGRtoRGB();
  void CMYKtoRGBA();
  void InvertComponents();
  void FlipVertical();
  void Crop(const qvx::TRect& CropRect);
  void Resize(int NewWidth, int NewHeight);
  void ApplyMask(const THtBitmapData& AMask);
  void Convertto32Mask(const THtBitmapData& AMask);
  void ApplyColorMask(std::uint32_t AColor);
  void ApplyColorRangeMask(std::uint8_t R1, std::uint8_t R2, std::uint8_t G1, std::uint8_t G2, std::uint8_t B1,
                           std::uint8_t B2);
  void ConverttoMask();
  void Combine(const THtBitmapData& ASource, int X, int Y, THtPixelOperation AOperation);
  // Reads a device-independent bitmap (information header, palette, pixels)
  // from the stream's position; AData supplies the pixels when the header has
  // no image size; palette images become ABits (8 or 24) per pixel.
  void LoadfromDIB(qvx::TStream& ST, const TBytes* AData, int ABits, bool AFlip);

private:
  void Reset(int AWidth, int AHeight, int ABits);
  // One byte per pixel from 1, 2 or 4 bits (unscaled values).
  TBytes WidenToBytes() const;
  void Take(THtBitmapData& other);

  int FWidth = 0;
  int FHeight = 0;
  TBytes FData;
  int FBits = 0;
  int FStride = 0;
};

// Blurs the rectangle of 32-bit pixels (rows of RowStride bytes) twice with a
// moving average of 2 × Radius + 1 pixels, across then down, edge pixels
// repeated; the radius is limited to half the clipped rectangle less one.
void BoxBlur(std::uint8_t* Pixels, int Width, int Height, int Radius, const qvx::TRect& Rect, int RowStride);

}  // namespace html
