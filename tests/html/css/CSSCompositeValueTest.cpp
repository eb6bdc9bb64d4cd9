/*
 * Runs CSS text through the real parser and hands the resulting tokens to the readers of
 * backgrounds, transforms and shadows. TValue wraps a declaration in a rule and keeps the parsed
 * section; its Cursor method gives a token sequence that the Parse functions consume.
 * ParseBackground, ParseTransform and Shadow bundle these steps for a single value. The tests then
 * compare the filled fields, with attention to defaults, keyword order, early ends and what a
 * second Parse or an Assign leaves in place.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSBackground.h"
#include "html/css/htCSSParser.h"
#include "html/css/htCSSToken.h"
#include "html/css/htCSSTransform.h"

namespace html {
namespace {

// The value tokens of "name: value" as the parser leaves them.
class TValue {
public:
  // The declaration is put inside a rule because ParseRule reads a whole one. The checks are
  // EXPECT since a constructor cannot use the returning ASSERT forms; Cursor relies on Values not
  // being empty.
  explicit TValue(StringView declaration)
  {
    TCSSParser parser{u"a{" + String(declaration) + u"}"};
    EXPECT_TRUE(parser.ParseRule());
    FRule = parser.TakeSection();
    EXPECT_FALSE(FRule->Values.empty());
  }
  // Starts a new cursor on the first declaration's tokens, so one value can be read several times.
  TCSSTokenSequence Cursor() const
  {
    TCSSTokenSequence cursor;
    cursor.Init(FRule->Values.front().Tokens);
    return cursor;
  }

private:
  // Keeps the section, and with it the token list, after the constructor's local parser is gone.
  std::unique_ptr<TCSSSection> FRule;
};

// Parses into a fresh object, so fields the value does not mention show their defaults. Tests on
// repeated parsing build their own object instead.
TElementBackground ParseBackground(StringView value)
{
  TValue v(u"background: " + String(value));
  TCSSTokenSequence cursor = v.Cursor();
  TElementBackground background;
  background.Parse(cursor);
  return background;
}

TEST(CSSBackgroundTest, TheShorthandSetsImageRepeatAndPosition)
{
  const TElementBackground b = ParseBackground(u"url(a.png) no-repeat right top");
  EXPECT_EQ(b.ImageURL, u"a.png");
  EXPECT_EQ(b.Repeat, brNoRepeat);
  EXPECT_EQ(b.PositionX.FMUnit, muPercent);
  EXPECT_EQ(b.PositionX.FValue, 100);
  EXPECT_EQ(b.PositionY.FMUnit, muPercent);
  EXPECT_EQ(b.PositionY.FValue, 0);
  // An explicit "top" must be distinguishable from a position never given, since both could read
  // as 0.
  EXPECT_FALSE(b.PositionY.GetAuto());
}

TEST(CSSBackgroundTest, KeywordsAndPlainNumbersFillTheirFields)
{
  // The first plain number goes to X and the second to Y, wherever the keywords stand. X is
  // rounded, 12.6 to 13.
  const TElementBackground b = ParseBackground(u"#fff url(x.png) repeat-y fixed content-box cover 12.6 7px");
  EXPECT_EQ(b.Repeat, brRepeatY);
  EXPECT_EQ(b.Attachment, baFixed);
  EXPECT_EQ(b.Origin, boContentBox);
  EXPECT_EQ(b.SizeKind, bsCover);
  EXPECT_EQ(b.PositionX.FMUnit, muPX);
  EXPECT_EQ(b.PositionX.FValue, 13);  // whole pixels
  EXPECT_EQ(b.PositionY.FValue, 7);
  // "middle" concerns the vertical axis alone, so X remains auto.
  const TElementBackground middle = ParseBackground(u"url(x.png) middle");
  EXPECT_EQ(middle.PositionY.FValue, 50);
  EXPECT_TRUE(middle.PositionX.GetAuto());
}

TEST(CSSBackgroundTest, DataURLsStayAsWrittenOthersAreDecoded)
{
  // The escape %20 has to survive inside the data URL, while in the ordinary URL it becomes a
  // space.
  EXPECT_EQ(ParseBackground(u"url(data:image/png;base64,AA%20B)").ImageURL, u"data:image/png;base64,AA%20B");
  EXPECT_EQ(ParseBackground(u"url(my%20picture.png)").ImageURL, u"my picture.png");
}

TEST(CSSBackgroundTest, NoneAndVendorFormsLeaveNoImage)
{
  TValue image(u"background: url(a.png)");
  TValue none(u"background: none url(b.png)");
  TValue vendor(u"background: -webkit-gradient(linear) url(c.png)");
  TElementBackground b;
  TCSSTokenSequence cursor = image.Cursor();
  b.Parse(cursor);
  // A vendor form leaves the earlier image alone: neither is a.png cleared nor is c.png behind the
  // form picked up.
  cursor = vendor.Cursor();
  b.Parse(cursor);
  EXPECT_EQ(b.ImageURL, u"a.png");
  // "none" does clear the earlier image, and the URL written after it is not read.
  cursor = none.Cursor();
  b.Parse(cursor);
  EXPECT_EQ(b.ImageURL, u"");
}

// An expected gradient stop: its position in percent and its colour as alpha, red, green and blue
// bytes from high to low.
struct TStopCase {
  float Percent;
  std::uint32_t Color;
};

// The size check comes first because the loop indexes Stops by the expected list. A failing ASSERT
// leaves this helper but not the calling test.
void ExpectStops(const TGradient& g, std::initializer_list<TStopCase> stops)
{
  ASSERT_EQ(g.Stops.size(), stops.size());
  std::size_t i = 0;
  for (const TStopCase& c : stops) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g.Stops[i].Position.FMUnit, muPercent);
    EXPECT_FLOAT_EQ(g.Stops[i].Position.FValue, c.Percent);
    EXPECT_EQ(g.Stops[i].Color, c.Color);
    ++i;
  }
}

TEST(CSSBackgroundTest, LinearGradientsReadDirectionAngleAndStops)
{
  struct TCase {
    StringView Value;
    float Angle;
  };
  // An angle of 0 points up and positive angles turn clockwise: "to right" is 90 and "to top left"
  // is -45. Without a direction the gradient runs downwards, 180.
  static constexpr TCase kAngles[] = {
      {u"linear-gradient(to right, red, blue)", 90},
      {u"linear-gradient(top, red, blue)", 180},  // the old form names the start
      {u"linear-gradient(to top, red, blue)", 0},
      {u"linear-gradient(to top left, red, blue)", -45},
      {u"linear-gradient(to bottom right, red, blue)", 135},
      {u"linear-gradient(top left, red, blue)", -135},
      {u"linear-gradient(30deg, red, blue)", 30},
      {u"linear-gradient(red, blue)", 180},
  };
  for (const TCase& c : kAngles) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Value));
    const TElementBackground b = ParseBackground(c.Value);
    EXPECT_EQ(b.Gradient.Kind, gkLinear);
    EXPECT_FLOAT_EQ(b.Gradient.Angle, c.Angle);
    // Stops written without positions are filled in at the ends, here 0 and 100.
    ExpectStops(b.Gradient, {{0, 0xFFFF0000}, {100, 0xFF0000FF}});
  }
  // The written 30 % stays, while the outer stops still receive 0 and 100. A sole stop, as in the
  // next case, gets 0.
  ExpectStops(ParseBackground(u"linear-gradient(45deg, red, white 30%, blue)").Gradient,
              {{0, 0xFFFF0000}, {30, 0xFFFFFFFF}, {100, 0xFF0000FF}});
  ExpectStops(ParseBackground(u"linear-gradient(red)").Gradient, {{0, 0xFFFF0000}});
}

TEST(CSSBackgroundTest, AStopColourThatDoesNotReadEndsTheGradient)
{
  const TElementBackground b = ParseBackground(u"linear-gradient(red, nonsense, blue) url(x.png)");
  // Reading breaks off at "nonsense", before positions are filled in. So the one stop is still
  // auto, unlike the lone stop of a complete gradient, and the URL behind the gradient is not
  // reached.
  ASSERT_EQ(b.Gradient.Stops.size(), 1u);
  EXPECT_TRUE(b.Gradient.Stops[0].Position.GetAuto());
  EXPECT_EQ(b.ImageURL, u"");
}

TEST(CSSBackgroundTest, RadialGradientsReadTheirCentre)
{
  const TElementBackground at = ParseBackground(u"radial-gradient(circle at 20% 80%, red, blue)");
  EXPECT_EQ(at.Gradient.Kind, gkRadial);
  EXPECT_EQ(at.Gradient.CenterX.FValue, 20);
  EXPECT_EQ(at.Gradient.CenterY.FValue, 80);
  ExpectStops(at.Gradient, {{0, 0xFFFF0000}, {100, 0xFF0000FF}});
  // Everything before the first comma is shape and centre.
  const TElementBackground plain = ParseBackground(u"radial-gradient(red, blue)");
  EXPECT_EQ(plain.Gradient.CenterX.FValue, 50);
  EXPECT_EQ(plain.Gradient.CenterY.FValue, 50);
  // "red" stands before the first comma and is consumed there, which leaves blue as the sole stop,
  // at 0. The centre falls back to 50 % on both axes.
  ExpectStops(plain.Gradient, {{0, 0xFF0000FF}});
}

// A value cut after "at" stops at its last token: the tokens sit in an array
// of exactly their size, so that the address sanitizer sees any read past it.
TEST(CSSBackgroundTest, CutRadialGradientReadsNothingPastItsTokens)
{
  // The values end after "at", after one coordinate, or right after the parenthesis, so each cut
  // hits a different read. The rule parser has to accept the unclosed parenthesis too, as TValue
  // expects ParseRule to succeed.
  for (const StringView value : {StringView(u"radial-gradient(red at"), StringView(u"radial-gradient(at"),
                                 StringView(u"radial-gradient(circle at 10%"), StringView(u"radial-gradient(")}) {
    TValue v(u"background: " + String(value));
    TCSSTokenSequence read = v.Cursor();
    // Copying the range makes a list without the spare room the parser's own list may have, which
    // could hide an overrun.
    const TCSSTokens exact(read.Tokens()->begin(), read.Tokens()->end());
    TCSSTokenSequence cursor;
    cursor.Init(exact);
    TElementBackground background;
    background.Parse(cursor);
    // The kind has to be set even when no argument follows the parenthesis.
    EXPECT_EQ(background.Gradient.Kind, gkRadial) << qvx::StringToUtf8(value);
  }
}

TEST(CSSBackgroundTest, ClearAndAssignLeaveThePaintersAddress)
{
  TElementBackground source = ParseBackground(u"url(a.png) linear-gradient(red, blue) no-repeat 5px 6px");
  source.LoadedURL = u"loaded";
  source.BaseURL = u"http://x/";
  TElementBackground copy;
  // Given its own value beforehand, to show that Assign does not overwrite LoadedURL although it
  // copies BaseURL.
  copy.LoadedURL = u"mine";
  copy.Assign(source);
  EXPECT_EQ(copy.ImageURL, u"a.png");
  EXPECT_EQ(copy.LoadedURL, u"mine");
  EXPECT_EQ(copy.BaseURL, u"http://x/");
  EXPECT_EQ(copy.Repeat, brNoRepeat);
  EXPECT_EQ(copy.PositionY.FValue, 6);
  EXPECT_EQ(copy.Gradient.Stops.size(), 2u);
  // Clear goes further than Assign here and empties LoadedURL as well.
  copy.Clear();
  EXPECT_EQ(copy.ImageURL, u"");
  EXPECT_EQ(copy.LoadedURL, u"");
  EXPECT_TRUE(copy.Gradient.Stops.empty());
  EXPECT_EQ(copy.Repeat, brNoRepeat);
}

// Works on a fresh transform, so Items holds just what the value produced, one entry per function
// in written order.
TTransform ParseTransform(StringView value)
{
  TValue v(u"transform: " + String(value));
  TCSSTokenSequence cursor = v.Cursor();
  TTransform t;
  t.Parse(cursor);
  return t;
}

TEST(CSSTransformTest, SingleArgumentsOfTranslateAndScaleAreCompleted)
{
  TTransform t = ParseTransform(u"translate(10px) scale(2) rotate(45deg)");
  ASSERT_EQ(t.Items.size(), 3u);
  // A missing second argument is completed differently: translate(10px) moves by 0 vertically,
  // whereas scale(2) scales both axes by 2.
  EXPECT_EQ(t.GetTranslateX(0, false)->GetPx(), 10);
  EXPECT_EQ(t.GetTranslateY(0, false)->GetPx(), 0);
  EXPECT_EQ(t.GetScaleX(false)->FValue, 2);
  EXPECT_EQ(t.GetScaleY(false)->FValue, 2);
  EXPECT_EQ(t.Items[2].Kind, ttRotate);
  EXPECT_EQ(t.GetRotate(false)->FValue, 45);
  EXPECT_EQ(t.GetRotate(false)->FMUnit, muDeg);
  // Passing false means look up without creating, so an absent item is answered with null. A plain
  // rotate does not count as a rotation around X.
  EXPECT_EQ(t.GetRotateX(false), nullptr);
}

TEST(CSSTransformTest, TranslationsTakeTheBorderBoxAsBase)
{
  TTransform t = ParseTransform(u"translateX(50%) translateY(-25%) matrix(1, 0, 0, 1, 0, 0)");
  ASSERT_EQ(t.Items.size(), 3u);
  EXPECT_EQ(t.Items[2].Args.size(), 6u);
  // The first argument is the length that percentages refer to: 50 % of 200 is 100, and below, -25
  // % of 40 is -10.
  EXPECT_EQ(t.GetTranslateX(200, false)->GetPx(), 100);
  EXPECT_EQ(t.GetTranslateY(40, false)->GetPx(), -10);
}

TEST(CSSTransformTest, MissingItemsAreCreatedOnRequest)
{
  TTransform t = ParseTransform(u"none");
  EXPECT_TRUE(t.Items.empty());
  EXPECT_EQ(t.GetScaleX(false), nullptr);
  // With true, a missing item is appended with a neutral value: 1 for scaling, 0 for translation
  // and rotation. The earlier call with false added nothing, so three items exist at the end, in
  // order of request.
  EXPECT_EQ(t.GetScaleX(true)->FValue, 1);
  EXPECT_EQ(t.GetTranslateY(10, true)->GetPx(), 0);
  EXPECT_EQ(t.GetRotate(true)->FValue, 0);
  ASSERT_EQ(t.Items.size(), 3u);
  EXPECT_EQ(t.Items[0].Kind, ttScaleX);
  EXPECT_EQ(t.Items[1].Kind, ttTranslateY);
}

TEST(CSSTransformTest, AVerticalKeywordFirstNamesTheVerticalOrigin)
{
  struct TCase {
    StringView Value;
    float X, Y;
  };
  // In "right 10%" the horizontal word comes first and the number after it is the vertical
  // position, giving 100 and 10.
  static constexpr TCase kCases[] = {
      {u"top left", 0, 0}, {u"bottom right", 100, 100}, {u"right 10%", 100, 10}, {u"25%", 25, 0}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Value));
    TValue v(u"transform-origin: " + String(c.Value));
    TCSSTokenSequence cursor = v.Cursor();
    TTransform t;
    t.Clear();
    t.ParseOrigin(cursor);
    EXPECT_EQ(t.OriginX.FValue, c.X);
    EXPECT_EQ(t.OriginY.FValue, c.Y);
  }
}

// Property name and parse function are chosen by the same flag, so a value is always read by the
// function for its property.
TElementShadow Shadow(StringView value, bool box = true)
{
  TValue v((box ? u"box-shadow: " : u"text-shadow: ") + String(value));
  TCSSTokenSequence cursor = v.Cursor();
  TElementShadow shadow;
  (box ? ParseBoxShadow : ParseTextShadow)(cursor, shadow);
  return shadow;
}

TEST(CSSShadowTest, AColourAfterTheOffsetsIsTheColourNotTheBlur)
{
  const TElementShadow s = Shadow(u"2px 2px red");
  EXPECT_EQ(s.Color, 0xFFFF0000u);
  EXPECT_EQ(s.OffsetX.GetPx(), 2);
  // The third place may hold a blur or already the colour; here it is the colour, so Blur must
  // remain 0.
  EXPECT_EQ(s.Blur.GetPx(), 0);
  EXPECT_FALSE(ShadowIsEmpty(s));
}

TEST(CSSShadowTest, BoxShadowsReadBlurSpreadAndInset)
{
  // The offsets and, further down, the spread are zeros without a unit, which must still count as
  // lengths. The short #888 doubles its digits to 888888 and gets full alpha.
  const TElementShadow full = Shadow(u"0 0 5px #888");
  EXPECT_EQ(full.Blur.GetPx(), 5);
  EXPECT_EQ(full.Color, 0xFF888888u);
  EXPECT_FALSE(full.Inset);
  EXPECT_FALSE(ShadowIsEmpty(full));
  const TElementShadow inset = Shadow(u"inset 0 0 4px blue");
  EXPECT_TRUE(inset.Inset);
  EXPECT_EQ(inset.Color, 0xFF0000FFu);
  EXPECT_EQ(Shadow(u"1px 1px 3px 2px green").Color, 0xFF008000u);
  EXPECT_EQ(Shadow(u"0 0 5px 0 red").Color, 0xFFFF0000u);
  // Four lengths without a colour give an empty shadow. So do "none" and a lone offset.
  EXPECT_TRUE(ShadowIsEmpty(Shadow(u"1px 1px 3px 2px")));  // ends right after the spread
  EXPECT_TRUE(ShadowIsEmpty(Shadow(u"none")));
  EXPECT_TRUE(ShadowIsEmpty(Shadow(u"2px")));
}

TEST(CSSShadowTest, TextShadowsTakeTheColourFirstOrLast)
{
  const TElementShadow first = Shadow(u"red 1px 2px 3px", false);
  EXPECT_EQ(first.Color, 0xFFFF0000u);
  EXPECT_EQ(first.OffsetY.GetPx(), 2);
  EXPECT_EQ(first.Blur.GetPx(), 3);
  EXPECT_FALSE(ShadowIsEmpty(first));
  EXPECT_EQ(Shadow(u"1px 1px blue", false).Color, 0xFF0000FFu);
  EXPECT_FALSE(ShadowIsEmpty(Shadow(u"1px 1px blue", false)));
  // A colour by itself, with no offsets, does not make a shadow.
  EXPECT_TRUE(ShadowIsEmpty(Shadow(u"red", false)));
}

}  // namespace
}  // namespace html
