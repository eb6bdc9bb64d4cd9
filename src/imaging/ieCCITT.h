#pragma once
// The CCITT fax row codec (T.4 Group 3 one- and two-dimensional, T.6 Group 4)
// shared by the TIFF coders and the PostScript and image-PDF writers.
//
// Rows are packed 1 bit per pixel, first pixel in the high bit. The two sides
// use opposite values: decoded rows and decoder reference rows have 1 for
// white, encoder input and its reference rows 1 for black. FillOrder 2 puts
// the first code bit of a byte in its low bit; decoders read any value other
// than 1 as 2, encoders write any value other than 2 as 1.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/xStreams.h"

namespace imaging {

// Builds the decoding trees; the image layer's start-up calls it, and the
// decoders build them on first use otherwise.
void PrepareCCITTTables();

// Decoders never fail: invalid codes are passed over bit by bit, the data's
// end reads as an end of line, runs are cut at Width and missing pixels stay
// white. Row holds ceil(Width / 8) bytes; bit positions count from Data's start.

// One row of one-dimensional code from BitPos; answers the position after it.
std::int64_t CCITTDecodeOneD(std::uint8_t* Row, const std::uint8_t* Data, std::size_t DataLength, int FillOrder,
                             std::int64_t BitPos, int Width);
// A row of modified Huffman code from bit 0 (TIFF compression 2); answers the
// bytes it used.
std::size_t CCITTDecodeHuffman(std::uint8_t* Row, const std::uint8_t* Data, std::size_t DataLength, int FillOrder,
                               int Width);
// One row of two-dimensional code (Group 4, or Group 3 with T4Options bit 0)
// against Reference, which must be all white (all 1 bits) before a strip's
// first row and holds the decoded row on return. EndOfLine: the data carry
// end-of-line codes (Group 3). Answers the position after the row.
std::int64_t CCITTDecode(std::uint8_t* Row, const std::uint8_t* Data, std::size_t DataLength, bool EndOfLine,
                         int FillOrder, std::int64_t BitPos, std::uint8_t* Reference, int Width);

// What an encoder keeps between the calls of one strip or image: the pending
// bits of the last partial byte and, for the two-dimensional coders, the
// reference row (made by the first call, freed by the final call).
struct TCCITTEncodeState {
  int PendingBits = 0;
  std::uint8_t PendingByte = 0;
  std::vector<std::uint8_t> Reference;
};

// Encoders write whole bytes through the safe stream write; a short write sets
// Aborting. The final call of a strip passes a null Row.

// One row of one-dimensional code, padded to a whole byte (TIFF compression 2).
void CCITTEncodeHuffman(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting);
// One row of one-dimensional code without end of line, appended to the
// pending bits; the final call writes the pending byte.
void CCITTEncodeOneD(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                     TCCITTEncodeState& State);
// Group 3 one-dimensional (TIFF compression 3 without T4Options bit 0):
// every row EOL and one-dimensional code; the final call writes one EOL and pads.
void CCITTEncodeG3OneD(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                       TCCITTEncodeState& State);
// Group 3 two-dimensional with unbounded K: the first row is EOL, tag 1 and
// one-dimensional code, every later row EOL, tag 0 and two-dimensional code
// against the row before. The final call writes one EOL and pads.
void CCITTEncodeG3TwoD(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                       TCCITTEncodeState& State);
// Group 4: every row two-dimensional against the row before (the first against
// white), no end of line; the final call writes the end of the block (two
// EOLs) and pads.
void CCITTEncodeG4(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                   TCCITTEncodeState& State);

}  // namespace imaging
