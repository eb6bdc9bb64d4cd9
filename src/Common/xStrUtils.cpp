/*
 * Splits text at delimiter characters and feeds the parts to a range-for. Between calls the parser
 * stands on the first character of a part or at the end of the text, because the constructor skips
 * leading delimiters and Next skips those behind the part it returns. Enumerators share the parser
 * and its position, so a second loop goes on where the first one stopped.
 */
#include "Common/xStrUtils.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace qvx {

namespace {

bool IsMark(UChar32 c)
{
  const std::int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// One character step: a code point and the combining marks that follow it stay
// together, as the platform's next-character step does.
std::size_t NextCharPos(StringView s, std::size_t i)
{
  const std::size_t n = s.size();
  i += (U16_IS_LEAD(s[i]) && i + 1 < n && U16_IS_TRAIL(s[i + 1])) ? 2 : 1;
  // Marks join the step before them, so a mark that follows a delimiter is skipped together with
  // it.
  while (i < n) {
    UChar32 c = s[i];
    if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(s[i + 1])) c = U16_GET_SUPPLEMENTARY(c, s[i + 1]);
    if (!IsMark(c)) break;
    i += U16_LENGTH(c);
  }
  return i;
}

// Keeps its own copy of the text, so a parser made from a temporary stays valid.
class TStringParser final : public IStringParser, public std::enable_shared_from_this<TStringParser> {
public:
  TStringParser(StringView s, const TSysCharSet& delimiters) : FText(s), FDelimiters(delimiters)
  {
    SkipDelimiters();
  }

  String Next() override
  {
    const std::size_t start = FCurrent;
    while (FCurrent < FText.size() && !IsDelimiter(FText[FCurrent])) FCurrent = NextCharPos(FText, FCurrent);
    String part = FText.substr(start, FCurrent - start);
    SkipDelimiters();
    return part;
  }

  bool Eof() const override { return FCurrent >= FText.size(); }

  TStringParserEnumerator GetEnumerator() override { return TStringParserEnumerator(shared_from_this()); }

  StringView Current() const override { return StringView(FText).substr(FCurrent); }

private:
  // The range test comes first, so the set is asked only about units it can hold; higher ones
  // never delimit.
  bool IsDelimiter(char16_t c) const { return c <= 0xFF && FDelimiters.test(c); }

  void SkipDelimiters()
  {
    while (FCurrent < FText.size() && IsDelimiter(FText[FCurrent])) FCurrent = NextCharPos(FText, FCurrent);
  }

  const String FText;
  const TSysCharSet FDelimiters;
  std::size_t FCurrent = 0;
};

}  // namespace

TStringParserEnumerator::TStringParserEnumerator(std::shared_ptr<IStringParser> owner) : FOwner(std::move(owner)) {}

bool TStringParserEnumerator::MoveNext()
{
  // Must be asked before Next: reading the last part already moves the parser to its end, and a
  // later test would lose that part.
  const bool wasAtEnd = FOwner->Eof();
  FCurrent = FOwner->Next();
  return !wasAtEnd;
}

TStringParserEnumerator& TStringParserEnumerator::operator++()
{
  FDone = !MoveNext();
  return *this;
}

std::shared_ptr<IStringParser> CreateStringParser(StringView s, const TSysCharSet& delimiters)
{
  return std::make_shared<TStringParser>(s, delimiters);
}

std::shared_ptr<IStringParser> CreateStringParserStr(StringView s, StringView delimiterChars)
{
  TSysCharSet set;
  for (const char16_t c : delimiterChars) set.set(c & 0xFF);
  return CreateStringParser(s, set);
}

std::shared_ptr<IStringParser> CreateStringParserChar(StringView s, char16_t c)
{
  TSysCharSet set;
  // A character above U+00FF leaves the set empty, so a non-empty text comes back as one part.
  if (c <= 0xFF) set.set(c);
  return CreateStringParser(s, set);
}

TStringParserEnumerator begin(const std::shared_ptr<IStringParser>& parser)
{
  TStringParserEnumerator e = parser->GetEnumerator();
  // Reads the first part now, so a parser without parts compares equal to end before the loop body
  // runs.
  ++e;
  return e;
}

}  // namespace qvx
