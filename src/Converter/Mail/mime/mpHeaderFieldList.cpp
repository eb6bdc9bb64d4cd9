/*
 * Reads and edits a message header that stays in the caller's list of lines. Parse records each
 * field as a lower-cased name and a line number, and stops at the first empty line. Lookups turn a
 * field index into a first line, then walk over its continuation lines to find the last. Item
 * methods search the joined text of one field for "name=value" parts. Public edits change the
 * source lines and then run Parse again from the same start, so a field index or line number taken
 * before an edit may be stale after it. Parse must run before the other calls that touch the
 * source, which assert that it has.
 */
#include "Converter/Mail/mime/mpHeaderFieldList.h"

#include <algorithm>

#include "Common/xException.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr StringView kCrLf = u"\r\n";

bool IsBlankOrTab(char16_t c)
{
  return c == u' ' || c == u'\t';
}

bool Contains(StringView set, char16_t c)
{
  return set.find(c) != StringView::npos;
}

}  // namespace

StringView TMpHeaderFieldList::GetQuoteChars() const { return u"\"'"; }
StringView TMpHeaderFieldList::GetItemDelimiters() const { return u",;"; }
StringView TMpHeaderFieldList::GetFoldingChars() const { return u"\"'(),;<>"; }
StringView TMpHeaderFieldList::GetWhiteSpaceChars() const { return u"\t\n\r "; }

void TMpHeaderFieldList::CheckSource() const
{
  QVX_ASSERT(FSource != nullptr, "Assertion failure");
}

bool TMpHeaderFieldList::IsContinuation(int line) const
{
  const String& s = (*FSource)[static_cast<std::size_t>(line)];
  return !s.empty() && IsBlankOrTab(s[0]);
}

// Builds the index afresh and keeps a pointer to source, which must therefore outlive the later
// calls. The result is the index of the empty line that ends the header, or the list size when
// there is none. Lines without a colon get no entry.
int TMpHeaderFieldList::Parse(int startLine, TStringList& source)
{
  FHeaderStart = startLine;
  FFieldList.clear();
  FSource = &source;
  const int count = static_cast<int>(source.size());
  int line = std::max(startLine, 0);
  for (; line < count; ++line) {
    const String& s = source[static_cast<std::size_t>(line)];
    if (s.empty()) break;
    if (IsBlankOrTab(s[0])) continue;
    const std::size_t colon = s.find(u':');
    if (colon == String::npos) continue;
    // The name is stored exactly up to the colon, white space included, so its size doubles as the
    // colon's position in the line. GetFieldName, UnfoldFieldLines and EditValueItem cut by that
    // size.
    FFieldList.push_back({AsciiLower(StringView(s).substr(0, colon)), line});
  }
  FHeaderEnd = line;
  return FHeaderEnd;
}

int TMpHeaderFieldList::GetFieldIndex(StringView name) const
{
  CheckSource();
  const String lower = AsciiLower(name);
  for (std::size_t i = 0; i < FFieldList.size(); ++i) {
    if (FFieldList[i].Name == lower) return static_cast<int>(i);
  }
  return -1;
}

int TMpHeaderFieldList::GetFieldStart(int field) const
{
  CheckSource();
  return ValidField(field) ? FFieldList[static_cast<std::size_t>(field)].Line : -1;
}

// The result is the last line of the field, inclusive, and equals the start for a field on one
// line. An empty line is not a continuation, so the walk cannot run past the header's end.
int TMpHeaderFieldList::GetFieldEnd(int field) const
{
  const int start = GetFieldStart(field);
  if (start < 0) return -1;
  int line = start + 1;
  while (line < static_cast<int>(FSource->size()) && IsContinuation(line)) ++line;
  return line - 1;
}

void TMpHeaderFieldList::GetFieldSource(int field, TStringList& target) const
{
  target.clear();
  const int start = GetFieldStart(field);
  if (start < 0) return;
  const int end = GetFieldEnd(field);
  target.assign(FSource->begin() + start, FSource->begin() + end + 1);
}

