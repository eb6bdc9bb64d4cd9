#include "html/layout/htUrlResolver.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"

namespace html {

namespace fs = std::filesystem;

namespace {

// "%XX" becomes that byte, every other character its UTF-8 bytes ("+" stays:
// this is no form encoding); false as soon as the bytes would pass MaxSize.
bool PercentDecode(StringView s, std::size_t MaxSize, RawByteString& Out)
{
  Out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'%' && i + 2 < s.size() && qvx::HexDigitValue(s[i + 1]) >= 0 && qvx::HexDigitValue(s[i + 2]) >= 0) {
      Out += static_cast<char>(qvx::HexDigitValue(s[i + 1]) * 16 + qvx::HexDigitValue(s[i + 2]));
      i += 2;
    } else {
      std::size_t run = i;
      while (run < s.size() && s[run] != u'%') ++run;
      if (run == i) ++run;  // a "%" without two digits stays as written
      Out += qvx::StringToUtf8(s.substr(i, run - i));
      i = run - 1;
    }
    if (Out.size() > MaxSize) {
      Out.clear();
      return false;
    }
  }
  return true;
}

// The scheme of an absolute address in lower case; empty for a relative
// reference.
String SchemeOf(StringView Url)
{
  const std::size_t length = SchemeLength(Url);
  return length > 0 ? qvx::AsciiLower(Url.substr(0, length - 1)) : String();
}

// Tabs and line breaks inside an address are dropped, as browsers do; any
// other control character makes the address unusable (empty result).
String CleanUrl(StringView Url)
{
  String clean;
  for (const char16_t c : qvx::Trim(Url)) {
    if (c == u'\t' || c == u'\r' || c == u'\n') continue;
    if (c < 0x20 || c == 0x7F) return {};
    clean += c;
  }
  return clean;
}

String NormalizedContentId(StringView Id)
{
  StringView id = qvx::Trim(Id);
  if (id.size() >= 2 && id.front() == u'<' && id.back() == u'>') id = id.substr(1, id.size() - 2);
  return qvx::AsciiLower(id);
}

}  // namespace

bool DecodeDataURL(StringView Url, std::size_t MaxSize, RawByteString& Data, String* MediaType)
{
  Data.clear();
  if (Url.size() < 5 || !qvx::SameTextAscii(Url.substr(0, 5), u"data:")) return false;
  const std::size_t comma = Url.find(u',');
  if (comma == StringView::npos) return false;
  const StringView header = Url.substr(5, comma - 5);
  const StringView payload = Url.substr(comma + 1);
  bool base64 = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= header.size(); ++i) {
    if (i < header.size() && header[i] != u';') continue;
    const StringView param = qvx::Trim(header.substr(start, i - start));
    if (start == 0) {
      if (MediaType) *MediaType = qvx::AsciiLower(param);
    } else if (qvx::SameTextAscii(param, u"base64")) {
      base64 = true;
    }
    start = i + 1;
  }
  if (!base64) return PercentDecode(payload, MaxSize, Data);
  std::size_t digits = 0;
  for (const char16_t c : payload) {
    if (c == u'=') break;
    if (qvx::Base64Value(c) >= 0) ++digits;
  }
  if (digits / 4 * 3 + (digits % 4) * 3 / 4 > MaxSize) return false;
  const qvx::TBytes bytes = Base64ToBytes(payload);
  Data.assign(bytes.begin(), bytes.end());
  return true;
}

std::string CanonicalFolder(StringView Folder)
{
  if (Folder.empty()) return {};
  std::error_code ec;
  const fs::path base = fs::canonical(fs::path(qvx::StringToUtf8(Folder)), ec);
  if (ec || !fs::is_directory(base, ec)) return {};
  return base.native() == "/" ? "/" : base.native() + "/";
}

bool ReadFileInsideFolder(const std::string& Folder, StringView Path, std::size_t MaxSize, RawByteString& Content)
{
  Content.clear();
  if (Folder.empty() || Path.empty() || Path.starts_with(u'/') || Path.find(u'\0') != StringView::npos) return false;
  std::error_code ec;
  // Canonical: links and ".." resolved, so the test below sees where the file
  // really is.
  const fs::path file = fs::canonical(fs::path(Folder + qvx::StringToUtf8(Path)), ec);
  if (ec || !file.native().starts_with(Folder) || !fs::is_regular_file(file, ec)) return false;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > MaxSize) return false;
  Content = qvx::ReadFileHead(qvx::Utf8ToString(file.native()), static_cast<std::int64_t>(MaxSize));
  return true;
}

