#pragma once
// A cursor over a UTF-16 text with typed readers (words, parameters, lines,
// numbers): the character level under the HTML tokenizer, the XPath and colour
// readers and the CSS tokenizer. Also the small character classifications that
// text layout shares with it.
#include <cstddef>
#include <cstdint>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

// The text is owned by the cursor and ends in a terminating 0, so reading one
// unit past a scan is always safe. "Blank" means a unit of 32 or below.
class TStringParser {
public:
  TStringParser() { Init(String()); }
  explicit TStringParser(String A) { Init(std::move(A)); }
  TStringParser(const TStringParser&) = delete;
  TStringParser& operator=(const TStringParser&) = delete;

  // With it set the number readers raise EConvertError "Incorrect number"
  // instead of answering what they have.
  bool RaiseException = false;

  // Sets the text and puts the cursor at its start.
  void Init(String A);

  char16_t Current() const { return *p; }
  bool Empty() const { return p >= pend; }
  bool First() const { return p == s.data(); }
  // 0-based offset of the cursor.
  std::size_t Offset() const { return static_cast<std::size_t>(p - s.data()); }
  // Line feeds before the cursor.
  int Line() const;
  const String& Text() const { return s; }
  // The unit Offset units after the cursor (0 at and past the end).
  char16_t Peek(std::size_t Offset) const { return Offset <= static_cast<std::size_t>(pend - p) ? p[Offset] : 0; }

  // Steps one unit unless at the end; answers the unit then under the cursor.
  char16_t Next();
  // Moves n units (negative moves back, not before the start); stops at the end.
  void Skip(std::ptrdiff_t n);
  // To the next unit equal to c, or to the end.
  void Skipto(char16_t c);
  // Distance from the cursor to the next c (0 when c is under the cursor);
  // npos when there is none.
  std::size_t CharPos(char16_t c) const;
  void SkipBlanks();
  // Cuts spaces, CR and LF off the end of the text, keeping the cursor.
  void SkipEndBlanks();
  // The text at the cursor folded to lower case (A-Z) starts with s, which is
  // written in lower case.
  bool StartsWith(StringView Prefix) const;
  String Tail() const { return String(p, pend); }
  StringView Rest() const { return StringView(p, static_cast<std::size_t>(pend - p)); }
  const char16_t* PTail() const { return p; }

  // Optionally skips blanks; the first unit and then every unit up to tab, LF,
  // CR, space, "(", ")" or ",".
  String ReadWord(bool DoSkipBlanks = true);
  // Optionally skips blanks; the units up to the first c that follows some
  // other unit. With DoSkipBlanks the blanks at the end of the result are cut
  // and the cursor steps past a c that was found.
  String ReadtoChar(char16_t c, bool DoSkipBlanks = true);
  // Skips blanks; the units up to the first one in Stops (units above 255 never stop).
  String ReadtoChars(StringView Stops);
  // One piece for line breaking (see the source).
  String ReadtoWordBreak();
  // The next argument of a parenthesised list; false at ")" (stepped past) or at the end.
  bool ReadParam(String& Value);
  // The units up to CR or LF; steps past one line end (CR, LF or CR LF).
  String ReadLn();

  // Skip blanks, then one "," and the blanks after it; optional sign; digits
  // while the value is at most 214,748,363. 0 when there is no number.
  std::int32_t ReadInt();
  // As ReadInt with exactly one digit.
  std::int32_t ReadInt1();
  // As ReadInt with hexadecimal digits of either case.
  std::int64_t ReadHex();
  // Blanks, optional sign, then "0" and "1" digits.
  std::int64_t ReadBin();
  // As ReadInt (integer part up to 214,748,364), then "." and fraction digits;
  // at most seven fraction digits take effect.
  double ReadNum();
  // As ReadNum with the integer part in floating point and an optional
  // exponent ("e" or "E" directly followed by a sign or digit), applied only
  // below 38 unless RaiseException is set.
  double ReadNumEx();
  // A number as ReadNumEx without the leading comma: true with IntValue when it
  // is an integer that fits 64 bits, false with ExtValue otherwise (exponents
  // apply below 300). "1..2" reads 1.
  bool ReadIntOrFloat(std::int64_t& IntValue, double& ExtValue);

private:
  bool IsDigitAt(const char16_t* q) const { return q < pend && *q >= u'0' && *q <= u'9'; }
  void SkipLead(bool Comma);
  bool ReadSign();
  void RequireDigit() const;
  [[noreturn]] void Fail() const;
  // Fraction digits after a "." under the cursor; false when there was no ".".
  double ReadFraction();
  // An exponent under the cursor; answers the factor (1 when absent or ignored).
  double ReadExponent(int Limit);

  String s;
  const char16_t* p = nullptr;
  const char16_t* pend = nullptr;
};

// Units of the CJK ideographs: U+4E00..U+9FFF and U+F900..U+FAFF.
bool IsCJKIdeograph(char16_t c);
bool HasCJKIdeographs(StringView s);

enum THtTextRunBidi { bdLTR, bdNeutral, bdWeakLRT, bdRTL };
THtTextRunBidi GetCharBidi(char16_t c);
// U+064B..U+0653.
bool IsArabicMark(char16_t c);

}  // namespace html
