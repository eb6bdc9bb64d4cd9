/*
 * Tests a message against a set of filter properties and converts the properties from and to a
 * one-line command text. TMsgFilter::Allow joins the criteria with "and": an unset one is skipped
 * and the first that fails rejects the message. Text criteria are substring searches that ignore
 * letter case, and Passes turns a criterion's answer round where its "not" flag is set. SetCmd
 * reads comma-separated name=value pairs into the fields, and Cmd writes such pairs.
 */
#include "Converter/Mail/MsgFilter.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailHTMLImage.h"

namespace qvx {

namespace {

// Indexed by TMsgFilterAttachments, so the order must stay that of mfaAll, mfaInclude and
// mfaExclude.
constexpr StringView kAttachmentTexts[] = {u"all", u"include", u"exclude"};

// Works on code points rather than UTF-16 units, so letters stored as surrogate pairs are lowered
// too. An unpaired surrogate is copied unchanged.
String UnicodeLower(StringView text)
{
  String r;
  r.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    c = u_tolower(c);
    if (U_IS_BMP(c)) {
      r += static_cast<char16_t>(c);
    } else {
      r += static_cast<char16_t>(U16_LEAD(c));
      r += static_cast<char16_t>(U16_TRAIL(c));
    }
  }
  return r;
}

// An empty filter text matches everything.
bool Contains(StringView Field, StringView Text)
{
  return Text.empty() || UnicodeLower(Field).find(UnicodeLower(Text)) != String::npos;
}

// The test's answer, inverted when the filter says "not".
bool Passes(bool Matches, TMsgFilterNot Not, TMsgFilterNotType Member)
{
  // The inequality acts as an exclusive or: a match with the flag set gives false, a miss with the
  // flag set gives true.
  return Matches != ((Not & (1u << Member)) != 0);
}

// One matching recipient is enough, so under "not" a message passes only when none of them
// matches. A missing list counts as no match.
bool ToMatches(IMailMessage& Msg, StringView Text)
{
  const IMailRecipientListPtr list = Msg.Recipients(mrtTo);
  if (!list) return false;
  for (int i = 0; i < list->Count(); ++i)
    if (const IMailRecipientPtr r = list->GetRecipient(i); r && Contains(r->Caption(), Text)) return true;
  return false;
}

// Reads 1 to MaxDigits digits at Pos.
bool ReadNumber(StringView Text, std::size_t& Pos, std::size_t MaxDigits, int& Value)
{
  // Stops after MaxDigits and leaves the rest to the caller: "20245" with 4 gives 2024 and Pos on
  // the "5". The callers' limits of 2 and 4 digits also keep Value from overflowing.
  const std::size_t start = Pos;
  Value = 0;
  while (Pos < Text.size() && Pos - start < MaxDigits && Text[Pos] >= u'0' && Text[Pos] <= u'9')
    Value = Value * 10 + (Text[Pos++] - u'0');
  return Pos > start;
}

void SkipBlanks(StringView Text, std::size_t& Pos)
{
  while (Pos < Text.size() && Text[Pos] == u' ') ++Pos;
}

bool Expect(StringView Text, std::size_t& Pos, char16_t C)
{
  if (Pos >= Text.size() || Text[Pos] != C) return false;
  ++Pos;
  return true;
}

// The United States form: "m/d/yyyy", optionally followed by "h:nn", ":ss" and "AM" or "PM".
bool USTextToDateTime(StringView Text, TDateTime& Value)
{
  std::size_t pos = 0;
  int month, day, year, hour = 0, minute = 0, second = 0;
  // The lower bound on the year refuses short years, so "1/2/24" fails instead of meaning the year
  // 24.
  if (!ReadNumber(Text, pos, 2, month) || !Expect(Text, pos, u'/') || !ReadNumber(Text, pos, 2, day) ||
      !Expect(Text, pos, u'/') || !ReadNumber(Text, pos, 4, year) || year < 1000)
    return false;
  SkipBlanks(Text, pos);
  if (pos < Text.size()) {
    if (!ReadNumber(Text, pos, 2, hour) || !Expect(Text, pos, u':') || !ReadNumber(Text, pos, 2, minute)) return false;
    if (pos < Text.size() && Text[pos] == u':' && !ReadNumber(Text, ++pos, 2, second)) return false;
    SkipBlanks(Text, pos);
    const StringView half = Text.substr(pos);
    if (!half.empty()) {
      const bool pm = SameTextAscii(half, u"PM");
      if ((!pm && !SameTextAscii(half, u"AM")) || hour < 1 || hour > 12) return false;
      // 12 AM becomes 12 % 12 = 0, 12 PM becomes 0 + 12 = 12, and 3 PM becomes 15. Without AM or
      // PM the hour is kept as a 24-hour value.
      hour = hour % 12 + (pm ? 12 : 0);
    }
  }
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return false;
  Value = date + time;
  return true;
}

// A date and time in the program's form, else in the United States form; else 0.
TDateTime CmdDateTime(StringView Text)
{
  const StringView text = Trim(Text);
  TDateTime value = 0;
  if (TextToDateTime(text, value) || USTextToDateTime(text, value)) return value;
  // Allow applies a date limit only above 0, so a text that cannot be read sets no limit.
  return 0;
}

String HTMLOrTextBody(IMailMessage& Msg)
{
  String body = Msg.Body(mbtHTML);
  return body.empty() ? Msg.Body(mbtText) : body;
}

}  // namespace

