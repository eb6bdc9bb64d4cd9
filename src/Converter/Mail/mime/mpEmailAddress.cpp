/*
 * Splits the text of address fields into names and addresses and writes them back as text. A list
 * text is cut at separators outside double quotes, and each piece that is not empty becomes an
 * item, which first finds its address and then takes the name from the rest. In the other
 * direction, names are escaped and quoted where needed and the items joined with commas. The list
 * owns its items through unique_ptr, so a reference from Add stays valid while the list grows,
 * until that item is deleted or the list is cleared or set from text.
 */
#include "Converter/Mail/mime/mpEmailAddress.h"

#include <algorithm>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpHeaderFieldList.h"

namespace qvx {

namespace {

bool IsAsciiText(StringView text)
{
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 128; });
}

// The double quote is included so that a quoted local part, as in "john doe"@x.org, stays in one
// piece with its domain.
bool IsAsciiAddressChar(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         StringView(u"!#$%&'*+-/=?_`{}|~^.@\"").find(c) != StringView::npos;
}

bool IsUnescaped(StringView text, std::size_t i)
{
  return i == 0 || text[i - 1] != u'\\';
}

String PickAddress(StringView value)
{
  const bool ascii = IsAsciiText(value);
  // Once the value holds a non-ASCII character, everything except the angle brackets counts as an
  // address character, blanks included.
  auto isAddressChar = [ascii](char16_t c) { return ascii ? IsAsciiAddressChar(c) : c != u'<' && c != u'>'; };
  bool inQuotes = false, inComment = false, inAngle = false, hasAt = false;
  std::size_t start = String::npos;
  String result;
  const std::size_t n = value.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = value[i];
    const bool unescaped = IsUnescaped(value, i);
    // An "@" needs an address character on both sides, so "Ann @ home" holds no address. One
    // inside quotes or a comment does not count either.
    if (!inQuotes && !inComment && c == u'@' && i > 0 && i + 1 < n && isAddressChar(value[i - 1]) &&
        isAddressChar(value[i + 1])) {
      hasAt = true;
    }
    if (c == u'"' && unescaped) inQuotes = !inQuotes;
    if (c == u'<' && unescaped && !inQuotes) {
      start = String::npos;
      inAngle = true;
      // Skips the rest of the step, since inAngle is now set and the "<" itself would otherwise
      // start the run.
      continue;
    }
    if (inAngle && c == u'>' && unescaped) {
      // "<>" is the null address of bounces: no address at all.
      result = start == String::npos ? String() : String(value.substr(start, i - start));
      start = String::npos;
      inAngle = false;
    }
    if (!inQuotes && c == u'(' && unescaped) {
      inComment = true;
    } else if (inComment && c == u')' && unescaped) {
      inComment = false;
    }
    // Inside quotes or angle brackets any character continues the run, even a blank.
    if (inQuotes || inAngle || isAddressChar(c)) {
      if (start == String::npos) start = i;
    } else {
      if (hasAt && start != String::npos) result = String(value.substr(start, i - start));
      start = String::npos;
      hasAt = false;
    }
  }
  if ((hasAt || inAngle) && start != String::npos && result.empty()) result = String(value.substr(start));
  return result;
}

void RemoveFirstCaseless(String& text, StringView what)
{
  if (what.empty()) return;
  // The position is found in an upper-case copy but used on the text itself, which relies on
  // AsciiUpper keeping the length.
  const std::size_t at = AsciiUpper(text).find(AsciiUpper(what));
  if (at != String::npos) text.erase(at, what.size());
}

String PickName(StringView value, StringView address)
{
  String text(value);
  const String bracketed = u"<" + String(address) + u">";
  if (AsciiUpper(text).find(AsciiUpper(bracketed)) != String::npos) {
    RemoveFirstCaseless(text, bracketed);
  } else {
    RemoveFirstCaseless(text, address);
  }
  String unquoted;
  unquoted.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Undoes the escaping of GetNormName: the character after a backslash is kept literally, even
    // a quote. A bare quote turns into a blank, and the outer ones then fall to Trim.
    if (text[i] == u'\\') {
      if (++i < text.size()) unquoted += text[i];
    } else {
      unquoted += text[i] == u'"' ? u' ' : text[i];
    }
  }
  String name = String(Trim(unquoted));
  if (name.size() >= 2 && name.front() == u'\'' && name.back() == u'\'') name = name.substr(1, name.size() - 2);
  if (name.size() >= 2 && name.front() == u'(' && name.back() == u')') name = name.substr(1, name.size() - 2);
  return name;
}

String QuoteUnlessQuoted(String text)
{
  // GetNormName can send its text through here twice; the quote in front then keeps the second
  // pass from adding another pair.
  if (!text.empty() && (text.front() == u'"' || text.back() == u'"')) return text;
  return u"\"" + text + u"\"";
}

