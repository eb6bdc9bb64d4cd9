/*
 * Reads colours from CSS tokens, finds where a value item ends and writes names back as escaped
 * text. ReadColor looks at the cursor's current token without moving it. It takes the colour
 * prepared in the token where there is one, and otherwise parses the name or hands an rgb function
 * with its arguments to ReadRGBFunction. CSSItemEnd relies on the token layout in which a function
 * is followed by its "(" as a separate token.
 */
#include "html/css/htCSSToken.h"

#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/dom/htColors.h"

namespace html {

namespace {

// Nearest whole number, halves to even, within 0..255.
std::uint32_t ColorByte(double x)
{
  // Clamping first keeps the cast in range. In the default rounding mode 127.5 gives 128 and 126.5
  // gives 126.
  return static_cast<std::uint32_t>(std::nearbyint(std::clamp(x, 0.0, 255.0)));
}

// rgb(...) or rgba(...) from the function token at index: three components
// (numbers or percentages) make an opaque colour, a fourth is the alpha; a
// colour name or hash gives the colour, and a number after it the alpha.
std::uint32_t ReadRGBFunction(const TCSSTokens& tokens, std::size_t index)
{
  std::uint32_t color = 0;
  int components = 0;
  bool alphaNext = false;
  bool hasAlpha = false;
  std::uint32_t alpha = 0;
  for (std::size_t i = index + 1; i < tokens.size() && tokens[i].CType != ctClosePar; ++i) {
    const TCSSToken& t = tokens[i];
    switch (t.CType) {
      case ctIdent:
      case ctHash: {
        std::uint32_t named = t.Color;
        if (t.CType == ctIdent && named == 0) {
          bool isSystem = false;
          named = ParseCSSColorName(t.Name, isSystem);
        }
        if (named != kBadColor) color = named;
        alphaNext = true;
        break;
      }
      case ctNumber:
      case ctPercentage: {
        const double value = t.CType == ctPercentage ? t.AsFloat * 255.0 / 100.0 : t.AsFloat;
        if (alphaNext || components == 3) {
          // A percentage is already scaled to 255, while a plain number runs from 0 to 1: 50% and
          // 0.5 both come to 127.5 and so to 128.
          alpha = ColorByte(t.CType == ctPercentage ? value : value * 255.0);
          hasAlpha = true;
          alphaNext = false;
        } else {
          // Each component pushes the earlier ones up a byte: 255, 128, 0 builds 0xFF, 0xFF80,
          // 0xFF8000.
          color = color << 8 | ColorByte(value);
          ++components;
        }
        break;
      }
      default:
        break;
    }
  }
  if (hasAlpha) return alpha << 24 | (color & 0x00FFFFFF);
  return components == 3 ? 0xFF000000 | color : color;
}

}  // namespace

namespace {

bool IsNameChar(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' ||
         c >= 0x80;
}

}  // namespace

void AppendCSSHexEscape(String& text, char16_t c)
{
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  text += u'\\';
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (c >> shift) & 0xF;
    // Leading zeros are dropped, but the last digit is written even when it is 0, so NUL still
    // gets one digit.
    if (digit == 0 && !started && shift > 0) continue;
    started = true;
    text += kHex[digit];
  }
  // The blank ends the escape; without it a hex digit that follows in the text would be read as
  // part of it.
  text += u' ';
}

void AppendCSSName(String& text, StringView name)
{
  for (char16_t c : name) {
    if (IsNameChar(c))
      text += c;
    else
      AppendCSSHexEscape(text, c);
  }
}

bool IsVarFunction(const TCSSToken& t)
{
  return t.CType == ctFunction && t.Name == u"var";
}

std::size_t CSSItemEnd(const TCSSTokens& tokens, std::size_t start)
{
  std::size_t i = start + 1;
  if (tokens[start].CType != ctFunction || i >= tokens.size() || tokens[i].CType != ctOpenPar) return i;
  // In f(g(a)) the depth goes 1, 2, 1, 0 and the index after the last ")" is returned. An unclosed
  // function takes the rest of the array.
  for (int depth = 0; i < tokens.size(); ++i) {
    if (tokens[i].CType == ctOpenPar)
      ++depth;
    else if (tokens[i].CType == ctClosePar && --depth == 0)
      return i + 1;
  }
  return i;
}

bool TCSSTokenSequence::ReadColor(std::uint32_t& color, bool* isSystem) const
{
  const TCSSToken* t = T();
  if (!t) return false;
  if (isSystem) *isSystem = false;
  switch (t->CType) {
    case ctIdent: {
      if (qvx::SameTextAscii(t->Name, u"inherit")) return false;
      // A Color of 0 means nothing was prepared, and flagged system colours must be looked up
      // afresh, so both go on to the name lookup.
      if (t->Color != 0 && t->Flags == 0) {
        color = t->Color;
        return true;
      }
      bool system = false;
      const std::uint32_t read = ParseCSSColorName(t->Name, system);
      // A word that names no colour is no colour: it must not replace a
      // colour read before it.
      if (read == kBadColor) return false;
      if (isSystem) *isSystem = system;
      color = read;
      return true;
    }
    case ctHash:
      if (t->Color == 0) return false;
      color = t->Color;
      return true;
    case ctNumber: {
      const std::uint32_t read = ParseCSSColor(u"#" + t->Name);
      if (read != kBadColor) color = read;
      return false;
    }
    case ctFunction:
      if (!t->Name.starts_with(u"rgb")) return t->Name.starts_with(u"var");
      color = Count() == 1 ? t->Color : ReadRGBFunction(*FPTokens, Index);
      return true;
    default:
      return false;
  }
}

}  // namespace html
