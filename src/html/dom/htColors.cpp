/*
 * Turns colour text into ARGB numbers and back. ParseColor is the shared reader behind both CSS
 * entry points: it tries fixed words, the hash form, rgba, the named table and the system table in
 * that order, and last reads the text as bare digits. ParseRGBA hands a non-numeric first argument
 * back to ParseCSSColor, so the two can recurse. A lookup answers 0 for an unknown name. System
 * colours go through one replaceable procedure held in gThemeColorProc.
 */
#include "html/dom/htColors.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/base/htDictionary.h"
#include "html/base/htGraphics.h"
#include "html/base/htNumUtils.h"
#include "html/base/htStringParser.h"

namespace html {

namespace {

struct TColorPair {
  String Name;
  std::uint32_t Value;
};

// Compile-time row holding a literal's address, which lets both tables be constexpr. Value is red,
// green and blue without alpha in kNamedColors, but a colour index in kSystemColors.
struct TColorRow {
  const char16_t* Name;
  std::uint32_t Value;
};

// The CSS colour keywords without "rebeccapurple" and the "grey" spellings of
// the dark, dim and slate greys.
constexpr TColorRow kNamedColors[] = {
    {u"aliceblue", 0xF0F8FF}, {u"antiquewhite", 0xFAEBD7}, {u"aqua", 0x00FFFF},
    {u"aquamarine", 0x7FFFD4}, {u"azure", 0xF0FFFF}, {u"beige", 0xF5F5DC}, {u"bisque", 0xFFE4C4},
    {u"black", 0x000000}, {u"blanchedalmond", 0xFFEBCD}, {u"blue", 0x0000FF},
    {u"blueviolet", 0x8A2BE2}, {u"brown", 0xA52A2A}, {u"burlywood", 0xDEB887},
    {u"cadetblue", 0x5F9EA0}, {u"chartreuse", 0x7FFF00}, {u"chocolate", 0xD2691E},
    {u"coral", 0xFF7F50}, {u"cornflowerblue", 0x6495ED}, {u"cornsilk", 0xFFF8DC},
    {u"crimson", 0xDC143C}, {u"cyan", 0x00FFFF}, {u"darkblue", 0x00008B}, {u"darkcyan", 0x008B8B},
    {u"darkgoldenrod", 0xB8860B}, {u"darkgray", 0xA9A9A9}, {u"darkgreen", 0x006400},
    {u"darkkhaki", 0xBDB76B}, {u"darkmagenta", 0x8B008B}, {u"darkolivegreen", 0x556B2F},
    {u"darkorange", 0xFF8C00}, {u"darkorchid", 0x9932CC}, {u"darkred", 0x8B0000},
    {u"darksalmon", 0xE9967A}, {u"darkseagreen", 0x8FBC8F}, {u"darkslateblue", 0x483D8B},
    {u"darkslategray", 0x2F4F4F}, {u"darkturquoise", 0x00CED1}, {u"darkviolet", 0x9400D3},
    {u"deeppink", 0xFF1493}, {u"deepskyblue", 0x00BFFF}, {u"dimgray", 0x696969},
    {u"dodgerblue", 0x1E90FF}, {u"firebrick", 0xB22222}, {u"floralwhite", 0xFFFAF0},
    {u"forestgreen", 0x228B22}, {u"fuchsia", 0xFF00FF}, {u"gainsboro", 0xDCDCDC},
    {u"ghostwhite", 0xF8F8FF}, {u"gold", 0xFFD700}, {u"goldenrod", 0xDAA520}, {u"gray", 0x808080},
    {u"green", 0x008000}, {u"greenyellow", 0xADFF2F}, {u"grey", 0x808080}, {u"honeydew", 0xF0FFF0},
    {u"hotpink", 0xFF69B4}, {u"indianred", 0xCD5C5C}, {u"indigo", 0x4B0082}, {u"ivory", 0xFFFFF0},
    {u"khaki", 0xF0E68C}, {u"lavender", 0xE6E6FA}, {u"lavenderblush", 0xFFF0F5},
    {u"lawngreen", 0x7CFC00}, {u"lemonchiffon", 0xFFFACD}, {u"lightblue", 0xADD8E6},
    {u"lightcoral", 0xF08080}, {u"lightcyan", 0xE0FFFF}, {u"lightgoldenrodyellow", 0xFAFAD2},
    {u"lightgray", 0xD3D3D3}, {u"lightgreen", 0x90EE90}, {u"lightgrey", 0xD3D3D3},
    {u"lightpink", 0xFFB6C1}, {u"lightsalmon", 0xFFA07A}, {u"lightseagreen", 0x20B2AA},
    {u"lightskyblue", 0x87CEFA}, {u"lightslategray", 0x778899}, {u"lightsteelblue", 0xB0C4DE},
    {u"lightyellow", 0xFFFFE0}, {u"lime", 0x00FF00}, {u"limegreen", 0x32CD32}, {u"linen", 0xFAF0E6},
    {u"magenta", 0xFF00FF}, {u"maroon", 0x800000}, {u"mediumaquamarine", 0x66CDAA},
    {u"mediumblue", 0x0000CD}, {u"mediumorchid", 0xBA55D3}, {u"mediumpurple", 0x9370DB},
    {u"mediumseagreen", 0x3CB371}, {u"mediumslateblue", 0x7B68EE}, {u"mediumspringgreen", 0x00FA9A},
    {u"mediumturquoise", 0x48D1CC}, {u"mediumvioletred", 0xC71585}, {u"midnightblue", 0x191970},
    {u"mintcream", 0xF5FFFA}, {u"mistyrose", 0xFFE4E1}, {u"moccasin", 0xFFE4B5},
    {u"navajowhite", 0xFFDEAD}, {u"navy", 0x000080}, {u"oldlace", 0xFDF5E6}, {u"olive", 0x808000},
    {u"olivedrab", 0x6B8E23}, {u"orange", 0xFFA500}, {u"orangered", 0xFF4500}, {u"orchid", 0xDA70D6},
    {u"palegoldenrod", 0xEEE8AA}, {u"palegreen", 0x98FB98}, {u"paleturquoise", 0xAFEEEE},
    {u"palevioletred", 0xDB7093}, {u"papayawhip", 0xFFEFD5}, {u"peachpuff", 0xFFDAB9},
    {u"peru", 0xCD853F}, {u"pink", 0xFFC0CB}, {u"plum", 0xDDA0DD}, {u"powderblue", 0xB0E0E6},
    {u"purple", 0x800080}, {u"red", 0xFF0000}, {u"rosybrown", 0xBC8F8F}, {u"royalblue", 0x4169E1},
    {u"saddlebrown", 0x8B4513}, {u"salmon", 0xFA8072}, {u"sandybrown", 0xF4A460},
    {u"seagreen", 0x2E8B57}, {u"seashell", 0xFFF5EE}, {u"sienna", 0xA0522D}, {u"silver", 0xC0C0C0},
    {u"skyblue", 0x87CEEB}, {u"slateblue", 0x6A5ACD}, {u"slategray", 0x708090}, {u"snow", 0xFFFAFA},
    {u"springgreen", 0x00FF7F}, {u"steelblue", 0x4682B4}, {u"tan", 0xD2B48C}, {u"teal", 0x008080},
    {u"thistle", 0xD8BFD8}, {u"tomato", 0xFF6347}, {u"turquoise", 0x40E0D0}, {u"violet", 0xEE82EE},
    {u"wheat", 0xF5DEB3}, {u"white", 0xFFFFFF}, {u"whitesmoke", 0xF5F5F5}, {u"yellow", 0xFFFF00},
    {u"yellowgreen", 0x9ACD32},
};

// Sorted by name; the Windows system colour index of each.
constexpr TColorRow kSystemColors[] = {
    {u"activeborder", 10},       {u"activecaption", 2},     {u"appworkspace", 12},
    {u"background", 1},          {u"btnface", 15},          {u"btnhighlight", 20},
    {u"btnshadow", 16},          {u"btntext", 18},          {u"buttonface", 15},
    {u"buttontext", 18},         {u"c3ddkshadow", 21},      {u"c3dface", 15},
    {u"c3dhighlight", 20},       {u"c3dhilight", 20},       {u"c3dlight", 22},
    {u"c3dshadow", 16},          {u"canvas", 5},            {u"canvastext", 8},
    {u"captiontext", 9},         {u"desktop", 1},           {u"field", 5},
    {u"fieldtext", 8},           {u"gradientactivecaption", 27}, {u"gradientinactivecaption", 28},
    {u"graytext", 17},           {u"highlight", 13},        {u"highlight2", 130},
    {u"highlighttext", 14},      {u"hotlight", 26},         {u"inactiveborder", 11},
    {u"inactivecaption", 3},     {u"inactivecaptiontext", 19}, {u"infobk", 24},
    {u"infotext", 23},           {u"menu", 4},              {u"menubar", 30},
    {u"menuhighlight", 29},      {u"menutext", 7},          {u"scrollbar", 0},
    {u"window", 5},              {u"windowframe", 6},       {u"windowtext", 8}};

// Setting the high bit marks the number as a system colour, so index 15 is passed on as
// 0x8000000F.
std::uint32_t DefaultThemeColor(int Index)
{
  return ColorToARGB(0x80000000u | static_cast<std::uint32_t>(Index));
}

// Atomic, so a reader on another thread sees either the old or the new procedure whole. It is
// never null: SetThemeColorPrc stores the default in place of null.
std::atomic<TThemeColorProc> gThemeColorProc{&DefaultThemeColor};

class TNamedColors : public THtPointerDictionary<TColorPair> {
public:
  TNamedColors() : THtPointerDictionary<TColorPair>(std::size(kNamedColors), RSHash, &TColorPair::Name)
  {
    // Space is reserved and all rows are built before the first Add, because Add receives row
    // addresses that a growing vector would leave dangling.
    FRows.reserve(std::size(kNamedColors));
    for (const TColorRow& row : kNamedColors) FRows.push_back({String(row.Name), row.Value});
    for (TColorPair& row : FRows) Add(Hash(row.Name), row.Name, &row);
  }