const TEnumInfo& MsgFilterAttachmentsInfo()
{
  static const TEnumInfo info{{u"mfaAll", u"mfaInclude", u"mfaExclude"}};
  return info;
}

const TEnumInfo& MsgFilterHeuristicInfo()
{
  static const TEnumInfo info{{u"mfhSubscription"}};
  return info;
}

const TEnumInfo& MsgFilterNotInfo()
{
  static const TEnumInfo info{{u"mfnBody", u"mfnSubject", u"mfnRecipient", u"mfnSender", u"mfnDate"}};
  return info;
}

const TPropTable& TMsgFilterProperties::Table()
{
  using C = TMsgFilterProperties;
  // Built once, on the first call. Enum, AsDateTime and AsSet describe the Field named just before
  // them, so the order in the chain matters.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TMsgFilterProperties", nullptr);
    t.Field(u"Sender", &C::Sender)
        .Field(u"Recipient", &C::Recipient)
        .Field(u"Subject", &C::Subject)
        .Field(u"Body", &C::Body)
        .Field(u"Attachments", &C::Attachments)
        .Enum(MsgFilterAttachmentsInfo())
        .Field(u"FromDate", &C::FromDate)
        .AsDateTime()
        .Field(u"ToDate", &C::ToDate)
        .AsDateTime()
        .Field(u"Heuristic", &C::Heuristic)
        .AsSet(MsgFilterHeuristicInfo())
        .Field(u"NotFilter", &C::NotFilter)
        .AsSet(MsgFilterNotInfo())
        .Field(u"Enabled", &C::Enabled)
        .Add(u"Cmd", &C::Cmd, &C::SetCmd);
    return t;
  }();
  return table;
}

// With Sender "ann" and Attachments mfaInclude this gives "sender=ann,attach=include". A disabled
// filter gives empty text, which SetCmd reads as disabled again.
String TMsgFilterProperties::Cmd() const
{
  if (!Enabled) return {};
  String r;
  const auto add = [&r](StringView name, StringView value) {
    if (value.empty()) return;
    if (!r.empty()) r += u',';
    r += String(name) + u"=" + String(value);
  };
  add(u"sender", Sender);
  add(u"rcpt", Recipient);
  add(u"subject", Subject);
  add(u"body", Body);
  if (Attachments != mfaAll) add(u"attach", kAttachmentTexts[Attachments]);
  return r;
}

