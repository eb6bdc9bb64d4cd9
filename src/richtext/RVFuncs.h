#pragma once
// Small helpers the writers share: colours as HTML and CSS text, relative
// paths, numbers as Roman numerals and letters, HTML and XML escaping, the
// hint attribute of links.
#include <string>

#include "richtext/RVTypes.h"

namespace richtext {

constexpr TColor clGrayText = 0xFF000011;
constexpr TColor clBtnText = 0xFF000012;

// "#rrggbb" (quoted when asked); empty for clNone; window text is black.
std::string ColorToHtmlAttr(TColor Color, bool Quoted);
// The CSS system-colour words, "transparent" for clNone, else ColorToHtmlAttr.
std::string ColorToCSSColor(TColor Color);
// "auto" for window text and clNone when asked, else "RRGGBB".
std::string ColorToHexOrAuto(TColor Color, bool AutoForDefault);
// Location relative to BaseFolder with "/" separators; a location with "?"
// or another root comes back as it is.
String MakeRelativePath(StringView BaseFolder, StringView Location);
// Roman numerals for 1 to 3999; decimal for other numbers.
String IntToRoman(int N);
// Bijective base 26 (1 A, 26 Z, 27 AA); decimal for 0 and below.
String IntToLetters(int N);

// & < > ", ' and runs of two spaces as entities, then the characters XML
// cannot hold as "?" (the tab stays).
String HtmlEscapeUnicode(StringView Text);
// Code units 0-8, 10-31, U+FFFE and U+FFFF as "?" (the tab stays).
String MaskXmlInvalidChars(StringView Text);
// The same, keeping CR and LF too.
String MaskXmlInvalidCharsKeepBreaks(StringView Text);
// & first, then > and <; with Quotes also " and '; with MaskTabs tabs as "?".
std::string XmlEscapeAnsi(std::string_view Text, bool Quotes, bool MaskTabs);
// The five XML entities, then MaskXmlInvalidChars.
String XmlEscapeUnicode(StringView Text);
inline String XmlEscapeAttrValue(StringView Text) { return XmlEscapeUnicode(Text); }
// A link's hint as the attribute of the format: HTML title, RTF \o switch,
// DOCX w:tooltip; unchanged for other formats, empty for an empty hint.
String GetHintAttribute(TRVSaveFormat SaveFormat, StringView Hint);

}  // namespace richtext
