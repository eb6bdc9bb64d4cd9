/*
 * Turns raw header bytes into text and text into header lines. For reading, a field is unfolded
 * with its line breaks kept, brought back to bytes, and split into encoded words and plain runs;
 * plain runs are tried as ASCII or UTF-8, then in the declared charset, then by detection. For
 * writing, text is cut into encoded words of limited length, joined by CR LF, and InsertTextLines
 * makes the later ones continuation lines. Item names that end in "*" take the percent-coded form
 * of RFC 5987 instead. The object's CharSet, Encoding and CharsPerLine steer the writing, and
 * CharSet also helps the reading.
 */
#include "Converter/Mail/mime/mpMailHeader.h"

#include <unicode/ucsdet.h>

#include <algorithm>
#include <memory>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/MimeDecode.h"

namespace qvx {

namespace {

constexpr StringView kCrLf = u"\r\n";
constexpr int kWordLineWidth = 76;

bool IsAscii(std::string_view bytes)
{
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

String Widen(std::string_view bytes)
{
  String out;
  out.reserve(bytes.size());
  // The cast keeps bytes from 0x80 up at 0x80 to 0xFF; a signed char would be extended to a unit
  // such as 0xFFE9.
  for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Decodes only when the bytes are valid in the code page.
bool TryDecodeStrict(std::string_view bytes, int codePage, String& text)
{
  if (codePage == CP_UTF8) {
    if (!IsValidUtf8(bytes)) return false;
    text = Utf8ToString(bytes);
    return true;
  }
  text = DecodeText(bytes, codePage);
  // A replacement character in the result counts as failure. The text has been overwritten by
  // then, so callers must not use it after false.
  return text.find(u'\uFFFD') == String::npos;
}

// Where the bytes end in the first bytes of a multi-byte UTF-8 sequence; npos
// when they do not.
std::size_t CutUtf8SequenceStart(std::string_view bytes)
{
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    // Continuation bytes are skipped to reach the lead byte, whose range gives the full length. A
    // tail E2 82 has its lead at back 2 and needs 3 bytes, so it is cut; E2 82 AC has all 3 and is
    // not. ASCII and bytes that cannot lead a sequence give 0, which means no cut.
    const std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    return length > back ? n - back : std::string_view::npos;
  }
  return std::string_view::npos;
}

// Valid UTF-8, or UTF-8 whose last sequence was cut short (a name cut to a
// field length): the cut sequence reads as one U+FFFD. A cut lead byte after
// plain ASCII is no evidence of UTF-8 (it is as likely a Latin-1 "é").
bool TryDecodeUtf8(std::string_view bytes, String& text)
{
  if (IsValidUtf8(bytes)) {
    text = Utf8ToString(bytes);
    return true;
  }
  const std::size_t cut = CutUtf8SequenceStart(bytes);
  if (cut == std::string_view::npos) return false;
  const std::string_view head = bytes.substr(0, cut);
  if (IsAscii(head) || !IsValidUtf8(head)) return false;
  text = Utf8ToString(head) + u'\uFFFD';
  return true;
}

// ISO-2022-JP is 7-bit: its escape sequences into JIS X 0208 tell it.
constexpr int kIso2022JpCodePage = 50220;

bool HasIso2022JpEscape(std::string_view bytes)
{
  return bytes.find("\x1b$B") != std::string_view::npos || bytes.find("\x1b$@") != std::string_view::npos;
}

// How a lead and trail byte read in a double-byte charset.
enum TPairClass { pcInvalid, pcCommon, pcRare };

TPairClass ShiftJisPair(unsigned char lead, unsigned char trail)
{
  // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, so text that has one
  // where a lead byte is expected is not accepted as pairs.
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF))) return pcInvalid;
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return pcInvalid;
  // Symbols, kana and the first (most used) level of kanji.
  return lead <= 0x83 || (lead >= 0x88 && lead <= 0x98) ? pcCommon : pcRare;
}

TPairClass Gb2312Pair(unsigned char lead, unsigned char trail)
{
  if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return pcInvalid;
  // Symbols, full-width forms and the first (most used) level of hanzi.
  return lead <= 0xA3 || (lead >= 0xB0 && lead <= 0xD7) ? pcCommon : pcRare;
}

