#include "Converter/Mail/MailActiveContent.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailMarkup.h"
#include "html/dom/htEntities.h"

namespace qvx {

namespace {

using namespace markup;

bool IsAsciiDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

int HexDigit(char16_t c)
{
  if (IsAsciiDigit(c)) return c - u'0';
  const char16_t lower = AsciiLowerChar(c);
  return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

// Elements dropped with their content (which a browser reads as raw text).
bool IsDroppedElement(StringView Name)
{
  return Name == u"script" || Name == u"iframe";
}

// Elements whose tags are dropped; what stands between them stays.
bool IsDroppedTag(StringView Name)
{
  return Name == u"object" || Name == u"embed";
}

// The character at Value[i] with a character reference decoded as a browser
// decodes it in an attribute ("&#106;", "&#x6A", "&colon;"); i moves behind it.
char32_t NextValueChar(StringView Value, std::size_t& i)
{
  const char16_t c = Value[i++];
  if (c != u'&' || i >= Value.size()) return c;
  if (Value[i] == u'#') {
    std::size_t j = i + 1;
    const bool hex = j < Value.size() && (Value[j] == u'x' || Value[j] == u'X');
    if (hex) ++j;
    const std::size_t digits = j;
    char32_t code = 0;
    for (; j < Value.size(); ++j) {
      const int digit = hex ? HexDigit(Value[j]) : IsAsciiDigit(Value[j]) ? Value[j] - u'0' : -1;
      if (digit < 0) break;
      // Past the last code point the value stays out of range whatever follows.
      code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    if (j == digits) return c;
    if (j < Value.size() && Value[j] == u';') ++j;
    i = j;
    return code;
  }
  // No name of the table is longer than 32 letters.
  const std::size_t length = Value.substr(i, 33).find(u';');
  if (length == npos) return c;
  const std::uint32_t code = html::THtEntityDictionary::Instance().FindEntity(Value.data() + i, length);
  if (code == 0) return c;
  i += length + 1;
  return code;
}

// True when a browser would take the value as a "javascript:" address: its
// references decoded, leading controls and blanks and any tab or line break
// ignored, letters in any case.
bool IsScriptAddress(StringView Value)
{
  static constexpr std::u16string_view kScheme = u"javascript:";
  std::size_t matched = 0;
  for (std::size_t i = 0; i < Value.size() && matched < kScheme.size();) {
    const char32_t c = NextValueChar(Value, i);
    if (c == u'\t' || c == u'\n' || c == u'\r' || (matched == 0 && c <= u' ')) continue;
    if (c >= 0x80 || AsciiLowerChar(static_cast<char16_t>(c)) != kScheme[matched]) return false;
    ++matched;
  }
  return matched == kScheme.size();
}

bool IsActiveAttribute(const TAttribute& Attribute)
{
  const String name = AsciiLower(Attribute.Name);
  return name.starts_with(u"on") || IsScriptAddress(Attribute.Value);
}

class TActiveContentFilter {
public:
  explicit TActiveContentFilter(StringView Html) : FHtml(Html) {}

  String Run()
  {
    Filter(FHtml, 0, false);
    return std::move(FOut);
  }

private:
  // Copies Text from From on without its active content. Inside raw text no
  // element starts raw text of its own, so this nests one level at most.
  void Filter(StringView Text, std::size_t From, bool InRawText)
  {
    std::size_t pos = From;
    while (pos < Text.size()) {
      const std::size_t open = Text.find(u'<', pos);
      if (open == npos) break;
      Keep(pos, open);
      pos = Markup(Text, open, InRawText);
    }
    Keep(pos, Text.size());
  }

  // Handles the markup at Open ("<"); returns where the text goes on.
  std::size_t Markup(StringView Text, std::size_t Open, bool InRawText)
  {
    const StringView rest = Text.substr(Open);
    const char16_t next = rest.size() > 1 ? rest[1] : u'\0';
    if (rest.starts_with(u"<!--")) return Keep(Open, CommentEnd(Text, Open + 4));
    if (next == u'!' || next == u'?') return Keep(Open, BogusCommentEnd(Text, Open + 2));
    if (next == u'/') {
      // "</" at the end of the text and "</>" are text and nothing; any other
      // "</" without a letter starts a bogus comment.
      if (rest.size() == 2) return Keep(Open, Text.size());
      if (IsAsciiLetter(rest[2])) return EndTag(Text, Open);
      return Keep(Open, rest[2] == u'>' ? Open + 3 : BogusCommentEnd(Text, Open + 2));
    }
    if (IsAsciiLetter(next)) return StartTag(Text, Open, InRawText);
    return Keep(Open, Open + 1);
  }

  std::size_t EndTag(StringView Text, std::size_t Open)
  {
    const TTag tag = ReadTag(Text, Open + 2);
    // A tag the text cuts off is dropped, as a browser drops it.
    if (tag.End == npos) return Text.size();
    if (IsDroppedElement(tag.Name) || IsDroppedTag(tag.Name)) return tag.End;
    return Keep(Open, tag.End);
  }

  std::size_t StartTag(StringView Text, std::size_t Open, bool InRawText)
  {
    const TTag tag = ReadTag(Text, Open + 1);
    if (tag.End == npos) return Text.size();
    if (IsDroppedTag(tag.Name)) return tag.End;
    if (IsDroppedElement(tag.Name)) {
      const std::size_t close = RawTextEnd(Text, tag.End, tag.Name);
      if (close == npos) return Text.size();
      const TTag end = ReadTag(Text, close + 2);
      return end.End == npos ? Text.size() : end.End;
    }
    KeepTag(tag, Open);
    if (InRawText || !IsRawTextElement(tag.Name)) return tag.End;
    // The raw text is searched as markup too: what a browser takes for text
    // there is at most shortened, and no comment runs past its end tag.
    const std::size_t close = RawTextEnd(Text, tag.End, tag.Name);
    const std::size_t end = close == npos ? Text.size() : close;
    Filter(Text.substr(0, end), tag.End, true);
    return end;
  }

  // The tag without its active attributes.
  void KeepTag(const TTag& Tag, std::size_t Open)
  {
    std::size_t cursor = Open;
    for (const TAttribute& attribute : Tag.Attributes) {
      if (!IsActiveAttribute(attribute)) continue;
      Keep(cursor, attribute.Start);
      cursor = attribute.End;
    }
    Keep(cursor, Tag.End);
  }

  std::size_t Keep(std::size_t From, std::size_t To)
  {
    FOut.append(FHtml.substr(From, To - From));
    return To;
  }

  StringView FHtml;
  String FOut;
};

}  // namespace

String RemoveActiveContent(StringView Html)
{
  return TActiveContentFilter(Html).Run();
}

}  // namespace qvx