// Takes the name from the source line, because the index holds it in lower case.
String TMpHeaderFieldList::GetFieldName(int field) const
{
  const int start = GetFieldStart(field);
  if (start < 0) return {};
  return (*FSource)[static_cast<std::size_t>(start)].substr(0, FFieldList[static_cast<std::size_t>(field)].Name.size());
}

String TMpHeaderFieldList::UnfoldFieldLines(int field, bool separateAddresses, bool keepLineBreaks) const
{
  const int start = GetFieldStart(field);
  if (start < 0) return {};
  const String& first = (*FSource)[static_cast<std::size_t>(start)];
  StringView head = StringView(first).substr(FFieldList[static_cast<std::size_t>(field)].Name.size() + 1);
  // One blank or tab after the colon is dropped and further ones stay, which matters to callers
  // that do not trim.
  if (!head.empty() && IsBlankOrTab(head[0])) head.remove_prefix(1);
  String value(head);
  const int end = GetFieldEnd(field);
  for (int line = start + 1; line <= end; ++line) {
    // Two lines "To: <a>" and "\t<b>" give "<a>,\t<b>". A line that already ends in "," does not
    // end in ">" and gets no second comma.
    if (separateAddresses && !value.empty() && value.back() == u'>') value += u',';
    if (keepLineBreaks) value += kCrLf;
    value += (*FSource)[static_cast<std::size_t>(line)];
  }
  return value;
}

String TMpHeaderFieldList::InternalGetFieldValue(int field) const
{
  return UnfoldFieldLines(field, false);
}

String TMpHeaderFieldList::GetFieldValue(int field) const
{
  return String(Trim(InternalGetFieldValue(field)));
}

// Expects itemName in lower case, since it searches a lower-cased copy of the value; the result is
// cut from the value as given. In `attachment; filename="a;b.txt"` the name "filename" is at 12
// and its value starts at 21. The ";" at 23 is inside quotes and passed over, and the closing
// quote at 29 sets the end to 30, so Len is 18 and Value keeps its quotes.
TMpHeaderFieldList::TItemPos TMpHeaderFieldList::GetValueItemPos(StringView value, StringView itemName) const
{
  TItemPos result;
  std::size_t valueStart = 0;
  if (!itemName.empty()) {
    const String lower = AsciiLower(value);
    const StringView white = GetWhiteSpaceChars();
    std::size_t from = 0;
    while (true) {
      const std::size_t at = lower.find(itemName, from);
      if (at == String::npos) return result;
      std::size_t next = at + itemName.size();
      while (next < value.size() && Contains(white, value[next])) ++next;
      // The name counts only when "=" follows, with white space allowed between; otherwise the
      // search goes on one character further.
      if (next < value.size() && value[next] == u'=') {
        result.Pos = at;
        valueStart = next + 1;
        break;
      }
      from = at + 1;
    }
  } else {
    result.Pos = 0;
  }
  const StringView quotes = GetQuoteChars();
  const StringView ends = GetItemDelimiters();
  // An extended value such as utf-8'en'a.txt has apostrophes inside it. If the second one ended
  // the value, the result would be utf-8'en', so for this name a closing quote just returns to the
  // unquoted state and a delimiter ends the value.
  const bool quoteEndsValue = itemName != u"filename*";
  char16_t quote = 0;
  // Stays at the end of the value when no delimiter or closing quote turns up, as with the last
  // item or an unclosed quote.
  std::size_t end = value.size();
  for (std::size_t i = valueStart; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (quote == 0) {
      if (Contains(quotes, c)) {
        quote = c;
      } else if (Contains(ends, c)) {
        end = i;
        break;
      }
    } else if (c == quote) {
      if (quoteEndsValue) {
        end = i + 1;
        break;
      }
      quote = 0;
    }
  }
  result.ValueStart = valueStart;
  result.Len = end - result.Pos;
  result.Value = String(value.substr(valueStart, end - valueStart));
  return result;
}

String TMpHeaderFieldList::GetFieldValueItem(StringView value, StringView itemName) const
{
  String text = String(Trim(GetValueItemPos(value, AsciiLower(itemName)).Value));
  const StringView quotes = GetQuoteChars();
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() >= 2 && Contains(quotes, text.front()) && Contains(quotes, text.back())) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