// Short header text defeats statistical detection, so East Asian text is told
// by its byte structure: every 8-bit byte belongs to a valid pair, at most a
// quarter of the pairs are rare characters, and two pairs stand together
// somewhere (a lone pair between ASCII is as likely a Western letter and its
// neighbour, as a Windows-1252 apostrophe before "s").
bool LooksLikeDoubleByteText(std::string_view bytes, TPairClass (*pairClass)(unsigned char, unsigned char))
{
  std::size_t pairs = 0;
  std::size_t rare = 0;
  bool adjacent = false;
  bool afterPair = false;
  // The bytes 82 A0 82 A2 read as two common Shift_JIS pairs side by side, so they pass. ASCII
  // between pairs resets afterPair, and pure ASCII fails for want of adjacent pairs.
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      afterPair = false;
      ++i;
      continue;
    }
    // An 8-bit byte left without a partner at the end rules the charset out.
    if (i + 1 >= bytes.size()) return false;
    const TPairClass kind = pairClass(lead, static_cast<unsigned char>(bytes[i + 1]));
    if (kind == pcInvalid) return false;
    ++pairs;
    if (kind == pcRare) ++rare;
    adjacent = adjacent || afterPair;
    afterPair = true;
    // Both bytes are consumed, since a Shift_JIS trail byte may lie in the ASCII range and must
    // not be read as a letter of its own.
    i += 2;
  }
  // One rare pair in four passes (4 <= 4), one in three does not (4 <= 3).
  return adjacent && rare * 4 <= pairs;
}

struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

// The code page ICU finds most likely for the bytes, unless it is unsure and
// the bytes read as Shift_JIS or GB2312; 0 when none is found.
int DetectCodePage(std::string_view bytes)
{
  // ICU's confidence (0 to 100) from which its guess stands on its own.
  constexpr int32_t kSureConfidence = 60;
  // A detector holds the text and the result of its last run, so each thread opens its own on
  // first use and keeps it. If opening fails, the pointer stays null and the function returns 0 on
  // that thread from then on.
  thread_local std::unique_ptr<UCharsetDetector, DetectorCloser> detector = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> d(ucsdet_open(&status));
    if (U_FAILURE(status)) d.reset();
    return d;
  }();
  if (!detector || bytes.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  // The detector refers to the bytes without copying them and owns the match it returns, so the
  // match is used up before the function ends.
  ucsdet_setText(detector.get(), bytes.data(), length, &status);
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
  const char* name = match && U_SUCCESS(status) ? ucsdet_getName(match, &status) : nullptr;
  const int32_t confidence = name && U_SUCCESS(status) ? ucsdet_getConfidence(match, &status) : 0;
  const int guess = name && U_SUCCESS(status) ? CharsetToCodePage(std::string_view(name)) : 0;
  // A confident guess comes first. An unsure one gives way to the two byte-structure tests and is
  // returned only if both fail; it may be 0.
  if (guess != 0 && confidence >= kSureConfidence) return guess;
  if (LooksLikeDoubleByteText(bytes, ShiftJisPair)) return CharsetToCodePage(std::string_view("shift_jis"));
  if (LooksLikeDoubleByteText(bytes, Gb2312Pair)) return CharsetToCodePage(std::string_view("gb2312"));
  return guess;
}

bool HasWideUnits(StringView text)
{
  // Header lines hold one byte per code unit, so a unit above 0xFF shows that the text is already
  // Unicode.
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

// A known charset for writing: the given one, or UTF-8 (the program's own 8-bit
// text) when it is empty or unknown.
std::pair<String, int> WritingCharset(StringView charset)
{
  const int cp = charset.empty() ? 0 : CharsetToCodePage(charset);
  if (cp == 0) return {u"utf-8", CP_UTF8};
  return {String(charset), cp};
}

String HexByte(char prefix, unsigned char byte)
{
  constexpr char16_t digits[] = u"0123456789ABCDEF";
  return String{static_cast<char16_t>(prefix), digits[byte >> 4], digits[byte & 15]};
}

// Besides the word's own delimiters, the specials of an address: an encoded word
// in a display name must hold none (RFC 2047, section 5).
constexpr std::string_view kQEscaped = ",?_=\"()<>@;:\\[].";

// Writes the Q form of an encoded word. A space becomes "_", so a real underscore has to be
// escaped: "a_b c" gives "a=5Fb_c". A CR LF pair passes through as a line break, while a lone CR
// or LF is escaped like other control bytes.
String EncodeQ(std::string_view bytes)
{
  String out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += kCrLf;
      ++i;
    } else if (b == ' ') {
      out += u'_';
    } else if (b < 32 || b > 126 || kQEscaped.find(static_cast<char>(b)) != std::string_view::npos) {
      out += HexByte('=', b);
    } else {
      out += static_cast<char16_t>(b);
    }
  }
  return out;
}

