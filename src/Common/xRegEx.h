#pragma once
// Regular expressions over UTF-16 text (PCRE2, 16-bit code units).
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(ERegExError, Exception);

enum TRegExOption : std::uint32_t {
  roNone = 0,
  roCaseless = 1u << 0,
  roDotAll = 1u << 1,
  roMultiline = 1u << 2,
  roNoAutoCapture = 1u << 3,
  roNotEmpty = 1u << 4,  // an empty match never counts
  roAnchored = 1u << 5,
};
using TRegExOptions = std::uint32_t;

struct TRegExGroup {
  std::size_t Position = String::npos;  // npos for a group that did not take part
  std::size_t Length = 0;
};

// The steps one search may take. Patterns that backtrack heavily (nested or
// greedy repeats over a long text) would otherwise run for hours on hostile
// input; a search that reaches the limit finds nothing.
constexpr std::uint32_t kRegExMatchLimit = 10000000;

// A compiled pattern; immutable, so one object serves any number of threads at
// once (each search keeps its own match state).
class TRegEx {
public:
  // Raises ERegExError with the pattern and PCRE2's message when it does not compile.
  explicit TRegEx(StringView pattern, TRegExOptions options = roNone);
  ~TRegEx();
  TRegEx(const TRegEx&) = delete;
  TRegEx& operator=(const TRegEx&) = delete;

  // The first match at or after start; groups[0] is the whole match. False when none.
  bool Search(StringView subject, std::vector<TRegExGroup>* groups = nullptr, std::size_t start = 0) const;
  // The whole subject matches.
  bool Matches(StringView subject) const;
  // The subject with every match replaced by the replacement, in which "$n"
  // (n one digit) stands for group n (empty when it did not take part) and
  // "$$" for "$". An empty match moves the search on by one unit.
  String Replace(StringView subject, StringView replacement) const;

private:
  struct TCode;
  struct TMatch;
  // Search with the caller's match data, so that a loop allocates it once.
  bool Search(TMatch& match, StringView subject, std::vector<TRegExGroup>* groups, std::size_t start) const;

  std::unique_ptr<TCode> FCode;
  bool FNotEmpty;
};

}  // namespace qvx
