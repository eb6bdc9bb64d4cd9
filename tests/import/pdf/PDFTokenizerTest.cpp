/*
 * Turns short PDF texts into tokens and objects in memory and checks the results. Token tests look
 * at the tokenizer's current token; object tests pass the tokenizer to TPDFObject::ReadObject and
 * walk the tree it returns. ReadObject starts from the current token, so NextToken has to run once
 * before the first read. Later cases feed damaged input: wrong stream lengths are recovered from,
 * a misplaced stream keyword raises EHtOfficeException, and excessive nesting is cut off.
 */
#include <gtest/gtest.h>

#include "import/pdf/htPDFObjects.h"

namespace html {
namespace {

// The first object of the text, read as the document reader reads one.
TPDFObjectPtr Read(const RawByteString& text)
{
  TPDFTokenizer tokenizer(text);
  tokenizer.NextToken();
  return TPDFObject::ReadObject(tokenizer, nullptr);
}

TPDFToken FirstToken(const RawByteString& text)
{
  TPDFTokenizer tokenizer(text);
  // EXPECT, because gtest's ASSERT macros work only in functions returning void.
  EXPECT_TRUE(tokenizer.NextToken());
  return tokenizer.Current();
}

TEST(PDFTokenizer, ReferencesAndNumbersInArrays)
{
  auto ref = Read("[1 0 R]");
  auto* array = dynamic_cast<TPDFArray*>(ref.get());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->Count(), 1);
  auto* reference = dynamic_cast<TPDFObjectRef*>(array->Elements[0].get());
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->Number, 1u);
  EXPECT_EQ(reference->Generation, 0u);

  auto numbers = Read("[1 0 5]");
  auto* three = dynamic_cast<TPDFArray*>(numbers.get());
  ASSERT_NE(three, nullptr);
  ASSERT_EQ(three->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(dynamic_cast<TPDFNumberObject*>(three->Elements[i].get()), nullptr);
  EXPECT_EQ(three->GetText(), u"[1,0,5]");
  EXPECT_EQ(Read("[]")->GetText(), u"[]");
}

TEST(PDFTokenizer, LiteralStrings)
{
  // An unknown escape such as \q loses only its backslash, and an escaped CR LF vanishes as one
  // line end. Octal escapes take at most three digits: \0053 gives byte 5 and then the character
  // 3, and the expected C++ literal splits the same way.
  const struct {
    RawByteString Text, Bytes;
  } cases[] = {
      {"(a(b)c)", "a(b)c"},
      {"(a(b)\nc)", "a(b"},  // ")" before a line feed ends even an unbalanced string
      {"(\\101)", "A"},
      {"(a\\\r\nb)", "ab"},
      {"(a\\\nb)", "ab"},
      {"(\\n\\t\\(\\)\\\\\\q)", "\n\t()\\q"},
      {"(\\0053)", "\0053"},
      {"(open", "open"},
  };
  for (const auto& c : cases) {
    const TPDFToken token = FirstToken(c.Text);
    EXPECT_EQ(token.Kind, pkString) << c.Text;
    EXPECT_EQ(token.Bytes, c.Bytes) << c.Text;
  }
}

TEST(PDFTokenizer, HexStrings)
{
  // A missing last digit counts as 0, so 414 reads as 41 40, or A@. Blanks between digits are
  // skipped. Code is 1 in the cases with whole pairs and 0 for the odd digit and the empty string.
  const struct {
    RawByteString Text, Bytes;
    std::uint32_t Code;
  } cases[] = {{"<41 42>", "AB", 1}, {"<414>", "A@", 0}, {"<4 1>", "A", 1}, {"<>", "", 0}};
  for (const auto& c : cases) {
    const TPDFToken token = FirstToken(c.Text);
    EXPECT_EQ(token.Kind, pkHexString) << c.Text;
    EXPECT_EQ(token.Bytes, c.Bytes) << c.Text;
    EXPECT_EQ(token.Code, c.Code) << c.Text;
  }
}

TEST(PDFTokenizer, NamesResolveHexEscapesAndKeepABareHash)
{
  EXPECT_EQ(FirstToken("/A#20B").Name, u"A B");
  EXPECT_EQ(FirstToken("/A#G1").Name, u"A#G1");
  EXPECT_EQ(FirstToken("/A#4").Name, u"A#4");
  EXPECT_EQ(FirstToken("/Type/Page").Name, u"Type");
}

TEST(PDFTokenizer, Numbers)
{
  // Real values keep six decimals and drop the rest: rounding would give 3.141593. IntValue cuts
  // toward zero, so -.5 gives 0, and a lone minus sign still reads as the number 0.
  const struct {
    RawByteString Text;
    std::int64_t Int;
    double Real;
  } cases[] = {{"-.5", 0, -0.5}, {"3.1415926535", 3, 3.141592}, {"+17", 17, 17}, {"-", 0, 0}, {"12.", 12, 12}};
  for (const auto& c : cases) {
    const TPDFToken token = FirstToken(c.Text);
    EXPECT_EQ(token.Kind, pkNumber) << c.Text;
    EXPECT_EQ(token.IntValue, c.Int) << c.Text;
    EXPECT_DOUBLE_EQ(token.RealValue, c.Real) << c.Text;
  }
}

TEST(PDFTokenizer, KeywordsAreClassifiedByTheirFirstBytes)
{
  const RawByteString text = "R obj true null stream endstream endobj false Tj ' R2";
  TPDFTokenizer tokenizer(text);
  const TPDFTokenKind kinds[] = {pkRef,       pkObj,    pkTrue,  pkNull,    pkStream,
                                 pkEndStream, pkEndObj, pkFalse, pkKeyword, pkKeyword, pkKeyword};
  for (TPDFTokenKind kind : kinds) {
    ASSERT_TRUE(tokenizer.NextToken());
    EXPECT_EQ(tokenizer.Current().Kind, kind) << tokenizer.Current().Start;
    if (tokenizer.Current().Code == '\'') {
      EXPECT_EQ(tokenizer.PDFTokenText(tokenizer.Current()), u"'");
    }
  }
  EXPECT_EQ(tokenizer.PDFTokenText(tokenizer.Current()), u"R2");
  EXPECT_FALSE(tokenizer.NextToken());
  EXPECT_TRUE(tokenizer.EndOfData);
}

TEST(PDFTokenizer, OneCommentIsSkippedTheNextIsAToken)
{
  const RawByteString text = "%one\n%two\n7";
  TPDFTokenizer tokenizer(text);
  // This one call passes over the first comment and stops on the second, whose Start lies after
  // the percent sign. ReadObject below then steps over that comment itself to reach 7.
  ASSERT_TRUE(tokenizer.NextToken());
  EXPECT_EQ(tokenizer.Current().Kind, pkComment);
  EXPECT_EQ(tokenizer.Data().substr(tokenizer.Current().Start, 3), "two");
  auto number = TPDFObject::ReadObject(tokenizer, nullptr);
  ASSERT_NE(dynamic_cast<TPDFNumberObject*>(number.get()), nullptr);
  EXPECT_EQ(number->GetNumber(), 7);
}

TEST(PDFTokenizer, TokenHistory)
{
  const RawByteString text = "1 2 3";
  TPDFTokenizer tokenizer(text);
  EXPECT_THROW(tokenizer.GetToken(0), EHtOfficeException);
  tokenizer.NextToken();
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.GetToken(0).IntValue, 2);
  EXPECT_EQ(tokenizer.GetToken(-1).IntValue, 1);
  EXPECT_THROW(tokenizer.GetToken(-2), EHtOfficeException);
  // Clears the history but not the read position: the next token is 3, and 2 can no longer be
  // reached at -1.
  tokenizer.ResetTokens();
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.GetToken(0).IntValue, 3);
  EXPECT_THROW(tokenizer.GetToken(-1), EHtOfficeException);
}