// One encoded word of the text; method cmNone becomes the preferred one.
String EncodeWord(StringView text, StringView charset, TMpEncodeMethod& method)
{
  const auto [name, codePage] = WritingCharset(charset);
  const RawByteString bytes = EncodeText(text, codePage);
  // The choice goes back to the caller through the reference. It can still be cmNone, when the
  // bytes are short plain ASCII, and then the text is returned as it is.
  if (method == cmNone) method = PreferredEncoding(bytes, false, kWordLineWidth);
  if (method == cmQuotedPrintable) return u"=?" + name + u"?Q?" + EncodeQ(bytes) + u"?=";
  if (method == cmBase64) return u"=?" + name + u"?B?" + AsciiToString(EncodeBase64(bytes)) + u"?=";
  return String(text);
}

bool IsAttrChar(unsigned char c)
{
  // The characters "%", "'" and "*" are left out and so get percent-coded; the first two have a
  // meaning of their own in an extended value.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

String LastLine(StringView text)
{
  const std::size_t br = text.rfind(kCrLf);
  return String(br == StringView::npos ? text : text.substr(br + 2));
}

}  // namespace

// With no wide unit present, each unit is taken as one message byte: U+00E9 gives the byte E9, not
// the UTF-8 pair C3 A9. A single wide unit switches the whole text to UTF-8.
RawByteString HeaderTextToBytes(StringView text)
{
  if (HasWideUnits(text)) return StringToUtf8(text);
  RawByteString bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) bytes.push_back(static_cast<char>(c));
  return bytes;
}

namespace {

// Bytes that tell their own charset: ASCII (ISO-2022-JP by its escapes) and UTF-8.
bool TryDecodeSelfEvident(std::string_view bytes, String& text)
{
  if (IsAscii(bytes)) {
    // ISO-2022-JP consists of ASCII bytes, so it has to be looked for before the bytes are taken
    // as they stand. Widen also overwrites whatever a failed attempt left in text.
    if (!HasIso2022JpEscape(bytes) || !TryDecodeStrict(bytes, kIso2022JpCodePage, text)) text = Widen(bytes);
    return true;
  }
  return TryDecodeUtf8(bytes, text);
}

String DecodeDetected(std::string_view bytes)
{
  const int codePage = DetectCodePage(bytes);
  String text;
  if (codePage != 0 && TryDecodeStrict(bytes, codePage, text)) return text;
  // The last resort is not strict, so the caller gets a text even when no charset fits the bytes.
  return DecodeText(bytes, FallbackCodePage());
}

}  // namespace

String DetectAndDecodeText(std::string_view bytes)
{
  String text;
  if (TryDecodeSelfEvident(bytes, text)) return text;
  return DecodeDetected(bytes);
}

String DecodeRawHeaderText(std::string_view bytes, std::string_view charset)
{
  // Valid UTF-8 wins over a declared charset: a body charset says nothing sure
  // about raw header bytes, and UTF-8 is almost never valid by accident.
  String text;
  // The bytes C3 A9 give "é" even when the declared charset is windows-1252, which would read them
  // as two letters.
  if (TryDecodeSelfEvident(bytes, text)) return text;
  const int declared = charset.empty() ? 0 : CharsetToCodePage(charset);
  // A declared charset must decode the bytes without a replacement character; one that is unknown
  // or does not fit is passed over in favour of detection.
  if (declared != 0 && TryDecodeStrict(bytes, declared, text)) return text;
  return DecodeDetected(bytes);
}

