/*
 * Checks the text scanner and the free routines for delimited lists that go with it. A scanner
 * holds a source text, a cursor, a set of blank characters and the length of its last move; Skip
 * calls return the text they pass, Copy calls also append it to Dest, and Prior takes the last
 * move back. The tests therefore check the cursor along with the returned text, above all at the
 * end, beyond it and on empty input. Table-driven cases cover searching, padding and item lookup.
 */
#include <gtest/gtest.h>

#include "Common/xToken.h"
#include "support/Linearity.h"

using namespace qvx;

namespace {

const TCharSet kSpaceComma = CharSet(u" ,");

}  // namespace

TEST(CharSet, HoldsOnlyEightBitCharacters)
{
  // The low byte of U+0120 is 0x20, the space, so a set that cut characters to eight bits would
  // wrongly contain a space.
  EXPECT_FALSE(CharSet(u"\u0120")[0x20]);  // no truncation to the low byte
  EXPECT_TRUE(CharSet(u"\u00FF")[0xFF]);
  EXPECT_FALSE(InCharSet(u'\u0120', CharSet(u" ")));
  EXPECT_TRUE(InCharSet(u',', kSpaceComma));
}

TEST(Token, WalksWordsBlanksAndTokens)
{
  TToken t(u"a, b", kSpaceComma);
  // The word ends before the comma and leaves it unread, which is why the next call still gets
  // both blanks.
  EXPECT_EQ(t.SkipWord(), u"a");
  EXPECT_EQ(t.SkipBlanks(), u", ");
  EXPECT_EQ(t.SkipToken(), u"b");
  EXPECT_TRUE(t.IsEOF());
  EXPECT_FALSE(t.IsBOF());
  EXPECT_EQ(t.CurrentChar(), u'\0');
  EXPECT_EQ(t.SkipToken(), u"");
  EXPECT_EQ(t.SkipWord(), u"");
}

TEST(Token, BlanksStopAfterTheBreakSymbol)
{
  TToken t(u", ,x", kSpaceComma);
  // The break symbol itself is consumed, then the run ends although a space, also a blank,
  // follows.
  EXPECT_EQ(t.SkipBlanks(u','), u",");
  EXPECT_EQ(t.Position(), 1u);
  EXPECT_EQ(t.CurrentChar(), u' ');
  EXPECT_EQ(t.SkipBlanks(u';'), u" ,");  // a break symbol that never comes
  EXPECT_EQ(t.CurrentChar(), u'x');
}

TEST(Token, NonLatinCharactersAreNeverBlanks)
{
  TToken t(u"a\u0120b c", CharSet(u" "));
  EXPECT_EQ(t.SkipWord(), u"a\u0120b");
  // The cursor stands on the space here, so SkipWord passes leading blanks without returning them.
  EXPECT_EQ(t.SkipWord(), u"c");
}

TEST(Token, CursorMovesAndEdges)
{
  TToken t(u"abc", kSpaceComma);
  EXPECT_EQ(t.Size(), 3u);
  EXPECT_TRUE(t.IsBOF());
  // Last puts the cursor on the final character, index 2, not behind it at 3.
  t.Last();
  EXPECT_EQ(t.Position(), 2u);
  EXPECT_EQ(t.CurrentChar(), u'c');
  EXPECT_EQ(t.SkipChar(), u'c');
  EXPECT_TRUE(t.IsEOF());
  EXPECT_EQ(t.SkipChar(), u'\0');  // steps on also at the end
  EXPECT_EQ(t.Position(), 4u);
  // Undoes the one-step move made at the end, from 4 back to 3.
  t.Prior();
  EXPECT_EQ(t.Position(), 3u);
  t.First();
  EXPECT_EQ(t.CurrentChar(), u'a');

  // A cursor far behind the text is legal: forward reads give empty text, and reading backwards
  // still finds the last token.
  t.SetPosition(10);
  EXPECT_TRUE(t.IsEOF());
  EXPECT_EQ(t.SkipToEOF(), u"");
  EXPECT_EQ(t.SkipToToken(u"a", false), u"");
  EXPECT_EQ(t.PriorToken(), u"abc");
}