TEST(PDFTokenizer, SearchesAndHeader)
{
  const RawByteString text = "junk%PDF-1.7\nabc startxref 12 %%EOF";
  TPDFTokenizer tokenizer(text);
  ASSERT_TRUE(tokenizer.FindHeader());
  EXPECT_EQ(tokenizer.HeaderPosition, 4u);
  tokenizer.Position = tokenizer.End;
  ASSERT_TRUE(tokenizer.SearchBackward("startxref"));
  EXPECT_EQ(text.substr(tokenizer.Position, 9), "startxref");
  const std::size_t at = tokenizer.Position;
  EXPECT_FALSE(tokenizer.SearchForward("missing"));
  EXPECT_EQ(tokenizer.Position, at);
  tokenizer.Position = 12;
  tokenizer.SkipEOL();
  EXPECT_EQ(tokenizer.Position, 13u);
}

TEST(PDFObjects, IndirectObjectsDictionariesAndAccessors)
{
  auto object = Read("4 0 obj << /Type /Page /N 2.6 /B true /S (x) /L [1 (a)] /Z null /T 12 >> endobj");
  auto* indirect = dynamic_cast<TPDFIndirectObject*>(object.get());
  ASSERT_NE(indirect, nullptr);
  EXPECT_EQ(indirect->Number, 4u);
  auto* dict = dynamic_cast<TPDFDictionary*>(indirect->Value.get());
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->Number, 4u);
  EXPECT_EQ(dict->TextOf(u"Type"), u"Page");
  // 2.6 rounds to 3 instead of being cut to 2; for the array under L, the result is its first
  // element's value.
  EXPECT_EQ(dict->IntOf(u"N", 0), 3);
  EXPECT_EQ(dict->IntOf(u"L", 0), 1);
  EXPECT_EQ(dict->IntOf(u"Missing", -1), -1);
  EXPECT_EQ(dict->IntOf(u"Type", -1), -1) << "a name that is no integer counts as absent";
  EXPECT_EQ(dict->IntOf(u"T", 0), 12);
  EXPECT_DOUBLE_EQ(dict->FloatOf(u"N", 0), 2.6);
  EXPECT_TRUE(dict->BoolOf(u"B", false));
  EXPECT_TRUE(dict->BoolOf(u"Missing", true));
  EXPECT_EQ(dict->TextOf(u"L"), u"1,a");
  EXPECT_EQ(dict->BytesOf(u"S"), "x");
  EXPECT_TRUE(dict->HasKey(u"Z"));
  EXPECT_EQ(dict->ValueOf(u"Z"), nullptr);
  auto* string = dynamic_cast<TPDFStringObject*>(dict->ValueOf(u"S"));
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(string->Number, 4u) << "strings take the number of the object they are read in";
}

