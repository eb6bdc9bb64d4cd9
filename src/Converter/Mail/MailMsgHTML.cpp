/*
 * Composes the HTML page of one message: a head with the style sheet, a table of header fields,
 * the body and a table of pictures. The calls must run in the order Start, CreateHeader,
 * CreateBody, EmbedImages, Finish, since each appends to the same text store. FHeaderOpen carries
 * the open header block from CreateHeader to whichever of CreateBody and Finish closes it. FEmpty
 * stays true until a step adds something worth showing, and Finish then decides whether there is a
 * page at all.
 */
#include "Converter/Mail/MailMsgHTML.h"

#include "Common/xBase64.h"
#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xHash.h"
#include "Common/xRegEx.h"
#include "Common/xResources.h"
#include "Common/xSysUtils.h"
#include "Common/xTemplate.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailActiveContent.h"
#include "Converter/Mail/MailPicture.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailStyleFonts.h"
#include "Converter/Mail/MailTask.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Converter/Mail/MimeTypes.h"

namespace qvx {

namespace {

// Bytes the page buffer collects before they go to the file.
constexpr std::size_t kPageBuffer = 64 * 1024;
// What a message without sender, subject and recipients shows of its text body.
constexpr std::size_t kAnonymousBodyChars = 10240;
// Blank lines that stay a run of their own.
constexpr std::size_t kMaxBlankRun = 1000;

constexpr char16_t kLeftToRightMark = 0x200E;
constexpr StringView kPageBreak = u"<div style=\"page-break-before: always\" />";

String Escape(StringView Text) { return EscapeHTMLText(Text, false); }

// An address for a mailto link.
String MailtoTarget(StringView Address) { return Utf8ToString(EncodeUrl(Address)); }

// A caption with its backslashes removed: "\\" gives "\", a single one is
// dropped, one at the very end stays.
String RemoveBackslashes(StringView Text)
{
  String out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'\\' && i + 1 < Text.size()) ++i;
    out += Text[i];
  }
  return out;
}

// The name shown for an address, the same for every address row.
String AddressCaption(IMailRecipient& Address) { return Escape(RemoveBackslashes(Address.Caption())); }

// Rules the message's own sheet comes after: an id in every selector makes
// them outrank the message's type rules (td{width:...}, a{font-weight:...}).
constexpr StringView kHeaderRules = u"#msg_header td {width: auto;}\r\n"
                                    u"#msg_header td.title {width: 15%;}\r\n"
                                    u"#msg_header a {font-weight: inherit;}";

bool IsBlankLine(StringView Line) { return Line.find_first_not_of(u" \t") == String::npos; }

// Columns between the tab stops of plain text.
constexpr std::size_t kTabColumns = 8;

// The text with every tab widened to the blanks up to its line's next tab
// stop, which the page keeps: no-break spaces and one breaking space last (a
// tab would be one collapsed blank there).
String ExpandTabs(StringView Text)
{
  if (Text.find(u'\t') == StringView::npos) return String(Text);
  String out;
  out.reserve(Text.size());
  std::size_t column = 0;
  for (const char16_t c : Text) {
    if (c == u'\t') {
      // In "ab", tab, "c" the tab stands at column 2 and gives six blanks, five no-break and one
      // breaking, so that "c" lands at column 8. A tab already on a stop gives a full eight.
      const std::size_t blanks = kTabColumns - column % kTabColumns;
      out.append(blanks - 1, u'\u00A0');
      out += u' ';
      column += blanks;
      continue;
    }
    out += c;
    // Either line end character restarts the count, so CR LF works as well as a lone LF. Columns
    // count UTF-16 units.
    column = c == u'\r' || c == u'\n' ? 0 : column + 1;
  }
  return out;
}

// An img tag starts at Html[At] ("<img" and a blank, "/" or ">").
bool IsImageTag(StringView Html, std::size_t At)
{
  if (At + 4 >= Html.size() || !SameTextAscii(Html.substr(At, 4), u"<img")) return false;
  const char16_t next = Html[At + 4];
  return next <= u' ' || next == u'/' || next == u'>';
}

