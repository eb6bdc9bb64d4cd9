#include "html/css/htMeasure.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/css/htCSSToken.h"

namespace html {

namespace {

bool IsDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

// The base of em and rem lengths without a style, and of rem on the root.
constexpr float kDefaultFontSize = 13;
constexpr float kExHeight = 11;

// Pixels per unit of the absolute units; nothing for the others.
std::optional<float> AbsoluteFactor(TMeasureUnit unit)
{
  switch (unit) {
    case muIN:
      return 96.0f;
    case muMM:
      return 96.0f / 25.4f;
    case muPt:
      return 96.0f / 72.0f;
    case muCM:
      return 96.0f / 2.54f;
    case muPC:
      return 96.0f / 6.0f;
    case muEX:
      return kExHeight;
    default:
      return std::nullopt;
  }
}

struct TLengthKeyword {
  StringView Name;
  TMeasureUnit Unit;
  float Value;
  TMeasureFlags Adds;
};

constexpr TLengthKeyword kLengthKeywords[] = {
    {u"left", muPercent, 0, {mfLeft}},
    {u"center", muPercent, 50, {mfCenter}},
    {u"right", muPercent, 100, {mfRight}},
    {u"top", muPercent, 0, {mfTop}},
    {u"bottom", muPercent, 100, {mfBottom}},
    // Border widths as CSS defines them.
    {u"thin", muPX, 1, {}},
    {u"medium", muPX, 3, {}},
    {u"thick", muPX, 5, {}},
    {u"xx-small", muPX, 9, {}},
    {u"x-small", muPX, 10, {}},
    {u"small", muPX, 14, {}},
    {u"large", muPX, 22, {}},
    {u"x-large", muPX, 24, {}},
    {u"xx-large", muPX, 26, {}},
    {u"smaller", muPercent, 80, {}},
    {u"larger", muPercent, 120, {}},
};

constexpr StringView kUnitSuffixes[] = {u"px", u"%",  u"in", u"mm",  u"pt", u"cm", u"em",  u"ex",
                                        u"pc", u"ms", u"s",  u"rem", u"vw", u"vh", u"deg", u""};

// The unit that the text after a number names; muNone for none.
TMeasureUnit UnitOfSuffix(StringView suffix)
{
  static constexpr struct {
    StringView Start;
    TMeasureUnit Unit;
  } kStarts[] = {{u"%", muPercent}, {u"px", muPX}, {u"pt", muPt}, {u"pc", muPC}, {u"in", muIN},
                 {u"mm", muMM},     {u"cm", muCM}, {u"em", muEM}, {u"ex", muEX}, {u"vw", muVW},
                 {u"vh", muVH},     {u"r", muREM}, {u"s", muS}};
  for (const auto& start : kStarts)
    if (suffix.starts_with(start.Start)) return start.Unit;
  return muNone;
}

// The exponent after "e": an optional "-" and digits, else 0; capped far beyond
// any float.
int ReadExponent(StringView run)
{
  const bool negative = run.starts_with(u'-');
  if (negative) run.remove_prefix(1);
  if (run.empty()) return 0;
  int exponent = 0;
  for (char16_t c : run) {
    if (!IsDigit(c)) return 0;
    exponent = std::min(exponent * 10 + (c - u'0'), 1000);
  }
  return negative ? -exponent : exponent;
}

int ClampToInt(std::int64_t value)
{
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Operator characters of a calc expression; 0 for an operand.
constexpr char16_t kUnaryMinus = u'~';

char16_t OperatorOf(const TCSSToken& token)
{
  if (token.Name.size() != 1) return 0;
  const char16_t c = token.Name[0];
  return StringView(u"+-*/()").find(c) != StringView::npos ? c : 0;
}

int Precedence(char16_t op)
{
  switch (op) {
    case kUnaryMinus:
      return 0;
    case u'*':
    case u'/':
      return 1;
    case u'+':
    case u'-':
      return 2;
    case u')':
      return 3;
    default:
      return -1;  // "("
  }
}

// Applies an operator to the value stack; one that lacks its operands does nothing.
void Apply(char16_t op, std::vector<float>& values)
{
  if (op == kUnaryMinus) {
    if (!values.empty()) values.back() = -values.back();
    return;
  }
  if (values.size() < 2) return;
  const float right = values.back();
  values.pop_back();
  float& left = values.back();
  switch (op) {
    case u'+':
      left += right;
      break;
    case u'-':
      left -= right;
      break;
    case u'*':
      left *= right;
      break;
    case u'/':
      if (right != 0) left /= right;
      break;
  }
}

// Applies what binds at least as tightly as op, down to an open parenthesis,
// which ")" removes.
void Reduce(char16_t op, std::vector<char16_t>& ops, std::vector<float>& values)
{
  while (!ops.empty()) {
    const char16_t top = ops.back();
    if (Precedence(op) < Precedence(top) || (op != u')' && top == u'(')) return;
    ops.pop_back();
    if (top == u'(') return;
    Apply(top, values);
  }
}

}  // namespace

void TMeasure::Init(const IMeasureStyle* style)
{
  *this = TMeasure{};
  Style = style;
}

void TMeasure::Assign(const TMeasure& source)
{
  const IMeasureStyle* style = Style;
  *this = source;
  Style = style;
}

void TMeasure::SetValue(float x)
{
  if (x == FValue) return;
  Flags.Include(mfNotAuto);
  FValue = x;
  if (x == 0)
    Flags.Include(mfZero);
  else
    Flags.Exclude(mfZero);
  Flags.Exclude(mfInitial);
  Calc = nullptr;
}

void TMeasure::SetAuto(bool value)
{
  if (value) {
    Flags.Exclude(mfNotAuto);
    Calc = nullptr;
  } else {
    Flags.Include(mfNotAuto);
  }
}

void TMeasure::SetPx(float px)
{
  SetValue(px);
  Flags.Include(mfNotAuto);
  FMUnit = muPX;
}

void TMeasure::SetPxInt(int px)
{
  SetPx(static_cast<float>(px));
}

void TMeasure::Decode(const TCSSTokenSequence& cursor)
{
  Flags = {mfNotAuto};
  Calc = nullptr;
  const TCSSToken* token = cursor.T();
  if (!token) return;
  switch (token->CType) {
    case ctNumber:  // a bare number is taken as pixels
      SetValue(token->AsFloat);
      FMUnit = muPX;
      break;
    case ctPercentage:
      SetValue(token->AsFloat);
      FMUnit = muPercent;
      break;
    case ctDimension:
      SetValue(token->AsFloat);
      FMUnit = token->MUnit;
      break;
    case ctFunction:
      Flags = {};
      if (qvx::SameTextAscii(token->Name, u"calc")) {
        Calc = cursor.Tokens();
        CalcIndex = static_cast<std::uint32_t>(cursor.Index);
        Flags.Include(mfNotAuto);
      }
      break;
    case ctIdent:
      DecodeKeyword(token->Name);
      break;
    default:
      break;
  }
}

void TMeasure::DecodeKeyword(StringView keyword)
{
  if (keyword == u"none") {
    Flags = {};
  } else if (qvx::SameTextAscii(keyword, u"auto")) {
    SetValue(0);
    SetAuto(true);
  } else if (qvx::SameTextAscii(keyword, u"inherit")) {
    Flags.Include(mfInherit);
  } else if (qvx::SameTextAscii(keyword, u"initial")) {
    Flags.Include(mfInitial);
    Flags.Exclude(mfNotAuto);
  } else if (qvx::SameTextAscii(keyword, u"normal")) {
    FValue = 0;
    FMUnit = muNone;
    Flags = {mfNotAuto, mfInitial};
  } else {
    for (const TLengthKeyword& known : kLengthKeywords)
      if (qvx::SameTextAscii(keyword, known.Name)) {
        FMUnit = known.Unit;
        SetValue(known.Value);
        Flags.Include(known.Adds);
        return;
      }
  }
}

void TMeasure::Parse(StringView text)
{
  if (text.empty()) return;
  if (text == u"auto") {
    SetValue(0);
    SetAuto(true);
    return;
  }
  if (text == u"inherit") {
    Flags.Include(mfNotAuto);
    Flags.Include(mfInherit);
    return;
  }
  Flags.Exclude(mfInherit);
  std::size_t length = 0;
  while (length < text.size() && (text[length] == u'-' || text[length] == u'.' || IsDigit(text[length]))) ++length;
  if (length == 0) return;
  FMUnit = muNone;
  const std::optional<double> number = TryFastStrToFloat(text.substr(0, length));
  if (!number) return;
  double value = *number;
  TMeasureUnit unit = muNone;
  const StringView suffix = text.substr(length);
  if (suffix.size() > 1 && suffix[0] == u'e' && (suffix[1] == u'-' || IsDigit(suffix[1]))) {
    std::size_t end = 1;
    while (end < suffix.size() && (suffix[end] == u'-' || IsDigit(suffix[end]))) ++end;
    value *= std::pow(10.0, ReadExponent(suffix.substr(1, end - 1)));
  } else {
    unit = UnitOfSuffix(suffix);
  }
  // A number beyond float is no number: the length keeps its number.
  if (!std::isfinite(static_cast<float>(value))) return;
  SetValue(static_cast<float>(value));
  FMUnit = unit;
}

void TMeasure::DecodeCalc()
{
  if (!Calc) return;
  FValue = CalcPx();
  FMUnit = muPX;
  Flags = {mfNotAuto};
}

// The operands resolve through a copy without the expression, against this
// length's style and base. A nested calc( is a parenthesis; the expression ends
// with the parenthesis that closes the function.
float TMeasure::CalcPx() const
{
  TMeasure operand;
  operand.Init(Style);
  operand.Parent = Parent;
  std::vector<float> values;
  std::vector<char16_t> ops;
  bool expectOperand = true;
  int depth = 0;
  TCSSTokenSequence cursor;
  cursor.Init(*Calc, CalcIndex + 2);
  for (; !cursor.Eof(); cursor.Next()) {
    const TCSSToken& token = *cursor.T();
    char16_t op = OperatorOf(token);
    if (token.CType == ctFunction && qvx::SameTextAscii(token.Name, u"calc")) {
      op = u'(';
      cursor.Next();  // its own "("
    }
    if (!op) {
      operand.Decode(cursor);
      values.push_back(operand.GetPx());
      expectOperand = false;
      continue;
    }
    if (expectOperand && op == u'-') {
      ops.push_back(kUnaryMinus);  // a prefix reduces nothing before it
      continue;
    }
    Reduce(op, ops, values);
    if (op == u')') {
      if (depth-- == 0) break;
      expectOperand = false;
      continue;
    }
    if (op == u'(') ++depth;
    ops.push_back(op);
    expectOperand = true;
  }
  return values.empty() ? 0 : values.back();
}

float TMeasure::GetPx() const
{
  if (GetAuto() || (Flags.Has(mfZero) && !Calc)) return 0;
  const float v = Calc ? CalcPx() : FValue;
  const TMeasureUnit unit = Calc ? muPX : FMUnit;
  if (const std::optional<float> factor = AbsoluteFactor(unit)) return v * *factor;
  switch (unit) {
    case muPX:
      return v;
    case muPercent:
      return Parent ? v * *Parent / 100 : 0;
    case muEM:
      return v * (Style ? Style->FontSizePx() : kDefaultFontSize);
    case muREM: {
      const TMeasure* root = Style ? Style->RootFontSize() : nullptr;
      return v * (root ? root->GetPx() : kDefaultFontSize);
    }
    case muVW:
      return Style ? v * Style->ViewportWidth() / 100 / Style->PixelScale() : 0;
    case muVH:
      return Style ? v * Style->ViewportHeight() / 100 / Style->PixelScale() : 0;
    default:
      return Parent ? v * *Parent : v;  // times, angles and bare numbers
  }
}

int TMeasure::GetPxInt() const
{
  if (GetAuto() || (Flags.Has(mfZero) && !Calc)) return 0;
  const float z = Style ? Style->ZoomFactor() : 1.0f;
  const float v = Calc ? CalcPx() : FValue;
  const TMeasureUnit unit = Calc ? muPX : FMUnit;
  float px;
  if (const std::optional<float> factor = AbsoluteFactor(unit)) {
    px = z * v * *factor;
  } else {
    switch (unit) {
      case muPX:
        px = z * v;
        break;
      // The base is already in device pixels.
      case muPercent:
        px = Parent ? v * *Parent / 100 : 0;
        break;
      case muEM:
        px = z * v * (Style ? Style->FontSizePx() : kDefaultFontSize);
        break;
      case muREM: {
        // The root's size in CSS pixels: the zoom is applied once, here.
        const TMeasure* root = Style ? Style->RootFontSize() : nullptr;
        px = z * v * (root ? root->GetPx() : kDefaultFontSize);
        break;
      }
      case muVW:
        px = Style ? z * v * Style->ViewportWidth() / 100 / Style->PixelScale() : 0;
        break;
      case muVH:
        px = Style ? z * v * Style->ViewportHeight() / 100 / Style->PixelScale() : 0;
        break;
      default:
        px = Parent ? v * *Parent : v;
        break;
    }
  }
  if (z == 1 && unit == muEM) return ClampToInt(std::llrint(std::clamp<double>(px, INT_MIN, INT_MAX)));
  return ClampToInt(RoundHalfAway(px));
}

String TMeasure::AsString() const
{
  if (GetAuto()) return u"auto";
  if (Flags.Has(mfZero)) return u"0";
  return FormatFloatInvariant(u"0.###", FValue) + String(kUnitSuffixes[FMUnit]);
}

}  // namespace html
