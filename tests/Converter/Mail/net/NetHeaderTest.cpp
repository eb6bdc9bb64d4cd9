// The header block of written messages: folding, addresses and encoded words.
#include <gtest/gtest.h>

#include "Common/xBase64.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/net/NetHeaderCoder.h"
#include "Converter/Mail/net/NetHeaderList.h"
#include "support/Linearity.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

// Joins words of five characters with single blanks, their digit running 0 to 9 again and again,
// so the length is 6 * count - 1. No blank is doubled or trailing, so a folded and unfolded copy
// can be compared as it is.
String Words(int count)
{
  String text;
  for (int i = 0; i < count; ++i) text += (i ? u" " : u"") + String(u"word") + IntToStr(i % 10);
  return text;
}

TEST(NetHeaderList, LongValuesFoldAndUnfold)
{
  TNetHeaderList list;
  list.SetValue(u"From", u"a@b.c");
  const String subject = Words(40);  // 239 characters
  list.SetValue(u"Subject", subject);
  list.SetValue(u"To", u"c@d.e");
  // From and To take one line each, so more than 4 lines means Subject was folded into at least
  // three. With its name it has 248 characters, which cannot fit into three lines of 78.
  ASSERT_GT(list.Count(), 4);
  EXPECT_EQ(list.Lines()[1].substr(0, 9), u"Subject: ");
  for (int i = 0; i < list.Count(); ++i) {
    const String& line = list.Lines()[static_cast<std::size_t>(i)];
    EXPECT_LE(line.size(), 78u) << StringToUtf8(line);
    if (i > 1 && i + 1 < list.Count()) {
      EXPECT_EQ(line[0], u' ');
      EXPECT_NE(line[1], u' ');
    }
  }
  // The name is looked up in lower case on purpose: field names match without regard to case.
  EXPECT_EQ(list.GetValue(u"subject"), subject);
  EXPECT_EQ(list.Lines().back(), u"To: c@d.e");
  // An empty value deletes the field with its continuation lines.
  list.SetValue(u"Subject", {});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Lines()[1], u"To: c@d.e");
  // Adding an empty value is no error and leaves the list as it was, just as setting one leaves no
  // empty field behind.
  list.AddValue(u"X-Empty", {});
  EXPECT_EQ(list.Count(), 2);
}

TEST(NetHeaderList, TabContinuationsJoinWithOneBlank)
{
  TNetHeaderList list;
  // The tab and the three blanks each unfold to one blank. The empty line and the line of one
  // blank at the end are not stored, which leaves four lines: Subject, its two continuations and
  // To. IndexOfName therefore gives a line index (3), not the number of the field (1).
  list.AddText(u"Subject: first\r\n\tsecond\r\n   third\r\nTo: x@y.z\r\n\r\n \r\n");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetValue(u"Subject"), u"first second third");
  EXPECT_EQ(list.IndexOfName(u"to"), 3);
}

TEST(NetHeaderList, LinesThatAreNoFieldsAreLeftOut)
{
  struct TCase {
    const char16_t* Text;
    TStringList Kept;
  };
  // A line is kept when printable ASCII without blanks stands before its first colon. In the first
  // row the first colon is the one in 14:01:30, so the name would hold blanks. A refused line
  // takes its continuations with it (rows three and four), otherwise they would attach to the
  // field before; a kept continuation stays as read, with its tab.
  const TCase cases[] = {
      {u"From - Sat Apr 14 14:01:30 2018\r\nFrom: a@b.c\r\n", {u"From: a@b.c"}},
      {u">From sender@x Sat Apr 14 14:01:30 2018\nSubject: s\n", {u"Subject: s"}},
      {u"Subject: s\r\nno colon here\r\n\tits continuation\r\nTo: x@y.z\r\n", {u"Subject: s", u"To: x@y.z"}},
      {u" leading continuation\r\n: empty name\r\nX-Ok: 1\r\n\tmore\r\n", {u"X-Ok: 1", u"\tmore"}},
      {u"Na\u00efve: x\r\nName with blank: y\r\nX\x01: z\r\nReceived: by a\r\n", {u"Received: by a"}},
  };
  for (const TCase& c : cases) {
    TNetHeaderList list;
    list.AddText(c.Text);
    EXPECT_EQ(list.Lines(), c.Kept) << StringToUtf8(c.Text);
  }
}