// Text starts with a decimal character reference ("&#", digits, ";") of a
// character past the blanks, which decoding keeps as that character.
bool StartsWithLetterReference(StringView Text)
{
  // The caller has already seen the "&" at index 0. Four characters is the shortest possible
  // reference, such as "&#9;".
  if (Text.size() < 4 || Text[1] != u'#') return false;
  constexpr std::size_t kMaxEnd = 2 + 7;  // U+10FFFF has seven digits
  std::size_t end = 2;
  std::uint32_t code = 0;
  // At most seven digits are read, which keeps the code far from overflowing. An eighth digit is
  // then found where ";" is expected and the answer is false. "&#1078;" answers true, "&#32;"
  // false, and "&#160;" counts as a letter.
  while (end < Text.size() && end < kMaxEnd && Text[end] >= u'0' && Text[end] <= u'9')
    code = code * 10 + (Text[end++] - u'0');
  return end > 2 && end < Text.size() && Text[end] == u';' && code > u' ' && code <= 0x10FFFF;
}

// Nothing but white space and character references outside the tags, and no
// picture: a body of pictures alone is worth showing.
bool IsTextEmpty(StringView Html)
{
  // A plain character outside the tags answers at once, and so does a letter
  // written as a decimal reference, as the page writes every letter past
  // ASCII; any other reference needs the whole text decoded. So does a "<"
  // inside a tag, where the decoding would see the tags otherwise.
  bool inTag = false, nested = false;
  // A lone p element with nothing in it runs through to true, while the first letter, or an img
  // tag, ends the scan with false. A "<" that is never closed makes the rest of the text count as
  // tag.
  for (std::size_t i = 0; i < Html.size(); ++i) {
    const char16_t c = Html[i];
    if (inTag) {
      inTag = c != u'>';
      // Once set, this stays set for the rest of the text, so a later reference always takes the
      // slower route of decoding everything.
      nested = nested || c == u'<';
    } else if (c == u'<') {
      if (IsImageTag(Html, i)) return false;
      inTag = true;
    } else if (c == u'&') {
      if (!nested && StartsWithLetterReference(Html.substr(i))) return false;
      // Decodes from the start of the text, not from this reference, so the result is final for
      // the whole body.
      return Trim(StripHTMLTags(Html)).empty();
    } else if (c > u' ') {  // what Trim keeps
      return false;
    }
  }
  return true;
}

// The picture formats kept as they are in a data URI, by DetectImageFormat.
constexpr const char* kImageMimeTypes[] = {nullptr, "image/jpeg", "image/gif", "image/png", "image/bmp", "image/tiff"};

}  // namespace

// ---------------------------------------------------------------- text store

void TTempStringStream::Add(std::string_view Text)
{
  // The 2 stands for the CR LF added below. A text of kPageBuffer bytes or more always triggers
  // this flush, so writing it directly to the stream cannot overtake earlier buffered text.
  if (FBuffer.size() + Text.size() + 2 > kPageBuffer) Flush();
  if (Text.size() >= kPageBuffer)
    FStream.WriteBuffer(Text.data(), Text.size());
  else
    FBuffer += Text;
  FBuffer += "\r\n";
}

