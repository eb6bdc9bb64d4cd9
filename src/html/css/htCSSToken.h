#pragma once
// CSS tokens as the lengths read them, and a cursor over a token array.
#include <cstddef>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htMeasure.h"

namespace html {

enum TCSSTokenType : std::uint8_t {
  ctUnknown,
  ctIdent,
  ctAtKeyword,
  ctString,
  ctBlockStart,  // "{"
  ctBlockEnd,    // "}"
  ctHash,
  ctNumber,
  ctPercentage,
  ctDimension,
  ctURI,
  ctCDO,
  ctCDC,
  ctComment,
  ctFunction,
  ctColon,
  ctSemicolon,
  ctComma,
  ctOpenPar,
  ctClosePar,
  ctDelimiter,
  ctOpenBr,   // "["
  ctCloseBr,  // "]"
  ctSlash,
  ctSpace,
};

struct TCSSToken {
  TCSSTokenType CType = ctUnknown;
  // The text: an identifier, a function's lower-case name, a number with its
  // unit as written, the character of punctuation.
  String Name;
  float AsFloat = 0;            // of numbers, percentages and dimensions
  TMeasureUnit MUnit = muNone;  // of percentages and dimensions
};

// A cursor over a token array it does not own.
class TCSSTokenSequence {
public:
  void Init(const TCSSTokens& tokens, std::size_t index = 0)
  {
    FPTokens = &tokens;
    Index = index;
  }
  // Advances by n; false once past the end.
  bool Next(std::size_t n = 1)
  {
    Index += n;
    return !Eof();
  }
  bool Eof() const { return !FPTokens || Index >= FPTokens->size(); }
  // The current token; nil past the end.
  const TCSSToken* T() const { return Eof() ? nullptr : &(*FPTokens)[Index]; }
  const TCSSTokens* Tokens() const { return FPTokens; }

  std::size_t Index = 0;

private:
  const TCSSTokens* FPTokens = nullptr;
};

}  // namespace html