String TMpHeaderFieldList::GetItemNameValuePair(StringView itemName, StringView value) const
{
  String pair(itemName);
  if (pair.empty() || pair.back() != u'=') pair += u'=';
  pair += value;
  return pair;
}

String TMpHeaderFieldList::GetNameValuePair(StringView name, StringView value)
{
  String pair(name);
  pair += u':';
  if (!value.empty()) {
    pair += u' ';
    pair += value;
  }
  return pair;
}

// Needs CharsPerLine of at least 1, as it divides by it. It corrects FHeaderEnd but not the field
// list, so its callers reparse afterwards.
int TMpHeaderFieldList::FoldLine(StringView line, int index, StringView firstPrefix)
{
  // RFC 5322 folds only before existing white space, so that unfolding gives the
  // line back unchanged; a stretch without white space stays on one line.
  const std::size_t total = line.size() + 1;
  const std::size_t width = static_cast<std::size_t>(CharsPerLine);
  const std::size_t pieces = (total + width - 1) / width;
  // The pieces are evened out instead of filled to the width: 99 characters at width 76 give total
  // 100, 2 pieces and a target of 50.
  const std::size_t target = std::max<std::size_t>(total / pieces, 1);
  const StringView white = GetWhiteSpaceChars();
  auto isCut = [&](std::size_t i) {
    // A cut falls on the last white space of a run, so the next piece starts with white space,
    // which makes it a continuation line, and also holds something else. A piece of white space
    // alone could not arise from a cut.
    return Contains(white, line[i]) && i + 1 < line.size() && !Contains(white, line[i + 1]);
  };
  int inserted = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t cut = line.size();
    if (line.size() - pos > target) {
      std::size_t i = pos + target;
      while (i > pos && !isCut(i)) --i;
      // No cut within the target length, so the search goes forward to the next one. The start
      // itself is not accepted as a cut, which is what makes each pass advance.
      if (i == pos) {
        i = pos + target + 1;
        while (i < line.size() && !isCut(i)) ++i;
      }
      cut = i;
    }
    String piece = inserted == 0 ? String(firstPrefix) : String();
    piece += line.substr(pos, cut - pos);
    FSource->insert(FSource->begin() + index + inserted, std::move(piece));
    ++inserted;
    pos = cut;
  }
  FHeaderEnd += inserted;
  return inserted;
}

// The index counts source lines, not fields. An index between a field and its continuation lines
// would hand those lines to the new field. Line breaks are refused because one entry of the list
// must stay one line.
void TMpHeaderFieldList::InsertFieldLine(int index, StringView line, bool fold)
{
  CheckSource();
  QVX_ASSERT(line.find_first_of(kCrLf) == StringView::npos, "Assertion failure");
  if (line.empty()) return;
  // FHeaderEnd is the largest index allowed: inserting there pushes the closing empty line down
  // and keeps the new field inside the header.
  index = std::clamp(index, 0, FHeaderEnd);
  if (fold && CharsPerLine > 0) {
    FoldLine(line, index, {});
  } else {
    FSource->insert(FSource->begin() + index, String(line));
  }
  Reparse();
}

void TMpHeaderFieldList::InsertField(int index, StringView name, StringView value)
{
  if (!value.empty()) InsertFieldLine(index, GetNameValuePair(name, value), true);
}

void TMpHeaderFieldList::InsertNonFoldedField(int index, StringView name, StringView value)
{
  if (!value.empty()) InsertFieldLine(index, GetNameValuePair(name, value), false);
}

void TMpHeaderFieldList::InsertFieldIfNotExist(int index, StringView name, StringView value)
{
  if (GetFieldIndex(name) < 0) InsertField(index, name, value);
}

void TMpHeaderFieldList::InsertEmptyField(int index, StringView name)
{
  InsertFieldLine(index, GetNameValuePair(name, {}), false);
}

void TMpHeaderFieldList::AddFields(const TStringList& lines)
{
  for (const String& line : lines) InsertFieldLine(FHeaderEnd, line, true);
}