void TTempStringStream::Flush()
{
  if (!FBuffer.empty()) FStream.WriteBuffer(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

RawByteString TTempStringStream::Text()
{
  // Without this the text still in the buffer would be missing from the result.
  Flush();
  FStream.SetPosition(0);
  return FStream.ReadRest();
}

// ---------------------------------------------------------------- style sheet

TCSSLoader& CSSLoader()
{
  // One loader serves the whole process, so the sheet cached by Load is reused from page to page.
  static TCSSLoader loader;
  return loader;
}

// Picks the source by priority: the black-and-white sheet for such a TIFF, then the job's external
// sheet, then the user's default.css, then the job's default. A resource or file that cannot be
// read falls back to that default too, so a page is not lost over its style sheet.
String TCSSLoader::ReadSheet(TMailProperties& Job) const
{
  String name;
  if (Job.ConvertType() == mctTIFF && Job.TIFF().IsBW())
    name = u"res:MAILCSSBW";
  else if (Job.UseExternalCSS)
    name = Job.ExternalCSSFile;
  else if (FileExists(UserFolder + u"default.css"))
    name = UserFolder + u"default.css";
  else
    return Job.GetDefaultCSS();
  // What follows the nine characters of the prefix is the sheet itself, not the name of one.
  if (name.starts_with(u"internal:")) return name.substr(9);
  if (name.starts_with(u"res:")) {
    if (const auto sheet = FindResource(StringView(name).substr(4))) return Utf8ToString(*sheet);
    return Job.GetDefaultCSS();
  }
  try {
    TFileStream file(name, fmOpenRead);
    return Utf8ToString(file.ReadRest());
  } catch (const Exception&) {
    return Job.GetDefaultCSS();
  }
}

String TCSSLoader::Load(TMailProperties& Properties)
{
  // The cache is keyed by the properties object and its GUID, so a changed sheet or paper size
  // takes effect only with a new GUID or another object.
  if (FProperties == &Properties && FLastGUID == Properties.GUID()) return FText;
  FProperties = &Properties;
  FLastGUID = Properties.GUID();
  TPaperProperties& paper = Properties.Paper();
  TTemplate sheet(ReadSheet(Properties), u"[]:", 0);
  for (TMacro& macro : sheet) {
    // The sheet can refer to the paper as [pagewidth] and [pageheight]; each value is one pixel
    // less than the paper, so 800 pixels give 799.
    if (macro.IsName(u"pagewidth"))
      macro.Value = IntToStr(paper.WidthI(puPixels) - 1);
    else if (macro.IsName(u"pageheight"))
      macro.Value = IntToStr(paper.HeightI(puPixels) - 1);
    else
      macro.Value = macro.Source();  // CSS attribute selectors stay as written
  }
  FText = sheet.Value();
  // A sheet that never mentions the header block gets a plain white background for it; one that
  // does is left as it is.
  if (FText.find(u"#msg_header") == String::npos) FText += u"\r\n#msg_header {background-color: white;}\r\n";
  return FText;
}

// ---------------------------------------------------------------- composer

TMailMsgHTML::TMailMsgHTML(IMailMessagePtr Msg, TMailTask& Task, TMailProperties& Properties)
    : FMsg(std::move(Msg)), FProperties(Properties), FTask(Task)
{
}

void TMailMsgHTML::Add(StringView Text) { FText.Add(StringToUtf8(Text)); }

// Alternates between the two row classes, beginning with odd after Start. Calling it uses up a
// turn, so a list that spans several rows calls it once and keeps the result.
const char16_t* TMailMsgHTML::NextRowClass()
{
  const char16_t* rowClass = FOddHeader ? u"header_row_odd" : u"header_row_even";
  FOddHeader = !FOddHeader;
  return rowClass;
}

// Leaves the cell open on purpose: the caller adds the colon, or its own bold caption, and then
// the closing td tag.
String TMailMsgHTML::CaptionCell(StringView Id, StringView Caption) const
{
  return u"<td id=" + String(Id) + u" nowrap width=15% class=\"title\">" + Escape(Caption);
}

void TMailMsgHTML::Start()
{
  // Resets the row colouring and the emptiness flag but not the text collected so far, so one
  // composer serves one page.
  FOddHeader = true;
  FEmpty = true;
  Add(u"<head>");
  Add(u"<meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\" />");
  Add(u"<style type=\"text/css\">");
  Add(CSSLoader().Load(FProperties));
  Add(kHeaderRules);
  Add(u"</style>");
  Add(u"</head>");
}

void TMailMsgHTML::CreateHeader()
{
  // With no field but the body selected, no header block is opened. CreateBody repeats the same
  // test on the fields to know whether there is one to close.
  if (Supports<IFakeMailMessage>(FMsg) || (FProperties.Fields & ~Bit(mitBody)) == 0) return;
  Add(u"<div id=msg_header>");
  FHeaderOpen = true;
  Add(u"<table id=header_table>");
  if (Supports<IMeeting>(FMsg))
    AddMeetingRows();
  else
    AddMessageRows();
  if (Has(FProperties.Attach(), aotInfo)) AddAttachmentRows();
  if (Has(FProperties.Fields, mitRFCHeaders)) {
    // Escaping has to come first, or the inserted br tags would be escaped as well; the line ends
    // are therefore looked for as character references.
    const String headers = ReplaceAllText(Escape(FMsg->Headers()), u"&#13;&#10;", u"<br>\r\n");
    Add(u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"rfcheaders_row\">" +
        CaptionCell(u"rfcheaders_caption", u"Headers") + u": </td><td id=\"rfcheaders_text\">" + headers +
        u"</td></tr>");
    FEmpty = false;
  }
  Add(u"</table>");
}

void TMailMsgHTML::AddMessageRows()
{
  const TMailFields fields = FProperties.Fields;
  if (Has(fields, mitSender)) {
    IMailRecipientPtr sender = FMsg->Sender();
    // A missing sender is replaced by an empty one, so the From row appears whenever the field is
    // selected, and it counts as content.
    if (!sender) sender = std::make_shared<TEmptySender>();
    String row = u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"from_row\">" +
                 CaptionCell(u"from_caption", u"From") +
                 u": </td><td id=from_text><a id=header_link href=\"mailto:" + MailtoTarget(sender->EMail()) +
                 u"\">" + AddressCaption(*sender) + u"</a>";
    if (Has(fields, mitSenderIP))
      if (const String ip = FMsg->SenderIP(); !ip.empty()) row += u" [" + Escape(ip) + u"]";
    Add(row + u"</td></tr>");
    FEmpty = false;
  }
  // Only the To row is shown without recipients; CC and BCC rows disappear when their lists are
  // empty.
  if (Has(fields, mitRecipient)) AddRecipientRows(mrtTo, u"to", u"To", true);
  if (Has(fields, mitCC)) AddRecipientRows(mrtCC, u"cc", u"CC", false);
  if (Has(fields, mitBCC)) AddRecipientRows(mrtBCC, u"bcc", u"BCC", false);
  if (Has(fields, mitDate)) {
    Add(u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"date_row\" class=\"title\">" +
        CaptionCell(u"date_caption", u"Date") + u": </td><td id=date_text>" +
        Escape(FTask.FormatMailDate(FMsg->Date(mdClientSubmit))) + u"</td></tr>");
    FEmpty = false;
  }
  if (Has(fields, mitSubject)) {
    Add(u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"subject_row\" class=\"title\">" +
        CaptionCell(u"subject_caption", u"Subject") + u": </td><td id=subject_text>" + Escape(FMsg->Subject()) +
        u"</td></tr>");
    FEmpty = false;
  }
}

// Writes a fixed set of rows without asking which fields are selected. CreateHeader calls it only
// after finding that the message is a meeting, so the interface fetched here is not null. To, CC
// and BCC recipients appear as Required, Optional and Resource.
void TMailMsgHTML::AddMeetingRows()
{
  const IMeetingPtr meeting = Supports<IMeeting>(FMsg);
  IMailRecipientPtr sender = FMsg->Sender();
  if (!sender) sender = std::make_shared<TEmptySender>();
  Add(u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"from_row\">" + CaptionCell(u"from_caption", u"") +
      u"<b>" + Escape(u"From") + u": </b></td><td id=from_text><a id=header_link href=\"mailto:" +
      MailtoTarget(sender->EMail()) + u"\">" + AddressCaption(*sender) + u"</a></td></tr>");
  AddRecipientRows(mrtTo, u"to", u"Required", true);
  AddRecipientRows(mrtCC, u"cc", u"Optional", false);
  AddRecipientRows(mrtBCC, u"bcc", u"Resource", false);
  Add(u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"subject_row\" >" + CaptionCell(u"subject_caption", u"") +
      u"<b>" + Escape(u"Subject") + u": </b></td><td id=subject_text>" + Escape(FMsg->Subject()) + u"</td></tr>");
  Add(u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"subject_row\" >" + CaptionCell(u"subject_caption", u"") +
      u"<b>Location: </b></td><td>" + Escape(meeting->Location()) + u"</td></tr>");
  Add(u"<tr class=\"" + String(NextRowClass()) + u"\" id=\"date_row\">" + CaptionCell(u"date_caption", u"") + u"<b>" +
      Escape(u"When") + u": </b></td><td>" +
      Escape(MeetingTimeRangeText(meeting->AppoitmentStart(), meeting->AppoitmentEnd())) + u"</td></tr>");
  FEmpty = false;
}

void TMailMsgHTML::AddRecipientRows(TMailRecipientType Type, StringView Name, StringView Caption, bool ShowEmpty)
{
  const IMailRecipientListPtr list = FMsg->Recipients(Type);
  const bool empty = !list || list->Count() == 0;
  if (empty && !ShowEmpty) return;
  const String name(Name);
  // Taken once for the whole list, so all its recipients share one shade. The second and later
  // ones get rows of their own with an empty caption cell.
  const String rowClass = NextRowClass();
  String rows = u"<tr class=\"" + rowClass + u"\" id=\"" + name + u"_row\">" + CaptionCell(name + u"_caption", Caption) +
                u": </td>";
  if (empty) {
    // Returns before FEmpty is cleared: an empty recipient row alone does not make a page worth
    // keeping.
    Add(rows + u"<td id=empty_cell>&nbsp;</td></tr>");
    return;
  }
  for (int i = 0; i < list->Count(); ++i) {
    const IMailRecipientPtr recipient = list->Item(i);
    if (!recipient) continue;
    if (i > 0)
      rows += u"<tr class=\"" + rowClass + u"\" id=\"" + name + u"_row\"><td id=" + name + u"_caption />";
    rows += u"<td id=" + name + u"_text nowrap><a id=header_link href=\"mailto:" + MailtoTarget(recipient->EMail()) +
            u"\">" + AddressCaption(*recipient) + u"</a></td></tr>";
  }
  Add(rows);
  FEmpty = false;
}

void TMailMsgHTML::AddAttachmentRows()
{
  const TAttachOptions attach = FProperties.Attach();
  // File names become links only if the attachments are saved as files or attached to the
  // resulting PDF; otherwise they are plain text.
  const bool links = Has(attach, aotSave) || (Has(attach, aotAttachPDF) && FProperties.ConvertType() == mctPDF);
  const bool webPage = FProperties.ConvertType() == mctHTML || FProperties.ConvertType() == mctXHTML;
  const String rowClass = NextRowClass();
  int index = 0;
  // The index runs on across both lists. With two entries in the first list, the first attached
  // message gets index 2, and that number is passed to GetAttachURL.
  for (const IDynamicAttachListPtr& list : {FTask.Attaches(), FTask.AttachMsg()}) {
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i, ++index) {
      const IMailAttachPtr item = list->Item(i);
      if (!item) break;
      String linkStart, linkEnd;
      if (links) {
        if (const String url = FTask.GetAttachURL(item, index); !url.empty()) {
          // Web pages use the address as the task gives it, while the other formats need the file
          // scheme in front.
          linkStart = u"<a id=header_link href=\"" + String(webPage ? u"" : u"file://") +
                      Utf8ToString(EncodeURLText(url)) + u"\">";
          linkEnd = u"</a>";
        }
      }
      const String cell = linkStart + Escape(item->FileName()) + linkEnd + u"</td></tr>";
      if (index == 0) {
        Add(u"<tr class=\"" + rowClass + u"\" id=\"attach_row\" ><td id=attach_caption class=\"title\">" +
            Escape(u"Attachments") + u": </td><td>" + cell);
      } else {
        Add(u"<tr class=\"" + rowClass + u"\" id=\"attach_row\"><td id=attach_caption /><td id=attach_text>" + cell);
      }
      FEmpty = false;
    }
  }
}

RawByteString TMailMsgHTML::EncodeURLText(StringView Text)
{
  // True keeps a byte, false has it percent-encoded: "a b#1.png" becomes "a%20b%231.png". The
  // percent sign is encoded too, so the text must not be encoded already. Slashes and colons stay,
  // which keeps paths and drive letters usable.
  return PercentEncodeUtf8(Text, [](unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    for (const char special : std::string_view("%\"#&+-<>?^`{|}"))
      if (c == static_cast<unsigned char>(special)) return false;
    return true;
  });
}

// ---------------------------------------------------------------- body

void TMailMsgHTML::CreateBody()
{
  if (Supports<IFakeMailMessage>(FMsg) || !Has(FProperties.Fields, mitBody)) return;
  // The header block is closed here, in front of the body, under the same condition that made
  // CreateHeader open it.
  if ((FProperties.Fields & ~Bit(mitBody)) != 0) {
    Add(u"<hr>");
    Add(u"</div>");
    FHeaderOpen = false;
  }
  String body = HTMLBody();
  // The text body is used only if the HTML body is missing altogether; an HTML body of nothing but
  // blanks still wins.
  if (body.empty()) body = TextBody();
  const TMailConvertType type = FProperties.ConvertType();
  if (type != mctHTML && type != mctXHTML) {
    body = InsertPageBreaks(body);
  } else {
    // A browser opening the page from the user's disk would run the message's code.
    body = RemoveActiveContent(body);
    body = LinkPlainURLs(body);
    // Comes last, so that the passes above do not have to search through the long data URIs it
    // inserts.
    body = ResolveImageReferences(body);
  }
  Add(u"<div id=msg_body>");
  AddBytes(TextToUTF8Bytes(body));
  Add(u"</div>");
}

String TMailMsgHTML::HTMLBody()
{
  String body = FMsg->Body(mbtHTML);
  if (body.empty()) return body;
  // Judged on the body as received. The flag is only ever cleared here, so an empty body does not
  // undo what the header rows have added.
  if (!IsTextEmpty(body)) FEmpty = false;
  for (char16_t& c : body)
    if (c == kLeftToRightMark) c = u' ';
  if (PosTextFrom(u"<meta", body, 0) != String::npos) body = PrepareMeta(body);
  // Completes a body that was cut off just before its last character.
  if (body.ends_with(u"</html")) body += u'>';
  return body;
}

String TMailMsgHTML::TextBody()
{
  const String text = FMsg->Body(mbtText);
  if (text.empty()) return text;
  String body;
  const IMailRecipientPtr sender = FMsg->Sender();
  const IMailRecipientListPtr to = FMsg->Recipients(mrtTo);
  const std::shared_ptr<IMailMessage4> lines = Supports<IMailMessage4>(FMsg);
  // The To list must exist and be empty; a message without a list takes one of the other branches.
  // The cut is made before tabs are widened and characters escaped, so the result can be longer
  // than the limit, and line ends are not turned into br tags.
  if ((!sender || sender->Caption().empty()) && FMsg->Subject().empty() && to && to->Count() == 0) {
    body = EscapeXML(ExpandTabs(StringView(text).substr(0, kAnonymousBodyChars)));
  } else if (const TStringList* bodyLines = lines ? lines->BodyStrings(mbtText) : nullptr) {
    body = TextLinesToHTML(*bodyLines);
  } else {
    // Tabs are widened before escaping because columns count visible characters: an "&" is one
    // column, but its escaped form would count as five.
    body = ReplaceAllText(EscapeXML(ExpandTabs(text)), u"\r\n", u"<br>\r\n");
  }
  if (!IsTextEmpty(body)) FEmpty = false;
  return body;
}

// Turns each text line into escaped text and a br tag, holding back blank lines until it is known
// what follows them. Three blank lines between texts give three breaks, 1001 give one, and any
// number at the end gives one.
String TMailMsgHTML::TextLinesToHTML(const TStringList& Lines)
{
  String out;
  std::size_t blanks = 0;  // blank lines waiting for the next text line
  const auto flushBlanks = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out += u"<br>\r\n";
  };
  for (const String& line : Lines) {
    if (IsBlankLine(line)) {
      ++blanks;
      continue;
    }
    flushBlanks(blanks > kMaxBlankRun ? 1 : blanks);
    blanks = 0;
    out += EscapeXML(ExpandTabs(line)) + u"<br>\r\n";
  }
  flushBlanks(blanks > 0 ? 1 : 0);
  return out;
}

