#include "html/canvas/htTextRuns.h"

#include <cassert>
#include <cstdint>
#include <string_view>

#include "html/canvas/htCanvas.h"

namespace html {

namespace {

bool IsDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(char16_t c)
{
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsIdeographic(char16_t c)
{
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool IsAsciiPunctuation(char16_t c)
{
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// The symbols that continue a punctuation run.
bool IsAsciiSymbol(char16_t c)
{
  if (c >= 1 && c <= 63) return c != u'\t' && c != u'\n' && c != u'\r' && c != u' ' && !IsDigit(c);
  return (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// A set of ASCII characters answered by two bit masks: the splitter asks
// for every character of the text.
class TAsciiSet {
public:
  constexpr explicit TAsciiSet(std::string_view chars)
  {
    for (const char c : chars) (c < 64 ? FLow : FHigh) |= std::uint64_t{1} << (c % 64);
  }
  constexpr bool Has(char16_t c) const
  {
    return c < 64 ? (FLow >> c & 1) != 0 : c < 128 && (FHigh >> (c - 64) & 1) != 0;
  }

private:
  std::uint64_t FLow = 0, FHigh = 0;
};

constexpr TAsciiSet kBreakAfterPunctuation("!%,-?");
constexpr TAsciiSet kWordTerminators("\t\n\r !\"#$%&()*+,-./:;<=>?");

bool IsBreakAfterPunctuation(char16_t c)
{
  return kBreakAfterPunctuation.Has(c);
}

bool IsWordTerminator(char16_t c)
{
  return c == 0x00A0 || kWordTerminators.Has(c);
}

// Asked twice for every ideograph: the lists' lengths are known when
// compiling, and the unified ideographs, none of them listed, end the search.
constexpr StringView kNoBreakBefore = u"!),.:;?]}，、。—ˇЁ〃々～…’”〕〉》」』〗】";
constexpr StringView kNoBreakAfter = u"([{‘“";

bool IsUnifiedIdeograph(char16_t c)
{
  return c >= 0x4E00 && c <= 0x9FFF;
}

bool IsNoBreakBefore(char16_t c)
{
  return !IsUnifiedIdeograph(c) && kNoBreakBefore.find(c) != StringView::npos;
}

bool IsNoBreakAfter(char16_t c)
{
  return !IsUnifiedIdeograph(c) && kNoBreakAfter.find(c) != StringView::npos;
}

bool IsSurrogate(char16_t c)
{
  return c >= 0xD800 && c <= 0xDFFF;
}

std::size_t SkipWhile(StringView s, std::size_t i, char16_t c)
{
  while (i < s.size() && s[i] == c) ++i;
  return i;
}

}  // namespace

THtTextRun& THtTextRuns::Add()
{
  assert(FMade.empty());
  return FPlain.emplace_back();
}

THtTextRun& THtTextRuns::Add(std::unique_ptr<THtTextRun> run)
{
  assert(FPlain.empty());
  return *FMade.emplace_back(std::move(run));
}

void THtTextRuns::Clear()
{
  FPlain.clear();
  FMade.clear();
}

void SplitTextRuns(StringView s, THtTextRuns& runs, const THtTextRunFactory& runClass)
{
  const std::size_t n = s.size();
  const auto at = [s, n](std::size_t i) -> char16_t { return i < n ? s[i] : 0; };
  std::size_t i = 0;
  while (i < n) {
    THtTextRun& run = runClass ? runs.Add(runClass()) : runs.Add();
    run.Start = static_cast<int>(i) + 1;
    const char16_t c = s[i];
    std::size_t end = i + 1;
    if (c == u'\t') {
      end = SkipWhile(s, i, c);
      run.Flags = {trfSpace, trfBlank, trfBreakBefore, trfBreakAfter, trfTab};
      run.Bidi = bdNeutral;
    } else if (c == u'\n' || c == u'\r') {
      const char16_t next = at(i + 1);
      if ((next == u'\n' || next == u'\r') && next != c) end = i + 2;
      run.Flags = {trfSpace, trfBlank, trfBreakBefore, trfBreakAfter, trfLineBreak};
      run.Bidi = bdNeutral;
    } else if (c == u' ') {
      end = SkipWhile(s, i, c);
      run.Flags = {trfSpace, trfBlank, trfBreakBefore, trfBreakAfter};
      run.Bidi = bdNeutral;
    } else if (c == 0x00A0) {
      end = SkipWhile(s, i, c);
      run.Flags = {trfSpace};
      run.Bidi = bdNeutral;
    } else if (IsAsciiPunctuation(c)) {
      run.Bidi = bdNeutral;
      if (c == u'/' || IsBreakAfterPunctuation(c)) {
        run.Flags = {c == u'/' ? trfBreakBefore : trfBreakAfter};
        if ((c == u',' || c == u'-') && IsDigit(at(i + 1))) {
          // The sign or separator belongs to the number that follows.
          run.Bidi = bdWeakLRT;
          run.Flags = i == 0 || IsDigit(s[i - 1]) ? THtTextRunFlags{} : THtTextRunFlags{trfBreakBefore};
        }
      } else {
        while (end < n && IsAsciiSymbol(s[end])) ++end;
      }
    } else if (IsDigit(c)) {
      run.Bidi = bdWeakLRT;
      while (end < n) {
        const char16_t d = s[end];
        const bool joins = (d == u',' || d == u'.' || d == u'/') && (IsDigit(s[end - 1]) || IsAsciiLetter(s[end - 1])) &&
                           (IsDigit(at(end + 1)) || IsAsciiLetter(at(end + 1)));
        if (!(IsDigit(d) || IsAsciiLetter(d) || joins || GetCharBidi(d) == bdLTR)) break;
        ++end;
      }
    } else if (IsIdeographic(c)) {
      run.Bidi = bdLTR;
      if (!IsNoBreakBefore(c)) run.Flags.Include(trfBreakBefore);
      if (!IsNoBreakAfter(c) && !IsNoBreakBefore(at(i + 1))) run.Flags.Include(trfBreakAfter);
    } else {
      run.Bidi = GetCharBidi(c);
      while (end < n) {
        const char16_t d = s[end];
        if (IsWordTerminator(d) || IsIdeographic(d)) break;
        const bool joins = GetCharBidi(d) == run.Bidi ||
                           (run.Bidi == bdLTR && (d == u'\'' || IsDigit(d) || d == u'_' || d == u'`')) ||
                           IsSurrogate(d);
        if (!joins) break;
        ++end;
      }
    }
    run.Count = static_cast<int>(end - i);
    i = end;
  }
}

void THtCanvas::SplitString(StringView s, THtTextRuns& runs, const THtTextRunFactory& runClass)
{
  SplitTextRuns(s, runs, runClass);
}

}  // namespace html
