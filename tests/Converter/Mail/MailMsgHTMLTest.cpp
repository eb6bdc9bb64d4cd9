/*
 * Tests the HTML page that BuildMessagePage composes from a job's options and a message, along
 * with the text, link and style sheet helpers behind it. The fixture holds one job and one
 * message; a test changes them, calls Page and searches the returned UTF-8 text, so the expected
 * strings depend on exact markup. Tests on MailPage run without the image service, and their
 * pictures carry no sizes. MailPagePictures registers the service and expects converted formats
 * and sizes. Global state such as TZ, UserFolder, the downloader and the image converter is put
 * back after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Common/xBase64.h"
#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailMsgHTML.h"
#include "Converter/Mail/MailUnits.h"
#include "support/MailPageSupport.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "platform/draw/drCanvasClasses.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImage.h"
#include "html/image/htPNG.h"
#include "support/Linearity.h"
#include "support/TempFolder.h"
#include "support/TestFonts.h"
#include "support/ToolRun.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/iePCX.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The message starts with a sender, a subject and a short text body, and no attachments. A test
// narrows Job.Fields to the rows it wants to see.
class MailPage : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitMailUnits();
    Job.SetConvertType(mctHTML);
    Msg->SenderValue = std::make_shared<FakeRecipient>(u"Ann", u"ann@example.org", u"Ann Smith");
    Msg->SubjectValue = u"Quarterly report";
    Msg->TextBody = u"Hello\r\n";
  }

  // The page is built anew on each call, so a test can change Job or Msg and compare a second
  // page.
  std::string Page() { return BuildMessagePage(Job, Msg); }

  TMailProperties Job;
  std::shared_ptr<PageMessage> Msg = std::make_shared<PageMessage>();
};

// The class of the row with the id.
std::vector<std::string> RowClasses(const std::string& Page, const std::string& Id)
{
  std::vector<std::string> classes;
  // The pattern expects the class before the id, as the composer writes them. One entry is
  // returned per matching row, in page order.
  const std::regex row("<tr class=\"([a-z_]+)\" id=\"" + Id + "\"");
  for (auto it = std::sregex_iterator(Page.begin(), Page.end(), row); it != std::sregex_iterator(); ++it)
    classes.push_back((*it)[1]);
  return classes;
}

// A header value as the page writes it.
std::string Escaped(const std::string& Text) { return StringToUtf8(EscapeHTMLText(Utf8ToString(Text), false)); }

}  // namespace

TEST_F(MailPage, RecipientListsTakeOneRowClassAndTheNextRowTheOther)
{
  Job.Fields = Bit(mitCC) | Bit(mitDate) | Bit(mitBody);
  Msg->DateValue = EncodeDateTime(2024, 3, 1, 9, 30, 0, 0);
  for (const char16_t* name : {u"a", u"b", u"c"}) Msg->AddRecipient(mrtCC, name, String(name) + u"@x.org", name);
  const std::string page = Page();
  // The class alternates per field and not per table row: three CC recipients share the odd class,
  // and the date after them gets the even one.
  EXPECT_EQ(RowClasses(page, "cc_row"), (std::vector<std::string>{"header_row_odd", "header_row_odd", "header_row_odd"}));
  EXPECT_EQ(RowClasses(page, "date_row"), std::vector<std::string>{"header_row_even"});
  // Rows after the first have an empty caption cell, so the caption is not repeated for each
  // recipient.
  EXPECT_NE(page.find("<td id=cc_caption />"), std::string::npos);
}

TEST_F(MailPage, SenderRowWithoutCaptionAndWithItsAddress)
{
  Job.Fields = Bit(mitSender) | Bit(mitSenderIP);
  // The sender has an address but no name. The link is then expected without text, its address
  // percent-encoded (@ as %40), with the IP address behind it in brackets.
  Msg->SenderValue = std::make_shared<FakeRecipient>(u"", u"noname@example.org");
  Msg->IP = u"192.0.2.7";
  const std::string page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("<tr class=\"header_row_odd\" id=\"from_row\">"), std::string::npos);
  EXPECT_NE(page.find("href=\"mailto:noname%40example.org\"></a> [" + Escaped("192.0.2.7") + "]</td></tr>"), std::string::npos) << page;
  // Without the body field the header div is closed at the end.
  EXPECT_EQ(CountMatches(page, "<div"), CountMatches(page, "</div>"));
}

TEST_F(MailPage, DateInUTCUsesTheOffsetInForceAtThatDate)
{
  const char* oldTZ = std::getenv("TZ");
  // The value is copied, since the pointer from getenv may no longer be valid after setenv.
  const std::string saved = oldTZ ? oldTZ : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  Job.Fields = Bit(mitDate) | Bit(mitDateUTC);
  struct TCase {
    TDateTime Local;
    const char* Expected;
  };
  // The same local hour in summer and winter shows that the offset is taken for the message's date
  // and not for today: 12:00 becomes 10:00 in July and 11:00 in January.
  const TCase cases[] = {
      {EncodeDateTime(2020, 7, 1, 12, 0, 0, 0), "2020-07-01 10:00:00 UTC"},   // summer time: +2
      {EncodeDateTime(2020, 1, 15, 12, 0, 0, 0), "2020-01-15 11:00:00 UTC"},  // winter time: +1
  };
  for (const TCase& c : cases) {
    Msg->DateValue = c.Local;
    const std::string page = Page();
    EXPECT_NE(page.find("<td id=date_text>" + Escaped(c.Expected) + "</td>"), std::string::npos) << page;
  }
  // Without the UTC bit the local time is written and no zone is named. The message still carries
  // the January date of the last case.
  Job.Fields = Bit(mitDate);
  EXPECT_NE(Page().find("<td id=date_text>" + Escaped("2020-01-15 12:00:00") + "</td>"), std::string::npos);
  // A variable that was not set before is removed rather than left empty, because the two can mean
  // different things to the time functions.
  if (oldTZ)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(MailPage, AnEmptyBodyAloneGivesAnEmptyPage)
{
  // With the body as the only field, a body without visible content gives no page at all. Tags,
  // blanks and a no-break space do not count as content.
  Job.Fields = Bit(mitBody);
  Msg->TextBody.clear();
  EXPECT_EQ(Page(), "");
  Msg->HTMLBody = u"<html><body> <p>&nbsp;</p> </body></html>";
  EXPECT_EQ(Page(), "");
  Msg->HTMLBody = u"<p>x</p>";
  EXPECT_NE(Page(), "");
  // A body of pictures alone is shown; a tag that only starts like img is not one.
  Msg->HTMLBody = u"<p><IMG\nsrc=cid:logo></p>";
  EXPECT_NE(Page(), "");
  Msg->HTMLBody = u"<p><imgx></p>";
  EXPECT_EQ(Page(), "");
}

TEST_F(MailPage, RunsOfBlankLinesLongerThanAThousandKeepOne)
{
  TStringList lines{u"first"};
  // Empty lines and lines of a blank and a tab alternate, so the run is only recognised as one if
  // both kinds count as blank.
  for (int i = 0; i < 1200; ++i) lines.push_back(i % 2 ? u" \t" : u"");
  lines.push_back(u"second <b>");
  lines.push_back(u"");
  lines.push_back(u"");
  // The 1200 blank lines shrink to one. Of the two empty lines at the end, one is written.
  EXPECT_EQ(TMailMsgHTML::TextLinesToHTML(lines), u"first<br>\r\n<br>\r\nsecond &lt;b&gt;<br>\r\n<br>\r\n");
  // A run of a thousand stays.
  TStringList kept{u"a"};
  kept.insert(kept.end(), 1000, u"");
  kept.push_back(u"b");
  // 1000 blank lines plus the lines a and b make 1002 breaks, so the limit itself is still left
  // alone.
  EXPECT_EQ(CountMatches(StringToUtf8(TMailMsgHTML::TextLinesToHTML(kept)), "<br>"), 1002);
}

TEST_F(MailPage, TabsOfTextLinesKeepTheirStopsEveryEightColumns)
{
  // A tab of n columns becomes n - 1 no-break spaces and one plain space. The width survives
  // HTML's collapsing of blanks, and the line can still break there.
  const auto blanks = [](std::size_t n) { return String(n - 1, u'\u00A0') + u' '; };
  const TStringList lines{u"a\tb", u"12345678\tc", u"\t\t<d>", u"x"};
  // The column counts from the start of the line: after "a" the tab fills 7 columns up to the stop
  // at 8, while after eight characters it fills a whole 8.
  EXPECT_EQ(TMailMsgHTML::TextLinesToHTML(lines), u"a" + blanks(7) + u"b<br>\r\n12345678" + blanks(8) + u"c<br>\r\n" +
                                                      blanks(8) + blanks(8) + u"&lt;d&gt;<br>\r\nx<br>\r\n");
}

TEST_F(MailPage, APageWithAMetaTagOffersArialUnicodeMSBehindArialAndKeepsItsText)
{
  Job.Fields = Bit(mitBody);
  // The paragraph's text repeats font names on purpose. Only declarations in the style element and
  // the style attribute may be changed, not the words the reader sees.
  const String body = u"<style>p {font-family: Arial, sans-serif} td{font-family:Verdana}</style>"
                      u"<p id=t style='font-family: Arial, serif'>C: Verdana, Arial, sans-serif</p>";
  Msg->HTMLBody = u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x\">" + body;
  std::string page = Page();
  EXPECT_NE(page.find("font-family: Arial, Arial Unicode MS, sans-serif"), std::string::npos) << page;
  // Verdana is the last and only family here, so the extra font is added before the closing brace.
  EXPECT_NE(page.find("font-family:Verdana, Arial Unicode MS}"), std::string::npos);
  EXPECT_NE(page.find("<p id=t style='font-family: Arial, Arial Unicode MS, serif'>C: Verdana, Arial, sans-serif</p>"),
            std::string::npos);
  // The message's own meta tag is not carried over, so its charset cannot contradict the encoding
  // of the page.
  EXPECT_EQ(page.find("charset=x"), std::string::npos);
  // Arial is installed (as its metric stand-in): the paragraph is drawn in it.
  UseTestFontConfiguration();
  html::THtDocument document{&html::GPCanvasClass(), false};
  // The page is parsed and styled as the renderer would do it, to show that the changed list still
  // resolves to Arial first.
  document.Parse(Utf8ToString(page), html::heUTF16, 0);
  document.CalcStyle(document.Styles);
  auto* element = static_cast<html::TElement*>(document.FindNodebyAttr(u"", u"id", u"t"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(static_cast<html::TElementStyle&>(*element->Style()).FontFamily(), u"Arial");
  // Without any meta tag the body stays as it is.
  Msg->HTMLBody = body;
  page = Page();
  EXPECT_NE(page.find("font-family: Arial, sans-serif"), std::string::npos);
  EXPECT_EQ(page.find("Arial Unicode MS"), std::string::npos);
}

TEST_F(MailPage, PageBreaksGoBeforeOrAfterEveryMatch)
{
  // The inserted break only matters for paged output, so the test uses PDF.
  Job.SetConvertType(mctPDF);
  Job.Fields = Bit(mitBody);
  Job.Layout().InsertPageBreak = u"--cut--";
  // Two markers show that each match gets a break. The marker itself stays in the text, whether
  // the break is put before or after it.
  Msg->TextBody = u"a--cut--b--cut--c\r\n";
  const std::string brk = "<div style=\"page-break-before: always\" />";
  EXPECT_NE(Page().find("a" + brk + "--cut--b" + brk + "--cut--c"), std::string::npos);
  Job.Layout().InsertPosition = pbpAfter;
  EXPECT_NE(Page().find("a--cut--" + brk + "b--cut--" + brk + "c"), std::string::npos);
}

TEST_F(MailPage, ContentIdReferencesAreQuotedUnlessAQuoteIsBeforeThem)
{
  Job.Fields = Bit(mitBody);
  // Embedding makes each reference a data URI, so the whole replacement, including its quotes, can
  // be compared.
  Job.FormatOptions = Bit(fotHTMLEmbedImages);
  // b.png is shown by its name, so it is one of the body's pictures, without a content ID.
  Msg->HTMLBody = u"<img src=\"cid:pic1\"><img src=cid:pic1><img src='cid:PIC1'><img src=\"b.png\">"
                  u"<p>cid: and cid:none</p>";
  Msg->AttachValues->Items.push_back(DataAttach(u"a.png", kPngBytes, u"pic1"));
  Msg->AttachValues->Items.push_back(DataAttach(u"b.png", kPngBytes));  // no content ID
  const std::string uri = "data:image/png;base64," + EncodeBase64(kPngBytes);
  const std::string page = Page();
  // The unquoted reference gains double quotes and the one already in double quotes gets no more.
  // A single quote does not count, so the third ends up with both kinds. It also shows that the
  // content ID is matched without regard to case.
  EXPECT_NE(page.find("<img src=\"" + uri + "\"><img src=\"" + uri + "\"><img src='\"" + uri + "\"'>"),
            std::string::npos);
  // The text "cid:" and an ID that no attachment has are left as they are.
  EXPECT_NE(page.find("<p>cid: and cid:none</p>"), std::string::npos);
}

TEST_F(MailPage, PicturesAreDataUrisRelativePathsOrAttachIndexes)
{
  Job.Fields = Bit(mitSubject) | Bit(mitBody);
  // The text body refers to no picture, so both attachments land in the image table after it.
  Job.SetAttach(Bit(aotEmbedImages));
  Msg->AttachValues->Items.push_back(DataAttach(u"one photo.jpg", kJpegBytes));
  Msg->AttachValues->Items.push_back(DataAttach(u"two.png", kPngBytes));
  Job.FormatOptions = Bit(fotHTMLEmbedImages);
  std::string page = Page();
  EXPECT_NE(page.find("<img class=mail_image src=\"data:image/jpeg;base64," + EncodeBase64(kJpegBytes) + "\">"),
            std::string::npos);
  EXPECT_NE(page.find("src=\"data:image/png;base64,"), std::string::npos);
  Job.FormatOptions = 0;
  page = Page();
  // Without embedding, the source is a path relative to the page. The file name is
  // percent-encoded, so the blank becomes %20.
  EXPECT_NE(page.find("<img class=mail_image src=\"page/one%20photo.jpg\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<img class=mail_image src=\"page/two.png\">"), std::string::npos);
  Job.SetConvertType(mctPDF);
  // The attachment options are set again after the change of type, so that the PDF case does not
  // depend on what SetConvertType leaves of them.
  Job.SetAttach(Bit(aotEmbedImages));
  page = Page();
  // For PDF the source is the attachment's index, counted from 0, and not a path.
  EXPECT_NE(page.find("src=\"attach://0\"></td></tr>\r\n<tr><td><img class=mail_image src=\"attach://1\">"),
            std::string::npos);
}

TEST_F(MailPage, WebAddressesInTextBecomeLinksButNotInAttributes)
{
  const String body = u"see http://a.example/x, <a href=\"https://b.example/\">b</a>"
                      u" and <img src=http://c.example/p.png> https://d.example/q\r\n";
  // An address runs up to the next blank, so the comma after x becomes part of the link. Addresses
  // inside the href and src attributes stay untouched, quoted or not.
  EXPECT_EQ(TMailMsgHTML::LinkPlainURLs(body),
            u"see <A HRef='http://a.example/x,'>http://a.example/x,</A> <a href=\"https://b.example/\">b</a>"
            u" and <img src=http://c.example/p.png> <A HRef='https://d.example/q'>https://d.example/q</A>\r\n");
  // A text made only of addresses is the costly case. Work that restarted from the beginning after
  // each link would grow with the square of the count.
  EXPECT_TRUE(GrowsLinearly(
      [](int n) {
        String text;
        for (int i = 0; i < n; ++i) text += u"http://x.example/ ";
        (void)TMailMsgHTML::LinkPlainURLs(text);
      },
      2000));
}

TEST_F(MailPage, StyleSheetOfTheUserFolderWithPageMacros)
{
  TempFolder folder;
  // UserFolder is global, so the old value is kept and set back before the built-in sheet is
  // checked.
  const String savedUser = UserFolder;
  UserFolder = folder.Path();
  folder.File(u"default.css", u"p {width: [pagewidth]px; height: [pageheight]px} a[href] {color: red}");
  TMailProperties job;
  // The macros become the paper size in pixels less one. a[href] uses brackets too but is not a
  // macro, so it must come through unchanged.
  const String sheet = CSSLoader().Load(job);
  EXPECT_NE(sheet.find(u"p {width: " + IntToStr(job.Paper().WidthI(puPixels) - 1) + u"px; height: " +
                       IntToStr(job.Paper().HeightI(puPixels) - 1) + u"px}"),
            String::npos);
  EXPECT_NE(sheet.find(u"a[href] {color: red}"), String::npos);
  // This sheet has no rule for #msg_header, so one with a white background is added. The second
  // sheet has its own rule and is returned exactly as written.
  EXPECT_NE(sheet.find(u"\r\n#msg_header {background-color: white;}\r\n"), String::npos);
  // The same options object keeps its sheet; a new one reads it again.
  folder.File(u"default.css", u"#msg_header {color: blue}");
  EXPECT_EQ(CSSLoader().Load(job), sheet);
  TMailProperties other;
  EXPECT_EQ(CSSLoader().Load(other), u"#msg_header {color: blue}");
  UserFolder = savedUser;
  TMailProperties builtIn;
  // With no default.css to be found in the user folder, the sheet comes from the job's built-in
  // resources.
  EXPECT_EQ(CSSLoader().Load(builtIn), builtIn.GetDefaultCSS());
}

TEST_F(MailPage, TheBuiltInSheetsStyleEveryIdTheComposerWrites)
{
  for (const char16_t* name : {u"MAILCSS1", u"MAILCSS2", u"MAILCSS3", u"MAILCSS4", u"MAILCSSBW"}) {
    const auto sheet = FindResource(name);
    ASSERT_TRUE(sheet) << StringToUtf8(name);
    for (const char* id : {"#msg_header", "#header_table", "#image_table", "#empty_cell", "#from_caption",
                           "#to_text", "#cc_text", "#bcc_text", "#date_text", "#subject_text", "#attach_caption",
                           "#attach_text", "#rfcheaders_text", "#header_link", "#msg_body", ".header_row_odd",
                           ".header_row_even", ".title", ".mail_image"})
      EXPECT_NE(sheet->find(id), std::string::npos) << StringToUtf8(name) << " " << id;
  }
  EXPECT_NE(FindResource(u"MAILCSS3")->find("[pagewidth]"), std::string::npos);
  EXPECT_NE(FindResource(u"MAILCSSBW")->find("max-width: 794px"), std::string::npos);
}

TEST_F(MailPage, OutsideTextComesOutEscaped)
{
  Job.Fields = Bit(mitSender) | Bit(mitRecipient) | Bit(mitSubject) | Bit(mitRFCHeaders) | Bit(mitBody);
  Job.SetAttach(Bit(aotInfo) | Bit(aotSave));
  Msg->SenderValue =
      std::make_shared<FakeRecipient>(u"x", u"a\"><script>@x.org", u"<b onmouseover=\"x\">Ann</b>");
  // Quotes, angle brackets and a backslash are mixed in the header values, the headers and the
  // file name, so each kind of output position sees characters that could end an attribute or open
  // a tag.
  Msg->AddRecipient(mrtTo, u"y", u"y@x.org\"/><i>", u"<i>Bob</i>\\\"");
  Msg->SubjectValue = u"</td></tr></table><script>alert(1)</script>";
  Msg->HeaderText = u"X-Evil: <iframe src=\"x\">\r\nSubject: \"q\"\r\n";
  Msg->AttachValues->Items.push_back(DataAttach(u"<svg onload=\"x\">.txt", "data"));
  const std::string page = Page();
  // Every tag name in the page is collected and compared with the few the composer writes itself.
  // A script, iframe, svg, i or b element could only come from the message's values.
  const std::regex tag("<\\s*([a-zA-Z]+)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    EXPECT_TRUE(name == "head" || name == "meta" || name == "style" || name == "div" || name == "table" ||
                name == "tr" || name == "td" || name == "a" || name == "br" || name == "hr")
        << name;
  }
  // The words may appear as text, but not followed by a real quote, since the quote has to be
  // escaped.
  EXPECT_EQ(page.find("onmouseover=\""), std::string::npos);
  EXPECT_EQ(page.find("onload=\""), std::string::npos);
  EXPECT_NE(page.find(Escaped("<script>alert(1)</script>")), std::string::npos);
  EXPECT_NE(page.find(Escaped("X-Evil: <iframe src=\"x\">") + "<br>\r\n"), std::string::npos);
  EXPECT_NE(page.find(Escaped("<svg onload=\"x\">.txt") + "</a>"), std::string::npos) << page;
}

TEST_F(MailPage, ALargeTextBodyGoesThroughTheTemporaryFile)
{
  TTempStringStream store;
  const std::string block(1 << 20, 'x');
  store.Add("<head>");
  store.Add(block);
  // The one-megabyte block must have gone to the store's file, and Text has to join it again with
  // the shorter piece in the order they were added, each ended by CRLF.
  EXPECT_GE(store.StoredBytes(), static_cast<std::int64_t>(block.size()));
  EXPECT_EQ(store.Text(), "<head>\r\n" + block + "\r\n");

  Job.Fields = Bit(mitBody);
  // A line is 1023 letters and CRLF, 1025 characters in all.
  String line(1023, u'a');
  line += u"\r\n";
  String body;
  body.reserve(64u << 20);
  while (body.size() < (64u << 20)) body += line;
  Msg->TextBody = std::move(body);
  const std::string page = Page();
  // Rounded up, since the loop stops only at or above 64 MiB: 67108864 / 1025 gives 65473 lines.
  const std::size_t lines = ((64u << 20) + line.size() - 1) / line.size();
  // The length is compared instead of the text: each line has 1023 letters and six characters for
  // <br> and CRLF, and one more CRLF ends the body before the closing div.
  EXPECT_EQ(page.size() - page.find("<div id=msg_body>"),
            std::string("<div id=msg_body>\r\n").size() + lines * (1023 + 6) + 2 + std::string("</div>\r\n").size());
}

namespace {

// Pages whose pictures go through the image service, registered as the
// program does at start-up.
class MailPagePictures : public MailPage {
protected:
  void SetUp() override
  {
    MailPage::SetUp();
    html::InitImageUnits();
  }
  // The converter is removed again, because the plain MailPage tests expect pictures without sizes
  // and in their own format.
  void TearDown() override { html::THtDocumentConverter::UnRegisterImageConverter(); }
};

RawByteString FixtureBytes(const char* Name) { return ReadFileHead(Utf8ToString(FixturePath(Name)), 1 << 20); }

// The picture of the first data URI of the type in the page, decoded.
html::THtBitmapData DataUriPicture(const std::string& Page, const std::string& Type)
{
  const std::string start = "data:" + Type + ";base64,";
  const std::size_t at = Page.find(start);
  html::THtBitmapData bitmap;
  // A missing URI gives an empty bitmap, so the caller's check of the width fails instead of the
  // decoding here.
  if (at == std::string::npos) return bitmap;
  const std::size_t from = at + start.size();
  // The encoded data ends at the next double quote, which closes the src attribute.
  const RawByteString bytes = DecodeBase64(Page.substr(from, Page.find('"', from) - from));
  html::ReadPNG(TBytes(bytes.begin(), bytes.end()), bitmap);
  return bitmap;
}

}  // namespace

// A GIF shown by the body or listed in the image table becomes its PNG form,
// found by the same content ID and name.
TEST_F(MailPagePictures, GifPicturesBecomePngOfTheSamePixels)
{
  Job.Fields = Bit(mitBody);
  Job.FormatOptions = Bit(fotHTMLEmbedImages);
  const RawByteString gif = FixtureBytes("image/gif/transparent.gif");
  for (const bool inBody : {true, false}) {
    SCOPED_TRACE(inBody ? "body" : "image table");
    Msg->AttachValues->Items.clear();
    Msg->HTMLBody = inBody ? u"<p>see</p><img src=\"cid:pic1\">" : u"<p>text</p>";
    // The body case needs no attachment option, because the content ID brings the picture in. The
    // table case has a body without a reference and relies on aotEmbedImages.
    Job.SetAttach(inBody ? 0 : Bit(aotEmbedImages));
    Msg->AttachValues->Items.push_back(DataAttach(u"pic.gif", gif, u"pic1"));
    const std::string page = Page();
    EXPECT_EQ(page.find("data:image/gif"), std::string::npos);
    const html::THtBitmapData picture = DataUriPicture(page, "image/png");
    ASSERT_EQ(picture.Width(), 16);
    ASSERT_EQ(picture.Height(), 8);
    // Pixels are read as ARGB: opaque red and opaque blue on either side of a pixel whose alpha
    // must be 0. This shows that transparency survives the conversion and red and blue are not
    // swapped.
    EXPECT_EQ(picture.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(picture.GetPixel(4, 0) >> 24, 0u);  // the transparent index
    EXPECT_EQ(picture.GetPixel(8, 0), 0xFF0000FFu);
  }
}

// A TIFF the format registry recognises whose first page claims 65535 x
// 65535 pixels (tags 256 and 257) in a few bytes.
RawByteString DamagedTiff()
{
  RawByteString tiff = FixtureBytes("image/tiff/ii.tif");
  // The file is little-endian and its directory is expected at offset 32: a two-byte count, then
  // entries of 12 bytes. The low byte of the count is enough for a small directory.
  const std::size_t directory = 32, entries = static_cast<std::uint8_t>(tiff[directory]);
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t at = directory + 2 + 12 * e;
    // Tags 256 and 257 are stored as 00 01 and 01 01. Their value starts 8 bytes into the entry,
    // and FF FF makes it 65535.
    if ((tiff[at] == '\x00' || tiff[at] == '\x01') && tiff[at + 1] == '\x01') tiff.replace(at + 8, 2, "\xFF\xFF", 2);
  }
  return tiff;
}

// A TIFF of Pages pages of 5, 6, 7... pixels' width, by the load/save object.
RawByteString PagedTiff(int Pages)
{
  imaging::TImgKitIO io;
  TMemoryStream file;
  for (int page = 0; page < Pages; ++page) {
    io.IEBitmap()->Allocate(5 + page, 3, imaging::ie24RGB);
    io.IEBitmap()->Fill(0.0);
    // The index tells the insert where the page goes. The first page has to be saved, not
    // inserted, because it creates the file.
    io.OwnParams().SetImageIndex(page);
    if (page == 0)
      io.SaveToStreamTIFF(file);
    else
      io.InsertToStreamTIFF(file);
  }
  return file.Data();
}

// Pictures that cannot be read keep their data: a GIF cut short, a TIFF
// whose size is a lie.
TEST_F(MailPagePictures, PicturesThatCannotBeConvertedStayAsTheyAre)
{
  Job.Fields = Bit(mitBody);
  Job.FormatOptions = Bit(fotHTMLEmbedImages);
  Msg->HTMLBody = u"<p>see</p><img src=\"cid:pic1\">";
  const struct {
    const char* Type;
    RawByteString Data;
  } cases[] = {
      {"image/gif", FixtureBytes("regress/gif/cut-in-pixels.gif")},
      {"image/tiff", DamagedTiff()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    Msg->AttachValues->Items.clear();
    // The name has no extension, so the type in the data URI can only come from the content.
    Msg->AttachValues->Items.push_back(DataAttach(u"pic", c.Data, u"pic1"));
    const std::string page = Page();
    EXPECT_NE(page.find("<img src=\"data:" + std::string(c.Type) + ";base64," + EncodeBase64(c.Data) + "\">"),
              std::string::npos) << page;
  }
}

// Every page of a TIFF becomes a PNG picture named after its page; an icon
// becomes PNG under its own name with the extension of what it holds.
TEST_F(MailPagePictures, TiffPagesAndIconsBecomePngPictures)
{
  imaging::InitImagingUnits();
  Job.Fields = Bit(mitBody);
  Job.SetAttach(Bit(aotEmbedImages));
  const RawByteString tiff = PagedTiff(3);
  {
    TMemoryStream probe(tiff);
    // Checks the premise: if the registry did not recognise the file built here, the rest of the
    // test would fail for another reason.
    ASSERT_EQ(imaging::FindStreamFormat(probe), imaging::ioTIFF);
  }
  Msg->AttachValues->Items.push_back(DataAttach(u"scan.tif", tiff));
  Msg->AttachValues->Items.push_back(DataAttach(u"app.ico", FixtureBytes("image/formats/sample.ico")));
  const std::string page = Page();
  for (int k = 1; k <= 3; ++k) {
    // Pages are numbered from 1 and were made 4 + k pixels wide, so the width shows that each name
    // belongs to the right page.
    const std::string name = "scan%20page%20" + std::to_string(k) + ".png";
    EXPECT_NE(page.find("width=" + std::to_string(4 + k) + " height=3 src=\"page/" + name + "\">"), std::string::npos)
        << name << "\n" << page;
  }
  EXPECT_EQ(page.find("scan.tif"), std::string::npos);
  // Sized: the page reads it, so it is PNG now, and named so.
  EXPECT_NE(page.find("width=16 height=16 src=\"page/app.png\">"), std::string::npos) << page;
  imaging::DoneImagingUnits();
}

// A DCX fax's pages become pictures as a TIFF's do: 5, 6 and 7 pixels wide
// (the extension is the naming rule's).
TEST_F(MailPagePictures, DcxPagesBecomePngPictures)
{
  imaging::InitImagingUnits();
  Job.Fields = Bit(mitBody);
  Job.SetAttach(Bit(aotEmbedImages));
  TMemoryStream fax;
  imaging::TIOParams params;
  bool aborting = false;
  imaging::TProgressRec progress;
  // The progress record is tied to aborting, so the ASSERT after the loop tells whether writing a
  // page failed.
  imaging::InitProgressRec(aborting, true, progress);
  for (int page = 0; page < 3; ++page) {
    imaging::TIEBitmap picture(5 + page, 3, imaging::ie24RGB);
    picture.Fill(0.0);
    if (page == 0)
      imaging::DCXWriteStream(fax, picture, params, progress);
    else
      imaging::DCXInsertStream(fax, picture, params, progress);
  }
  ASSERT_FALSE(aborting);
  Msg->AttachValues->Items.push_back(DataAttach(u"fax.dcx", fax.Data()));
  const std::string page = Page();
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(page.find("width=" + std::to_string(4 + k) + " height=3 src=\"page/fax%20page%20" + std::to_string(k) + "."),
              std::string::npos)
        << k << "\n" << page;
  imaging::DoneImagingUnits();
}

// A TIFF of more pages than a message shows gives its first 256, the last of
// them in the place of the original.
TEST_F(MailPagePictures, AHostilePageCountStopsAtTheBound)
{
  imaging::InitImagingUnits();
  Job.Fields = Bit(mitBody);
  Job.SetAttach(Bit(aotEmbedImages));
  // 300 pages are 44 more than the bound allows.
  Msg->AttachValues->Items.push_back(DataAttach(u"scan.tif", PagedTiff(300)));
  const std::string page = Page();
  // Both sides of the bound are tested. 256 matters in particular, as that page is put where the
  // original attachment was.
  for (const int k : {1, 255, 256})
    EXPECT_NE(page.find("src=\"page/scan%20page%20" + std::to_string(k) + ".png\">"), std::string::npos) << k;
  EXPECT_EQ(page.find("scan%20page%20257"), std::string::npos);
  imaging::DoneImagingUnits();
}

// Attachments load from their content: a file name that reads as a web
// address is never fetched, whatever downloader is installed.
TEST_F(MailPagePictures, AnAttachmentNamedLikeAnAddressIsNotFetched)
{
  imaging::InitImagingUnits();
  int fetched = 0;
  // The downloader counts its calls and reports failure. It holds a reference to the local
  // counter, so it has to be removed before the test ends.
  imaging::IEGlobalSettings().Downloader = [&fetched](const imaging::TIEDownloadRequest&, std::string&) {
    ++fetched;
    return false;
  };
  Job.Fields = Bit(mitBody);
  Job.SetAttach(Bit(aotEmbedImages));
  Msg->AttachValues->Items.push_back(
      DataAttach(u"http://127.0.0.1:9/app.ico", FixtureBytes("image/formats/sample.ico")));
  const std::string page = Page();
  EXPECT_EQ(fetched, 0);
  // Only the start of the path is compared. The size shows that the icon was read from the
  // attached bytes.
  EXPECT_NE(page.find("width=16 height=16 src=\"page/"), std::string::npos) << page;
  imaging::IEGlobalSettings().Downloader = nullptr;
  imaging::DoneImagingUnits();
}

// The image table gives each picture the service reads its size, fitted into
// the page; others have none.
TEST_F(MailPagePictures, TablePicturesTakeTheirSizeFittedIntoThePage)
{
  Job.Fields = Bit(mitBody);
  Job.SetAttach(Bit(aotEmbedImages));
  Job.Paper().SetPaperSize(puPixels, 200, 300);
  // The width is read back from the paper instead of assuming 200, because the paper may round it
  // when converting units.
  const int width = Job.Paper().WidthI(puPixels);
  Msg->AttachValues->Items.push_back(DataAttach(u"small.gif", FixtureBytes("image/gif/transparent.gif")));
  Msg->AttachValues->Items.push_back(DataAttach(u"wide.png", FixtureBytes("image/png/wide-400x100.png")));
  // These bytes are enough to be taken for a PNG but not to be read as a picture, so the tag is
  // expected without a size.
  Msg->AttachValues->Items.push_back(DataAttach(u"fake.png", kPngBytes));
  Msg->AttachValues->Items.push_back(DataAttach(u"pic.bmp", FixtureBytes("image/bmp/bits8.bmp")));
  const std::string page = Page();
  // The BMP keeps its form; the GIF is written as the PNG it became.
  EXPECT_NE(page.find("<img class=mail_image width=7 height=5 src=\"page/pic.bmp\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<img class=mail_image width=16 height=8 src=\"page/small.png\">"), std::string::npos) << page;
  // The picture is 400 x 100, so when the width is cut to the page the height must be a quarter of
  // it: 200 would give 50. The small GIF and the BMP fit and keep their own sizes.
  EXPECT_NE(page.find("<img class=mail_image width=" + std::to_string(width) + " height=" +
                      std::to_string(width / 4) + " src=\"page/wide.png\">"),
            std::string::npos);
  EXPECT_NE(page.find("<img class=mail_image src=\"page/fake.png\">"), std::string::npos);
}