String TMailMsgHTML::PrepareMeta(const String& Body)
{
  String body = Body;
  if (const std::size_t meta = PosTextFrom(u"<meta http-equiv=\"Content-Type\"", body, 0); meta != String::npos) {
    // The page's head already declares UTF-8, so a charset named by the message would contradict
    // the bytes written. Only the first such tag is removed; if its ">" is missing, everything
    // from the tag on goes.
    const std::size_t end = body.find(u'>', meta);
    body.erase(meta, end == String::npos ? String::npos : end - meta + 1);
  }
  return AddUnicodeFontFamily(body);
}

String TMailMsgHTML::InsertPageBreaks(const String& Body) const
{
  TMailLayoutProperties& layout = FProperties.Layout();
  if (layout.InsertPageBreak.empty()) return Body;
  // The added parentheses make the whole match group 1, so the replacement can put the matched
  // text back beside the page break. Groups inside the job's own pattern are numbered from 2.
  const TRegEx pattern(u"(" + layout.InsertPageBreak + u")");
  return pattern.Replace(Body, layout.InsertPosition == pbpBefore ? String(kPageBreak) + u"$1"
                                                                  : u"$1" + String(kPageBreak));
}

String TMailMsgHTML::LinkPlainURLs(const String& Body)
{
  static const TCharSet separators = CharSet(u"\t\n\r \"'<>");
  String text = Body;
  for (const StringView prefix : {StringView(u"http://"), StringView(u"https://")}) {
    if (text.find(prefix) == String::npos) continue;
    String out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t at = text.find(prefix, pos);
      if (at == String::npos) break;
      out.append(text, pos, at - pos);
      std::size_t end = at;
      while (end < text.size() && !InCharSet(text[end], separators)) ++end;
      const char16_t before = at > 0 ? text[at - 1] : u'\0';
      if (before == u'"' || before == u'\'' || before == u'=') {  // inside an attribute
        out.append(text, at, end - at);
        pos = end;
        continue;
      }
      std::size_t sepEnd = end;
      while (sepEnd < text.size() && InCharSet(text[sepEnd], separators)) ++sepEnd;
      const StringView address = StringView(text).substr(at, end - at);
      const StringView seps = StringView(text).substr(end, sepEnd - end);
      // A ">" among the separators means that the address stood inside a tag, as an unquoted
      // attribute value does. Nothing is linked then, and the text up to the next "<" is copied
      // too, so that the caption of an existing link is not wrapped again.
      if (seps.find(u'>') == StringView::npos) {
        out += u"<A HRef='" + String(address) + u"'>" + String(address) + u"</A>" + String(seps);
        pos = sepEnd;
      } else {
        std::size_t next = text.find(u'<', sepEnd);
        if (next == String::npos) next = text.size();
        out.append(text, at, next - at);
        pos = next;
      }
    }
    if (pos < text.size()) out.append(text, pos, String::npos);
    text = std::move(out);
  }
  return text;
}

