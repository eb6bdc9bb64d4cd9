// Numbers through a format section: digit placeholders ("0" pads with 0,
// "?" with a blank, "#" with nothing), a blank between thousands, trailing
// commas scaling by 1,000, percent, exponents and fractions. Values are
// rounded as spreadsheets hold them: 15 significant digits, halves up.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "import/sheets/htExcelSectionText.h"

namespace html {

namespace {

using K = TFormatTokenKind;

// Denominators of "?/???" fractions have at most this many digits, which
// keeps the search for the nearest fraction (and its numbers) small.
constexpr int kMaxDenominatorDigits = 7;
// Fractions are drawn for values below this; larger ones show in General.
constexpr double kMaxFractionValue = 1e11;

String Ascii(const std::string& Text)
{
  return qvx::AsciiToString(Text.c_str());
}

// A finite, non-negative number as decimal digits: value = 0.Digits × 10^Point.
struct TDecimal {
  // Point may be negative: 0.00123 is held as Digits "123" with Point -2.
  std::string Digits;  // significant digits, no leading zeros; empty for 0
  int Point = 0;       // digits before the decimal point
};

// Goes through scientific notation with 14 decimals, which gives 15 significant digits and drops
// binary noise: 1.005, stored slightly below that, becomes "1005" with Point 1 and so rounds up to
// 1.01 at two decimals. Abs must not be negative, as the first character is taken for a digit.
TDecimal ToDecimal(double Abs)
{
  TDecimal d;
  if (Abs == 0) return d;
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, Abs, std::chars_format::scientific, 14).ptr;
  const std::string text(buffer, end);
  const std::size_t e = text.find('e');
  // Joins the digit before the point to those after it: 1234.5 prints as "1.23450000000000e+03",
  // giving "12345" once the zeros are trimmed, and Point 3 + 1 = 4.
  d.Digits = text.substr(0, 1) + text.substr(2, e - 2);
  d.Point = std::stoi(text.substr(e + 1)) + 1;
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  return d;
}

// D rounded half up to Decimals decimals: the integer digits ("" for none)
// and exactly Decimals fraction digits.
void Fixed(TDecimal D, int Decimals, std::string& Int, std::string& Frac)
{
  // The number of significant digits that survive. Below zero the value is under a tenth of the
  // last decimal and becomes 0; at exactly zero the first digit still decides, so 0.005 at two
  // decimals gives 0.01.
  const long keep = static_cast<long>(D.Point) + Decimals;
  if (keep < 0) {
    D.Digits.clear();
  } else if (keep < static_cast<long>(D.Digits.size())) {
    const bool up = D.Digits[static_cast<std::size_t>(keep)] >= '5';
    D.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      long i = keep - 1;
      // Carries through trailing nines. When all of them roll over, a new leading 1 moves the
      // point: 9.996 at two decimals goes from "999" to "1000" with Point 2, which reads as 10.00.
      for (; i >= 0 && D.Digits[static_cast<std::size_t>(i)] == '9'; --i) D.Digits[static_cast<std::size_t>(i)] = '0';
      if (i < 0) {
        D.Digits.insert(0, 1, '1');
        ++D.Point;
      } else {
        ++D.Digits[static_cast<std::size_t>(i)];
      }
    }
  }
  // Positions outside the stored digits read as 0, which supplies both the zeros after the point
  // in 0.05 and the trailing zeros of 1200.
  const auto digit = [&D](long at) {
    return at >= 0 && at < static_cast<long>(D.Digits.size()) ? D.Digits[static_cast<std::size_t>(at)] : '0';
  };
  Int.clear();
  Frac.clear();
  if (D.Digits.empty()) D.Point = 0;
  for (long i = 0; i < D.Point; ++i) Int += digit(i);
  for (long i = D.Point; i < static_cast<long>(D.Point) + Decimals; ++i) Frac += digit(i);
}

bool AllZero(const std::string& Digits)
{
  // An empty string counts as zero too, as Fixed gives no integer digits for values below 1.
  return Digits.find_first_not_of('0') == std::string::npos;
}

