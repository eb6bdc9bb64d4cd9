/*
 * Checks the Base64 encoder, the one-shot decoder and the piecewise TBase64Decoder against each
 * other and against fixed texts. The decoder object keeps unfinished groups between Add calls, so
 * one object must see all pieces of a text in order.
 */
#include <gtest/gtest.h>

#include "Common/xBase64.h"

using namespace qvx;

TEST(Base64, EncodesAndDecodesTheRfcVectors)
{
  const std::pair<const char*, const char*> vectors[] = {
    {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(EncodeBase64(plain), coded);
    EXPECT_EQ(DecodeBase64(coded), plain);
  }
  // The length is given because the data starts with a NUL, which would end a plain literal.
  const RawByteString binary("\0\xff\x10\x80", 4);
  EXPECT_EQ(DecodeBase64(EncodeBase64(binary)), binary);
}

TEST(Base64, DecodingSkipsForeignCharactersAndWorksInPieces)
{
  EXPECT_EQ(DecodeBase64("QU\r\nJD !"), "ABC");
  RawByteString out;
  TBase64Decoder decoder;
  decoder.Add("Zm9v", out);
  // This piece ends inside the group "YmFy"; the next call completes it to "bar".
  decoder.Add("Ym", out);
  decoder.Add("Fy", out);
  EXPECT_EQ(out, "foobar");
}

// Whole groups and groups broken by skipped characters, line breaks or piece
// ends decode to the same bytes as the text fed one character at a time.
TEST(Base64, DecodesTheSameInAnyPieces)
{
  RawByteString bytes;
  // 37 is odd, so the first 256 steps already produce every byte value once.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  const std::string encoded = EncodeBase64Lines(bytes);
  // Offset 41 lies one character into a group, and the "=" there must be skipped, not taken as the
  // end.
  const std::string noisy = "  " + encoded.substr(0, 41) + "*\x80\xff=" + encoded.substr(41) + "==";
  for (const std::string& text : {encoded, noisy}) {
    RawByteString single;
    TBase64Decoder byChar;
    for (const char c : text) byChar.Add(std::string_view(&c, 1), single);
    EXPECT_EQ(single, bytes);
    for (std::size_t piece : {2, 3, 5, 7, 76, 1000}) {
      RawByteString out;
      TBase64Decoder decoder;
      for (std::size_t i = 0; i < text.size(); i += piece) decoder.Add(std::string_view(text).substr(i, piece), out);
      EXPECT_EQ(out, bytes) << piece;
    }
  }
  EXPECT_EQ(Base64Value(u'\x80'), -1);
  // The low byte of U+0141 is 0x41, "A", so a lookup that cut the character to a byte would
  // wrongly succeed.
  EXPECT_EQ(Base64Value(u'\u0141'), -1);
}

TEST(Base64, DigitValues)
{
  EXPECT_EQ(HexDigitValue(u'f'), 15);
  EXPECT_EQ(HexDigitValue(u'G'), -1);
  EXPECT_EQ(Base64Value(u'/'), 63);
  EXPECT_EQ(Base64Value(u'='), -1);
}

TEST(Base64, LinedFormBreaksEvery76CharactersWithCrLf)
{
  EXPECT_EQ(EncodeBase64Lines(""), "");
  // 57 bytes encode to exactly 76 characters: one full line, with no break after it.
  const RawByteString line(57, 'x');
  EXPECT_EQ(EncodeBase64Lines(line), EncodeBase64(line));
  const std::string coded = EncodeBase64Lines(line + line + "x");
  EXPECT_EQ(coded, EncodeBase64(line) + "\r\n" + EncodeBase64(line) + "\r\n" + EncodeBase64("x"));
  EXPECT_EQ(DecodeBase64(coded), line + line + "x");
  EXPECT_EQ(EncodeBase64(line + line).find('\r'), std::string::npos);
}
