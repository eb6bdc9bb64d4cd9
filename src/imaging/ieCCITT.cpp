#include "imaging/ieCCITT.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>

#include "imaging/ieFileFormats.h"
#include "imaging/ieKitHelpers.h"

namespace imaging {
namespace {

// ---- Code tables (T.4) ----------------------------------------------------

// Terminating codes for runs 0 to 63, then make-up codes for 64 to 1728.
constexpr const char* kWhiteCodes[91] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", "00101001",
    "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011", "01010010",
    "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", "01011001", "01011010", "01011011",
    "01001010", "01001011", "00110010", "00110011", "00110100",
    // make-up 64 ... 1728
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000", "01100111",
    "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110", "011010111",
    "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000",
    "010011011"};

constexpr const char* kBlackCodes[91] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011",
    "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111", "000001101100",
    "000001101101", "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010",
    "000001100110", "000001100111",
    // make-up 64 ... 1728
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100", "000000110101",
    "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100", "0000001001101",
    "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110", "0000001110111",
    "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

// Make-up codes 1792 to 2560, common to both colours.
constexpr const char* kExtendedCodes[13] = {"00000001000",  "00000001100",  "00000001101",  "000000010010",
                                            "000000010011", "000000010100", "000000010101", "000000010110",
                                            "000000010111", "000000011100", "000000011101", "000000011110",
                                            "000000011111"};

constexpr int kRunEOL = -3, kRunSkip = -1;
constexpr int kEntryEOL = 104, kEntryLastEOL = 127, kEntries = 128;
constexpr int kMaxCodeBits = 32;

struct TCode {
  int Length = 0;
  std::uint32_t Bits = 0;  // right-aligned
  int Run = 0;
};

TCode FromText(const char* Text, int Run)
{
  TCode code{0, 0, Run};
  for (const char* c = Text; *c; ++c) code.Bits = code.Bits << 1 | (*c == '1'), ++code.Length;
  return code;
}

// n zero bits followed by a 1.
TCode ZerosThenOne(int Zeros, int Run) { return {Zeros + 1, 1u, Run}; }

// Entries 0-63 terminating, 64-90 make-up, 91-103 extended make-up, 104 EOL,
// 105-107 eight to ten zeros and a 1 (skipped), 108-127 EOL after 1 to 20
// more zeros.
using TCodeTable = std::array<TCode, kEntries>;

TCodeTable MakeTable(const char* const (&Codes)[91])
{
  TCodeTable table;
  for (int i = 0; i < 91; ++i) table[static_cast<std::size_t>(i)] = FromText(Codes[i], i < 64 ? i : (i - 63) * 64);
  for (int i = 0; i < 13; ++i) table[static_cast<std::size_t>(91 + i)] = FromText(kExtendedCodes[i], 1792 + i * 64);
  table[kEntryEOL] = ZerosThenOne(11, kRunEOL);
  for (int i = 0; i < 3; ++i) table[static_cast<std::size_t>(105 + i)] = ZerosThenOne(8 + i, kRunSkip);
  for (int i = 0; i < 20; ++i) table[static_cast<std::size_t>(108 + i)] = ZerosThenOne(12 + i, kRunEOL);
  return table;
}

// A binary tree over code bits, most significant first: a child >= 0 is a
// node, a child < 0 the leaf of entry -(child + 1); 0 below the root means none.
struct TTree {
  std::vector<std::array<std::int16_t, 2>> Nodes{{0, 0}};

