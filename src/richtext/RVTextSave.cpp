/*
 * Turns strings, colors, font names, locations and picture bytes into the pieces that HTML, CSS
 * and RVF output is built from, and reads RVF pieces back. No state is kept between calls: results
 * are returned or appended to the caller's string, and the token and block readers take a
 * string_view by reference and move it past what they consumed. The two HTML text functions share
 * one loop, the path functions rest on one delimiter search, and pictures travel as plain bytes,
 * hex or length-prefixed blocks. Encoders and decoders form pairs, so a change to one side of the
 * RVF forms needs the matching change on the other.
 */
#include "richtext/RVTextSave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Common/xUnicode.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVStyle.h"
#include "richtext/RVUni.h"

namespace richtext {

// ---------------------------------------------------------------- CSS and HTML words

String GetCSSFontFamily(StringView FontName)
{
  // Names inside each list stand in single quotes, which leaves double quotes free for an HTML
  // attribute around the whole value.
  static constexpr std::pair<const char16_t*, const char16_t*> kFamilies[] = {
      {u"Arial", u"'Arial', 'Helvetica', sans-serif"},
      {u"Trebuchet MS", u"'Trebuchet MS', 'Helvetica', sans-serif"},
      {u"Times New Roman", u"'Times New Roman', 'Times', serif"},
      {u"Verdana", u"'Verdana', 'Geneva', sans-serif"},
      {u"Tahoma", u"'Tahoma', 'Geneva', sans-serif"},
      {u"MS Sans Serif", u"'MS Sans Serif', 'Geneva', sans-serif"},
      {u"Arial Black", u"'Arial Black', 'Gadget', sans-serif"},
      {u"MS Serif", u"'MS Serif', 'New York', serif"},
      {u"Book Antiqua", u"'Book Antiqua', 'Palatino', serif"},
      {u"Palatino Linotype", u"'Palatino Linotype', 'Palatino', serif"},
      {u"Georgia", u"'Georgia', serif"},
      {u"Lucida Console", u"'Lucida Console', 'Monaco', monospace"},
      {u"Courier New", u"'Courier New', 'Courier', monospace"},
      {u"Comic Sans MS", u"'Comic Sans MS', cursive"},
      {u"Impact", u"'Impact', 'Charcoal', fantasy"},
      {u"Arial Unicode MS", u"'Arial Unicode MS', 'Arial', 'Helvetica', sans-serif"}};
  for (const auto& [name, family] : kFamilies)
    if (qvx::SameTextAscii(FontName, name)) return family;
  return u"'" + String(FontName) + u"'";
}

// A charset outside the list gives an empty string, which a caller can test before writing a
// charset name.
std::string CharsetToHTMLName(int Charset)
{
  switch (Charset) {
    case 0: return "Windows-1252";
    case 128: return "shift_jis";
    case 129: return "EUC-KR";
    case 130: return "CP1361";
    case 134: return "gb2312";
    case 136: return "big5";
    case 161: return "Windows-1253";
    case 162: return "Windows-1254";
    case 163: return "Windows-1258";
    case 177: return "Windows-1255";
    case 178: return "Windows-1256";
    case 186: return "Windows-1257";
    case 204: return "Windows-1251";
    case 222: return "Windows-874";
    case 238: return "Windows-1250";
    case 255: return "ascii";
    default: return {};
  }
}

// The result is the position of the first limit that is not exceeded: 11 points passes 8 and 10,
// stops at 12 and gives 3. Anything above 24 gives 7; zero and negative sizes give 1.
int HtmlFontSizeFromPoints(int Size)
{
  static constexpr int kUpTo[] = {8, 10, 12, 14, 18, 24};
  int n = 1;
  for (int limit : kUpTo) {
    if (Size <= limit) return n;
    ++n;
  }
  return 7;
}

std::string GetCSSDirection(TRVBiDiMode BiDiMode)
{
  switch (BiDiMode) {
    case rvbdLeftToRight: return "ltr";
    case rvbdRightToLeft: return "rtl";
    default: return "inherit";
  }
}

std::string FormatOpacity(long double X)
{
  if (!std::isfinite(X)) return "0";
  // Rounds to whole hundredths first, so the rest is integer work. The clamp keeps the product
  // within long long, as llround has no defined result outside that range.
  const long long cents = std::llround(std::clamp<long double>(X, -1e15L, 1e15L) * 100);
  std::string out = std::to_string(cents / 100);
  long long frac = std::llabs(cents % 100);
  if (frac == 0) return out;
  char buf[4];
  // Two digits with a leading zero keep 0.05 apart from 0.5: 5 hundredths give "05" and stay, 50
  // give "50" and lose the final zero.
  std::snprintf(buf, sizeof buf, "%02lld", frac);
  std::string digits = buf;
  if (digits.back() == '0') digits.pop_back();
  return out + "." + digits;
}

std::string ColorToRGBA(TColor Color, int Opacity)
{
  // The lowest byte is red, then green, then blue. Color 0x0000FF at opacity 50000 becomes
  // "rgba(255,0,0,0.5)".
  const TColor rgb = ColorToRGB(Color);
  char buf[64];
  std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%s)", int(rgb & 0xFF), int((rgb >> 8) & 0xFF),
                int((rgb >> 16) & 0xFF), FormatOpacity(Opacity / 100000.0L).c_str());
  return buf;
}