void TMsgFilterProperties::SetCmd(const String& Value)
{
  // Blank text only switches the filter off; the other fields keep their values, as do fields that
  // a non-blank text does not name.
  Enabled = !Trim(Value).empty();
  if (!Enabled) return;
  std::size_t start = 0;
  // After the last pair start is Value.size() + 1, which ends the loop. A closing comma yields one
  // empty pair, skipped for want of a "=".
  while (start <= Value.size()) {
    std::size_t end = Value.find(u',', start);
    if (end == String::npos) end = Value.size();
    const StringView pair = StringView(Value).substr(start, end - start);
    start = end + 1;
    // Split at the first "=", so a value may contain more of them. The name is trimmed, the value
    // keeps its blanks.
    const std::size_t eq = pair.find(u'=');
    if (eq == StringView::npos) continue;
    const StringView name = Trim(pair.substr(0, eq));
    const String value(pair.substr(eq + 1));
    if (SameTextAscii(name, u"sender")) Sender = value;
    else if (SameTextAscii(name, u"rcpt")) Recipient = value;
    else if (SameTextAscii(name, u"subject")) Subject = value;
    else if (SameTextAscii(name, u"body")) Body = value;
    else if (SameTextAscii(name, u"from")) FromDate = CmdDateTime(value);
    else if (SameTextAscii(name, u"to")) ToDate = CmdDateTime(value);
    else if (SameTextAscii(name, u"attach")) {
      for (int i = mfaAll; i <= mfaExclude; ++i)
        if (SameTextAscii(Trim(value), kAttachmentTexts[i])) Attachments = static_cast<TMsgFilterAttachments>(i);
    }
  }
}

// ---------------------------------------------------------------- TMsgFilter

TMsgFilter::TMsgFilter(const TMsgFilterProperties& Properties) : FProperties(Properties) {}

TMsgFilter::~TMsgFilter() = default;

// An attachment counts as real unless the HTML body needs it as a picture, so a message with
// nothing but embedded images has none. The helper is created on first need and reused for later
// messages.
bool TMsgFilter::HasRealAttachment(const IMailMessagePtr& Msg)
{
  const IMailAttachListPtr list = Msg->Attaches();
  if (!list) return false;
  for (int i = 0; i < list->Count(); ++i) {
    const IMailAttachPtr attach = list->GetAttach(i);
    if (!attach) return false;
    if (!FImages) FImages = std::make_unique<TMailHTMLImage>();
    if (!FImages->IsHTMLNeedImage(Msg, *attach)) return true;
  }
  return false;
}

bool TMsgFilter::Allow(const IMailMessagePtr& Msg)
{
  const TMsgFilterProperties& p = FProperties;
  if (!p.Enabled) return true;
  IMailMessage& msg = *Msg;
  if (!p.Sender.empty()) {
    const IMailRecipientPtr sender = msg.Sender();
    // A message without a sender counts as no match, so it passes when the sender test is negated.
    if (!Passes(sender && Contains(sender->Caption(), p.Sender), p.NotFilter, mfnSender)) return false;
  }
  if (!p.Recipient.empty() && !Passes(ToMatches(msg, p.Recipient), p.NotFilter, mfnRecipient)) return false;
  if (!p.Subject.empty() && !Passes(Contains(msg.Subject(), p.Subject), p.NotFilter, mfnSubject)) return false;
  // Include wants a real attachment and exclude wants none; "not" flags play no part here.
  if (p.Attachments != mfaAll && HasRealAttachment(Msg) != (p.Attachments == mfaInclude)) return false;
  if (p.FromDate > 0 && !Passes(msg.Date(mdClientSubmit) >= p.FromDate, p.NotFilter, mfnDate)) return false;
  if (p.ToDate > 0 && !Passes(msg.Date(mdClientSubmit) <= p.ToDate, p.NotFilter, mfnDate)) return false;
  if (!p.Body.empty()) {
    // A hit in either form is enough, and the plain text is fetched only when the HTML has none.
    const bool inBody = Contains(msg.Body(mbtHTML), p.Body) || Contains(msg.Body(mbtText), p.Body);
    if (!Passes(inBody, p.NotFilter, mfnBody)) return false;
  }
  // Keeps only messages whose body has the word followed by a blank, in any letter case; the plain
  // text is searched when there is no HTML.
  if ((p.Heuristic & (1u << mfhSubscription)) && !Contains(HTMLOrTextBody(msg), u"unsubscribe ")) return false;
  return true;
}

}  // namespace qvx