// An empty result means that there is no data URI, and both callers then refer to the picture by
// its file address instead.
String TMailMsgHTML::ImageDataURI(IMailAttach& Attach) const
{
  if (!FProperties.IsEmbeddImages()) return {};
  TStream* content = Attach.Content();
  if (!content) return {};
  content->SetPosition(0);
  const TDetectedImageFormat format = DetectImageFormat(*content);
  // Pictures the image service reads are listed in these formats already
  // (others are replaced by their PNG form), so anything else has no URI.
  if (format == difNone) return {};
  // Detecting the format has read from the stream, so it is set back to the start, or the encoded
  // picture could lack its first bytes.
  content->SetPosition(0);
  return u"data:" + Utf8ToString(kImageMimeTypes[format]) + u";base64," + Utf8ToString(EncodeBase64(content->ReadRest()));
}

String TMailMsgHTML::ResolveImageReferences(const String& Body)
{
  const IDynamicAttachListPtr& images = FTask.HTMLImages();
  if (!images || images->Count() == 0) return Body;
  String body = Body;
  // Each reference is looked for once (letter case ignored): the first picture
  // with it takes every place it stands.
  TWideStringHash handled;
  for (int i = 0; i < images->Count(); ++i) {
    const IMailAttachPtr image = images->Item(i);
    if (!image) continue;
    String url = ImageDataURI(*image);
    // The index is the position in the list with null entries counted, so skipping one does not
    // shift the numbers of the pictures behind it.
    if (url.empty()) url = Utf8ToString(EncodeURLText(FTask.GetAttachURL(image, i)));
    // Neither a data URI nor EncodeURLText's output holds a quote.
    const String quoted = u"\"" + url + u"\"";
    const std::pair<String, String> references[] = {{u"cid:", image->ContentID()},
                                                    {u"\\htmlbase ", image->FileName()}};
    for (const auto& [prefix, key] : references) {
      if (key.empty()) continue;  // an attachment without ID or name is referred to by nothing
      const String reference = prefix + key;
      if (!handled.Add(reference)) continue;
      std::size_t at = PosTextFrom(reference, body, 0);
      if (at == String::npos) continue;
      String out;
      std::size_t pos = 0;
      // The search goes on behind the replaced reference in the old body, so inserted addresses
      // are never searched for the same reference again.
      for (; at != String::npos; at = PosTextFrom(reference, body, pos)) {
        out.append(body, pos, at - pos);
        // An unquoted attribute value gets quotes around the address, while one that already
        // follows a double quote gets the bare address.
        out += at == 0 || body[at - 1] == u'"' ? url : quoted;
        pos = at + reference.size();
      }
      out.append(body, pos, String::npos);
      body = std::move(out);
    }
  }
  return body;
}