  void Add(const TCode& Code, int Entry)
  {
    std::size_t node = 0;
    for (int i = Code.Length - 1; i >= 0; --i) {
      const std::size_t bit = Code.Bits >> i & 1;
      if (i == 0) {
        Nodes[node][bit] = static_cast<std::int16_t>(-(Entry + 1));
      } else {
        if (Nodes[node][bit] == 0) {
          Nodes[node][bit] = static_cast<std::int16_t>(Nodes.size());
          Nodes.push_back({0, 0});
        }
        node = static_cast<std::size_t>(Nodes[node][bit]);
      }
    }
  }
};

struct TColourCodes {
  TCodeTable Table;
  TTree Tree;
};

struct TTables {
  TColourCodes Colour[2];  // 0 white, 1 black
};

const TTables& Tables()
{
  static const TTables tables = [] {
    TTables t;
    t.Colour[0].Table = MakeTable(kWhiteCodes);
    t.Colour[1].Table = MakeTable(kBlackCodes);
    for (TColourCodes& c : t.Colour)
      for (int i = 0; i < kEntries; ++i) c.Tree.Add(c.Table[static_cast<std::size_t>(i)], i);
    return t;
  }();
  return tables;
}

// Two-dimensional mode codes in the order they are matched.
enum TMode { mZeros, mPass, mHorizontal, mVL3, mVL2, mVL1, mV0, mVR1, mVR2, mVR3, mExt2D, mExt1D, mEOL, mModes };
constexpr const char* kModeCodes[mModes] = {"000000000000", "0001", "001",    "0000010",    "000010",
                                            "010",          "1",    "011",    "000011",     "0000011",
                                            "0000001111",   "000000001111", "000000000001"};

const std::array<TCode, mModes>& ModeCodes()
{
  static const std::array<TCode, mModes> codes = [] {
    std::array<TCode, mModes> c;
    for (int i = 0; i < mModes; ++i) c[static_cast<std::size_t>(i)] = FromText(kModeCodes[i], 0);
    return c;
  }();
  return codes;
}

// ---- Bit reading ------------------------------------------------------------

struct TBitSource {
  const std::uint8_t* Data;
  std::size_t Length;
  bool Reverse;

  bool AtEnd(std::int64_t Pos) const { return Pos < 0 || static_cast<std::uint64_t>(Pos) / 8 >= Length; }

  // The 32 bits from Pos, first bit highest; bits past the data are 0.
  std::uint32_t Peek(std::int64_t Pos) const
  {
    const std::size_t at = static_cast<std::size_t>(Pos / 8);
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      std::uint8_t b = at + k < Length ? Data[at + k] : 0;
      if (Reverse) b = ReversedBits(b);
      v = v << 8 | b;
    }
    return static_cast<std::uint32_t>(v >> (8 - Pos % 8));
  }

  int Bit(std::int64_t Pos) const { return AtEnd(Pos) ? 0 : static_cast<int>(Peek(Pos) >> 31); }
};

struct TLookup {
  int Entry;  // -1: invalid
  int Length;
};

// The code of Colour (0 white, 1 black) at Pos; past the data, the last EOL entry.
TLookup LookupRun(const TBitSource& Source, std::int64_t Pos, int Colour)
{
  const TColourCodes& codes = Tables().Colour[Colour];
  if (Source.AtEnd(Pos)) return {kEntryLastEOL, 0};
  const std::uint32_t bits = Source.Peek(Pos);
  std::size_t node = 0;
  for (int depth = 0; depth < kMaxCodeBits; ++depth) {
    const std::int16_t child = codes.Tree.Nodes[node][bits >> (31 - depth) & 1];
    if (child < 0) return {-(child + 1), depth + 1};
    if (child == 0) break;
    node = static_cast<std::size_t>(child);
  }
  return {-1, 0};
}

int RunOf(int Colour, int Entry) { return Tables().Colour[Colour].Table[static_cast<std::size_t>(Entry)].Run; }

TMode LookupMode(const TBitSource& Source, std::int64_t Pos)
{
  const std::uint32_t bits = Source.Peek(Pos);
  const auto& codes = ModeCodes();
  for (int i = 0; i < mModes; ++i) {
    const TCode& c = codes[static_cast<std::size_t>(i)];
    if (bits >> (32 - c.Length) == c.Bits) return static_cast<TMode>(i);
  }
  return mZeros;
}

// ---- Rows -------------------------------------------------------------------

std::size_t RowBytes(int Width) { return (static_cast<std::size_t>(Width) + 7) / 8; }

int PixelBit(const std::uint8_t* Row, std::int64_t X) { return Row[X >> 3] >> (7 - (X & 7)) & 1; }

