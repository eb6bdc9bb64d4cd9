#pragma once
// QuickDraw pixel maps of a PICT picture: the PixMap (or plain bitmap)
// header, its colour table and its rows, packed or not, turned into a 32-bit
// bitmap. Every size comes from the file, so the reader checks each against
// the bytes left and the pixel cap before it sizes anything.
#include <cstdint>
#include <optional>
#include <vector>

#include "html/fonts/htBitmapData.h"
#include "import/metafile/htPictReader.h"

namespace html {

// How a pixel-map opcode lays out its data.
struct TPictPixMapKind {
  bool BaseAddress = false;  // DirectBits opcodes and pixel patterns
  bool ColorTable = false;   // Bits, PackBits and pattern opcodes
  bool Drawn = false;        // the Bits opcodes; patterns are read only
  bool Region = false;       // the Rgn forms
  bool Packed = false;       // PackBits and DirectBits: rows may be packed
};

struct TPictPixMap {
  TPictRect Bounds;
  TPictRect Source;
  TPictRect Dest;
  // The pixels, 32-bit ARGB; none when not asked for or over the pixel cap.
  std::optional<THtBitmapData> Bitmap;
};

// Reads one pixel map at the reader's position; the reader ends up after its
// data. False when the data runs out before the pixels (the picture ends).
// Decode: build the bitmap, else the rows are only walked over.
bool ReadPictPixMap(TPictReader& Reader, const TPictPixMapKind& Kind, bool Decode, TPictPixMap& Res);

// PackBits over units of UnitSize bytes from Src into Dest; a run that would
// pass the end of Dest is cut there. Answers the bytes written.
std::size_t UnpackBits(const std::uint8_t* Src, std::size_t SrcSize, int UnitSize, std::uint8_t* Dest,
                       std::size_t DestSize);

}  // namespace html
