/*
 * Encodes bilevel rows with the four CCITT codings and decodes them again, checking exact code
 * bits, damaged or short data, and exchange with libtiff through tiffcp. Row and Page build
 * encoder rows, where 1 is black; the decoders deliver 1 for white, so InvertedRows translates
 * before a comparison. Encode and Decode hide the differences between the codings: Huffman rows
 * are independent and end on a byte, while the others carry a bit position or a TCCITTEncodeState
 * from row to row. Those stateful encoders need a closing call with a null row, which writes what
 * is still pending.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/MiniTiff.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieKitHelpers.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Rounds up to whole bytes: 7 pixels need 1 byte, 300 need 38.
std::size_t RowBytes(int Width) { return (static_cast<std::size_t>(Width) + 7) / 8; }

// The bits of a byte string as '0'/'1' text, first bit highest.
std::string BitText(const TBytes& Bytes)
{
  std::string s;
  for (std::uint8_t b : Bytes)
    for (int i = 7; i >= 0; --i) s += (b >> i & 1) ? '1' : '0';
  return s;
}

TBytes BytesOf(const std::string& Bits)
{
  // Bits missing from the last byte stay 0, so "011110" becomes 0x78.
  TBytes out((Bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < Bits.size(); ++i)
    if (Bits[i] == '1') out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | 0x80 >> (i % 8));
  return out;
}

// An encoder-side row (1 black) of Width pixels, black where Black says.
TBytes Row(int Width, const std::function<bool(int)>& Black)
{
  // Starting from zeros makes unset pixels white and leaves the padding bits past the width at 0.
  TBytes row(RowBytes(Width), 0);
  for (int x = 0; x < Width; ++x)
    if (Black(x)) row[static_cast<std::size_t>(x / 8)] = static_cast<std::uint8_t>(row[x / 8] | 0x80 >> (x % 8));
  return row;
}

// A page with runs of every length class: short, make-up, extended make-up,
// vertical neighbours and isolated pixels, one row differing from the next.
std::vector<TBytes> Page(int Width, int Height)
{
  std::vector<TBytes> rows;
  for (int y = 0; y < Height; ++y)
    rows.push_back(Row(Width, [&](int x) {
      // The first matching rule decides the row, so the order of these tests matters. At width
      // 1728 this rule blackens 5 to 1720, a run of 1,716 pixels; at width 7 no x satisfies it and
      // the row is white.
      if (y % 17 == 3) return x >= 5 && x < Width - 7;             // long black run
      if (y % 11 == 0) return false;                               // all white
      // The column moves 3 to the right with each row, so the changes of colour lie close to those
      // of the row above, which is what the two-dimensional codes depend on.
      if (x % 97 == (y * 3) % 97) return true;                     // isolated pixels drifting
      // Row 1 alternates 2 black and 8 white pixels. The block starts at 301 and is 29 + y pixels
      // wide, so its right edge moves by one in neighbouring rows.
      return (x / (1 + y % 9)) % 5 == 0 || (x > 300 && x < 330 + y);  // short runs and a growing block
    }));
  return rows;
}

// The decoder side's form of an encoder row: bits inverted within the width.
TBytes Inverted(const TBytes& Row, int Width)
{
  TBytes out(Row);
  for (auto& b : out) b = static_cast<std::uint8_t>(~b);
  // Padding bits must be 1, as the decoders leave them. At width 300 the last byte holds 4 pixels,
  // so its low 4 bits are set whatever the input held there.
  if (Width % 8) out.back() = static_cast<std::uint8_t>(out.back() | (0xFF >> (Width % 8)));
  return out;
}

enum class TCoding { Huffman, OneD, G3TwoD, G4 };

TBytes Encode(TCoding Coding, const std::vector<TBytes>& Rows, int Width, int FillOrder = 1)
{
  qvx::TMemoryStream out;
  bool aborting = false;
  TCCITTEncodeState state;
  // The state object is passed on from row to row, as the two-dimensional codings describe a row
  // by its differences from the previous one.
  for (const TBytes& row : Rows) switch (Coding) {
      case TCoding::Huffman: CCITTEncodeHuffman(row.data(), Width, out, FillOrder, aborting); break;
      case TCoding::OneD: CCITTEncodeOneD(row.data(), Width, out, FillOrder, aborting, state); break;
      case TCoding::G3TwoD: CCITTEncodeG3TwoD(row.data(), Width, out, FillOrder, aborting, state); break;
      case TCoding::G4: CCITTEncodeG4(row.data(), Width, out, FillOrder, aborting, state); break;
    }
  // The null row ends the data and flushes the pending bits. Huffman has no such call because it
  // keeps no state between rows.
  if (Coding == TCoding::OneD) CCITTEncodeOneD(nullptr, 0, out, FillOrder, aborting, state);
  if (Coding == TCoding::G3TwoD) CCITTEncodeG3TwoD(nullptr, 0, out, FillOrder, aborting, state);
  if (Coding == TCoding::G4) CCITTEncodeG4(nullptr, 0, out, FillOrder, aborting, state);
  EXPECT_FALSE(aborting);
  // The closing call must also clear the reference row, or a following page encoded with the same
  // state would start from the last row of this one.
  EXPECT_TRUE(state.Reference.empty());
  return TBytes(out.Data().begin(), out.Data().end());
}

// Decoded rows (1 white); the data are copied to a block of their exact size.
std::vector<TBytes> Decode(TCoding Coding, const TBytes& Data, int Width, int Rows, int FillOrder = 1)
{
  const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[Data.size() + 1]);
  std::copy(Data.begin(), Data.end(), data.get());
  std::vector<TBytes> rows;
  // The first row has no predecessor and is coded against an all-white line, which is 0xFF on the
  // decoder's side. CCITTDecode then stores each decoded row here for the next.
  TBytes reference(RowBytes(Width), 0xFF);
  // Counted in bits, because rows of these codings may begin in the middle of a byte. The Huffman
  // decoder returns the bytes it used, counted separately below.
  std::int64_t pos = 0;
  std::size_t byte = 0;
  for (int r = 0; r < Rows; ++r) {
    TBytes row(RowBytes(Width));
    switch (Coding) {
      case TCoding::Huffman:
        // The min keeps the remaining length from wrapping round as an unsigned number once the
        // offset has passed the end; with 10 bytes and offset 12 it gives 0.
        byte += CCITTDecodeHuffman(row.data(), data.get() + byte, Data.size() - std::min(byte, Data.size()), FillOrder, Width);
        break;
      case TCoding::OneD: pos = CCITTDecodeOneD(row.data(), data.get(), Data.size(), FillOrder, pos, Width); break;
      case TCoding::G3TwoD:
        pos = CCITTDecode(row.data(), data.get(), Data.size(), true, FillOrder, pos, reference.data(), Width);
        break;
      case TCoding::G4:
        pos = CCITTDecode(row.data(), data.get(), Data.size(), false, FillOrder, pos, reference.data(), Width);
        break;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<TBytes> InvertedRows(const std::vector<TBytes>& Rows, int Width)
{
  std::vector<TBytes> out;
  for (const TBytes& r : Rows) out.push_back(Inverted(r, Width));
  return out;
}

// ---- One-dimensional codes ----------------------------------------------------

struct TOneDCase {
  const char* Name;
  int Width;
  std::function<bool(int)> Black;
  // Just the beginning is compared, so a case need not spell out the remaining codes or the
  // padding.
  std::string Prefix;  // the code bits the row starts with
};

TEST(CCITTEncode, OneDimensionalRunsUseTheTableCodes)
{
  const TOneDCase cases[] = {
      // white make-up 1728, white terminating 0
      {"all white 1728", 1728, [](int) { return false; }, "010011011" "00110101"},
      // make-up 2560 (extended), terminating 40, then black 400 (make-up 384, terminating 16)
      {"2600 white of 3000", 3000, [](int x) { return x >= 2600; },
       "000000011111" "00101001" "000000110100" "0000010111"},
      // a row starting black begins with white 0; then black 3
      {"starts black", 16, [](int x) { return x < 3; }, "00110101" "10"},
  };
  for (const auto& c : cases) {
    const TBytes coded = Encode(TCoding::Huffman, {Row(c.Width, c.Black)}, c.Width);
    // A make-up code is followed by a terminating code even when nothing remains, so 1728 white
    // pixels end with the code for white 0. The 2600 white pixels split into 2560 + 40, the 400
    // black ones into 384 + 16.
    EXPECT_EQ(BitText(coded).substr(0, c.Prefix.size()), c.Prefix) << c.Name;
  }
}

TEST(CCITTEncode, AllWhiteGroup4RowAgainstWhiteIsTheSingleBitOne)
{
  qvx::TMemoryStream out;
  bool aborting = false;
  TCCITTEncodeState state;
  const TBytes white(RowBytes(1728), 0);
  CCITTEncodeG4(white.data(), 1728, out, 1, aborting, state);
  // One bit does not fill a byte, so nothing reaches the stream yet; the bit waits at the top of
  // PendingByte, which is therefore 0x80.
  EXPECT_EQ(out.Data().size(), 0u);
  EXPECT_EQ(state.PendingBits, 1);
  EXPECT_EQ(state.PendingByte, 0x80);
}

TEST(CCITTEncode, FinalGroup4CallWritesTwoEOLsAndPads)
{
  qvx::TMemoryStream out;
  bool aborting = false;
  TCCITTEncodeState state;
  const TBytes white(RowBytes(100), 0);
  for (int i = 0; i < 5; ++i) CCITTEncodeG4(white.data(), 100, out, 1, aborting, state);
  // Each white row adds one bit, and the five together still do not fill a byte.
  ASSERT_EQ(state.PendingBits, 5);
  CCITTEncodeG4(nullptr, 0, out, 1, aborting, state);
  // Five row bits and two 12-bit codes make 29, so three zero bits complete the fourth byte.
  EXPECT_EQ(BitText(TBytes(out.Data().begin(), out.Data().end())),
            "11111" "000000000001" "000000000001" "000");
  EXPECT_EQ(state.PendingBits, 0);
  EXPECT_TRUE(state.Reference.empty());
}

TEST(CCITTEncode, GroupThreeTwoDStartsWithEOLAndTagOne)
{
  const auto rows = Page(64, 3);
  const std::string bits = BitText(Encode(TCoding::G3TwoD, rows, 64));
  // The tag bit after the EOL tells the decoder how the row is coded: 1 for one-dimensional, which
  // the first row has to be as there is no earlier row to refer to, and 0 for two-dimensional.
  EXPECT_EQ(bits.substr(0, 13), "000000000001" "1");
  // the second row: EOL and tag 0
  EXPECT_NE(bits.find("000000000001" "0", 13), std::string::npos);
}

TEST(CCITTEncode, FillOrderTwoIsFillOrderOneWithEveryByteReversed)
{
  const auto rows = Page(300, 20);
  for (TCoding coding : {TCoding::Huffman, TCoding::OneD, TCoding::G3TwoD, TCoding::G4}) {
    TBytes one = Encode(coding, rows, 300, 1);
    const TBytes two = Encode(coding, rows, 300, 2);
    // Only the order within a byte changes, 0x01 becoming 0x80; the sequence of bytes stays the
    // same.
    for (auto& b : one) b = ReversedBits(b);
    EXPECT_EQ(two, one);
  }
}

TEST(CCITTEncode, ShortWriteSetsTheAbortingFlag)
{
  struct TFull : qvx::TMemoryStream {
    // Reports that no byte was taken, as a full disk would, so the encoder has to notice the short
    // count by itself.
    std::size_t Write(const void*, std::size_t) override { return 0; }
  } full;
  bool aborting = false;
  const TBytes row = Row(100, [](int x) { return x % 3 == 0; });
  CCITTEncodeHuffman(row.data(), 100, full, 1, aborting);
  EXPECT_TRUE(aborting);
}

// ---- Round trips and decoding ------------------------------------------------

TEST(CCITTRoundTrip, EveryCodingDecodesBackToItsRows)
{
  // Widths 1 and 7 fit in a single byte, 64 needs no padding, 300 leaves 4 padding bits, and 2600
  // allows a white row longer than 2560 and so an extended make-up code.
  for (int width : {1, 7, 64, 300, 1728, 2600}) {
    const auto rows = Page(width, 40);
    for (TCoding coding : {TCoding::Huffman, TCoding::OneD, TCoding::G3TwoD, TCoding::G4})
      for (int fillOrder : {1, 2}) {
        const TBytes coded = Encode(coding, rows, width, fillOrder);
        // Comparing whole pages also shows that the position carried between rows is right, since
        // an error in one row would shift those after it.
        EXPECT_EQ(Decode(coding, coded, width, 40, fillOrder), InvertedRows(rows, width))
            << "width " << width << " coding " << static_cast<int>(coding) << " fill order " << fillOrder;
      }
  }
}

TEST(CCITTDecode, RunPastTheWidthPaintsOnlyToTheRowEnd)
{
  // white 0, black 20 on a row of 10: the bits past the width stay 1
  const TBytes data = BytesOf("00110101" "00001101000");
  TBytes row(2);
  CCITTDecodeOneD(row.data(), data.data(), data.size(), 1, 0, 10);
  // Ten black pixels clear the first byte and the top two bits of the second, leaving 00111111 =
  // 0x3F.
  EXPECT_EQ(row, (TBytes{0x00, 0x3F}));
}

TEST(CCITTDecode, DataThatEndEarlyLeaveTheRestWhite)
{
  // white 2, black 3, then the data end
  const TBytes data = BytesOf("0111" "10");
  TBytes row(2);
  CCITTDecodeOneD(row.data(), data.data(), data.size(), 1, 0, 16);
  // White 2, black 3 and white up to the end give 11000111 = 0xC7 and then 0xFF.
  EXPECT_EQ(row, (TBytes{0xC7, 0xFF}));

  TBytes reference(2, 0xFF);
  const TBytes g4 = BytesOf("001" "0111" "10");  // horizontal white 2, black 3
  CCITTDecode(row.data(), g4.data(), g4.size(), false, 1, 0, reference.data(), 16);
  EXPECT_EQ(row, (TBytes{0xC7, 0xFF}));
  // The reference has been replaced by the row just decoded, ready for a following row.
  EXPECT_EQ(reference, row);

  // With no data the row becomes white even though the reference still contains black pixels, so
  // the rest of a row is not copied from the line above.
  CCITTDecode(row.data(), nullptr, 0, false, 1, 0, reference.data(), 16);
  EXPECT_EQ(row, (TBytes{0xFF, 0xFF}));
}

TEST(CCITTDecode, GarbageStaysInsideTheDataAndTheRow)
{
  // Every byte value repeated, in short blocks of exact size (the sanitizer
  // sees any read past them); each decoder must return within the data.
  for (int seed = 0; seed < 256; ++seed) {
    // Lengths run from 1 to 7 bytes, so codes are cut off at many different points.
    const std::size_t length = 1 + static_cast<std::size_t>(seed % 7);
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[length]);
    // Since 37 is odd, the 256 seeds give the first byte each possible value once.
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(seed * 37 + i * 101);
    for (int width : {1, 13, 200}) {
      TBytes row(RowBytes(width)), reference(RowBytes(width), 0xFF);
      // The returned position may pass the end of the data, but by no more than 32 bits; a larger
      // value would mean that the decoder kept consuming bits that do not exist.
      EXPECT_LE(CCITTDecodeOneD(row.data(), data.get(), length, 2, 0, width), static_cast<std::int64_t>(length * 8 + 32));
      // Odd seeds take the Group 3 branch and even seeds the Group 4 branch.
      EXPECT_LE(CCITTDecode(row.data(), data.get(), length, seed & 1, 1, 0, reference.data(), width),
                static_cast<std::int64_t>(length * 8 + 32));
    }
  }
}

// ---- Against libtiff ------------------------------------------------------------

class CCITTWithLibtiff : public qvx::testing::TTempFolderTest {};

TBytes Joined(const std::vector<TBytes>& Rows)
{
  // Rows follow one another without padding between them, the layout of an uncompressed strip, so
  // the result can be written to a file or compared with one.
  TBytes out;
  for (const TBytes& r : Rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

TEST_F(CCITTWithLibtiff, FaxStripsDecodeBothWays)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/tiffcp"), "tiffcp (libtiff-tools)");
  using qvx::testing::Quoted;
  using qvx::testing::RunTool;
  constexpr int kWidth = 1728, kHeight = 60;
  const auto rows = Page(kWidth, kHeight);
  // WhiteIsZero: the file's bits are the encoder's (1 black).
  testing::SaveBytes(PathOf("plain.tif"), testing::WriteMiniTiff({kWidth, kHeight, 1, 1, 0, {}, Joined(rows)}));

  struct TTheirs {
    const char* Option;
    TCoding Coding;
  };
  for (const TTheirs& t : {TTheirs{"g3", TCoding::OneD}, TTheirs{"g3:2d", TCoding::G3TwoD}, TTheirs{"g4", TCoding::G4},
                           TTheirs{"g3:2d:fill", TCoding::G3TwoD}}) {
    // A strip height of 10000 rows is far above the 60 of the page, so the whole image lands in
    // one strip, the unit that MiniTiffStrip returns.
    ASSERT_EQ(RunTool("/usr/bin/tiffcp -c " + std::string(t.Option) + " -r 10000 " + Quoted(PathOf("plain.tif")) + " " +
                      Quoted(PathOf("theirs.tif")))
                  .ExitCode,
              0);
    const TBytes file = testing::LoadBytes(PathOf("theirs.tif"));
    // Takes the fill order from tag 266 of the file instead of assuming one, as the choice was
    // left to tiffcp.
    EXPECT_EQ(Decode(t.Coding, testing::MiniTiffStrip(file), kWidth, kHeight, static_cast<int>(testing::MiniTiffTag(file, 266, 1))),
              InvertedRows(rows, kWidth))
        << t.Option;
  }

  struct TOurs {
    TCoding Coding;
    int Compression;
    std::vector<std::pair<int, std::uint32_t>> Tags;
  };
  for (const TOurs& o : {TOurs{TCoding::Huffman, 2, {}}, TOurs{TCoding::G3TwoD, 3, {{292, 1}}}, TOurs{TCoding::G4, 4, {}}})
    for (int fillOrder : {1, 2}) {
      auto tags = o.Tags;
      // Put in front because a TIFF directory lists its tags in ascending order, and 266 comes
      // before 292.
      tags.insert(tags.begin(), {266, static_cast<std::uint32_t>(fillOrder)});
      testing::SaveBytes(PathOf("ours.tif"), testing::WriteMiniTiff({kWidth, kHeight, 1, o.Compression, 0, tags,
                                                                      Encode(o.Coding, rows, kWidth, fillOrder)}));
      // Asks for uncompressed output with a fixed bit order, so the result is comparable for both
      // fill orders of the input.
      ASSERT_EQ(RunTool("/usr/bin/tiffcp -c none -f msb2lsb -r 10000 " + Quoted(PathOf("ours.tif")) + " " +
                        Quoted(PathOf("back.tif")) + " 2>&1")
                    .ExitCode,
                0);
      // Compared without inversion: the file was written with 1 as black, the same meaning as in
      // the encoder's rows.
      EXPECT_EQ(testing::MiniTiffStrip(testing::LoadBytes(PathOf("back.tif"))), Joined(rows))
          << "compression " << o.Compression << " fill order " << fillOrder;
    }
}

}  // namespace
}  // namespace imaging
