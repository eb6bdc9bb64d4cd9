/*
 * Turns the lines of a vCard into the fields of a TNetVCard. ReadFromStrings first copies the
 * card's lines to RawForm; a TCardParser then walks RawForm with one shared index, which the
 * helpers that join continued values move forward. Each property line is split into name,
 * parameters and value, and the name selects the reader that fills the card. Dates go through the
 * ISO readers into a TIsoParts, from which ReadCardDate builds the TDateTime. Pictures, sounds and
 * keys are stored as read, and EmbeddedBytes decodes them when asked.
 */
#include "Converter/Mail/Contacts/NetVCard.h"

#include <array>
#include <cmath>
#include <span>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpCodec.h"
#include "html/canvas/htDrawObjects.h"

namespace qvx {

namespace {

// Same order as TNetPhoneAttribute: the position of a name is the bit that gets set, so "WORK" at
// 2 sets tpaWork.
constexpr std::array<StringView, tpaPager + 1> kPhoneNames = {
  u"HOME", u"MSG", u"WORK", u"PREF", u"VOICE", u"FAX", u"CELL", u"VIDEO", u"BBS", u"MODEM", u"CAR", u"ISDN", u"PCS",
  u"PAGER"};
// Same order as TNetCardAddressAttribute, for the same reason.
constexpr std::array<StringView, tatPreferred + 1> kAddressNames = {u"HOME",   u"DOM",  u"INTL", u"POSTAL",
                                                                    u"PARCEL", u"WORK", u"PREF"};
// Same order as TNetVCardEMailType, because ReadEMailEntry casts the position found here to that
// type.
constexpr std::array<StringView, ematX400 + 1> kEMailTypeNames = {
  u"AOL",     u"APPLELINK", u"ATTMAIL", u"CIS",        u"EWORLD",   u"INTERNET",
  u"IBMMAIL", u"MCIMAIL",   u"POWERSHARE", u"PRODIGY", u"TLX",      u"X400"};

// The values before cpUnknown index kPropertyNames. cpUnknown is both the size of that table and
// the "not found" answer, so it has to stay last.
enum TCardProperty {
  cpFN, cpN, cpNickName, cpPhoto, cpBDay, cpAdr, cpLabel, cpTel, cpEMail, cpMailer, cpTZ, cpGeo, cpTitle,
  cpRole, cpLogo, cpAgent, cpOrg, cpCategories, cpNote, cpProdID, cpRev, cpSortString, cpSound, cpURL, cpUID,
  cpVersion, cpClass, cpKey, cpUnknown
};
// A name added or moved here needs the same change in TCardProperty, or the names after it select
// the wrong reader.
constexpr std::array<StringView, cpUnknown> kPropertyNames = {
  u"FN",    u"N",     u"NICKNAME", u"PHOTO",      u"BDAY",  u"ADR",    u"LABEL",  u"TEL",         u"EMAIL",
  u"MAILER", u"TZ",   u"GEO",      u"TITLE",      u"ROLE",  u"LOGO",   u"AGENT",  u"ORG",         u"CATEGORIES",
  u"NOTE",  u"PRODID", u"REV",     u"SORT-STRING", u"SOUND", u"URL",   u"UID",    u"VERSION",     u"CLASS",
  u"KEY"};

// The whole name has to match. Whatever is not in the table becomes cpUnknown, which ReadProperty
// skips.
TCardProperty PropertyOf(StringView name)
{
  for (std::size_t i = 0; i < kPropertyNames.size(); ++i)
    if (SameTextAscii(name, kPropertyNames[i])) return static_cast<TCardProperty>(i);
  return cpUnknown;
}

// Trimmed first, so blanks around the marker do not hide the start of a card.
bool IsBeginCard(StringView line)
{
  return SameTextAscii(Trim(line), u"BEGIN:VCARD");
}

bool IsEndCard(StringView line)
{
  return SameTextAscii(Trim(line), u"END:VCARD");
}

// A leading space or tab marks a line that continues the one before it.
bool IsFoldedLine(StringView line)
{
  return !line.empty() && (line[0] == u' ' || line[0] == u'\t');
}

bool ContainsText(StringView text, StringView sub)
{
  return PosTextFrom(sub, text, 0) != String::npos;
}

// Parts of a text cut at a delimiter, empty parts left out.
TStringList SplitNonEmpty(StringView text, char16_t delimiter)
{
  // "a,,b" gives "a" and "b"; an empty text gives an empty list. When no delimiter is left, end is
  // the text size, so start passes it and the loop ends.
  TStringList parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(delimiter, start);
    if (end == StringView::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Parts of a text cut at a delimiter, empty ones kept (fixed positions).
TStringList SplitAll(StringView text, char16_t delimiter)
{
  // "a;;b" gives three parts, the second empty. An empty text still gives one empty part, so
  // callers may read element 0 without a check.
  TStringList parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(delimiter, start);
    if (end == StringView::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Cards may leave out trailing fields; a missing one reads as empty.
String PartAt(const TStringList& parts, std::size_t index)
{
  return index < parts.size() ? parts[index] : String();
}

// The text after "CHARSET=" up to the next ";".
String CharsetParameter(StringView nameAndParams)
{
  // The 8 is the length of "CHARSET=". Without a following ";" the find gives npos and substr
  // takes all the rest.
  const std::size_t pos = PosTextFrom(u"CHARSET=", nameAndParams, 0);
  if (pos == String::npos) return {};
  const StringView rest = nameAndParams.substr(pos + 8);
  return String(rest.substr(0, rest.find(u';')));
}

// A quoted-printable value given as its lines; soft line breaks join them.
String DecodeQuotedPrintableValue(const TStringList& lines, StringView charset)
{
  // The decoder works on bytes, so the lines become UTF-8 first. The views point into raw, which
  // therefore must be complete before they are made and must outlive the decoding.
  TRawLines raw;
  for (const String& line : lines) raw.push_back(StringToUtf8(line));
  const std::vector<std::string_view> views(raw.begin(), raw.end());
  TMemoryStream bytes;
  DecodeTransfer(views, cmQuotedPrintable, bytes);
  // Code page 0 stands for a charset that is absent or not recognised; such bytes are read as ANSI
  // text.
  const int codePage = charset.empty() ? 0 : CharsetToCodePage(charset);
  return codePage != 0 ? DecodeText(bytes.Data(), codePage) : AnsiToString(bytes.Data());
}

// One property line of the card, split into its pieces.
struct TPropertyLine {
  // The text before the first ";", without parameters.
  String Name;
  String NameAndParams;  // the part before the first colon
  TStringList Params;    // "," read as ";", "TYPE=" dropped, empty items left out
  // The part after the first colon, empty without a colon. A quoted-printable value is already
  // decoded here.
  String Value;
};

// Gives the position of the item in the table, or -1.
template <std::size_t N>
int IndexOfText(const std::array<StringView, N>& names, StringView item)
{
  for (std::size_t i = 0; i < N; ++i)
    if (SameTextAscii(item, names[i])) return static_cast<int>(i);
  return -1;
}

// Items not in the table are ignored, so the set can come out empty even when there are
// parameters. With kPhoneNames, WORK and FAX set bits 2 and 5.
template <class Set, std::size_t N>
Set AttributesOf(const TStringList& params, const std::array<StringView, N>& names)
{
  Set attributes;
  for (const String& item : params)
    if (const int index = IndexOfText(names, item); index >= 0) attributes.set(static_cast<std::size_t>(index));
  return attributes;
}

// "ENCODING=BASE64" and "BASE64" (vCard 2.1), "ENCODING=b" (vCard 3.0).
bool IsBase64Parameter(StringView item)
{
  return SameTextAscii(item, u"ENCODING=BASE64") || SameTextAscii(item, u"BASE64") || SameTextAscii(item, u"ENCODING=B");
}

// The data of a "data:" URL given in base64; empty for any other text.
RawByteString Base64DataUrlBytes(StringView url)
{
  if (!SameTextAscii(url.substr(0, 5), u"data:")) return {};
  const std::size_t comma = url.find(u',');
  if (comma == StringView::npos) return {};
  const StringView header = url.substr(0, comma);
  // The header has to end in ";base64", which is 7 characters long; a data URL in another encoding
  // gives no bytes.
  if (header.size() < 7 || !SameTextAscii(header.substr(header.size() - 7), u";base64")) return {};
  return DecodeBase64(StringToUtf8(url.substr(comma + 1)));
}

// The four defaults apply only when the property has no parameters at all. Parameters that match
// no name give an empty set, not the defaults.
TNetCardAddressAttributes AddressAttributesOf(const TStringList& params)
{
  if (params.empty()) {
    TNetCardAddressAttributes defaults;
    for (const TNetCardAddressAttribute a : {tatInternational, tatPostal, tatParcel, tatWork}) defaults.set(a);
    return defaults;
  }
  return AttributesOf<TNetCardAddressAttributes>(params, kAddressNames);
}

// Reads exactly count digits. A missing or non-digit character clears ok, and nothing here sets it
// back to true, so several calls can share one flag that is tested once at the end.
int DigitsValue(StringView text, std::size_t pos, std::size_t count, bool& ok)
{
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') {
      ok = false;
      return 0;
    }
    value = value * 10 + (text[i] - u'0');
  }
  return value;
}

// Zeros mean "not given". ReadCardDate takes three zero date parts as a text that held only a
// time.
struct TIsoParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// Length and dash positions choose the form: "---15", "--10-15", "--1015", "--10", "1996-04-15",
// "19960415", "1996-04", "1996". A month or day that the form lacks becomes 1, while a missing
// year stays 0. On false, parts may already be partly filled.
bool ReadIsoDate(StringView text, TIsoParts& parts)
{
  bool ok = true;
  auto digits = [&](std::size_t pos, std::size_t count) { return DigitsValue(text, pos, count, ok); };
  auto dashAt = [&](std::size_t pos) { return pos < text.size() && text[pos] == u'-'; };
  // The forms with leading dashes have to come first: "--10-15" also has 7 characters and a dash
  // at 4, like "1996-04", and "--10" has the length of a plain year.
  if (text.starts_with(u"---") && text.size() == 5) {
    parts.Month = 1;
    parts.Day = digits(3, 2);
  } else if (text.starts_with(u"--") && text.size() == 7 && dashAt(4)) {
    parts.Month = digits(2, 2);
    parts.Day = digits(5, 2);
  } else if (text.starts_with(u"--") && text.size() == 6) {
    parts.Month = digits(2, 2);
    parts.Day = digits(4, 2);
  } else if (text.starts_with(u"--") && text.size() == 4) {
    parts.Month = digits(2, 2);
    parts.Day = 1;
  } else if (text.size() == 10 && dashAt(4) && dashAt(7)) {
    parts.Year = digits(0, 4);
    parts.Month = digits(5, 2);
    parts.Day = digits(8, 2);
  } else if (text.size() == 8) {
    parts.Year = digits(0, 4);
    parts.Month = digits(4, 2);
    parts.Day = digits(6, 2);
  } else if (text.size() == 7 && dashAt(4)) {
    parts.Year = digits(0, 4);
    parts.Month = digits(5, 2);
    parts.Day = 1;
  } else if (text.size() == 4) {
    parts.Year = digits(0, 4);
    parts.Month = 1;
    parts.Day = 1;
  } else {
    return false;
  }
  return ok;
}

// A position past the end is simply no digit, so callers need no length check.
bool IsDigitAt(StringView text, std::size_t pos)
{
  return pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9';
}

// Time components, a fraction of the last one and a zone designator (accepted, not applied).
bool ReadIsoTime(StringView text, TIsoParts& parts)
{
  // Remembers the smallest component read, because a fraction after it belongs to that one.
  enum { tcHour, tcMinute, tcSecond } last;
  bool ok = true;
  std::size_t pos = 0;
  // Moves on by two even when the digits are bad; ok then carries the failure.
  auto two = [&]() {
    const int value = DigitsValue(text, pos, 2, ok);
    pos += 2;
    return value;
  };
  // The colon is optional, so "10:30" and "1030" both work. If no digit follows, nothing is
  // consumed and target keeps its value.
  auto separatorThenTwo = [&](int& target) {
    const bool colon = pos < text.size() && text[pos] == u':';
    if (!IsDigitAt(text, pos + (colon ? 1 : 0))) return false;
    pos += colon ? 1 : 0;
    target = two();
    return true;
  };
  // Leading dashes stand for omitted components: "--15" is seconds only, "-30" or "-3015" starts
  // at the minutes.
  if (text.starts_with(u"--")) {
    pos = 2;
    parts.Second = two();
    last = tcSecond;
  } else if (text.starts_with(u"-")) {
    pos = 1;
    parts.Minute = two();
    last = separatorThenTwo(parts.Second) ? tcSecond : tcMinute;
  } else {
    parts.Hour = two();
    last = tcHour;
    if (separatorThenTwo(parts.Minute)) last = separatorThenTwo(parts.Second) ? tcSecond : tcMinute;
  }
  if (!ok) return false;
  // The fraction goes to the next smaller component: "10.5" gives 10 hours and 0.5 * 60 = 30
  // minutes. At most 9 digits are consumed; a tenth stays unread and makes the check at the end
  // fail.
  if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
    ++pos;
    const std::size_t start = pos;
    double fraction = 0;
    double scale = 1;
    while (IsDigitAt(text, pos) && pos - start < 9) {
      scale /= 10;
      fraction += (text[pos] - u'0') * scale;
      ++pos;
    }
    if (pos == start) return false;
    if (last == tcHour) parts.Minute = static_cast<int>(fraction * 60);
    if (last == tcMinute) parts.Second = static_cast<int>(fraction * 60);
    if (last == tcSecond) parts.MSec = static_cast<int>(fraction * 1000);
  }
  // The zone is consumed only so that the end of the text can be reached; "+02", "+0200" and
  // "+02:00" all pass. The time stays as written.
  if (pos < text.size() && text[pos] == u'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
    ++pos;
    two();
    int minutes = 0;
    separatorThenTwo(minutes);
  }
  // Text left over after the last component makes the whole time invalid.
  return ok && pos == text.size();
}

// Both halves are required here, with "T" between them.
bool ReadIsoDateTime(StringView text, TIsoParts& parts)
{
  const std::size_t t = text.find(u'T');
  return t != StringView::npos && ReadIsoDate(text.substr(0, t), parts) && ReadIsoTime(text.substr(t + 1), parts);
}

// Nothing before the "T" means a time alone, so "T1030" leaves the date parts 0. A text without
// "T" is only tried as a date, never as a time.
bool ReadIsoDateOrTime(StringView text, TIsoParts& parts)
{
  const std::size_t t = text.find(u'T');
  if (t == StringView::npos) return ReadIsoDate(text, parts);
  return (t == 0 || ReadIsoDate(text.substr(0, t), parts)) && ReadIsoTime(text.substr(t + 1), parts);
}

// The longer form names are tested first because they contain the shorter ones: "DATE-TIME" also
// holds "DATE" and "TIME", and "TIMESTAMP" holds "TIME". The search is case-sensitive, so the
// caller passes upper-case text. Without a form name, the text itself decides.
bool ReadByForm(StringView upperNameAndParams, StringView text, TIsoParts& parts)
{
  auto has = [&](StringView form) { return upperNameAndParams.find(form) != StringView::npos; };
  if (has(u"TIMESTAMP")) return ReadIsoDateTime(text, parts);
  if (has(u"DATE-AND-OR-TIME")) return ReadIsoDateOrTime(text, parts);
  if (has(u"DATE-TIME")) return ReadIsoDateTime(text, parts);
  if (has(u"DATE")) return ReadIsoDate(text, parts);
  if (has(u"TIME")) return ReadIsoTime(text, parts);
  return ReadIsoDateOrTime(text, parts);
}

}  // namespace

// value is written only on success, so a failed read leaves the caller's field as it was.
// "19960415T103000" is cut at the "T" into 1996-04-15 and 10:30:00, encoded separately and added.
bool ReadCardDate(StringView nameAndParams, StringView text, TDateTime& value)
{
  TIsoParts parts;
  if (!ReadByForm(AsciiUpper(nameAndParams), text, parts)) return false;
  TDateTime date = 0;
  TDateTime time = 0;
  // With no date part at all the encoding is skipped and the date stays 0, which lets a time alone
  // succeed. A day without a year still goes to TryEncodeDate and fails there.
  if ((parts.Year != 0 || parts.Month != 0 || parts.Day != 0) && !TryEncodeDate(parts.Year, parts.Month, parts.Day, date))
    return false;
  if (!TryEncodeTime(parts.Hour, parts.Minute, parts.Second, parts.MSec, time)) return false;
  value = date + time;
  return true;
}

double DecimalFromText(StringView text)
{
  String digits;
  for (const char16_t c : text)
    if (c != u',') digits += c;
  const std::size_t dot = digits.find(u'.');
  const StringView whole = StringView(digits).substr(0, dot);
  int hundredths = 0;
  if (dot != String::npos) {
    String decimals = digits.substr(dot + 1, 2);
    // Padding on the right keeps the place value: "1.5" has decimals "5", which become "50"
    // hundredths. Further digits are cut, not rounded.
    decimals.resize(2, u'0');
    hundredths = StrToIntDef(decimals, 0);
  }
  const double magnitude = std::abs(StrToIntDef(whole, 0)) + hundredths / 100.0;
  // The sign is taken from the text because the integer loses it: in "-0.5" the whole part "-0"
  // converts to 0.
  return Trim(whole).starts_with(u'-') ? -magnitude : magnitude;
}

// The sources are tried from the most to the least explicit: a URL, data declared as base64, a
// data URL among the data lines, then undeclared base64. Lines are joined before decoding because
// a base64 group may run across a line break. Only the undeclared case has to look like a picture;
// declared data may be a sound or a key and is returned unchecked.
RawByteString EmbeddedBytes(const TNetVCardEmbeddedObject& object)
{
  if (!object.ObjectURL.empty()) return Base64DataUrlBytes(object.ObjectURL);
  String data;
  for (const String& line : object.EmbeddedData) data += line;
  if (object.Base64Encoded) return DecodeBase64(StringToUtf8(data));
  if (RawByteString bytes = Base64DataUrlBytes(data); !bytes.empty()) return bytes;
  // A binary value (the 3.0 default) written without its ENCODING=b: base64
  // text is taken only when it decodes to a picture.
  RawByteString bytes = DecodeBase64(StringToUtf8(data));
  const std::span<const std::uint8_t> head(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return html::THtImage::SniffImageType(head) == html::itUnknown ? RawByteString() : bytes;
}

// ---------------------------------------------------------------------------
// TNetVCard

void TNetVCard::ReadFromStrings(const TStringList& lines)
{
  // This has to run first, since the parser reads RawForm and not the lines passed in.
  CollectCard(lines);
  ParseCardLines();
}

// Text before the first BEGIN is skipped, and without a BEGIN nothing is collected. A card without
// its END runs to the end of the lines.
void TNetVCard::CollectCard(const TStringList& lines)
{
  std::size_t i = 0;
  while (i < lines.size() && !IsBeginCard(lines[i])) ++i;
  // Counts open cards, so the END of a nested card does not end the outer one. Only the END that
  // brings the count below 1 stops the loop.
  int level = 0;
  for (; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    RawForm.push_back(lines[i]);
    if (IsBeginCard(lines[i])) ++level;
    if (IsEndCard(lines[i]) && --level < 1) break;
  }
}

namespace {

// Reads the properties of one card; lines of cards nested in it (an AGENT's
// card) are left out.
class TCardParser {
public:
  // Keeps references to the card and its RawForm, so the card has to outlive the parser and no
  // reader may change RawForm while Run is going.
  explicit TCardParser(TNetVCard& card) : FCard(card), FLines(card.RawForm) {}

  void Run()
  {
    // Level 1 is the card itself; deeper lines belong to nested cards.
    int level = 0;
    for (FIndex = 0; FIndex < FLines.size(); ++FIndex) {
      const String& line = FLines[FIndex];
      if (IsBeginCard(line)) {
        ++level;
      } else if (IsEndCard(line)) {
        --level;
      } else if (level == 1) {
        // May move FIndex past continuation lines, so the loop goes on after the last line
        // consumed. Folded lines of a skipped property arrive here on their own, and their leading
        // blank keeps them from matching a name.
        ReadProperty(line);
      }
    }
  }

private:
  TPropertyLine SplitLine(const String& line)
  {
    TPropertyLine prop;
    // Only the first colon separates, so a value such as "tel:555" keeps its own.
    const std::size_t colon = line.find(u':');
    prop.NameAndParams = line.substr(0, colon);
    if (colon != String::npos) prop.Value = line.substr(colon + 1);
    const bool quotedPrintable = ContainsText(prop.NameAndParams, u"QUOTED-PRINTABLE");
    // Has to follow the two assignments above, because it reads the value and the charset from
    // prop. It also moves FIndex over the lines it joins.
    if (quotedPrintable) prop.Value = ReadQuotedPrintable(prop);
    const TStringList pieces = SplitAll(prop.NameAndParams, u';');
    prop.Name = pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      // These parameters have done their work in the decoding. Left in Params, they would make the
      // list non-empty and so turn off the defaults for telephones and addresses that have no
      // type.
      if (quotedPrintable && (ContainsText(pieces[i], u"QUOTED-PRINTABLE") ||
                              SameTextAscii(StringView(pieces[i]).substr(0, 7), u"CHARSET")))
        continue;
      // "TYPE=WORK,VOICE" gives the items "WORK" and "VOICE", the same as the bare form
      // "WORK;VOICE".
      for (String& item : SplitNonEmpty(pieces[i], u',')) {
        if (SameTextAscii(StringView(item).substr(0, 5), u"TYPE=")) item.erase(0, 5);
        if (!item.empty()) prop.Params.push_back(std::move(item));
      }
    }
    return prop;
  }

  // The value and the following lines without a colon, decoded.
  String ReadQuotedPrintable(const TPropertyLine& prop)
  {
    // A line with a colon is taken as the next property and ends the value, which also stops the
    // loop before END:VCARD.
    TStringList lines{prop.Value};
    while (FIndex + 1 < FLines.size() && FLines[FIndex + 1].find(u':') == String::npos)
      lines.emplace_back(TrimLeft(FLines[++FIndex]));
    return DecodeQuotedPrintableValue(lines, CharsetParameter(prop.NameAndParams));
  }

  // The following lines that begin with a blank, trimmed and joined.
  String ReadFoldedTail()
  {
    // FIndex is left on the last line joined, and Run steps on from there.
    String tail;
    while (FIndex + 1 < FLines.size() && IsFoldedLine(FLines[FIndex + 1])) tail += Trim(FLines[++FIndex]);
    return tail;
  }

  void ReadProperty(const String& line)
  {
    TPropertyLine prop = SplitLine(line);
    const TCardProperty kind = PropertyOf(prop.Name);
    // Embedded objects are handled before the folded tail is read, because they keep their
    // continuation lines as separate entries. For all other known kinds the tail is joined to the
    // value first, so the readers below see it whole.
    switch (kind) {
      case cpUnknown:
      case cpAgent: return;
      case cpPhoto: ReadEmbeddedObject(prop, FCard.Photo); return;
      case cpLogo: ReadEmbeddedObject(prop, FCard.Logo); return;
      case cpSound: ReadEmbeddedObject(prop, FCard.Sound); return;
      case cpKey: ReadEmbeddedObject(prop, FCard.Key); return;
      default: break;
    }
    prop.Value += ReadFoldedTail();
    const String& value = prop.Value;
    switch (kind) {
      case cpFN: FCard.FullName.FormattedName = value; break;
      case cpN: ReadPersonName(value); break;
      case cpNickName: Append(FCard.FullName.NickNames, SplitNonEmpty(value, u',')); break;
      // The result can be ignored, since a date that fails to parse leaves the field untouched.
      case cpBDay: ReadCardDate(prop.NameAndParams, value, FCard.BirthDay); break;
      case cpAdr: ReadPostalAddress(prop); break;
      case cpLabel: FCard.MailingLabels.push_back({AddressAttributesOf(prop.Params), {value}}); break;
      case cpTel: ReadTelephone(prop); break;
      case cpEMail: ReadEMailEntry(prop); break;
      case cpMailer: FCard.EMailProgram = value; break;
      case cpTZ: FCard.Geography.TimeZoneStr = value; break;
      case cpGeo: ReadCoordinates(value); break;
      case cpTitle: FCard.BusinessInfo.Title = value; break;
      case cpRole: FCard.BusinessInfo.Role = value; break;
      case cpOrg: ReadOrganization(value); break;
      case cpCategories: Append(FCard.Categories, SplitNonEmpty(value, u',')); break;
      case cpNote: FCard.Comments.push_back(value); break;
      case cpProdID: FCard.ProductID = value; break;
      case cpRev: ReadCardDate(prop.NameAndParams, value, FCard.LastRevised); break;
      case cpSortString: FCard.FullName.SortName = value; break;
      case cpURL:
        if (!value.empty()) FCard.URLs.push_back(value);
        break;
      case cpUID: FCard.UniqueID = value; break;
      case cpVersion: FCard.VCardVersion = DecimalFromText(value); break;
      case cpClass: FCard.Classification = value; break;
      default: break;
    }
  }

  // Takes its own copy of the items, so it can move the strings out of it.
  static void Append(TStringList& list, TStringList items)
  {
    for (String& item : items) list.push_back(std::move(item));
  }

  // The fields have fixed places: surname, first name, other names, prefix, suffix. Missing ones
  // become empty.
  void ReadPersonName(StringView value)
  {
    const TStringList parts = SplitAll(value, u';');
    TNetVCardName& name = FCard.FullName;
    name.SurName = PartAt(parts, 0);
    name.FirstName = PartAt(parts, 1);
    String others = PartAt(parts, 2);
    // Other names may be parted by blanks or commas; making them all commas lets one split handle
    // both, so "A B,C" gives three names.
    for (char16_t& c : others)
      if (c == u' ') c = u',';
    Append(name.OtherNames, SplitNonEmpty(others, u','));
    name.Prefix = PartAt(parts, 3);
    name.Suffix = PartAt(parts, 4);
  }

  void ReadOrganization(StringView value)
  {
    const TStringList parts = SplitAll(value, u';');
    // SplitAll returns at least one part, so this holds for an empty value too. The parts after it
    // are the divisions, with empty ones dropped.
    FCard.BusinessInfo.Organization = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (!parts[i].empty()) FCard.BusinessInfo.Divisions.push_back(parts[i]);
  }

  void ReadTelephone(const TPropertyLine& prop)
  {
    TNetCardPhoneNumber phone;
    // A number without parameters counts as a voice line. Parameters that match no name leave the
    // attributes empty.
    if (prop.Params.empty()) {
      phone.PhoneAttributes.set(tpaVoice);
    } else {
      phone.PhoneAttributes = AttributesOf<TNetPhoneAttributes>(prop.Params, kPhoneNames);
    }
    // vCard 4.0 writes the number as a tel: address; the card shows the number.
    constexpr StringView kScheme = u"tel:";
    const bool address =
        prop.Value.size() >= kScheme.size() && SameTextAscii(StringView(prop.Value).substr(0, kScheme.size()), kScheme);
    // "tel:+15550100" is stored as "+15550100"; other values are kept as they are.
    phone.Number = address ? prop.Value.substr(kScheme.size()) : prop.Value;
    FCard.Telephones.push_back(std::move(phone));
  }

  void ReadPostalAddress(const TPropertyLine& prop)
  {
    const TStringList parts = SplitAll(prop.Value, u';');
    // The braces fill the struct by position, so the member order of TNetCardAddressItem has to
    // stay that of the vCard fields, from post office box to country.
    FCard.Addresses.push_back({AddressAttributesOf(prop.Params), PartAt(parts, 0), PartAt(parts, 1), PartAt(parts, 2),
                               PartAt(parts, 3), PartAt(parts, 4), PartAt(parts, 5), PartAt(parts, 6)});
  }

  // The first type name found settles the type, and without one the struct's default,
  // ematInternet, stays. PREF is a flag beside the type and may stand before or after it.
  void ReadEMailEntry(const TPropertyLine& prop)
  {
    TNetVCardEMailItem entry;
    entry.Address = prop.Value;
    bool typeFound = false;
    for (const String& item : prop.Params) {
      if (SameTextAscii(item, u"PREF")) entry.Preferred = true;
      for (std::size_t i = 0; i < kEMailTypeNames.size() && !typeFound; ++i) {
        if (item == kEMailTypeNames[i]) {
          entry.EMailType = static_cast<TNetVCardEMailType>(i);
          typeFound = true;
        }
      }
    }
    FCard.EMailAddresses.push_back(std::move(entry));
  }

  // Latitude comes first. Each keeps two decimals, so "37.386;-122.08" gives 37.38 and -122.08; a
  // missing part gives 0.
  void ReadCoordinates(StringView value)
  {
    const TStringList parts = SplitAll(value, u';');
    FCard.Geography.Latitude = DecimalFromText(PartAt(parts, 0));
    FCard.Geography.Longitude = DecimalFromText(PartAt(parts, 1));
  }

  void ReadEmbeddedObject(const TPropertyLine& prop, TNetVCardEmbeddedObject& object)
  {
    bool isUrl = false;
    for (const String& item : prop.Params) {
      const bool urlItem = item == u"VALUE=URI" || item == u"VALUE=URL" || item == u"URI" || item == u"URL";
      if (IsBase64Parameter(item)) {
        object.Base64Encoded = true;
      } else if (!urlItem) {
        object.ObjectType = item;
      }
      isUrl = isUrl || SameTextAscii(item, u"VALUE=URI") || SameTextAscii(item, u"VALUE=URL") ||
              SameTextAscii(item, u"URI") || SameTextAscii(item, u"URL");
    }
    // A URL is one text, so its folded lines are joined at once. Returning here leaves
    // EmbeddedData alone.
    if (isUrl) {
      object.ObjectURL = prop.Value + ReadFoldedTail();
      return;
    }
    // The value may be empty when the data starts on the next line. Each line becomes its own
    // entry, without its indent, and EmbeddedBytes joins them later; lines of blanks only are
    // consumed but not stored.
    if (!prop.Value.empty()) object.EmbeddedData.push_back(prop.Value);
    while (FIndex + 1 < FLines.size() && IsFoldedLine(FLines[FIndex + 1])) {
      const StringView data = Trim(FLines[++FIndex]);
      if (!data.empty()) object.EmbeddedData.emplace_back(data);
    }
  }

  TNetVCard& FCard;
  const TStringList& FLines;
  // The line being read, or the last one consumed once a helper has joined continuation lines.
  std::size_t FIndex = 0;
};

}  // namespace

void TNetVCard::ParseCardLines()
{
  // The parser lives only for this call, so its references to this card stay valid.
  TCardParser(*this).Run();
}

}  // namespace qvx
