/*
 * Formats numbers, strings, path operators and object offsets as PDF syntax. Each writing method
 * builds its token and passes it, directly or through other methods, to Append, where the bytes
 * reach the stream. AddXRef writes nothing: it collects object offsets in a sorted table that
 * WriteTrailer later turns into the cross-reference section. The header therefore goes first, each
 * object's offset is entered before the trailer, and the trailer comes last.
 */
#include "import/pdf/htPDFWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"

namespace html {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::int64_t ClampToInt32(std::int64_t Value)
{
  return std::clamp<std::int64_t>(Value, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
}

// Decimal digits of a non-negative value, zero-padded to Digits places.
std::string Digits(std::uint64_t Value, int MinDigits)
{
  // The largest 64-bit value has 20 digits, so the buffer suffices. MinDigits is a minimum: longer
  // numbers are not cut.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, Value).ptr;
  std::string text(buffer, end);
  if (static_cast<int>(text.size()) < MinDigits) text.insert(0, static_cast<std::size_t>(MinDigits) - text.size(), '0');
  return text;
}

// Keeps the low byte of each UTF-16 unit, so U+0141 becomes 0x41, the letter A. Text beyond U+00FF
// does not survive this.
std::string LowBytes(StringView Text)
{
  std::string bytes(Text.size(), '\0');
  std::transform(Text.begin(), Text.end(), bytes.begin(), [](char16_t c) { return static_cast<char>(c & 0xFF); });
  return bytes;
}

// '#' is no delimiter in PDF but introduces an escape in names, so it has to be escaped as well.
bool IsNameDelimiter(unsigned char c)
{
  return std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

THtPDFWriter& THtPDFWriter::Append(std::string_view Bytes)
{
  FStream.WriteBytes(Bytes);
  return *this;
}

std::int64_t THtPDFWriter::Position() const
{
  return FStream.Position();
}

THtPDFWriter& THtPDFWriter::Int(std::int64_t Value)
{
  return PaddedInt(Value, 0);
}

// The sign precedes the padding and does not count as a digit: -5 with three digits gives "-005 ".
// Negating in 64 bits keeps the lowest 32-bit value from overflowing.
THtPDFWriter& THtPDFWriter::PaddedInt(std::int64_t Value, int MinDigits)
{
  const std::int64_t clamped = ClampToInt32(Value);
  std::string text = clamped < 0 ? "-" : "";
  text += Digits(static_cast<std::uint64_t>(clamped < 0 ? -clamped : clamped), MinDigits);
  text += ' ';
  return Append(text);
}

THtPDFWriter& THtPDFWriter::Float(double Value)
{
  // NaN passes through clamp unchanged, and converting it to an integer would be undefined, so it
  // is replaced first.
  if (std::isnan(Value)) Value = 0;
  constexpr double kBound = std::numeric_limits<std::int32_t>::max();
  Value = std::clamp(Value, -kBound, kBound);
  const double magnitude = std::fabs(Value);
  const double whole = std::trunc(magnitude);
  // Truncated, not rounded, in extended precision: the double 0.3 gives
  // 0.29999, as the product 29999.99… is not rounded up to 30000 first.
  auto fraction = static_cast<std::uint32_t>((static_cast<long double>(magnitude) - whole) * 100000.0L);
  std::string text = Value < 0 ? "-" : "";
  text += Digits(static_cast<std::uint64_t>(whole), 0);
  // Padding to five places keeps leading zeros: 0.0625 gives 6250, then "06250", then "0625" once
  // trailing zeros go. A zero fraction is skipped, as trimming would leave a bare point.
  if (fraction != 0) {
    std::string decimals = Digits(fraction, 5);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    text += '.';
    text += decimals;
  }
  text += ' ';
  return Append(text);
}

// Adds neither a slash, a blank nor any escaping; the caller supplies these.
THtPDFWriter& THtPDFWriter::Name(StringView Text)
{
  return Append(LowBytes(Text));
}

THtPDFWriter& THtPDFWriter::Bool(bool Value)
{
  return Append(Value ? "true " : "false ");
}

// Writes three operands without an operator, and alpha is ignored: 0xFFFF8000 gives "1 0.50196 0
// ".
THtPDFWriter& THtPDFWriter::Color(std::uint32_t ARGB)
{
  return Float(((ARGB >> 16) & 0xFF) / 255.0).Float(((ARGB >> 8) & 0xFF) / 255.0).Float((ARGB & 0xFF) / 255.0);
}

THtPDFWriter& THtPDFWriter::Moveto(double X, double Y)
{
  return Float(X).Float(Y).Append("m ");
}

THtPDFWriter& THtPDFWriter::Lineto(double X, double Y)
{
  return Float(X).Float(Y).Append("l ");
}

THtPDFWriter& THtPDFWriter::Curveto(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
  return Float(X1).Float(Y1).Float(X2).Float(Y2).Float(X3).Float(Y3).Append("c ");
}

THtPDFWriter& THtPDFWriter::Ellipse(double X, double Y, double Width, double Height)
{
  // The single-precision value of 4 (sqrt 2 - 1) / 3, as the curves were always drawn.
  constexpr double k = static_cast<double>(0.5522848f);
  // The path starts at the middle of the left edge, and each curve covers a quarter. For a 10 by
  // 10 box at the origin, ry * k is about 2.76, so the first control point is near (0, 2.24). The
  // path is closed but not painted; the caller adds that operator.
  const double rx = Width / 2, ry = Height / 2, cx = X + rx, cy = Y + ry;
  return Moveto(X, cy)
      .Curveto(X, cy - ry * k, cx - rx * k, Y, cx, Y)
      .Curveto(cx + rx * k, Y, X + Width, cy - ry * k, X + Width, cy)
      .Curveto(X + Width, cy + ry * k, cx + rx * k, Y + Height, cx, Y + Height)
      .Curveto(cx - rx * k, Y + Height, X, cy + ry * k, X, cy)
      .Append("h ");
}

THtPDFWriter& THtPDFWriter::LiteralString(StringView Text)
{
  return LiteralString(LowBytes(Text));
}

THtPDFWriter& THtPDFWriter::LiteralString(std::string_view Bytes)
{
  std::string text;
  text.reserve(Bytes.size() + 2);
  text += '(';
  for (const char c : Bytes) {
    // A PDF reader takes a bare CR in a literal string as LF, so line ends are escaped to keep
    // their bytes. Parentheses are escaped even when balanced, which saves tracking their nesting.
    switch (c) {
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '(': case ')': case '\\': text += '\\'; text += c; break;
      default: text += c;
    }
  }
  text += ')';
  return Append(text);
}

// Four digits per value, high digit first, so 0x0041 gives "<0041>", as two-byte character codes
// need.
THtPDFWriter& THtPDFWriter::HexString(std::span<const std::uint16_t> Values)
{
  std::string text;
  text.reserve(Values.size() * 4 + 2);
  text += '<';
  for (const std::uint16_t v : Values)
    for (int shift = 12; shift >= 0; shift -= 4) text += kHexDigits[(v >> shift) & 0xF];
  text += '>';
  return Append(text);
}

// Writes UTF-16 units as they are; a character outside the basic plane becomes its surrogate pair,
// eight digits.
THtPDFWriter& THtPDFWriter::HexString(StringView Text)
{
  std::vector<std::uint16_t> units(Text.begin(), Text.end());
  return HexString(std::span<const std::uint16_t>(units));
}

THtPDFWriter& THtPDFWriter::HexString(std::string_view Bytes)
{
  std::string text;
  text.reserve(Bytes.size() * 2 + 2);
  text += '<';
  for (const char c : Bytes) {
    text += kHexDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    text += kHexDigits[static_cast<unsigned char>(c) & 0xF];
  }
  text += '>';
  return Append(text);
}

// Inserting at the lower bound keeps the table sorted without duplicates, which WriteTrailer needs
// to find consecutive numbers. Entering a number again replaces its generation and offset.
THtPDFWriter& THtPDFWriter::AddXRef(std::int32_t Number, std::int32_t Generation, std::int64_t Offset)
{
  const auto place = std::lower_bound(FXRef.begin(), FXRef.end(), Number,
                                      [](const TPDFXRefEntry& e, std::int32_t n) { return e.Number < n; });
  if (place != FXRef.end() && place->Number == Number) {
    place->Generation = Generation;
    place->Offset = Offset;
  } else {
    FXRef.insert(place, {Number, Generation, Offset});
  }
  return *this;
}

THtPDFWriter& THtPDFWriter::WriteHeader()
{
  // The four bytes above 127 in the comment tell transfer tools to treat the file as binary.
  return Append("%PDF-1.4\r%\xE2\xE3\xCF\xD3\r\n");
}

THtPDFWriter& THtPDFWriter::WriteTrailer(std::int32_t CatalogNumber)
{
  // Taken before "xref" is written, because startxref must give the byte offset of that keyword.
  const std::int64_t start = Position();
  Append("xref\n");
  for (std::size_t first = 0; first < FXRef.size();) {
    // Extends the run while numbers follow on. Objects 1, 2, 3 and 7 give a section "0 4", which
    // counts the free entry, and a section "7 1".
    std::size_t end = first + 1;
    while (end < FXRef.size() && FXRef[end].Number == FXRef[end - 1].Number + 1) ++end;
    const auto length = static_cast<std::int64_t>(end - first);
    // The first run is taken to start at object 1, after the free entry 0.
    if (first == 0)
      Int(0).Int(length + 1).Append("\n0000000000 65535 f \n");
    else
      Int(FXRef[first].Number).Int(length).Append("\n");
    // PDF requires entries of exactly 20 bytes: ten digits, a blank, five digits, a blank, then
    // "n", a blank and the line end.
    for (std::size_t i = first; i < end; ++i) PaddedInt(FXRef[i].Offset, 10).PaddedInt(FXRef[i].Generation, 5).Append("n \n");
    first = end;
  }
  Append("trailer\n<</Size ").Append(Digits(FXRef.size() + 1, 0)).Append("\n/Root ");
  Int(CatalogNumber).Append("0 R>>\n");
  // Digits is used rather than Int, so the offset is neither clamped to 32 bits nor followed by a
  // blank.
  return Append("startxref\n").Append(Digits(static_cast<std::uint64_t>(start), 0)).Append("\n%%EOF");
}

// Works on UTF-8 bytes, so one character may give several escapes: "A B" becomes "A#20B", and
// U+00E9 becomes "#C3#A9". The leading slash is left to the caller.
std::string PDFEscapedName(StringView Text)
{
  std::string escaped;
  for (const char c : qvx::StringToUtf8(Text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < '!' || byte > '~' || IsNameDelimiter(byte)) {
      escaped += '#';
      escaped += kHexDigits[byte >> 4];
      escaped += kHexDigits[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace html
