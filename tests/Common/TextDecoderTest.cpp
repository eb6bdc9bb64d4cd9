// A text decoded piece by piece comes out as the whole text decoded at once,
// wherever the pieces are cut.
#include <gtest/gtest.h>

#include "Common/xCodePage.h"
#include "Common/xTextDecoder.h"
#include "Common/xUnicode.h"

namespace qvx {
namespace {

// The bytes in two pieces cut at every position.
void ExpectEveryCutDecodes(int codePage, const std::string& bytes, const String& expected)
{
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    TTextDecoder decoder(codePage);
    String out;
    decoder.Decode(std::string_view(bytes).substr(0, cut), false, out);
    decoder.Decode(std::string_view(bytes).substr(cut), true, out);
    EXPECT_EQ(out, expected) << "code page " << codePage << ", cut at " << cut;
  }
}

TEST(TextDecoder, ACharacterCutBetweenPiecesComesOutWhole)
{
  ExpectEveryCutDecodes(CP_UTF8, "a\xC3\xA9\xF0\x9F\x98\x80z", u"a\u00E9\U0001F600z");
  ExpectEveryCutDecodes(CP_UTF16LE, std::string("a\0=\xD8\x00\xDE", 6), u"a\U0001F600");
  ExpectEveryCutDecodes(CP_UTF16BE, std::string("\0a\xD8=\xDE\x00", 6), u"a\U0001F600");
  ExpectEveryCutDecodes(932, "a\x93\xFA\x96\x7B", u"a\u65E5\u672C");
  ExpectEveryCutDecodes(936, "\xD6\xD0x\xCE\xC4", u"\u4E2Dx\u6587");
  ExpectEveryCutDecodes(949, "\xC7\xD1\xB1\xDB", u"\uD55C\uAE00");
  ExpectEveryCutDecodes(950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587");
}

TEST(TextDecoder, BytesThatDoNotDecodeBecomeReplacementCharacters)
{
  const struct {
    int CodePage;
    std::string Bytes;
    String Expected;
  } cases[] = {
      {CP_UTF8, "a\xFF" "b", u"a\uFFFDb"},
      {CP_UTF8, "a\xC3", u"a\uFFFD"},              // cut in the last piece
      {CP_UTF16LE, std::string("a\0b", 3), u"a\uFFFD"},  // an odd byte at the end
      {CP_WINDOWS1252, "\x81\xE9\x80", u"\u0081\u00E9\u20AC"},
  };
  for (const auto& c : cases) {
    TTextDecoder decoder(c.CodePage);
    String out;
    decoder.Decode(c.Bytes, true, out);
    EXPECT_EQ(out, c.Expected) << c.CodePage;
  }
}

// CP1255 and CP1258 hold a letter back for a combining mark that may follow:
// the letter must come out at the end of the text and before an undecodable
// byte, also when the descriptor was used before.
TEST(TextDecoder, AHeldBackLetterComesOut)
{
  const struct {
    int CodePage;
    std::string Bytes;
    String Expected;  // as iconv -f CP125x -t UTF-8 gives it
  } cases[] = {
      {1255, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},                    // ends in a letter
      {1255, "\xF9\xEC\xE5\xED\xC8", u"\u05E9\u05DC\u05D5\u05DD\u05B8"},         // ends in a mark
      {1255, "\xF9\xEC\xFF\xE5", u"\u05E9\u05DC\uFFFD\u05D5"},                     // a letter before a bad byte
      {1258, "Vi\xEA", u"Vi\u00EA"},
      {1258, "Vi\xEA\xF2", u"Vi\u1EC7"},
      {1258, "Vi\xEA\x81t", u"Vi\u00EA\uFFFDt"},
  };
  for (const auto& c : cases) {
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(DecodeText(c.Bytes, c.CodePage), c.Expected) << c.CodePage << " pass " << pass;
    ExpectEveryCutDecodes(c.CodePage, c.Bytes, c.Expected);
  }
}

TEST(TextDecoder, ALeadByteBeforeASCIIInTheNextPieceIsOneReplacement)
{
  TTextDecoder decoder(CP_UTF8);
  String out;
  decoder.Decode("ab\xE2", false, out);
  EXPECT_EQ(out, u"ab");
  decoder.Decode("cd", true, out);
  EXPECT_EQ(out, u"ab\uFFFDcd");
}

TEST(TextDecoder, AnUnknownCodePageReadsAsTheFallbackOne)
{
  TTextDecoder decoder(424242);
  EXPECT_EQ(decoder.CodePage(), FallbackCodePage());
}

}  // namespace
}  // namespace qvx