// Digits over placeholders, filled from the right: the leftmost takes the
// digits left over; a placeholder without a digit shows "0" for "0", a
// blank for "?" and nothing for "#". Grouping puts a blank between thousands.
std::vector<String> FillFromRight(const std::string& Digits, const std::vector<char16_t>& Places, bool Grouping)
{
  // Gives one string per placeholder, so that literals standing between placeholders can be put
  // back in their places. "1234567" over the four places of "#,##0" gives "1 234 ", "5", "6" and
  // "7". With no places the result is empty and the digits are lost, so callers that need them
  // print them separately.
  std::vector<String> slots(Places.size());
  std::size_t left = Digits.size();
  int placed = 0;
  for (std::size_t k = Places.size(); k-- > 0;) {
    String reversed;
    const auto put = [&](char c) {
      // Slots are built backwards and flipped at the end, so this blank lands to the right of the
      // digit added after it. Zeros from "0" places count towards the groups, so 5 over "0,000"
      // gives "0 005".
      if (Grouping && placed > 0 && placed % 3 == 0) reversed += u' ';
      reversed += static_cast<char16_t>(c);
      ++placed;
    };
    if (left > 0)
      put(Digits[--left]);
    else if (Places[k] == u'0')
      put('0');
    else if (Places[k] == u'?')
      reversed += u' ';
    if (k == 0)
      while (left > 0) put(Digits[--left]);
    slots[k].assign(reversed.rbegin(), reversed.rend());
  }
  return slots;
}

// Digits over placeholders from the left; a placeholder without a digit
// shows a blank for "?" and nothing otherwise.
std::vector<String> FillFromLeft(const std::string& Digits, const std::vector<char16_t>& Places)
{
  std::vector<String> slots(Places.size());
  for (std::size_t k = 0; k < Places.size(); ++k) {
    if (k < Digits.size())
      slots[k] = String(1, static_cast<char16_t>(Digits[k]));
    else if (Places[k] == u'?')
      slots[k] = u" ";
    if (k + 1 == Places.size() && Digits.size() > Places.size())
      slots[k] += Ascii(Digits.substr(Places.size()));
  }
  return slots;
}

// The nearest fraction p/q to X (0 <= X < kMaxFractionValue) with q <= MaxDen:
// X's continued fraction, its last step cut to the bound. A double's continued
// fraction has fewer than 64 steps.
void NearestFraction(double X, std::int64_t MaxDen, std::int64_t& Num, std::int64_t& Den)
{
  // p1/q1 is the latest convergent and p0/q0 the one before; these start values make the first
  // step yield floor(X)/1.
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double rest = X;
  for (int step = 0; step < 64; ++step) {
    const double a = std::floor(rest);
    // The largest term that keeps the next denominator within MaxDen. Only the first step has q1
    // at 0, and it needs no bound as its denominator is 1.
    const double limit = q1 == 0 ? 1e300 : static_cast<double>((MaxDen - q0) / q1);
    if (a > limit) {
      const auto t = static_cast<std::int64_t>(limit);
      const std::int64_t p = p0 + t * p1, q = q0 + t * q1;
      // The cut term is used only if it comes closer than the last convergent. For 0.14159265 and
      // MaxDen 99 the convergents are 0/1 and 1/7; the next term 15 is cut to (99 - 1) / 7 = 14,
      // and 14/99 beats 1/7.
      if (t > 0 && std::fabs(X - static_cast<double>(p) / static_cast<double>(q)) <
                       std::fabs(X - static_cast<double>(p1) / static_cast<double>(q1))) {
        p1 = p;
        q1 = q;
      }
      break;
    }
    const auto ai = static_cast<std::int64_t>(a);
    const std::int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    const double fraction = rest - a;
    // A remainder this small means the fraction is exact up to rounding noise; going on would
    // divide by zero or by that noise.
    if (fraction < 1e-12) break;
    rest = 1 / fraction;
  }
  Num = p1;
  Den = q1;
}

