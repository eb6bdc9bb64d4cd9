#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSToken.h"
#include "html/css/htMeasure.h"

namespace html {
namespace {

struct TStubStyle : IMeasureStyle {
  float FontSize = 16;
  float Zoom = 1;
  const TMeasure* Root = nullptr;
  float Width = 800;
  float Height = 600;
  float Scale = 1;

  float FontSizePx() const override { return FontSize; }
  float ZoomFactor() const override { return Zoom; }
  const TMeasure* RootFontSize() const override { return Root; }
  float ViewportWidth() const override { return Width; }
  float ViewportHeight() const override { return Height; }
  float PixelScale() const override { return Scale; }
};

TCSSToken Number(float value)
{
  return {ctNumber, u"n", value, muNone};
}
TCSSToken Percent(float value)
{
  return {ctPercentage, u"p%", value, muPercent};
}
TCSSToken Dimension(float value, TMeasureUnit unit)
{
  return {ctDimension, u"d", value, unit};
}
TCSSToken Ident(StringView name)
{
  return {ctIdent, String(name), 0, muNone};
}
TCSSToken Function(StringView name)
{
  return {ctFunction, String(name), 0, muNone};
}
// Operators as the tokenizer gives them: "-" alone is an identifier.
TCSSToken Op(char16_t c)
{
  const TCSSTokenType type = c == u'(' ? ctOpenPar : c == u')' ? ctClosePar : c == u'-' ? ctIdent : ctDelimiter;
  return {type, String(1, c), 0, muNone};
}

void DecodeAt(TMeasure& m, const TCSSTokens& tokens, std::size_t index = 0)
{
  TCSSTokenSequence cursor;
  cursor.Init(tokens, index);
  m.Decode(cursor);
}

class MeasureTest : public ::testing::Test {
protected:
  TMeasure Bound(const float* parent = nullptr)
  {
    TMeasure m;
    m.Init(&FStyle);
    m.Parent = parent;
    return m;
  }
  TStubStyle FStyle;
};

TEST_F(MeasureTest, DecodedTokensResolveToPixels)
{
  const TMeasure root = [] {
    TMeasure m;
    m.SetPx(20);
    return m;
  }();
  FStyle.Root = &root;
  struct TCase {
    TCSSToken Token;
    TMeasureUnit Unit;
    float Px;
  };
  const TCase cases[] = {
      {Number(2), muPX, 2},  // a bare number is pixels
      {Dimension(12, muPX), muPX, 12},
      {Percent(50), muPercent, 100},
      {Dimension(1.5f, muEM), muEM, 24},
      {Dimension(1, muIN), muIN, 96},
      {Dimension(25.4f, muMM), muMM, 96},
      {Dimension(72, muPt), muPt, 96},
      {Dimension(2.54f, muCM), muCM, 96},
      {Dimension(6, muPC), muPC, 96},
      {Dimension(2, muEX), muEX, 22},
      {Dimension(2, muREM), muREM, 40},
      {Dimension(10, muVW), muVW, 80},
      {Dimension(10, muVH), muVH, 60},
      {Dimension(0.5f, muS), muS, 100},  // times and angles multiply the base
      {Dimension(2, muDeg), muDeg, 400},
      {Ident(u"thin"), muPX, 1},
      {Ident(u"medium"), muPX, 3},
      {Ident(u"thick"), muPX, 5},
      {Ident(u"Thick"), muPX, 5},
      {Ident(u"xx-small"), muPX, 9},
      {Ident(u"x-small"), muPX, 10},
      {Ident(u"small"), muPX, 14},
      {Ident(u"large"), muPX, 22},
      {Ident(u"x-large"), muPX, 24},
      {Ident(u"xx-large"), muPX, 26},
      {Ident(u"smaller"), muPercent, 160},
      {Ident(u"larger"), muPercent, 240},
      {Ident(u"center"), muPercent, 100},
      {Ident(u"right"), muPercent, 200},
      {Ident(u"bottom"), muPercent, 200},
  };
  const float base = 200;
  for (const TCase& c : cases) {
    TMeasure m = Bound(&base);
    DecodeAt(m, {c.Token});
    EXPECT_EQ(m.FMUnit, c.Unit) << qvx::StringToUtf8(c.Token.Name);
    EXPECT_FLOAT_EQ(m.GetPx(), c.Px) << qvx::StringToUtf8(c.Token.Name) << " " << c.Token.AsFloat;
    EXPECT_FALSE(m.GetAuto());
  }
}

TEST_F(MeasureTest, KeywordsSetTheirFlags)
{
  struct TCase {
    StringView Keyword;
    TMeasureFlags Flags;
  };
  const TCase cases[] = {
      {u"auto", {mfZero}},
      {u"inherit", {mfNotAuto, mfInherit}},
      {u"initial", {mfInitial}},
      {u"normal", {mfNotAuto, mfInitial}},
      {u"none", {}},
      {u"NONE", {mfNotAuto}},  // "none" is read in lower case only
      {u"left", {mfNotAuto, mfZero, mfLeft}},
      {u"top", {mfNotAuto, mfZero, mfTop}},
      {u"center", {mfNotAuto, mfCenter}},
      {u"bottom", {mfNotAuto, mfBottom}},
      {u"bogus", {mfNotAuto}},
  };
  for (const TCase& c : cases) {
    TMeasure m = Bound();
    m.SetPx(7);
    DecodeAt(m, {Ident(c.Keyword)});
    EXPECT_EQ(m.Flags, c.Flags) << qvx::StringToUtf8(c.Keyword);
  }
  TMeasure unknown = Bound();
  unknown.SetPx(7);
  DecodeAt(unknown, {Ident(u"bogus")});
  EXPECT_FLOAT_EQ(unknown.GetPx(), 7);  // the old number stays
}

TEST_F(MeasureTest, DecodeOfFunctionsAndTheEnd)
{
  TMeasure m = Bound();
  DecodeAt(m, {Function(u"rgb")});
  EXPECT_TRUE(m.GetAuto());
  EXPECT_EQ(m.Calc, nullptr);
  const TCSSTokens calc = {Function(u"CALC"), Op(u'('), Dimension(3, muPX), Op(u')')};
  DecodeAt(m, calc);
  EXPECT_EQ(m.Calc, &calc);
  EXPECT_TRUE(m.Relative());
  EXPECT_FLOAT_EQ(m.GetPx(), 3);
  m.SetPx(4);
  m.Flags.Include(mfInherit);
  DecodeAt(m, calc, calc.size());  // past the end
  EXPECT_EQ(m.Flags, TMeasureFlags{mfNotAuto});
  EXPECT_EQ(m.Calc, nullptr);
  EXPECT_FLOAT_EQ(m.GetPx(), 4);
}

TEST_F(MeasureTest, ParseReadsNumbersAndUnits)
{
  struct TCase {
    StringView Text;
    float Value;
    TMeasureUnit Unit;
  };
  const TCase cases[] = {
      {u"12.5pt", 12.5f, muPt}, {u"-4px", -4, muPX},   {u"50%", 50, muPercent}, {u"1.5em", 1.5f, muEM},
      {u"2ex", 2, muEX},        {u"1in", 1, muIN},     {u"3mm", 3, muMM},       {u"3cm", 3, muCM},
      {u"2pc", 2, muPC},        {u"3rem", 3, muREM},   {u"2s", 2, muS},         {u"5vw", 5, muVW},
      {u"5vh", 5, muVH},        {u"1e2", 100, muNone}, {u"2e-1", 0.2f, muNone}, {u"10ms", 10, muNone},
      {u"10deg", 10, muNone},   {u"7", 7, muNone},
  };
  for (const TCase& c : cases) {
    TMeasure m = Bound();
    m.Parse(c.Text);
    EXPECT_FLOAT_EQ(m.FValue, c.Value) << qvx::StringToUtf8(c.Text);
    EXPECT_EQ(m.FMUnit, c.Unit) << qvx::StringToUtf8(c.Text);
    EXPECT_FALSE(m.GetAuto()) << qvx::StringToUtf8(c.Text);
  }
}

TEST_F(MeasureTest, ParseOfTextThatIsNoNumberKeepsTheLength)
{
  for (StringView text : {u"", u"abc", u"1.2.3px", u"--", u"1e999"}) {
    TMeasure m = Bound();
    m.SetPx(8);
    m.Parse(text);
    EXPECT_FLOAT_EQ(m.FValue, 8) << qvx::StringToUtf8(text);
    EXPECT_FALSE(m.GetAuto()) << qvx::StringToUtf8(text);
  }
  TMeasure fresh = Bound();
  fresh.Parse(u"abc");
  EXPECT_TRUE(fresh.GetAuto());

  TMeasure m = Bound();
  m.SetPx(8);
  m.Parse(u"auto");
  EXPECT_TRUE(m.GetAuto());
  EXPECT_FLOAT_EQ(m.FValue, 0);
  m.Parse(u"inherit");
  EXPECT_TRUE(m.Flags.Has(mfInherit));
  EXPECT_FALSE(m.GetAuto());
  m.Parse(u"3px");
  EXPECT_FALSE(m.Flags.Has(mfInherit));
}

struct TCalcCase {
  const char* Name;
  TCSSTokens Tokens;
  float Px;
};

TEST_F(MeasureTest, CalcEvaluatesAgainstTheCurrentBases)
{
  const TCalcCase cases[] = {
      {"100% - 20px", {Function(u"calc"), Op(u'('), Percent(100), Op(u'-'), Dimension(20, muPX), Op(u')')}, 280},
      {"2 * (10px + 5px)",
       {Function(u"calc"), Op(u'('), Number(2), Op(u'*'), Op(u'('), Dimension(10, muPX), Op(u'+'), Dimension(5, muPX),
        Op(u')'), Op(u')')},
       30},
      {"10px / 0", {Function(u"calc"), Op(u'('), Dimension(10, muPX), Op(u'/'), Number(0), Op(u')')}, 10},
      {"- 10px + 30px",
       {Function(u"calc"), Op(u'('), Op(u'-'), Dimension(10, muPX), Op(u'+'), Dimension(30, muPX), Op(u')')},
       20},
      {"10px * - 2", {Function(u"calc"), Op(u'('), Dimension(10, muPX), Op(u'*'), Op(u'-'), Number(2), Op(u')')}, -20},
      {"10px - 4px - 3px",
       {Function(u"calc"), Op(u'('), Dimension(10, muPX), Op(u'-'), Dimension(4, muPX), Op(u'-'), Dimension(3, muPX),
        Op(u')')},
       3},
      {"2px + 3px * 4",
       {Function(u"calc"), Op(u'('), Dimension(2, muPX), Op(u'+'), Dimension(3, muPX), Op(u'*'), Number(4), Op(u')')},
       14},
      {"1em + 10%", {Function(u"calc"), Op(u'('), Dimension(1, muEM), Op(u'+'), Percent(10), Op(u')')}, 46},
      {"2 * calc(3px + 4px)",
       {Function(u"calc"), Op(u'('), Number(2), Op(u'*'), Function(u"calc"), Op(u'('), Dimension(3, muPX), Op(u'+'),
        Dimension(4, muPX), Op(u')'), Op(u')')},
       14},
      {"empty", {Function(u"calc"), Op(u'('), Op(u')')}, 0},
  };
  const float base = 300;
  for (const TCalcCase& c : cases) {
    TMeasure m = Bound(&base);
    DecodeAt(m, c.Tokens);
    EXPECT_FLOAT_EQ(m.GetPx(), c.Px) << c.Name;
    EXPECT_EQ(m.GetPxInt(), static_cast<int>(c.Px)) << c.Name;
  }
}

// A declaration holds more than its calc: the expression is read from its own
// function token to the parenthesis that closes it.
TEST_F(MeasureTest, CalcAmongOtherValues)
{
  const TCSSTokens tokens = {Dimension(5, muPX), Function(u"calc"),  Op(u'('), Dimension(10, muPX),
                             Op(u'+'),           Dimension(1, muPX), Op(u')'), Dimension(7, muPX)};
  TMeasure m = Bound();
  DecodeAt(m, tokens, 1);
  EXPECT_FLOAT_EQ(m.GetPx(), 11);
}

TEST_F(MeasureTest, DecodeCalcKeepsTheExpressionForLaterBases)
{
  const TCSSTokens tokens = {Function(u"calc"), Op(u'('), Percent(100), Op(u'-'), Dimension(20, muPX), Op(u')')};
  float base = 300;
  TMeasure m = Bound(&base);
  DecodeAt(m, tokens);
  m.DecodeCalc();
  EXPECT_FLOAT_EQ(m.FValue, 280);
  EXPECT_EQ(m.FMUnit, muPX);
  EXPECT_EQ(m.Calc, &tokens);
  base = 500;
  EXPECT_FLOAT_EQ(m.GetPx(), 480);
}

TEST_F(MeasureTest, DevicePixelsApplyTheZoom)
{
  FStyle.Zoom = 2;
  const float hundred = 100;
  const float sixteen = 16;
  TMeasure px = Bound();
  px.SetPx(10);
  EXPECT_EQ(px.GetPxInt(), 20);
  TMeasure percent = Bound(&hundred);
  percent.Parse(u"50%");
  EXPECT_EQ(percent.GetPxInt(), 50);  // the base is in device pixels already
  TMeasure multiplier = Bound(&sixteen);
  multiplier.Parse(u"1.5");
  EXPECT_EQ(multiplier.GetPxInt(), 24);
  TMeasure inch = Bound();
  inch.Parse(u"1in");
  EXPECT_EQ(inch.GetPxInt(), 192);
  FStyle.FontSize = 13;
  TMeasure em = Bound();
  em.Parse(u"0.25em");  // 6.5 rounds away from zero
  EXPECT_EQ(em.GetPxInt(), 7);
}

TEST_F(MeasureTest, RoundingAtZoomOne)
{
  FStyle.FontSize = 13;
  struct TCase {
    StringView Text;
    int Px;
  };
  const TCase cases[] = {{u"0.5em", 6}, {u"1.5em", 20}, {u"6.5px", 7}, {u"-6.5px", -7}, {u"2.5px", 3}};
  for (const TCase& c : cases) {
    TMeasure m = Bound();
    m.Parse(c.Text);
    EXPECT_EQ(m.GetPxInt(), c.Px) << qvx::StringToUtf8(c.Text);
  }
}

TEST_F(MeasureTest, RemTakesTheRootSizeOnce)
{
  TMeasure rem = Bound();
  rem.Parse(u"2rem");
  EXPECT_FLOAT_EQ(rem.GetPx(), 26);  // an element without parent: 13 px
  TMeasure root = Bound();           // the root shares the zoom
  root.SetPx(20);
  FStyle.Root = &root;
  FStyle.Zoom = 2;
  EXPECT_FLOAT_EQ(rem.GetPx(), 40);
  EXPECT_EQ(rem.GetPxInt(), 80);
}

TEST_F(MeasureTest, ViewportUnitsDivideByThePixelScale)
{
  FStyle.Scale = 2;
  TMeasure vw = Bound();
  vw.Parse(u"50vw");
  EXPECT_FLOAT_EQ(vw.GetPx(), 200);
  TMeasure vh = Bound();
  vh.Parse(u"50vh");
  EXPECT_FLOAT_EQ(vh.GetPx(), 150);
}

TEST_F(MeasureTest, NothingToResolveAgainstGivesZero)
{
  TMeasure percent = Bound();
  percent.Parse(u"50%");
  EXPECT_FLOAT_EQ(percent.GetPx(), 0);
  EXPECT_EQ(percent.GetPxInt(), 0);
  TMeasure automatic = Bound();
  EXPECT_TRUE(automatic.GetAuto());
  EXPECT_TRUE(automatic.Relative());
  EXPECT_FLOAT_EQ(automatic.GetPx(), 0);
  TMeasure unbound;
  unbound.Parse(u"2em");
  EXPECT_FLOAT_EQ(unbound.GetPx(), 26);
  unbound.Parse(u"2vw");
  EXPECT_FLOAT_EQ(unbound.GetPx(), 0);
}

TEST_F(MeasureTest, SetValueOfTheSameNumberKeepsTheFlags)
{
  TMeasure m = Bound();
  m.SetPx(5);
  m.Flags.Include(mfInitial);
  m.SetValue(5);
  EXPECT_TRUE(m.Flags.Has(mfInitial));
  m.SetValue(0);
  EXPECT_EQ(m.Flags, (TMeasureFlags{mfNotAuto, mfZero}));
  m.SetValue(2);
  EXPECT_FALSE(m.Flags.Has(mfZero));
  m.SetAuto(true);
  EXPECT_TRUE(m.GetAuto());
  m.SetAuto(false);
  EXPECT_FLOAT_EQ(m.GetPx(), 2);
}

TEST_F(MeasureTest, AssignKeepsTheStyle)
{
  TStubStyle other;
  other.FontSize = 10;
  TMeasure source;
  source.Init(&other);
  source.Parse(u"2em");
  TMeasure m = Bound();
  m.Assign(source);
  EXPECT_EQ(m.Style, &FStyle);
  EXPECT_FLOAT_EQ(m.GetPx(), 32);
}

TEST_F(MeasureTest, AsStringWritesCSS)
{
  struct TCase {
    StringView Text;
    StringView Written;
  };
  const TCase cases[] = {{u"1.25em", u"1.25em"}, {u"12px", u"12px"},         {u"50%", u"50%"},
                         {u"1.5", u"1.5"},       {u"0.33333pt", u"0.333pt"}, {u"2s", u"2s"},
                         {u"3rem", u"3rem"},     {u"-4vh", u"-4vh"},         {u"auto", u"auto"}};
  for (const TCase& c : cases) {
    TMeasure m = Bound();
    m.Parse(c.Text);
    EXPECT_EQ(m.AsString(), c.Written) << qvx::StringToUtf8(c.Text);
  }
  TMeasure zero = Bound();
  zero.SetPx(3);
  zero.SetPx(0);
  EXPECT_EQ(zero.AsString(), u"0");
}

}  // namespace
}  // namespace html
