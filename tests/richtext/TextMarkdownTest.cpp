// Plain text read into documents and written from them, and the Markdown writer.
#include <gtest/gtest.h>

#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVUni.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

String TextOf(TTestDocument& Doc, bool TextOnly = false, bool Signature = false)
{
  qvx::TMemoryStream out;
  EXPECT_TRUE(SaveTextToStreamW(Doc.Data, {}, out, 4, TextOnly, false, Signature));
  return RawToUnicode(out.Data());
}

std::string MarkdownOf(TTestDocument& Doc)
{
  qvx::TMemoryStream out;
  EXPECT_TRUE(SaveMarkdownToStream(Doc.Data, out, {}));
  return out.Data();
}

TEST(PlainText, EmptyDocumentWritesNothing)
{
  TTestDocument doc;
  EXPECT_EQ(TextOf(doc, false, true), u"");
  EXPECT_EQ(MarkdownOf(doc), "");
}

TEST(PlainText, LinesItemsAndSignature)
{
  TTestDocument doc;
  const int hidden = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Options = rvteoHidden;
  doc.Data.AddNL(u"a", 0, 0);
  doc.Data.AddNL(u"b", 0, 0);
  doc.Data.GetItem(1)->SetPageBreakBefore(true);
  doc.Data.AddNL(u"c", 0, -1);
  doc.Data.AddNL(u"d", 0, 0);
  doc.Data.GetItem(3)->SetBR(true);
  doc.Data.AddTab(0, -1);
  doc.Data.AddNL(u"secret", hidden, 0);
  doc.Data.AddBreak(1, rvbsLine, clNone);
  EXPECT_EQ(TextOf(doc), u"a\r\nbc\r\nd\t\r\nsecret\r\n----");
  EXPECT_EQ(TextOf(doc, true), u"a\r\nbc\r\nd\t");
  const String signed_ = TextOf(doc, false, true);
  EXPECT_EQ(signed_.substr(0, 2), u"\uFEFFa");
  qvx::TMemoryStream raw;
  ASSERT_TRUE(SaveTextToStreamW(doc.Data, {}, raw, 4, false, false, true));
  EXPECT_EQ(raw.Data().substr(0, 4), std::string("\xFF\xFE" "a\0", 4));
  TTestDocument thick;
  thick.Data.AddBreak(3, rvbsLine, clNone);
  EXPECT_EQ(TextOf(thick), u"====");
}

TEST(PlainText, EightBitSaveConvertsToTheCodePage)
{
  TTestDocument doc;
  doc.Data.AddNL(u"caf\u00e9 \u4e2d", 0, 0);
  qvx::TMemoryStream out;
  ASSERT_TRUE(SaveTextToStreamA(doc.Data, {}, out, 80, false, 1252));
  EXPECT_EQ(out.Data(), "caf\xE9 ?");
}

TEST(PlainText, Loading)
{
  TTestDocument doc;
  qvx::TMemoryStream bytes{std::string("a\0b", 3)};
  LoadTextFromStream(doc.Data, bytes, 0, 0, false, 1252);
  ASSERT_EQ(doc.Data.ItemCount(), 1);
  EXPECT_EQ(doc.Data.GetItemTextW(0), u"a?b");
  qvx::TMemoryStream odd{std::string("a\0b", 3)};
  EXPECT_FALSE(LoadTextFromStreamW(doc.Data, odd, 0, 0, false));
  EXPECT_EQ(doc.Data.ItemCount(), 1);
  qvx::TMemoryStream wide{std::string("x\0\r\0\n\0y\0", 8)};
  EXPECT_TRUE(LoadTextFromStreamW(doc.Data, wide, 0, 0, false));
  EXPECT_EQ(TextOf(doc), u"a?b\r\nx\r\ny");
}

using PlainTextFiles = qvx::testing::TTempFolderTest;