TEST(PDFObjects, ArraysGrowAndGiveMatrices)
{
  TPDFArray array(nullptr);
  EXPECT_EQ(array.ToMatrix().Flags, mfIdentity);
  // Writing past the end fills the gap with null elements. The loop then sets elements 0 to 4 and
  // leaves the 7 at index 5 as the last matrix value.
  array.SetNumber(5, 7);
  EXPECT_EQ(array.Count(), 6);
  EXPECT_EQ(array.Elements[2], nullptr);
  for (int i = 0; i < 5; ++i) array.SetNumber(i, i == 0 || i == 3 ? 2 : 0);
  const THtMatrixData m = array.ToMatrix();
  EXPECT_EQ(m.Data, (std::array<float, 6>{2, 0, 0, 2, 0, 7}));
  EXPECT_EQ(m.Flags, mfScale);
  // Skips index 6, which shows as the empty place between 7 and Fit in the text; the reference at
  // the end prints as empty too.
  array.SetName(7, u"Fit");
  array.AddNumber(1.5);
  TPDFNameObject target(nullptr, u"x");
  target.Number = 9;
  array.AddRef(target);
  EXPECT_EQ(array.GetText(), u"[2,0,0,2,0,7,,Fit,1.5,]");
  EXPECT_EQ(dynamic_cast<TPDFObjectRef&>(*array.Elements.back()).Number, 9u);
}

TEST(PDFObjects, ASecondNumberIsReadAgainAfterAFirst)
{
  const RawByteString text = "1 2 /N";
  TPDFTokenizer tokenizer(text);
  tokenizer.NextToken();
  // Telling a number from a reference takes a look at what follows the 1. Since no R comes after
  // the 2, that 2 must be handed out again by the next call.
  EXPECT_EQ(TPDFObject::ReadObject(tokenizer, nullptr)->GetNumber(), 1);
  EXPECT_EQ(TPDFObject::ReadObject(tokenizer, nullptr)->GetNumber(), 2);
  EXPECT_EQ(TPDFObject::ReadObject(tokenizer, nullptr)->GetText(), u"N");
  EXPECT_EQ(TPDFObject::ReadObject(tokenizer, nullptr), nullptr);
}

TEST(PDFObjects, AStreamIsReadToEndstreamWhenItsLengthIsWrong)
{
  // Length is too short, too long, then absent. In each case the data runs up to endstream and so
  // keeps the line feed before it, which the exact Length of 5 below leaves out.
  for (const RawByteString& text : {RawByteString("<< /Length 3 >>\nstream\nHello\nendstream"),
                                    RawByteString("<< /Length 99 >>\nstream\nHello\nendstream"),
                                    RawByteString("<< >>\r\nstream\r\nHello\nendstream")}) {
    auto object = Read(text);
    auto* stream = dynamic_cast<TPDFStreamObject*>(object.get());
    ASSERT_NE(stream, nullptr) << text;
    EXPECT_EQ(stream->Data, "Hello\n") << text;
  }
  auto exact = Read("<< /Length 5 >>\nstream\nHello\nendstream");
  EXPECT_EQ(dynamic_cast<TPDFStreamObject&>(*exact).Data, "Hello");
}

TEST(PDFObjects, AParsedStreamDecodesThroughItsOwnFilters)
{
  // The hex data with its closing mark is 11 bytes, not 9. Cut at 9 it would end in a lone 6 and
  // decode to a wrong last letter, so Hello also depends on reading up to endstream.
  auto object = Read("<< /Length 9 /Filter /ASCIIHexDecode >>\nstream\n48656C6C6F>\nendstream");
  EXPECT_EQ(dynamic_cast<TPDFStreamObject&>(*object).GetBytes(), "Hello");
}

TEST(PDFObjects, AStreamKeywordWhereAValueStandsIsRefused)
{
  EXPECT_THROW(Read("stream"), EHtOfficeException);
}

TEST(PDFObjects, NestingDeeperThanTheBoundReadsAsNil)
{
  const RawByteString text = RawByteString(100000, '[') + RawByteString(100000, ']');
  auto object = Read(text);
  int depth = 0;
  for (TPDFObject* o = object.get(); auto* array = dynamic_cast<TPDFArray*>(o);
       o = array->Count() ? array->Elements[0].get() : nullptr)
    ++depth;
  EXPECT_EQ(depth, TPDFTokenizer::kMaxNesting);
  const RawByteString dicts = [] {
    RawByteString s;
    for (int i = 0; i < 100000; ++i) s += "<</A ";
    return s;
  }();
  // These dictionaries are never closed, so the reader has to cope with both the nesting bound and
  // the end of the data and still return an object.
  EXPECT_NE(Read(dicts), nullptr);
}

}  // namespace
}  // namespace html
