/*
 * Builds the HTML and the small BMP pictures that show a message. BuildHeaderHTML is the main
 * path: it appends the sender table, the subject, the recipient rows and the attachment table to
 * one string, and returns with it what the view needs later, namely the avatar name, both summary
 * texts and the listed indexes. The picture is not drawn there: the HTML only refers to
 * kAvatarSource, and DrawAvatar makes the BMP from a name. No state is kept between calls, and
 * text taken from the message is escaped before it enters the markup.
 */
#include "gui/MailInfoHTML.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Common/xCodePage.h"
#include "Common/xDateFormat.h"
#include "Common/xFileUtil.h"
#include "Common/xFormatSettings.h"
#include "Common/xResources.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

const QColor kAvatarColor(0x5B, 0xC2, 0xE5);
constexpr StringView kDottedRule = u"<hr style=\"border-top: 1px dotted lightgray;border-bottom: none\"/>";

RawByteString SaveBMP(const QImage& Image)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, "BMP");
  return RawByteString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Takes the first character from "A" upward, in upper case, so digits and most ASCII punctuation
// are passed over: "(bob" gives "B". A word such as "123" gives an empty string, which
// AvatarInitials takes as a sign to try another word.
String InitialOf(StringView Word)
{
  for (const char16_t c : Word)
    if (c >= u'A') return String(1, UpperCaseUnit(c));
  return {};
}

// The words of a name: maximal runs without space, comma or hyphen.
std::vector<StringView> NameWords(StringView Name)
{
  std::vector<StringView> words;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last word is closed without a separator after
  // it. Empty runs are dropped: "Smith, John" gives two words, although comma and space stand side
  // by side.
  for (std::size_t i = 0; i <= Name.size(); ++i)
    if (i == Name.size() || Name[i] == u' ' || Name[i] == u',' || Name[i] == u'-') {
      if (i > start) words.push_back(Name.substr(start, i - start));
      start = i + 1;
    }
  return words;
}

String Escaped(StringView Text) { return EscapeHTMLText(Text, false); }

void AppendRecipientRow(String& Html, IMailMessage& Msg, TMailRecipientType Type, const String& Caption)
{
  // Caption goes in as markup, only the recipients are escaped. The row is written even when there
  // is no list.
  Html += u"<table><tr><td class=\"caption\" style=\"vertical-align: top;\">" + Caption +
          u" </td><td class=\"recipient\">";
  if (const IMailRecipientListPtr list = Msg.Recipients(Type))
    for (const IMailRecipientPtr& recipient : *list)
      if (recipient) Html += Escaped(recipient->Caption()) + u"<br/>";
  Html += u"</td></tr></table>";
}

bool HasRecipients(IMailMessage& Msg, TMailRecipientType Type)
{
  const IMailRecipientListPtr list = Msg.Recipients(Type);
  return list && list->Count() > 0;
}

String AttachSummary(bool Expanded, int Count)
{
  String text = TranslateText(Expanded ? u"Attachments (%d files). Click to hide" : u"Attachments (%d files). Click to show");
  // The number goes in after translation; a translation without "%d" stays as it is.
  if (const std::size_t at = text.find(u"%d"); at != String::npos) text.replace(at, 2, IntToStr(Count));
  return u"<br>" + String(kDottedRule) + u"<a style=\"color: gray\" href=\"" +
         (Expanded ? u"HideAttachments" : u"ShowAttachments") + u"\">" + text +
         u" </a> <div style=\"display: inline\">" + (Expanded ? u"&#x25B2;" : u"&#x25BC;") + u"</div>";
}

// Fills Listed, AttachExpand and the end of Html together, so the count in the summary agrees with
// the rows of the table. The table is collected apart because the summary stands before it and its
// count is known only after the loop. If nothing is listed, the block stays untouched.
void AppendAttachments(THeaderBlock& Block, IMailAttachList& List, bool Expand, const TShownInBody& ShownInBody)
{
  String table;
  for (int i = 0; i < List.Count(); ++i) {
    const IMailAttachPtr attach = List.Item(i);
    if (!attach) break;
    if (attach->ContentDisposition() == u"inline" && ShownInBody && ShownInBody(*attach)) continue;
    // k is the position in the table, two cells to a row, while the link carries the index i in
    // the message's list. If item 0 of three is skipped as shown in the body, the cells link to 1
    // and 2 and the summary says 2 files.
    const auto k = Block.Listed.size();
    if (k == 0) table += String(kDottedRule) + u"<table class=\"attach\" width=\"100%\">";
    if (k % 2 == 0) table += u"<tr>";
    const String name = attach->FileName();
    String ext = GetFileExtLower(name);
    std::transform(ext.begin(), ext.end(), ext.begin(), UpperCaseUnit);
    table += u"<td class=\"attach\"><div><a href=" + IntToStr(i) + u"><div class=\"attach_type\">" + Escaped(ext) +
             u"</div>&nbsp;&nbsp;" + Escaped(name);
    if (const auto sized = Supports<IMailAttach2>(attach); sized && sized->Size() > 0)
      table += u" (" + FormatFileSize(true, sized->Size()) + u")";
    table += u"</a></div></td>";
    if ((k + 1) % 2 == 0) table += u"</tr>";
    Block.Listed.push_back(i);
  }
  if (Block.Listed.empty()) return;
  const int count = static_cast<int>(Block.Listed.size());
  // The collapsed summary ends with a rule of its own; the expanded one needs none, as the table
  // begins with one.
  Block.AttachExpand[0] = AttachSummary(false, count) + u"<br><br>" + String(kDottedRule);
  Block.AttachExpand[1] = AttachSummary(true, count);
  String& html = Block.Html;
  html += u"<div class=\"attachtable visible\" id=\"attach_short\">" + Block.AttachExpand[Expand ? 1 : 0] + u"</div>";
  html += String(u"<div class=\"attachtable") + (Expand ? u" visible" : u"") + u"\" id=\"attach_full\">" + table +
          u"</table></div>";
}

}  // namespace