TEST(NetHeaderList, LineBreaksInAValueAddNoHeaderLine)
{
  // CR LF, a lone LF and a lone CR must all be caught, since readers differ in what ends a line.
  // The last two values try an empty line and a line of one blank, which could end the header
  // block early.
  for (const String& value : {String(u"a\r\nBcc: x@y.z"), String(u"a\nBcc: x@y.z"), String(u"a\rBcc: x@y.z"),
                             String(u"a\r\n\r\nbody"), String(u"a\r\n \r\nBcc: x")}) {
    TNetHeaderList list;
    list.SetValue(u"Subject", value);
    for (std::size_t i = 0; i < list.Lines().size(); ++i) {
      const String& line = list.Lines()[i];
      EXPECT_EQ(line.find_first_of(u"\r\n"), String::npos);
      EXPECT_FALSE(line.empty());
      // The text after a break may stay in the value, but on a line that starts with a blank, so
      // it reads as part of Subject and not as a Bcc field.
      if (i > 0) {
        EXPECT_EQ(line[0], u' ');
      }
    }
    EXPECT_EQ(list.IndexOfName(u"Bcc"), -1);
  }
}

TEST(NetHeaderList, LongValuesFoldUnfoldAndEncodeInOnePass)
{
  EXPECT_TRUE(testing::GrowsLinearly(
    [](int size) {
      TNetHeaderList list;
      list.SetValue(u"Subject", EncodeHeaderWords(String(static_cast<std::size_t>(size), u'\u00E9'), {}, u'B', u"UTF-8"));
      // A B word of at most 75 characters has 63 left for data, of which 60 are usable base64: 45
      // bytes, or 22 whole two-byte characters. That makes about size / 22 lines, well above the
      // bound, while an unfolded value would fail it.
      EXPECT_GT(list.Count(), size / 40);
      EXPECT_FALSE(list.GetValue(u"Subject").empty());
    },
    1 << 14));
  EXPECT_TRUE(testing::GrowsLinearly(
    [](int size) {
      TNetHeaderList list;
      String block = u"To: a";
      // One continuation per step: the value is "a" followed by size times " b", hence 2 * size +
      // 1 characters. Copying the whole value at each join would make this quadratic.
      for (int i = 0; i < size; ++i) block += u"\r\n\tb";
      list.AddText(block);
      EXPECT_EQ(list.GetValue(u"To").size(), static_cast<std::size_t>(2 * size + 1));
    },
    1 << 14));
}

TEST(NetHeaderList, Parameters)
{
  TNetHeaderList list;
  list.SetValue(u"Content-Type", u"text/plain");
  list.SetParam(u"Content-Type", u"charset", u"utf-8");
  list.SetParam(u"Content-Type", u"name", u"a b;c.txt");
  // The blank and the semicolon force quotes around the name; utf-8 needs none. Reading the
  // parameter takes the quotes off again.
  EXPECT_EQ(list.GetValue(u"Content-Type"), u"text/plain; charset=utf-8; name=\"a b;c.txt\"");
  EXPECT_EQ(list.GetParam(u"Content-Type", u"NAME"), u"a b;c.txt");
  list.SetParam(u"Content-Type", u"charset", {});
  EXPECT_EQ(list.GetAllParams(u"Content-Type"), u"name=\"a b;c.txt\"");
  // Replaces all parameters at once but leaves the media type before the first semicolon.
  list.SetAllParams(u"Content-Type", u"format=flowed");
  EXPECT_EQ(list.GetValue(u"Content-Type"), u"text/plain; format=flowed");
}

TEST(NetHeaderList, FixTnefContentType)
{
  EXPECT_EQ(FixTnefContentType(u"To: a\r\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\r\nX: y"),
            u"To: a\r\nContent-Type: multipart/mixed\r\nX: y");
  // The file name alone does not count: with another media type the text comes back unchanged.
  const String other = u"Content-Type: application/pdf; name=\"winmail.dat\"";
  EXPECT_EQ(FixTnefContentType(other), other);
  String text = u"abc";
  EXPECT_FALSE(RegExReplaceText(u"x(y)", u"$1", text));
  // The pattern "B" finds "b", so case is ignored, and $0 puts back the text as matched, not as
  // written in the pattern. Without a match the result is false.
  EXPECT_TRUE(RegExReplaceText(u"B", u"[$0]", text));
  EXPECT_EQ(text, u"a[b]c");
}

