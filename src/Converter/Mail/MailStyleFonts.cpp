/*
 * Adds "Arial Unicode MS" to the font-family lists of an HTML page and copies everything else
 * unchanged. The page is walked tag by tag; the values of style attributes and the text of style
 * elements go down through AddToDeclarations, which finds the property, to AddToFamilyList, which
 * edits one list. Every helper appends to the output string it is given, so the source views stay
 * valid and each stretch of the page must be copied exactly once.
 */
#include "Converter/Mail/MailStyleFonts.h"

#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailMarkup.h"

namespace qvx {

namespace {

using namespace markup;

constexpr StringView kUnicodeFamily = u"Arial Unicode MS";
constexpr StringView kProperty = u"font-family";

StringView TrimBlanks(StringView Text)
{
  while (!Text.empty() && IsHtmlSpace(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsHtmlSpace(Text.back())) Text.remove_suffix(1);
  return Text;
}

// A family of a list without its blanks and quotes.
StringView FamilyName(StringView Item)
{
  StringView name = TrimBlanks(Item);
  if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  return name;
}

// The whole name is compared, so "Arial Black" does not count as Arial.
bool IsNamedFamily(StringView Name)
{
  for (const StringView family : {StringView(u"Arial"), StringView(u"Verdana"), StringView(u"Helvetica")})
    if (SameTextAscii(Name, family)) return true;
  return false;
}

// Appends the family list with the Unicode family behind its first named one.
void AddToFamilyList(StringView Value, String& Out)
{
  // Offset in Value right behind the first named family, its closing quote included; npos while
  // there is none.
  std::size_t insertAt = npos;
  for (std::size_t start = 0;;) {
    const std::size_t comma = Value.find(u',', start);
    const StringView item = Value.substr(start, comma == npos ? npos : comma - start);
    const StringView name = FamilyName(item);
    if (SameTextAscii(name, kUnicodeFamily)) {
      // The list already has the Unicode family, so clearing the offset leaves it as it was. For
      // this reason the loop reads on to the end of the list even after a named family is found.
      insertAt = npos;
      break;
    }
    if (insertAt == npos && IsNamedFamily(name))
      insertAt = static_cast<std::size_t>(TrimBlanks(item).data() + TrimBlanks(item).size() - Value.data());
    if (comma == npos) break;
    start = comma + 1;
  }
  if (insertAt == npos) {
    Out.append(Value);
    return;
  }
  // With " Arial, sans-serif" the offset is 6, which gives " Arial, Arial Unicode MS, sans-serif".
  Out.append(Value.substr(0, insertAt));
  Out += u", ";
  Out.append(kUnicodeFamily);
  Out.append(Value.substr(insertAt));
}

bool IsNameChar(char16_t c)
{
  return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// Appends CSS text (a sheet or the declarations of a style attribute) with
// every font-family value's list rewritten.
void AddToDeclarations(StringView Css, String& Out)
{
  // Everything before pos is already in Out, and the next search starts there as well.
  std::size_t pos = 0;
  for (std::size_t at = PosTextFrom(kProperty, Css, 0); at != npos; at = PosTextFrom(kProperty, Css, pos)) {
    std::size_t i = at + kProperty.size();
    // "mso-bidi-font-family" and the like are other properties.
    const bool named = (at == 0 || !IsNameChar(Css[at - 1])) && (i == Css.size() || !IsNameChar(Css[i]));
    while (i < Css.size() && IsHtmlSpace(Css[i])) ++i;
    if (!named || i == Css.size() || Css[i] != u':') {
      // Copies up to and including the first character of the rejected match, so the search moves
      // on and cannot find the same place again.
      Out.append(Css.substr(pos, at + 1 - pos));
      pos = at + 1;
      continue;
    }
    ++i;
    // The list also ends at "!", so that "Arial !important" gets its new family before the
    // priority, not after it.
    const std::size_t end = std::min(Css.find_first_of(u";}!", i), Css.size());
    Out.append(Css.substr(pos, i - pos));
    AddToFamilyList(Css.substr(i, end - i), Out);
    pos = end;
  }
  Out.append(Css.substr(pos));
}

// Appends a style attribute's value rewritten. An unquoted value that gains
// the family's blanks is quoted, since a blank would end it.
void AddToStyleAttribute(StringView Value, bool Quoted, String& Out)
{
  String rewritten;
  AddToDeclarations(Value, rewritten);
  // Rewriting can only add text, so an equal length means that nothing changed and no quotes are
  // needed.
  if (Quoted || rewritten.size() == Value.size()) {
    Out += rewritten;
    return;
  }
  const char16_t quote = Value.find(u'"') == npos ? u'"' : u'\'';
  // The value holds both kinds of quotes, so neither can enclose it; it is kept as it was.
  if (Value.find(quote) != npos) {
    Out.append(Value);
    return;
  }
  Out += quote;
  Out += rewritten;
  Out += quote;
}

}  // namespace

String AddUnicodeFontFamily(StringView Html)
{
  String out;
  out.reserve(Html.size());
  // Two positions are kept: copied is the end of the source already written to out, scan is where
  // the search for the next "<" resumes. Skipped parts only move scan, and a later copyTo writes
  // them.
  std::size_t copied = 0;
  const auto copyTo = [&](std::size_t to) {
    out.append(Html.substr(copied, to - copied));
    copied = to;
  };
  std::size_t scan = 0;
  for (std::size_t open = Html.find(u'<'); open != npos; open = Html.find(u'<', scan)) {
    const StringView rest = Html.substr(open);
    const char16_t next = rest.size() > 1 ? rest[1] : u'\0';
    if (rest.starts_with(u"<!--")) {
      // Markup inside a comment is passed over, so a style written there stays unchanged.
      scan = CommentEnd(Html, open + 4);
      continue;
    }
    if (next == u'!' || next == u'?') {
      scan = BogusCommentEnd(Html, open + 2);
      continue;
    }
    // End tags and a "<" of the text hold no style.
    if (!IsAsciiLetter(next)) {
      scan = open + 1;
      continue;
    }
    const TTag tag = ReadTag(Html, open + 1);
    // A tag that does not end stops the walk; the last copyTo still writes the rest of the page.
    if (tag.End == npos) break;
    for (const TAttribute& attribute : tag.Attributes) {
      if (attribute.Value.empty() || !SameTextAscii(attribute.Name, u"style")) continue;
      // Works because the value is a view into Html: the pointer difference is its offset there,
      // and the character before it tells whether it is quoted.
      const auto valueStart = static_cast<std::size_t>(attribute.Value.data() - Html.data());
      copyTo(valueStart);
      const char16_t before = Html[valueStart - 1];
      AddToStyleAttribute(attribute.Value, before == u'"' || before == u'\'', out);
      copied = valueStart + attribute.Value.size();
    }
    scan = tag.End;
    // The content of such an element is not markup, so the scan jumps to its end and a "<" in it
    // is not taken for a tag.
    if (!IsRawTextElement(tag.Name)) continue;
    const std::size_t close = RawTextEnd(Html, tag.End, tag.Name);
    // Without a closing tag the content runs to the end of the page.
    scan = close == npos ? Html.size() : close;
    if (tag.Name != u"style") continue;
    copyTo(tag.End);
    AddToDeclarations(Html.substr(tag.End, scan - tag.End), out);
    copied = scan;
  }
  // Writes what follows the last rewritten part, or the whole page when nothing was rewritten.
  copyTo(Html.size());
  return out;
}

}  // namespace qvx