// The first position from Start whose bit differs from Bit, or Width: whole
// 64-bit words of equal pixels are skipped, then the byte's leading zeros counted.
std::int64_t FindChange(const std::uint8_t* Row, std::int64_t Start, std::int64_t Width, int Bit)
{
  const std::uint8_t flip = Bit ? 0xFF : 0x00;
  std::uint64_t sameWord;
  std::memset(&sameWord, flip, sizeof sameWord);
  std::int64_t x = std::max<std::int64_t>(Start, 0);
  if (x >= Width) return Width;
  auto differing = static_cast<std::uint8_t>((Row[x >> 3] ^ flip) & (0xFF >> (x & 7)));
  x &= ~std::int64_t{7};
  while (differing == 0) {
    x += 8;
    while (x + 64 <= Width) {
      std::uint64_t w;
      std::memcpy(&w, Row + (x >> 3), sizeof w);
      if (w != sameWord) break;
      x += 64;
    }
    if (x >= Width) return Width;
    differing = static_cast<std::uint8_t>(Row[x >> 3] ^ flip);
  }
  return std::min<std::int64_t>(x + std::countl_zero(differing), Width);
}

// Clears (or with Set, sets) Count bits from X, never past Width.
void PaintBits(std::uint8_t* Row, std::int64_t X, std::int64_t Count, std::int64_t Width, bool Set = false)
{
  X = std::max<std::int64_t>(X, 0);
  std::int64_t end = std::min(X + std::max<std::int64_t>(Count, 0), Width);
  auto paintBit = [&](std::int64_t at) {
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (at & 7));
    Row[at >> 3] = Set ? static_cast<std::uint8_t>(Row[at >> 3] | mask) : static_cast<std::uint8_t>(Row[at >> 3] & ~mask);
  };
  while (X < end && (X & 7) != 0) paintBit(X++);
  if (X + 8 <= end) {
    const std::size_t bytes = static_cast<std::size_t>((end - X) / 8);
    std::memset(Row + (X >> 3), Set ? 0xFF : 0x00, bytes);
    X += static_cast<std::int64_t>(bytes) * 8;
  }
  while (X < end) paintBit(X++);
}

void ClearBits(std::uint8_t* Row, std::int64_t X, std::int64_t Count, std::int64_t Width)
{
  PaintBits(Row, X, Count, Width);
}

// Decoder side: the first change right of A0 to the colour opposite to
// A0Bit's on the reference row (A0 before the row: from its start, white
// before it).
std::int64_t FindB1(const std::uint8_t* Reference, std::int64_t A0, int A0Bit, std::int64_t Width)
{
  if (A0 < 0) return FindChange(Reference, 0, Width, A0Bit);
  return FindChange(Reference, FindChange(Reference, A0, Width, A0Bit ^ 1), Width, A0Bit);
}

std::int64_t NextChange(const std::uint8_t* Row, std::int64_t X, std::int64_t Width)
{
  return X >= Width ? Width : FindChange(Row, X, Width, PixelBit(Row, X));
}

// One run of make-up codes and a terminating code; negative after an EOL or
// skipped code or at the data's end.
std::int64_t ReadRun(const TBitSource& Source, std::int64_t& Pos, int Colour)
{
  std::int64_t run = 0;
  for (;;) {
    const TLookup code = LookupRun(Source, Pos, Colour);
    if (code.Entry < 0) return -1;
    Pos += code.Length;
    const int value = RunOf(Colour, code.Entry);
    if (value < 0) return value;
    run += value;
    if (code.Entry < 64) return run;
  }
}

// Uncompressed mode: codes by their leading zeros; the black pixels they give
// are painted. Ends after an exit code, at the data's end or at the width.
void DecodeUncompressed(const TBitSource& Source, std::int64_t& Pos, std::uint8_t* Row, std::int64_t& A0,
                        int& A0Bit, std::int64_t Width)
{
  while (A0 < Width && !Source.AtEnd(Pos)) {
    const std::uint32_t bits = Source.Peek(Pos);
    int zeros = 0;
    while (zeros < 11 && (bits >> (31 - zeros) & 1) == 0) ++zeros;
    if (zeros > 10) return;
    Pos += zeros + 1;
    const std::int64_t at = std::max<std::int64_t>(A0, 0);
    if (zeros < 5) {
      ClearBits(Row, at + zeros, 1, Width);
      A0 = at + zeros + 1;
    } else if (zeros == 5) {
      A0 = at + 5;
    } else {
      A0 = at + zeros - 6;
      A0Bit = Source.Bit(Pos);
      Pos += 1;
      return;
    }
  }
}

