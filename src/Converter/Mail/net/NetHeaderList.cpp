/*
 * Keeps a header block as a list of physical lines, where a field is one "name:" line plus the
 * lines after it that start with a blank. Writing goes through InsertFolded, which cleans line
 * breaks out of the value and wraps the line; reading goes through GetValue, which joins the
 * field's lines again. The parameter methods work on that joined value: they split it at
 * semicolons, change the pieces and store the result with SetValue. Lookups ignore letter case and
 * see continuation lines only as part of their field.
 */
#include "Converter/Mail/net/NetHeaderList.h"

#include <algorithm>
#include <climits>

#include "Common/xRegEx.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr int kFoldWidth = 78;

bool IsBlank(char16_t c)
{
  return c == u' ' || c == u'\t';
}

bool IsContinuation(StringView line)
{
  return !line.empty() && IsBlank(line.front());
}

// "name:" with a name of printable ASCII other than ":" (RFC 5322 section 2.2):
// not an mbox envelope line ("From sender date") or other text without a field name.
bool IsFieldLine(StringView line)
{
  const std::size_t colon = line.find(u':');
  if (colon == 0 || colon == StringView::npos) return false;
  // An envelope line such as "From joe 10:15" does hold a colon, but the blanks before it rule it
  // out.
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char16_t c) { return c > u' ' && c < 0x7F; });
}

// A CR LF followed by a blank is a fold and stays; any other CR or LF becomes
// a blank, so a value never starts a header line of its own.
String CleanLineBreaks(StringView value)
{
  String clean(value);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (clean[i] != u'\r' && clean[i] != u'\n') continue;
    // Both characters of a kept fold are passed over together. Without the blank after it, the
    // break is replaced: "x", CR LF, "Bcc: y" becomes "x  Bcc: y", still one header.
    if (clean[i] == u'\r' && i + 2 < clean.size() && clean[i + 1] == u'\n' && IsBlank(clean[i + 2])) {
      ++i;
      continue;
    }
    clean[i] = u' ';
  }
  return clean;
}

// Wraps a header line at width columns after a blank, tab or comma outside
// double quotes; existing folds end a line where they stand. Every piece
// after the first starts with one blank; blank-only pieces are dropped, since
// an empty line would end the header block.
TStringList WrapHeaderLine(StringView line, std::size_t width)
{
  // Collects characters in current and remembers in breakAt the position after the latest break
  // point. At width 10, "Subject: aaaa bbbb" overflows at the second "a", is cut after the blank,
  // and gives "Subject:" and " aaaa bbbb". A stretch without a break point may run past the width,
  // as text is never cut inside a word.
  TStringList lines;
  String current;
  std::size_t breakAt = String::npos;
  std::size_t lineStart = 0;  // the leading blank of a continuation line is no break point
  bool inQuote = false;
  bool skipping = false;
  auto push = [&](String piece) {
    while (!piece.empty() && IsBlank(piece.back())) piece.pop_back();
    if (!lines.empty() && Trim(piece).empty()) return;
    lines.push_back(std::move(piece));
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    // An existing fold ends the piece whatever its length. The blank after the CR LF becomes the
    // first character of the next piece.
    if (c == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n') {
      push(std::move(current));
      current.clear();
      breakAt = String::npos;
      lineStart = 1;
      skipping = false;
      ++i;
      continue;
    }
    // After a cut that left nothing over, further blanks are swallowed; the next other character
    // starts the new piece behind a single blank.
    if (skipping && (IsBlank(c) || c == u'\r' || c == u'\n')) continue;
    if (skipping) {
      current = u" ";
      lineStart = 1;
      skipping = false;
    }
    current += c;
    if (c == u'"') {
      inQuote = !inQuote;
    } else if (!inQuote && (IsBlank(c) || c == u',') && current.size() > lineStart + 1) {
      breakAt = current.size();
    }
    if (current.size() > width && breakAt != String::npos) {
      // The remainder has to be copied out before current is shortened and moved away.
      String rest = current.substr(breakAt);
      current.resize(breakAt);
      push(std::move(current));
      breakAt = String::npos;
      std::size_t lead = 0;
      while (lead < rest.size() && IsBlank(rest[lead])) ++lead;
      if (lead == rest.size()) {
        current.clear();
        skipping = true;
      } else {
        current = u" " + rest.substr(lead);
        lineStart = 1;
      }
    }
  }
  // While skipping, nothing has been collected since the last cut, so there is no piece left to
  // add.
  if (!skipping) push(std::move(current));
  return lines;
}