TEST(NetEMailAddress, FormsAndParsing)
{
  struct TCase {
    const char16_t* Name;
    const char16_t* Form;  // FormatHeaderAddress in UTF-8, "B"
  };
  // Names are quoted, with inner quotes escaped by a backslash. A non-ASCII name becomes an
  // encoded word and stays outside quotes, because encoded words are not recognised inside a
  // quoted string.
  for (const TCase& c : {TCase{u"John Smith", u"\"John Smith\" <j@x.com>"},
                         TCase{u"Smith, John", u"\"Smith, John\" <j@x.com>"},
                         TCase{u"Say \"hi\"", u"\"Say \\\"hi\\\"\" <j@x.com>"},
                         TCase{u"J\u00FCrgen M\u00FCller", u"=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <j@x.com>"},
                         TCase{u"", u"j@x.com"}}) {
    TNetEMailAddressItem item;
    item.Name = c.Name;
    item.Address = u"j@x.com";
    EXPECT_EQ(FormatHeaderAddress(item, u'B', u"UTF-8", false), c.Form);
    // The form reads back as the same name and address.
    const TNetEMailAddressItem parsed(c.Form);
    EXPECT_EQ(parsed.Address, u"j@x.com");
    // The name with the umlaut stands in the form as an encoded word, so for that row just the
    // address is compared.
    if (String(c.Name).find(u'\u00FC') == String::npos) {
      EXPECT_EQ(parsed.Name, c.Name) << StringToUtf8(c.Form);
    }
  }
  TNetEMailAddressItem item;
  item.Address = u"a@b.c";
  // With the last argument true an empty name is filled with the address; with false the same item
  // gives the bare address, as in the last row above.
  EXPECT_EQ(FormatHeaderAddress(item, u'B', u"UTF-8", true), u"\"a@b.c\" <a@b.c>");

  struct TParse {
    const char16_t* Text;
    const char16_t* Name;
    const char16_t* Address;
  };
  // Comments in parentheses belong to neither name nor address, wherever they stand. Text with
  // neither brackets nor an at sign is taken as a name, with an empty address.
  for (const TParse& c : {TParse{u"\"Smith, John\" <j@x.com>", u"Smith, John", u"j@x.com"},
                          TParse{u"j@x.com (note)", u"", u"j@x.com"},
                          TParse{u"John Smith <j@x.com>", u"John Smith", u"j@x.com"},
                          TParse{u"<j@x.com>", u"", u"j@x.com"}, TParse{u"j@x.com", u"", u"j@x.com"},
                          TParse{u"John Smith", u"John Smith", u""},
                          TParse{u"(c) \"a\\\"b\" <j@x.com>", u"a\"b", u"j@x.com"}}) {
    const TNetEMailAddressItem parsed(c.Text);
    EXPECT_EQ(parsed.Name, c.Name) << StringToUtf8(c.Text);
    EXPECT_EQ(parsed.Address, c.Address) << StringToUtf8(c.Text);
  }
  TNetEMailAddressList list;
  // Two of the four commas lie inside quotes or a comment and must not split, so three addresses
  // come out, not five.
  list.AddText(u"\"B, A\" <a@x>, c@y (x, y), D <d@z>");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0).Name, u"B, A");
  EXPECT_EQ(list.Items(1).Address, u"c@y");
  EXPECT_EQ(list.Items(2).Address, u"d@z");
}

TEST(NetEMailAddress, HugeDisplayNamesParseInOnePass)
{
  // Plain words, quoted strings with escapes, and comments that open ever deeper without closing:
  // inputs where rescanning from each position would cost quadratic time.
  for (const String& unit : {String(u"ab "), String(u"\"a\\\"\" "), String(u"((")}) {
    String text;
    EXPECT_TRUE(testing::GrowsLinearly(
      [&](int size) {
        text.clear();
        while (static_cast<int>(text.size()) < size) text += unit;
        text += u" <j@x.com>";
      },
      [&](int) {
        const TNetEMailAddressItem item(text);
        EXPECT_FALSE(item.Name.empty() && item.Address.empty());
      },
      1 << 17));
  }
  String name(1 << 20, u'n');
  const TNetEMailAddressItem item(u"\"" + name + u"\" <j@x.com>");
  EXPECT_EQ(item.Name, name);
  EXPECT_EQ(item.Address, u"j@x.com");
}

// Every encoded word at most 75 characters.
void ExpectShortWords(StringView encoded)
{
  std::size_t at = 0;
  while ((at = encoded.find(u"=?", at)) != StringView::npos) {
    // Skips the question marks after the charset and after the letter before looking for the end.
    // A Q payload may begin with "=", as in ?Q?=C3, and a search from the start would take that
    // "?=" for the end of the word.
    const std::size_t end = encoded.find(u"?=", encoded.find(u'?', encoded.find(u'?', at + 2) + 1) + 1);
    ASSERT_NE(end, StringView::npos);
    EXPECT_LE(end + 2 - at, 75u) << StringToUtf8(encoded);
    at = end + 2;
  }
}