bool IsDigitPlace(const std::vector<TFormatToken>& Tokens, std::size_t At)
{
  return At < Tokens.size() && Tokens[At].Kind == K::Digit;
}

// A fraction bar: digit placeholders right before it, and placeholders or
// a written denominator right after.
bool IsFractionBar(const std::vector<TFormatToken>& Tokens, std::size_t At)
{
  // Other slashes are printed as plain characters, so this test decides whether the whole section
  // is drawn as a fraction.
  if (Tokens[At].Kind != K::Slash || At == 0 || !IsDigitPlace(Tokens, At - 1)) return false;
  if (IsDigitPlace(Tokens, At + 1)) return true;
  return At + 1 < Tokens.size() && Tokens[At + 1].Kind == K::Literal && Tokens[At + 1].Text[0] >= u'1' &&
         Tokens[At + 1].Text[0] <= u'9';
}

// Draws one section for a magnitude, with the sign passed separately. It keeps a reference to the
// section's tokens and a view of the text, so both must outlive the writer.
class TNumberWriter {
public:
  TNumberWriter(const TFormatSection& Section, StringView Text, int GeneralDecimals)
      : FTokens(Section.Tokens), FText(Text), FGeneralDecimals(GeneralDecimals)
  {
  }

  String Number(double Abs, bool Minus);
  // Bar must be an index that IsFractionBar accepted, since the code reads the tokens on both
  // sides of it without checking.
  String Fraction(std::size_t Bar, double Abs, bool Minus);

private:
  // The text of a token no placeholder logic claims.
  String Plain(const TFormatToken& Token, double Abs) const;

  const std::vector<TFormatToken>& FTokens;
  StringView FText;
  int FGeneralDecimals;
};

String TNumberWriter::Plain(const TFormatToken& Token, double Abs) const
{
  switch (Token.Kind) {
  case K::Literal: return Token.Text;
  case K::Text: return String(FText);
  // Takes the magnitude, since the caller has already put any minus in front.
  case K::General: return ExcelGeneralText(Abs, FGeneralDecimals);
  // Reached for a second exponent in the section, which prints as written because only the first
  // one is in effect.
  case K::Exponent: return Token.Text + Token.Char;
  case K::AmPm: return Token.Text;
  case K::Elapsed:
  case K::Date: return {};
  default: return String(1, Token.Char);
  }
}

