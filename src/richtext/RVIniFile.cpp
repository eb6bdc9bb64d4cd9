/*
 * Parses, holds and writes INI text. Sections and their values stay in vectors in the order first
 * met, while hash maps from upper-cased names to vector positions make lookups quick, so each
 * change to a vector must keep its map in step. Loading a file passes through LoadFromText, which
 * replaces the previous content; the typed reads and writes pass through ReadString and
 * WriteString. The free functions at the end build on that public interface to leave out default
 * values, keep non-ASCII text in hex and split long texts.
 */
#include "richtext/RVIniFile.h"

#include <charconv>
#include <fstream>

#include "Common/xUnicode.h"

namespace richtext {

namespace {

// Keys and sections compare without regard to ASCII case.
String UpperKey(const String& A)
{
  String r = A;
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  // Only a to z change, so keys that differ in the case of an accented letter stay different keys.
  return r;
}

String Trim(StringView s)
{
  // A carriage return is cut at the end only: lines are split at the line feed, so CRLF text
  // leaves one there.
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  return String(s.substr(b, e - b));
}

String AsciiText(std::string_view s) { return String(s.begin(), s.end()); }

}  // namespace

// Text beyond MaxTextSize bytes is cut off here, while LoadFromFile refuses such a file before it
// gets this far.
void TRVIniFile::LoadFromText(std::string_view Utf8)
{
  FSections.clear();
  FSectionLookup.clear();
  const String text = qvx::Utf8ToString(Utf8.substr(0, MaxTextSize));
  TSection* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(u'\n', pos);
    if (end == String::npos) end = text.size();
    const String line = Trim(StringView(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    // A lone "[" fails the test for the closing bracket, so the line has at least two characters
    // and size() - 2 cannot wrap.
    if (line.front() == u'[' && line.back() == u']') {
      // A repeated section name continues the first section of that name. The pointer may dangle
      // once FSections grows, but only this call grows it during loading, and its result replaces
      // the pointer at once.
      current = &GetSection(line.substr(1, line.size() - 2));
      continue;
    }
    // The first "=" splits the line, so a value may contain more of them: "a = b=c" gives key "a"
    // and value " b=c", leading blank kept. Lines before the first section, or without "=", are
    // dropped.
    const std::size_t eq = line.find(u'=');
    if (!current || eq == String::npos) continue;
    current->Set(Trim(StringView(line).substr(0, eq)), line.substr(eq + 1));
  }
}

std::string TRVIniFile::SaveToText() const
{
  String out;
  for (const auto& s : FSections) {
    out += u"[" + s.Name + u"]\r\n";
    for (const auto& kv : s.Values) out += kv.first + u"=" + kv.second + u"\r\n";
    out += u"\r\n";
  }
  return qvx::StringToUtf8(out);
}

bool TRVIniFile::LoadFromFile(const std::string& FileName)
{
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  // One byte more than the limit is requested, so a file that is too large shows itself by filling
  // it.
  std::string data(MaxTextSize + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > MaxTextSize) return false;
  data.resize(got);
  LoadFromText(data);
  return true;
}

bool TRVIniFile::SaveToFile(const std::string& FileName) const
{
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string text = SaveToText();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

const String* TRVIniFile::TSection::Find(const String& Key) const
{
  // The pointer returned leads into Values and holds only until a new key is added.
  auto it = Lookup.find(UpperKey(Key));
  return it == Lookup.end() ? nullptr : &Values[it->second].second;
}

void TRVIniFile::TSection::Set(const String& Key, const String& Value)
{
  // Values.size() is the position the new entry will get. For a known key emplace changes nothing,
  // so the first spelling and place stay and the value is replaced: "Key=1" then "KEY=2" leaves
  // "Key=2".
  auto [it, added] = Lookup.emplace(UpperKey(Key), Values.size());
  if (added) Values.emplace_back(Key, Value);
  else Values[it->second].second = Value;
}

const TRVIniFile::TSection* TRVIniFile::FindSection(const String& Name) const
{
  auto it = FSectionLookup.find(UpperKey(Name));
  return it == FSectionLookup.end() ? nullptr : &FSections[it->second];
}

TRVIniFile::TSection& TRVIniFile::GetSection(const String& Name)
{
  // Works like TSection::Set; adding another section can invalidate the reference returned.
  auto [it, added] = FSectionLookup.emplace(UpperKey(Name), FSections.size());
  if (added) FSections.push_back({Name, {}, {}});
  return FSections[it->second];
}

bool TRVIniFile::SectionExists(const String& Section) const { return FindSection(Section) != nullptr; }

bool TRVIniFile::ValueExists(const String& Section, const String& Key) const
{
  const TSection* s = FindSection(Section);
  return s && s->Find(Key);
}

void TRVIniFile::EraseSection(const String& Section)
{
  auto it = FSectionLookup.find(UpperKey(Section));
  if (it == FSectionLookup.end()) return;
  FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Erasing moves the later sections down by one, so the stored positions are rebuilt: without
  // section 1 of 0 to 2, the old section 2 is found at 1.
  FSectionLookup.clear();
  for (std::size_t i = 0; i < FSections.size(); ++i) FSectionLookup.emplace(UpperKey(FSections[i].Name), i);
}

String TRVIniFile::ReadString(const String& Section, const String& Key, const String& Default) const
{
  const TSection* s = FindSection(Section);
  const String* v = s ? s->Find(Key) : nullptr;
  return v ? *v : Default;
}

void TRVIniFile::WriteString(const String& Section, const String& Key, const String& Value)
{
  GetSection(Section).Set(Key, Value);
}

int TRVIniFile::ReadInteger(const String& Section, const String& Key, int Default) const
{
  // Loaded values keep blanks after the "=", hence the trimming.
  const String text = Trim(ReadString(Section, Key, String()));
  if (text.empty()) return Default;
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return Default;
    ascii += static_cast<char>(c);
  }
  long long v = 0;
  const char* b = ascii.data();
  const char* e = b + ascii.size();
  auto [p, ec] = std::from_chars(b, e, v);
  // The whole text must be a number that fits an int: "12px" and "3000000000" both give Default.
  if (ec != std::errc() || p != e || v < INT32_MIN || v > INT32_MAX) return Default;
  return static_cast<int>(v);
}

void TRVIniFile::WriteInteger(const String& Section, const String& Key, int Value)
{
  WriteString(Section, Key, AsciiText(std::to_string(Value)));
}

bool TRVIniFile::ReadBool(const String& Section, const String& Key, bool Default) const
{
  // Default serves a missing key only; a present value other than "YES" in upper case reads as
  // false.
  if (!ValueExists(Section, Key)) return Default;
  return UpperKey(ReadString(Section, Key, String())) == u"YES";
}

void TRVIniFile::WriteBool(const String& Section, const String& Key, bool Value)
{
  WriteString(Section, Key, Value ? u"Yes" : u"No");
}

String RVKey(const String& Pattern, const String& Word)
{
  // Only the first "%s" is replaced, and a pattern without one comes back unchanged.
  const std::size_t p = Pattern.find(u"%s");
  if (p == String::npos) return Pattern;
  return Pattern.substr(0, p) + Word + Pattern.substr(p + 2);
}

String RVSubPattern(const String& Pattern, const String& SubPattern) { return RVKey(Pattern, SubPattern); }

void RVWriteInt(TRVIniFile& Ini, const String& Section, const String& Key, int Value, int Default)
{
  // A key left out reads back correctly only if the reader passes the same default.
  if (Value != Default) Ini.WriteInteger(Section, Key, Value);
}

void RVWriteBool(TRVIniFile& Ini, const String& Section, const String& Key, bool Value, bool Default)
{
  if (Value != Default) Ini.WriteBool(Section, Key, Value);
}

void RVWriteString(TRVIniFile& Ini, const String& Section, const String& Key, const String& Value, const String& Default)
{
  if (Value == Default) return;
  Ini.WriteString(Section, Key, Value);
  bool ascii = true;
  for (char16_t c : Value)
    if (c > 127) { ascii = false; break; }
  if (ascii) return;
  static const char16_t digits[] = u"0123456789ABCDEF";
  String hex;
  hex.reserve(Value.size() * 4);
  // Each unit gives four digits, high one first: U+00E9 becomes "00E9".
  for (char16_t c : Value)
    for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(c >> shift) & 0xF];
  Ini.WriteString(Section, Key + u"_Hex", hex);
}

String RVReadString(const TRVIniFile& Ini, const String& Section, const String& Key, const String& Default)
{
  const String hex = Ini.ReadString(Section, Key + u"_Hex", String());
  // The hex twin wins over the plain value. If its length is not a multiple of four or a character
  // is no hex digit, the plain value is used instead.
  if (!hex.empty() && hex.size() % 4 == 0) {
    String out;
    bool valid = true;
    for (std::size_t i = 0; i < hex.size() && valid; i += 4) {
      unsigned v = 0;
      for (std::size_t j = i; j < i + 4; ++j) {
        const char16_t c = hex[j];
        unsigned d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else { valid = false; break; }
        v = v * 16 + d;
      }
      out += char16_t(v);
    }
    if (valid) return out;
  }
  if (Ini.ValueExists(Section, Key)) return Ini.ReadString(Section, Key, Default);
  return Default;
}

void RVWriteLongString(TRVIniFile& Ini, const String& Section, const String& Key, const String& Value)
{
  constexpr std::size_t Piece = 500;
  // 1200 units give pieces of 500, 500 and 200 under _0, _1 and _2; an empty text writes no key.
  for (std::size_t i = 0, n = 0; i < Value.size(); i += Piece, ++n)
    Ini.WriteString(Section, Key + u"_" + AsciiText(std::to_string(n)), Value.substr(i, Piece));
}

String RVReadLongString(const TRVIniFile& Ini, const String& Section, const String& Key)
{
  String out;
  for (std::size_t n = 0;; ++n) {
    const String key = Key + u"_" + AsciiText(std::to_string(n));
    // The first missing number ends the text, so the pieces must be numbered without gaps from 0.
    if (!Ini.ValueExists(Section, key)) break;
    out += Ini.ReadString(Section, key, String());
  }
  return out;
}

}  // namespace richtext