// ---- Bit output -------------------------------------------------------------

// Collects codes after the pending bits (first bit highest, as fill order 1),
// then writes the whole bytes and keeps the partial one.
class TBitWriter {
 public:
  TBitWriter(int PendingBits, std::uint8_t PendingByte) : Bits(PendingBits)
  {
    if (Bits > 0) Bytes.push_back(PendingByte);
  }

  void Put(const TCode& Code) { Put(Code.Bits, Code.Length); }

  void Put(std::uint32_t Value, int Length)
  {
    for (int i = Length - 1; i >= 0; --i) {
      if (Bits == 0) Bytes.push_back(0);
      if (Value >> i & 1) Bytes.back() = static_cast<std::uint8_t>(Bytes.back() | 0x80 >> Bits);
      Bits = (Bits + 1) & 7;
    }
  }

  void PadToByte() { Bits = 0; }

  void Flush(qvx::TStream& Stream, int FillOrder, bool& Aborting, int& PendingBits, std::uint8_t& PendingByte)
  {
    const std::size_t whole = Bits == 0 ? Bytes.size() : Bytes.size() - 1;
    PendingBits = Bits;
    PendingByte = Bits == 0 ? 0 : Bytes.back();
    if (FillOrder == 2)
      for (std::size_t i = 0; i < whole; ++i) Bytes[i] = ReversedBits(Bytes[i]);
    SafeStreamWrite(Stream, Aborting, Bytes.data(), whole);
  }

 private:
  std::vector<std::uint8_t> Bytes;
  int Bits;  // used bits of the last byte
};

// Encoder side: bit 1 is black.
void PutRun(TBitWriter& Out, std::int64_t Run, int Colour)
{
  const TCodeTable& table = Tables().Colour[Colour].Table;
  while (Run >= 64) {
    const std::int64_t makeUp = Run <= 2560 ? Run / 64 * 64 : 2560;
    const int entry = makeUp <= 1728 ? 63 + static_cast<int>(makeUp / 64) : 91 + static_cast<int>((makeUp - 1792) / 64);
    Out.Put(table[static_cast<std::size_t>(entry)]);
    Run -= makeUp;
  }
  Out.Put(table[static_cast<std::size_t>(Run)]);
}

void PutOneDRow(TBitWriter& Out, const std::uint8_t* Row, std::int64_t Width)
{
  std::int64_t x = 0;
  int colour = 0;
  while (x < Width) {
    const std::int64_t next = FindChange(Row, x, Width, colour);
    PutRun(Out, next - x, colour);
    x = next;
    colour ^= 1;
  }
  if (Width <= 0) PutRun(Out, 0, 0);
}

void PutTwoDRow(TBitWriter& Out, const std::uint8_t* Row, const std::uint8_t* Reference, std::int64_t Width)
{
  const auto& modes = ModeCodes();
  std::int64_t a0 = 0;
  std::int64_t a1 = FindChange(Row, 0, Width, 0);
  std::int64_t b1 = FindChange(Reference, 0, Width, 0);
  for (;;) {
    const std::int64_t b2 = NextChange(Reference, b1, Width);
    if (b2 < a1) {
      Out.Put(modes[mPass]);
      a0 = b2;
    } else if (a1 - b1 < -3 || a1 - b1 > 3) {
      const std::int64_t a2 = NextChange(Row, a1, Width);
      const int first = (a0 != 0 || a1 != 0) && a0 < Width && PixelBit(Row, a0) ? 1 : 0;
      Out.Put(modes[mHorizontal]);
      PutRun(Out, a1 - a0, first);
      PutRun(Out, a2 - a1, first ^ 1);
      a0 = a2;
    } else {
      Out.Put(modes[static_cast<std::size_t>(mV0 + (a1 - b1))]);
      a0 = a1;
    }
    if (a0 >= Width) return;
    const int bit = PixelBit(Row, a0);
    a1 = FindChange(Row, a0, Width, bit);
    b1 = FindChange(Reference, FindChange(Reference, a0, Width, bit ^ 1), Width, bit);
  }
}