String TNumberWriter::Number(double Abs, bool Minus)
{
  const std::size_t n = FTokens.size();
  // The first exponent and the first point before it split the section into integer, decimal and
  // exponent places. A point after the exponent is plain text.
  std::size_t point = n, exponent = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (FTokens[i].Kind == K::Exponent && exponent == n) exponent = i;
    if (FTokens[i].Kind == K::Point && point == n && exponent == n) point = i;
  }
  const std::size_t intEnd = std::min(point, exponent);
  std::vector<char16_t> intPlaces, fracPlaces, expPlaces;
  // Marks commas that act on the number and so are not printed themselves.
  std::vector<bool> silentComma(n, false);
  int scale = 0, percents = 0;
  bool grouping = false, general = false;
  for (std::size_t i = 0; i < n; ++i) {
    const TFormatToken& t = FTokens[i];
    if (t.Kind == K::Digit) {
      (i < intEnd ? intPlaces : i < exponent ? fracPlaces : expPlaces).push_back(t.Char);
    } else if (t.Kind == K::Percent) {
      ++percents;
    } else if (t.Kind == K::General) {
      general = true;
    } else if (t.Kind == K::Comma) {
      const bool digitAfter = i < intEnd && std::any_of(FTokens.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                        FTokens.begin() + static_cast<std::ptrdiff_t>(intEnd),
                                                        [](const TFormatToken& x) { return x.Kind == K::Digit; });
      // Looking back through silent commas lets a run of them scale repeatedly: "0,," divides by
      // 1,000 twice and shows 12000000 as "12".
      const bool afterDigit = i > 0 && (FTokens[i - 1].Kind == K::Digit || silentComma[i - 1]);
      // A comma between integer places turns grouping on for the whole integer part. One that
      // comes before the first digit place matches neither branch and prints as a comma.
      if (digitAfter && !intPlaces.empty()) {
        grouping = silentComma[i] = true;
      } else if (afterDigit && !digitAfter) {
        ++scale;
        silentComma[i] = true;
      }
    }
  }
  double v = Abs;
  // Each percent sign multiplies once, wherever it stands. The products may carry noise, as 0.07 *
  // 100 gives 7.000000000000001, which ToDecimal rounds away.
  for (int i = 0; i < percents; ++i) v *= 100;
  for (int i = 0; i < scale; ++i) v /= 1000;
  // Scaling for percent can overflow a double, as with 1e307; the unscaled value is then shown in
  // General.
  if (!std::isfinite(v)) return ExcelGeneralText(Minus ? -Abs : Abs, FGeneralDecimals);

  TDecimal d = ToDecimal(v);
  int e = 0;
  std::string intDigits, fracDigits;
  const int decimals = static_cast<int>(fracPlaces.size());
  // Zero skips this branch and keeps exponent 0, as it has no leading digit to place.
  if (exponent < n && !d.Digits.empty()) {
    const int width = std::max<int>(1, static_cast<int>(intPlaces.size()));
    // A "#" among several integer places asks for exponents in steps of their count.
    const bool engineering = width > 1 && std::find(intPlaces.begin(), intPlaces.end(), u'#') != intPlaces.end();
    const int e10 = d.Point - 1;
    // Picks the exponent that leaves the wanted number of integer digits. Under "##0.0E+0" the
    // width is 3, so 12345 has e10 = 4, gets e = 3 and shows "12.3E+3". Integer division truncates
    // towards zero, so negative exponents are rounded away from it: 0.012345 has e10 = -2 and gets
    // e = -3.
    e = engineering ? (e10 >= 0 ? e10 / width : -((-e10 + width - 1) / width)) * width : e10 - (width - 1);
    d.Point -= e;
    Fixed(d, decimals, intDigits, fracDigits);
    // Rounding up may carry into one digit more than the places hold.
    if (static_cast<int>(intDigits.size()) > width) {
      // Fixed works on a copy, so the second rounding starts from the original digits. 9.996 under
      // "0.00E+00" first gives 10.00 and then, with e raised to 1, 1.00.
      const int shift = engineering ? width : 1;
      e += shift;
      d.Point -= shift;
      Fixed(d, decimals, intDigits, fracDigits);
    }
  } else {
    Fixed(d, decimals, intDigits, fracDigits);
  }
  const bool hasPlaces = !intPlaces.empty() || !fracPlaces.empty();
  // Judged on the rounded digits, so -0.001 under "0.00" shows no minus. A section with neither
  // places nor General also counts as zero, so its text gets no minus.
  const bool zero = hasPlaces ? AllZero(intDigits) && AllZero(fracDigits) : Abs == 0 || !general;

  const std::vector<String> intSlots = FillFromRight(intDigits, intPlaces, grouping);
  // Drops trailing zeros at "#" and "?" places and stops at the first "0" place: 1.5 under "0.0##"
  // keeps one decimal. Dropped "?" places still print a blank below.
  std::size_t shownFrac = fracDigits.size();
  while (shownFrac > 0 && fracDigits[shownFrac - 1] == '0' && fracPlaces[shownFrac - 1] != u'0') --shownFrac;
  std::string expDigits = std::to_string(e < 0 ? -e : e);
  const std::vector<String> expSlots = FillFromRight(expDigits, expPlaces, false);

  // The minus goes before everything in the section, literals included, so -5 under "$0" gives
  // "-$5".
  String out = Minus && !zero ? u"-" : u"";
  std::size_t intAt = 0, fracAt = 0, expAt = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TFormatToken& t = FTokens[i];
    if (t.Kind == K::Digit) {
      if (i < intEnd) {
        out += intSlots[intAt++];
      } else if (i < exponent) {
        const std::size_t k = fracAt++;
        if (k < shownFrac) out += static_cast<char16_t>(fracDigits[k]);
        else if (t.Char == u'?') out += u' ';
      } else {
        out += expSlots[expAt++];
      }
    } else if (i == point) {
      // Without integer places the integer digits still show, before the point.
      if (intPlaces.empty()) out += Ascii(intDigits);
      // Prints even when no decimals follow, so 5 under "0.##" gives "5.".
      out += u'.';
    } else if (i == exponent) {
      out += t.Text;
      // A negative exponent shows its minus under "E+" and "E-" alike; a plus shows only under
      // "E+".
      if (e < 0) out += u'-';
      else if (t.Char == u'+') out += u'+';
      if (expPlaces.empty()) out += Ascii(expDigits);
    } else if (!(t.Kind == K::Comma && silentComma[i])) {
      out += Plain(t, Abs);
    }
  }
  return out;
}