bool IsSpecial(char16_t c, TNetHeaderQuotingType quoteType)
{
  // Blanks and control characters force quotes under every type, QuotePlain included. Beyond these
  // the sets differ: "winmail.dat" is quoted under QuoteRFC822 for its dot, but not under
  // QuoteMIME.
  if (c <= 32 || c == 127) return true;
  switch (quoteType) {
    case QuotePlain: return false;
    case QuoteRFC822: return StringView(u"()<>@,;:\\\"./").find(c) != StringView::npos;
    case QuoteMIME: return StringView(u"()<>@,;:\\\"/[]?=").find(c) != StringView::npos;
    case QuoteHTTP: return StringView(u"()<>@,;:\\\"/[]?={} \t").find(c) != StringView::npos;
  }
  return false;
}

// The parameters of a value, split at ";" outside double quotes.
TStringList SplitParams(StringView value)
{
  // Pieces keep their quotes and escapes. The first is the item, and even an empty value yields
  // one piece, which lets SetParam call front() without a test.
  TStringList pieces;
  String current;
  bool inQuote = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    // An escaped character is copied along with its backslash, so \" does not end the quoted part
    // and a ";" after it does not split.
    if (c == u'\\' && inQuote && i + 1 < value.size()) {
      current += c;
      current += value[++i];
      continue;
    }
    if (c == u'"') inQuote = !inQuote;
    if (c == u';' && !inQuote) {
      pieces.emplace_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.emplace_back(Trim(current));
  return pieces;
}

String ParamName(StringView piece)
{
  return String(Trim(piece.substr(0, piece.find(u'='))));
}

String Unquote(StringView text)
{
  text = Trim(text);
  if (text.size() < 2 || text.front() != u'"' || text.back() != u'"') return String(text);
  String plain;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    // The bound keeps a backslash directly before the closing quote as an ordinary character
    // instead of stepping onto that quote.
    if (text[i] == u'\\' && i + 2 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

String JoinParams(const TStringList& pieces)
{
  String value = pieces.empty() ? String() : pieces.front();
  // Skipping empty pieces is what makes a parameter cleared by RemoveHeaderParam disappear
  // together with its semicolon.
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (!pieces[i].empty()) value += u"; " + pieces[i];
  return value;
}

}  // namespace

String HeaderValueItem(StringView value)
{
  return String(Trim(value.substr(0, value.find(u';'))));
}

String HeaderValueParam(StringView value, StringView param)
{
  const TStringList pieces = SplitParams(value);
  // Starts at 1 because piece 0 is the item. The first parameter of that name wins, and a piece
  // without "=" is passed over.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::size_t eq = pieces[i].find(u'=');
    if (eq != String::npos && SameTextAscii(ParamName(pieces[i]), param))
      return Unquote(StringView(pieces[i]).substr(eq + 1));
  }
  return {};
}

String RemoveHeaderParam(StringView value, StringView param)
{
  TStringList pieces = SplitParams(value);
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (SameTextAscii(ParamName(pieces[i]), param)) pieces[i].clear();
  return JoinParams(pieces);
}

String FormatHeaderParam(StringView param, StringView value, TNetHeaderQuotingType quoteType)
{
  bool quote = false;
  for (char16_t c : value) quote = quote || IsSpecial(c, quoteType);
  // An empty value has no special characters, so it comes out unquoted as "; name=".
  if (!quote) return u"; " + String(param) + u"=" + String(value);
  String quoted = u"\"";
  for (char16_t c : value) {
    if (c == u'"' || c == u'\\' || (c == u'\r' && quoteType != QuoteHTTP)) quoted += u'\\';
    quoted += c;
  }
  return u"; " + String(param) + u"=" + quoted + u"\"";
}

TNetHeaderList::TNetHeaderList(TNetHeaderQuotingType quoteType)
    : FFoldLinesLength(quoteType == QuoteHTTP ? INT_MAX : kFoldWidth), FQuoteType(quoteType)
{
}

void TNetHeaderList::AddText(StringView text)
{
  // A continuation line belongs to the field before it, kept or left out with it.
  bool inField = false;
  for (String& line : SplitLines(text)) {
    // An empty line would end the header block.
    if (Trim(line).empty()) continue;
    // A continuation line takes over the verdict on the line before it, so one that comes before
    // the first field line is dropped.
    inField = IsContinuation(line) ? inField : IsFieldLine(line);
    if (inField) FLines.push_back(std::move(line));
  }
}

String TNetHeaderList::GetName(int index) const
{
  // Looks at the single line only: a continuation line containing a colon would yield a false
  // name, which is why IndexOfName and Extract test for continuation first. An index out of range
  // throws.
  const String& line = FLines.at(static_cast<std::size_t>(index));
  const std::size_t colon = line.find(u':');
  return colon == String::npos ? String() : line.substr(0, colon);
}

int TNetHeaderList::IndexOfName(StringView name) const
{
  for (int i = 0; i < Count(); ++i)
    if (!IsContinuation(FLines[static_cast<std::size_t>(i)]) && SameTextAscii(GetName(i), name)) return i;
  return -1;
}

int TNetHeaderList::LineCountAt(int index) const
{
  // Expects the index of a field's first line; the result is at least 1.
  int count = 1;
  while (index + count < Count() && IsContinuation(FLines[static_cast<std::size_t>(index + count)])) ++count;
  return count;
}

void TNetHeaderList::DeleteAt(int index)
{
  const auto first = FLines.begin() + index;
  FLines.erase(first, first + LineCountAt(index));
}

void TNetHeaderList::InsertFolded(int index, StringView name, StringView value)
{
  const String line = String(name) + u": " + CleanLineBreaks(value);
  TStringList lines;
  if (FFoldLines) {
    lines = WrapHeaderLine(line, static_cast<std::size_t>(FFoldLinesLength));
  } else {
    // Unfolded, a fold left in the value would still be a line break.
    String flat = line;
    for (char16_t& c : flat)
      if (c == u'\r' || c == u'\n') c = u' ';
    lines.push_back(std::move(flat));
  }
  FLines.insert(FLines.begin() + index, lines.begin(), lines.end());
}

void TNetHeaderList::AddValue(StringView name, StringView value)
{
  // Does not look for an existing header, so repeated calls with one name build repeated fields.
  if (!name.empty() && !value.empty()) InsertFolded(Count(), name, value);
}

void TNetHeaderList::SetValue(StringView name, StringView value)
{
  int index = IndexOfName(name);
  // The index is found before the deletion and remains a valid insertion point after it, so the
  // new value takes the old one's place. Later headers of the same name are left alone.
  if (index >= 0) DeleteAt(index);
  if (value.empty()) return;
  InsertFolded(index >= 0 ? index : Count(), name, value);
}

String TNetHeaderList::GetValue(StringView name) const
{
  const int index = IndexOfName(name);
  if (index < 0) return {};
  const String& line = FLines[static_cast<std::size_t>(index)];
  String value(Trim(StringView(line).substr(line.find(u':') + 1)));
  // Without unfolding, only the text on the field's first line is returned.
  if (!FUnfoldLines) return value;
  const int count = LineCountAt(index);
  // Each fold, with the blanks on both sides of it, becomes exactly one blank.
  for (int i = 1; i < count; ++i) {
    // Appended in place: a value of many continuation lines unfolds in one pass.
    while (!value.empty() && IsBlank(value.back())) value.pop_back();
    value += u' ';
    value += Trim(FLines[static_cast<std::size_t>(index + i)]);
  }
  return String(Trim(value));
}

void TNetHeaderList::Extract(StringView name, TStringList& dest) const
{
  for (int i = 0; i < Count(); ++i) {
    if (IsContinuation(FLines[static_cast<std::size_t>(i)]) || !SameTextAscii(GetName(i), name)) continue;
    // GetValue reads just the first header of a name, so each match is copied into a list of its
    // own and read from there. Results are added to whatever dest already holds.
    TNetHeaderList one(FQuoteType);
    one.FUnfoldLines = FUnfoldLines;
    one.FLines.assign(FLines.begin() + i, FLines.begin() + i + LineCountAt(i));
    dest.push_back(one.GetValue(name));
  }
}

TNetHeaderQuotingType TNetHeaderList::QuoteTypeOf(StringView name) const
{
  // The two content fields follow MIME quoting and other fields RFC 822 quoting, whichever of
  // these two the list was made with. QuotePlain and QuoteHTTP apply to every field unchanged.
  const bool contentField = SameTextAscii(name, u"Content-Type") || SameTextAscii(name, u"Content-Disposition");
  if (FQuoteType == QuoteRFC822 && contentField) return QuoteMIME;
  if (FQuoteType == QuoteMIME && !contentField) return QuoteRFC822;
  return FQuoteType;
}

String TNetHeaderList::GetParam(StringView name, StringView param) const
{
  return HeaderValueParam(GetValue(name), param);
}

void TNetHeaderList::SetParam(StringView name, StringView param, StringView value)
{
  const String current = GetValue(name);
  // The value is rebuilt from its pieces: each parameter is unquoted and formatted anew, so quotes
  // that are not needed disappear. Setting charset to utf-8 in text/plain; charset="x" gives
  // text/plain; charset=utf-8.
  TStringList pieces = SplitParams(current);
  String result = pieces.front();
  const String newValue(Trim(value));
  bool replaced = false;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    const std::size_t eq = pieces[i].find(u'=');
    const String pieceName = ParamName(pieces[i]);
    String pieceValue = eq == String::npos ? String() : Unquote(StringView(pieces[i]).substr(eq + 1));
    if (SameTextAscii(pieceName, param)) {
      replaced = true;
      // Leaving the piece out of the result removes the parameter. As replaced is already set, it
      // is not appended again below.
      if (newValue.empty()) continue;
      pieceValue = newValue;
    }
    result += FormatHeaderParam(pieceName, pieceValue, QuoteTypeOf(name));
  }
  if (!replaced && !newValue.empty()) result += FormatHeaderParam(param, newValue, QuoteTypeOf(name));
  SetValue(name, result);
}

