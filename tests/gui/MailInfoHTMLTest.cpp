// The message view's documents: header block, Headers and Text pages and avatar.
#include <gtest/gtest.h>

#include <QImage>

#include "Common/xDateTime.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "gui/GuiUnits.h"
#include "gui/MailInfoHTML.h"
#include "support/FakeMail.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// A stand-alone attachment that offers only a name, a size and a disposition. Its content and
// nested message are null, so what the header block shows for it can come from these three values
// alone.
class SizedAttach final : public IMailAttach, public IMailAttach2 {
public:
  SizedAttach(String Name, std::uint32_t Size, String Disposition = {})
      : FName(std::move(Name)), FSize(Size), FDisposition(std::move(Disposition))
  {
  }
  String FileName() const override { return FName; }
  TStream* Content() override { return nullptr; }
  String ContentID() const override { return {}; }
  String ContentType() const override { return {}; }
  String ContentDisposition() const override { return FDisposition; }
  String ContentLocation() const override { return {}; }
  std::shared_ptr<IMailMessage> AsMailMessage() override { return nullptr; }
  std::uint32_t Size() const override { return FSize; }

private:
  String FName;
  std::uint32_t FSize;
  String FDisposition;
};

// Counts by searching again one character after each hit, so overlapping matches would count too.
// The tags counted below cannot overlap themselves.
std::size_t Count(StringView Text, StringView Part)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != StringView::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

// The attachment table of a header document.
String FullTable(const String& Html)
{
  // The result runs from the id to the end of the document, which keeps the short list in front of
  // the table out of the counts. It is empty when the block has no table.
  const std::size_t at = Html.find(u"id=\"attach_full\"");
  return at == String::npos ? String() : Html.substr(at);
}

class HeaderBlock : public ::testing::Test {
protected:
  void SetUp() override { InitGuiUnits(); }
  FakeMessage Msg;
};

}  // namespace

TEST_F(HeaderBlock, ShowsSenderDateAndSubjectEscaped)
{
  Msg.SenderValue = std::make_shared<FakeRecipient>(u"<b>Ann</b>", u"ann@example.com", u"caption");
  Msg.SubjectValue = u"Re: <b>news</b> & more";
  TDateTime day = 0, time = 0;
  // Both encodings must succeed before their sum is used: the date is the whole part and the time
  // the fraction of a day.
  ASSERT_TRUE(TryEncodeDate(2024, 3, 5, day) && TryEncodeTime(14, 7, 9, 0, time));
  Msg.DateValue = day + time;
  const THeaderBlock block = BuildHeaderHTML(Msg, true);
  // The avatar name is handed back raw, while the same name inside Html is escaped. Whoever puts
  // it into markup has to escape it.
  EXPECT_EQ(block.AvatarName, u"<b>Ann</b>");
  EXPECT_NE(block.Html.find(u"<td class=\"from_name\">&lt;b&gt;Ann&lt;/b&gt;</td>"), String::npos) << StringToUtf8(block.Html);
  // Besides the markup characters, the at sign, the dot and the colon become numeric references
  // (64, 46 and 58), so the address never stands in the source in one piece.
  EXPECT_NE(block.Html.find(u"<td class=\"from_email\">ann&#64;example&#46;com</td>"), String::npos);
  EXPECT_NE(block.Html.find(u"<td class=\"sent_date\">2024-03-05 14:07:09</td>"), String::npos);
  EXPECT_NE(block.Html.find(u"<h1>Re&#58; &lt;b&gt;news&lt;/b&gt; &amp; more</h1>"), String::npos);
  EXPECT_EQ(block.Html.find(u"<b>"), String::npos);
  // A backward search that starts at 0 can match only at the very beginning, so the result 0 means
  // the document starts with this text.
  EXPECT_EQ(block.Html.rfind(u"<head>\r\n<style type=\"text/css\">", 0), 0u);
  EXPECT_EQ(block.Html.find(u"attach_short"), String::npos) << "no attachment list without attachments";
}

