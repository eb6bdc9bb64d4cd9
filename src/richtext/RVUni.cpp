/*
 * Converts text between byte strings and UTF-16, and supplies the search, quoting, number and case
 * routines that work on either form. Code page numbers go through RealCodePage before a
 * conversion, so the special values 0, 1 and 2 can be passed anywhere a page is expected. Byte and
 * wide variants mostly share one template. Positions in the search and quoting functions count
 * from 1 with 0 for not found, while the character stepping functions use indexes from 0. Case
 * work on wide text goes through ICU; the byte versions handle ASCII alone.
 */
#include "richtext/RVUni.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xFormatSettings.h"
#include "Common/xStreams.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace richtext {

// Turns the three special values into real page numbers and passes others through unchanged, so a
// number that is already real may safely be resolved again.
int RealCodePage(TRVCodePage CodePage)
{
  switch (CodePage) {
    case 0: return qvx::FallbackCodePage();
    case 1: return 437;
    case 2: return 10000;
    default: return CodePage;
  }
}

// Tells whether the system page uses more than one byte for some characters; the list holds the
// East Asian pages and UTF-8 (65001).
bool IsMultiByteSystemCodePage()
{
  switch (qvx::FallbackCodePage()) {
    case 932: case 936: case 949: case 950: case 1361: case 54936: case 65001: return true;
    default: return false;
  }
}

// The result may be one of the special values and is meant for RealCodePage: charset 77 gives 2,
// which resolves to 10000, and 255 gives 1, which resolves to 437. Unknown charsets fall back to
// 0, the system page.
TRVCodePage FontCharsetToCodePage(int Charset)
{
  switch (Charset) {
    case 0: return 1252;
    case 1: return 0;
    case 2: return IsMultiByteSystemCodePage() ? 1252 : 0;  // single-byte systems keep the symbol codes
    case 77: return 2;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 1252;
    case 255: return 1;
    default: return 0;
  }
}

// Returns a Windows language identifier in decimal: 1041 is 0x0411. The charsets listed with 0
// name no single language, and unknown ones give 1024.
int FontCharsetToLanguage(int Charset)
{
  switch (Charset) {
    case 128: return 1041;
    case 129: return 1042;
    case 130: return 2066;
    case 134: return 2052;
    case 136: return 1028;
    case 161: return 1032;
    case 162: return 1055;
    case 163: return 1066;
    case 177: return 1037;
    case 204: return 1049;
    case 222: return 1054;
    case 0: case 1: case 178: case 186: case 238: return 0;
    default: return 1024;
  }
}

String AnsiToUnicodeCP(TRVCodePage CodePage, std::string_view Text)
{
  return qvx::DecodeText(Text, RealCodePage(CodePage));
}

std::string UnicodeToAnsiCP(TRVCodePage CodePage, StringView Text)
{
  return qvx::EncodeText(Text, RealCodePage(CodePage));
}

std::string AnsiToUTF8CP(TRVCodePage CodePage, std::string_view Text)
{
  return qvx::StringToUtf8(AnsiToUnicodeCP(CodePage, Text));
}

// Reads the bytes as UTF-16 with the low byte first, whatever the machine's own order. An odd
// number of bytes cannot form whole units and raises an error.
String RawToUnicode(std::string_view Bytes)
{
  if (Bytes.size() % 2 != 0) throw EVuzuDedeError(u"Can't perform Unicode operation");
  String s(Bytes.size() / 2, u'\0');
  // The casts to unsigned char prevent sign extension, which would fill the high byte with ones
  // for a low byte of 0x80 or more. Bytes 41 04 give 0x0441.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * i]) | (static_cast<unsigned char>(Bytes[2 * i + 1]) << 8));
  return s;
}