String TNumberWriter::Fraction(std::size_t Bar, double Abs, bool Minus)
{
  const std::size_t n = FTokens.size();
  // The unbroken run of places before the bar is the numerator; any places further left hold the
  // whole number, as the "#" in "# ?/?".
  std::size_t numStart = Bar;
  while (numStart > 0 && FTokens[numStart - 1].Kind == K::Digit) --numStart;
  std::vector<char16_t> wholePlaces, numPlaces, denPlaces;
  for (std::size_t i = 0; i < numStart; ++i)
    if (FTokens[i].Kind == K::Digit) wholePlaces.push_back(FTokens[i].Char);
  for (std::size_t i = numStart; i < Bar; ++i) numPlaces.push_back(FTokens[i].Char);
  // The denominator: placeholders, or a number written out ("/8", "/100").
  std::size_t denEnd = Bar + 1;
  std::string writtenDen;
  String afterDen;
  if (FTokens[denEnd].Kind == K::Literal) {
    // A written denominator can span several tokens, because "0" is read as a placeholder: "/100"
    // arrives as the literal "1" and two "0" places.
    for (; denEnd < n && afterDen.empty(); ++denEnd) {
      const TFormatToken& t = FTokens[denEnd];
      if (t.Kind == K::Digit && t.Char == u'0') {
        writtenDen += '0';
      } else if (t.Kind == K::Literal) {
        std::size_t k = 0;
        while (k < t.Text.size() && t.Text[k] >= u'0' && t.Text[k] <= u'9') writtenDen += static_cast<char>(t.Text[k++]);
        afterDen = t.Text.substr(k);
        if (k == 0) break;
      } else {
        break;
      }
    }
    writtenDen.resize(std::min<std::size_t>(writtenDen.size(), 9));
  } else {
    for (; IsDigitPlace(FTokens, denEnd); ++denEnd) denPlaces.push_back(FTokens[denEnd].Char);
  }
  // Also leaves out the section's literals, as the General text replaces the whole result.
  if (!(Abs < kMaxFractionValue)) return ExcelGeneralText(Minus ? -Abs : Abs, FGeneralDecimals);

  double whole = 0, part = Abs;
  // Without whole places the fraction carries the full value: 2.5 shows as "5/2" under "?/?" but
  // as "2 1/2" under "# ?/?".
  if (!wholePlaces.empty()) {
    whole = std::floor(Abs);
    part = Abs - whole;
  }
  std::int64_t num = 0, den = 1;
  if (!writtenDen.empty()) {
    den = std::max<std::int64_t>(1, std::stoll(writtenDen));
    // A written denominator is kept and not reduced, so 0.3 over 8 becomes round(2.4) = 2 and
    // shows "2/8".
    num = std::llround(part * static_cast<double>(den));
  } else {
    const int digits = std::clamp(static_cast<int>(denPlaces.size()), 1, kMaxDenominatorDigits);
    std::int64_t maxDen = 1;
    for (int i = 0; i < digits; ++i) maxDen *= 10;
    // The places set the bound: two of them allow denominators up to 100 - 1 = 99.
    NearestFraction(part, maxDen - 1, num, den);
  }
  // A searched fraction can round up to 1/1, as for 2.999 under "# ?/?"; the 1 moves into the
  // whole part, which becomes 3.
  if (!wholePlaces.empty() && num >= den && writtenDen.empty()) {
    whole += 1;
    num = 0;
  }
  const bool blankFraction = !wholePlaces.empty() && num == 0;
  // A zero whole part before a fraction has no digits, so "#" shows nothing and "0" pads: 0.5
  // gives " 1/2" under "# ?/?" and "0 1/2" under "0 ?/?".
  const std::string wholeDigits =
      whole == 0 ? (num == 0 ? "0" : "") : std::to_string(static_cast<std::int64_t>(whole));
  const std::vector<String> wholeSlots = FillFromRight(wholeDigits, wholePlaces, false);
  const std::vector<String> numSlots = FillFromRight(std::to_string(num), numPlaces, false);
  // Numerators fill from the right and denominators from the left, so both sit against the bar.
  const std::vector<String> denSlots = FillFromLeft(std::to_string(den), denPlaces);

  String out = Minus && (whole != 0 || num != 0) ? u"-" : u"";
  std::size_t wholeAt = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TFormatToken& t = FTokens[i];
    if (i >= numStart && i < denEnd) {
      // An exact whole number leaves the fraction's place blank.
      if (blankFraction) {
        // One blank for each numerator place, the bar and each denominator place, so that 3 under
        // "# ?/?" is as wide as "2 1/2".
        if (i < Bar || i == Bar || i - Bar - 1 < denPlaces.size()) out += u' ';
      } else if (i < Bar) {
        out += numSlots[i - numStart];
      } else if (i == Bar) {
        out += u'/';
        if (!writtenDen.empty()) out += qvx::AsciiToString(std::to_string(den).c_str()) + afterDen;
      } else if (i - Bar - 1 < denSlots.size()) {
        out += denSlots[i - Bar - 1];
      }
    } else if (t.Kind == K::Digit) {
      out += wholeSlots[wholeAt++];
    } else {
      out += Plain(t, Abs);
    }
  }
  return out;
}

}  // namespace