void TMpHeaderFieldList::AddArrayField(StringView name, const TStringList& values)
{
  // Empty values are dropped before the lines are built, so that commas stand only between values
  // that are written: "a", "", "b" gives "Name: a," and "\tb".
  std::vector<StringView> kept;
  for (const String& v : values) {
    if (!v.empty()) kept.push_back(v);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    String line = i == 0 ? GetNameValuePair(name, kept[i]) : u"\t" + String(kept[i]);
    if (i + 1 < kept.size()) line += u',';
    // FHeaderEnd is read again for each line, because the reparse after the previous insert has
    // moved it.
    InsertFieldLine(FHeaderEnd, line, true);
  }
}

// Makes sure an empty line closes the header. A second call finds that line and adds none; an
// empty list is left empty.
void TMpHeaderFieldList::AddEndOfHeader()
{
  CheckSource();
  if (FSource->empty()) return;
  if (FHeaderEnd < static_cast<int>(FSource->size())) {
    if (!(*FSource)[static_cast<std::size_t>(FHeaderEnd)].empty()) {
      FSource->insert(FSource->begin() + FHeaderEnd, String());
    }
  } else if (!FSource->back().empty()) {
    FSource->push_back(String());
  }
  Reparse();
}

void TMpHeaderFieldList::AddFieldItem(int field, StringView itemName, StringView value, bool newLine)
{
  if (GetFieldStart(field) < 0) return;
  const String trimmed = String(Trim(value));
  if (trimmed.empty()) return;
  InsertItem(field, GetItemNameValuePair(itemName, trimmed), newLine);
}

void TMpHeaderFieldList::AddQuotedFieldItem(int field, StringView itemName, StringView value, bool newLine)
{
  String quoted(value);
  // An empty value becomes a pair of quotes, which gets it past the test for empty values in
  // AddFieldItem.
  if (quoted.empty() || (quoted.front() != u'"' && quoted.back() != u'"')) quoted = u"\"" + quoted + u"\"";
  AddFieldItem(field, itemName, quoted, newLine);
}

void TMpHeaderFieldList::AddEmptyFieldItem(int field, StringView itemName)
{
  if (GetFieldStart(field) < 0) return;
  InsertItem(field, GetItemNameValuePair(itemName, {}), false);
}

// Needs a valid field, which its callers check first. The item goes on the field's last line if it
// fits, otherwise on new lines that start with a tab.
void TMpHeaderFieldList::InsertItem(int field, StringView itemText, bool newLine)
{
  const int last = GetFieldEnd(field);
  String& lastLine = (*FSource)[static_cast<std::size_t>(last)];
  lastLine = String(TrimRight(lastLine));
  const String trimmed = String(Trim(lastLine));
  // No delimiter is put after the colon of a field that is still empty, nor after one already
  // there.
  if (!trimmed.empty() && trimmed.back() != u':' && trimmed.back() != ItemDelimiter) lastLine += ItemDelimiter;
  // With CharsPerLine 30, "Content-Type: text/plain;" has 25 characters and "charset=utf-8" has
  // 13; 25 + 13 + 2 is 40, so the item moves to a new line. Below 1 there is no limit, and newLine
  // alone decides.
  const bool tooLong = CharsPerLine >= 1 &&
                       (lastLine.size() + itemText.size() + 2 > static_cast<std::size_t>(CharsPerLine) ||
                        (lastLine.size() >= 2 && lastLine[0] == u'\t' && lastLine[1] == u' '));
  if (newLine || tooLong) {
    if (CharsPerLine < 1) {
      FSource->insert(FSource->begin() + last + 1, u"\t" + String(itemText));
    } else {
      FoldLine(itemText, last + 1, u"\t");
    }
  } else {
    lastLine += u' ';
    lastLine += itemText;
  }
  Reparse();
}

// Keeps the field name and the folds, so that ReplaceFieldText can split the edited text back into
// the same lines. The caller must have checked the field.
String TMpHeaderFieldList::JoinFieldLines(int field) const
{
  String text;
  const int end = GetFieldEnd(field);
  for (int line = GetFieldStart(field); line <= end; ++line) {
    if (!text.empty()) text += kCrLf;
    text += (*FSource)[static_cast<std::size_t>(line)];
  }
  return text;
}

