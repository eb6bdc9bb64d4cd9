#pragma once
// Small helpers the writers share: colours as HTML and CSS text, relative
// paths, numbers as Roman numerals and letters, HTML and XML escaping, the
// hint attribute of links.
#include <string>
#include <vector>

#include "Common/xBase64.h"
#include "richtext/RVStyle.h"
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

// MaskXmlInvalidChars, UTF-8, then & < > as entities; the Quoted form and
// attribute values (EncodeXmlUtf8Value) escape quotes too, so that a font
// name holding one cannot end its attribute.
std::string EncodeXmlUtf8Text(StringView Text);
std::string XmlEscapeAnsiQuoted(StringView Text);
inline std::string EncodeXmlUtf8Value(StringView Text) { return XmlEscapeAnsiQuoted(Text); }
std::string EncodeXmlUtf8KeepBreaks(StringView Text);
std::string MaskTabsAnsi(std::string_view Text);
// An escaped link target in UTF-8: only spaces and breaks percent-encoded when
// PercentEncoded (the URL is already encoded), else EncodeURLSpecialChars.
std::string EncodeHyperlinkTarget(StringView Target, bool PercentEncoded);

// Small WordprocessingML run and paragraph properties.
std::string OOXMLBoolProp(std::string_view Name, bool Value);
std::string OOXMLValProp(std::string_view Name, std::string_view Value);
std::string OOXMLIntProp(std::string_view Name, int Value);
std::string OOXMLColorProp(std::string_view Name, TColor Color);
std::string OOXMLFontsProp(StringView FontName);
// <Tag[ xml:space="preserve"]>Text</Tag>, preserving a leading or trailing space.
std::string OOXMLTextElement(std::string_view Tag, std::string_view Text);
// One <w:sym> per character of Text in the symbol font, the code as four
// upper-case hex digits.
std::string OOXMLSymbolChars(StringView FontName, StringView Text);
// xmlns declarations of the prefixes, space-separated; unknown prefixes add nothing.
std::string GetOOXMLNamespaceDecls(const std::vector<std::string_view>& Prefixes);

// A DOCX picture: lengths in EMU, FileName already XML-escaped.
struct TRVOOXMLDrawing {
  std::string FileName, RelationId;
  bool SVG = false;
  TColor BackgroundColor = clNone;
  int BorderWidth = 0, DrawingId = 0, HSpacing = 0, VSpacing = 0;
  TRVVAlign VAlign = rvvaBaseline;
  int Height = 0, Width = 0;
  String Name, AltText;
};
// Appends the <w:drawing> element: floating (anchored) for rvvaLeft and rvvaRight,
// else inline. Negative spacings and sizes are written as 0.
void WriteOOXMLDrawing(std::string& Out, const TRVOOXMLDrawing& D);

// Outside data: URIs, each LF, CR, space, ", % and + as %XX.
String EncodeURLSpecialChars(StringView URL);
// Splits a link target at the first "#" whose preceding segment holds a ".":
// Target keeps what is before it, Anchor gets the rest. A target beginning
// with "#" is all anchor; one without such a "#" stays whole.
void SplitLinkTarget(String& Target, String& Anchor);
// Each LF, CR and space as %XX.
String EncodeURLSpacesOnly(StringView URL);
// %XX runs decoded as UTF-8 ("+" is a space); a CR or LF stays encoded unless AllowCRLF.
String PercentDecodeURL(StringView URL, bool AllowCRLF);
// "file:" URLs as paths with backslashes; other text unchanged.
String FileURLToPath(StringView URL);
// Each tab as N spaces (removed for N 0).
String ReplaceTabsWithSpaces(StringView Text, int N);
String ReplaceCharsInSet(StringView Text, char16_t Ch, StringView Set);
// S becomes Part when empty, else S + Sep + Part when Part is not empty.
void AppendWithSeparator(std::string& S, std::string_view Part, std::string_view Sep);
void AppendWithSeparatorW(String& S, StringView Part, StringView Sep);
// Not empty and not the at-sign name of a vertical font.
bool IsHorizontalFontName(StringView Name);
// -1 for a character that is no hexadecimal digit.
using qvx::HexDigitValue;
inline bool IsHexDigit(char16_t Ch) { return HexDigitValue(Ch) >= 0; }

// Bijective base 24 with the Greek small letters; decimal for 0 and below.
String IntToGreek(int N);
// Alpha to omega for 0 to 23 (no final sigma); "?" otherwise.
String GreekLetterByIndex(int I);

// Rounded half to even.
int UnitsToTwips(TRVUnits Units, int PixelsPerInch, long double Value);
long double TwipsToUnits(int Value, TRVUnits Units, int PixelsPerInch);
int UnitsToEMU(TRVUnits Units, int PixelsPerInch, long double Value);
long double UnitsToUnits(long double Value, TRVUnits From, TRVUnits To, int PixelsPerInch);
int UnitsToPixelsAt(TRVUnits Units, int PixelsPerInch, long double Value);
int ScaleByTwoThirds(int A);
inline int NonNegative(int A) { return A < 0 ? 0 : A; }
inline int SignOf(int A) { return (A > 0) - (A < 0); }
int UnderlineWidthForFontHeight(int H);

}  // namespace richtext
