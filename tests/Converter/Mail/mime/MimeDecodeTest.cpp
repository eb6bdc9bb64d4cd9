/*
 * Exercises TMimeDecodeEx, which collects the decoded parts of a message, the TMimeDecodeW below
 * it, which reports through callbacks, and the header word functions both depend on for readable
 * text. Most tests push a literal through Decode and read the result with PartData. Index 0 is the
 * body of a single-part message but the preamble of a multipart, whose first real part is
 * therefore at index 1. One test uses TMpMailMessage as the reference, so the two decoders must be
 * changed together.
 */
#include <gtest/gtest.h>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/MimeDecode.h"
#include "Converter/Mail/mime/mpMailMessage.h"

namespace qvx {
namespace {

// The cast is unchecked and relies on the part streams being TMemoryStream objects. An index out
// of range throws from at() and fails the test.
RawByteString PartData(const TMimeDecodeEx& decoder, int index)
{
  return static_cast<const TMemoryStream&>(*decoder.PartInfos().at(static_cast<std::size_t>(index)).PartStream).Data();
}

void Decode(TMimeDecodeEx& decoder, const RawByteString& text)
{
  TMemoryStream stream(text);
  decoder.DecodeStreamEx(stream);
}

// Malformed input is decoded as far as it goes: "QQ" without padding still gives "A", and "=4" at
// the end of a line stays literal. "=3D" is an equals sign and a final "=" joins lines. The last
// line break is dropped for quoted-printable but kept for 7bit.
TEST(MimeDecode, DecodesTransferEncodingsOfASinglePart)
{
  struct Case {
    const char* encoding;
    const char* body;
    RawByteString expected;
  } cases[] = {
    {"base64", "QUJD\r\n", "ABC"},
    {"base64", "  QUI=\t\r\n", "AB"},
    {"base64", "QQ\r\n", "A"},
    {"base64", "QUJD\r\nREVG\r\n", "ABCDEF"},
    {"quoted-printable", "a=3Db=\r\n", "a=b"},
    {"quoted-printable", "caf=C3=a9\r\nx=4\r\n", "caf\xC3\xA9\r\nx=4"},
    {"7bit", "line one\r\nline two\r\n", "line one\r\nline two\r\n"},
  };
  for (const Case& c : cases) {
    TMimeDecodeEx decoder;
    Decode(decoder, RawByteString("Content-Transfer-Encoding: ") + c.encoding + "\r\n\r\n" + c.body);
    ASSERT_EQ(decoder.DecParts(), 1) << c.body;
    EXPECT_EQ(PartData(decoder, 0), c.expected) << c.body;
    EXPECT_EQ(decoder.PartInfos()[0].PContentType, "text/plain");
    EXPECT_EQ(decoder.PartInfos()[0].PEncoding, c.encoding);
  }
}

// The container decoder and the message parser decode a part alike, however malformed.
TEST(MimeDecode, DecodesPartsAsTheMessageParserDoes)
{
  const struct {
    const char* Encoding;
    RawByteString Data;
  } cases[] = {
    {"quoted-printable", "a=ZZb"},
    {"quoted-printable", "soft=\r\nbreak =4\r\ntrailing =3D  \r\n=\r\n"},
    {"quoted-printable", "=c3=A9=\r\n=\r\nx=\r\n\r\n"},
    {"base64", "QU!JD"},
    {"base64", "QUJD====RA=="},
    {"base64", "QU\r\n  JD\t\r\nR"},
    {"x-uuencode", "begin 644 f\r\n#86)C\r\n`\r\nend\r\nafter\r\n"},
    {"x-uuencode", "#86)C\r\n$86)C\r\n"},
    {"7bit", "one\r\n\r\ntwo\r\n"},
  };
  for (const auto& c : cases) {
    const RawByteString message = RawByteString("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                                "--b\r\nContent-Type: application/octet-stream\r\n"
                                                "Content-Transfer-Encoding: ") +
                                  c.Encoding + "\r\n\r\n" + c.Data + "\r\n--b--\r\n";
    TMimeDecodeEx container;
    Decode(container, message);
    ASSERT_GE(container.DecParts(), 2) << c.Data;

    TMpMailMessage parsed;
    // One stream is enough because the message has a single attachment; a second one would write
    // into the same buffer.
    auto data = std::make_shared<TMemoryStream>();
    parsed.OnSaveAttachment = [&](TMpMailMessage&, TMpAttachmentBody&, String&, TStreamPtr& stream, bool&) {
      stream = data;
    };
    TMemoryStream source(message);
    parsed.LoadMessage(source);
    EXPECT_EQ(PartData(container, 1), data->Data()) << c.Encoding << " " << c.Data;
  }
}

// A fold between two encoded words disappears completely, so the two halves of the word join,
// while the fold before "more" loses just its line break and keeps the tab. The folded subject
// counts as one header, which makes four. The content type is lowercased, the character set keeps
// its spelling.
TEST(MimeDecode, ReadsTheTopLevelHeader)
{
  TMimeDecodeEx decoder;
  Decode(decoder,
         "From: Ann <ann@b.c>\r\n"
         "Subject: =?utf-8?Q?Gr=C3=BC?=\r\n =?utf-8?Q?=C3=9Fe?= and\r\n\tmore\r\n"
         "Return-Path: <bounce@b.c>\r\n"
         "Content-Type: Text/Plain; CharSet=\"KOI8-R\"; format=flowed\r\n"
         "\r\nbody\r\n");
  const TMimeDecodeW& w = decoder.DecodeW();
  EXPECT_EQ(w.Header().ContentType, "text/plain");
  EXPECT_EQ(w.Header().CharSet, "KOI8-R");
  EXPECT_EQ(w.Header().CodePage, 20866);
  EXPECT_EQ(w.Header().Format, "flowed");
  EXPECT_EQ(w.Header().ReturnPath, "bounce@b.c");
  EXPECT_EQ(w.SubjectW(), u"Grüße and\tmore");
  EXPECT_EQ(decoder.TotHeaders(), 4);
  EXPECT_EQ(decoder.WideHeaders()[1], u"Subject: Grüße and\tmore");
  EXPECT_EQ(decoder.HeaderCharset(), "utf-8");
  EXPECT_EQ(PartData(decoder, 0), "body\r\n");
}

// The boundary is declared as "XyZ" but used as "--xyz" and "--XYZ--", so each test built on this
// also needs matching without regard to case. With closed set to false the last part runs to the
// end of the input.
RawByteString Multipart(int parts, bool closed)
{
  RawByteString text = "Content-Type: multipart/mixed; boundary=\"XyZ\"\r\n\r\npreamble\r\n";
  for (int i = 1; i <= parts; ++i) {
    text += "--xyz\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Disposition: attachment; "
            "filename=\"=?utf-8?B?4oKs?=" + std::to_string(i) + ".txt\"\r\n\r\npart " + std::to_string(i) +
            "\r\n";
  }
  if (closed) text += "--XYZ--\r\n";
  return text;
}

TEST(MimeDecode, CollectsPartsOfAMultipartEntity)
{
  TMimeDecodeEx decoder;
  Decode(decoder, Multipart(2, true));
  ASSERT_EQ(decoder.DecParts(), 3);
  EXPECT_EQ(decoder.TotParts(), 3);
  EXPECT_EQ(decoder.PartInfos()[0].PContentType, "multipart/mixed");
  EXPECT_EQ(PartData(decoder, 0), "preamble");
  const TPartInfo& second = decoder.PartInfos()[2];
  EXPECT_EQ(second.PCharset, "iso-8859-1");
  EXPECT_EQ(second.PCodePage, 28591);
  EXPECT_EQ(second.PDisposition, "attachment");
  EXPECT_EQ(second.PFileName, u"€2.txt");
  EXPECT_EQ(PartData(decoder, 2), "part 2");
  EXPECT_TRUE(decoder.DecodeW().Header().EndOfMime);
}

// Ten parts are stored while TotParts goes on counting. The preamble takes slot 0, so index 9 is
// "part 9"; with SkipBlankParts it takes no slot and index 9 is "part 10".
TEST(MimeDecode, KeepsTenPartsAndCountsTheRest)
{
  TMimeDecodeEx decoder;
  Decode(decoder, Multipart(11, true));
  EXPECT_EQ(decoder.TotParts(), 12);  // the preamble and eleven parts
  EXPECT_EQ(decoder.DecParts(), 10);
  EXPECT_EQ(PartData(decoder, 9), "part 9");

  TMimeDecodeEx skipping;
  skipping.SkipBlankParts = true;
  Decode(skipping, Multipart(11, true));
  EXPECT_EQ(skipping.DecParts(), 10);
  EXPECT_EQ(PartData(skipping, 9), "part 10");
}

TEST(MimeDecode, EndsAnUnclosedPartOnce)
{
  TMimeDecodeEx decoder;
  int ends = 0;
  decoder.DecodeW().OnPartEnd = [&] { ++ends; };
  TMemoryStream stream(Multipart(1, false));
  decoder.DecodeW().DecodeStream(stream);
  // One end is for the preamble, at the first delimiter, and one for the open part at the end of
  // the input, which must not be reported twice.
  EXPECT_EQ(ends, 2);
}

// Here "--b " with a trailing blank is content, whereas TMpMailMessage accepts trailing blanks
// after a delimiter.
TEST(MimeDecode, BoundariesMatchWholeLinesOnly)
{
  TMimeDecodeEx decoder;
  Decode(decoder, "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b \r\ny\r\n--B--\r\n");
  ASSERT_EQ(decoder.DecParts(), 2);
  EXPECT_EQ(PartData(decoder, 1), "x\r\n--b \r\ny");
}

TEST(MimeDecode, DecodesInlineUuencodedAndYencBlocks)
{
  TMimeDecodeEx decoder;
  RawByteString names, data;
  decoder.DecodeW().OnInlineDecodeBegin = [&](const RawByteString& name) { names += "<" + name; };
  decoder.DecodeW().OnInlineDecodeEnd = [&](const RawByteString& name) { names += name + ">"; };
  decoder.DecodeW().OnInlineDecodeLine = [&](const char* p, std::size_t n) { data.append(p, n); };
  Decode(decoder,
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n"
         "begin 644 hello.txt\r\n"
         "72&5L;&\\L('5U96YC;V1E9\"!W;W)L9\"$ \r\n`\r\nend\r\n"
         "=ybegin line=128 size=10 name=y enc.bin\r\n"
         "\xa3o\x98\x8d*)Tg4=@\r\n=yend size=10\r\n"
         "--b--\r\n");
  EXPECT_EQ(names, "<hello.txthello.txt><y enc.biny enc.bin>");
  // yEnc bytes are decoded by subtracting 42: A3 gives 79, "y". After the escape "=" another 64
  // comes off, so "@" (40) becomes D6. The length of 10 is given because the data contains a zero.
  EXPECT_EQ(data, RawByteString("Hello, uuencoded world!") + RawByteString("yEnc\0\xff*=\n\xd6", 10));
  // The seven lines of the two blocks leave empty lines behind, so the text is followed by seven
  // line breaks.
  EXPECT_EQ(PartData(decoder, 1), "text\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST(MimeDecode, DecodesUuencodedTransferEncoding)
{
  TMimeDecodeEx decoder;
  Decode(decoder,
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: application/octet-stream\r\n"
         "Content-Transfer-Encoding: x-uuencode\r\n\r\nbegin 600 a.txt\r\n"
         "72&5L;&\\L('5U96YC;V1E9\"!W;W)L9\"$ \r\n`\r\nend\r\n--b--\r\n");
  ASSERT_EQ(decoder.DecParts(), 2);
  EXPECT_EQ(PartData(decoder, 1), "Hello, uuencoded world!");
  EXPECT_EQ(decoder.PartInfos()[1].PApplType, "octet-stream");
  EXPECT_FALSE(decoder.PartInfos()[1].PIsTextpart);
}

// Without an empty line there is no body, yet one part of size 0 is still reported. The line
// without a colon and the unterminated last line both count as headers.
TEST(MimeDecode, AFileWithoutAnEmptyLineIsAllHeader)
{
  TMimeDecodeEx decoder;
  Decode(decoder, "no colon here\r\nContent-Type: text/html\r\nlast");
  EXPECT_EQ(decoder.TotHeaders(), 3);
  ASSERT_EQ(decoder.DecParts(), 1);
  EXPECT_EQ(decoder.PartInfos()[0].PContentType, "text/html");
  EXPECT_EQ(decoder.PartInfos()[0].PSize, 0);
}

TEST(MimeDecode, UnknownDefaultCodePageIsAnError)
{
  TMimeDecode decoder;
  try {
    decoder.SetDefaultCodePage(4242);
    FAIL();
  } catch (const EMimeDecodeError& e) {
    EXPECT_EQ(e.Message(), u"Code page \"4242\"is not a valid ANSI code page or currently not installed");
  }
  decoder.SetDefaultCodePage(1251);
  EXPECT_EQ(decoder.DefaultCodePage(), 1251);
}

// Line breaks and control characters go, while a tab stays. White space between two adjacent
// encoded words is removed, but not when other text stands between them. A fold inside an encoded
// word is closed without a blank, so "=C3=" and "BC" form one sequence again.
TEST(HeaderWords, UnfoldsAsRfc5322AndRfc2047Say)
{
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
    {"a\r\n b", "a b"},
    {"a\x01\x01\tb", "a\tb"},
    {"=?utf-8?Q?a?=\r\n =?utf-8?Q?b?=", "=?utf-8?Q?a?==?utf-8?Q?b?="},
    {"=?utf-8?Q?a?= x =?utf-8?Q?b?=", "=?utf-8?Q?a?= x =?utf-8?Q?b?="},
    {"=?utf-8?Q?Gr=C3=\r\n BC?=", "=?utf-8?Q?Gr=C3=BC?="},
    {"x =?bad", "x =?bad"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnfoldHeaderText(c.in), c.out) << c.in;
}

// In the Shift_JIS row the plain "{" is the second byte of a two-byte character, so bytes must be
// collected before they are converted. A language suffix such as "*en" is ignored. Words with an
// unknown encoding letter or without an end stay as they are.
TEST(HeaderWords, DecodesEncodedWordsInTheirCharsets)
{
  struct Case {
    const char* in;
    const char16_t* out;
  } cases[] = {
    {"=?UTF-8?B?R3LDvMOfZSDigqw=?=", u"Grüße €"},
    {"=?utf-8?q?Gr=C3=BC=C3=9Fe_=E2=82=AC?=", u"Grüße €"},
    {"=?ISO-8859-1?B?R3L832U=?=", u"Grüße"},
    {"=?iso-8859-1?Q?Gr=FC=DFe?=", u"Grüße"},
    {"=?KOI8-R?B?8NLJ18XU?=", u"Привет"},
    {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", u"Привет"},
    {"=?Shift_JIS?B?k/qWe4zq?=", u"日本語"},
    {"=?shift_jis?Q?=93=FA=96{=8C=EA?=", u"日本語"},
    {"=?utf-8*en?Q?a?= =?utf-8?Q?b?= c", u"ab c"},
    {"x =?utf-8?X?a?= =?utf-8?Q?unterminated", u"x =?utf-8?X?a?= =?utf-8?Q?unterminated"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHeaderWords(c.in), c.out) << c.in;
  RawByteString charset;
  // With several words the character set reported is that of the last one.
  DecodeHeaderWordsEx("=?utf-8?Q?a?= =?KOI8-R?Q?b?=", &charset);
  EXPECT_EQ(charset, "KOI8-R");
}

}  // namespace
}  // namespace qvx