void TMpHeaderFieldList::ReplaceFieldText(int field, StringView text)
{
  TStringList lines;
  std::size_t pos = 0;
  while (true) {
    const std::size_t br = text.find(kCrLf, pos);
    lines.emplace_back(text.substr(pos, br == StringView::npos ? StringView::npos : br - pos));
    if (br == StringView::npos) break;
    pos = br + kCrLf.size();
  }
  // The start is read before the delete, while the index still matches the source. Parse waits
  // until the new lines are in, as the old entries are needed up to then.
  const int start = GetFieldStart(field);
  DeleteFieldLines(field);
  InsertFieldLines(start, lines);
  Reparse();
}

void TMpHeaderFieldList::EditValueItem(int field, StringView itemName, bool removeName)
{
  if (GetFieldStart(field) < 0 || itemName.empty()) return;
  String text = JoinFieldLines(field);
  // The search starts after the field name so that the name itself never matches.
  const std::size_t nameEnd = FFieldList[static_cast<std::size_t>(field)].Name.size() + 1;
  TItemPos item = GetValueItemPos(StringView(text).substr(nameEnd), AsciiLower(itemName));
  // Tested before the offsets are shifted, since npos plus nameEnd would wrap round and pass for a
  // real position.
  if (item.Pos == String::npos) return;
  item.Pos += nameEnd;
  item.ValueStart += nameEnd;
  const std::size_t itemEnd = item.Pos + item.Len;
  // Clearing keeps the name and "=" and drops the value with its quotes. Removing also takes the
  // white space before the item, line breaks included, so an item on a line of its own leaves no
  // empty line that would end the header.
  if (!removeName) {
    text.erase(item.ValueStart, itemEnd - item.ValueStart);
  } else {
    const StringView white = GetWhiteSpaceChars();
    std::size_t from = item.Pos;
    while (from > nameEnd && Contains(white, text[from - 1])) --from;
    std::size_t to = itemEnd;
    // Takes the delimiter after the item along: "a; name=x; b=1" loses positions 2 to 9 and
    // becomes "a; b=1".
    if (to < text.size() && text[to] == ItemDelimiter) ++to;
    bool onlyWhiteAfter = true;
    for (std::size_t i = to; i < text.size(); ++i) {
      if (!Contains(white, text[i])) onlyWhiteAfter = false;
    }
    // The last item has no delimiter behind it, so the one before it goes instead: "a; name=x"
    // becomes "a".
    if (onlyWhiteAfter && from > nameEnd && text[from - 1] == ItemDelimiter) --from;
    text.erase(from, to - from);
  }
  ReplaceFieldText(field, text);
}

void TMpHeaderFieldList::RemoveValueItem(int field, StringView itemName)
{
  EditValueItem(field, itemName, true);
}

void TMpHeaderFieldList::ClearValueItem(int field, StringView itemName)
{
  EditValueItem(field, itemName, false);
}

// Like DeleteFieldLines, adjusts FHeaderEnd but leaves the field list stale, so that a delete and
// an insert can be paired before one reparse.
void TMpHeaderFieldList::InsertFieldLines(int index, const TStringList& lines)
{
  CheckSource();
  FSource->insert(FSource->begin() + index, lines.begin(), lines.end());
  FHeaderEnd += static_cast<int>(lines.size());
}

void TMpHeaderFieldList::DeleteFieldLines(int field)
{
  const int start = GetFieldStart(field);
  if (start < 0) return;
  const int end = GetFieldEnd(field);
  FSource->erase(FSource->begin() + start, FSource->begin() + end + 1);
  FHeaderEnd -= end - start + 1;
}

void TMpHeaderFieldList::RemoveField(int field)
{
  DeleteFieldLines(field);
  // The list still holds the deleted field here, so this asks whether the index was valid when the
  // call began.
  if (ValidField(field)) Reparse();
}

}  // namespace qvx
