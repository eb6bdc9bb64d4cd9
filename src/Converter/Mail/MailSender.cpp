/*
 * Fills in an incomplete sender from the raw header and looks there for the address a message came
 * from. Both public functions first turn the message's raw header into lines through HeaderLines
 * and then pick fields from them by name. The IP search passes each candidate value to MatchIP and
 * stops at the first result that is not empty, so the order of the lookups is the order of
 * preference.
 */
#include "Converter/Mail/MailSender.h"

#include "Common/xRegEx.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

bool StartsWithCaseless(StringView text, StringView prefix)
{
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// The value of the first raw header line named name (the text after its ":"), trimmed.
String RawFieldValue(const TStringList& header, StringView name)
{
  // Each line is judged alone, so a value folded onto further lines yields only its first line.
  for (const String& line : header) {
    const std::size_t colon = line.find(u':');
    if (colon != String::npos && SameTextAscii(Trim(StringView(line).substr(0, colon)), name))
      return String(Trim(StringView(line).substr(colon + 1)));
  }
  return {};
}

TStringList HeaderLines(const TMpMailMessage& msg)
{
  const std::vector<std::string_view> views(msg.RawHeader.begin(), msg.RawHeader.end());
  return ToHeaderForm(views);
}

const TRegEx& IpV4Pattern()
{
  static const TRegEx pattern(u"([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})", roNotEmpty);
  return pattern;
}

const TRegEx& IpV6Pattern()
{
  static const TRegEx pattern(u"\\[(s*((([0-9A-Fa-f]{1,4}:){7}(([0-9A-Fa-f]{1,4})|:))|))\\]", roNotEmpty);
  return pattern;
}

// The first IPv4 address of the value, else the first non-empty bracketed IPv6 address.
String MatchIP(StringView value)
{
  std::vector<TRegExGroup> groups;
  if (IpV4Pattern().Search(value, &groups)) return String(value.substr(groups[0].Position, groups[0].Length));
  std::size_t start = 0;
  while (IpV6Pattern().Search(value, &groups, start)) {
    // The pattern also accepts "[]", whose inner group is empty; the search then resumes behind
    // that match.
    if (groups[1].Length > 0) return String(value.substr(groups[1].Position, groups[1].Length));
    start = groups[0].Position + groups[0].Length;
  }
  return {};
}

// A "Received" line with the lines that continue it, each trimmed, joined without separator.
String ReceivedValue(const TStringList& header, std::size_t index)
{
  const String& line = header[index];
  const std::size_t colon = line.find(u':');
  // Steps over the colon and the one character after it; a line that ends at the colon gives an
  // empty start.
  String value = colon + 2 <= line.size() ? line.substr(colon + 2) : String();
  for (std::size_t next = index + 1; next < header.size(); ++next) {
    const String& more = header[next];
    // A continuation line begins with a space or tab, so the first other line, or an empty one,
    // ends the field.
    if (more.empty() || (more[0] != u' ' && more[0] != u'\t')) break;
    value += Trim(more);
  }
  return String(Trim(value));
}

}  // namespace

void FixSenderAddress(TMpMailMessage& msg)
{
  TMpEmailAddressItem& from = msg.From;
  if (!from.Email().empty() && !from.Name().empty()) return;
  const String returnPath = RawFieldValue(HeaderLines(msg), u"Return-Path");
  StringView path = returnPath;
  if (path.size() >= 2 && path.front() == u'<' && path.back() == u'>') path = Trim(path.substr(1, path.size() - 2));
  if (path.empty()) return;
  const String address = from.Email();
  if (address.empty()) {
    from.SetEmail(path);
  } else if (const std::size_t bracket = address.find(u'<'); bracket != String::npos) {
    from.SetFullAddress(address.substr(0, bracket) + u"<" + String(path) + u">");
  } else if (address.find(u'@') == String::npos) {
    from.SetFullAddress(address + u" <" + String(path) + u">");
  }
}

String FindSenderIP(const TMpMailMessage& msg)
{
  const TStringList header = HeaderLines(msg);
  String ip = MatchIP(RawFieldValue(header, u"X-AOL-ORIG-IP"));
  // Testing ip first skips the whole loop when the field above already gave an address; i-- > 0
  // then walks the unsigned index down to 0 without wrapping.
  for (std::size_t i = header.size(); ip.empty() && i-- > 0;) {
    if (StartsWithCaseless(header[i], u"Received:")) ip = MatchIP(ReceivedValue(header, i));
  }
  for (StringView name : {u"X-AOL-IP", u"X-Originating-IP"}) {
    if (ip.empty()) ip = MatchIP(RawFieldValue(header, name));
  }
  return ip;
}

}  // namespace qvx
