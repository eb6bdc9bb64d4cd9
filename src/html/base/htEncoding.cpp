/*
 * Codes bytes and text as base64 and percent escapes, and resolves references against a base
 * address. Text is turned into UTF-8 before it is encoded, and URLDecode gathers bytes first, so a
 * character spread over several escapes comes out whole. CombineURL splits the reference and, if
 * needed, the base with SplitUri, picks each component from one of them, and lets MergePaths and
 * RemoveDotSegments build the path. The functions share no state; the split parts are views into
 * the caller's text, which must outlive them.
 */
#include "html/base/htEncoding.h"

#include "Common/xBase64.h"
#include "Common/xUnicode.h"

namespace html {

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

namespace {

bool IsUrlSafe(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!()*-.\\_~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The five components of a URI reference (RFC 3986, appendix B).
struct TUriParts {
  bool HasScheme = false, HasAuthority = false, HasQuery = false, HasFragment = false;
  StringView Scheme, Authority, Path, Query, Fragment;
};

// The cuts must stay in this order: the fragment goes before the query, so a "?" after "#" stays
// in the fragment. The flags tell an empty component from an absent one: "p?" has a query, "p" has
// none.
TUriParts SplitUri(StringView s)
{
  TUriParts parts;
  if (const std::size_t scheme = SchemeLength(s); scheme > 0) {
    parts.HasScheme = true;
    parts.Scheme = s.substr(0, scheme - 1);
    s.remove_prefix(scheme);
  }
  if (const std::size_t hash = s.find(u'#'); hash != StringView::npos) {
    parts.HasFragment = true;
    parts.Fragment = s.substr(hash + 1);
    s = s.substr(0, hash);
  }
  if (const std::size_t question = s.find(u'?'); question != StringView::npos) {
    parts.HasQuery = true;
    parts.Query = s.substr(question + 1);
    s = s.substr(0, question);
  }
  if (s.starts_with(u"//")) {
    s.remove_prefix(2);
    const std::size_t slash = s.find(u'/');
    parts.HasAuthority = true;
    parts.Authority = s.substr(0, slash);
    s = slash == StringView::npos ? StringView() : s.substr(slash);
  }
  parts.Path = s;
  return parts;
}

// RFC 3986 section 5.2.3.
String MergePaths(const TUriParts& base, StringView reference)
{
  if (base.HasAuthority && base.Path.empty()) return u"/" + String(reference);
  // "/a/b" with "c" gives "/a/c"; a base path without a slash is replaced whole.
  const std::size_t last = base.Path.rfind(u'/');
  return String(last == StringView::npos ? StringView() : base.Path.substr(0, last + 1)) + String(reference);
}

// RFC 3986 section 5.2.4.
String RemoveDotSegments(StringView in)
{
  // For "/a/b/../c" out grows to "/a" and "/a/b", the "/../" cuts it back to "/a" and leaves "/c"
  // in the input, and the result is "/a/c".
  String out;
  while (!in.empty()) {
    if (in.starts_with(u"../")) {
      in.remove_prefix(3);
    } else if (in.starts_with(u"./")) {
      in.remove_prefix(2);
    } else if (in.starts_with(u"/./")) {
      in.remove_prefix(2);
    } else if (in == u"/.") {
      in = u"/";
    } else if (in.starts_with(u"/../") || in == u"/..") {
      in = in.size() == 3 ? StringView(u"/") : in.substr(3);
      const std::size_t slash = out.rfind(u'/');
      out.resize(slash == String::npos ? 0 : slash);
    } else if (in == u"." || in == u"..") {
      in = StringView();
    } else {
      // The search starts at 1 so that a leading slash belongs to the segment; each pass then
      // takes at least one unit and the loop ends.
      const std::size_t next = in.find(u'/', 1);
      const StringView segment = in.substr(0, next);
      out += segment;
      in.remove_prefix(segment.size());
    }
  }
  return out;
}

}  // namespace

String BytesToBase64(const TBytes& bytes)
{
  return qvx::AsciiToString(
      qvx::EncodeBase64Lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

RawByteString RawToBase64(std::string_view bytes)
{
  return qvx::EncodeBase64(bytes);
}

String StrToBase64(StringView s)
{
  return qvx::AsciiToString(qvx::EncodeBase64Lines(qvx::StringToUtf8(s)));
}

TBytes Base64ToBytes(StringView text)
{
  std::string ascii;
  ascii.reserve(text.size());
  // Units above ASCII are dropped before narrowing, where a cut-off high byte could turn them into
  // letters of the alphabet. Without "=" the whole text is taken.
  for (const char16_t c : text.substr(0, text.find(u'=')))
    if (c < 0x80) ascii.push_back(static_cast<char>(c));
  const RawByteString bytes = qvx::DecodeBase64(ascii);
  return TBytes(bytes.begin(), bytes.end());
}

String URLEncode(StringView s)
{
  static constexpr char kHex[] = "0123456789abcdef";
  String out;
  out.reserve(s.size());
  // Unsigned bytes keep both table indices in 0 to 15: U+00E9 is C3 A9 and becomes "%c3%a9". A
  // literal "+" is escaped, which keeps it apart from a blank.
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

// Stricter than URLDecode: "%%" fails here but decodes to "%". The search resumes three units on,
// behind the checked escape.
bool HasValidEscapes(StringView s)
{
  for (std::size_t i = s.find(u'%'); i != StringView::npos; i = s.find(u'%', i + 3))
    if (i + 2 >= s.size() || qvx::HexDigitValue(s[i + 1]) < 0 || qvx::HexDigitValue(s[i + 2]) < 0) return false;
  return true;
}

String URLDecode(StringView s, bool PlusIsBlank)
{
  std::string bytes;
  bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'+' && PlusIsBlank) {
      bytes += ' ';
    } else if (c < 0x80 && c != u'%') {
      bytes += static_cast<char>(c);
    } else if (c != u'%') {
      // Text that was never encoded keeps its characters.
      const std::size_t units = c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() ? 2 : 1;
      // Both halves of a surrogate pair go in one call, since neither is a character by itself.
      bytes += qvx::StringToUtf8(s.substr(i, units));
      i += units - 1;
    } else if (i + 1 == s.size()) {
      break;
    } else if (s[i + 1] == u'%') {
      bytes += '%';
      ++i;
    } else if (i + 2 < s.size() && qvx::HexDigitValue(s[i + 1]) >= 0 && qvx::HexDigitValue(s[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, "A". In the branch below, "%4x" loses "%4" and keeps "x".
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
  const TUriParts r = SplitUri(reference);
  TUriParts t;
  String path;
  if (r.HasScheme) {
    t = r;
    path = RemoveDotSegments(r.Path);
  } else {
    const TUriParts b = SplitUri(base);
    t.HasScheme = b.HasScheme;
    t.Scheme = b.Scheme;
    if (r.HasAuthority) {
      t.HasAuthority = true;
      t.Authority = r.Authority;
      path = RemoveDotSegments(r.Path);
      t.HasQuery = r.HasQuery;
      t.Query = r.Query;
    } else {
      t.HasAuthority = b.HasAuthority;
      t.Authority = b.Authority;
      // "#x" keeps the base's path and query; "?y" keeps the path and replaces the query.
      if (r.Path.empty()) {
        path = String(b.Path);
        t.HasQuery = r.HasQuery || b.HasQuery;
        t.Query = r.HasQuery ? r.Query : b.Query;
      } else {
        path = RemoveDotSegments(r.Path.starts_with(u'/') ? String(r.Path) : MergePaths(b, r.Path));
        t.HasQuery = r.HasQuery;
        t.Query = r.Query;
      }
    }
  }
  // The base's fragment never carries over.
  t.HasFragment = r.HasFragment;
  t.Fragment = r.Fragment;

  String out;
  if (t.HasScheme) out += String(t.Scheme) + u':';
  if (t.HasAuthority) out += u"//" + String(t.Authority);
  out += path;
  if (t.HasQuery) out += u'?' + String(t.Query);
  if (t.HasFragment) out += u'#' + String(t.Fragment);
  return out;
}

}  // namespace html