std::string ColorToCSSWithOpacity(TColor Color, int Opacity)
{
  // Tested before the opacity, so clNone is "transparent" whatever opacity comes with it.
  if (Color == clNone) return "transparent";
  return Opacity == 100000 ? ColorToCSSColor(Color) : ColorToRGBA(Color, Opacity);
}

String ColorToHtmlAttrW(TColor Color, bool Quoted) { return qvx::AsciiToString(ColorToHtmlAttr(Color, Quoted)); }

std::string HtmlEntityOf(char16_t Ch)
{
  switch (Ch) {
    case u'"': return "&quot;";
    case u'&': return "&amp;";
    case u'\'': return "&apos;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case 0x00A0: return "&nbsp;";
    default: return {};
  }
}

namespace {

enum class TNonAscii { CharRefs, UTF8 };

// Walks the text one code unit at a time. prevSpace says whether the last thing written was a
// plain space that a following space would collapse into; pending gathers units for UTF-8 and is
// filled only in UTF8 mode.
std::string TextToHtml(StringView Text, const THtmlTextOptions& O, TNonAscii Mode)
{
  // With character references, HTML code still has to go through the loop, because its non-ASCII
  // characters must become references for 8-bit output.
  if (O.IsHTMLCode && Mode == TNonAscii::UTF8) return qvx::StringToUtf8(Text);
  const bool nextFromSpace = O.NextFromSpace || O.LineEnd;
  bool prevSpace = O.FromNewLine;
  std::string out;
  out.reserve(Text.size());
  String pending;  // non-ASCII text waiting for UTF-8 encoding
  auto flush = [&] {
    out += qvx::StringToUtf8(pending);
    pending.clear();
  };
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t ch = Text[i];
    const bool special = ch == u' ' || ch == u'"' || ch == u'&' || ch == u'\'' || ch == u'<' || ch == u'>' ||
                         ch == 0x00A0;
    // Units are collected rather than converted singly because the two halves of a surrogate pair
    // must reach the UTF-8 conversion together. Control characters take this path too, while the
    // character reference mode writes them as "?".
    if (!special && Mode == TNonAscii::UTF8 && (ch < 0x20 || ch >= 0x80)) {
      pending += ch;
      prevSpace = false;
      continue;
    }
    // Must come before anything is written for this character, or the collected text would land
    // after it.
    flush();
    if (special) {
      if (O.IsHTMLCode && ch < 0x80)
        out += static_cast<char>(ch);
      else if (ch == u' ') {
        const bool last = i + 1 == Text.size() && nextFromSpace;
        const bool nbsp = O.NbspForRuns && (prevSpace || last);
        out += nbsp ? "&nbsp;" : " ";
        // An &nbsp; does not collapse, so the next space may be plain again. Three spaces in
        // mid-text come out as a plain space, &nbsp; and a plain space; with FromNewLine the first
        // one is already &nbsp;.
        prevSpace = !nbsp;
        continue;
      } else if ((ch == u'"' || ch == u'\'') && !O.EscapeQuotes)
        out += static_cast<char>(ch);
      else
        out += HtmlEntityOf(ch);
    } else if (ch < 0x20) {
      out += '?';
    } else if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch >= 0xD800 && ch <= 0xDBFF) {
      // A pair that does not combine writes nothing.
      if (i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
        // Joins the halves into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, written as "&#128512;". The index then steps over the second half.
        const char32_t cp = 0x10000 + ((char32_t(ch) - 0xD800) << 10) + (char32_t(Text[i + 1]) - 0xDC00);
        out += "&#" + std::to_string(cp) + ";";
        ++i;
      }
    } else if (ch < 0xDC00 || ch > 0xDFFF) {
      out += "&#" + std::to_string(int(ch)) + ";";
    }
    prevSpace = false;
  }
  flush();
  return out;
}

}  // namespace

