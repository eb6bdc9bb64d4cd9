#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "PDFTestFiles.h"
#include "imaging/ieCCITT.h"
#include "import/pdf/htPDFCCITT.h"
#include "storage/CDFContainer.h"

namespace html {
namespace {

// Code bits written as text ("0111 011"; blanks ignored), zero-padded to bytes.
RawByteString Bits(const std::string& Text)
{
  RawByteString out;
  int count = 0;
  for (char c : Text) {
    if (c != '0' && c != '1') continue;
    if (count % 8 == 0) out += '\0';
    if (c == '1') out.back() = static_cast<char>(out.back() | 0x80 >> (count % 8));
    ++count;
  }
  return out;
}

TPDFCCITTFaxDecoder Decoder(const std::string& Params)
{
  const TPDFObjectPtr params = Parse(Params);
  return TPDFCCITTFaxDecoder(params.get());
}

RawByteString Decoded(const std::string& Params, RawByteString Data)
{
  Decoder(Params).Decode(Data);
  return Data;
}

// Rows of the encoder (1 black) through the imaging library's coders.
enum class TCoding { OneD, G3TwoD, G4 };
RawByteString Encoded(TCoding Coding, const std::vector<std::vector<std::uint8_t>>& Rows, int Width)
{
  qvx::TMemoryStream out;
  bool aborting = false;
  imaging::TCCITTEncodeState state;
  for (const auto& row : Rows) {
    if (Coding == TCoding::OneD) imaging::CCITTEncodeOneD(row.data(), Width, out, 1, aborting, state);
    if (Coding == TCoding::G3TwoD) imaging::CCITTEncodeG3TwoD(row.data(), Width, out, 1, aborting, state);
    if (Coding == TCoding::G4) imaging::CCITTEncodeG4(row.data(), Width, out, 1, aborting, state);
  }
  if (Coding == TCoding::OneD) imaging::CCITTEncodeOneD(nullptr, 0, out, 1, aborting, state);
  if (Coding == TCoding::G3TwoD) imaging::CCITTEncodeG3TwoD(nullptr, 0, out, 1, aborting, state);
  if (Coding == TCoding::G4) imaging::CCITTEncodeG4(nullptr, 0, out, 1, aborting, state);
  return out.Data();
}

// A 16-pixel-wide page: a black bar moving right, a black row, a white one.
const std::vector<std::vector<std::uint8_t>> kPage = {{0xF0, 0x00}, {0x0F, 0x00}, {0x00, 0xF0}, {0xFF, 0xFF}, {0x00, 0x00}};

RawByteString PDFRows(const std::vector<std::vector<std::uint8_t>>& Rows)
{
  RawByteString out;
  for (const auto& row : Rows)
    for (std::uint8_t b : row) out += static_cast<char>(~b);
  return out;
}

TEST(PDFCCITT, EveryCodingDecodesWhatItsEncoderWrote)
{
  const struct {
    TCoding Coding;
    const char* Params;
  } cases[] = {
      {TCoding::G4, "<< /K -1 /Columns 16 >>"},
      {TCoding::G4, "<< /K -1 /Columns 16 /Rows 5 >>"},
      {TCoding::G3TwoD, "<< /K 10000 /Columns 16 /EndOfLine true >>"},
      {TCoding::OneD, "<< /K 0 /Columns 16 >>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decoded(c.Params, Encoded(c.Coding, kPage, 16)), PDFRows(kPage)) << c.Params;
  // The end-of-block ends a Group 4 image: what follows it is not read.
  EXPECT_EQ(Decoded("<< /K -1 /Columns 16 >>", Encoded(TCoding::G4, kPage, 16) + "\xAA\x55"), PDFRows(kPage));
  // Rows bounds the output; BlackIs1 inverts every byte.
  EXPECT_EQ(Decoded("<< /K -1 /Columns 16 /Rows 2 >>", Encoded(TCoding::G4, kPage, 16)), PDFRows({kPage[0], kPage[1]}));
  RawByteString inverted = PDFRows(kPage);
  for (char& b : inverted) b = static_cast<char>(~b);
  EXPECT_EQ(Decoded("<< /K -1 /Columns 16 /BlackIs1 true >>", Encoded(TCoding::G4, kPage, 16)), inverted);
}

// One 8-pixel row "white 2, black 4, white 2" in one-dimensional code, and
// the same row again in two-dimensional code against it (three V0).
const std::string kRow1D = "0111 011 0111";
const std::string kRow2D = "111";
const std::string kEOL = "000000000001";

TEST(PDFCCITT, HandCodedRows)
{
  // Make-up codes 2560 + 2560 and terminating 5: one white run of 5125.
  const RawByteString long1D = Decoded("<< /Columns 5128 /Rows 1 >>", Bits("000000011111 000000011111 1100 10"));
  ASSERT_EQ(long1D.size(), 641u);
  EXPECT_EQ(static_cast<std::uint8_t>(long1D[640]), 0xF8u) << "pixels 5125 to 5127 are the black run";
  EXPECT_EQ(static_cast<std::uint8_t>(long1D[639]), 0xFFu);
  // Byte-aligned rows: the padding after the first row is skipped.
  EXPECT_EQ(Decoded("<< /Columns 8 /EncodedByteAlign true >>", Bits(kRow1D + "00000" + kRow1D)), RawByteString("\xC3\xC3"));
  // Mixed mode, K 2: one-dimensional rows come at most every second row.
  const std::string mixed = kEOL + "1" + kRow1D + kEOL + "0" + kRow2D + kEOL + "1" + kRow1D + kEOL + "0" + kRow2D;
  EXPECT_EQ(Decoded("<< /K 2 /Columns 8 >>", Bits(mixed)), RawByteString("\xC3\xC3\xC3\xC3"));
  const std::string twice1D = kEOL + "1" + kRow1D + kEOL + "1" + kRow1D;
  EXPECT_EQ(RaisedMessage([&] { Decoded("<< /K 2 /Columns 8 >>", Bits(twice1D)); }), u"Incorrect CCITT image in PDF");
  EXPECT_EQ(RaisedMessage([&] { Decoded("<< /K 2 /Columns 8 >>", Bits(kRow1D)); }), u"Incorrect CCITT image in PDF")
      << "no end of line";
}

TEST(PDFCCITT, HostileParameters)
{
  for (const char* params : {"<< /Columns 2147483648 >>", "<< /Columns 0 >>", "<< /Rows -1 >>"})
    EXPECT_THROW(Decoded(params, Bits(kRow1D)), EHtOfficeException) << params;
  // Rows far beyond the data: the output ends with the data's rows.
  EXPECT_EQ(Decoded("<< /K -1 /Columns 16 /Rows 1000000000 >>", Encoded(TCoding::G4, kPage, 16)).size(), 10u);
  // An array of parameters takes its first dictionary.
  EXPECT_EQ(Decoder("[null << /K -1 /Columns 99 >>]").Columns, 99);
}

}  // namespace
}  // namespace html
