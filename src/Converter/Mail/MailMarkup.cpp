/*
 * Scans HTML text by position and hands back offsets and views, copying nothing but the tag name.
 * ReadTag splits a tag into its attributes, and the three end finders tell a caller where to
 * resume behind a comment or at the end of raw text. The functions share no state, and the text
 * must outlive the attribute views.
 */
#include "Converter/Mail/MailMarkup.h"

#include <array>

#include "Common/xUnicode.h"

namespace qvx::markup {

bool IsHtmlSpace(char16_t c)
{
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

bool IsAsciiLetter(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsRawTextElement(StringView Name)
{
  static constexpr std::array<StringView, 8> kNames = {u"style",    u"xmp",      u"noembed", u"noframes",
                                                       u"noscript", u"title",    u"textarea", u"plaintext"};
  for (const StringView name : kNames)
    if (Name == name) return true;
  return false;
}

TTag ReadTag(StringView Text, std::size_t From)
{
  TTag tag;
  std::size_t i = From;
  while (i < Text.size() && !IsHtmlSpace(Text[i]) && Text[i] != u'/' && Text[i] != u'>') ++i;
  tag.Name = AsciiLower(Text.substr(From, i - From));
  while (i < Text.size()) {
    const char16_t c = Text[i];
    if (IsHtmlSpace(c) || c == u'/') {
      ++i;
      continue;
    }
    if (c == u'>') {
      tag.End = i + 1;
      return tag;
    }
    TAttribute attribute;
    attribute.Start = i;
    // Starting one past i lets a leading "=" join the name and makes each round advance by at
    // least one character, so the loop ends on malformed input too.
    std::size_t n = i + 1;
    while (n < Text.size() && !IsHtmlSpace(Text[n]) && Text[n] != u'/' && Text[n] != u'>' && Text[n] != u'=') ++n;
    attribute.Name = Text.substr(i, n - i);
    attribute.End = n;
    std::size_t j = n;
    while (j < Text.size() && IsHtmlSpace(Text[j])) ++j;
    if (j < Text.size() && Text[j] == u'=') {
      ++j;
      while (j < Text.size() && IsHtmlSpace(Text[j])) ++j;
      if (j < Text.size() && (Text[j] == u'"' || Text[j] == u'\'')) {
        const std::size_t close = Text.find(Text[j], j + 1);
        // A quote that is never closed swallows the rest of the text: End stays npos and this
        // attribute is not listed, though earlier ones are.
        if (close == npos) return tag;
        attribute.Value = Text.substr(j + 1, close - j - 1);
        attribute.End = close + 1;
      } else {
        std::size_t k = j;
        while (k < Text.size() && !IsHtmlSpace(Text[k]) && Text[k] != u'>') ++k;
        attribute.Value = Text.substr(j, k - j);
        attribute.End = k;
      }
    }
    // Without "=" what follows the blanks is read again as the next attribute.
    i = attribute.End;
    tag.Attributes.push_back(attribute);
  }
  return tag;
}

std::size_t RawTextEnd(StringView Text, std::size_t From, StringView Name)
{
  if (Name == u"plaintext") return npos;
  for (std::size_t at = Text.find(u"</", From); at != npos; at = Text.find(u"</", at + 2)) {
    // A character must follow the name, so "</style" as the last characters of the text is no end
    // tag, and neither is "</styles>".
    const std::size_t after = at + 2 + Name.size();
    if (after < Text.size() && SameTextAscii(Text.substr(at + 2, Name.size()), Name) &&
        (IsHtmlSpace(Text[after]) || Text[after] == u'/' || Text[after] == u'>'))
      return at;
  }
  return npos;
}

std::size_t CommentEnd(StringView Text, std::size_t From)
{
  const StringView rest = Text.substr(From);
  if (rest.starts_with(u">")) return From + 1;
  if (rest.starts_with(u"->")) return From + 2;
  const std::size_t plain = rest.find(u"-->");
  const std::size_t bang = rest.find(u"--!>");
  if (plain == npos && bang == npos) return Text.size();
  // npos is the largest value, so the comparison also picks the right end when just one was found.
  // With "-->" at 5 and no "--!>", the result is From + 8.
  return plain <= bang ? From + plain + 3 : From + bang + 4;
}

std::size_t BogusCommentEnd(StringView Text, std::size_t From)
{
  const std::size_t close = Text.find(u'>', From);
  return close == npos ? Text.size() : close + 1;
}

}  // namespace qvx::markup