RawByteString DecodeEncodedWords(StringView text)
{
  return StringToUtf8(TMpMailHeaderFieldList::DecodeField(text, {}));
}

// Chooses by content: a control byte other than CR, LF or a permitted ESC gives Base64 at once,
// and a tab counts as such a byte. Otherwise the share of high bytes and the line length decide,
// and an empty input gives cmNone.
TMpEncodeMethod PreferredEncoding(std::string_view bytes, bool allowEsc, int lineWidth)
{
  std::size_t high = 0;
  std::size_t lineLength = 0;
  bool longLine = false;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b <= 9) || b == 11 || b == 12 || (b >= 14 && b <= 26) || (b >= 28 && b <= 31) || (b == 27 && !allowEsc)) {
      return cmBase64;
    }
    if (b >= 127) ++high;
    if (b == '\r' || b == '\n') {
      lineLength = 0;
    } else if (++lineLength > static_cast<std::size_t>(lineWidth)) {
      longLine = true;
    }
  }
  // Base64 needs more than half of the bytes to be high: 6 of 10 choose it, 5 of 10 choose
  // quoted-printable.
  if (high * 2 > bytes.size()) return cmBase64;
  if (high > 0 || longLine) return cmQuotedPrintable;
  return cmNone;
}

// ---------------------------------------------------------------------------
// TMpRfc5987HeaderEncoder

bool TMpRfc5987HeaderEncoder::ParseExtendedValue(StringView text, String& value)
{
  // The quotes are removed here because GetDecodedFieldValueItem fetches extended values with
  // quote handling switched off.
  if (!text.empty() && text.front() == u'"') {
    text.remove_prefix(1);
    if (!text.empty() && text.back() == u'"') text.remove_suffix(1);
  }
  const std::size_t first = text.find(u'\'');
  const std::size_t second = first == StringView::npos ? first : text.find(u'\'', first + 1);
  // Without two apostrophes the whole text is the value, and CharSet and Language keep what they
  // had. With them, utf-8'en'a%20b splits into utf-8, en and a%20b; later apostrophes belong to
  // the value.
  if (second == StringView::npos) {
    value = String(text);
    return false;
  }
  CharSet = String(text.substr(0, first));
  Language = String(text.substr(first + 1, second - first - 1));
  value = String(text.substr(second + 1));
  return true;
}

String TMpRfc5987HeaderEncoder::FormatExtendedValue(StringView value) const
{
  return CharSet + u"'" + Language + u"'" + String(value);
}

// The charset argument works both ways: it supplies a default when the value names none, and it
// receives the charset in use. When neither gives one, the text comes back without percent
// decoding.
String TMpRfc5987HeaderEncoder::Decode(StringView value, String* charset)
{
  CharSet.clear();
  Language.clear();
  String text;
  const bool parsed = ParseExtendedValue(value, text);
  const String incoming = charset ? *charset : String();
  if (!parsed && incoming.empty()) return text;
  if (CharSet.empty()) CharSet = incoming;
  if (charset) *charset = CharSet;
  RawByteString bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
    // A "%" without two hex digits after it is kept as a plain character. Bytes are collected
    // first and decoded together, because one character may take several: %C3%A9 is a single "é"
    // in UTF-8.
    if (text[i] == u'%' && low >= 0) {
      bytes.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      bytes.push_back(static_cast<char>(text[i] & 0xFF));
    }
  }
  if (bytes.empty()) return text;
  return DecodeText(bytes, CharsetToCodePage(StringView(CharSet)));
}

String TMpRfc5987HeaderEncoder::Encode(StringView charset, StringView language, StringView value)
{
  CharSet = String(charset);
  Language = charset.empty() ? String() : String(language);
  // An empty charset means no extended form, so the value goes back without prefix or escapes.
  // With utf-8 and no language, "a b" gives utf-8''a%20b.
  if (charset.empty()) return String(value);
  String encoded;
  for (char b : EncodeText(value, WritingCharset(charset).second)) {
    const auto byte = static_cast<unsigned char>(b);
    encoded += IsAttrChar(byte) ? String(1, static_cast<char16_t>(byte)) : HexByte('%', byte);
  }
  return FormatExtendedValue(encoded);
}

// ---------------------------------------------------------------------------
// TMpMailHeaderFieldList

