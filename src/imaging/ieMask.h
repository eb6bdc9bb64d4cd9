#pragma once
// TIEMask: a 1- or 8-bit raster of opacity with the bounding rectangle of its
// set pixels. Codecs collect transparency in one and the image buffer copies
// it to and from its alpha channel; masked copies go through it.
#include <cstdint>
#include <vector>

namespace imaging {

class TIEBitmap;

class TIEMask {
public:
  static constexpr int kEmptyX1 = 2147483647;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitsPerPixel() const { return FBitsPerPixel; }
  std::int64_t Rowlen() const { return FRowlen; }
  // The block, allocated (zero-filled) on first use; rows bottom-up.
  std::uint8_t* Bits();
  bool Allocated() const { return !FBits.empty(); }
  int X1 = kEmptyX1, Y1 = kEmptyX1, X2 = 0, Y2 = 0;
  bool Full() const { return FFull; }
  void SetFull(bool Value) { FFull = Value; }

  // Sizes beyond the canvas limit or bits other than 1 and 8 give an empty
  // mask (all sizes 0): a codec's header never sizes an unbounded block.
  void AllocateBits(int Width, int Height, int BitsPerPixel);
  void FreeBits();
  // Image row Row (row 0 is the top); no range check.
  std::uint8_t* ScanLine(int Row);
  void SetPixel(int x, int y, int Alpha);
  // 0 outside; the byte of an 8-bit mask; for 1 bit the bit's weight (128 ... 1).
  int GetPixel(int x, int y);
  bool IsPointInside(int x, int y);
  void Fill(int Alpha);
  bool IsEmpty() const { return X1 == kEmptyX1; }
  void Resize(int NewWidth, int NewHeight);
  void SyncRect();
  void SyncFull();
  // Copies (1 bit) or blends (8 bits) Source into Dest under the set pixels;
  // a buffer flagged "only mask" holds just the bounding rectangle.
  void CopyIEBitmap(TIEBitmap& Dest, TIEBitmap& Source, bool DstOnlyMask, bool SrcOnlyMask, bool UseAlphaChannel);
  void CopyIEBitmapAlpha(TIEBitmap& Dest, TIEBitmap& Source, bool DstOnlyMask, bool SrcOnlyMask);

private:
  void EmptyRect() { X1 = Y1 = kEmptyX1, X2 = Y2 = 0; }
  void Grow(int x, int y);
  bool IsSet(int x, int y) { return GetPixel(x, y) != 0; }
  // The visited mask area; false when both ranges are empty.
  bool Area(TIEBitmap& Dest, TIEBitmap& Source, bool SrcOnlyMask, int& XE, int& YE) const;

  int FWidth = 0, FHeight = 0, FBitsPerPixel = 0;
  std::int64_t FRowlen = 0;
  std::vector<std::uint8_t> FBits;
  bool FFull = false;
};

// The mask's values into the buffer's alpha channel (made when absent), over
// the part both cover: what the load/save object does after a codec's read.
void CopyMaskToAlphaChannel(TIEMask& Mask, TIEBitmap& Bitmap);

}  // namespace imaging