void PutEOL(TBitWriter& Out) { Out.Put(ModeCodes()[mEOL]); }

// Keeps Row as the next reference, made white on the first call.
void KeepReference(TCCITTEncodeState& State, const std::uint8_t* Row, int Width)
{
  State.Reference.assign(Row, Row + RowBytes(Width));
}

void EnsureReference(TCCITTEncodeState& State, int Width)
{
  if (State.Reference.size() != RowBytes(Width)) State.Reference.assign(RowBytes(Width), 0);
}

void EndStrip(TBitWriter& Out, qvx::TStream& Stream, int FillOrder, bool& Aborting, TCCITTEncodeState& State)
{
  Out.PadToByte();
  Out.Flush(Stream, FillOrder, Aborting, State.PendingBits, State.PendingByte);
  State.Reference.clear();
  State.Reference.shrink_to_fit();
}

}  // namespace

void PrepareCCITTTables()
{
  Tables();
  ModeCodes();
}

std::int64_t CCITTDecodeOneD(std::uint8_t* Row, const std::uint8_t* Data, std::size_t DataLength, int FillOrder,
                             std::int64_t BitPos, int Width)
{
  if (Width <= 0) return BitPos;
  std::memset(Row, 0xFF, RowBytes(Width));
  const TBitSource source{Data, DataLength, FillOrder != 1};
  std::int64_t pos = BitPos, start = BitPos, column = 0;
  int colour = 0;
  bool makeUpPending = false;
  while (column < Width || makeUpPending) {
    if (source.AtEnd(pos)) break;  // what the data do not reach stays white
    const TLookup code = LookupRun(source, pos, colour);
    if (code.Entry < 0) {
      ++pos;
      ++start;
      continue;
    }
    const int run = RunOf(colour, code.Entry);
    if (run == kRunEOL) {
      if (pos == start) {
        pos += code.Length;
        start = pos;
        continue;
      }
      if (colour == 1) ClearBits(Row, column, Width - column, Width);
      pos += code.Length;
      break;
    }
    pos += code.Length;
    if (run > 0 && colour == 1) ClearBits(Row, column, run, Width);
    if (run > 0) column += run;
    makeUpPending = code.Entry >= 64;
    if (!makeUpPending) colour ^= 1;
  }
  return pos;
}

std::size_t CCITTDecodeHuffman(std::uint8_t* Row, const std::uint8_t* Data, std::size_t DataLength, int FillOrder,
                               int Width)
{
  const std::int64_t end = CCITTDecodeOneD(Row, Data, DataLength, FillOrder, 0, Width);
  return static_cast<std::size_t>((end + 7) / 8);
}