TEST(Token, EmptyText)
{
  TToken t(u"", kSpaceComma);
  EXPECT_TRUE(t.IsEOF());
  EXPECT_EQ(t.CurrentChar(), u'\0');
  // With size 0 there is no last character; an unsigned size minus one would wrap, so the cursor
  // has to stay at 0.
  t.Last();
  EXPECT_EQ(t.Position(), 0u);
  EXPECT_EQ(t.SkipBlanks(), u"");
  EXPECT_EQ(t.SkipToken(), u"");
  EXPECT_EQ(t.SkipSymbol(3), u"");
  EXPECT_EQ(t.SkipToEOL(), u"");
  EXPECT_EQ(t.SkipToEOF(), u"");
  EXPECT_EQ(t.PriorToken(), u"");
  EXPECT_EQ(t.Position(), 0u);
  EXPECT_FALSE(t.PriorToToken(u"a", true));
  EXPECT_EQ(t.CopyLast(), u"");
}

TEST(Token, SkipSymbolTakesFewerAtTheEndAndNothingPastIt)
{
  TToken t(u"abcd", kSpaceComma);
  t.SkipChar();
  EXPECT_EQ(t.SkipSymbol(2), u"bc");
  EXPECT_EQ(t.Position(), 3u);
  // The count is cut to what remains. Adding npos to the position 3 would wrap around to 2.
  EXPECT_EQ(t.SkipSymbol(String::npos), u"d");
  EXPECT_EQ(t.Position(), 4u);
  EXPECT_EQ(t.SkipSymbol(1), u"");  // at the end: LastN kept too
  // The empty read before this did not replace the stored length, so Prior takes back the "d",
  // from 4 to 3.
  t.Prior();
  EXPECT_EQ(t.Position(), 3u);
}

TEST(Token, SpaceAndDigitRunsIgnoreTheBlanks)
{
  // The blank set holds just "x", so both runs must come from fixed sets of their own. The digit
  // run also takes the minus sign and the point, but not the exponent letter.
  TToken t(u" \t\r\n-12.5e", CharSet(u"x"));
  EXPECT_EQ(t.SkipSpace(), u" \t\r\n");
  EXPECT_EQ(t.SkipDigit(), u"-12.5");
  EXPECT_EQ(t.CurrentChar(), u'e');
  EXPECT_EQ(t.SkipSpace(), u"");
}

TEST(Token, SkipToToken)
{
  struct Case {
    const char16_t* text;
    std::size_t start;
    const char16_t* token;
    bool include;
    bool found;
    const char16_t* result;
    std::size_t position;
  };
  // A failed search is not a standstill: it returns the rest of the text and leaves the cursor at
  // the end, 6 here. Whether the token counts as part of the result decides between position 2 and
  // 4 for the first two rows.
  const Case cases[] = {
    {u"ab::cd", 0, u"::", false, true, u"ab", 2},
    {u"ab::cd", 0, u"::", true, true, u"ab::", 4},
    {u"ab::cd", 2, u"::", false, true, u"", 2},        // token right at the cursor
    {u"ab::cd", 3, u"::", false, false, u":cd", 6},    // an occurrence behind the cursor is not seen
    {u"ab::cd", 0, u"cd", true, true, u"ab::cd", 6},   // token at the very end
    {u"ab::cd", 0, u"CD", false, false, u"ab::cd", 6}, // case-sensitive
    {u"ab::cd", 1, u"", false, false, u"b::cd", 6},    // an empty token is never found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.start);
    TToken t(c.text, kSpaceComma);
    t.SetPosition(c.start);
    // Starts as the opposite of the expected value, so a call that never writes it fails the test.
    bool found = !c.found;
    EXPECT_EQ(t.SkipToToken(c.token, found, c.include), c.result);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(t.Position(), c.position);
    // The whole move counts as one step, token included, and failed searches can be taken back as
    // well.
    t.Prior();
    EXPECT_EQ(t.Position(), c.start);
  }
}

