/*
 * Round-trips byte strings through the transfer encoders and decoders and checks the shape of the
 * encoded lines in between. Encode and Decode wrap the stream calls so that a test can pass and
 * compare plain values. The remaining tests feed hand-written lines to the decoder, and one
 * follows the progress callback over a source of several megabytes.
 */
#include <gtest/gtest.h>

#include "Converter/Mail/mime/mpCodec.h"

namespace qvx {
namespace {

RawByteString Decode(const TRawLines& lines, TMpEncodeMethod method)
{
  // The views point into the caller's strings, so lines has to stay alive until DecodeTransfer
  // returns.
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  TMemoryStream dest;
  DecodeTransfer(views, method, dest);
  return dest.Data();
}

TRawLines Encode(const RawByteString& bytes, TMpEncodeMethod method, int width = 76)
{
  TMemoryStream source(bytes);
  TRawLines lines;
  EncodeTransfer(source, method, width, lines);
  return lines;
}

RawByteString AllBytes()
{
  RawByteString bytes;
  // Three rounds give 768 bytes, too many for one encoded line, and put 0xFF directly before 0x00
  // at the seams.
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

TEST(MailCodec, EncodedDataDecodesToTheSameBytes)
{
  // Lengths 0 to 3 cover each remainder of base64's three-byte groups. The run of 200 '=' grows to
  // 600 characters as "=3D" in quoted-printable, which forces soft line breaks.
  const RawByteString samples[] = {
    "", "a", "ab", "abc", "line one\r\nline two\r\n", "trailing blank \r\nand tab\t", AllBytes(),
    std::string(200, 'x') + " " + std::string(200, '='),
  };
  for (TMpEncodeMethod method : {cmQuotedPrintable, cmBase64, cmUUEncode}) {
    for (const RawByteString& bytes : samples) {
      const TRawLines lines = Encode(bytes, method);
      EXPECT_EQ(Decode(lines, method), bytes) << "method " << method << " size " << bytes.size();
      for (const RawByteString& line : lines) {
        EXPECT_LE(line.size(), 76u) << "method " << method;
        EXPECT_EQ(line.find_first_of("\r\n"), RawByteString::npos);
        // Blanks at a line end may be stripped in transport, so quoted-printable has to escape
        // them.
        if (method == cmQuotedPrintable && !line.empty()) {
          EXPECT_NE(line.back(), ' ');
        }
      }
    }
  }
}

TEST(MailCodec, PlainDataSplitsAndJoinsAtLineBreaks)
{
  EXPECT_EQ(Encode("a\r\nb\nc\rd", cmNone), (TRawLines{"a", "b", "c", "d"}));
  EXPECT_EQ(Encode("a\r\n", cmNone), (TRawLines{"a", ""}));
  EXPECT_EQ(Decode({"a", "b", ""}, cm8Bit), "a\r\nb\r\n");
}

TEST(MailCodec, DecodesLenientlyByTheStandards)
{
  // In "#86)C" the '#' is the uuencode length, 35 - 32 = 3 bytes, and "86)C" holds "abc". The
  // base64 cases split a four-character group across lines or mix in foreign characters, which the
  // decoder has to skip.
  struct Case {
    TMpEncodeMethod method;
    TRawLines lines;
    RawByteString expected;
  } cases[] = {
    {cmQuotedPrintable, {"soft=", "break"}, "softbreak"},
    {cmQuotedPrintable, {"padding  \t", "x=3D=c3=A9"}, "padding\r\nx=\xC3\xA9"},
    {cmQuotedPrintable, {"bad =XY and =4"}, "bad =XY and =4"},
    {cmBase64, {"QU", "JD", "  RA==  "}, "ABCD"},
    {cmBase64, {"Q!U*J-D"}, "ABC"},
    {cmUUEncode, {"#86)C", "`"}, "abc"},
    {cmUUEncode, {"begin 644 f.bin", "#86)C", "`", "end", "#86)C"}, "abc"},
    {cmUUEncode, {"#86)C", "end", "begin 0644 g", "!80"}, "abca"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.lines, c.method), c.expected) << c.lines[0];
}

TEST(MailCodec, ReportsProgressOverTheWholeSource)
{
  // The odd 5 bytes leave a short last block after three full megabytes, hence four calls.
  TMemoryStream source(RawByteString(3 * 1024 * 1024 + 5, 'q'));
  TRawLines lines;
  std::vector<std::int64_t> done;
  EncodeTransfer(source, cmBase64, 76, lines, [&](std::int64_t d, std::int64_t total) {
    EXPECT_EQ(total, source.Size());
    done.push_back(d);
  });
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done.back(), source.Size());
}

}  // namespace
}  // namespace qvx