TEST_F(HeaderBlock, SenderWithoutNameShowsItsCaptionAndNoAddress)
{
  // With an empty name the caption takes its place. The caption here is the address itself, and
  // the address cell then stays empty instead of showing it twice.
  Msg.SenderValue = std::make_shared<FakeRecipient>(u"", u"x@example.com", u"x@example.com");
  const THeaderBlock block = BuildHeaderHTML(Msg, true);
  EXPECT_EQ(block.AvatarName, u"x@example.com");
  EXPECT_NE(block.Html.find(u"<td class=\"from_email\"></td>"), String::npos);
  EXPECT_NE(block.Html.find(u"<td class=\"sent_date\"></td>"), String::npos) << "a zero date shows nothing";
}

TEST_F(HeaderBlock, ToRowAlwaysCopyRowOnlyWithCC)
{
  // Left open after the cell's start tag, so that it can be matched with a closing tag for no
  // recipients or with the first recipient's text.
  const String to = u"<td class=\"caption\" style=\"vertical-align: top;\">To: </td><td class=\"recipient\">";
  EXPECT_NE(BuildHeaderHTML(Msg, true).Html.find(to + u"</td>"), String::npos);
  EXPECT_EQ(BuildHeaderHTML(Msg, true).Html.find(u"Copy:"), String::npos);
  // Only the captions are filled in, so the row has to be built from them. Each recipient ends
  // with its own line break, the last one included.
  Msg.AddRecipient(mrtTo, u"", u"", u"Bob <b@x>");
  Msg.AddRecipient(mrtCC, u"", u"", u"Cy");
  const String html = BuildHeaderHTML(Msg, true).Html;
  EXPECT_NE(html.find(to + u"Bob &lt;b&#64;x&gt;<br/></td>"), String::npos) << StringToUtf8(html);
  EXPECT_NE(html.find(u"Copy: </td><td class=\"recipient\">Cy<br/></td>"), String::npos);
}

TEST_F(HeaderBlock, ThreeAttachmentsGiveTwoRowsWithTheirSizes)
{
  // The sizes cover three forms: 500 is shown as it is, 1536 / 1024 gives 1.50 KB, and 0 shows no
  // size. Two cells fit in a row, so three attachments need two rows and leave the second half
  // filled.
  Msg.AttachValues->Items = {std::make_shared<SizedAttach>(u"a.txt", 500), std::make_shared<SizedAttach>(u"b.pdf", 1536),
                             std::make_shared<SizedAttach>(u"c", 0)};
  const THeaderBlock block = BuildHeaderHTML(Msg, true);
  const String table = FullTable(block.Html);
  // Listed holds positions in the message's attachment list, counted from 0.
  EXPECT_EQ(block.Listed, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Count(table, u"<tr>"), 2u);
  EXPECT_EQ(Count(table, u"<td class=\"attach\">"), 3u);
  EXPECT_NE(table.find(u"<a href=0><div class=\"attach_type\">TXT</div>&nbsp;&nbsp;a&#46;txt (500)</a>"), String::npos)
      << StringToUtf8(table);
  EXPECT_NE(table.find(u"b&#46;pdf (1.50 KB)</a>"), String::npos);
  EXPECT_NE(table.find(u"<div class=\"attach_type\"></div>&nbsp;&nbsp;c</a>"), String::npos) << "no size when it is 0";
  EXPECT_NE(block.Html.find(u"Attachments (3 files). Click to hide"), String::npos);
}

