/*
 * Checks the conversions between colour names, HTML colour texts and TColor values. A TColor holds
 * red in its lowest byte (0x00BBGGRR) while HTML writes red first, so SwapRGB bridges the two
 * orders in the expectations. One word list drives the round trip over the names; smaller tables
 * pin single values and malformed input.
 */
#include <gtest/gtest.h>

#include <map>

#include "Common/xColors.h"
#include "Common/xUnicode.h"

using namespace qvx;

namespace {

// The colour names in table order, "mediumpurple" twice.
constexpr const char* kColorNames =
    "aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown "
    "burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan "
    "darkgoldenrod darkgray darkgreen darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred "
    "darksalmon darkseagreen darkslateblue darkslategray darkturquoise darkviolet deeppink deepskyblue dimgray "
    "dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green "
    "greenyellow honeydew hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon "
    "lightblue lightcoral lightcyan lightgoldenrodyellow lightgreen lightgrey lightpink lightsalmon "
    "lightseagreen lightskyblue lightslategray lightsteelblue lightyellow lime limegreen linen magenta maroon "
    "mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen mediumpurple mediumslateblue "
    "mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite "
    "navy oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred "
    "papayawhip peachpuff peru pink plum powderblue purple red rosybrown royalblue saddlebrown salmon "
    "sandybrown seagreen seashell sienna silver skyblue slateblue slategray snow springgreen steelblue tan "
    "teal thistle tomato turquoise violet wheat white whitesmoke yellow yellowgreen";

// Splits the list at single blanks and keeps order and duplicates, which the count check in the
// round-trip test relies on.
std::vector<String> ColorNames()
{
  std::vector<String> names;
  String text = AsciiToString(kColorNames);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(u' ', start);
    if (end == String::npos) end = text.size();
    names.push_back(text.substr(start, end - start));
    // After the last word this lies past the end of the text, which stops the loop.
    start = end + 1;
  }
  return names;
}

}  // namespace

TEST(Colors, SwapRGBExchangesRedAndBlueAndClearsTheHighByte)
{
  EXPECT_EQ(SwapRGB(0xAA112233), 0x00332211u);
  // Swapping twice restores a value only if its high byte was zero, as it is here.
  EXPECT_EQ(SwapRGB(SwapRGB(0x123456)), 0x123456u);
}

TEST(Colors, EveryNameConvertsBothWays)
{
  // Later entries with the value of an earlier one give the earlier name back.
  const std::map<String, String> earlierName{{u"cyan", u"aqua"}, {u"magenta", u"fuchsia"}};
  const std::vector<String> names = ColorNames();
  // Guards the list itself: a lost blank would join two names and change the count, in which
  // "mediumpurple" is included twice.
  ASSERT_EQ(names.size(), 141u);
  for (const String& name : names) {
    const TColor color = NamedColorToColor(name);
    const auto earlier = earlierName.find(name);
    // Cyan and aqua share one value, so cyan comes back as "aqua". Both sides are turned into
    // UTF-8 to make a failure message readable.
    EXPECT_EQ(StringToUtf8(ColorToHTMLColor(color)), StringToUtf8(earlier == earlierName.end() ? name : earlier->second));
    // The HTML route accepts names in any case, unlike NamedColorToColor, which wants them in
    // lower case.
    EXPECT_EQ(HTMLColorToColor(AsciiUpper(name)), color) << StringToUtf8(name);
  }
}

// The table is written as 0xRRGGBB for reading and passed through SwapRGB to compare: red is
// 0xFF0000 here but 0x0000FF as a TColor.
TEST(Colors, TableValuesIncludingTheProgramsOwn)
{
  struct TCase {
    const char16_t* Name;
    TColor RGB;  // 0xRRGGBB
  };
  for (const TCase& c : {TCase{u"blanchedalmond", 0xFFFFCD}, TCase{u"ivory", 0xFFF0F0}, TCase{u"peachpuff", 0xFFDBBD},
                         TCase{u"tomato", 0xFD6347}, TCase{u"aliceblue", 0xF0F8FF}, TCase{u"red", 0xFF0000},
                         TCase{u"mediumpurple", 0x9370DB}, TCase{u"lightgrey", 0xD3D3D3},
                         TCase{u"darkslategray", 0x2F4F4F}, TCase{u"yellowgreen", 0x9ACD32}})
    EXPECT_EQ(NamedColorToColor(c.Name), SwapRGB(c.RGB)) << StringToUtf8(c.Name);
  // Exact, lower-case names only.
  EXPECT_EQ(NamedColorToColor(u"Red"), 0u);
  // The table spells it "lightgrey". An unknown name gives 0, which is also the value of black, so
  // the result alone does not tell the two apart.
  EXPECT_EQ(NamedColorToColor(u"lightgray"), 0u);
  EXPECT_EQ(NamedColorToColor(u""), 0u);
}

// The text is read as pairs of digits after an optional "#". "#ABCDE" splits into AB, CD and E,
// giving red 0xAB, green 0xCD and blue 0x0E, so 0x0ECDAB. "#ABC" leaves nothing for blue, is then
// looked up as a name and ends as 0. A sign is no hex digit, so "#-10000" fails as well.
TEST(Colors, HTMLColorToColorReadsHexOrNames)
{
  struct TCase {
    const char16_t* Text;
    TColor Expected;  // 0x00BBGGRR
  };
  for (const TCase& c : {
           TCase{u"#FF8000", 0x0080FF},
           TCase{u"FF8000", 0x0080FF},
           TCase{u"#ff8000", 0x0080FF},
           TCase{u"#FF8000AA", 0x0080FF},  // only six digits are read
           TCase{u"#ABCDE", 0x0ECDAB},     // a last component of one digit still counts
           TCase{u"Red", 0x0000FF},
           TCase{u"#ABC", 0},              // an empty component: a (missing) name
           TCase{u"#GG0000", 0},
           TCase{u"#", 0},
           TCase{u"", 0},
           TCase{u"#-10000", 0},
       })
    EXPECT_EQ(HTMLColorToColor(c.Text), c.Expected) << StringToUtf8(c.Text);
}

TEST(Colors, ColorToHTMLColorPrefersNames)
{
  EXPECT_EQ(ColorToHTMLColor(HTMLColorToColor(u"#00FFFF")), u"aqua");
  EXPECT_EQ(ColorToHTMLColor(HTMLColorToColor(u"#FD6347")), u"tomato");
  // Tomato is 0xFD6347 in this table, so a red of FF matches no name and the hex form is written.
  EXPECT_EQ(ColorToHTMLColor(HTMLColorToColor(u"#FF6347")), u"#FF6347");
  // The lowest byte, 56, is red and comes first in the text.
  EXPECT_EQ(ColorToHTMLColor(0x00123456), u"#563412");
  EXPECT_EQ(ColorToHTMLColor(0xFF00000F), u"#0F0000");  // a high byte is no name's value
}
