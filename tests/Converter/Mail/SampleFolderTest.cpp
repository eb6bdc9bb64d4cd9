// The Outlook messages of the sample folder (tests/fixtures/samples), as
// make_sample_msgs writes them with our own MSG writer.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "storage/StructuredStorage.h"

namespace qvx {
namespace {

String Sample(const char* name)
{
  return Utf8ToString(QVX_FIXTURES "/samples/mail/") + Utf8ToString(name);
}

// As in files Outlook saves, the message's streams lie at the root of the
// compound file, and the reader finds every field there.
TEST(SampleFolder, OutlookMessagesKeepTheirStreamsAtTheRoot)
{
  InitMailUnits();
  const struct {
    const char* file;
    const char16_t* subject;
    const char16_t* sender;  // name|address
    const char16_t* subjectStream;
  } cases[] = {
    {"outlook.msg", u"Outlook message", u"Ada Lovelace|ada@example.org", u"__substg1.0_0037001F"},
    {"japanese.msg", u"\u65E5\u672C\u8A9E Non Unicode \u30BF\u30A4\u30C8\u30EB",
     u"\u5C71\u7530 \u592A\u90CE|taro@example.jp", u"__substg1.0_0037001E"},
  };
  for (const auto& c : cases) {
    const TCompoundFile file(Sample(c.file));
    EXPECT_TRUE(file.Root().HasElement(u"__properties_version1.0")) << c.file;
    EXPECT_TRUE(file.Root().HasElement(c.subjectStream)) << c.file;
    const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(Sample(c.file), true));
    ASSERT_NE(msg, nullptr) << c.file;
    EXPECT_EQ(msg->Subject(), c.subject) << c.file;
    EXPECT_EQ(msg->Sender()->Name() + u"|" + msg->Sender()->EMail(), c.sender) << c.file;
    ASSERT_NE(msg->Recipients(mrtTo), nullptr) << c.file;
    EXPECT_EQ(msg->Recipients(mrtTo)->Item(0)->EMail(), u"charles@example.org") << c.file;
  }
}

// The native rich-text sample shows as a page with its formatting: the heading
// centred in its serif font, bold and italic runs, the link, the red PNG square
// inline, the accented and CJK runs (as the message page's character
// references); its text stays for the text page.
TEST(SampleFolder, TheNativeRtfMessageBecomesAFormattedPage)
{
  InitMailUnits();
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(Sample("rtf-native.msg"), true));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Subject(), u"Rich text from Outlook");
  const std::string html = StringToUtf8(msg->Body(mbtHTML));
  for (const char* part : {"text-align: center;", "'Times New Roman', 'Times', serif;", "font-weight: bold;",
                           "font-style: italic;", "color: #cc0000;", "href=\"https://example.org/engine\"",
                           "src=\"data:image/png;base64,", "Caf&#233; cr&#232;me &#26085;&#26412;&#35486;",
                           "First bullet", "Numbered two"})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  // The list paragraphs are list items in order, the nested one in a list of
  // its own; the writer's bullets and numbers give way to the lists' own.
  std::size_t next = 0;
  for (const char* item : {"<ul", "<li", "First bullet", "<li", "Second bullet", "</ul>", "<ol", "<li",
                           "Numbered one", "<ol", "<li", "Nested one", "</ol>", "<li", "Numbered two", "</ol>",
                           "colspan=2", "Wide cell", "rowspan=2", "Tall cell", "Left cell", "Right cell"}) {
    const std::size_t at = html.find(item, next);
    ASSERT_NE(at, std::string::npos) << item << "\n" << html;
    next = at + 1;
  }
  // The footnote's mark links to its text after the body; the text box's words stand in the text.
  next = 0;
  for (const char* item : {"tested twice", "<a href=\"#_footnote0\">", "[Boxed remark on safety]", "See the box.",
                           "<a name=\"_footnote0\"></a>", "Once in spring and once in autumn.", "</body>"}) {
    const std::size_t at = html.find(item, next);
    ASSERT_NE(at, std::string::npos) << item << "\n" << html;
    next = at + 1;
  }
  EXPECT_EQ(html.find("&#8226;"), std::string::npos) << html;
  EXPECT_EQ(html.find(">1.<"), std::string::npos) << html;
  EXPECT_NE(msg->Body(mbtText).find(u"Engine report"), String::npos);
}

}  // namespace
}  // namespace qvx