bool ReadDocumentFile(StringView DocumentFile, StringView Url, RawByteString& Content)
{
  Content.clear();
  StringView name = Url;
  if (name.size() >= 7 && qvx::SameTextAscii(name.substr(0, 7), u"file://")) name.remove_prefix(7);
  if (name.find(u':') != StringView::npos || name.starts_with(u"//") || name.starts_with(u"\\\\")) return false;
  String path(name);
  std::replace(path.begin(), path.end(), u'\\', u'/');
  const std::string folder = CanonicalFolder(qvx::ExtractFilePathAny(DocumentFile));
  return ReadFileInsideFolder(folder, path, kMaxResourceSize, Content);
}

String ResourceText(const RawByteString& Bytes)
{
  String text = qvx::AnsiToString(Bytes);
  if (text.starts_with(u'\xFEFF')) text.erase(0, 1);
  return text;
}

THtMailUrlResolver::THtMailUrlResolver(StringView BaseFolder) : FBaseFolder(CanonicalFolder(BaseFolder)) {}

void THtMailUrlResolver::AddPart(StringView ContentId, RawByteString Data)
{
  FParts[NormalizedContentId(ContentId)] = std::move(Data);
}

void THtMailUrlResolver::AddAttachment(StringView Name, RawByteString Data)
{
  FAttachments[String(Name)] = std::move(Data);
}

void THtMailUrlResolver::AllowRemoteImages(TWebFetcher Fetcher)
{
  FFetcher = std::move(Fetcher);
}

void THtMailUrlResolver::AllowControlClass(StringView ClassName)
{
  FControlClasses.insert(qvx::AsciiLower(ClassName));
}

bool THtMailUrlResolver::ControlClassAllowed(StringView ClassName) const
{
  return FControlClasses.contains(qvx::AsciiLower(ClassName));
}

bool THtMailUrlResolver::Resolve(StringView Url, THtResourceKind Kind, RawByteString& Content)
{
  Content.clear();
  const String url = CleanUrl(Url);
  if (url.empty()) return false;
  // A part the message names by its address (Content-Location) is its own,
  // whatever the scheme: served without asking anyone.
  if (ServeAttachment(url, Content)) return true;
  const String scheme = SchemeOf(url);
  if (scheme == u"cid") return ResolvePart(StringView(url).substr(4), Content);
  if (scheme == u"data") return DecodeDataURL(url, MaxResourceSize, Content);
  if (scheme == u"http" || scheme == u"https") return ResolveRemote(url, Kind, Content);
  if (!scheme.empty()) return false;  // file:, javascript:, ftp: and the rest are never served
  return ResolveRelative(url, Content);
}

bool THtMailUrlResolver::ResolvePart(StringView Id, RawByteString& Content) const
{
  RawByteString id;
  if (!PercentDecode(Id, MaxResourceSize, id) || !qvx::IsValidUtf8(id)) return false;
  const auto found = FParts.find(NormalizedContentId(qvx::Utf8ToString(id)));
  if (found == FParts.end() || found->second.size() > MaxResourceSize) return false;
  Content = found->second;
  return true;
}

bool THtMailUrlResolver::ResolveRemote(StringView Url, THtResourceKind Kind, RawByteString& Content) const
{
  if (Kind != hrkImage || !FFetcher) return false;
  if (!FFetcher(Url, Content) || Content.size() > MaxResourceSize) {
    Content.clear();
    return false;
  }
  return true;
}

bool THtMailUrlResolver::ResolveRelative(StringView Ref, RawByteString& Content) const
{
  // "//host/x" is a remote address without its scheme.
  if (Ref.starts_with(u"//") || Ref.starts_with(u"\\\\")) return false;
  StringView path = Ref.substr(0, Ref.find_first_of(u"?#"));
  RawByteString bytes;
  if (path.empty() || !PercentDecode(path, MaxResourceSize, bytes) || !qvx::IsValidUtf8(bytes)) return false;
  String name = qvx::Utf8ToString(bytes);
  if (ServeAttachment(name, Content)) return true;
  for (char16_t& c : name) {
    if (c == 0) return false;
    if (c == u'\\') c = u'/';  // folders written on Windows
  }
  return ReadFileInsideFolder(FBaseFolder, name, MaxResourceSize, Content);
}

bool THtMailUrlResolver::ServeAttachment(const String& Name, RawByteString& Content) const
{
  const auto found = FAttachments.find(Name);
  if (found == FAttachments.end() || found->second.size() > MaxResourceSize) return false;
  Content = found->second;
  return true;
}

}  // namespace html