TEST(Token, SkipToTokenInsensitiveFoldsAsciiOnly)
{
  TToken t(u"Subject: x\r\nCONTENT-Type: y", kSpaceComma);
  bool found = false;
  // The result keeps the spelling of the source, not that of the token searched for.
  EXPECT_EQ(t.SkipToTokenInsensitive(u"content-type", found, true), u"Subject: x\r\nCONTENT-Type");
  EXPECT_TRUE(found);
  EXPECT_EQ(t.CurrentChar(), u':');

  TToken u(u"\u00C9t\u00E9", kSpaceComma);
  // Accented letters differ by case here and are not folded, so nothing matches and the whole text
  // is returned.
  EXPECT_EQ(u.SkipToTokenInsensitive(u"\u00E9T\u00C9", found, false), u"\u00C9t\u00E9");
  EXPECT_FALSE(found);
}

TEST(Token, SkipToEOLSplitsAtCarriageReturnLineFeedOnly)
{
  TToken t(u"one\r\ntwo\nstill two\r\n\r\nlast", kSpaceComma);
  // The line break is consumed but not returned, so the next call starts on the following line.
  // Two breaks in a row therefore give one empty line.
  EXPECT_EQ(t.SkipToEOL(), u"one");
  EXPECT_EQ(t.SkipToEOL(), u"two\nstill two");
  EXPECT_EQ(t.SkipToEOL(), u"");
  EXPECT_EQ(t.SkipToEOL(), u"last");
  EXPECT_TRUE(t.IsEOF());
}

TEST(Token, SkipHTMLTags)
{
  TToken t(u" <b> <i class=x>text<br>", CharSet(u" "));
  // Blanks before and between the tags go too, which leaves the cursor on the "t" of "text".
  t.SkipHTMLTags();
  EXPECT_EQ(t.SkipToToken(u"<", false), u"text");

  TToken open(u"<b <i", CharSet(u" "));  // a tag without its ">" runs to the end
  open.SkipHTMLTags();
  EXPECT_TRUE(open.IsEOF());

  TToken plain(u"  text", CharSet(u" "));
  plain.SkipHTMLTags();
  EXPECT_EQ(plain.CurrentChar(), u't');
}

TEST(Token, PriorTokenStepsBackOverTokens)
{
  TToken t(u"ab cd", kSpaceComma);
  t.SkipToEOF();
  // The character under the cursor belongs to the token when reading backwards. From 2, the blank,
  // the result is thus "ab " with its blank, and from 3 it is "c" without the "d".
  EXPECT_EQ(t.PriorToken(), u"cd");
  EXPECT_EQ(t.Position(), 2u);  // on the blank
  EXPECT_EQ(t.PriorToken(), u"ab ");
  EXPECT_EQ(t.Position(), 0u);  // the start
  EXPECT_EQ(t.SkipWord(), u"ab");

  t.SetPosition(3);  // on "c": the token up to and including it
  EXPECT_EQ(t.PriorToken(), u"c");
  EXPECT_EQ(t.Position(), 2u);
}

TEST(Token, PriorToToken)
{
  TToken t(u"a=b=c", kSpaceComma);
  t.SkipToEOF();
  // The second argument decides where the cursor lands: false puts it behind the match, true on
  // its first character. Matches must end at or before the cursor, and a failed search leaves it
  // where it was.
  EXPECT_TRUE(t.PriorToToken(u"=", false));
  EXPECT_EQ(t.Position(), 4u);  // just past the token
  EXPECT_TRUE(t.PriorToToken(u"=", true));  // ends right before the cursor
  EXPECT_EQ(t.Position(), 3u);
  EXPECT_TRUE(t.PriorToToken(u"=", true));
  EXPECT_EQ(t.Position(), 1u);
  EXPECT_FALSE(t.PriorToToken(u"=", true));
  EXPECT_EQ(t.Position(), 1u);
  EXPECT_FALSE(t.PriorToToken(u"a=", true));  // would end past the cursor
  EXPECT_FALSE(t.PriorToToken(u"", true));
  t.SkipToEOF();
  EXPECT_TRUE(t.PriorToToken(u"a=b=c", true));
  EXPECT_EQ(t.Position(), 0u);
}