TEST_F(HeaderBlock, EveryPartCountedIsListedButInlinePartsTheBodyShows)
{
  // A part is left out only when it is inline and the predicate says the body shows it. The second
  // and third are inline but not shown, the last is shown but not inline, so only index 0 drops
  // out.
  Msg.AttachValues->Items = {std::make_shared<SizedAttach>(u"logo.png", 10, u"inline"),
                             std::make_shared<SizedAttach>(u"IMG_0001.JPG", 10, u"inline"),
                             std::make_shared<SizedAttach>(u"report.pdf", 10, u"inline"),
                             std::make_shared<SizedAttach>(u"shown.png", 10)};
  // The body shows the logo and shown.png; only the inline one is left out.
  const TShownInBody shown = [](IMailAttach& Attach) { return Attach.FileName().ends_with(u".png"); };
  const struct {
    TShownInBody Shown;
    std::vector<int> Listed;
  } cases[] = {{nullptr, {0, 1, 2, 3}}, {shown, {1, 2, 3}}};
  // Without a predicate no part counts as shown, and all four are listed. The number in the
  // summary follows the listed parts, so it reads 4 and then 3.
  for (const auto& c : cases) {
    const THeaderBlock block = BuildHeaderHTML(Msg, true, c.Shown);
    EXPECT_EQ(block.Listed, c.Listed);
    const String table = FullTable(block.Html);
    EXPECT_EQ(Count(table, u"<td class=\"attach\">"), c.Listed.size());
    EXPECT_NE(block.Html.find(u"Attachments (" + IntToStr(static_cast<int>(c.Listed.size())) + u" files)"),
              String::npos);
  }
}

TEST_F(HeaderBlock, NoSummaryWhenTheBodyShowsEveryPart)
{
  Msg.AttachValues->Items = {std::make_shared<SizedAttach>(u"logo.png", 10, u"inline")};
  // The only part is inline and shown, so nothing is left to list, and both the summary and the
  // table disappear rather than showing a count of 0.
  const THeaderBlock block = BuildHeaderHTML(Msg, true, [](IMailAttach&) { return true; });
  EXPECT_TRUE(block.Listed.empty());
  EXPECT_EQ(block.Html.find(u"Attachments ("), String::npos);
  EXPECT_EQ(block.Html.find(u"attach_full"), String::npos);
}

TEST_F(HeaderBlock, CollapsedListShowsTheShowLinkAndHidesTheTable)
{
  Msg.AttachValues->Items = {std::make_shared<SizedAttach>(u"a.txt", 1)};
  // Both states are in the document at once and the class "visible" picks one. AttachExpand[0] is
  // the line of the collapsed state with the link to show, AttachExpand[1] the one with the link
  // to hide.
  const THeaderBlock block = BuildHeaderHTML(Msg, false);
  EXPECT_NE(block.Html.find(u"<div class=\"attachtable visible\" id=\"attach_short\">" + block.AttachExpand[0] + u"</div>"),
            String::npos);
  EXPECT_NE(block.Html.find(u"<div class=\"attachtable\" id=\"attach_full\">"), String::npos);
  EXPECT_NE(block.AttachExpand[0].find(u"href=\"ShowAttachments\""), String::npos);
  EXPECT_NE(block.AttachExpand[0].find(u"&#x25BC;"), String::npos);
  EXPECT_NE(block.AttachExpand[1].find(u"href=\"HideAttachments\""), String::npos);
  EXPECT_NE(block.AttachExpand[1].find(u"&#x25B2;"), String::npos);
}

TEST_F(HeaderBlock, FileNameAndExtensionStayText)
{
  // Everything after the dot is the extension, so the tag lands in the name and, in capitals, in
  // the type label. That is why both spellings are searched for.
  Msg.AttachValues->Items = {std::make_shared<SizedAttach>(u"x.<img src=a>", 1)};
  const String table = FullTable(BuildHeaderHTML(Msg, true).Html);
  EXPECT_EQ(table.find(u"<img"), String::npos) << StringToUtf8(table);
  EXPECT_EQ(table.find(u"<IMG"), String::npos);
}