  static const TNamedColors& Instance()
  {
    static const TNamedColors colors;
    return colors;
  }

private:
  std::vector<TColorPair> FRows;
};

// Reads a hash form whose first character is skipped unseen, so s must not be empty. The size
// tested in the switch counts that character: size 4 means three digits.
std::uint32_t ParseHashColor(StringView s, bool AllowFourDigits)
{
  const StringView digits = s.substr(1);
  std::uint32_t v[8] = {};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = qvx::HexDigitValue(digits[i]);
    if (d < 0) return kBadColor;
    if (i < 8) v[i] = static_cast<std::uint32_t>(d);
  }
  switch (s.size()) {
    case 1:
    case 2:
    case 3:
    case 6:
      return kBadColor;
    case 4:
      // Times 17 doubles a digit: 0x8 * 17 is 0x88, so "#f80" gives 0xFFFF8800.
      return MakeARGB(0xFF, v[0] * 17, v[1] * 17, v[2] * 17);
    case 5:
      // The fourth digit is alpha, written last in the text but placed first in the value: "#f808"
      // gives 0x88FF8800.
      return AllowFourDigits ? MakeARGB(v[3] * 17, v[0] * 17, v[1] * 17, v[2] * 17) : kBadColor;
    case 7:
    case 8:
      return MakeARGB(0xFF, v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    default:
      return MakeARGB(v[6] * 16 + v[7], v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
  }
}

// The CSS form (rgba and "#rgba" allowed) or the identifier form.
std::uint32_t ParseColor(StringView s, bool CSSForm, bool& IsSystem)
{
  // Cleared first, so that each way out except the system-colour one reports false.
  IsSystem = false;
  if (s.empty()) return 0xFF000000;
  // These words and "rgba(" match in lower case only, unlike the two table lookups below, which
  // fold case.
  if (s == u"transparent") return kTransparentColor;
  if (s == u"none") return kNoColor;
  if (s.front() == u'#') return ParseHashColor(s, CSSForm);
  if (CSSForm && s.starts_with(u"rgba(")) return ParseRGBA(s);
  // Testing for zero is enough even for black, which comes back as 0xFF000000.
  if (const std::uint32_t named = NamedColorToARGB(s)) return named;
  if (const std::uint32_t system = SystemColorToARGB(s)) {
    IsSystem = true;
    return system;
  }
  // Both names are in the system table, so these lines are reached for them when the theme
  // procedure answered 0; they then get plain white and black.
  if (s == u"window") return 0xFFFFFFFF;
  if (s == u"windowtext") return 0xFF000000;
  // The added hash makes the length cases fit bare digits, so "ff8000" reads like "#ff8000"; a
  // word with a non-hexadecimal letter ends as kBadColor.
  return ParseHashColor(u"#" + String(s), CSSForm);
}

std::uint32_t AlphaFromFraction(double a)
{
  return static_cast<std::uint32_t>(RoundHalfAway(a * 255));
}

}  // namespace

void SetThemeColorPrc(TThemeColorProc Proc)
{
  gThemeColorProc = Proc ? Proc : &DefaultThemeColor;
}

std::uint32_t ParseCSSColor(StringView s)
{
  bool isSystem;
  return ParseColor(s, true, isSystem);
}

std::uint32_t ParseCSSColorName(StringView s, bool& IsSystem)
{
  return ParseColor(s, false, IsSystem);
}

std::uint32_t NamedColorToARGB(StringView Name)
{
  TColorPair* pair;
  // The table has no alpha, so it is added here: "red" becomes 0xFFFF0000.
  return TNamedColors::Instance().TryGetValue(qvx::AsciiLower(Name), pair) ? 0xFF000000u | pair->Value : 0;
}

std::uint32_t SystemColorToARGB(StringView Name)
{
  const String key = qvx::AsciiLower(Name);
  // Binary search needs kSystemColors in code-unit order of the lower-case names; a row out of
  // place could be missed. Digits sort before letters, hence "highlight2" ahead of
  // "highlighttext".
  const auto it = std::lower_bound(std::begin(kSystemColors), std::end(kSystemColors), key,
                                   [](const TColorRow& row, const String& k) { return StringView(row.Name) < k; });
  if (it == std::end(kSystemColors) || StringView(it->Name) != key) return 0;
  return gThemeColorProc.load()(static_cast<int>(it->Value));
}

std::uint32_t ParseRGBA(StringView s)
{
  // Without an alpha component the colour is opaque.
  const auto commas = std::count(s.begin(), s.end(), u',');
  TStringParser parser{String(s)};
  // Moves just past the bracket. Without one, min picks the last index and the whole text is
  // skipped; for empty text the sum wraps to 0.
  parser.Skip(static_cast<std::ptrdiff_t>(std::min(s.find(u'('), s.size() - 1) + 1));
  parser.SkipBlanks();
  if (!(parser.Current() >= u'0' && parser.Current() <= u'9')) {
    if (commas == 0) return ParseCSSColor(parser.ReadtoChar(u')', true)) | 0xFF000000u;
    // The colour's own alpha is masked off and replaced by the second argument: "rgba(#ff0000,
    // 0.2)" gives 0x33FF0000, as 0.2 * 255 is 51.
    const std::uint32_t rgb = ParseCSSColor(parser.ReadtoChar(u',', true)) & 0x00FFFFFF;
    return rgb | AlphaFromFraction(parser.ReadNum()) << 24;
  }
  std::uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) {
    // Each round shifts the earlier components up a byte: 255, 128, 0 builds 0xFF, then 0xFF80,
    // then 0xFF8000.
    rgb = rgb * 256 + static_cast<std::uint32_t>(parser.ReadInt());
    parser.Skipto(u',');
    parser.Skip(1);
  }
  // When there are three commas, the last round of the loop has stepped over the third, so the
  // parser stands at the alpha.
  return rgb + ((commas >= 3 ? AlphaFromFraction(parser.ReadNum()) : 0xFF) << 24);
}

std::uint32_t StyledColorToARGB(qvx::TColor Color)
{
  if ((Color & 0x80000000u) == 0) return TColorToARGB(Color);
  const std::uint32_t themed = gThemeColorProc.load()(static_cast<int>(Color & 0xFF));
  // Forcing the alpha keeps the result opaque whatever alpha byte the procedure returned.
  return themed == kNoColor ? ColorToARGB(Color) : themed | 0xFF000000u;
}

String ColorToHex6(std::uint32_t Color)
{
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  String out(6, u'0');
  // Nibble i counts from the low end, so it lands at place 5 - i; the alpha byte is not reached.
  for (int i = 0; i < 6; ++i) out[static_cast<std::size_t>(5 - i)] = kHex[(Color >> (4 * i)) & 0xF];
  return out;
}

String ColorToCSSHex(std::uint32_t Color)
{
  String out = u"#" + ColorToHex6(Color);
  // Shifting leaves alpha in the low byte, whose digits are the last two of six: 0x80FF8000
  // appends "80" from "000080", the order ParseHashColor reads back.
  if ((Color >> 24) < 0xFF) out += ColorToHex6(Color >> 24).substr(4);
  return out;
}

}  // namespace html