TEST(Token, CopiesBuildTheOutput)
{
  TToken t(u"to: x, y\r\nrest", kSpaceComma);
  EXPECT_EQ(t.CopyToken(), u"to:");
  EXPECT_EQ(t.CopyBlanks(), u" ");
  EXPECT_EQ(t.CopySymbol(), u"x");
  t.SkipBlanks();
  // CopyLast adds its argument first and then the text of the last move, so the skipped ", " lands
  // in Dest as "|, ".
  t.CopyLast(u"|");
  EXPECT_EQ(t.CopyToEOL(), u"y");
  // The last move included the line break that CopyToEOL left out of its copy, so "y" is in Dest
  // twice, the second time with its break.
  EXPECT_EQ(t.CopyLast(), u"y\r\n");
  t.CopyDest(u"#");
  bool found = true;
  EXPECT_EQ(t.CopyToToken(u"?", found, false), u"rest");
  EXPECT_FALSE(found);
  EXPECT_EQ(t.Dest, u"to: x|, yy\r\n#rest");
  // A new source also empties Dest and starts reading at the beginning.
  t.SetSource(u"new");
  EXPECT_EQ(t.Dest, u"");
  EXPECT_EQ(t.CopySpace(), u"");
  EXPECT_EQ(t.CopyToEOF(), u"new");
  EXPECT_EQ(t.CopyToToken(u"x", false), u"");
  EXPECT_EQ(t.Dest, u"new");
}

TEST(Token, StaysLinearOnLongTexts)
{
  const auto scan = [](int count) {
    // Six characters a line. Work that depended on the remaining length at every line would grow
    // with the square of the count.
    String text;
    for (int i = 0; i < count; ++i) text += u"line\r\n";
    TToken t(text, kSpaceComma);
    int lines = 0;
    while (!t.IsEOF()) lines += t.SkipToEOL() == u"line";
    EXPECT_EQ(lines, count);
    // The item before the separator is the whole long text, and the match lies one character past
    // it.
    EXPECT_EQ(TokenIndexOf(text + u";needle", u"NEEDLE", CharSet(u";")), text.size() + 1);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(scan, 25000));
}

TEST(TokenRoutines, PositionCountAndExtract)
{
  const TCharSet semi = CharSet(u";");
  struct Case {
    const char16_t* text;
    std::size_t n;
    std::size_t position;
    const char16_t* token;
  };
  // Items are counted from 1, and 0 is taken as 1. Empty items do not count: in ";a;;b;" the
  // second is "b" at index 4, and asking for a third gives npos and an empty text.
  const Case cases[] = {
    {u";a;;b;", 0, 1, u"a"},
    {u";a;;b;", 1, 1, u"a"},
    {u";a;;b;", 2, 4, u"b"},
    {u";a;;b;", 3, String::npos, u""},
    {u"abc", 1, 0, u"abc"},
    {u"a;bc", 2, 2, u"bc"},
    {u";;;", 1, String::npos, u""},
    {u"", 1, String::npos, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "token " << c.n);
    EXPECT_EQ(TokenPosition(c.text, c.n, semi), c.position);
    EXPECT_EQ(ExtractToken(c.text, c.n, semi), c.token);
  }
  EXPECT_EQ(TokenCount(u";a;;b;", semi), 2u);
  EXPECT_EQ(TokenCount(u"a", semi), 1u);
  EXPECT_EQ(TokenCount(u";;", semi), 0u);
  EXPECT_EQ(TokenCount(u"", semi), 0u);
  // The double space and the ". " each separate just once.
  EXPECT_EQ(ExtractToken(u"Jane  Q. Public", 3, CharSet(u" .")), u"Public");
}

TEST(TokenRoutines, TrimCharSet)
{
  const TCharSet dashes = CharSet(u"-/\\");
  EXPECT_EQ(TrimCharSet(u"--/key\\-", dashes), u"key");
  // Characters of the set inside the text stay; trimming works from the two ends inwards.
  EXPECT_EQ(TrimCharSet(u"a-b", dashes), u"a-b");
  EXPECT_EQ(TrimCharSet(u"-/-", dashes), u"");
  EXPECT_EQ(TrimCharSet(u"", dashes), u"");
  String s = u"/x/";
  TrimCharSetInPlace(s, dashes);
  EXPECT_EQ(s, u"x");
}

