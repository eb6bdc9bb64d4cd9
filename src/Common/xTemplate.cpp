/*
 * Cuts a template into literal pieces and macros and later joins them into one text. The
 * constructor scans once and hands each stretch to AddPiece, which keeps a literal in the piece
 * list and a macro as an index into the macro list. A macro's Value can be set through GetMacro,
 * and the Get overloads shape a date or text by the macro's Format for that purpose. Value then
 * joins the pieces in template order, so values have to be set before it is called.
 */
#include "Common/xTemplate.h"

#include <algorithm>
#include <climits>

#include "Common/xDateFormat.h"
#include "Common/xException.h"
#include "Common/xFormatSettings.h"
#include "Common/xHelpers.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// The characters of the 1-based range From..To that exist in Text.
String CopyRange(StringView text, long long from, long long to)
{
  // Clamps both ends, so 2 to 4 of "abcdef" gives "bcd" and 5 to 99 gives "ef".
  from = std::max(from, 1LL);
  to = std::min(to, static_cast<long long>(text.size()));
  if (from > to) return {};
  return String(text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
}

// The text after the first Open up to the next Close, further Open characters dropped.
String Enclosed(StringView text, char16_t open, char16_t close)
{
  String result;
  bool inside = false;
  for (const char16_t c : text) {
    if (c == open) {
      inside = true;  // the first one opens, the others are dropped
    } else if (c == close) {
      break;
    } else if (inside) {
      result += c;
    }
  }
  return result;
}

bool IsFileNameUnsafe(char16_t c, bool allowFolders)
{
  if (c < 32) return true;
  switch (c) {
    case u'"': case u'*': case u':': case u'<': case u'>': case u'?': case u'|': return true;
    case u'/': case u'\\': return !allowFolders;
    default: return false;
  }
}

}  // namespace

bool TMacro::IsName(StringView name) const
{
  return SameTextAscii(Name, name);
}

String TMacro::FormatInteger(long long value) const
{
  // A Format that is empty or not a number counts as 0.
  return IntToStrZeroPad(value, StrToIntDef(Format, 0));
}

String TMacro::Get(TDateTime value) const
{
  if (!Format.empty()) return FormatDateTime(Format, value);
  // A value whose whole part is 0, such as 0.75, carries no date and is written as a time.
  const bool hasDate = static_cast<long long>(value) != 0;
  return FormatDateTime(hasDate ? StringView(FormatSettings().ShortDateFormat) : StringView(u"hhnnss"), value);
}

String TMacro::Get(StringView value) const
{
  // The dash is looked for first, since "-4" would otherwise parse as a number. "2-4" takes
  // characters 2 to 4, "3-" runs from the third to the end and "-4" takes the first four.
  if (const std::size_t dash = Format.find(u'-'); dash != String::npos) {
    const StringView format = Format;
    return CopyRange(value, StrToIntDef(Trim(format.substr(0, dash)), 1),
                     StrToIntDef(Trim(format.substr(dash + 1)), INT_MAX));
  }
  if (int count; TryStrToInt(Format, count) && count > 0) return String(value.substr(0, count));
  if (Format.empty()) return String(value);
  // "*_" keeps what stands before the first underscore, "ab" from "ab_cd"; without an underscore
  // the whole text stays.
  if (Format.size() >= 2 && Format[0] == u'*') return String(value.substr(0, value.find(Format[1])));
  return Enclosed(value, Format[0], Format.size() >= 2 ? Format[1] : Format[0]);
}

String TMacro::Source() const
{
  return Format.empty() ? u"[" + Name + u"]" : u"[" + Name + u":" + Format + u"]";
}

TTemplate::TTemplate(StringView templateText, StringView delimiters, TTemplateOptionsType options)
    : FOptions(options)
{
  QVX_ASSERT(delimiters.size() >= 3, "Template delimiters need three characters");
  const char16_t open = delimiters[0];
  const char16_t close = delimiters[1];
  bool insideMacro = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < templateText.size(); ++i) {
    // Only the delimiter that would end the current stretch counts, so an opening character inside
    // a macro is part of its text, and one character can serve as both delimiters.
    if (templateText[i] == (insideMacro ? close : open)) {
      AddPiece(templateText.substr(start, i - start), insideMacro, delimiters[2]);
      insideMacro = !insideMacro;
      start = i + 1;
    }
  }
  // The tail has no delimiter behind it; after an opening one that is never closed it becomes a
  // macro.
  AddPiece(templateText.substr(start), insideMacro, delimiters[2]);
}

void TTemplate::AddPiece(StringView text, bool isMacro, char16_t formatDivider)
{
  if (text.empty()) return;
  if (!isMacro) {
    FTemplate.push_back({String(text), npos});
    return;
  }
  TMacro macro;
  if (const std::size_t divider = text.find(formatDivider); divider != StringView::npos) {
    macro.Name = AsciiLower(Trim(text.substr(0, divider)));
    macro.Format = Trim(text.substr(divider + 1));
  } else {
    macro.Name = Trim(text);
  }
  // The size before the push is the index the macro is about to get, so this line must precede the
  // next.
  FTemplate.push_back({String(), FMacro.size()});
  FMacro.push_back(std::move(macro));
}

TMacro& TTemplate::GetMacro(int index)
{
  if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FMacro[static_cast<std::size_t>(index)];
}

void TTemplate::ClearValues()
{
  // Names, formats and pieces stay, so the template can be filled again without parsing.
  for (TMacro& macro : FMacro) macro.Value.clear();
}

String TTemplate::Value() const
{
  String result;
  for (const TPiece& piece : FTemplate) result += piece.Macro == npos ? piece.Literal : FMacro[piece.Macro].Value;
  // Replacement runs over the joined text and so covers literals as well as values.
  if (FOptions & toFileName) {
    const bool allowFolders = (FOptions & toAllowFolders) != 0;
    for (char16_t& c : result)
      if (IsFileNameUnsafe(c, allowFolders)) c = u'_';
  }
  return result;
}

}  // namespace qvx