TEST(Avatar, InitialsOfNames)
{
  // Digits are passed over, so "1st" gives S. A name without any word gives "~", but one whose
  // words have no letters, such as "12 34", gives an empty text. "Jean-Luc Picard" gets no letter
  // for Luc.
  const struct {
    const char16_t* Name;
    const char16_t* Initials;
  } cases[] = {{u"John Smith", u"JS"}, {u"john", u"J"},         {u"1st Floor", u"SF"}, {u"", u"~"},
               {u"  ", u"~"},          {u"Smith, John", u"SJ"}, {u"Jean-Luc Picard", u"JP"},
               {u"12 34", u""},        {u"Ann 12", u"A"},       {u",,-", u"~"}};
  for (const auto& c : cases) EXPECT_EQ(AvatarInitials(c.Name), c.Initials) << StringToUtf8(c.Name);
}

TEST(Avatar, IsA48PixelBMPWithTheColouredCircle)
{
  const RawByteString bmp = DrawAvatar(u"John Smith");
  ASSERT_EQ(bmp.substr(0, 2), "BM");
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()), "BMP"));
  EXPECT_EQ(image.size(), QSize(48, 48));
  // The point in the middle near the upper edge lies inside the circle, and the corner lies
  // outside it on the white background.
  EXPECT_EQ(image.pixel(24, 3), qRgb(0x5B, 0xC2, 0xE5));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  bool white = false;  // the initials
  // Row 24 crosses the middle of the circle, and columns 8 to 39 stay well inside it. White found
  // there belongs to the letters and not to the background.
  for (int x = 8; x < 40; ++x) white = white || image.pixel(x, 24) == qRgb(255, 255, 255);
  EXPECT_TRUE(white);
}

TEST(TextImage, IsGreyWithWhiteText)
{
  const RawByteString bmp = MakeTextImage(u"PDF");
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()), "BMP"));
  EXPECT_EQ(image.pixel(1, 1), qRgb(0xA9, 0xA9, 0xA9));
  bool white = false;
  // The whole image is searched, so the test does not depend on its size or on where the text is
  // placed.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) white = white || image.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_TRUE(white);
}

TEST(HeadersPage, NamesBoldValuesEscapedContinuationsPreformatted)
{
  EXPECT_EQ(HeadersToHTML(u"Subject: a<b>"), u"<b>Subject:</b> a&lt;b&gt;<br>");
  // The line break at the end adds no empty line to the output, unlike the blank line in the
  // middle of the next case.
  EXPECT_EQ(HeadersToHTML(u"X-<i>y</i>: v\r\n"), u"<b>X-&lt;i&gt;y&lt;/i&gt;:</b> v<br>");
  // Lines that start with a tab or a space, lines without a colon and blank lines each get a block
  // of their own with the leading whitespace kept. Letters outside ASCII become decimal
  // references, such as 233 for U+00E9, but the at sign stays here.
  EXPECT_EQ(HeadersToHTML(u"To: a\r\n\tb@c\r\n c\r\nno colon\r\n\r\nD\u00e9j\u00e0: \"1\"&"),
            u"<b>To:</b> a<br><pre>\tb@c</pre><pre> c</pre><pre>no colon</pre><pre></pre>"
            u"<b>D&#233;j&#224;:</b> &quot;1&quot;&amp;<br>");
}

TEST(TextPage, BodyIsPreformattedAndEscaped)
{
  // The character takes two UTF-16 units but must give one reference: U+1F600 is 128512 in
  // decimal.
  EXPECT_EQ(BodyTextToHTML(u"<a> & \U0001F600"), u"<pre>&lt;a&gt; &amp; &#128512;</pre>");
}

TEST(HeaderDate, TimeLeftOutAtMidnight)
{
  TDateTime date = 0;
  // A date made without a time is midnight, and then only the day is shown. Zero counts as no date
  // at all and gives an empty text.
  ASSERT_TRUE(TryEncodeDate(2023, 12, 31, date));
  EXPECT_EQ(HeaderDateText(date), u"2023-12-31");
  EXPECT_EQ(HeaderDateText(0), u"");
}
