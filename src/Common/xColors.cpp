/*
 * Converts between colour values and their HTML texts by way of one constant table of names. The
 * table holds 0xRRGGBB while colours handed in and out carry red in the low byte, so table values
 * pass through SwapRGB before they are returned or compared. Reading a text tries hexadecimal
 * digits first and the names second; writing tries the names first and falls back to digits. No
 * state is kept between calls, and text that cannot be read gives 0 instead of an error.
 */
#include "Common/xColors.h"

#include <array>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Rows are searched from front to back, so where two names share a value the earlier one is
// written: "aqua" for 0x00FFFF, not "cyan". Names must stay in lower case because the lookup
// compares them exactly.
struct TNamedColor {
  StringView Name;
  TColor Value;  // 0xRRGGBB
};

// The HTML colour keywords. Four values differ from the standard ones on purpose
// (blanchedalmond, ivory, peachpuff, tomato), and "mediumpurple" stands twice:
// colours saved as names by earlier versions must read back the same.
constexpr std::array<TNamedColor, 141> kNamedColors{{
    {u"aliceblue", 0xF0F8FF},
    {u"antiquewhite", 0xFAEBD7},
    {u"aqua", 0x00FFFF},
    {u"aquamarine", 0x7FFFD4},
    {u"azure", 0xF0FFFF},
    {u"beige", 0xF5F5DC},
    {u"bisque", 0xFFE4C4},
    {u"black", 0x000000},
    {u"blanchedalmond", 0xFFFFCD},
    {u"blue", 0x0000FF},
    {u"blueviolet", 0x8A2BE2},
    {u"brown", 0xA52A2A},
    {u"burlywood", 0xDEB887},
    {u"cadetblue", 0x5F9EA0},
    {u"chartreuse", 0x7FFF00},
    {u"chocolate", 0xD2691E},
    {u"coral", 0xFF7F50},
    {u"cornflowerblue", 0x6495ED},
    {u"cornsilk", 0xFFF8DC},
    {u"crimson", 0xDC143C},
    {u"cyan", 0x00FFFF},
    {u"darkblue", 0x00008B},
    {u"darkcyan", 0x008B8B},
    {u"darkgoldenrod", 0xB8860B},
    {u"darkgray", 0xA9A9A9},
    {u"darkgreen", 0x006400},
    {u"darkkhaki", 0xBDB76B},
    {u"darkmagenta", 0x8B008B},
    {u"darkolivegreen", 0x556B2F},
    {u"darkorange", 0xFF8C00},
    {u"darkorchid", 0x9932CC},
    {u"darkred", 0x8B0000},
    {u"darksalmon", 0xE9967A},
    {u"darkseagreen", 0x8FBC8F},
    {u"darkslateblue", 0x483D8B},
    {u"darkslategray", 0x2F4F4F},
    {u"darkturquoise", 0x00CED1},
    {u"darkviolet", 0x9400D3},
    {u"deeppink", 0xFF1493},
    {u"deepskyblue", 0x00BFFF},
    {u"dimgray", 0x696969},
    {u"dodgerblue", 0x1E90FF},
    {u"firebrick", 0xB22222},
    {u"floralwhite", 0xFFFAF0},
    {u"forestgreen", 0x228B22},
    {u"fuchsia", 0xFF00FF},
    {u"gainsboro", 0xDCDCDC},
    {u"ghostwhite", 0xF8F8FF},
    {u"gold", 0xFFD700},
    {u"goldenrod", 0xDAA520},
    {u"gray", 0x808080},
    {u"green", 0x008000},
    {u"greenyellow", 0xADFF2F},
    {u"honeydew", 0xF0FFF0},
    {u"hotpink", 0xFF69B4},
    {u"indianred", 0xCD5C5C},
    {u"indigo", 0x4B0082},
    {u"ivory", 0xFFF0F0},
    {u"khaki", 0xF0E68C},
    {u"lavender", 0xE6E6FA},
    {u"lavenderblush", 0xFFF0F5},
    {u"lawngreen", 0x7CFC00},
    {u"lemonchiffon", 0xFFFACD},
    {u"lightblue", 0xADD8E6},
    {u"lightcoral", 0xF08080},
    {u"lightcyan", 0xE0FFFF},
    {u"lightgoldenrodyellow", 0xFAFAD2},
    {u"lightgreen", 0x90EE90},
    {u"lightgrey", 0xD3D3D3},
    {u"lightpink", 0xFFB6C1},
    {u"lightsalmon", 0xFFA07A},
    {u"lightseagreen", 0x20B2AA},
    {u"lightskyblue", 0x87CEFA},
    {u"lightslategray", 0x778899},
    {u"lightsteelblue", 0xB0C4DE},
    {u"lightyellow", 0xFFFFE0},
    {u"lime", 0x00FF00},
    {u"limegreen", 0x32CD32},
    {u"linen", 0xFAF0E6},
    {u"magenta", 0xFF00FF},
    {u"maroon", 0x800000},
    {u"mediumaquamarine", 0x66CDAA},
    {u"mediumblue", 0x0000CD},
    {u"mediumorchid", 0xBA55D3},
    {u"mediumpurple", 0x9370DB},
    {u"mediumseagreen", 0x3CB371},
    {u"mediumpurple", 0x9370DB},
    {u"mediumslateblue", 0x7B68EE},
    {u"mediumspringgreen", 0x00FA9A},
    {u"mediumturquoise", 0x48D1CC},
    {u"mediumvioletred", 0xC71585},
    {u"midnightblue", 0x191970},
    {u"mintcream", 0xF5FFFA},
    {u"mistyrose", 0xFFE4E1},
    {u"moccasin", 0xFFE4B5},
    {u"navajowhite", 0xFFDEAD},
    {u"navy", 0x000080},
    {u"oldlace", 0xFDF5E6},
    {u"olive", 0x808000},
    {u"olivedrab", 0x6B8E23},
    {u"orange", 0xFFA500},
    {u"orangered", 0xFF4500},
    {u"orchid", 0xDA70D6},
    {u"palegoldenrod", 0xEEE8AA},
    {u"palegreen", 0x98FB98},
    {u"paleturquoise", 0xAFEEEE},
    {u"palevioletred", 0xDB7093},
    {u"papayawhip", 0xFFEFD5},
    {u"peachpuff", 0xFFDBBD},
    {u"peru", 0xCD853F},
    {u"pink", 0xFFC0CB},
    {u"plum", 0xDDA0DD},
    {u"powderblue", 0xB0E0E6},
    {u"purple", 0x800080},
    {u"red", 0xFF0000},
    {u"rosybrown", 0xBC8F8F},
    {u"royalblue", 0x4169E1},
    {u"saddlebrown", 0x8B4513},
    {u"salmon", 0xFA8072},
    {u"sandybrown", 0xF4A460},
    {u"seagreen", 0x2E8B57},
    {u"seashell", 0xFFF5EE},
    {u"sienna", 0xA0522D},
    {u"silver", 0xC0C0C0},
    {u"skyblue", 0x87CEEB},
    {u"slateblue", 0x6A5ACD},
    {u"slategray", 0x708090},
    {u"snow", 0xFFFAFA},
    {u"springgreen", 0x00FF7F},
    {u"steelblue", 0x4682B4},
    {u"tan", 0xD2B48C},
    {u"teal", 0x008080},
    {u"thistle", 0xD8BFD8},
    {u"tomato", 0xFD6347},
    {u"turquoise", 0x40E0D0},
    {u"violet", 0xEE82EE},
    {u"wheat", 0xF5DEB3},
    {u"white", 0xFFFFFF},
    {u"whitesmoke", 0xF5F5F5},
    {u"yellow", 0xFFFF00},
    {u"yellowgreen", 0x9ACD32},
}};

