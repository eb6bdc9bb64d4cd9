#include <gtest/gtest.h>

#include "Converter/Mail/MailStringList.h"

namespace qvx {
namespace {

TRawLines LinesOf(const RawByteString& bytes, int maxLines = 0)
{
  TMemoryStream stream(bytes);
  TMailStringList list;
  list.LoadFromStream(stream, maxLines);
  return list.Lines();
}

TEST(MailStringList, SplitsAtLineFeedAndCrLfOnly)
{
  const struct {
    RawByteString Bytes;
    TRawLines Lines;
  } cases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\nb\nc", {"a", "b", "c"}},
    {"a\n", {"a"}},
    {"a\n\n", {"a", ""}},
    {"lone\rcr\n", {"lone\rcr"}},
    {"end\r", {"end\r"}},
    {"\xE9t\xE9\n", {"\xE9t\xE9"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOf(c.Bytes), c.Lines) << c.Bytes;
    // The views of a whole message are the same lines.
    const std::vector<std::string_view> views = SplitAnsiLines(c.Bytes);
    EXPECT_EQ(TRawLines(views.begin(), views.end()), c.Lines) << c.Bytes;
    EXPECT_FALSE(IsUtf16Head(c.Bytes));
  }
}

TEST(MailStringList, CrLfAcrossTheReadBufferIsOneBreak)
{
  // The CR is the last byte of the first 8,192-byte buffer, the LF the first of the next.
  const RawByteString first(8191, 'x');
  const TRawLines lines = LinesOf(first + "\r\nnext\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "next");
  // Data of exactly one buffer that ends in a line break has no empty last line.
  EXPECT_EQ(LinesOf(RawByteString(8191, 'y') + "\n").size(), 1u);
}

TEST(MailStringList, StopsAtMaxLines)
{
  RawByteString text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\r\n";
  const TRawLines lines = LinesOf(text, 2000);
  ASSERT_EQ(lines.size(), 2000u);
  EXPECT_EQ(lines.back(), "line 1999");
  EXPECT_EQ(LinesOf(text, 0).size(), 5000u);
}

TEST(MailStringList, Utf16TextBecomesUtf8Lines)
{
  const RawByteString le("\xFF\xFE" "S\0u\0b\0:\0 \0\xE9\0\r\0\n\0x\0", 20);
  EXPECT_EQ(LinesOf(le), (TRawLines{"Sub: \xC3\xA9", "x"}));
  const RawByteString be("\xFE\xFF\0S\0u\0b\0\n\0x", 12);
  EXPECT_EQ(LinesOf(be), (TRawLines{"Sub", "x"}));
  const RawByteString noMark("a\0b\0\n\0c\0", 8);
  EXPECT_EQ(LinesOf(noMark), (TRawLines{"ab", "c"}));
  // Two bytes are too few for UTF-16: they stay 8-bit text.
  EXPECT_EQ(LinesOf(RawByteString("a\0", 2)), (TRawLines{RawByteString("a\0", 2)}));
  for (const RawByteString& text : {le, be, noMark}) EXPECT_TRUE(IsUtf16Head(text));
  EXPECT_FALSE(IsUtf16Head(RawByteString("a\0", 2)));
}

// A stream whose reads give nothing before its end.
class TStalledStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  std::size_t Read(void*, std::size_t) override { return 0; }
};

TEST(MailStringList, AStreamThatStopsGivingDataRaises)
{
  TStalledStream stream("some data");
  TMailStringList list;
  try {
    list.LoadFromStream(stream);
    FAIL() << "no error";
  } catch (const EFileReadError& e) {
    EXPECT_EQ(e.Message(), u"Can not read stream");
  }
}

}  // namespace
}  // namespace qvx