TEST_F(PlainTextFiles, RoundTrip)
{
  TTestDocument doc;
  doc.Data.AddNL(u"first \u20ac", 0, 0);
  doc.Data.AddNL(u"second", 0, 0);
  const String path = qvx::Utf8ToString(PathOf("doc.txt"));
  ASSERT_TRUE(SaveText(doc.Data, path, 80, true, 0));
  TTestDocument back;
  ASSERT_TRUE(LoadTextW(back.Data, path, 0, 0, false));
  // The byte-order mark stays with the first item, as the loader keeps it.
  EXPECT_EQ(TextOf(back), u"\uFEFFfirst \u20ac\r\nsecond");
  EXPECT_FALSE(SaveText(doc.Data, qvx::Utf8ToString(PathOf("none/doc.txt")), 80, false, 1252));
  EXPECT_FALSE(LoadText(back.Data, qvx::Utf8ToString(PathOf("missing.txt")), 0, 0, false, 0));
}

TEST(Markdown, ParagraphsHeadingsEmphasisAndEscaping)
{
  TTestDocument doc;
  const int h1 = doc.Style.ParaStyles().Count();
  doc.Style.ParaStyles().Add().OutlineLevel = 1;
  const int h3 = doc.Style.ParaStyles().Count();
  doc.Style.ParaStyles().Add().OutlineLevel = 3;
  const int italic = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Style = fsItalic;
  doc.Data.AddNL(u"Title", 1, h1);
  doc.Data.AddNL(u"Sub", 0, h3);
  doc.Data.AddNL(u"plain ", 0, 0);
  doc.Data.AddNL(u"bold ", 1, -1);
  doc.Data.AddNL(u"it", italic, -1);
  doc.Data.AddNL(u" *x* 1. <a> # _", 0, -1);
  doc.Data.AddNL(u"line", 0, 0);
  doc.Data.AddNL(u"two", 0, 0);
  doc.Data.GetItem(7)->SetBR(true);
  EXPECT_EQ(MarkdownOf(doc),
            "Title\r\n=====\r\n\r\n### Sub\r\n\r\nplain **bold** *it* \\*x\\* 1\\. \\<a\\> \\# \\_\r\n\r\n"
            "line\\\r\ntwo\r\n");
}

TEST(Markdown, LinksWithTitlesAndLineWidth)
{
  TTestDocument doc;
  doc.Data.AddNL(u"go", 4, 0, u"http://example.com/a b");
  doc.Data.GetItem(0)->Hint = u"The title";
  doc.Data.AddNL(u" on", 5, -1, u"http://example.com/a b");
  doc.Data.GetItem(1)->Hint = u"The title";
  doc.Data.AddNL(String(50, u'w') + u" " + String(50, u'v'), 0, 0);
  doc.Data.AddTab(0, -1);
  doc.Data.AddBreak(1, rvbsLine, clNone);
  // The title's separator is never a place to split a line: it is written as a space.
  EXPECT_EQ(MarkdownOf(doc), "[go on](<http://example.com/a%20b> \"The title\")\r\n\r\n" + std::string(50, 'w') +
                                 "\r\n" + std::string(50, 'v') + "    \r\n\r\n" + std::string(80, '*') + "\r\n");
  EXPECT_FALSE(LoadMarkdown(doc.Data, u"x.md"));
  EXPECT_FALSE(LoadHTML(doc.Data, u"x.htm", 0));
}

TEST(Markdown, SplittingALongParagraphIsLinear)
{
  std::unique_ptr<TTestDocument> doc;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&doc](int n) {
        doc = std::make_unique<TTestDocument>();
        String text;
        for (int i = 0; i < n; ++i) text += u"word ";
        doc->Data.AddNL(text, 0, 0);
      },
      [&doc](int n) { EXPECT_GT(MarkdownOf(*doc).size(), static_cast<std::size_t>(n) * 5); }, 1 << 16, 4));
}

}  // namespace