String EscapeViewText(StringView Text)
{
  // Markup characters are replaced first and the others afterwards. The other way round, the "&"
  // of each "&#n;" would itself turn into "&amp;".
  String out;
  out.reserve(Text.size());
  for (const char16_t c : Text) switch (c) {
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'&': out += u"&amp;"; break;
      default: out += c;
    }
  // A surrogate pair is one character: one reference for its code point.
  return EscapeNonAscii(out);
}

String BodyTextToHTML(StringView Body) { return u"<pre>" + EscapeViewText(Body) + u"</pre>"; }

String HeadersToHTML(StringView Headers)
{
  String html;
  for (const String& line : SplitLines(Headers)) {
    const std::size_t colon = line.find(u':');
    // The empty test must come before the looks at line[0]. "Subject: Hi" has its colon at 7, so
    // "Subject:" is bold and " Hi" follows with its space.
    if (line.empty() || line[0] == 1 || line[0] == u'\t' || line[0] == u' ' || colon == String::npos)
      html += u"<pre>" + EscapeViewText(line) + u"</pre>";
    else
      html += u"<b>" + EscapeViewText(StringView(line).substr(0, colon + 1)) + u"</b>" +
              EscapeViewText(StringView(line).substr(colon + 1)) + u"<br>";
  }
  return html;
}

// "Smith, John-Paul" has the words Smith, John and Paul and gives "SP"; "Anna 123" gives "A",
// because the search from the end finds no other initial. A name of digits only gives an empty
// string, so the circle stays without letters.
String AvatarInitials(StringView Name)
{
  const StringView name = Trim(Name);
  const std::vector<StringView> words = NameWords(name);
  if (words.empty()) return u"~";
  std::size_t first = 0;
  String result;
  while (first < words.size() && (result = InitialOf(words[first])).empty()) ++first;
  for (std::size_t i = words.size(); i > first + 1; --i)
    if (String last = InitialOf(words[i - 1]); !last.empty()) return result + last;
  return result;
}

RawByteString DrawAvatar(StringView Name)
{
  QImage image(48, 48, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and the corners outside the circle are never painted, so
  // the fill is needed.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kAvatarColor);
  painter.drawEllipse(QRectF(0, 0, 48, 48));
  QFont font(QStringLiteral("Calibri"));
  font.setPointSize(20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter | Qt::TextSingleLine, ToQString(AvatarInitials(Name)));
  // The painter must be finished before the image it draws on is read.
  painter.end();
  return SaveBMP(image);
}

RawByteString MakeTextImage(StringView Text)
{
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(12);
  // The size comes from a fixed sample and not from Text, so the pictures have one size whatever
  // they say. Text wider than the sample plus its margin is cut off at both sides.
  const QSize extent = QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("WqWW"));
  QImage image(extent.width() + 8, extent.height() + 4, QImage::Format_RGB32);
  image.fill(QColor(0xA9, 0xA9, 0xA9));
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextSingleLine, ToQString(Text));
  painter.end();
  return SaveBMP(image);
}

String LoadHeaderCSS()
{
  const std::optional<std::string_view> css = FindResource(u"MAILINFOHEADERCSS");
  // Without the resource the page is still built, only unstyled.
  return css ? AnsiToString(*css) : String();
}

String HeaderDateText(TDateTime Date)
{
  if (Date == 0) return {};
  const TFormatSettings& settings = FormatSettings();
  // The time of day is the fraction of the value: 45000.0 shows the date alone, 45000.5 also shows
  // noon.
  const bool midnight = std::trunc(Date) == Date;
  return FormatDateTime(midnight ? settings.ShortDateFormat : settings.ShortDateFormat + u" " + settings.LongTimeFormat,
                        Date);
}

THeaderBlock BuildHeaderHTML(IMailMessage& Msg, bool ExpandAttachments, const TShownInBody& ShownInBody)
{
  THeaderBlock block;
  String& html = block.Html;
  html += u"<head>\r\n" + LoadHeaderCSS() + u"</head>\r\n";
  html += u"<table><tr><td rowspan=3 valign=top><img style=\"margin-right:16px\" src=\"" + String(kAvatarSource) +
          u"\" /></td>";
  const IMailRecipientPtr sender = Msg.Sender();
  const String senderName = sender ? sender->Name() : String();
  // A sender without a name is shown by its caption, and the address cell below then stays empty.
  // That cell reads sender only when senderName is filled, which implies that sender is not null.
  block.AvatarName = !senderName.empty() ? senderName : sender ? sender->Caption() : String();
  html += u"<td class=\"from_name\">" + Escaped(block.AvatarName) + u"</td></tr>";
  html += u"<tr><td class=\"from_email\">" + (senderName.empty() ? String() : Escaped(sender->EMail())) + u"</td></tr>";
  html += u"<tr><td class=\"sent_date\">" + HeaderDateText(Msg.Date(mdClientSubmit)) + u"</td></tr></table>";
  html += u"<h1>" + Escaped(Msg.Subject()) + u"</h1>";
  AppendRecipientRow(html, Msg, mrtTo, TranslateText(u"To:"));
  if (HasRecipients(Msg, mrtCC)) AppendRecipientRow(html, Msg, mrtCC, TranslateText(u"Copy:"));
  if (const IMailAttachListPtr list = Msg.Attaches(); list && list->Count() > 0)
    AppendAttachments(block, *list, ExpandAttachments, ShownInBody);
  return block;
}

}  // namespace qvx::gui
