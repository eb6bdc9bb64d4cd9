/*
 * Runs regular expressions over UTF-16 text with PCRE2. The constructor compiles the pattern once
 * and keeps the code with its match limit; Matches and Replace both work through Search, which
 * reports groups as position and length in the subject. Match data is created for each public
 * call, and Replace reuses one block for all its rounds. A bad pattern raises ERegExError, while
 * an error during matching reads as no match.
 */
#include "Common/xRegEx.h"

// This must come before pcre2.h, which uses it to map the generic names to the 16-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "Common/xUnicode.h"

namespace qvx {

struct TRegEx::TCode {
  pcre2_code* Code = nullptr;
  pcre2_match_context* Context = nullptr;  // the match limit
  // Both free functions accept null, so this also works when the TRegEx constructor throws
  // halfway.
  ~TCode()
  {
    pcre2_match_context_free(Context);
    pcre2_code_free(Code);
  }
};

struct TRegEx::TMatch {
  explicit TMatch(const TCode& code) : Data(pcre2_match_data_create_from_pattern(code.Code, nullptr))
  {
    if (!Data) throw ERegExError(u"Out of memory for a regular expression match");
  }
  ~TMatch() { pcre2_match_data_free(Data); }
  TMatch(const TMatch&) = delete;
  TMatch& operator=(const TMatch&) = delete;
  pcre2_match_data* Data;
};

namespace {

std::uint32_t CompileOptions(TRegExOptions options)
{
  // With the second flag, an unpaired surrogate in a subject just does not match, instead of
  // failing the whole call. roNotEmpty has no flag here because PCRE2 takes it at match time.
  std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options & roCaseless) flags |= PCRE2_CASELESS;
  if (options & roDotAll) flags |= PCRE2_DOTALL;
  if (options & roMultiline) flags |= PCRE2_MULTILINE;
  if (options & roNoAutoCapture) flags |= PCRE2_NO_AUTO_CAPTURE;
  if (options & roAnchored) flags |= PCRE2_ANCHORED;
  return flags;
}

PCRE2_SPTR16 Units(StringView text)
{
  return reinterpret_cast<PCRE2_SPTR16>(text.data());
}

}  // namespace

TRegEx::TRegEx(StringView pattern, TRegExOptions options)
  : FCode(std::make_unique<TCode>()), FNotEmpty((options & roNotEmpty) != 0)
{
  int error = 0;
  PCRE2_SIZE offset = 0;
  FCode->Code = pcre2_compile(Units(pattern), pattern.size(), CompileOptions(options), &error, &offset, nullptr);
  if (!FCode->Code) {
    PCRE2_UCHAR16 message[256];
    const int n = pcre2_get_error_message(error, message, 256);
    throw ERegExError(u"Invalid regular expression \"" + String(pattern) + u"\": " +
                      String(reinterpret_cast<const char16_t*>(message), n > 0 ? static_cast<std::size_t>(n) : 0));
  }
  FCode->Context = pcre2_match_context_create(nullptr);
  if (!FCode->Context) throw ERegExError(u"Out of memory for a regular expression");
  pcre2_set_match_limit(FCode->Context, kRegExMatchLimit);
}

TRegEx::~TRegEx() = default;

bool TRegEx::Search(StringView subject, std::vector<TRegExGroup>* groups, std::size_t start) const
{
  TMatch match(*FCode);
  return Search(match, subject, groups, start);
}

bool TRegEx::Search(TMatch& match, StringView subject, std::vector<TRegExGroup>* groups, std::size_t start) const
{
  if (start > subject.size()) return false;
  pcre2_match_data* data = match.Data;
  // Passing the whole subject with start, rather than a substring, lets lookbehinds and anchors
  // see the text before start. Reaching the match limit gives a negative rc, so the caller gets
  // false.
  const int rc = pcre2_match(FCode->Code, Units(subject), subject.size(), start, FNotEmpty ? PCRE2_NOTEMPTY : 0,
                             data, FCode->Context);
  if (rc > 0 && groups) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::uint32_t count = pcre2_get_ovector_count(data);
    // The count comes from the pattern, so a group that took no part still has an element, left at
    // its default. An ovector pair of 3 and 7 becomes position 3, length 4.
    groups->assign(count, {});
    for (std::uint32_t i = 0; i < count; ++i)
      if (ovector[2 * i] != PCRE2_UNSET) (*groups)[i] = {ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]};
  }
  return rc > 0;
}

bool TRegEx::Matches(StringView subject) const
{
  std::vector<TRegExGroup> groups;
  return Search(subject, &groups) && groups[0].Position == 0 && groups[0].Length == subject.size();
}

String TRegEx::Replace(StringView subject, StringView replacement) const
{
  String out;
  std::vector<TRegExGroup> groups;
  std::size_t from = 0;  // start of the text not copied yet
  std::size_t start = 0;
  TMatch match(*FCode);
  while (Search(match, subject, &groups, start)) {
    const TRegExGroup whole = groups[0];
    out.append(subject.substr(from, whole.Position - from));
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char16_t c = replacement[i];
      if (c != u'$' || i + 1 == replacement.size()) {
        out += c;
      } else if (replacement[i + 1] == u'$') {
        out += u'$';
        ++i;
      } else if (replacement[i + 1] >= u'0' && replacement[i + 1] <= u'9') {
        const std::size_t n = replacement[++i] - u'0';
        // Only one digit is read, so "$12" means group 1 followed by "2". A group that is unknown
        // or took no part adds nothing.
        if (n < groups.size() && groups[n].Position != String::npos)
          out.append(subject.substr(groups[n].Position, groups[n].Length));
      } else {
        out += c;
      }
    }
    from = whole.Position + whole.Length;
    // After an empty match one code unit is copied and stepped over, or the same match would be
    // found forever. An empty pattern replaced by "-" turns "ab" into "-a-b-".
    if (whole.Length == 0) {
      if (from >= subject.size()) break;
      out += subject[from];
      ++from;
    }
    start = from;
  }
  if (from < subject.size()) out.append(subject.substr(from));
  return out;
}

}  // namespace qvx
