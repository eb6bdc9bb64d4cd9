/*
 * Converts text between UTF-8 bytes and UTF-16 strings and changes the case of ASCII letters.
 * Decoding and validation share one sequence parser, so IsValidUtf8 accepts just the input that
 * Utf8ToString converts without a replacement. Neither conversion fails on bad input: U+FFFD takes
 * the place of what can't be converted, and the pass goes on. The case helpers leave characters
 * outside A-Z and a-z alone, so their results depend on no locale.
 */
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at s[i], 0 when it is malformed.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, char32_t& cp)
{
  // The cast matters where plain char is signed: a byte of 0x80 or more would otherwise be
  // negative and pass as ASCII below.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // A value below min is an overlong form, such as C0 80, which decodes to 0 although two bytes
  // start at 0x80. Surrogate codes and values past U+10FFFF are no characters either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

String Utf8ToString(std::string_view utf8)
{
  String out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const std::size_t len = Utf8SequenceLength(utf8, i, cp);
    if (len == 0) {
      out.push_back(kReplacement);
      // One byte on, not a whole sequence: a cut-off E2 82 at the end gives two U+FFFD.
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper bits 0x3D give D83D and its low ten bits 0x200 give
      // DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string StringToUtf8(StringView text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // The test for i + 1 keeps a high surrogate at the very end from reading past the text; it
    // falls to the next branch.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes)
{
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const std::size_t len = Utf8SequenceLength(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

String AsciiToString(std::string_view ascii)
{
  String out(ascii.size(), u'\0');
  // Through unsigned char, a byte of 0x80 or more becomes U+0080 to U+00FF instead of being
  // sign-extended.
  for (std::size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<unsigned char>(ascii[i]);
  return out;
}

char16_t AsciiLowerChar(char16_t c)
{
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

char16_t AsciiUpperChar(char16_t c)
{
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

String AsciiLower(StringView text)
{
  String out(text);
  for (auto& c : out) c = AsciiLowerChar(c);
  return out;
}

String AsciiUpper(StringView text)
{
  String out(text);
  for (auto& c : out) c = AsciiUpperChar(c);
  return out;
}

bool SameTextAscii(StringView a, StringView b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

String IntToStr(long long value)
{
  return AsciiToString(std::to_string(value));
}

}  // namespace qvx
