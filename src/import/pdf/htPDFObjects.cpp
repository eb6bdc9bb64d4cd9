/*
 * Reads PDF syntax into a tree of objects, looks values up in it and writes it back out. The
 * tokenizer turns bytes into tokens by a table of byte classes, and ReadObject builds objects from
 * them, calling itself through the Parse methods of arrays and dictionaries. Both sides share the
 * tokenizer's state: ReadObject starts with the current token as the object's first and normally
 * leaves the token after the object current. Lookups resolve references through the document's
 * object store, while the setters work on the stored values themselves. Stream data stays encoded
 * until it is first asked for, and may be deflated when written.
 */
#include "import/pdf/htPDFObjects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "Common/xWorkBudget.h"
#include "html/base/htNumUtils.h"
#include "html/base/htZip.h"
#include "import/pdf/htPDFWriter.h"
#include "import/pdfsource/htPDFSource.h"

namespace html {

namespace {

constexpr std::int64_t kNumberDigitsLimit = 281474976710655;  // 2^48 - 1
// Shorter stream data is written as it is: deflating it gains nothing.
constexpr std::size_t kStreamCompressThreshold = 128;

bool IsDigit(std::uint8_t C)
{
  return C >= '0' && C <= '9';
}

// Returns -1 for a byte that is no hexadecimal digit, which the string and name readers use as
// their test.
int HexValue(std::uint8_t C)
{
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The bytes that end a name or a keyword (a name also ends at NUL).
bool IsDelimiter(std::uint8_t C)
{
  switch (C) {
  case '\t': case '\n': case '\f': case '\r': case ' ': case '%': case '(': case ')': case '/': case '<':
  case '>': case '[': case ']': case '{': case '}':
    return true;
  default:
    return false;
  }
}

// The first letter goes into the lowest byte, the same order in which ReadKeyword builds Code, so
// the two can be compared directly.
constexpr std::uint32_t Pack(const char (&Text)[5])
{
  return static_cast<std::uint8_t>(Text[0]) | static_cast<std::uint8_t>(Text[1]) << 8 |
         static_cast<std::uint8_t>(Text[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(Text[3])) << 24;
}

// Counts one level of nesting for the time of a read.
struct TNestingGuard {
  // The destructor takes the level back on early returns and exceptions as well, so a failed read
  // does not use up the nesting allowance.
  TPDFTokenizer& T;
  explicit TNestingGuard(TPDFTokenizer& AT) : T(AT) { ++T.Nesting; }
  ~TNestingGuard() { --T.Nesting; }
};

}  // namespace

// Built once on first use. Bytes not named here, such as NUL, braces and a stray ")", count as
// blanks between tokens. The two quote operators get the token kind itself rather than the
// letters' class, so NextToken takes them as single-byte tokens.
const std::array<std::uint8_t, 256>& PDFCharClass()
{
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(kPDFClassSkip);
    t['%'] = pkComment;
    t['('] = pkString;
    t['['] = pkArrayOpen;
    t[']'] = pkArrayClose;
    t['/'] = pkName;
    for (char c : {'+', '-', '.', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'})
      t[static_cast<std::uint8_t>(c)] = pkNumber;
    t['<'] = pkDictOpen;
    t['>'] = pkDictClose;
    t['\''] = pkKeyword;
    t['"'] = pkKeyword;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kPDFClassKeyword;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kPDFClassKeyword;
    return t;
  }();
  return table;
}

// Each byte becomes the UTF-16 unit of the same value, so no byte is lost and no encoding is
// applied.
String PDFBytesToString(std::string_view Bytes)
{
  String s(Bytes.size(), u'\0');
  for (std::size_t i = 0; i < Bytes.size(); ++i) s[i] = static_cast<std::uint8_t>(Bytes[i]);
  return s;
}

// ---------------------------------------------------------------- tokenizer

TPDFTokenizer::TPDFTokenizer(const RawByteString& Data) : FHistory(1)
{
  SetData(Data);
}

// Only the address is kept: Data must outlive the tokenizer's use of it and must not be changed
// meanwhile.
void TPDFTokenizer::SetData(const RawByteString& Data)
{
  FData = &Data;
  Position = 0;
  End = Data.size();
  EndOfData = Data.empty();
}

TPDFToken& TPDFTokenizer::Current()
{
  return FHistory[FCurrent];
}

// Offset 0 is the newest token and -1 the one before it. Anything outside the stored history
// raises.
TPDFToken& TPDFTokenizer::GetToken(int Offset)
{
  const int index = FCount - 1 + Offset;
  if (index < 0 || index >= static_cast<int>(FHistory.size()))
    throw EHtOfficeException(u"PDF token index is outside token history");
  return FHistory[static_cast<std::size_t>(index)];
}

String TPDFTokenizer::PDFTokenText(const TPDFToken& Token) const
{
  // Names come from their decoded text, keywords from the source bytes. Token.End is the last byte
  // itself, hence the + 1 below. Other kinds, including keywords that ReadKeyword gave a kind of
  // their own, yield an empty string.
  if (Token.Kind == pkName) return Token.Name;
  if (Token.Kind == pkKeyword && Token.End >= Token.Start && Token.End < End)
    return PDFBytesToString(std::string_view(*FData).substr(Token.Start, Token.End - Token.Start + 1));
  return {};
}

bool TPDFTokenizer::NextToken()
{
  const auto& classes = PDFCharClass();
  auto skipBlanks = [&] {
    while (Position < End && classes[At(Position)] == kPDFClassSkip) ++Position;
  };
  skipBlanks();
  // One comment is passed over silently here. A second one right after it becomes a pkComment
  // token, which ReadObject skips.
  if (Position < End && At(Position) == '%') {
    ++Position;
    while (Position < End && At(Position) != '\r' && At(Position) != '\n') ++Position;
    if (Position < End) ++Position;
    if (Position < End && At(Position) == '\n') ++Position;
    skipBlanks();
  }
  // No token is added at the end, so Current still returns the last one read; callers have to look
  // at EndOfData.
  if (Position >= End) {
    EndOfData = true;
    return false;
  }
  // Slots of the history are used again, which is why every field is cleared below before the new
  // token is read.
  if (static_cast<std::size_t>(FCount) >= FHistory.size()) FHistory.emplace_back();
  FCurrent = static_cast<std::size_t>(FCount++);
  TPDFToken& token = FHistory[FCurrent];
  const std::uint8_t cls = classes[At(Position)];
  // Apart from the letters' class, the class values are the token kinds themselves. Some readers
  // below refine the kind afterwards.
  token.Kind = cls == kPDFClassKeyword ? pkKeyword : static_cast<TPDFTokenKind>(cls);
  token.Code = 0;
  token.Bytes.clear();
  token.Name.clear();
  token.IntValue = 0;
  token.RealValue = 0;
  switch (cls) {
  case pkComment: ReadComment(token); break;
  case pkString: ReadLiteralString(token); break;
  case pkName: ReadName(token); break;
  case pkNumber: ReadNumber(token); break;
  // "<<" opens a dictionary, while a single "<" starts a hexadecimal string, whose reader sets the
  // kind to pkHexString.
  case pkDictOpen:
    if (Position + 1 < End && At(Position + 1) == '<')
      Position += 2;
    else
      ReadHexString(token);
    break;
  // A lone ">" turns into an empty string token, so that it cannot close a dictionary.
  case pkDictClose:
    if (Position + 1 < End && At(Position + 1) == '>') {
      Position += 2;
    } else {
      ++Position;
      token.Kind = pkString;
    }
    break;
  case kPDFClassKeyword: ReadKeyword(token); break;
  default:
    token.Code = At(Position);
    token.Start = token.End = Position;
    ++Position;
    break;
  }
  return true;
}

void TPDFTokenizer::ReadComment(TPDFToken& Token)
{
  ++Position;
  Token.Start = Position;
  while (Position < End && At(Position) != '\r' && At(Position) != '\n') ++Position;
  // The end is inclusive: an empty comment has End one below Start.
  Token.End = Position - 1;
  if (Position < End) ++Position;
  if (Position < End && At(Position) == '\n') ++Position;
}

void TPDFTokenizer::ReadLiteralString(TPDFToken& Token)
{
  ++Position;
  // The scan limit keeps a string without its closing parenthesis from running through the whole
  // file.
  const std::size_t limit = std::min(End, Position + kStringScanLimit);
  RawByteString& out = Token.Bytes;
  int depth = 0;
  while (Position < limit) {
    const std::uint8_t c = At(Position);
    if (c == ')') {
      // Balanced inner parentheses belong to the string. A ")" right before a line feed ends it at
      // any depth, so an unmatched "(" does not swallow what follows.
      if (depth == 0 || (Position + 1 < End && At(Position + 1) == '\n')) {
        ++Position;
        return;
      }
      --depth;
    } else if (c == '(') {
      ++depth;
    } else if (c == '\\') {
      if (++Position >= limit) break;
      const std::uint8_t e = At(Position++);
      switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      // A backslash before a line end joins the lines and adds nothing; CR LF counts as one line
      // end.
      case '\r':
        if (Position < limit && At(Position) == '\n') ++Position;
        break;
      case '\n': break;
      default:
        // Up to three octal digits, cut to a byte: \053 gives 43, "+", and \501 gives 321 & 255 =
        // 65, "A". A backslash before another character just drops out.
        if (e >= '0' && e <= '7') {
          int value = e - '0';
          for (int n = 1; n < 3 && Position < limit && At(Position) >= '0' && At(Position) <= '7'; ++n)
            value = value * 8 + (At(Position++) - '0');
          out += static_cast<char>(value & 0xFF);
        } else {
          out += static_cast<char>(e);
        }
      }
      continue;
    }
    out += static_cast<char>(c);
    ++Position;
  }
  if (Position < End) ++Position;
}

void TPDFTokenizer::ReadHexString(TPDFToken& Token)
{
  ++Position;
  // The closing ">" is looked up first, so the loop needs one bound and a damaged string still
  // ends there. Without a ">" the string runs to the end of the data.
  const void* close = std::memchr(FData->data() + Position, '>', End - Position);
  const std::size_t stop = close ? static_cast<std::size_t>(static_cast<const char*>(close) - FData->data()) : End;
  Token.Bytes.reserve((stop - Position + 1) / 2);
  while (Position < stop) {
    const int high = HexValue(At(Position++));
    if (high < 0) {
      // Code 1 marks a string that held bytes other than digit pairs.
      Token.Code = 1;
      continue;
    }
    while (Position < stop && At(Position) < '!') {
      ++Position;
      Token.Code = 1;
    }
    const int low = Position < stop ? HexValue(At(Position)) : -1;
    // A missing low digit counts as 0: <48656> gives the bytes 48, 65 and 60 in hexadecimal.
    if (low < 0) {
      Token.Bytes += static_cast<char>(high * 16);
      break;
    }
    Token.Bytes += static_cast<char>(high * 16 + low);
    ++Position;
  }
  Token.Kind = pkHexString;
  Position = stop < End ? stop + 1 : End;
}

void TPDFTokenizer::ReadName(TPDFToken& Token)
{
  // The slash is not part of the name. "#41" becomes "A", so names compare equal however they were
  // escaped; an empty name is possible.
  ++Position;
  while (Position < End && At(Position) != 0 && !IsDelimiter(At(Position))) {
    const std::uint8_t c = At(Position);
    // A "#" without two hexadecimal digits stays itself, as viewers read it.
    if (c == '#' && Position + 2 < End && HexValue(At(Position + 1)) >= 0 && HexValue(At(Position + 2)) >= 0) {
      Token.Name += static_cast<char16_t>(HexValue(At(Position + 1)) * 16 + HexValue(At(Position + 2)));
      Position += 3;
    } else {
      Token.Name += static_cast<char16_t>(c);
      ++Position;
    }
  }
}

void TPDFTokenizer::ReadNumber(TPDFToken& Token)
{
  int sign = 1;
  if (At(Position) == '+') {
    ++Position;
  } else if (At(Position) == '-') {
    sign = -1;
    ++Position;
  }
  std::int64_t whole = 0;
  // The limit is tested before each digit, so whole stays below 2^52 and the 64-bit arithmetic
  // cannot overflow.
  while (Position < End && IsDigit(At(Position)) && whole < kNumberDigitsLimit)
    whole = whole * 10 + (At(Position++) - '0');
  Token.IntValue = sign * whole;
  Token.RealValue = static_cast<double>(Token.IntValue);
  if (Position < End && At(Position) == '.') {
    ++Position;
    std::int64_t fraction = 0, scale = 1;
    // Six fraction digits count and the rest are read past: -12.3456789 becomes -(12 + 345678 /
    // 1000000) = -12.345678, with IntValue -12.
    for (int count = 0; Position < End && IsDigit(At(Position)); ++Position)
      if (count < 6) {
        fraction = fraction * 10 + (At(Position) - '0');
        scale *= 10;
        ++count;
      }
    // The sign is applied to the sum, since for -0.5 the whole part is 0 and carries no sign.
    Token.RealValue = sign * (static_cast<double>(whole) + static_cast<double>(fraction) / static_cast<double>(scale));
  }
}

void TPDFTokenizer::ReadKeyword(TPDFToken& Token)
{
  Token.Start = Position;
  while (Position < End && !IsDelimiter(At(Position))) ++Position;
  Token.End = Position - 1;
  // Code takes the first four bytes, lowest byte first. "R" and "obj" are also checked by length,
  // while the longer words are told by those four bytes alone, so "endstream" is matched by "ends"
  // and "endobj" by "endo".
  const std::size_t length = Position - Token.Start;
  for (std::size_t i = 0; i < 4 && i < length; ++i)
    Token.Code |= static_cast<std::uint32_t>(At(Token.Start + i)) << (8 * i);
  const std::uint32_t first = Token.Code;
  if (length == 1 && first == 'R')
    Token.Kind = pkRef;
  else if (length == 3 && first == Pack("obj\0"))
    Token.Kind = pkObj;
  else if (first == Pack("true"))
    Token.Kind = pkTrue;
  else if (first == Pack("null"))
    Token.Kind = pkNull;
  else if (first == Pack("stre"))
    Token.Kind = pkStream;
  else if (first == Pack("ends"))
    Token.Kind = pkEndStream;
  else if (first == Pack("endo"))
    Token.Kind = pkEndObj;
  else if (first == Pack("fals"))
    Token.Kind = pkFalse;
}

bool TPDFTokenizer::FindHeader()
{
  Position = 0;
  if (!SearchForward("%PDF-")) {
    HeaderPosition = 0;
    return false;
  }
  HeaderPosition = Position;
  // Stepping over "%" keeps NextToken from skipping the header as a comment, so its text, such as
  // PDF-1.7, becomes a keyword token.
  ++Position;
  NextToken();
  return true;
}

// On success Position is the first byte of the match; on failure it is left alone. Matches must
// lie wholly before End.
bool TPDFTokenizer::SearchForward(std::string_view Text)
{
  if (Text.empty() || End < Text.size()) return false;
  const std::string_view data(*FData);
  const std::size_t found = Position <= End - Text.size() ? data.substr(0, End).find(Text, Position) : data.npos;
  if (found == data.npos) return false;
  Position = found;
  return true;
}

// Finds the last match that starts at or before Position. To go on to an earlier one, the caller
// has to move Position back first.
bool TPDFTokenizer::SearchBackward(std::string_view Text)
{
  if (Text.empty() || End < Text.size()) return false;
  const std::string_view data(*FData);
  const std::size_t from = std::min(Position, End - Text.size());
  const std::size_t found = data.substr(0, End).rfind(Text, from);
  if (found == data.npos) return false;
  Position = found;
  return true;
}

// Skips spaces as well as line ends.
void TPDFTokenizer::SkipEOL()
{
  while (Position < End && (At(Position) == '\n' || At(Position) == '\r' || At(Position) == ' ')) ++Position;
}

// ---------------------------------------------------------------- objects

TPDFObjectPtr TPDFObject::ReadObject(TPDFTokenizer& T, TPDFObjectStore* ADocument)
{
  while (!T.EndOfData && T.Current().Kind == pkComment) T.NextToken();
  if (T.EndOfData) return nullptr;
  TPDFToken& token = T.Current();
  // A null result stands both for the PDF null and for something that is no object. Closing tokens
  // are left current for the caller's loop.
  switch (token.Kind) {
  case pkString: {
    auto s = std::make_unique<TPDFStringObject>(ADocument);
    s->Bytes = std::move(token.Bytes);
    // A string keeps the number of the indirect object it was read in, which the latest "obj"
    // header set.
    s->Number = T.ObjectNumber;
    T.NextToken();
    return s;
  }
  case pkHexString: {
    auto s = std::make_unique<TPDFHexString>(ADocument);
    s->Bytes = std::move(token.Bytes);
    s->Number = T.ObjectNumber;
    T.NextToken();
    return s;
  }
  case pkName: {
    auto name = std::make_unique<TPDFNameObject>(ADocument, std::move(token.Name));
    T.NextToken();
    return name;
  }
  case pkNumber: {
    // A number may open "12 0 obj" or "12 0 R", so up to two more tokens are read before it is
    // known to stand alone.
    const std::int64_t firstInt = token.IntValue;
    const double firstReal = token.RealValue;
    if (!T.NextToken() || T.Current().Kind != pkNumber) return std::make_unique<TPDFNumberObject>(ADocument, firstReal);
    const std::int64_t secondInt = T.Current().IntValue;
    const double secondReal = T.Current().RealValue;
    const std::size_t afterSecond = T.Position;
    const bool third = T.NextToken();
    if (third && T.Current().Kind == pkObj) {
      auto object = std::make_unique<TPDFIndirectObject>(ADocument);
      object->Number = static_cast<std::uint32_t>(firstInt);
      object->Generation = static_cast<std::uint32_t>(secondInt);
      T.NextToken();
      T.ObjectNumber = object->Number;
      if (T.Nesting < TPDFTokenizer::kMaxNesting) {
        TNestingGuard guard(T);
        object->Value = ReadObject(T, ADocument);
      }
      if (object->Value) {
        // The value carries the number too, so that references can be made to it and a stream can
        // ask the document for its data.
        object->Value->Number = object->Number;
        object->Value->Generation = object->Generation;
      }
      // After the value the current token is normally "endobj"; this steps past it.
      T.NextToken();
      return object;
    }
    if (third && T.Current().Kind == pkRef) {
      T.NextToken();
      return std::make_unique<TPDFObjectRef>(ADocument, static_cast<std::uint32_t>(firstInt),
                                             static_cast<std::uint32_t>(secondInt));
    }
    // The second number is read again as the next object.
    T.Position = afterSecond;
    // The look-ahead may have met the end of the data. In "[10 20 30]" reading 10 also reads 20
    // and 30; Position goes back to just after 20 and the current token is rewritten as 20.
    T.EndOfData = false;
    TPDFToken& again = T.Current();
    again.Kind = pkNumber;
    again.IntValue = secondInt;
    again.RealValue = secondReal;
    return std::make_unique<TPDFNumberObject>(ADocument, firstReal);
  }
  case pkArrayOpen: {
    // Past the nesting limit the bracket is dropped and null returned, which keeps hostile depth
    // from exhausting the call stack.
    if (T.Nesting >= TPDFTokenizer::kMaxNesting) {
      T.NextToken();
      return nullptr;
    }
    TNestingGuard guard(T);
    auto array = std::make_unique<TPDFArray>(ADocument);
    array->Parse(T);
    return array;
  }
  case pkDictOpen: {
    if (T.Nesting >= TPDFTokenizer::kMaxNesting) {
      T.NextToken();
      return nullptr;
    }
    TNestingGuard guard(T);
    // Position is just past "<<", so this is where the dictionary's text begins. The raw text goes
    // with a stream, whose decoding is driven by it.
    const std::size_t start = T.Position - 2;
    auto dict = std::make_unique<TPDFDictionary>(ADocument);
    dict->Parse(T);
    if (T.EndOfData || T.Current().Kind != pkStream) return dict;
    const std::size_t end = T.DictionaryEnd;
    auto stream = std::make_unique<TPDFStreamObject>(ADocument, std::move(dict));
    stream->DictionaryText = T.Data().substr(start, end > start ? end - start : 0);
    stream->Parse(T);
    return stream;
  }
  case pkStream:
    throw EHtOfficeException(u"Incorrect PDF");
  case pkNull:
    T.NextToken();
    return nullptr;
  case pkTrue:
  case pkFalse: {
    auto value = std::make_unique<TPDFBooleanObject>(ADocument, token.Kind == pkTrue);
    T.NextToken();
    return value;
  }
  // These are not consumed: an array or dictionary being parsed must see its own closing token, as
  // in "/Key >>", where the value is missing.
  case pkArrayClose:
  case pkDictClose:
  case pkEndStream:
  case pkObj:
  case pkEndObj:
  case pkRef:
    return nullptr;
  default:
    T.NextToken();
    return nullptr;
  }
}

TPDFObject* ResolvePDFObject(TPDFObject* Object)
{
  // One reference is followed and one indirect object unwrapped. The result still belongs to the
  // tree or the store, so callers must not delete it. A reference without a document resolves to
  // null.
  if (auto* ref = dynamic_cast<TPDFObjectRef*>(Object))
    Object = ref->Document ? ref->Document->GetObject(ref->Number) : nullptr;
  if (auto* indirect = dynamic_cast<TPDFIndirectObject*>(Object)) return indirect->Value.get();
  return Object;
}

String TPDFStringObject::GetText()
{
  return PDFBytesToString(GetDecryptedBytes());
}

void TPDFStringObject::SetText(StringView Text)
{
  Bytes.resize(Text.size());
  // Only the low byte of each unit is kept: U+20AC becomes the byte AC.
  for (std::size_t i = 0; i < Text.size(); ++i) Bytes[i] = static_cast<char>(Text[i] & 0xFF);
}

const RawByteString& TPDFStringObject::GetDecryptedBytes()
{
  Decrypted = true;
  return Bytes;
}

String TPDFNumberObject::GetText()
{
  char buffer[32];
  // Gives the shortest text that reads back as the same double, with a point whatever the locale;
  // 32 bytes are enough for it.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
  return PDFBytesToString(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

String TPDFDictionary::GetText()
{
  String text;
  for (const TPDFDictionaryRec& item : Items)
    text += item.Key + u": " + (item.Value ? item.Value->GetText() : String()) + u"\r\n";
  return text;
}

void TPDFDictionary::Parse(TPDFTokenizer& T)
{
  T.NextToken();
  while (!T.EndOfData && T.Current().Kind != pkDictClose) {
    // The history is cut at every entry, since a long dictionary would otherwise keep all its
    // tokens.
    T.ResetTokens();
    String key = T.PDFTokenText(T.Current());
    if (!T.NextToken()) {
      // Data that ends after a key keeps the key with a null value.
      Items.push_back({std::move(key), nullptr});
      break;
    }
    TPDFObjectPtr value = ReadObject(T, Document);
    Items.push_back({std::move(key), std::move(value)});
  }
  if (T.EndOfData) return;
  // Taken before the next token is read, while Position is still just past ">>". Nested
  // dictionaries set it too, but the outer one closes last, so ReadObject finds the right end.
  T.DictionaryEnd = T.Position;
  T.NextToken();
}

// Appends without looking for the key. Where a key occurs twice, lookups and setters use the first
// entry; SetValue is the one that replaces.
void TPDFDictionary::Add(StringView Key, TPDFObjectPtr Value)
{
  Items.push_back({String(Key), std::move(Value)});
}

// True for a key whose value is null as well, a case where ValueOf gives the same answer as for a
// missing key.
bool TPDFDictionary::HasKey(StringView Key) const
{
  for (const TPDFDictionaryRec& item : Items)
    if (item.Key == Key) return true;
  return false;
}

TPDFObject* TPDFDictionary::ValueOf(StringView Key) const
{
  for (const TPDFDictionaryRec& item : Items)
    if (item.Key == Key) return ResolvePDFObject(item.Value.get());
  return nullptr;
}

// A stream is not a dictionary here, so a key that leads to one gives null.
TPDFDictionary* TPDFDictionary::DictOf(StringView Key) const
{
  return dynamic_cast<TPDFDictionary*>(ValueOf(Key));
}

TPDFArray* TPDFDictionary::ArrayOf(StringView Key) const
{
  return dynamic_cast<TPDFArray*>(ValueOf(Key));
}

String TPDFDictionary::TextOf(StringView Key) const
{
  TPDFObject* value = ValueOf(Key);
  if (!value) return {};
  auto* array = dynamic_cast<TPDFArray*>(value);
  // An array is joined without brackets and with its elements resolved: [1 2] gives "1,2", where
  // the array's own GetText gives "[1,2]".
  if (!array) return value->GetText();
  String text;
  for (int i = 0; i < array->Count(); ++i) {
    if (i > 0) text += u',';
    if (TPDFObject* element = array->Item(i)) text += element->GetText();
  }
  return text;
}

std::int64_t TPDFDictionary::IntOf(StringView Key, std::int64_t Default) const
{
  TPDFObject* value = ValueOf(Key);
  // An array stands for its first element.
  if (auto* array = dynamic_cast<TPDFArray*>(value)) value = array->Item(0);
  if (!value) return Default;
  if (auto* number = dynamic_cast<TPDFNumberObject*>(value)) {
    const double v = number->Value;
    // Rounds halves away from zero, 2.5 to 3. The bound lies just inside the 64-bit range, because
    // llround has no defined result beyond it.
    return std::isfinite(v) && std::fabs(v) < 9.2e18 ? std::llround(v) : Default;
  }
  const String text = value->GetText();
  std::string ascii(text.begin(), text.end());
  std::int64_t result = 0;
  const auto parsed = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
  // Text that is no integer counts as absent rather than ending the read.
  return parsed.ec == std::errc() && parsed.ptr == ascii.data() + ascii.size() && !ascii.empty() ? result : Default;
}

double TPDFDictionary::FloatOf(StringView Key, double Default) const
{
  TPDFObject* value = ValueOf(Key);
  if (!value) return Default;
  const String text = value->GetText();
  if (text.empty()) return Default;
  return TryFastStrToFloat(text).value_or(Default);
}

bool TPDFDictionary::BoolOf(StringView Key, bool Default) const
{
  TPDFObject* value = ValueOf(Key);
  const String text = value ? value->GetText() : String();
  // Default covers a missing or empty value; any other text than "true" is false.
  return text.empty() ? Default : text == u"true";
}

RawByteString TPDFDictionary::BytesOf(StringView Key) const
{
  TPDFObject* value = ValueOf(Key);
  if (auto* array = dynamic_cast<TPDFArray*>(value)) {
    // An array is accepted when it holds exactly one element; otherwise the choice would be
    // unclear and the result is empty.
    if (array->Count() != 1) return {};
    value = array->Item(0);
  }
  return value ? value->GetBytes() : RawByteString();
}

String TPDFArray::GetText()
{
  String text = u"[";
  for (std::size_t i = 0; i < Elements.size(); ++i) {
    if (i > 0) text += u',';
    if (Elements[i]) text += Elements[i]->GetText();
  }
  return text + u"]";
}

void TPDFArray::Parse(TPDFTokenizer& T)
{
  T.NextToken();
  while (!T.EndOfData && T.Current().Kind != pkArrayClose) {
    T.ResetTokens();
    const std::size_t before = T.Position;
    // Nulls are stored as well, so the elements after them keep their index.
    Elements.push_back(ReadObject(T, Document));
    // A token that yields nil without being consumed must not stop the loop.
    if (T.Position == before) T.NextToken();
  }
  if (!T.EndOfData) T.NextToken();
}

TPDFObject* TPDFArray::Item(int Index) const
{
  if (Index < 0 || Index >= Count()) return nullptr;
  return ResolvePDFObject(Elements[static_cast<std::size_t>(Index)].get());
}

void TPDFArray::AddNumber(double Value)
{
  Add(std::make_unique<TPDFNumberObject>(Document, Value));
}

void TPDFArray::AddName(StringView Text)
{
  Add(std::make_unique<TPDFNameObject>(Document, String(Text)));
}

// Copies the number and generation as they are now, so the object must have been numbered before.
void TPDFArray::AddRef(const TPDFObject& Object)
{
  Add(std::make_unique<TPDFObjectRef>(Document, Object.Number, Object.Generation));
}

void TPDFArray::SetNumber(int Index, double Value)
{
  if (Index < 0) return;
  // The gap up to Index is filled with nulls, which WriteTo writes as "null". A negative Index is
  // ignored.
  if (Index >= Count()) Elements.resize(static_cast<std::size_t>(Index) + 1);
  Elements[static_cast<std::size_t>(Index)] = std::make_unique<TPDFNumberObject>(Document, Value);
}

void TPDFArray::SetName(int Index, StringView Text)
{
  if (Index < 0) return;
  if (Index >= Count()) Elements.resize(static_cast<std::size_t>(Index) + 1);
  Elements[static_cast<std::size_t>(Index)] = std::make_unique<TPDFNameObject>(Document, String(Text));
}

THtMatrixData TPDFArray::ToMatrix() const
{
  THtMatrixData matrix;
  // With fewer than six numbers the default matrix is returned. A null element counts as 0, and so
  // does a value that is not finite.
  if (Count() < 6) return matrix;
  float m[6];
  // Out-of-range numbers are clamped: a float cannot hold every double.
  constexpr double kLimit = 1e30;
  for (int i = 0; i < 6; ++i) {
    const double v = Item(i) ? Item(i)->GetNumber() : 0.0;
    m[i] = std::isfinite(v) ? static_cast<float>(std::clamp(v, -kLimit, kLimit)) : 0.0f;
  }
  matrix.Init(m[0], m[1], m[2], m[3], m[4], m[5]);
  matrix.UpdateFlags();
  return matrix;
}

TPDFStreamObject::TPDFStreamObject(TPDFObjectStore* ADocument, std::unique_ptr<TPDFDictionary> ADictionary)
    : TPDFObject(ADocument), Dictionary(std::move(ADictionary))
{
}

String TPDFStreamObject::GetText()
{
  return Dictionary->GetText() + u"\r\n" + PDFBytesToString(Data);
}

void TPDFStreamObject::Parse(TPDFTokenizer& T)
{
  const RawByteString& data = T.Data();
  std::size_t p = T.Position;
  // Position is right after the keyword "stream"; one CR, LF or CR LF belongs to it and not to the
  // data.
  if (p < T.End && data[p] == '\r') ++p;
  if (p < T.End && data[p] == '\n') ++p;
  const std::size_t start = p;
  // Length may be a reference, which is resolved through the document; -1 stands for a missing
  // one.
  const std::int64_t length = Dictionary->IntOf(u"Length", -1);
  std::size_t dataEnd = T.End;
  bool scan = true;
  if (length >= 0 && static_cast<std::uint64_t>(length) <= T.End - start) {
    std::size_t q = start + static_cast<std::size_t>(length);
    while (q < T.End && (data[q] == '\n' || data[q] == '\r' || data[q] == ' ')) ++q;
    // Length is believed when the next byte after blanks is the "e" of "endstream". With start 100
    // and Length 50, a CR LF is skipped from 150 to 152 and the data still ends at 150.
    if (q < T.End && data[q] == 'e') {
      dataEnd = start + static_cast<std::size_t>(length);
      T.Position = q;
      scan = false;
    }
  }
  if (scan) {
    T.Position = start;
    // Otherwise the data runs to the next "endstream", or to the end when there is none.
    dataEnd = T.SearchForward("endstream") ? T.Position : T.End;
    T.Position = dataEnd;
  }
  const bool images = !Document || Document->ImagesWanted();
  // When the document does not want images, their bytes are not copied, which saves the memory;
  // the dictionary stays.
  if (images || Dictionary->TextOf(u"Subtype") != u"Image") Data = data.substr(start, dataEnd - start);
  // Steps over the nine letters of "endstream".
  if (T.End - T.Position > 9) T.Position += 9;
}

void TPDFStreamObject::EnsureDecoded()
{
  // Data is replaced by its decoded form, so a second pass would decode plain bytes; the flag
  // prevents that. It is set last, so a decode that throws can be tried again.
  if (Decoded) return;
  if (FromSource && Document) {
    EncodedSize = Document->ReadStreamData(Number, Data);
  } else {
    // Taken before decoding, which overwrites Data.
    EncodedSize = Data.size();
    if (!Data.empty()) Data = TPDFSource::DecodeStream(DictionaryText, Data, kHtMaxInflateSize, qvx::ChargeWork);
  }
  Decoded = true;
}

const RawByteString& TPDFStreamObject::GetDecodedBytes()
{
  EnsureDecoded();
  return Data;
}

RawByteString TPDFStreamObject::TakeDecodedBytes()
{
  EnsureDecoded();
  // A stream backed by the source gives its buffer away and is read again when next needed. For
  // the others Data is the sole copy, so the caller gets a duplicate.
  if (!FromSource || !Document) return Data;
  Decoded = false;
  return std::exchange(Data, RawByteString());
}

// ---------------------------------------------------------------- writing

void TPDFStringObject::WriteTo(THtPDFWriter& Writer)
{
  Writer.LiteralString(std::string_view(Bytes));
}

void TPDFHexString::WriteTo(THtPDFWriter& Writer)
{
  Writer.HexString(std::string_view(Bytes));
}

void TPDFNumberObject::WriteTo(THtPDFWriter& Writer)
{
  // Whole numbers are written as integers. The range test comes before the cast, which is
  // undefined for a double that does not fit.
  if (std::isfinite(Value) && Value == std::trunc(Value) && std::fabs(Value) < 9.2e18)
    Writer.Int(static_cast<std::int64_t>(Value));
  else
    Writer.Float(Value);
}

void TPDFNameObject::WriteTo(THtPDFWriter& Writer)
{
  Writer.Name("/").Name(PDFEscapedName(Text)).Name(" ");
}

void TPDFBooleanObject::WriteTo(THtPDFWriter& Writer)
{
  Writer.Name(Text).Name(" ");
}

void TPDFObjectRef::WriteTo(THtPDFWriter& Writer)
{
  Writer.Int(Number).Int(Generation).Name("R ");
}

// Writes the bare value, without an "obj" header.
void TPDFIndirectObject::WriteTo(THtPDFWriter& Writer)
{
  if (Value) Value->WriteTo(Writer);
}

void TPDFArray::WriteTo(THtPDFWriter& Writer)
{
  Writer.Name("[");
  for (const TPDFObjectPtr& element : Elements)
    if (element)
      element->WriteTo(Writer);
    else
      Writer.Name("null ");
  Writer.Name("]");
}

void TPDFDictionary::WriteTo(THtPDFWriter& Writer)
{
  Writer.Name("<<");
  for (const TPDFDictionaryRec& item : Items) {
    Writer.Name("/").Name(PDFEscapedName(item.Key)).Name(" ");
    if (item.Value)
      item.Value->WriteTo(Writer);
    else
      Writer.Name("null\r\n");
  }
  Writer.Name(">>\r\n");
}

void TPDFStreamObject::WriteTo(THtPDFWriter& Writer)
{
  if (!Dictionary) Dictionary = std::make_unique<TPDFDictionary>(Document);
  // A Filter entry means that the data is already encoded. Adding one here also keeps a second
  // write from deflating the same bytes again.
  if (Data.size() > kStreamCompressThreshold && !Dictionary->HasKey(u"Filter")) {
    TBytes packed;
    THtZIP::ZCompress(TBytes(Data.begin(), Data.end()), packed, true);
    if (!packed.empty()) {
      Data.assign(packed.begin(), packed.end());
      Dictionary->SetName(u"Filter", u"FlateDecode");
    }
  }
  // Set after compression, so it matches the bytes written. A Length held as a reference is
  // replaced by a direct number.
  Dictionary->SetInt(u"Length", static_cast<std::int64_t>(Data.size()));
  Dictionary->WriteTo(Writer);
  Writer.Name("stream\r\n").Name(std::string_view(Data)).Name("\r\nendstream\r");
}

TPDFDictionaryRec* TPDFDictionary::FindItem(StringView Key)
{
  for (TPDFDictionaryRec& item : Items)
    if (item.Key == Key) return &item;
  return nullptr;
}

// Returns the stored value when it already has type T, else puts a new one in its place; Made is
// used just for that new one. References are not followed, so setting a key does not alter an
// object shared through one.
template <class T, class... Args>
T& TPDFDictionary::ValueAs(StringView Key, Args... Made)
{
  const TPDFDictionaryRec* item = FindItem(Key);
  if (auto* value = item ? dynamic_cast<T*>(item->Value.get()) : nullptr) return *value;
  auto made = std::make_unique<T>(Document, Made...);
  // The reference stays good after the move, which hands over ownership and not the object.
  T& value = *made;
  SetValue(Key, std::move(made));
  return value;
}

void TPDFDictionary::AddArray(StringView Key, std::initializer_list<TPDFArrayValue> Values)
{
  auto array = std::make_unique<TPDFArray>(Document);
  // Whole numbers are stored as doubles, exact up to 2^53. A String becomes a name, not a string
  // object.
  for (const TPDFArrayValue& value : Values) {
    if (const auto* whole = std::get_if<std::int64_t>(&value))
      array->AddNumber(static_cast<double>(*whole));
    else if (const auto* number = std::get_if<double>(&value))
      array->AddNumber(*number);
    else if (const auto* flag = std::get_if<bool>(&value))
      array->Add(std::make_unique<TPDFBooleanObject>(Document, *flag));
    else
      array->AddName(std::get<String>(value));
  }
  Add(Key, std::move(array));
}

void TPDFDictionary::SetInt(StringView Key, std::int64_t Value)
{
  SetFloat(Key, static_cast<double>(Value));
}

void TPDFDictionary::SetFloat(StringView Key, double Value)
{
  ValueAs<TPDFNumberObject>(Key, 0.0).Value = Value;
}

void TPDFDictionary::SetName(StringView Key, StringView Text)
{
  ValueAs<TPDFNameObject>(Key, String()).Text = String(Text);
}

void TPDFDictionary::SetString(StringView Key, StringView Text)
{
  ValueAs<TPDFStringObject>(Key).SetText(Text);
}

void TPDFDictionary::SetValue(StringView Key, TPDFObjectPtr Value)
{
  if (TPDFDictionaryRec* item = FindItem(Key))
    item->Value = std::move(Value);
  else
    Add(Key, std::move(Value));
}

void TPDFDictionary::SetRef(StringView Key, const TPDFObject& Object)
{
  auto& ref = ValueAs<TPDFObjectRef>(Key, Object.Number, Object.Generation);
  // Needed for a reference that was already there, since ValueAs then ignores the numbers passed
  // to it.
  ref.Number = Object.Number;
  ref.Generation = Object.Generation;
}

void TPDFDictionary::SetRect(StringView Key, const TRectF& Rect)
{
  auto& array = ValueAs<TPDFArray>(Key);
  const float values[4] = {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  // The first four elements are replaced in the order left, top, right, bottom; an existing array
  // keeps what follows them.
  for (int i = 0; i < 4; ++i) array.SetNumber(i, values[i]);
}

}  // namespace html