TMpMailHeaderFieldList::TMpMailHeaderFieldList(StringView charset, int charsPerLine, TMpEncodeMethod encoding)
    : CharSet(charset), Encoding(encoding)
{
  // Set in the body because CharsPerLine belongs to the base class and cannot stand in the
  // initializer list.
  CharsPerLine = charsPerLine;
}

StringView TMpMailHeaderFieldList::GetQuoteChars() const
{
  // Apostrophes separate the parts of an extended value. With an empty set, the base class neither
  // ends the item at one nor strips it from the ends.
  return FIsRfc5987 ? StringView() : TMpHeaderFieldList::GetQuoteChars();
}

String TMpMailHeaderFieldList::GetFieldValue(int field) const
{
  if (GetFieldStart(field) < 0) return {};
  // A subject is free text, so it gets no comma after a ">" at a fold and is not trimmed. Other
  // fields are joined with that comma, which separates addresses written one to a line.
  if (FieldList()[static_cast<std::size_t>(field)].Name == u"subject") return InternalGetFieldValue(field);
  return String(Trim(UnfoldFieldLines(field, true)));
}

String TMpMailHeaderFieldList::FoldedFieldValue(int field) const
{
  if (GetFieldStart(field) < 0) return {};
  const bool subject = FieldList()[static_cast<std::size_t>(field)].Name == u"subject";
  // Makes the same choice as GetFieldValue but keeps the folds as CR LF, which DecodeField then
  // unfolds on the bytes.
  const String value = UnfoldFieldLines(field, !subject, true);
  return subject ? value : String(Trim(value));
}

String TMpMailHeaderFieldList::GetDecodedFieldValue(int field) const
{
  return DecodeField(FoldedFieldValue(field), CharSet);
}

String TMpMailHeaderFieldList::GetDecodedEmail(int field) const
{
  return DecodeEmail(FoldedFieldValue(field), CharSet);
}

TMpEmailAddressItem TMpMailHeaderFieldList::GetDecodedEmailItem(int field) const
{
  return DecodeEmailItem(FoldedFieldValue(field), CharSet);
}

// Splits the undecoded value at commas outside quotes and parentheses and decodes each piece
// afterwards, so a comma hidden in an encoded word does not split a name. `"x, y" <a>, b` gives
// two entries. The list is emptied first, and stays empty for a field that does not exist.
void TMpMailHeaderFieldList::GetDecodedEmailList(int field, TMpEmailAddressList& list) const
{
  list.Clear();
  if (GetFieldStart(field) < 0) return;
  const String value = FoldedFieldValue(field);
  bool inQuotes = false;
  std::size_t depth = 0;
  std::size_t begin = 0;
  // The extra pass at i equal to the size skips the comma test and so adds the last piece, even
  // when a quote or parenthesis was left open.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size()) {
      const char16_t c = value[i];
      if (c == u'"' && (i == 0 || value[i - 1] != u'\\')) inQuotes = !inQuotes;
      if (!inQuotes && c == u'(') ++depth;
      if (!inQuotes && c == u')' && depth > 0) --depth;
      if (c != u',' || inQuotes || depth > 0) continue;
    }
    const String piece = String(Trim(StringView(value).substr(begin, i - begin)));
    if (!piece.empty()) list.Add().Assign(DecodeEmailItem(piece, CharSet));
    begin = i + 1;
  }
}

String TMpMailHeaderFieldList::GetDecodedFieldValueItem(StringView value, StringView itemName, String* charset)
{
  if (!itemName.empty() && itemName.back() == u'*') {
    // The flag changes GetQuoteChars for this one lookup and must be back to false before other
    // items are read, or their quotes would stay in the values.
    FIsRfc5987 = true;
    const String item = GetFieldValueItem(value, itemName);
    FIsRfc5987 = false;
    TMpRfc5987HeaderEncoder encoder;
    return encoder.Decode(item, charset);
  }
  return DecodeField(GetFieldValueItem(value, itemName), CharSet);
}