std::string TextToHtmlWithCharRefs(StringView Text, const THtmlTextOptions& Options)
{
  return TextToHtml(Text, Options, TNonAscii::CharRefs);
}

std::string TextToHtmlUTF8(StringView Text, const THtmlTextOptions& Options)
{
  return TextToHtml(Text, Options, TNonAscii::UTF8);
}

std::string HtmlEscapeAnsi(std::string_view Text, bool IsHTMLCode, bool NbspAtEnd, bool NbspForRuns)
{
  if (IsHTMLCode) return std::string(Text);
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char ch = Text[i];
    if (ch == '&' || ch == '<' || ch == '>')
      out += HtmlEntityOf(static_cast<char16_t>(ch));
    else if (NbspForRuns && ch == ' ' && i + 1 < Text.size() && Text[i + 1] == ' ') {
      out += "&nbsp; ";
      // Both spaces of the pair are already written, so the second must be stepped over.
      ++i;
    } else if (NbspForRuns && NbspAtEnd && ch == ' ' && i + 1 == Text.size())
      out += "&nbsp;";
    else
      out += ch == '\t' ? '?' : ch;
  }
  return out;
}

// ---------------------------------------------------------------- paths and URLs

int LastDelimiterW(StringView S, StringView Delims)
{
  const std::size_t pos = S.find_last_of(Delims);
  // Being 1-based, the result is also the length of the prefix that ends with the delimiter, and 0
  // an empty prefix. The folder functions use it directly as a substr count and GetFileNamePart as
  // a start: "C:\a\b.txt" gives 5, hence "C:\a\" and "b.txt".
  return pos == StringView::npos ? 0 : static_cast<int>(pos) + 1;
}

String GetFileExtWithDot(StringView FileName)
{
  const int dot = LastDelimiterW(FileName, u".\\:");
  // When a "\" or ":" comes after the last dot, the dot belongs to a folder: "a.b\c" has no
  // extension.
  if (dot == 0 || FileName[static_cast<std::size_t>(dot - 1)] != u'.') return String();
  return String(FileName.substr(static_cast<std::size_t>(dot - 1)));
}

String GetFileFolder(StringView FileName)
{
  return String(FileName.substr(0, static_cast<std::size_t>(LastDelimiterW(FileName, u"\\/:"))));
}

String GetFileNamePart(StringView FileName)
{
  return String(FileName.substr(static_cast<std::size_t>(LastDelimiterW(FileName, u"\\/:"))));
}

String GetPathWithoutRoot(StringView Path)
{
  // Relies on GetPathRoot returning a literal prefix of Path, since only its length is used.
  // "C:\a\b.txt" loses "C:" and is then cut to "\a\".
  const StringView rest = Path.substr(GetPathRoot(Path).size());
  return String(rest.substr(0, static_cast<std::size_t>(LastDelimiterW(rest, u":/\\"))));
}

String GetFileDrive(StringView FileName)
{
  if (FileName.size() >= 2 && FileName[1] == u':') return String(FileName.substr(0, 2));
  if (!FileName.starts_with(u"\\\\")) return String();
  // \\server\share: up to the separator after the share name.
  std::size_t end = FileName.find(u'\\', 2);
  // The first search ends the server name, the second the share name. If either finds nothing, end
  // is npos and the whole string is returned.
  if (end != StringView::npos) end = FileName.find(u'\\', end + 1);
  return String(FileName.substr(0, end));
}

