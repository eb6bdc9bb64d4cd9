/*
 * Searches, trims, splits, replaces and converts UTF-16 text, and moves whole files between disk
 * and memory. The routines keep no state: results come back as values, as views into the argument
 * or through reference parameters. CutToken and CutWord shorten their source, so calling them
 * repeatedly walks through it until it is empty.
 */
#include "html/base/htTextUtils.h"

#include <algorithm>
#include <bit>

#include "Common/xCodePage.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"

namespace html {

bool StrBeginsWith(StringView s, StringView prefix)
{
  return !prefix.empty() && s.starts_with(prefix);
}

bool RawStrBeginsWith(std::string_view s, std::string_view prefix)
{
  return !prefix.empty() && s.starts_with(prefix);
}

bool StrEndsWith(StringView s, StringView suffix)
{
  return s.ends_with(suffix);
}

std::size_t ScanWideChar(const char16_t* buffer, char16_t c, std::size_t count)
{
  if (!buffer) return String::npos;
  // A zero unit doesn't end the search, so count units must be readable.
  return StringView(buffer, count).find(c);
}

std::size_t PosCharFrom(char16_t c, StringView s, std::size_t start)
{
  return s.find(c, start);
}

bool StrInArray(StringView s, std::initializer_list<StringView> values)
{
  return std::find(values.begin(), values.end(), s) != values.end();
}

bool IsBlank(StringView s)
{
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 33; });
}

bool IsWhiteSpacePChar(const char16_t* p)
{
  if (!p) return true;
  for (; *p; ++p)
    if (*p != u'\t' && *p != u'\n' && *p != u'\r' && *p != u' ' && *p != u'\u00A0') return false;
  return true;
}

void CutToken(String& source, StringView delimiters, String& token)
{
  const std::size_t start = source.find_first_not_of(delimiters);
  if (start == String::npos) {
    token.clear();
    source.clear();
    return;
  }
  const std::size_t end = source.find_first_of(delimiters, start);
  if (end == String::npos) {
    token = source.substr(start);
    source.clear();
    return;
  }
  token = source.substr(start, end - start);
  // Removes one delimiter behind the token; further ones are skipped as leading delimiters by the
  // next call. With the delimiters " ,", the source " a, b" gives "a" and keeps " b".
  source.erase(0, end + 1);
}

void AppendDelimited(String& target, StringView value, StringView separator)
{
  // The emptiness of target decides, so an empty first value leaves no separator in front of the
  // second.
  if (!target.empty()) target += separator;
  target += value;
}

void ReplaceWideChar(String& s, char16_t oldChar, char16_t newChar)
{
  std::replace(s.begin(), s.end(), oldChar, newChar);
}

String FastStringReplace(StringView s, StringView pattern, StringView replacement)
{
  if (pattern.empty() || pattern.size() > s.size()) return String(s);
  String result;
  result.reserve(s.size());
  std::size_t from = 0;
  for (std::size_t hit = s.find(pattern); hit != StringView::npos; hit = s.find(pattern, from)) {
    result.append(s, from, hit - from);
    result.append(replacement);
    // Continues behind the hit in s, so inserted text isn't searched again and a replacement
    // containing pattern can't loop: "aaa" with "aa" replaced by "b" gives "ba".
    from = hit + pattern.size();
  }
  result.append(s, from);
  return result;
}

String BytesToWideStr(const TBytes& bytes, std::size_t offset, std::ptrdiff_t count)
{
  if (offset >= bytes.size() || count == 0 || count < -1) return {};
  const std::size_t available = bytes.size() - offset;
  // -1 is picked out before the cast to an unsigned type. Other counts are clipped to what is
  // left: 5 bytes from offset 8 of 10 give 2.
  const std::size_t n = count == -1 ? available : std::min(available, static_cast<std::size_t>(count));
  return String(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

TBytes WideStrToBytes(StringView s)
{
  TBytes bytes(s.size());
  // Keeps the low byte, so U+0141 becomes 41 hex and units above 255 don't survive a round trip
  // through BytesToWideStr.
  std::transform(s.begin(), s.end(), bytes.begin(), [](char16_t c) { return static_cast<std::uint8_t>(c); });
  return bytes;
}

TBytes StrToUTF8Bytes(StringView s)
{
  const std::string utf8 = qvx::StringToUtf8(s);
  return TBytes(utf8.begin(), utf8.end());
}

RawByteString FileToRawString(const String& fileName)
{
  qvx::TMemoryStream stream;
  stream.LoadFromFile(fileName);
  return stream.Data();
}

String LoadTextFile(const String& fileName)
{
  const RawByteString bytes = FileToRawString(fileName);
  const std::string_view view(bytes);
  if (view.starts_with("\xFF\xFE")) return qvx::DecodeText(view.substr(2), qvx::CP_UTF16LE);
  if (view.starts_with("\xFE\xFF")) return qvx::DecodeText(view.substr(2), qvx::CP_UTF16BE);
  if (view.size() >= 2 && view[1] == '\0') return qvx::DecodeText(view, qvx::CP_UTF16LE);
  // A file of just two bytes can pass this test; the clamp keeps substr from throwing on a start
  // past the end.
  if (view.starts_with("\xEF\xBB")) return qvx::Utf8ToString(view.substr(std::min<std::size_t>(3, view.size())));
  return qvx::AnsiToString(view);
}

void SaveUnicodeStringToFile(StringView s, const String& fileName)
{
  qvx::TFileStream stream(fileName, qvx::fmCreate);
  stream.WriteBytes("\xFF\xFE");
  static_assert(std::endian::native == std::endian::little, "UTF-16LE output assumes a little-endian host");
  stream.WriteBuffer(s.data(), s.size() * sizeof(char16_t));
}

void SaveRawStringToFile(std::string_view bytes, const String& fileName)
{
  qvx::TFileStream stream(fileName, qvx::fmCreate);
  stream.WriteBytes(bytes);
}

// The result points into the caller's text, which has to outlive it.
StringView TrimmedBlanks(StringView s)
{
  while (!s.empty() && s.front() <= 32) s.remove_prefix(1);
  while (!s.empty() && s.back() <= 32) s.remove_suffix(1);
  return s;
}

StringView CutWord(StringView& line)
{
  // Trimming first makes the scan start on a word: "  ab  cd " gives "ab" and leaves "cd", and a
  // blank line gives an empty word.
  line = TrimmedBlanks(line);
  std::size_t end = 0;
  while (end < line.size() && line[end] > 32) ++end;
  const StringView word = line.substr(0, end);
  line = TrimmedBlanks(line.substr(end));
  return word;
}

}  // namespace html