String JoinItems(const std::vector<std::unique_ptr<TMpEmailAddressItem>>& items,
                 String (*textOf)(const TMpEmailAddressItem&))
{
  String result;
  for (const auto& item : items) {
    // Tests the text so far and not the position, so items with empty text at the front bring no
    // leading comma.
    if (!result.empty()) result += u", ";
    result += textOf(*item);
  }
  return result;
}

}  // namespace

String TMpEmailAddressItem::FullAddress() const
{
  // A lone name is written as it is, quoted only where it would not read back
  // as one name (its blanks are no trouble without an address).
  if (FEmail.empty()) return FName.find_first_of(u",;<>\"()\\") == String::npos ? FName : GetNormName(FName);
  // The comparison is exact, so a name that differs from the address just in case is still written
  // out.
  if (FName.empty() || FName == FEmail) return FEmail;
  return GetNormName(FName) + FDelimiter + u"<" + FEmail + u">";
}

void TMpEmailAddressItem::SetFullAddress(StringView value)
{
  // The address must be known first, since PickName removes it from the text. FEmail is
  // overwritten before value is read again, so value must not view this item's own address. Text
  // without an address becomes the name as a whole.
  FEmail = PickAddress(value);
  FName = PickName(value, FEmail);
}

void TMpEmailAddressItem::Assign(const TMpEmailAddressItem& source)
{
  FName = source.FName;
  FEmail = source.FEmail;
}

void TMpEmailAddressItem::Clear()
{
  FName.clear();
  FEmail.clear();
}

// Quotes, parentheses and backslashes get a backslash and the name is put in quotes: Ann (X)
// becomes "Ann \(X\)". A plain Ann stays bare.
String TMpEmailAddressItem::GetNormName(StringView name)
{
  constexpr StringView special = u"\"()\\";
  String result(name);
  if (name.find_first_of(special) != StringView::npos) {
    result.clear();
    for (char16_t c : name) {
      if (special.find(c) != StringView::npos) result += u'\\';
      result += c;
    }
    result = QuoteUnlessQuoted(std::move(result));
  }
  // A name holding a space or a list or address delimiter is quoted, so that
  // the full address reads back as the same name and address.
  if (result.find_first_of(u" ,;<>") != String::npos) result = QuoteUnlessQuoted(std::move(result));
  return result;
}

TMpEmailAddressItem& TMpEmailAddressList::Add()
{
  return *FItems.emplace_back(std::make_unique<TMpEmailAddressItem>());
}

TMpEmailAddressItem& TMpEmailAddressList::Add(StringView email, StringView name)
{
  return *FItems.emplace_back(std::make_unique<TMpEmailAddressItem>(email, name));
}

TMpEmailAddressItem& TMpEmailAddressList::Add(StringView fullAddress)
{
  return *FItems.emplace_back(std::make_unique<TMpEmailAddressItem>(fullAddress));
}

// The list keeps ownership of the item returned; the result is null when no address matches.
TMpEmailAddressItem* TMpEmailAddressList::ItemByEmail(StringView email) const
{
  for (const auto& item : FItems) {
    if (SameTextAscii(item->Email(), email)) return item.get();
  }
  return nullptr;
}

TMpEmailAddressItem* TMpEmailAddressList::ItemByName(StringView name) const
{
  for (const auto& item : FItems) {
    if (SameTextAscii(item->Name(), name)) return item.get();
  }
  return nullptr;
}

void TMpEmailAddressList::GetEmailList(TStringList& list, bool isInit) const
{
  // With isInit false the addresses are added after what the list already holds.
  if (isInit) list.clear();
  for (const auto& item : FItems) list.push_back(item->FullAddress());
}

String TMpEmailAddressList::AddressText() const
{
  return JoinItems(FItems, [](const TMpEmailAddressItem& i) { return i.FullAddress(); });
}

String TMpEmailAddressList::DisplayText() const
{
  return JoinItems(FItems, [](const TMpEmailAddressItem& i) { return i.GetDisplayName(); });
}

void TMpEmailAddressList::SetAddressText(StringView value)
{
  // A separator inside a double-quoted name belongs to the name. (Apostrophes are
  // not quotes here: a name such as O'Brien must not swallow the next address.)
  Clear();
  // The old items are gone at this point, so value must not view text that belonged to them.
  std::size_t begin = 0;
  bool inQuotes = false;
  // Runs one step past the last character so that the final piece is handled like the others;
  // atEnd is tested before value[i] is read.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    const bool atEnd = i == value.size();
    if (!atEnd && value[i] == u'"' && IsUnescaped(value, i)) inQuotes = !inQuotes;
    if (atEnd || (!inQuotes && (value[i] == u'\r' || value[i] == u',' || value[i] == u';'))) {
      const String item = String(Trim(value.substr(begin, i - begin)));
      if (!item.empty()) Add(item);
      begin = i + 1;
    }
  }
}

String BuildFullAddress(StringView name, StringView email)
{
  return TMpEmailAddressItem(email, name).FullAddress();
}

TSplitAddress SplitFullAddress(StringView fullAddress)
{
  const TMpEmailAddressItem item(fullAddress);
  return {item.GetDisplayName(), item.Email(), !item.Name().empty()};
}

}  // namespace qvx