String TMpMailHeaderFieldList::DecodeField(StringView value, StringView charset)
{
  const RawByteString bytes = UnfoldHeaderText(HeaderTextToBytes(value));
  const RawByteString declared = StringToUtf8(charset);
  TPlainTextDecoder plain;
  // For wide text the bytes were made as UTF-8, so plain runs are read back as UTF-8 and the
  // charset is ignored. Otherwise they are raw message bytes that still need their charset found.
  if (HasWideUnits(value)) {
    plain = [](std::string_view run) { return Utf8ToString(run); };
  } else {
    plain = [&declared](std::string_view run) { return DecodeRawHeaderText(run, declared); };
  }
  return DecodeHeaderWordsEx(bytes, nullptr, plain);
}

TMpEmailAddressItem TMpMailHeaderFieldList::DecodeEmailItem(StringView fullAddress, StringView charset)
{
  // Split first, decode after: "<", ">" or "," inside an encoded word are text.
  const TMpEmailAddressItem raw(fullAddress);
  return TMpEmailAddressItem(DecodeField(raw.Email(), charset), DecodeField(raw.Name(), charset));
}

String TMpMailHeaderFieldList::DecodeEmail(StringView fullAddress, StringView charset)
{
  // An address without a name stays as written ("<mailto:...>" keeps its brackets).
  const TMpEmailAddressItem item = DecodeEmailItem(fullAddress, charset);
  return item.Name().empty() ? DecodeField(fullAddress, charset) : item.FullAddress();
}

// Encodes the value once as a whole to learn its length, then cuts it into pieces that each become
// a word. At 70 per line, 100 units whose word has 150 characters give a count of 3 and a length
// of 33, so the pieces are 33, 33, 33 and 1.
String TMpMailHeaderFieldList::EncodeField(StringView value, StringView charset, int charsPerLine,
                                           TMpEncodeMethod encoding)
{
  QVX_ASSERT(charsPerLine >= 1, "Assertion failure");
  if (value.empty() || encoding == cmUUEncode) return String(value);
  TMpEncodeMethod method = encoding;
  std::vector<StringView> pieces;
  while (true) {
    const String word = EncodeWord(value, charset, method);
    const std::size_t count = (word.size() + static_cast<std::size_t>(charsPerLine) - 1) / charsPerLine;
    const std::size_t length = std::max<std::size_t>(value.size() / std::max<std::size_t>(count, 1), 1);
    pieces.clear();
    for (std::size_t pos = 0; pos < value.size();) {
      std::size_t end = std::min(pos + length, value.size());
      // Never split a surrogate pair between two words.
      if (end < value.size() && value[end] >= 0xDC00 && value[end] <= 0xDFFF) ++end;
      pieces.push_back(value.substr(pos, end - pos));
      pos = end;
    }
    // A reader drops the white space between two encoded words, so cuts there do not show, but in
    // plain text they would. Plain text that needs several pieces is therefore redone as
    // quoted-printable; the second pass ends the loop, as the method is then no longer cmNone.
    if (method != cmNone || pieces.size() <= 1) break;
    method = cmQuotedPrintable;
  }
  String result;
  for (StringView piece : pieces) {
    if (!result.empty()) result += kCrLf;
    // EncodeWord may change the method it is given, so it gets a copy and the pieces share one
    // encoding.
    TMpEncodeMethod m = method;
    result += EncodeWord(piece, charset, m);
  }
  result = String(Trim(result));
  // Trimming empties a value made of white space alone, and then the value is returned as given.
  return result.empty() ? String(value) : result;
}

String TMpMailHeaderFieldList::EncodeEmail(StringView fullAddress, StringView charset, int charsPerLine,
                                           TMpEncodeMethod encoding)
{
  const TMpEmailAddressItem item(fullAddress);
  // Only the display name is encoded. Without one there is nothing to encode, and the address is
  // returned as written.
  if (item.Name().empty()) return String(fullAddress);
  const String name = TMpEmailAddressItem::GetNormName(EncodeField(item.Name(), charset, charsPerLine - 2, encoding));
  if (item.Email().empty()) return name;
  const String address = u"<" + item.Email() + u">";
  String result = name + u" " + address;
  // An address that does not fit after the name goes on a line of its own; it is
  // never cut, as an address holds no white space to fold at.
  const std::size_t room = static_cast<std::size_t>(charsPerLine) + address.size();
  if (LastLine(result).size() > room) result = name + String(kCrLf) + address;
  return result;
}