String TNetHeaderList::GetAllParams(StringView name) const
{
  const String value = GetValue(name);
  const std::size_t semicolon = value.find(u';');
  return semicolon == String::npos ? String() : String(Trim(StringView(value).substr(semicolon + 1)));
}

void TNetHeaderList::SetAllParams(StringView name, StringView params)
{
  if (IndexOfName(name) < 0) return;
  String value = HeaderValueItem(GetValue(name));
  // The parameters are inserted as given, without quoting, so they must already be in header form.
  if (!params.empty()) value += u"; " + String(params);
  SetValue(name, value);
}

bool RegExReplaceText(StringView pattern, StringView replacement, String& text)
{
  const TRegEx regex(pattern, roCaseless | roDotAll);
  String replaced = regex.Replace(text, replacement);
  if (replaced == text) return false;
  text = std::move(replaced);
  return true;
}

String FixTnefContentType(StringView text)
{
  String fixed(text);
  // The whole match is replaced, name parameter included, and \s* also spans a fold between the
  // type and its name. Only names of word characters before ".dat" match: "winmail.dat" does,
  // "win-mail.dat" does not. The result can be ignored, since fixed simply stays as it was when
  // nothing matches.
  RegExReplaceText(u"Content-Type:\\s*(application/ms-tnef;\\s*name=\"\\w*?\\.dat\")", u"Content-Type: multipart/mixed",
                   fixed);
  return fixed;
}

}  // namespace qvx
