// The HTML, text and Markdown importers: chunked decoding with no character
// cut between chunks, the code page from the mark, the UTF-8 test or the
// fallback code page, the pre-wrapped text and its limit.
#include <gtest/gtest.h>

#include <vector>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htTextDocument.h"
#include "support/Linearity.h"

namespace html {
namespace {

// A memory stream that records the size of every read that delivered bytes.
class TCountingStream : public qvx::TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  std::size_t Read(void* buffer, std::size_t count) override
  {
    const std::size_t n = TMemoryStream::Read(buffer, count);
    if (n > 0) Reads.push_back(n);
    return n;
  }
  std::vector<std::size_t> Reads;
};

class TextDocuments : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }

  template <class TDocument>
  static std::unique_ptr<TDocument> Load(qvx::TStream& stream)
  {
    auto doc = std::make_unique<TDocument>();
    doc->LoadFromStream(stream);
    return doc;
  }

  // The decoded text of the bytes as a text file.
  static String TextOf(const RawByteString& bytes)
  {
    qvx::TMemoryStream stream(bytes);
    return Load<TTextDocument>(stream)->GetText({});
  }
};

TEST_F(TextDocuments, ALargeFileIsReadInChunksAndDecodedInOrder)
{
  RawByteString bytes(1200000, ' ');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
  TCountingStream stream(bytes);
  const auto doc = Load<TTextDocument>(stream);
  const String text = doc->GetText({});
  EXPECT_EQ(stream.Reads, (std::vector<std::size_t>{512000, 512000, 176000}));
  ASSERT_EQ(text.size(), bytes.size());
  EXPECT_TRUE(std::equal(text.begin(), text.end(), bytes.begin())) << "in file order";
}

TEST_F(TextDocuments, NoCharacterIsCutAtAChunkBoundary)
{
  const struct {
    const char* Name;
    int CodePage;  // set before loading; 0: detected
    RawByteString Head, Character;
    String Decoded;
  } cases[] = {
      {"UTF-8 detected", 0, "\xC3\xA9" + RawByteString(511997, 'a'), "\xC3\xA9", u"\u00E9"},
      {"UTF-16 pair", qvx::CP_UTF16LE, RawByteString(511998, 'a'), RawByteString("\x3D\xD8\x00\xDE", 4), u"\U0001F600"},
      {"Shift-JIS", 932, RawByteString(511999, 'a'), "\x93\xFA", u"\u65E5"},
      {"Big5", 950, RawByteString(511999, 'a'), "\xA4\xA4", u"\u4E2D"},
  };
  for (const auto& c : cases) {
    const bool wide = c.CodePage == qvx::CP_UTF16LE;
    qvx::TMemoryStream stream(c.Head + c.Character + RawByteString(wide ? "b\0" : "b", wide ? 2 : 1));
    TTextDocument doc;
    doc.Encoding = c.CodePage;
    doc.LoadFromStream(stream);
    EXPECT_EQ(doc.Encoding, c.CodePage == 0 ? qvx::CP_UTF8 : c.CodePage) << c.Name;
    EXPECT_TRUE(doc.GetText({}).ends_with(c.Decoded + u"b")) << c.Name;
  }
}

TEST_F(TextDocuments, BytesThatDoNotDecodeCostLinearTime)
{
  // UTF-8 by its first character, then a cut sequence every other byte.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int size) {
        RawByteString bytes = "\xC3\xA9";
        for (int i = 0; i < size; ++i) bytes += "\xE2" "a";
        EXPECT_EQ(TextOf(bytes).size(), 1 + 2 * static_cast<std::size_t>(size));
      },
      20000));
}