// Splits text at CR LF and puts a tab before each line after the first. Without it Parse would not
// count an encoded word on a new line as part of the field. With tabFirst the first line continues
// an existing field as well.
void TMpMailHeaderFieldList::InsertTextLines(int index, StringView text, bool tabFirst)
{
  TStringList lines;
  std::size_t pos = 0;
  while (true) {
    const std::size_t br = text.find(kCrLf, pos);
    const StringView piece = text.substr(pos, br == StringView::npos ? StringView::npos : br - pos);
    lines.push_back((tabFirst || !lines.empty() ? u"\t" : u"") + String(piece));
    if (br == StringView::npos) break;
    pos = br + kCrLf.size();
  }
  InsertFieldLines(index, lines);
  Reparse();
}

void TMpMailHeaderFieldList::AddEncodedField(StringView name, StringView value)
{
  CheckSource();
  if (String(Trim(value)).empty()) return;
  // The first line also holds the name, a colon and a space: "Subject" at 76 per line leaves 67.
  // EncodeField asserts a width of at least 1, so CharsPerLine must be at least the name's length
  // plus 3.
  const int width = CharsPerLine - static_cast<int>(name.size()) - 2;
  InsertTextLines(HeaderEnd(), GetNameValuePair(name, EncodeField(value, CharSet, width, Encoding)), false);
}

void TMpMailHeaderFieldList::AddEncodedEmail(StringView name, StringView fullAddress)
{
  CheckSource();
  if (String(Trim(fullAddress)).empty()) return;
  const int width = CharsPerLine - static_cast<int>(name.size()) - 2;
  InsertTextLines(HeaderEnd(), GetNameValuePair(name, EncodeEmail(fullAddress, CharSet, width, Encoding)), false);
}

void TMpMailHeaderFieldList::AddEncodedEmailList(StringView name, const TMpEmailAddressList& list)
{
  CheckSource();
  if (list.Count() == 0) return;
  String text;
  for (int i = 0; i < list.Count(); ++i) {
    // The first address shares its line with the field name, while later ones have just a tab
    // before them.
    const int width = i == 0 ? CharsPerLine - static_cast<int>(name.size()) - 2 : CharsPerLine - 1;
    String address = EncodeEmail(list.GetItem(i).FullAddress(), CharSet, width, Encoding);
    // The comma ends the line of its address, so unfolding adds no second one and
    // GetDecodedEmailList can split there.
    if (i + 1 < list.Count()) address += u',';
    text += i == 0 ? GetNameValuePair(name, address) : String(kCrLf) + address;
  }
  InsertTextLines(HeaderEnd(), text, false);
}

void TMpMailHeaderFieldList::AddEncodedFieldItem(int field, StringView itemName, StringView value)
{
  if (GetFieldStart(field) < 0 || String(Trim(value)).empty()) return;
  String encoded;
  if (!itemName.empty() && itemName.back() == u'*') {
    TMpRfc5987HeaderEncoder encoder;
    // Encode writes the charset name it is given into the value, so it gets the resolved one. An
    // empty CharSet becomes utf-8 here, where an empty name would leave the value unencoded.
    encoded = encoder.Encode(WritingCharset(CharSet).first, {}, value);
  } else {
    // The line also holds a tab, "=" and two quotes, which are the 4 characters besides the item
    // name.
    const int width = CharsPerLine - static_cast<int>(itemName.size()) - 4;
    encoded = EncodeField(value, CharSet, width, Encoding);
    // Reading the ends is valid because a value of white space alone was turned away above, and
    // EncodeField returns text for the rest.
    if (encoded.front() != u'"' && encoded.back() != u'"') encoded = u"\"" + encoded + u"\"";
  }
  const int last = GetFieldEnd(field);
  String& lastLine = (*Source())[static_cast<std::size_t>(last)];
  const String trimmed = String(Trim(lastLine));
  // Closes the previous item before the new line goes in. The insert may move the strings of the
  // list, so lastLine must not be used after it.
  if (!trimmed.empty() && trimmed.back() != u':' && trimmed.back() != u';') lastLine += u';';
  InsertTextLines(last + 1, GetItemNameValuePair(itemName, encoded), true);
}

}  // namespace qvx
