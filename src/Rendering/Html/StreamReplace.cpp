/*
 * Compiles the expression once, then walks the input from match to match, copying the bytes
 * between matches and letting the callback decide what follows. Two offsets drive the walk:
 * copyFrom marks what has been written or dropped, searchFrom where the next match may begin.
 * Failures leave as ERegExError, and Dest may by then hold part of the output.
 */
#include "Rendering/Html/StreamReplace.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Common/xRegEx.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// The DFA matcher keeps its states in this many ints.
constexpr std::size_t kWorkspaceSize = 2048;

struct TCodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::unique_ptr<pcre2_code, TCodeFree> Compile(const RawByteString& RegExp, bool IgnoreCase)
{
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The DFA matcher returns no capture groups, so plain parentheses need only group.
  const std::uint32_t options = PCRE2_NO_AUTO_CAPTURE | (IgnoreCase ? PCRE2_CASELESS : 0);
  std::unique_ptr<pcre2_code, TCodeFree> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR8>(RegExp.data()),
                                                            RegExp.size(), options, &error, &offset, nullptr));
  if (!code) {
    PCRE2_UCHAR8 message[256];
    const int n = pcre2_get_error_message(error, message, sizeof message);
    throw ERegExError(u"Invalid regular expression \"" + Utf8ToString(RegExp) + u"\": " +
                      Utf8ToString(std::string_view(reinterpret_cast<const char*>(message),
                                                    n > 0 ? static_cast<std::size_t>(n) : 0)));
  }
  return code;
}

}  // namespace

void ReplaceInStream(TMemoryStream& Source, TMemoryStream& Dest, const TReplaceParams& Params)
{
  const auto code = Compile(Params.RegExp, Params.IgnoreCase);
  // One offset pair is enough: the DFA matcher lists the longest match first. For "a|ab" on "ab"
  // it finds two matches and returns 0 because the second has no room, which the test for negative
  // codes lets through.
  const std::unique_ptr<pcre2_match_data, TMatchDataFree> data(pcre2_match_data_create(1, nullptr));
  if (!data) throw ERegExError(u"Out of memory for a regular expression match");
  std::array<int, kWorkspaceSize> workspace;

  const std::string_view input = Source.Data();
  const auto subject = reinterpret_cast<PCRE2_SPTR8>(input.data());
  std::size_t copyFrom = 0;  // the input before this offset is handled
  std::size_t searchFrom = 0;
  // An offset equal to the size is still searched, so an empty match at the end, or in empty
  // input, is found.
  while (searchFrom <= input.size()) {
    const int rc = pcre2_dfa_match(code.get(), subject, input.size(), searchFrom, 0, data.get(), nullptr,
                                   workspace.data(), workspace.size());
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) throw ERegExError(u"The regular expression matcher failed (" + IntToStr(rc) + u")");
    // The first pair of the vector is the longest match at the leftmost start.
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t start = ovector[0];
    const std::size_t length = ovector[1] - ovector[0];
    Dest.WriteBuffer(input.data() + copyFrom, start - copyFrom);
    RawByteString newPattern;
    if (Params.ReplaceProc) {
      TReplaceInfo info{&Source, &Dest, static_cast<std::int64_t>(start), static_cast<std::int64_t>(length)};
      Params.ReplaceProc(info, newPattern);
      // A callback drops the match by moving ByteStart past it. For a match at 4 of length 3, 7
      // replaces it, while an untouched 4 writes the new text before the match, which is then
      // copied too. The clamp prevents going back over copied input or beyond its end.
      copyFrom = static_cast<std::size_t>(std::clamp<std::int64_t>(info.ByteStart, static_cast<std::int64_t>(start),
                                                                    static_cast<std::int64_t>(input.size())));
    } else {
      copyFrom = start + length;
    }
    Dest.WriteBuffer(newPattern.data(), newPattern.size());
    // The search goes on after the match (one byte on after an empty one), and
    // never inside input the callback took.
    searchFrom = std::max(copyFrom, start + std::max<std::size_t>(length, 1));
  }
  Dest.WriteBuffer(input.data() + copyFrom, input.size() - copyFrom);
}

}  // namespace qvx