// The inverse of RawToUnicode: low byte first, no byte order mark added.
std::string UnicodeToRaw(StringView Text)
{
  std::string out;
  out.reserve(Text.size() * 2);
  for (char16_t c : Text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Keeps the low byte of each unit without consulting a code page, so 0x0441 becomes 0x41. Only
// units below 0x100 survive a return trip through WidenAnsi.
std::string TruncateToAnsi(StringView Text)
{
  std::string out(Text.size(), '\0');
  std::transform(Text.begin(), Text.end(), out.begin(), [](char16_t c) { return static_cast<char>(c & 0xFF); });
  return out;
}

String WidenAnsi(std::string_view Text)
{
  String out(Text.size(), u'\0');
  // The unsigned step matters where char is signed: byte 0xE9 must become 0x00E9 and not 0xFFE9.
  std::transform(Text.begin(), Text.end(), out.begin(), [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  return out;
}

// Moves symbol font codes into the private use range from 0xF000 to 0xF0FF: byte 0x41 becomes
// 0xF041.
String SymbolBytesToPrivateUse(std::string_view Text)
{
  String s;
  s.reserve(Text.size());
  for (char b : Text) s += static_cast<char16_t>(0xF000 + static_cast<unsigned char>(b));
  return s;
}

// Returns the kind of mark at the start: 1 for UTF-8, 2 for UTF-16 low byte first, 3 for high byte
// first, 0 for none. BOMCodePage and BOMLength take this number.
int DetectBOM(std::string_view B)
{
  if (B.size() < 2) return 0;
  if (B.size() > 2 && B.substr(0, 3) == "\xEF\xBB\xBF") return 1;
  if (B.substr(0, 2) == "\xFF\xFE") return 2;
  if (B.substr(0, 2) == "\xFE\xFF") return 3;
  return 0;
}

int BOMCodePage(int Kind)
{
  switch (Kind) {
    case 1: return 65001;
    case 2: return 1200;
    case 3: return 1201;
    default: return 0;
  }
}

int BOMLength(int Kind) { return Kind == 1 ? 3 : (Kind == 2 || Kind == 3) ? 2 : 0; }

// Judges the rest of the stream by its first bytes, with the results of TestStringForUnicode plus
// 4 for a failed read. The position is left after the bytes examined, so a caller that goes on to
// read the text must set it back.
int TestStreamForUnicode(qvx::TStream& Stream)
{
  try {
    const std::int64_t left = Stream.Size() - Stream.Position();
    if (left <= 0) return 3;
    if (left % 2 != 0) return 0;
    // 502 bytes are what TestStringForUnicode looks at: two for the mark and 500 after it.
    std::string head(502, '\0');
    head.resize(Stream.Read(head.data(), head.size()));
    // A short read may end in the middle of a unit. The odd byte is dropped, since an odd length
    // would be taken as proof that the text is not Unicode.
    return TestStringForUnicode(head.size() % 2 == 0 ? head : head.substr(0, head.size() - 1));
  } catch (...) {
    return 4;
  }
}

unsigned MakeLangID(unsigned Primary, unsigned Sub) { return ((Sub << 10) | Primary) & 0xFFFF; }
unsigned MakeLCID(unsigned LangId, unsigned SortId) { return (SortId << 16) | (LangId & 0xFFFF); }
// Uses sublanguage 1 and sort order 0: primary 0x09 gives (1 << 10) | 9 = 0x0409.
unsigned PrimaryLanguageToLCID(unsigned Primary) { return MakeLCID(MakeLangID(Primary, 1), 0); }

String UTF8ToUnicode(std::string_view Text) { return qvx::Utf8ToString(Text); }

String AnsiOrUTF8ToUnicode(std::string_view Text, bool IsUTF8)
{
  return IsUTF8 ? UTF8ToUnicode(Text) : AnsiToUnicodeCP(0, Text);
}

std::string UnicodeToAnsiOrUTF8(StringView Text, bool ToUTF8)
{
  return ToUTF8 ? qvx::StringToUtf8(Text) : UnicodeToAnsiCP(0, Text);
}

// On success the stream stands after the mark; otherwise it goes back to where it was, also when
// fewer than three bytes were left.
bool SkipUTF8BOM(qvx::TStream& Stream)
{
  const std::int64_t start = Stream.Position();
  char head[3] = {};
  if (Stream.Read(head, 3) == 3 && DetectBOM(std::string_view(head, 3)) == 1) return true;
  Stream.SetPosition(start);
  return false;
}

// A file that cannot be opened or read counts as having no mark.
bool FileStartsWithUTF8BOM(const String& FileName)
{
  try {
    qvx::TFileStream file(FileName, qvx::fmOpenRead);
    return StreamStartsWithUTF8BOM(file);
  } catch (const qvx::Exception&) {
    return false;
  }
}

int TestFileForUnicode(const String& FileName)
{
  try {
    qvx::TFileStream file(FileName, qvx::fmOpenRead);
    return TestStreamForUnicode(file);
  } catch (const qvx::Exception&) {
    return 4;
  }
}

std::string ReadRawRest(qvx::TStream& Stream)
{
  // Read in pieces until the stream ends: what is held is what was there,
  // whatever size the stream reports.
  std::string out;
  char piece[65536];
  for (std::size_t n; (n = Stream.Read(piece, sizeof piece)) > 0;) out.append(piece, n);
  return out;
}

// Raises the error of RawToUnicode when an odd number of bytes is left.
String ReadUnicodeRest(qvx::TStream& Stream) { return RawToUnicode(ReadRawRest(Stream)); }

void SwapUnicodeByteOrder(char16_t* Buffer, std::size_t Count)
{
  // The shift is done in int, so the cast is needed to drop the bits above 16: 0x1234 becomes
  // 0x3412.
  for (std::size_t i = 0; i < Count; ++i) Buffer[i] = static_cast<char16_t>((Buffer[i] << 8) | (Buffer[i] >> 8));
}

// Returns how many units the caller must skip, 0 or 1; the mark itself stays in Text. A reversed
// mark shows that the bytes were in the other order, so the units after it are swapped in place.
std::size_t SkipUnicodeBOM(String& Text)
{
  if (Text.empty()) return 0;
  if (Text[0] == 0xFEFF) return 1;
  if (Text[0] != 0xFFFE) return 0;
  SwapUnicodeByteOrder(Text.data() + 1, Text.size() - 1);
  return 1;
}

std::string ReadUnicodeRestAsAnsi(qvx::TStream& Stream, TRVCodePage CodePage)
{
  return UnicodeToAnsiCP(CodePage, ReadUnicodeRest(Stream));
}

void CopyUnicodeStreamAsAnsi(qvx::TStream& Source, qvx::TStream& Dest, TRVCodePage CodePage)
{
  const std::string text = ReadUnicodeRestAsAnsi(Source, CodePage);
  Dest.Write(text.data(), text.size());
}

std::unique_ptr<qvx::TMemoryStream> AnsiToUTF8Stream(std::string_view Text, TRVCodePage CodePage)
{
  return std::make_unique<qvx::TMemoryStream>(AnsiToUTF8CP(CodePage, Text));
}

std::unique_ptr<qvx::TMemoryStream> StreamAnsiToUTF8Stream(qvx::TStream& Stream, TRVCodePage CodePage)
{
  return AnsiToUTF8Stream(ReadRawRest(Stream), CodePage);
}

// Unlike SkipUTF8BOM, leaves the position unchanged whatever the outcome.
bool StreamStartsWithUTF8BOM(qvx::TStream& Stream)
{
  const std::int64_t start = Stream.Position();
  const bool found = SkipUTF8BOM(Stream);
  Stream.SetPosition(start);
  return found;
}
bool IsApostrophe(char16_t C) { return C == 0x27 || C == 0x92 || C == 0x2019; }

namespace {

template <class S, class V>
S ReplaceAll(V Text, V From, V To)
{
  // An empty From would be found at each position without moving on, and the loop would not end.
  if (From.empty()) return S(Text);
  S out;
  std::size_t pos = 0;
  // The search resumes behind the match in the source, so matches do not overlap and inserted text
  // is not searched again: replacing "aa" by "b" in "aaa" gives "ba".
  for (std::size_t hit = Text.find(From); hit != V::npos; hit = Text.find(From, pos)) {
    out.append(Text.substr(pos, hit - pos));
    out.append(To);
    pos = hit + From.size();
  }
  out.append(Text.substr(pos));
  return out;
}

}  // namespace

std::string ReplaceAllA(std::string_view S, std::string_view From, std::string_view To)
{
  return ReplaceAll<std::string>(S, From, To);
}

String ReplaceAllW(StringView S, StringView From, StringView To) { return ReplaceAll<String>(S, From, To); }

namespace {

template <class V>
std::size_t PosEx(V Sub, V S, std::size_t Offset)
{
  // Rejects offset 0, an empty Sub and a Sub too long for what remains, all with 0 for not found.
  if (Offset < 1 || Sub.empty() || Offset - 1 + Sub.size() > S.size()) return 0;
  const std::size_t hit = Sub.size() == 1 ? S.find(Sub[0], Offset - 1) : S.find(Sub, Offset - 1);
  // Back to counting from 1: "b" in "abcb" from offset 3 is found at index 3 and reported as 4.
  return hit == V::npos ? 0 : hit + 1;
}

// Orders by unit value; when one text begins the other, the shorter comes first. Only the sign of
// the result has a meaning.
template <class V, class Unit>
int CompareStr(V A, V B)
{
  const std::size_t n = std::min(A.size(), B.size());
  // Unit makes the byte version compare unsigned values, so bytes from 0x80 up sort after ASCII.
  for (std::size_t i = 0; i < n; ++i)
    if (A[i] != B[i]) return int(Unit(A[i])) - int(Unit(B[i]));
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

// Encloses the text in quotes and doubles those inside, the form ExtractQuotedA reads back: a'b
// becomes 'a''b'.
template <class S, class V>
S Quoted(V Text, typename V::value_type Quote)
{
  S out(1, Quote);
  for (auto c : Text) {
    out.push_back(c);
    if (c == Quote) out.push_back(c);
  }
  out.push_back(Quote);
  return out;
}

template <class S>
S Hex(int Value, int Digits)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  S out;
  // Works on the unsigned form, so negative numbers come out in two's complement (-1 is FFFFFFFF)
  // and the shift brings in zeros and ends.
  for (auto v = static_cast<std::uint32_t>(Value); v != 0; v >>= 4) out.insert(out.begin(), digits[v & 0xF]);
  if (out.empty()) out.push_back('0');
  // Digits is a minimum width: 10 with 4 digits gives 000A, and a longer number is not cut.
  const std::size_t width = std::clamp(Digits, 0, 32);
  if (out.size() < width) out.insert(out.begin(), width - out.size(), '0');
  return out;
}

// The ASCII form of S when every unit is ASCII; numbers are never anything else.
bool NarrowAscii(StringView S, std::string& Out)
{
  // Out holds only part of the text when the result is false.
  Out.clear();
  for (char16_t c : S) {
    if (c > 0x7F) return false;
    Out.push_back(static_cast<char>(c));
  }
  return true;
}

bool TryFloat(std::string_view S, double& Value)
{
  // One sign at most; the standard parse takes "-" but not "+".
  if (!S.empty() && S[0] == '+') {
    S.remove_prefix(1);
    if (!S.empty() && (S[0] == '+' || S[0] == '-')) return false;
  }
  if (S.empty()) return false;
  const auto [end, ec] = std::from_chars(S.data(), S.data() + S.size(), Value);
  // The parse must consume the whole text, so "1.5x" fails, as does a number out of range for
  // double.
  return ec == std::errc() && end == S.data() + S.size();
}

}  // namespace

std::size_t PosExA(std::string_view Sub, std::string_view S, std::size_t Offset) { return PosEx(Sub, S, Offset); }
std::size_t PosExW(StringView Sub, StringView S, std::size_t Offset) { return PosEx(Sub, S, Offset); }
int CompareStrA(std::string_view A, std::string_view B) { return CompareStr<std::string_view, unsigned char>(A, B); }
int CompareStrW(StringView A, StringView B) { return CompareStr<StringView, char16_t>(A, B); }
// Folds both sides as SameTextW does, so a result of 0 agrees with that function's true.
int CompareTextW(StringView A, StringView B) { return CompareStrW(FoldCaseW(A), FoldCaseW(B)); }

std::string TrimA(std::string_view S)
{
  // Control characters count as blanks along with the space. The cast keeps bytes from 0x80 up
  // from looking negative and being trimmed.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!S.empty() && blank(S.front())) S.remove_prefix(1);
  while (!S.empty() && blank(S.back())) S.remove_suffix(1);
  return std::string(S);
}

std::string QuoteA(std::string_view S, char Quote) { return Quoted<std::string>(S, Quote); }
String DoubleCharW(StringView S, char16_t Quote) { return Quoted<String>(S, Quote); }

// Reads a quoted text whose opening quote is at Pos, counted from 1, and moves Pos behind the
// closing quote. For 'a''b'c and Pos = 1 it returns a'b and sets Pos to 7, the c. Without a quote
// at Pos the result is empty and Pos stays, which tells this case from an empty quoted text.
std::string ExtractQuotedA(std::string_view S, std::size_t& Pos, char Quote)
{
  std::string out;
  if (Pos < 1 || Pos > S.size() || S[Pos - 1] != Quote) return out;
  std::size_t i = Pos;  // the index after the opening quote
  while (i < S.size()) {
    if (S[i] != Quote) {
      out.push_back(S[i++]);
    } else if (i + 1 < S.size() && S[i + 1] == Quote) {
      out.push_back(Quote);
      i += 2;
    } else {
      ++i;
      break;
    }
  }
  // An unclosed text is taken up to its end, and Pos then lies one past the last character.
  Pos = i + 1;
  return out;
}

String DupeStringW(StringView S, int Count)
{
  String out;
  if (Count < 1) return out;
  out.reserve(S.size() * static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i) out.append(S);
  return out;
}

// Turns CR LF, a lone CR and a lone LF into CR LF. Text already in that form is unchanged, so a
// second call does no harm.
String AdjustLineBreaksW(StringView S)
{
  String out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == u'\r' || S[i] == u'\n') {
      out.append(u"\r\n");
      // The LF of a pair is skipped, or it would count as a second break.
      if (S[i] == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n') ++i;
    } else {
      out.push_back(S[i]);
    }
  }
  return out;
}

std::string IntToHexA(int Value, int Digits) { return Hex<std::string>(Value, Digits); }
String IntToHexW(int Value, int Digits) { return Hex<String>(Value, Digits); }
int StrToIntDefA(std::string_view S, int Default) { return qvx::StrToIntDef(WidenAnsi(S), Default); }
int StrToIntDefW(StringView S, int Default) { return qvx::StrToIntDef(S, Default); }
long long StrToInt64DefW(StringView S, long long Default) { return qvx::StrToInt64Def(S, Default); }

namespace {

bool TryStrToFloat(StringView S, char16_t Separator, double& Value)
{
  String dotted(S);
  // A point is accepted as well as the separator: with a comma, both "1,5" and "1.5" are read.
  // "1.234,5" turns into "1.234.5" and is refused, so digit grouping is not supported.
  std::replace(dotted.begin(), dotted.end(), Separator, u'.');
  std::string a;
  if (!NarrowAscii(dotted, a)) return false;
  const std::string trimmed(TrimA(a));
  // Only digits, signs, a point and an exponent: no "inf", "nan" or hexadecimal.
  if (trimmed.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  return TryFloat(trimmed, Value);
}

}  // namespace

double StrToFloatDefSepW(StringView S, double Default, char16_t Separator)
{
  // The parsed value is used only on success; text that is no number in full gives Default.
  double v = 0;
  return TryStrToFloat(S, Separator, v) ? v : Default;
}

double StrToFloatDefW(StringView S, double Default)
{
  return StrToFloatDefSepW(S, Default, qvx::FormatSettings().DecimalSeparator);
}

namespace {

// Shared by the strict conversions, which raise an error where the Def versions return a default.
[[noreturn]] void RaiseNotANumber(const char16_t* Kind, StringView S)
{
  throw qvx::EConvertError(u"'" + String(S) + u"' is not a valid " + Kind);
}

}  // namespace

int StrToIntW(StringView S)
{
  int v = 0;
  if (!qvx::TryStrToInt(S, v)) RaiseNotANumber(u"integer value", S);
  return v;
}

int StrToIntA(std::string_view S) { return StrToIntW(WidenAnsi(S)); }

double StrToFloatW(StringView S)
{
  double v = 0;
  if (!TryStrToFloat(S, qvx::FormatSettings().DecimalSeparator, v)) RaiseNotANumber(u"floating point value", S);
  return v;
}

double StrToFloatA(std::string_view S) { return StrToFloatW(WidenAnsi(S)); }

std::string FloatToStrA(double Value)
{
  char buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3. The
  // library call ignores the locale, so the separator is put in at the end.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  std::string out(buf, ec == std::errc() ? end : buf);
  const std::size_t e = out.find('e');
  if (e != std::string::npos) {
    // "1e+20" and "1.5e-05" are written "1E20" and "1.5E-5".
    std::string exponent = out.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    exponent.erase(0, exponent.find_first_not_of("+-"));
    // The upper limit of size - 1 leaves at least one digit when the exponent is all zeros.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    out = out.substr(0, e) + (negative ? "E-" : "E") + exponent;
  }
  std::replace(out.begin(), out.end(), '.', static_cast<char>(qvx::FormatSettings().DecimalSeparator));
  return out;
}

std::string StringOfCharA(char C, int Count) { return Count < 1 ? std::string() : std::string(static_cast<std::size_t>(Count), C); }
String StringOfCharW(char16_t C, int Count) { return Count < 1 ? String() : String(static_cast<std::size_t>(Count), C); }

// Changes a to z only, so the result does not depend on a code page and bytes from 0x80 up are
// kept.
std::string UpperCaseA(std::string_view S)
{
  std::string out(S);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerCaseA(std::string_view S)
{
  std::string out(S);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// Two units that are no proper pair give 0. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600.
char32_t SurrogatesToCodePoint(char16_t High, char16_t Low)
{
  if (!IsHighSurrogate(High) || !IsLowSurrogate(Low)) return 0;
  return 0x10000 + ((char32_t(High) & 0x3FF) << 10) + (char32_t(Low) & 0x3FF);
}

// The inverse: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower ten bits DE00.
// C must not exceed 0x10FFFF, as this is not checked.
String CodePointToUTF16(char32_t C)
{
  if (C < 0x10000) return String(1, char16_t(C));
  C -= 0x10000;
  return String{char16_t(0xD800 + (C >> 10)), char16_t(0xDC00 + (C & 0x3FF))};
}

// Steps over a surrogate pair as one character; an unpaired half counts as a character by itself.
// At the end it returns the size, so a loop can test for that.
std::size_t NextCharIndex(StringView S, std::size_t Index)
{
  if (Index >= S.size()) return S.size();
  if (IsHighSurrogate(S[Index]) && Index + 1 < S.size() && IsLowSurrogate(S[Index + 1])) return Index + 2;
  return Index + 1;
}

std::size_t PrevCharIndex(StringView S, std::size_t Index)
{
  if (Index == 0) return 0;
  Index = std::min(Index, S.size()) - 1;
  // On the low half of a pair, goes one back so that the result is the start of a character.
  if (Index > 0 && IsLowSurrogate(S[Index]) && IsHighSurrogate(S[Index - 1])) --Index;
  return Index;
}

// Returns 3 for empty text, 0 when it cannot be UTF-16, 1 when it probably is and 2 when
// undecided. An odd length rules it out, and a byte order mark in either order settles it.
int TestStringForUnicode(std::string_view Text)
{
  if (Text.empty()) return 3;
  if (Text.size() % 2 != 0) return 0;
  const auto b0 = static_cast<unsigned char>(Text[0]), b1 = static_cast<unsigned char>(Text[1]);
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return 1;
  const std::string_view rest = Text.substr(2, 500);
  // Without a mark, a zero byte among the next 500 suggests UTF-16, where ASCII letters have a
  // zero high byte. The first two bytes are not searched.
  return rest.find('\0') != std::string_view::npos ? 1 : 2;
}

namespace {

// The table of these entries must stay sorted by From, because TitleCaseChar finds them by binary
// search.
struct TTitleCaseEntry {
  char16_t From;
  const char16_t* To;  // empty: the character itself
};

// Characters whose title case is not their upper case.
constexpr TTitleCaseEntry TitleCaseTable[] = {
  {0x0149, u"\u02BC\u004E"}, {0x01C5, u""}, {0x01C6, u"\u01C5"}, {0x01C8, u""}, {0x01C9, u"\u01C8"},
  {0x01CB, u""}, {0x01CC, u"\u01CB"}, {0x01F0, u"\u004A\u030C"}, {0x01F2, u""}, {0x01F3, u"\u01F2"},
  {0x0390, u"\u0399\u0308\u0301"}, {0x03B0, u"\u03A5\u0308\u0301"}, {0x0587, u"\u0535\u0582"},
  {0x1E96, u"\u0048\u0331"}, {0x1E97, u"\u0054\u0308"}, {0x1E98, u"\u0057\u030A"},
  {0x1E99, u"\u0059\u030A"}, {0x1E9A, u"\u0041\u02BE"}, {0x1F50, u"\u03A5\u0313"},
  {0x1F52, u"\u03A5\u0313\u0300"}, {0x1F54, u"\u03A5\u0313\u0301"}, {0x1F56, u"\u03A5\u0313\u0342"},
  {0x1FB2, u"\u1FBA\u0345"}, {0x1FB3, u"\u1FBC"}, {0x1FB4, u"\u0386\u0345"}, {0x1FB6, u"\u0391\u0342"},
  {0x1FB7, u"\u0391\u0342\u0345"}, {0x1FBC, u""}, {0x1FC2, u"\u1FCA\u0345"}, {0x1FC3, u"\u1FCC"},
  {0x1FC4, u"\u0389\u0345"}, {0x1FC6, u"\u0397\u0342"}, {0x1FC7, u"\u0397\u0342\u0345"}, {0x1FCC, u""},
  {0x1FD2, u"\u0399\u0308\u0300"}, {0x1FD3, u"\u0399\u0308\u0301"}, {0x1FD6, u"\u0399\u0342"},
  {0x1FD7, u"\u0399\u0308\u0342"}, {0x1FE2, u"\u03A5\u0308\u0300"}, {0x1FE3, u"\u03A5\u0308\u0301"},
  {0x1FE4, u"\u03A1\u0313"}, {0x1FE6, u"\u03A5\u0342"}, {0x1FE7, u"\u03A5\u0308\u0342"},
  {0x1FF2, u"\u1FFA\u0345"}, {0x1FF3, u"\u1FFC"}, {0x1FF4, u"\u038F\u0345"}, {0x1FF6, u"\u03A9\u0342"},
  {0x1FF7, u"\u03A9\u0342\u0345"}, {0x1FFC, u""}, {0xFB00, u"Ff"}, {0xFB01, u"Fi"}, {0xFB02, u"Fl"},
  {0xFB03, u"Ffi"}, {0xFB04, u"Ffl"}, {0xFB05, u"St"}, {0xFB06, u"St"}, {0xFB13, u"\u0544\u0576"},
  {0xFB14, u"\u0544\u0565"}, {0xFB15, u"\u0544\u056B"}, {0xFB16, u"\u054E\u0576"}, {0xFB17, u"\u0544\u056D"},
};

String ToUnicodeString(const icu::UnicodeString& S)
{
  // Copies the units, since the buffer belongs to S and goes away with it.
  return String(reinterpret_cast<const char16_t*>(S.getBuffer()), static_cast<std::size_t>(S.length()));
}

icu::UnicodeString FromString(StringView S)
{
  return icu::UnicodeString(S.data(), static_cast<int32_t>(S.size()));
}

}  // namespace

// Returns a string because one character may become several: the ligature 0xFB01 gives "Fi". Fixed
// ranges are tried first, then the table, and what is in neither takes its upper case.
String TitleCaseChar(char16_t C)
{
  const auto in = [C](char16_t a, char16_t b) { return C >= a && C <= b; };
  // These are their own title case, though upper-casing would change them, so they must not reach
  // the last line.
  if (in(0x10D0, 0x10FA) || in(0x10FD, 0x10FF) || in(0x1F88, 0x1F8F) || in(0x1F98, 0x1F9F) || in(0x1FA8, 0x1FAF))
    return String(1, C);
  // In these ranges the title form lies eight places higher: 0x1F80 becomes 0x1F88.
  if (in(0x1F80, 0x1F87) || in(0x1F90, 0x1F97) || in(0x1FA0, 0x1FA7)) return String(1, char16_t(C + 8));
  const auto* end = std::end(TitleCaseTable);
  const auto* it = std::lower_bound(std::begin(TitleCaseTable), end, C,
                                    [](const TTitleCaseEntry& e, char16_t c) { return e.From < c; });
  // 0x01C6 becomes 0x01C5 by its entry; 0x01C5 has an empty one and stays.
  if (it != end && it->From == C) return *it->To ? String(it->To) : String(1, C);
  return UpperCaseW(StringView(&C, 1));
}

// Changes the first unit alone and leaves the rest in its case, so "aBC" becomes "ABC". The result
// can be longer than Text.
String CapitalizeFirstW(StringView Text)
{
  if (Text.empty()) return {};
  return TitleCaseChar(Text[0]) + String(Text.substr(1));
}

String UpperCaseW(StringView Text)
{
  icu::UnicodeString s = FromString(Text);
  // ICU applies full mappings in its default locale, so the length may change. Where positions
  // must hold, map unit by unit instead, as the display code does.
  return ToUnicodeString(s.toUpper());
}

String LowerCaseW(StringView Text)
{
  icu::UnicodeString s = FromString(Text);
  return ToUnicodeString(s.toLower());
}

// For comparing and hashing, not for display. Folding does not depend on the locale, so hashes
// built on it agree with SameTextW.
String FoldCaseW(StringView Text)
{
  icu::UnicodeString s = FromString(Text);
  return ToUnicodeString(s.foldCase());
}

bool SameTextW(StringView A, StringView B)
{
  // Identical texts are answered at once, without the copies the folded comparison makes.
  if (A == B) return true;
  return FromString(A).caseCompare(FromString(B), U_FOLD_CASE_DEFAULT) == 0;
}

// Reduces ICU's classes to the ones the model knows: embeddings and overrides count as strong
// characters of their direction, and classes not listed, such as non-spacing marks, give
// rvcdNotApplicable.
TRVCharDirection GetCharDirection(char32_t C)
{
  switch (u_charDirection(static_cast<UChar32>(C))) {
    case U_LEFT_TO_RIGHT: case U_LEFT_TO_RIGHT_EMBEDDING: case U_LEFT_TO_RIGHT_OVERRIDE:
      return rvcdLeftToRight;
    case U_RIGHT_TO_LEFT: case U_RIGHT_TO_LEFT_ARABIC: case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
      return rvcdRightToLeft;
    case U_EUROPEAN_NUMBER: return rvcdEuropeanNumber;
    case U_EUROPEAN_NUMBER_SEPARATOR: return rvcdEuropeanSeparator;
    case U_EUROPEAN_NUMBER_TERMINATOR: return rvcdEuropeanTerminator;
    case U_ARABIC_NUMBER: return rvcdArabicNumber;
    case U_COMMON_NUMBER_SEPARATOR: return rvcdCommonSeparator;
    case U_BLOCK_SEPARATOR: return rvcdBlockSeparator;
    case U_SEGMENT_SEPARATOR: return rvcdSegmentSeparator;
    case U_WHITE_SPACE_NEUTRAL: return rvcdWhiteSpace;
    case U_OTHER_NEUTRAL: return rvcdOtherNeutral;
    default: return rvcdNotApplicable;
  }
}

}  // namespace richtext