TEST(TokenRoutines, TokenIndexOfFindsWholeItemsOnly)
{
  const TCharSet semi = CharSet(u";");
  struct Case {
    const char16_t* list;
    const char16_t* word;
    std::size_t position;
  };
  // A match needs a separator or an end of the list on both sides. In ".emlx;.eml" the hit at 0 is
  // followed by "x", so the search goes on to 6. Case is ignored.
  const Case cases[] = {
    {u".eml;.msg", u".MSG", 5},
    {u".eml;.msg", u".eml", 0},
    {u".emlx;.eml", u".eml", 6},  // the prefix of another item is skipped
    {u"x.eml;.eml", u".eml", 6},  // so is its suffix
    {u".emlx", u".eml", String::npos},
    {u".eml;.msg", u"", String::npos},
    {u"", u".eml", String::npos},
    {u"a;b;c", u"a;b", 0},        // the word may span items
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(TokenIndexOf(c.list, c.word, semi), c.position);
  }
}

TEST(TokenRoutines, PadText)
{
  struct Case {
    const char16_t* text;
    std::size_t width;
    int mode;
    const char16_t* result;
  };
  // Mode 0 pads on the right, 1 on the left, 2 on both sides with the odd character on the left:
  // three stars become two and one. Mode 3 changes nothing, nor does a width the text already
  // reaches.
  const Case cases[] = {
    {u"ab", 5, 0, u"ab***"}, {u"ab", 5, 1, u"***ab"}, {u"ab", 5, 2, u"**ab*"},
    {u"ab", 6, 2, u"**ab**"}, {u"ab", 5, 3, u"ab"},     {u"abc", 3, 1, u"abc"},
    {u"abcd", 2, 0, u"abcd"}, {u"", 1, 2, u"*"},
  };
  for (const Case& c : cases) {
    String s = c.text;
    PadText(s, u'*', c.width, c.mode);
    EXPECT_EQ(s, c.result) << "mode " << c.mode << " width " << c.width;
  }
}

TEST(TokenRoutines, ReplaceAllText)
{
  EXPECT_EQ(ReplaceAllText(u"a.b.c", u".", u".."), u"a..b..c");  // replacements not searched again
  // The scan runs from left to right without overlaps: the first two letters become "b" and the
  // single one left cannot match.
  EXPECT_EQ(ReplaceAllText(u"aaa", u"aa", u"b"), u"ba");
  EXPECT_EQ(ReplaceAllText(u"aAa", u"A", u""), u"aa");
  // An empty pattern leaves the text alone instead of matching everywhere.
  EXPECT_EQ(ReplaceAllText(u"abc", u"", u"x"), u"abc");
  EXPECT_EQ(ReplaceAllText(u"", u"a", u"x"), u"");
}

TEST(TokenRoutines, SmallTextTests)
{
  EXPECT_TRUE(TextEquals(u"Content-ID", u"content-id"));
  EXPECT_FALSE(TextEquals(u"\u00C9", u"\u00E9"));
  EXPECT_TRUE(TextInArray(u"LIST", {u"list", u"l"}));
  EXPECT_FALSE(TextInArray(u"lis", {u"list", u"l"}));
  EXPECT_FALSE(TextInArray(u"x", {}));

  EXPECT_EQ(LastCharOf(u"ab"), u'b');
  EXPECT_EQ(LastCharOf(u""), u'\0');
  // A count above the length, 5 of 3, gives the whole text.
  EXPECT_EQ(RightChars(u"abc", 5), u"abc");
  EXPECT_EQ(RightChars(u"abc", 2), u"bc");
  EXPECT_EQ(RightChars(u"abc", 0), u"");

  EXPECT_TRUE(IsPlainAsciiText(u""));
  // Holds the direct neighbours of refused characters: "+" and "-" enclose the comma, ":" and "<"
  // the semicolon, "z" and "~" the braces and the bar.
  EXPECT_TRUE(IsPlainAsciiText(u" !+-:<z~AZ09"));
  for (const char16_t* bad : {u"a,b", u"a;b", u"{", u"|", u"}", u"\t", u"\x7F", u"\u00E9"})
    EXPECT_FALSE(IsPlainAsciiText(bad)) << static_cast<int>(bad[0]);
}
