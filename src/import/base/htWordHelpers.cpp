/*
 * Turns raw Word values into what HTML needs by arithmetic, switches and lookups in the
 * symbol-font table and the text decoder. The functions stand alone except the Symbol ones: the
 * string form runs the character form over a copy, and that one asks a short list of exceptions
 * before the font table. Values outside the known ranges get a default or come back unchanged.
 */
#include "import/base/htWordHelpers.h"

#include <algorithm>
#include <cmath>

#include "Common/xCodePage.h"
#include "html/fonts/htSymbolFonts.h"

namespace html {

std::int64_t TwipsToPixels(std::int32_t Twips)
{
  // A whole number of twips never falls on half a pixel, so ties don't arise: 22 gives 1 and 23
  // gives 2.
  return static_cast<std::int64_t>(std::nearbyint(Twips / 15.0));
}

double TwipsToPixelsFloat(std::int32_t Twips)
{
  return Twips / 15.0;
}

namespace {

// Where a bare code shows another character than its private-use form.
char16_t BareSymbolDifference(char16_t Code)
{
  switch (Code) {
    case 0x27: return 0x220D;
    case 0x66: return 0x03C6;
    case 0x6A: return 0x03D5;
    case 0x7E: return 0x223C;
    case 0xA6: return 0x00CA;
    case 0xBD: return 0x23D0;
    case 0xBE: return 0x23AF;
    case 0xC6: return 0x2205;
    case 0xD7: return 0x22C5;
    case 0xD8: return 0x27A2;
    case 0xF0: return 0x20AC;
    case 0xF8: return 0x23A0;
    // These answer themselves, which is not 0, so the caller returns them without asking the font
    // table.
    case 0xA0: case 0xF3: return Code;
    default: return 0;
  }
}

}  // namespace

char16_t SymbolCharToUnicode(char16_t Ch)
{
  // The low byte is the font's own code: U+F0B7 looks up 0xB7.
  if (Ch >= 0xF020 && Ch <= 0xF0FE) return SymbolFontToUnicode(static_cast<std::uint8_t>(Ch & 0xFF));
  if (Ch >= 0x22 && Ch <= 0xFE) {
    if (const char16_t d = BareSymbolDifference(Ch)) return d;
    const char16_t shown = SymbolFontToUnicode(static_cast<std::uint8_t>(Ch));
    // A table answer of U+F000 or above is itself no ordinary character, so the bare code is kept.
    return shown >= 0xF000 ? Ch : shown;
  }
  return Ch;
}

String SymbolCharToUnicode(const String& Text)
{
  String out(Text);
  for (char16_t& c : out) c = SymbolCharToUnicode(c);
  return out;
}

String CodePageToString(const RawByteString& Bytes, int CodePage, std::size_t Start, std::int64_t Count)
{
  // Must come before the subtraction, which would wrap around for a Start past the end.
  if (Start >= Bytes.size()) return {};
  const std::size_t left = Bytes.size() - Start;
  const std::size_t n = Count < 0 ? left : std::min(left, static_cast<std::size_t>(Count));
  return qvx::DecodeText(std::string_view(Bytes).substr(Start, n), CodePage == 0 ? qvx::FallbackCodePage() : CodePage);
}

String ListStyleType(int NumberFormat)
{
  switch (NumberFormat) {
    case 0: case 5: case 18: case 57: return u"decimal";
    case 1: return u"upper-roman";
    case 2: return u"lower-roman";
    case 3: case 6: case 7: case 22: case 59: case 61: return u"upper-alpha";
    case 4: case 58: case 60: return u"lower-alpha";
    case 23: return u"disc";
    default: return u"none";
  }
}

String WordVisibleText(StringView Text)
{
  String out;
  out.reserve(Text.size());
  for (const char16_t c : Text)
    if (c == 0x1E) out += u'\u2011';
    else if (c == 0x1F) out += u'\u00AD';
    else if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') out += c;
  return out;
}

}  // namespace html