String GetURLFolder(StringView Location)
{
  const StringView beforeQuery = Location.substr(0, Location.find(u'?'));
  const int pos = LastDelimiterW(beforeQuery, u"/:\\");
  return String(Location.substr(0, static_cast<std::size_t>(pos)));
}

String GetURLRoot(StringView Location)
{
  // The drive test comes first, so "C:" wins over a scheme search. For a URL the host search
  // starts after the three characters of "://"; with no separator after the host the whole
  // location is the root.
  if (Location.size() >= 2 && Location[1] == u':') return String(Location.substr(0, 2));
  const std::size_t scheme = Location.find(u"://");
  if (scheme == StringView::npos || scheme == 0) return String();
  const std::size_t hostEnd = Location.find_first_of(u"/\\?", scheme + 3);
  return String(Location.substr(0, hostEnd));
}

String GetPathRoot(StringView Path)
{
  return Path.find(u"://") != StringView::npos ? GetURLRoot(Path) : GetFileDrive(Path);
}

bool IsAbsoluteFilePath(StringView Path)
{
  return Path.size() > 1 && (Path.starts_with(u"\\\\") || Path[1] == u':');
}

String BackslashesToSlashes(StringView Location)
{
  if (IsAbsoluteFilePath(Location)) return String(Location);
  return ReplaceCharsInSet(Location, u'/', u"\\");
}

bool IsURL(StringView S)
{
  static constexpr const char16_t* kPrefixes[] = {u"http://", u"ftp://",  u"file://",   u"gopher://",
                                                  u"mailto:",  u"https://", u"news:",     u"telnet:",
                                                  u"wais:",    u"www.",     u"ftp."};
  const String lower = qvx::AsciiLower(S);
  for (const char16_t* prefix : kPrefixes)
    if (StringView(lower).starts_with(prefix)) return true;
  return false;
}

bool IsEmailAddress(StringView S)
{
  const std::size_t at = S.find(u'@');
  return at != StringView::npos && S.find(u'.', at + 1) != StringView::npos;
}

String MakeAbsoluteLocation(StringView Location, StringView BaseFolder)
{
  // "\\" and "//" have to be caught here, or the single-separator test below would put the base's
  // root in front of them.
  if (Location.starts_with(u"#") || Location.starts_with(u"\\\\") || Location.starts_with(u"//"))
    return String(Location);
  if (Location.find(u':') != StringView::npos && (IsURL(Location) || (Location.size() > 1 && Location[1] == u':')))
    return String(Location);
  if (Location.starts_with(u"\\") || Location.starts_with(u"/")) return GetPathRoot(BaseFolder) + String(Location);
  // Plain joining, so BaseFolder must end with its separator, as the results of GetFileFolder and
  // GetURLFolder do when they contain one.
  return String(BaseFolder) + String(Location);
}

// ---------------------------------------------------------------- RVF primitives

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& Out, unsigned Byte)
{
  Out += kHexDigits[(Byte >> 4) & 15];
  Out += kHexDigits[Byte & 15];
}

}  // namespace

std::string BytesToHex(std::string_view Bytes)
{
  std::string out;
  out.reserve(Bytes.size() * 2);
  for (unsigned char b : Bytes) AppendHexByte(out, b);
  return out;
}