// Gives width and height attributes for the picture fitted to the paper, with a blank at the end
// because EmbedImages puts the src attribute right behind. If the size cannot be read the text is
// empty and the img tag has no size.
String TMailMsgHTML::PictureSizeText(IMailAttach& Attach) const
{
  int width = 0, height = 0;
  TStream* content = Attach.Content();
  if (!content || !ReadMailPictureSize(*content, width, height)) return {};
  TPaperProperties& paper = FProperties.Paper();
  const TRect box = CenterFitRect(false, false, width, height, paper.WidthI(puPixels), paper.HeightI(puPixels));
  return u"width=" + IntToStr(box.Right - box.Left) + u" height=" + IntToStr(box.Bottom - box.Top) + u" ";
}

void TMailMsgHTML::EmbedImages()
{
  const IDynamicAttachListPtr& images = FTask.AttachImages();
  if (!Has(FProperties.Attach(), aotEmbedImages) || !images || images->Count() == 0) return;
  const TMailConvertType type = FProperties.ConvertType();
  const bool webPage = type == mctHTML || type == mctXHTML;
  Add(u"<table id=image_table>");
  for (int i = 0; i < images->Count(); ++i) {
    const IMailAttachPtr image = images->Item(i);
    if (!image) continue;
    String source = webPage ? ImageDataURI(*image) : u"attach://" + IntToStr(i);
    if (!source.starts_with(u"data:") && !source.starts_with(u"attach:"))
      source = Utf8ToString(EncodeURLText(FTask.GetAttachURL(image, i)));
    Add(u"<tr><td><img class=mail_image " + PictureSizeText(*image) + u"src=\"" + source + u"\"></td></tr>");
  }
  Add(u"</table>");
  FEmpty = false;
}

RawByteString TMailMsgHTML::Finish()
{
  // Still open when CreateHeader wrote the header but CreateBody had no body to add, so the block
  // is closed here.
  if (FHeaderOpen) {
    Add(u"</div>");
    FHeaderOpen = false;
  }
  // An empty result tells the task that this message has no page, even though the head and perhaps
  // some empty rows were already collected.
  return FEmpty ? RawByteString() : FText.Text();
}

}  // namespace qvx
