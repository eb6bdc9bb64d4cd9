#include "html/base/htEncoding.h"

#include "Common/xBase64.h"
#include "Common/xUnicode.h"

namespace html {

namespace {

bool IsUrlSafe(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!()*-.\\_~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The length of a scheme ("http:") at the start of a reference, 0 when none.
std::size_t SchemeLength(StringView s)
{
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u':') return i > 0 ? i + 1 : 0;
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'))) return 0;
  }
  return 0;
}

}  // namespace

String BytesToBase64(const TBytes& bytes)
{
  return qvx::AsciiToString(qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

RawByteString RawToBase64(std::string_view bytes)
{
  return qvx::EncodeBase64(bytes);
}

String StrToBase64(StringView s)
{
  return qvx::AsciiToString(RawToBase64(qvx::StringToUtf8(s)));
}

TBytes Base64ToBytes(StringView text)
{
  TBytes out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char16_t c : text) {
    if (c == u'=') break;
    const int v = qvx::Base64Value(c);
    if (v < 0) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

String URLEncode(StringView s)
{
  static constexpr char kHex[] = "0123456789abcdef";
  String out;
  out.reserve(s.size());
  for (unsigned char c : qvx::StringToUtf8(s)) {
    if (IsUrlSafe(c)) {
      out += c;
    } else if (c == ' ') {
      out += u'+';
    } else {
      out += u'%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

String URLDecode(StringView s)
{
  std::string bytes;
  bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'+') {
      bytes += ' ';
    } else if (c < 0x80 && c != u'%') {
      bytes += static_cast<char>(c);
    } else if (c != u'%') {
      // Text that was never encoded keeps its characters.
      const std::size_t units = c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() ? 2 : 1;
      bytes += qvx::StringToUtf8(s.substr(i, units));
      i += units - 1;
    } else if (i + 1 == s.size()) {
      break;
    } else if (s[i + 1] == u'%') {
      bytes += '%';
      ++i;
    } else if (i + 2 < s.size() && qvx::HexDigitValue(s[i + 1]) >= 0 && qvx::HexDigitValue(s[i + 2]) >= 0) {
      bytes += static_cast<char>(qvx::HexDigitValue(s[i + 1]) * 16 + qvx::HexDigitValue(s[i + 2]));
      i += 2;
    } else {
      while (i + 1 < s.size() && qvx::HexDigitValue(s[i + 1]) >= 0) ++i;
    }
  }
  return qvx::Utf8ToString(bytes);
}

String CombineURL(StringView base, StringView reference)
{
  if (SchemeLength(reference) > 0) return String(reference);
  if (reference.starts_with(u"//")) {
    reference.remove_prefix(2);
    return reference.starts_with(u"http") ? String(reference) : u"http://" + String(reference);
  }
  if (reference.starts_with(u'/')) {
    std::size_t from = 0;
    if (base.starts_with(u"http://")) from = 7;
    else if (base.starts_with(u"https://")) from = 8;
    const std::size_t slash = base.find(u'/', from);
    return String(base.substr(0, slash)) + String(reference);
  }
  const std::size_t last = base.rfind(u'/');
  // A base without any "/" is a bare file name: the reference replaces it.
  return String(base.substr(0, last == StringView::npos ? 0 : last + 1)) + String(reference);
}

}  // namespace html
