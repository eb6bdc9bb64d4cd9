#pragma once
// Splitting a text into parts at a set of delimiter characters. Runs of
// delimiters count as one separator and leading or trailing delimiters are
// ignored, so no part is ever empty:
//   for (const String& ext : CreateStringParserChar(list, u';')) ...
#include <iterator>
#include <memory>

#include "Common/xToken.h"
#include "Common/xTypes.h"

namespace qvx {

// The same 8-bit character set as the tokenizer's.
using TSysCharSet = TCharSet;

class IStringParser;

class TStringParserEnumerator {
public:
  explicit TStringParserEnumerator(std::shared_ptr<IStringParser> owner);
  // Reads the next part; false when the parser was already at its end.
  bool MoveNext();
  const String& GetCurrent() const { return FCurrent; }

  // Range-for over a parser (see begin/end below).
  const String& operator*() const { return FCurrent; }
  TStringParserEnumerator& operator++();
  bool operator==(std::default_sentinel_t) const { return FDone; }

private:
  std::shared_ptr<IStringParser> FOwner;
  String FCurrent;
  bool FDone = false;
};

class IStringParser {
public:
  virtual ~IStringParser() = default;
  // The next part; empty at the end.
  virtual String Next() = 0;
  // The position is at the end of the text.
  virtual bool Eof() const = 0;
  virtual TStringParserEnumerator GetEnumerator() = 0;
  // The rest of the text from the current position (a view into the parser's text).
  virtual StringView Current() const = 0;
};

std::shared_ptr<IStringParser> CreateStringParser(StringView s, const TSysCharSet& delimiters);
// The set holds the low 8 bits of every character of delimiterChars.
std::shared_ptr<IStringParser> CreateStringParserStr(StringView s, StringView delimiterChars);
std::shared_ptr<IStringParser> CreateStringParserChar(StringView s, char16_t c);

// Lets a range-for walk the parts of a parser it holds (the parser stays alive
// for the whole loop because the loop keeps the pointer).
TStringParserEnumerator begin(const std::shared_ptr<IStringParser>& parser);
inline std::default_sentinel_t end(const std::shared_ptr<IStringParser>&) { return {}; }

}  // namespace qvx
