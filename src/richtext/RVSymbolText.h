#pragma once
// Text in symbol fonts (Symbol, Wingdings, Wingdings 2 and 3, Webdings) for the
// writers: turned into Unicode, into plain-text stand-ins or into HTML. The
// characters come from html/fonts' symbol-font tables; a code without one is
// U+F000 + code.
#include <string>
#include <string_view>

#include "html/fonts/htSymbolFonts.h"
#include "richtext/RVTextSave.h"

namespace richtext {

using html::TSymbolFont;

// True with the kind for "Symbol", "Wingdings", "Wingdings 2", "Wingdings 3"
// and "Webdings" (letter case ignored).
bool GetSymbolFontKind(StringView FontName, TSymbolFont& Kind);
// 8-bit codes: characters below U+F000 through the system code page, U+F000
// to U+F0FF as their low byte; others dropped.
std::string UnicodeToAnsiKeepSymbolCodes(StringView Text);
// Each code as the character the font shows (surrogate pairs above U+FFFF).
String AnsiSymbolTextToUnicode(std::string_view Codes, TSymbolFont Kind);
String SymbolTextToUnicode(StringView Text, TSymbolFont Kind);
// Symbol-font text as Unicode; other fonts' text unchanged (8-bit text through
// the system code page).
String AnsiFontTextToUnicode(std::string_view Text, StringView FontName);
String FontTextToUnicode(StringView Text, StringView FontName);
// Plain-text stand-ins ("->", ":)", "[x]"), "?" for codes without one.
std::string SymbolTextToPlainText(StringView Text);
std::string WingdingsTextToPlainText(StringView Text);
// Other fonts' text unchanged; with PlainText, Symbol and Wingdings text as
// stand-ins (other symbol fonts unchanged); without it, Unicode.
String ConvertSymbolFontText(StringView Text, bool PlainText, StringView FontName);

// Symbol-font codes as HTML: codes below 32 and 255 as "?", others by the
// Symbol font's HTML names ("&alpha;", "&#9115;") or as themselves. With
// LineEnd a space before a space is "&nbsp;", and with NbspAtEnd too a final
// space.
std::string AnsiSymbolTextToHtml(std::string_view Codes, bool NbspAtEnd, bool LineEnd);
// The same for the other symbol fonts: characters above U+007F as "&#N;",
// "&", "<" and ">" as entities.
std::string AnsiSymbolFontTextToHtml(std::string_view Codes, bool NbspAtEnd, TSymbolFont Kind, bool LineEnd);
// From UTF-16 text: with UTF8 the characters themselves UTF-8 encoded and
// escaped, else the HTML of the codes.
std::string SymbolTextToHtml(StringView Text, bool UTF8, bool NbspAtEnd, bool LineEnd);
std::string SymbolFontTextToHtml(StringView Text, bool UTF8, bool NbspAtEnd, TSymbolFont Kind, bool LineEnd);
// One HTML text run in the font: symbol fonts as above, other text through
// TextToHtmlUTF8 or TextToHtmlWithCharRefs.
std::string TextToHtmlForFont(StringView Text, const THtmlTextOptions& Options, bool UTF8, StringView FontName);

}  // namespace richtext
