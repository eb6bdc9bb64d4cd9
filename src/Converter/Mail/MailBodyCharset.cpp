#include "Converter/Mail/MailBodyCharset.h"

#include <unicode/ucsdet.h>

#include <memory>
#include <optional>

#include "Common/xCodePage.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// How much of a body the code-page detection looks at.
constexpr std::size_t kDetectChars = 10000;

struct DetectorCloser {
  void operator()(UCharsetDetector* Detector) const { ucsdet_close(Detector); }
};

// The code page ICU finds most likely for the bytes, markup skipped; 0 when none.
int DetectHTMLCodePage(std::string_view Bytes)
{
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status) || Bytes.empty()) return 0;
  ucsdet_enableInputFilter(detector.get(), true);
  ucsdet_setText(detector.get(), Bytes.data(), static_cast<int32_t>(Bytes.size()), &status);
  const UCharsetMatch* match = U_SUCCESS(status) ? ucsdet_detect(detector.get(), &status) : nullptr;
  const char* name = match && U_SUCCESS(status) ? ucsdet_getName(match, &status) : nullptr;
  return name && U_SUCCESS(status) ? CharsetToCodePage(std::string_view(name)) : 0;
}

bool IsRegExSpace(char16_t C) { return C == u' ' || (C >= u'\t' && C <= u'\r'); }

std::size_t SkipSpaces(StringView Text, std::size_t At)
{
  while (At < Text.size() && IsRegExSpace(Text[At])) ++At;
  return At;
}

// "<meta" followed by "name=" or "value=" (spaces allowed) names no charset.
bool IsNamedMeta(StringView Html, std::size_t AfterTag)
{
  const std::size_t at = SkipSpaces(Html, AfterTag);
  for (const StringView word : {StringView(u"name"), StringView(u"value")})
    if (at + word.size() <= Html.size() && SameTextAscii(Html.substr(at, word.size()), word)) {
      const std::size_t eq = SkipSpaces(Html, at + word.size());
      if (eq < Html.size() && Html[eq] == u'=') return true;
    }
  return false;
}

// The charset of the first meta element that declares one ("charset" = value
// inside its tag, the element not a name= or value= one); the value may be
// empty. None without such an element. One pass: the "<meta" tags that share
// one tag end are decided together.
std::optional<String> MetaCharset(StringView Html)
{
  constexpr StringView kMeta = u"<meta", kCharset = u"charset";
  std::size_t meta = PosTextFrom(kMeta, Html, 0);
  while (meta != String::npos) {
    std::size_t end = Html.find(u'>', meta + kMeta.size());
    if (end == String::npos) end = Html.size();
    while (meta < end && IsNamedMeta(Html, meta + kMeta.size())) meta = PosTextFrom(kMeta, Html, meta + 1);
    if (meta < end)
      for (std::size_t at = PosTextFrom(kCharset, Html, meta + kMeta.size()); at < end;
           at = PosTextFrom(kCharset, Html, at + 1)) {
        std::size_t value = SkipSpaces(Html, at + kCharset.size());
        if (value >= Html.size() || Html[value] != u'=') continue;
        while (++value < Html.size() && (IsRegExSpace(Html[value]) || Html[value] == u'"' || Html[value] == u'\''));
        std::size_t last = value;
        while (last < Html.size() && !IsRegExSpace(Html[last]) && StringView(u"\"'/>").find(Html[last]) == String::npos)
          ++last;
        return String(Html.substr(value, last - value));
      }
    if (end == Html.size()) break;
    meta = PosTextFrom(kMeta, Html, end);
  }
  return std::nullopt;
}

// The quoted charset the message header gives after "Content-type: text/html":
// the last quoted charset= that is closed, as a greedy match would take it.
String HeaderHTMLCharset(StringView Headers)
{
  constexpr StringView kType = u"Content-type: text/html", kCharset = u"charset=\"";
  const std::size_t type = PosTextFrom(kType, Headers, 0);
  const std::size_t lastQuote = Headers.rfind(u'"');
  if (type == String::npos || lastQuote == String::npos) return {};
  std::size_t found = String::npos;
  for (std::size_t at = PosTextFrom(kCharset, Headers, type + kType.size());
       at != String::npos && at + kCharset.size() <= lastQuote; at = PosTextFrom(kCharset, Headers, at + 1))
    found = at + kCharset.size();
  if (found == String::npos) return {};
  return String(Headers.substr(found, Headers.find(u'"', found) - found));
}

}  // namespace

String RepairBodyHTML(const String& Html, StringView Headers)
{
  if (const std::optional<String> meta = MetaCharset(Html); meta && !meta->empty()) return Html;
  if (AsciiLower(HeaderHTMLCharset(Headers)) == u"utf-8") return Html;
  return DecodeWithDetectedCodePage(Html);
}

String DecodeWithDetectedCodePage(const String& S)
{
  bool lossy = false;
  const std::string bytes = EncodeText(S, FallbackCodePage(), &lossy);
  // Text the fallback code page cannot hold was never decoded through it.
  if (lossy) return S;
  const std::string sample = EncodeText(Trim(StringView(S).substr(0, kDetectChars)), FallbackCodePage());
  const int codePage = DetectHTMLCodePage(sample);
  if (codePage == 0) return S;
  String decoded = DecodeText(bytes, codePage);
  if (decoded.find(u'\uFFFD') == String::npos) return decoded;
  if (codePage != CP_UTF8) return S;
  // UTF-8 read leniently: what does not decode is dropped.
  std::erase(decoded, u'\uFFFD');
  return decoded;
}

}  // namespace qvx