String ExcelGeneralText(double Value, int Decimals)
{
  if (!std::isfinite(Value)) return u"#NUM!";
  const double abs = std::fabs(Value);
  if (abs == 0) return u"0";
  std::string intDigits, fracDigits;
  // Large values are written out in full, with zeros after the 15 significant digits, and never
  // switch to E notation.
  Fixed(ToDecimal(abs), Decimals, intDigits, fracDigits);
  while (!fracDigits.empty() && fracDigits.back() == '0') fracDigits.pop_back();
  String out = Value < 0 ? u"-" : u"";
  if (intDigits.empty() && fracDigits.empty()) {
    // Too small for the decimals: E notation rather than a 0 that hides it.
    char buffer[40];
    // Five decimals give up to six significant digits, trimmed of zeros below: 0.0000001 with 6
    // decimals prints as "1.00000e-07" and ends up as "1E-07".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, abs, std::chars_format::scientific, 5).ptr;
    std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    std::string exponent = text.substr(e + 2);
    if (exponent.size() < 2) exponent.insert(0, 1, '0');
    return out + Ascii(mantissa + "E" + text[e + 1] + exponent);
  }
  // Values below 1 have no integer digits, so the 0 before the point is added here.
  out += intDigits.empty() ? u"0" : Ascii(intDigits);
  if (!fracDigits.empty()) out += u'.' + Ascii(fracDigits);
  return out;
}

String NumberSectionText(const TFormatSection& Section, double Abs, bool Minus, StringView Text, int GeneralDecimals)
{
  // The first fraction bar found decides the layout of the whole section; later slashes are
  // ordinary text. Abs must not be negative, as Minus alone carries the sign.
  TNumberWriter writer(Section, Text, GeneralDecimals);
  for (std::size_t i = 0; i < Section.Tokens.size(); ++i)
    if (IsFractionBar(Section.Tokens, i)) return writer.Fraction(i, Abs, Minus);
  return writer.Number(Abs, Minus);
}

}  // namespace html