TEST_F(TextDocuments, TheCodePageComesFromTheMarkTheUTF8TestOrTheFallback)
{
  ASSERT_EQ(qvx::FallbackCodePage(), qvx::CP_WINDOWS1252);
  EXPECT_EQ(TextOf("caf\xC3\xA9"), u"caf\u00E9") << "UTF-8 without a mark";
  EXPECT_EQ(TextOf("caf\xE9"), u"caf\u00E9") << "a lone E9 through the fallback code page";
  EXPECT_EQ(TextOf("\xEF\xBB\xBF" "caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(TextOf(RawByteString("\xFF\xFEh\0\xE9\0", 6)), u"h\u00E9");
  EXPECT_EQ(TextOf(RawByteString("\xFE\xFF\0h\0\xE9", 6)), u"h\u00E9");
  EXPECT_EQ(TextOf("plain ascii"), u"plain ascii");
  EXPECT_EQ(TextOf(""), u"");
}

TEST_F(TextDocuments, UTF16WithoutAMarkAndTheLocalesCodePageDecode)
{
  const String japanese = u"日本語のテキストです。\r\n2024年3月15日\u3000東京\r\n";
  RawByteString utf16le;
  for (const char16_t c : japanese) utf16le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(TextOf(utf16le), japanese) << "UTF-16LE without a mark";

  const String russian = u"Привет, мир! Съешь же ещё этих мягких французских булок.";
  const RawByteString cp1251 = qvx::EncodeText(russian, 1251);
  qvx::SetFallbackCodePage(qvx::LocaleCodePage("ru_RU.UTF-8"));  // as start-up does under that LANG
  const String decoded = TextOf(cp1251);
  qvx::SetFallbackCodePage(qvx::CP_WINDOWS1252);
  EXPECT_EQ(decoded, russian);
}

TEST_F(TextDocuments, TextIsWrittenEncodedInAPreWrappedBlock)
{
  qvx::TMemoryStream stream("a <b> & c\r\nline two");
  TTextDocument doc;
  doc.LoadFromStream(stream);
  EXPECT_EQ(doc.GetHTML(),
            u"<div class=\"part docbody\" style=\"white-space: pre-wrap\">a &lt;b&gt; &amp; c\r\nline two</div>");
  EXPECT_EQ(doc.GetHTML(), doc.GetHTML()) << "built once";

  // A pair across the encoder's slices of 65,536 units stays one character.
  qvx::TMemoryStream wide("\xC3\xA9" + RawByteString(65534, 'a') + "\xF0\x9F\x98\x80");
  TTextDocument wideDoc;
  wideDoc.LoadFromStream(wide);
  const String wideHtml = wideDoc.GetHTML();
  EXPECT_TRUE(wideHtml.ends_with(u"aa&#x01F600;</div>")) << qvx::StringToUtf8(wideHtml.substr(wideHtml.size() - 30));

  qvx::TMemoryStream dark("x");
  TTextDocument darkDoc;
  darkDoc.DarkTheme = true;
  darkDoc.LoadFromStream(dark);
  EXPECT_EQ(darkDoc.GetHTML(),
            u"<div class=\"docbody\" style=\"white-space: pre-wrap; background:transparent;color:#eee\">x</div>");

  qvx::TMemoryStream empty("");
  TTextDocument emptyDoc;
  emptyDoc.LoadFromStream(empty);
  EXPECT_EQ(emptyDoc.GetHTML(), u"<div class=\"part docbody\" style=\"white-space: pre-wrap\"></div>");
}

TEST_F(TextDocuments, TextPastTheLimitIsLeftOutWithAShortenedLine)
{
  qvx::TMemoryStream stream(RawByteString(TTextDocument::kTextLimit + 5, 'x'));
  TTextDocument doc;
  doc.LoadFromStream(stream);
  const String html = doc.GetHTML();
  EXPECT_TRUE(doc.Shortened);
  EXPECT_EQ(doc.Text.size(), TTextDocument::kTextLimit);
  EXPECT_TRUE(html.ends_with(u"xx\n\u2026 (shortened: the attachment is too large to preview whole)</div>"));

  qvx::TMemoryStream exact(RawByteString(TTextDocument::kTextLimit, 'x'));
  TTextDocument whole;
  whole.LoadFromStream(exact);
  EXPECT_EQ(whole.GetText({}).size(), TTextDocument::kTextLimit);
  EXPECT_FALSE(whole.Shortened);
}

TEST_F(TextDocuments, AnHTMLPageIsDecodedByItsMarkItsMetaCharsetOrTheUTF8Test)
{
  const struct {
    const char* Name;
    RawByteString Bytes;
    String Html;
  } cases[] = {
      {"UTF-16 mark", RawByteString("\xFF\xFE<\0p\0>\0\xE9\0", 10), u"<p>\u00E9"},
      {"meta charset", "<html><meta charset=\"windows-1251\"><p>\xC4</p>", u"<html><meta charset=\"windows-1251\"><p>\u0414</p>"},
      {"UTF-8", "<p>\xC3\xA9</p>", u"<p>\u00E9</p>"},
      {"fallback", "<p>\xE9</p>", u"<p>\u00E9</p>"},
  };
  for (const auto& c : cases) {
    qvx::TMemoryStream stream(c.Bytes);
    THTMLContainer doc;
    doc.LoadFromStream(stream);
    EXPECT_EQ(doc.GetStyledHTML(), u"<style>body {background: white}</style>" + c.Html) << c.Name;
  }
}

TEST_F(TextDocuments, MarkdownIsDecodedLikeTextAndRendered)
{
  qvx::TMemoryStream stream("# Caf\xC3\xA9\n\nSome *text*.\n");
  TMarkDownDocument doc;
  doc.LoadFromStream(stream);
  const String html = doc.GetHTML();
  EXPECT_TRUE(html.starts_with(u"<div class=\"part docbody\"><h1>Caf\u00E9</h1>")) << qvx::StringToUtf8(html);
  EXPECT_NE(html.find(u"<em>text</em>"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_TRUE(html.ends_with(u"</div>"));
}

// Records the switches a conversion loads the document with.
template <class TBase>
class TSwitchProbe : public TBase {
public:
  static inline bool SeenImages = true, SeenLoadFonts = true, SeenTextOnly = false;
  bool OpenContainer() override
  {
    SeenImages = this->Images;
    SeenLoadFonts = this->LoadFonts;
    SeenTextOnly = this->TextOnly;
    return TBase::OpenContainer();
  }
};

TEST_F(TextDocuments, StreamToTextAnswersTheTextWithImagesAndStyleSheetsOff)
{
  qvx::TMemoryStream text("a <b>");
  TOfficeConverterInt<TSwitchProbe<TTextDocument>> textConverter;
  EXPECT_EQ(textConverter.StreamtoText(text, {}), u"a <b>");
  EXPECT_FALSE(TSwitchProbe<TTextDocument>::SeenImages);
  EXPECT_FALSE(TSwitchProbe<TTextDocument>::SeenLoadFonts);
  EXPECT_TRUE(TSwitchProbe<TTextDocument>::SeenTextOnly);

  qvx::TMemoryStream page("<p>one <img src=x.png> two</p>");
  TOfficeConverterInt<TSwitchProbe<THTMLContainer>> htmlConverter;
  EXPECT_EQ(htmlConverter.StreamtoText(page, {}), u"one  two");
  EXPECT_FALSE(TSwitchProbe<THTMLContainer>::SeenImages);
  EXPECT_FALSE(TSwitchProbe<THTMLContainer>::SeenLoadFonts);
}

}  // namespace
}  // namespace html