// Value of one or two hexadecimal digits; false for anything else (also empty text).
bool TryHexByte(StringView text, unsigned& value)
{
  // Empty text has to fail here: the loop below would run zero times and report 0 as a valid
  // component.
  if (text.empty()) return false;
  value = 0;
  for (const char16_t c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    // After a failure the value may hold a partial result ("1G" leaves 1), so callers must look at
    // the return value first.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// Adds exactly two digits, the high one first, so 5 becomes "05"; bits above the low eight are
// masked off.
void AppendHexByte(String& text, unsigned value)
{
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  text += kDigits[(value >> 4) & 0xF];
  text += kDigits[value & 0xF];
}

}  // namespace

TColor SwapRGB(TColor value)
{
  // Green keeps its place while the outer bytes trade theirs: 0x123456 becomes 0x563412, and a
  // second swap restores it.
  return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

TColor NamedColorToColor(StringView name)
{
  for (const TNamedColor& entry : kNamedColors)
    if (entry.Name == name) return SwapRGB(entry.Value);
  // This is also the value of "black", so the result alone does not tell an unknown name from that
  // one.
  return 0;
}

TColor HTMLColorToColor(StringView text)
{
  const StringView digits = text.starts_with(u'#') ? text.substr(1) : text;
  unsigned red, green, blue;
  // substr throws when the position lies beyond the end, hence the check. A missing component
  // becomes empty text, which TryHexByte refuses.
  const auto component = [digits](std::size_t pos) { return pos < digits.size() ? digits.substr(pos, 2) : StringView(); };
  // Red goes into the low byte, so "#123456" gives 0x563412. Characters after the sixth digit are
  // not looked at. The && chain ensures that the three variables are read only after all of them
  // were set. Names may start with hexadecimal digits too: "cadetblue" passes with "ca" and "de",
  // fails at "tb" and so reaches the name lookup.
  if (TryHexByte(component(0), red) && TryHexByte(component(2), green) && TryHexByte(component(4), blue))
    return red | (green << 8) | (blue << 16);
  return NamedColorToColor(AsciiLower(text));
}

String ColorToHTMLColor(TColor color)
{
  // A colour with a non-zero high byte matches no name, since SwapRGB clears that byte; it is then
  // written as digits from its low three bytes.
  for (const TNamedColor& entry : kNamedColors)
    if (SwapRGB(entry.Value) == color) return String(entry.Name);
  String text = u"#";
  // The low byte is red and comes first in the text: 0x563412 gives "#123456".
  AppendHexByte(text, color & 0xFF);
  AppendHexByte(text, (color >> 8) & 0xFF);
  AppendHexByte(text, (color >> 16) & 0xFF);
  return text;
}

}  // namespace qvx