std::int64_t CCITTDecode(std::uint8_t* Row, const std::uint8_t* Data, std::size_t DataLength, bool EndOfLine,
                         int FillOrder, std::int64_t BitPos, std::uint8_t* Reference, int Width)
{
  if (Width <= 0) return BitPos;
  const std::size_t bytes = RowBytes(Width);
  std::memset(Row, 0xFF, bytes);
  const TBitSource source{Data, DataLength, FillOrder != 1};
  const auto& modes = ModeCodes();
  std::int64_t pos = BitPos, a0 = -1;
  int a0Bit = 1;  // white
  bool started = false;
  while (a0 < Width && !source.AtEnd(pos)) {
    const std::int64_t modeStart = pos;
    TMode mode = LookupMode(source, pos);
    pos += modes[mode].Length;
    if (mode == mZeros && EndOfLine) {
      while (!source.AtEnd(pos) && source.Bit(pos) == 0) ++pos;
      ++pos;
      mode = mEOL;
    }
    if (mode == mEOL) {
      if (!started) {
        const int tag = source.Bit(pos);
        ++pos;
        if (tag == 1) {
          pos = CCITTDecodeOneD(Row, Data, DataLength, FillOrder, pos, Width);
          break;
        }
        continue;
      }
      if (a0Bit == 0) ClearBits(Row, a0, Width - a0, Width);
      pos = modeStart;
      break;
    }
    if (mode == mZeros) continue;
    started = true;
    const std::int64_t b1 = FindB1(Reference, a0, a0Bit, Width);
    const std::int64_t b2 = NextChange(Reference, b1, Width);
    const std::int64_t from = std::max<std::int64_t>(a0, 0);
    switch (mode) {
      case mPass:
        if (a0Bit == 0) ClearBits(Row, from, b2 - from, Width);
        a0 = b2;
        break;
      case mHorizontal: {
        const int colour = a0Bit == 1 ? 0 : 1;  // code colour: 0 white
        const std::int64_t r1 = ReadRun(source, pos, colour);
        if (r1 < 0) break;
        const std::int64_t r2 = ReadRun(source, pos, colour ^ 1);
        if (r2 < 0) break;
        const std::int64_t end1 = std::min(from + r1, static_cast<std::int64_t>(Width));
        const std::int64_t end2 = std::min(end1 + r2, static_cast<std::int64_t>(Width));
        if (colour == 1)
          ClearBits(Row, from, end1 - from, Width);
        else
          ClearBits(Row, end1, end2 - end1, Width);
        a0 = end2;
        break;
      }
      case mExt2D:
      case mExt1D:
        DecodeUncompressed(source, pos, Row, a0, a0Bit, Width);
        break;
      default: {
        const std::int64_t a1 = b1 + (mode - mV0);
        if (a0Bit == 0) ClearBits(Row, from, a1 - from, Width);
        a0 = a1;
        a0Bit ^= 1;
        break;
      }
    }
  }
  std::memcpy(Reference, Row, bytes);
  return pos;
}

void CCITTEncodeHuffman(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting)
{
  TBitWriter out(0, 0);
  PutOneDRow(out, Row, Width);
  out.PadToByte();
  int bits = 0;
  std::uint8_t byte = 0;
  out.Flush(Stream, FillOrder, Aborting, bits, byte);
}

void CCITTEncodeOneD(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                     TCCITTEncodeState& State)
{
  TBitWriter out(State.PendingBits, State.PendingByte);
  if (!Row) {
    EndStrip(out, Stream, FillOrder, Aborting, State);
    return;
  }
  PutOneDRow(out, Row, Width);
  out.Flush(Stream, FillOrder, Aborting, State.PendingBits, State.PendingByte);
}

void CCITTEncodeG3OneD(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                       TCCITTEncodeState& State)
{
  TBitWriter out(State.PendingBits, State.PendingByte);
  PutEOL(out);
  if (!Row) {
    EndStrip(out, Stream, FillOrder, Aborting, State);
    return;
  }
  PutOneDRow(out, Row, Width);
  out.Flush(Stream, FillOrder, Aborting, State.PendingBits, State.PendingByte);
}

void CCITTEncodeG3TwoD(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                       TCCITTEncodeState& State)
{
  TBitWriter out(State.PendingBits, State.PendingByte);
  PutEOL(out);
  if (!Row) {
    EndStrip(out, Stream, FillOrder, Aborting, State);
    return;
  }
  if (State.Reference.empty()) {
    out.Put(1, 1);
    PutOneDRow(out, Row, Width);
  } else {
    EnsureReference(State, Width);
    out.Put(0, 1);
    PutTwoDRow(out, Row, State.Reference.data(), Width);
  }
  KeepReference(State, Row, Width);
  out.Flush(Stream, FillOrder, Aborting, State.PendingBits, State.PendingByte);
}

void CCITTEncodeG4(const std::uint8_t* Row, int Width, qvx::TStream& Stream, int FillOrder, bool& Aborting,
                   TCCITTEncodeState& State)
{
  TBitWriter out(State.PendingBits, State.PendingByte);
  if (!Row) {
    PutEOL(out);
    PutEOL(out);
    EndStrip(out, Stream, FillOrder, Aborting, State);
    return;
  }
  EnsureReference(State, Width);
  PutTwoDRow(out, Row, State.Reference.data(), Width);
  KeepReference(State, Row, Width);
  out.Flush(Stream, FillOrder, Aborting, State.PendingBits, State.PendingByte);
}

}  // namespace imaging