TEST(NetHeaderCoder, EncodesOnlyTheWordsThatNeedIt)
{
  EXPECT_EQ(EncodeHeaderWords(u"Hello dear W\u00F6rld", {}, u'B', u"UTF-8"), u"Hello dear =?UTF-8?B?V8O2cmxk?=");
  // Two adjacent words become one encoded word with their blank.
  EXPECT_EQ(EncodeHeaderWords(u"a \u00E9t\u00E9 \u00E0 b", {}, u'Q', u"UTF-8"),
            u"a =?UTF-8?Q?=C3=A9t=C3=A9_=C3=A0?= b");
  // "=" of a text that already holds an encoded word is encoded.
  EXPECT_EQ(EncodeHeaderWords(u"x =?utf-8?q?a?= y", {}, u'Q', u"UTF-8"), u"x =?UTF-8?Q?=3D=3Futf-8=3Fq=3Fa=3F=3D?= y");
  // An equals sign alone needs no encoding; above it is encoded because "=?" could be read as the
  // start of an encoded word.
  EXPECT_EQ(EncodeHeaderWords(u"a=b c", {}, u'B', u"UTF-8"), u"a=b c");
  EXPECT_EQ(EncodeHeaderWords({}, {}, u'B', u"UTF-8"), u"");
  // Text the charset cannot hold is written in UTF-8, not dropped.
  EXPECT_EQ(EncodeHeaderWords(u"\u65E5\u672C", {}, u'B', u"KOI8-R"), u"=?UTF-8?B?5pel5pys?=");
  EXPECT_EQ(EncodeHeaderWords(u"\u041F\u0440\u0438", {}, u'B', u"KOI8-R"), u"=?KOI8-R?B?8NLJ?=");
  // An unknown charset is an error, unlike a known one that lacks the characters, where UTF-8
  // takes over.
  EXPECT_THROW(EncodeHeaderWords(u"\u00E9", {}, u'B', u"x-no-such-charset"), EIdHeaderEncodeError);
}

TEST(NetHeaderCoder, LongRunsBreakBetweenWholeCharacters)
{
  // Two-, three- and four-byte characters: no encoded word may end inside one.
  for (const String& unit : {String(u"\u00E9"), String(u"\u65E5"), String(u"\U0001F600"), String(u"a\u00E9b ")}) {
    String text;
    while (text.size() < 300) text += unit;
    for (const char16_t letter : {u'B', u'Q'}) {
      const String encoded = EncodeHeaderWords(text, {}, letter, u"UTF-8");
      ExpectShortWords(encoded);
      for (const String& word : SplitLines(encoded)) {
        const String piece(Trim(word));
        // The payload starts after the third question mark; the 2 taken off below is the closing
        // "?=". This relies on each line holding one encoded word.
        const std::size_t data = piece.find(u'?', piece.find(u'?', 2) + 1) + 1;
        const std::string payload = StringToUtf8(StringView(piece).substr(data, piece.size() - data - 2));
        const RawByteString bytes = letter == u'B' ? DecodeBase64(payload) : RawByteString();
        if (letter == u'B') {
          EXPECT_TRUE(IsValidUtf8(bytes)) << payload;
        }
      }
      // The decoder must drop the folding between adjacent encoded words yet keep real blanks,
      // including the one that ends the last unit's text.
      EXPECT_EQ(DecodeHeaderWords(encoded), text);
    }
  }
}

TEST(NetHeaderCoder, PythonDecodesTheWords)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/python3"), "python3");
  const testing::TempFolder folder;
  const String texts[] = {u"Hello dear W\u00F6rld", u"a \u00E9t\u00E9 \u00E0 b", u"x =?utf-8?q?a?= y",
                          String(120, u'\u00FC') + u" tail", u"\u65E5\u672C\u8A9E\u306E\u4EF6\u540D"};
  std::string input, expected;
  for (const String& text : texts) {
    for (const char16_t letter : {u'B', u'Q'}) {
      String encoded = EncodeHeaderWords(text, {}, letter, u"UTF-8");
      // Folded lines are put on one line, because the script decodes its input line by line. The
      // extra blanks stand between encoded words, where a decoder ignores them.
      for (char16_t& c : encoded)
        if (c == u'\r' || c == u'\n') c = u' ';
      input += StringToUtf8(encoded) + "\n";
      expected += StringToUtf8(text) + "\n";
    }
  }
  const std::string in = StringToUtf8(folder / u"in.txt");
  WriteTextFile(Utf8ToString(input), Utf8ToString(in), false);
  const testing::TToolResult result = testing::RunTool(
    "/usr/bin/python3 -c \"import sys,email.header\nfor l in open(sys.argv[1],encoding='utf-8'):\n"
    " sys.stdout.write(str(email.header.make_header(email.header.decode_header(l.rstrip('\\n'))))+'\\n')\" " +
    testing::Quoted(in));
  ASSERT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output, expected);
}

}  // namespace
}  // namespace qvx
