/*
 * Checks the text helpers: charsets and code pages, UTF-16 and byte conversions, byte order marks,
 * searching, quoting, and numbers as text. Most tests run a table of inputs through one function,
 * and many helpers come as a byte version ending in A and a UTF-16 version ending in W. String
 * positions in the search and quoting helpers count from 1, with 0 as "not found", while
 * NextCharIndex and PrevCharIndex count from 0. Stream helpers work from the current position, so
 * tests set it before a read. The fallback code page is shared by the whole process, and the test
 * that changes it puts it back.
 */
#include <gtest/gtest.h>

#include "Common/xCodePage.h"
#include "richtext/RVUni.h"
#include "support/TempFolder.h"

using namespace richtext;

TEST(RVUni, CharsetToCodePage)
{
  // 0, 1 and 2 are the Windows placeholders for the ANSI, OEM and Macintosh code pages, not real
  // page numbers. The unknown charset 100 falls back to 0, like the default charset 1.
  const struct { int Charset; int CodePage; } cases[] = {
    {1, 0}, {254, 1252}, {255, 1}, {0, 1252}, {77, 2}, {204, 1251}, {238, 1250}, {100, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FontCharsetToCodePage(c.Charset), c.CodePage) << c.Charset;
}

TEST(RVUni, SymbolCharsetFollowsTheSystemCodePage)
{
  // The loop uses EXPECT, not ASSERT, so a failed case still reaches the line that restores this
  // value for later tests.
  const int saved = qvx::FallbackCodePage();
  // In a multi-byte code page a symbol byte could be taken for the start of a longer character, so
  // the symbol charset is pinned to 1252 there. UTF-8 (65001) counts as multi-byte too.
  const struct { int SystemCodePage; bool MultiByte; int SymbolCodePage; } cases[] = {
    {1252, false, 0}, {1251, false, 0}, {932, true, 1252}, {936, true, 1252}, {65001, true, 1252},
  };
  for (const auto& c : cases) {
    qvx::SetFallbackCodePage(c.SystemCodePage);
    EXPECT_EQ(IsMultiByteSystemCodePage(), c.MultiByte) << c.SystemCodePage;
    EXPECT_EQ(FontCharsetToCodePage(2), c.SymbolCodePage) << c.SystemCodePage;
  }
  qvx::SetFallbackCodePage(saved);
}

TEST(RVUni, CodePageConversions)
{
  EXPECT_EQ(AnsiToUnicodeCP(65001, "\xC3\xA9"), u"\u00E9");
  // A character that the code page lacks becomes "?".
  EXPECT_EQ(UnicodeToAnsiCP(1252, u"\u4E2D"), "?");
  // OEM and Macintosh stand for real code pages.
  EXPECT_EQ(AnsiToUnicodeCP(1, "\x82"), u"\u00E9");
  EXPECT_EQ(AnsiToUnicodeCP(2, "\x8E"), u"\u00E9");
}

TEST(RVUni, SurrogatesRoundTrip)
{
  const String pair = CodePointToUTF16(0x1F600);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(SurrogatesToCodePoint(pair[0], pair[1]), 0x1F600u);
  // Without a leading surrogate in first place there is no pair, and the result is 0.
  EXPECT_EQ(SurrogatesToCodePoint(u'a', pair[1]), 0u);
  const String s = u"a" + pair + u"b";
  // The pair occupies indexes 1 and 2, so stepping forward from 1 lands on 3 and stepping back
  // from 3 lands on 1. At the start of the text, stepping back stays at 0.
  EXPECT_EQ(NextCharIndex(s, 1), 3u);
  EXPECT_EQ(PrevCharIndex(s, 3), 1u);
  EXPECT_EQ(PrevCharIndex(s, 0), 0u);
}

TEST(RVUni, TestStringForUnicode)
{
  // 1 means signs of UTF-16, here zero high bytes or a leading FF FE. An odd length cannot be
  // whole units and gives 0, an even length without such signs gives 2, and empty input gives 3.
  // The explicit length keeps the zero bytes in the string.
  EXPECT_EQ(TestStringForUnicode(std::string("A\0B\0", 4)), 1);
  EXPECT_EQ(TestStringForUnicode("ABCD"), 2);
  EXPECT_EQ(TestStringForUnicode("ABC"), 0);
  EXPECT_EQ(TestStringForUnicode(""), 3);
  EXPECT_EQ(TestStringForUnicode("\xFF\xFE"), 1);
}

TEST(RVUni, TitleCase)
{
  // The result is a string because one character can become several: the ligature U+FB03 gives
  // "Ffi". U+01C6 turns into the title-case digraph U+01C5, while the upper-case U+01C4 is left as
  // it is.
  const struct { char16_t C; const char16_t* Title; } cases[] = {
    {0xFB00, u"Ff"}, {0x1F90, u"\u1F98"}, {0x01C4, u"\u01C4"}, {0x01C6, u"\u01C5"}, {u'a', u"A"},
    {0x1F98, u"\u1F98"}, {0xFB03, u"Ffi"},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleCaseChar(c.C), c.Title) << int(c.C);
  EXPECT_EQ(CapitalizeFirstW(u"\uFB01sh"), u"Fish");
}

TEST(RVUni, DirectionClasses)
{
  EXPECT_EQ(GetCharDirection(U'a'), rvcdLeftToRight);
  EXPECT_EQ(GetCharDirection(0x0627), rvcdRightToLeft);
  EXPECT_EQ(GetCharDirection(U'5'), rvcdEuropeanNumber);
  EXPECT_EQ(GetCharDirection(U' '), rvcdWhiteSpace);
}

TEST(RVUni, RawBytesAndMarks)
{
  // Raw text is UTF-16 with the low byte first, so 01 04 reads as U+0401. An odd number of bytes
  // raises an exception.
  EXPECT_EQ(RawToUnicode(std::string("A\0\x01\x04", 4)), u"A\u0401");
  EXPECT_EQ(UnicodeToRaw(u"A\u0401"), std::string("A\0\x01\x04", 4));
  EXPECT_THROW(RawToUnicode("abc"), EVuzuDedeError);
  // Symbol bytes map to 0xF000 plus the byte: 0x41 gives U+F041.
  EXPECT_EQ(SymbolBytesToPrivateUse("\x41\xFF"), u"\uF041\uF0FF");
  // Kind 1 is UTF-8, 2 is UTF-16 with the low byte first, 3 with the high byte first. EF BB alone
  // is an incomplete mark and gives 0.
  const struct { const char* Bytes; int Kind; } boms[] = {
    {"\xEF\xBB\xBFx", 1}, {"\xFF\xFE", 2}, {"\xFE\xFF", 3}, {"\xEF\xBB", 0}, {"a", 0},
  };
  for (const auto& b : boms) EXPECT_EQ(DetectBOM(b.Bytes), b.Kind) << b.Bytes;
  EXPECT_EQ(BOMCodePage(2), 1200);
  EXPECT_EQ(BOMLength(1), 3);
  qvx::TMemoryStream stream;
  stream.Write("A\0B\0", 4);
  // Writing leaves the position at the end, where the check would find no bytes.
  stream.SetPosition(0);
  EXPECT_EQ(TestStreamForUnicode(stream), 1);
  // The sublanguage goes above the ten primary bits: (1 << 10) | 0x19 = 0x419.
  EXPECT_EQ(MakeLCID(MakeLangID(0x19, 1), 0), 0x419u);
  EXPECT_EQ(AnsiToUTF8CP(1252, "\xE9"), "\xC3\xA9");
}

TEST(RVUni, ReplaceAll)
{
  // Inserted text is not searched again, otherwise this replacement would not end. An empty search
  // string leaves the text unchanged.
  EXPECT_EQ(ReplaceAllA("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAllW(u"x--y--", u"--", u"-"), u"x-y-");
  EXPECT_EQ(ReplaceAllA("abc", "", "z"), "abc");
}

TEST(RVUni, PositionsAndComparisons)
{
  struct PosCase {
    const char* Sub;
    const char* S;
    // The result counts from the start of the string, not from the offset: "b" searched from 3 is
    // found at 4. An empty substring, or an offset of 0 or past the end, gives 0.
    std::size_t Offset, Expected;
  } pos[] = {{"b", "abcb", 1, 2}, {"b", "abcb", 3, 4}, {"cb", "abcb", 1, 3}, {"cb", "abcb", 4, 0},
             {"x", "abcb", 1, 0}, {"", "abcb", 1, 0},  {"a", "abcb", 0, 0},  {"a", "abcb", 9, 0}};
  for (const PosCase& c : pos) {
    EXPECT_EQ(PosExA(c.Sub, c.S, c.Offset), c.Expected) << c.Sub << " " << c.Offset;
    const String sub = WidenAnsi(c.Sub), s = WidenAnsi(c.S);
    EXPECT_EQ(PosExW(sub, s, c.Offset), c.Expected) << c.Sub << " " << c.Offset;
  }
  EXPECT_EQ(PosA("c", "abc"), 3u);
  EXPECT_EQ(PosW(u"\u00E9", u"caf\u00E9"), 4u);

  struct CmpCase {
    const char16_t *A, *B;
    // The first differing units are subtracted: 0xE9 - 0x65 = 0x84. A string that is the beginning
    // of the other gives -1. The byte version must treat bytes as unsigned to reach the same 0x84.
    int Expected;
  } cmp[] = {{u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"b", u"a", 1}, {u"ab", u"abc", -1}, {u"\u00E9", u"e", 0x84}};
  for (const CmpCase& c : cmp) EXPECT_EQ(CompareStrW(c.A, c.B), c.Expected);
  EXPECT_EQ(CompareStrA("\xE9", "e"), 0x84);
  // Case folding turns U+00DF into "ss", so strings of different length can be equal. In the next
  // line "apple" sorts before "Banana", although "B" has the lower code.
  EXPECT_EQ(CompareTextW(u"Stra\u00DFe", u"STRASSE"), 0);
  EXPECT_LT(CompareTextW(u"apple", u"Banana"), 0);
}

TEST(RVUni, QuotingTrimmingAndLineBreaks)
{
  // The literal is split because "\x01a" would be read as a single hex escape. Control characters
  // are trimmed along with spaces.
  EXPECT_EQ(TrimA(std::string("\t \x01" "a b\r\n ")), "a b");
  EXPECT_EQ(TrimA("   "), "");
  EXPECT_EQ(QuoteA("it's", '\''), "'it''s'");
  EXPECT_EQ(DoubleCharW(u"say \"hi\"", u'"'), u"\"say \"\"hi\"\"\"");

  // Pos is read and then moved past the closing quote: the seven characters of 'it''s' take it
  // from 1 to 8. An unclosed quote runs to the end of the text. If Pos is out of range or not on a
  // quote, the result is empty and Pos stays.
  struct Extract {
    const char* S;
    std::size_t Pos;
    const char* Expected;
    std::size_t PosAfter;
  } ex[] = {{"'it''s' rest", 1, "it's", 8}, {"x'ab'", 2, "ab", 6}, {"'open", 1, "open", 6},
            {"abc", 1, "", 1},            {"'a'", 0, "", 0},     {"'a'", 9, "", 9}};
  for (const Extract& c : ex) {
    std::size_t pos = c.Pos;
    EXPECT_EQ(ExtractQuotedA(c.S, pos, '\''), c.Expected) << c.S;
    EXPECT_EQ(pos, c.PosAfter) << c.S;
  }

  EXPECT_EQ(DupeStringW(u"ab", 3), u"ababab");
  EXPECT_EQ(DupeStringW(u"ab", 0), u"");
  EXPECT_EQ(DupeStringW(u"ab", -5), u"");
  // CR LF is one break, but LF CR is two, hence the empty line before "e".
  EXPECT_EQ(AdjustLineBreaksW(u"a\rb\nc\r\nd\n\re"), u"a\r\nb\r\nc\r\nd\r\n\r\ne");
}

TEST(RVUni, NumbersAsText)
{
  EXPECT_EQ(IntToHexA(255, 4), "00FF");
  EXPECT_EQ(IntToHexA(0, 0), "0");
  // The width is a minimum: it pads with zeros but does not cut digits off.
  EXPECT_EQ(IntToHexA(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHexW(0xABC, 1), u"ABC");
  EXPECT_EQ(IntToHexA(1, 1000).size(), 32u);  // the width is bounded

  // -1 is the default passed in, so it marks rejected text: double signs, spaces, trailing
  // letters, digits other than 0 to 9, and values outside 32 bits.
  struct IntCase {
    const char16_t* S;
    long long Expected;
  } ints[] = {{u"42", 42}, {u"-7", -7}, {u"+7", 7}, {u"+-7", -1}, {u"", -1},  {u" 1", -1},
              {u"1x", -1}, {u"\u0661", -1}, {u"2147483648", -1}, {u"-2147483648", -2147483648LL}};
  for (const IntCase& c : ints) {
    EXPECT_EQ(StrToIntDefW(c.S, -1), c.Expected) << &c - ints;
    EXPECT_EQ(StrToIntDefA(TruncateToAnsi(c.S), -1), c.Expected);
  }
  EXPECT_EQ(StrToInt64DefW(u"9000000000", 0), 9000000000LL);
  EXPECT_EQ(StrToInt64DefW(u"99999999999999999999", 3), 3);

  // Unlike the integer parser, this one accepts surrounding spaces. Only the given separator
  // counts, and "inf", "nan" and hex notation give the default.
  struct FloatCase {
    const char16_t* S;
    char16_t Sep;
    double Expected;
  } floats[] = {{u"1.5", u'.', 1.5},  {u" -2.25 ", u'.', -2.25}, {u"1e3", u'.', 1000}, {u"3,5", u',', 3.5},
                {u"3,5", u'.', -1},   {u"inf", u'.', -1},       {u"nan", u'.', -1},   {u"0x10", u'.', -1},
                {u"", u'.', -1},      {u"+1.5", u'.', 1.5}};
  for (const FloatCase& c : floats) EXPECT_DOUBLE_EQ(StrToFloatDefSepW(c.S, -1, c.Sep), c.Expected) << &c - floats;
  EXPECT_DOUBLE_EQ(StrToFloatDefW(u"0.125", 0), 0.125);
}

TEST(RVUni, RaisingConversionsAndFormatting)
{
  EXPECT_EQ(StrToIntW(u"-12"), -12);
  EXPECT_EQ(StrToIntA("+5"), 5);
  EXPECT_DOUBLE_EQ(StrToFloatW(u"2.5"), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloatA("0"), 0);
  EXPECT_DOUBLE_EQ(StrToFloatA("1"), 1);
  for (const char16_t* bad : {u"", u"1.2.3", u"x", u"12a"}) {
    EXPECT_THROW(StrToIntW(bad), qvx::EConvertError);
    EXPECT_THROW(StrToFloatW(bad), qvx::EConvertError);
  }
  try {
    StrToIntA("seven");
    // Reached only if no exception was thrown.
    ADD_FAILURE();
  } catch (const qvx::EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'seven' is not a valid integer value");
  }

  // Fifteen significant digits are kept. The exponent form starts at 1E15 and for small values
  // below 0.0001.
  struct FloatText {
    double Value;
    const char* Text;
  } floats[] = {{0, "0"},          {1.5, "1.5"},       {-2, "-2"},          {1e20, "1E20"},
                {1.5e-5, "1.5E-5"}, {0.0001, "0.0001"}, {1e15, "1E15"},      {123456789012345.0, "123456789012345"},
                {1.0 / 3, "0.333333333333333"}, {2.5e-300, "2.5E-300"}};
  for (const FloatText& f : floats) EXPECT_EQ(FloatToStrA(f.Value), f.Text);

  EXPECT_EQ(StringOfCharA('x', 3), "xxx");
  EXPECT_EQ(StringOfCharA('x', -1), "");
  EXPECT_EQ(StringOfCharW(u'\u00E9', 2), u"\u00E9\u00E9");
  EXPECT_EQ(StringOfCharW(u'y', 0), u"");
  // Only ASCII letters change; the byte 0xE9 is left alone, as its meaning depends on the code
  // page.
  EXPECT_EQ(UpperCaseA("ab\xE9Z1"), "AB\xE9Z1");
  EXPECT_EQ(LowerCaseA("AB\xC9z1"), "ab\xC9z1");
}

TEST(RVUni, UTF8FormsAndStreamMarks)
{
  EXPECT_EQ(PrimaryLanguageToLCID(0x19), 0x419u);
  EXPECT_EQ(PrimaryLanguageToLCID(0x09), 0x409u);
  EXPECT_EQ(UTF8ToUnicode("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
  EXPECT_EQ(UTF8ToUnicode(""), u"");
  EXPECT_EQ(AnsiOrUTF8ToUnicode("\xC3\xA9", true), u"\u00E9");
  EXPECT_EQ(AnsiOrUTF8ToUnicode("abc", false), u"abc");
  EXPECT_EQ(UnicodeToAnsiOrUTF8(u"\u00E9", true), "\xC3\xA9");
  EXPECT_EQ(UnicodeToAnsiOrUTF8(u"abc", false), "abc");
  EXPECT_EQ(DetectBOMInString("\xFE\xFFz"), 3);

  struct Case {
    std::string Bytes;
    std::int64_t Start;
    bool Marked;
    std::int64_t AfterSkip;
  } cases[] = {{"\xEF\xBB\xBFtext", 0, true, 3}, {"x\xEF\xBB\xBF", 1, true, 4}, {"\xEF\xBB\xBF", 1, false, 1},
               {"\xEF\xBB", 0, false, 0},        {"abcd", 0, false, 0},         {"", 0, false, 0}};
  for (const Case& c : cases) {
    qvx::TMemoryStream stream(c.Bytes);
    stream.SetPosition(c.Start);
    EXPECT_EQ(StreamStartsWithUTF8BOM(stream), c.Marked) << c.Bytes;
    // The check must put the position back, whereas SkipUTF8BOM moves it by three bytes, and only
    // if a mark is there. A mark counts at the current position, not just at the start of the
    // stream.
    EXPECT_EQ(stream.Position(), c.Start);
    EXPECT_EQ(SkipUTF8BOM(stream), c.Marked) << c.Bytes;
    EXPECT_EQ(stream.Position(), c.AfterSkip) << c.Bytes;
  }
}

TEST(RVUni, RestOfStreamsAndFiles)
{
  qvx::TMemoryStream stream(std::string("xA\0\x01\x04", 5));
  stream.SetPosition(1);
  EXPECT_EQ(ReadUnicodeRest(stream), u"A\u0401");
  stream.SetPosition(2);
  // Three bytes remain from position 2, which is not a whole number of units.
  EXPECT_THROW(ReadUnicodeRest(stream), EVuzuDedeError);
  stream.SetPosition(3);
  EXPECT_EQ(ReadRawRest(stream), std::string("\x01\x04", 2));
  EXPECT_EQ(ReadRawRest(stream), "");
  qvx::TMemoryStream big(std::string(200000, 'z'));
  EXPECT_EQ(ReadRawRest(big).size(), 200000u);

  char16_t units[] = {0x0041, 0xFEFF, 0x1234};
  // The count limits the swap to two units, so the third keeps its value.
  SwapUnicodeByteOrder(units, 2);
  EXPECT_EQ(units[0], 0x4100);
  EXPECT_EQ(units[1], 0xFFFE);
  EXPECT_EQ(units[2], 0x1234);

  qvx::testing::TempFolder folder;
  const auto write = [&](const char16_t* name, std::string_view bytes) {
    // The stream is a local object, so the file is closed before the helpers below open it by
    // name.
    qvx::TFileStream file(folder / name, qvx::fmCreate);
    file.Write(bytes.data(), bytes.size());
    return folder / name;
  };
  const String marked = write(u"marked.txt", "\xEF\xBB\xBFhi");
  const String wide = write(u"wide.txt", std::string("h\0i\0", 4));
  const String empty = write(u"empty.txt", "");
  EXPECT_TRUE(FileStartsWithUTF8BOM(marked));
  EXPECT_FALSE(FileStartsWithUTF8BOM(wide));
  EXPECT_FALSE(FileStartsWithUTF8BOM(folder / u"missing.txt"));
  EXPECT_EQ(TestFileForUnicode(wide), 1);
  EXPECT_EQ(TestFileForUnicode(marked), 0);  // five bytes: odd
  EXPECT_EQ(TestFileForUnicode(empty), 3);
  // A file that cannot be opened gives 4 here and false in FileStartsWithUTF8BOM; neither call
  // throws.
  EXPECT_EQ(TestFileForUnicode(folder / u"missing.txt"), 4);
}

TEST(RVUni, MarksAndCodePagesOfStreams)
{
  // The function returns how many units to skip and leaves the mark in the text. U+FFFE shows
  // reversed byte order, so the units after it are swapped in place: 0x4100 becomes "A".
  struct Case {
    String Text;
    std::size_t Skip;
    String After;
  } cases[] = {{u"\uFEFFab", 1, u"\uFEFFab"}, {u"\uFFFE\u4100\u4200", 1, u"\uFFFEAB"}, {u"ab", 0, u"ab"}, {u"", 0, u""}};
  for (Case& c : cases) {
    String text = c.Text;
    EXPECT_EQ(SkipUnicodeBOM(text), c.Skip);
    EXPECT_EQ(text, c.After);
  }

  qvx::TMemoryStream wide(UnicodeToRaw(u"\u00E9\u4E2D"));
  EXPECT_EQ(ReadUnicodeRestAsAnsi(wide, 1252), "\xE9?");
  // The read above consumed the stream, so it is rewound for the copy.
  wide.SetPosition(0);
  qvx::TMemoryStream dest;
  CopyUnicodeStreamAsAnsi(wide, dest, 1252);
  dest.SetPosition(0);
  EXPECT_EQ(ReadRawRest(dest), "\xE9?");

  const auto utf8 = AnsiToUTF8Stream("caf\xE9", 1252);
  // The returned stream already stands at its start, so no rewind is needed.
  EXPECT_EQ(ReadRawRest(*utf8), "caf\xC3\xA9");
  qvx::TMemoryStream ansi(std::string("x\xE9"));
  ansi.SetPosition(1);
  // Conversion begins at the current position, which leaves the "x" out.
  EXPECT_EQ(ReadRawRest(*StreamAnsiToUTF8Stream(ansi, 1252)), "\xC3\xA9");
}