bool HexToBytes(std::string_view Hex, std::string& Out)
{
  Out.clear();
  if (Hex.size() % 2) return false;
  Out.reserve(Hex.size() / 2);
  for (std::size_t i = 0; i < Hex.size(); i += 2) {
    const int hi = HexDigitValue(static_cast<unsigned char>(Hex[i]));
    const int lo = HexDigitValue(static_cast<unsigned char>(Hex[i + 1]));
    // Out keeps the bytes decoded so far, so a caller must go by the result and not by Out.
    if (hi < 0 || lo < 0) return false;
    Out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string UnicodeBytesToHex(StringView S) { return BytesToHex(UnicodeToRaw(S)); }

// The high byte goes first, unlike UnicodeBytesToHex: "A" is "0041" here and "4100" there.
// Hex4ToUnicode reads this order.
std::string UnicodeToHex4(StringView S)
{
  std::string out;
  out.reserve(S.size() * 4);
  for (char16_t ch : S) {
    AppendHexByte(out, ch >> 8);
    AppendHexByte(out, ch & 0xFF);
  }
  return out;
}

String UnicodeToHex4W(StringView S) { return qvx::AsciiToString(UnicodeToHex4(S)); }

bool Hex4ToUnicode(std::string_view Hex, String& Out)
{
  Out.clear();
  if (Hex.size() % 4) return false;
  Out.reserve(Hex.size() / 4);
  for (std::size_t i = 0; i < Hex.size(); i += 4) {
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int d = HexDigitValue(static_cast<unsigned char>(Hex[i + k]));
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    Out += static_cast<char16_t>(v);
  }
  return true;
}

void WriteRVFTextLine(std::string& Out, std::string_view S, bool Unicode, bool Hex)
{
  std::string line(S);
  if (Unicode) {
    // Steps by whole code units, since a single zero byte is normal in UTF-16 ("A" is 41 00).
    // Setting the low byte of a zero unit makes it 3F 00, a "?".
    for (std::size_t i = 0; i + 1 < line.size(); i += 2)
      if (line[i] == 0 && line[i + 1] == 0) line[i] = '?';
  } else {
    for (char& b : line)
      if (b == 0) b = '?';
  }
  // Hex matters only together with Unicode. In raw UTF-16 the bytes 0D 0A can be one code unit,
  // U+0A0D, so such a line ends with U+2029, whose little-endian bytes are 29 20.
  if (Unicode && Hex)
    Out += BytesToHex(line) + "\r\n";
  else if (Unicode)
    (Out += line) += "\x29\x20";
  else
    (Out += line) += "\r\n";
}

// Replaces byte for byte, so the length stays the same and a text with line breaks fits on one RVF
// line. It can run on UTF-8 because bytes of multi-byte characters are all 0x80 or above.
std::string EncodeLineBreakCodes(std::string_view S)
{
  std::string out(S);
  for (char& b : out)
    if (b == '\r')
      b = '\x01';
    else if (b == '\n')
      b = '\x02';
  return out;
}

std::string DecodeLineBreakCodes(std::string_view S)
{
  std::string out(S);
  for (char& b : out)
    if (b == '\x01')
      b = '\r';
    else if (b == '\x02')
      b = '\n';
  return out;
}

std::string EncodeRVFTextLine(StringView S) { return EncodeLineBreakCodes(qvx::StringToUtf8(S)); }

String DecodeRVFTextLine(std::string_view S, bool UTF8, TRVCodePage CodePage)
{
  // Undoes the steps of EncodeRVFTextLine in reverse order: line-break codes first, then the
  // character conversion.
  const std::string bytes = DecodeLineBreakCodes(S);
  return UTF8 ? UTF8ToUnicode(bytes) : AnsiToUnicodeCP(CodePage, bytes);
}

// The unquoted 0 stands for an empty text and stays distinct from the text "0", which is written
// with quotes. ReadQuotedToken answers false for the unquoted form.
std::string QuotedNameOrZero(StringView S)
{
  if (S.empty()) return "0";
  std::string out = "\"";
  for (char c : EncodeRVFTextLine(S)) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

void SkipOneSpace(std::string_view& P)
{
  if (!P.empty() && P.front() == ' ') P.remove_prefix(1);
}

}  // namespace

bool ReadWordToken(std::string_view& P, std::string& S)
{
  // Without a space the token runs to the end of P. Just one space is skipped after it, so two
  // spaces in a row make the next call return false with an empty S, having consumed the second
  // space.
  const std::size_t end = std::min(P.find(' '), P.size());
  S.assign(P.substr(0, end));
  P.remove_prefix(end);
  SkipOneSpace(P);
  return !S.empty();
}

// N and P change only on success, so after a failure the caller can try another kind of token at
// the same place.
bool ReadIntToken(std::string_view& P, int& N)
{
  std::size_t i = 0;
  const bool negative = !P.empty() && P.front() == '-';
  if (negative) ++i;
  long long value = 0;
  const std::size_t firstDigit = i;
  for (; i < P.size() && P[i] != ' '; ++i) {
    if (P[i] < '0' || P[i] > '9') return false;
    value = value * 10 + (P[i] - '0');
    // Checking after each digit keeps value far from overflowing long long. A negative number may
    // be one larger in magnitude, which admits -2147483648.
    if (value > std::numeric_limits<int>::max() + static_cast<long long>(negative)) return false;
  }
  if (i == firstDigit) return false;
  N = static_cast<int>(negative ? -value : value);
  P.remove_prefix(i);
  SkipOneSpace(P);
  return true;
}

bool ReadQuotedToken(std::string_view& P, std::string& S)
{
  S.clear();
  if (P.empty() || P.front() != '"') return false;
  for (std::size_t i = 1; i < P.size(); ++i) {
    if (P[i] != '"') {
      S += P[i];
      continue;
    }
    // A doubled quote is one quote of the text; a single one ends the token. From "a""b" 5 in the
    // line, S becomes a"b and P is left at 5. An unclosed token returns false with P unmoved,
    // though S is partly filled.
    if (i + 1 < P.size() && P[i + 1] == '"') {
      S += '"';
      ++i;
      continue;
    }
    P.remove_prefix(i + 1);
    SkipOneSpace(P);
    return true;
  }
  return false;
}

}  // namespace richtext

namespace richtext {

String QuoteHtmlAttrValue(StringView Value, TRVHTMLVersion Version)
{
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  const bool quoted = Value.size() >= 2 && Value.front() == u'"' && Value.back() == u'"';
  if (Version != rvhtmlvXHTML || quoted) return String(Value);
  return u"\"" + String(Value) + u"\"";
}

std::string GraphicToBytes(const TRVGraphic* Graphic) { return Graphic ? Graphic->Bytes : std::string(); }

std::string GraphicToHex(const TRVGraphic* Graphic) { return BytesToHex(GraphicToBytes(Graphic)); }

void AppendRVFInt32(std::string& Out, std::int32_t Value)
{
  // Shifting the unsigned form gives the two's complement bytes, lowest first: 258 is 02 01 00 00
  // and -1 is four FF bytes.
  const auto v = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Out += static_cast<char>(v >> (8 * i));
}

std::int32_t TakeRVFInt32(std::string_view& P)
{
  // Raised before P is touched. The loop then starts at the highest byte, so each shift makes room
  // for the next lower one.
  if (P.size() < 4) throw EVuzuDedeError(u"Invalid RVF format");
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(P[static_cast<std::size_t>(i)]);
  P.remove_prefix(4);
  return static_cast<std::int32_t>(v);
}

void WriteStreamWithSize(std::string& Out, std::string_view Source)
{
  AppendRVFInt32(Out, static_cast<std::int32_t>(static_cast<std::uint32_t>(Source.size())));
  Out.append(Source);
}

void WriteGraphicWithSize(std::string& Out, const TRVGraphic* Graphic) { WriteStreamWithSize(Out, GraphicToBytes(Graphic)); }

std::unique_ptr<TRVGraphic> CreateGraphicFromHex(std::string_view Hex)
{
  std::string bytes;
  if (!HexToBytes(Hex, bytes)) return nullptr;
  return LoadGraphicFromData(bytes);
}

std::unique_ptr<TRVGraphic> CreateGraphicWithSize(std::string_view& P)
{
  // Reads the length itself instead of calling TakeRVFInt32, since short data has to give no
  // picture rather than an exception, and P may move only once the length is known to fit.
  if (P.size() < 4) return nullptr;
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(P[static_cast<std::size_t>(i)]);
  // The subtraction cannot wrap because at least 4 bytes are present; adding 4 to size instead
  // could wrap in 32 bits.
  if (size > P.size() - 4) return nullptr;
  const std::string_view data = P.substr(4, size);
  // The block is consumed before its bytes are loaded, so P stands after it even when no picture
  // results. The data view stays valid, as only P's start moves and not the buffer.
  P.remove_prefix(4 + std::size_t{size});
  return LoadGraphicFromData(data);
}

}  // namespace richtext
