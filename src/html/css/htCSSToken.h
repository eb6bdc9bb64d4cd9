#pragma once
// CSS tokens as the tokenizer makes them, and a cursor over a token array.
#include <cstddef>
#include <cstdint>
#include <memory>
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
  // The text: an identifier, a function's lower-case name, a string without
  // its quotes, a hash without "#", an at-keyword with "@", a number with its
  // unit as written, a URL's target, the character of punctuation, the run of
  // blanks, a comment's body.
  String Name;
  float AsFloat = 0;            // of numbers, percentages and dimensions
  TMeasureUnit MUnit = muNone;  // of percentages and dimensions
  std::size_t StartPos = 0;     // 1-based index of the first character in the source
  std::size_t EndPos = 0;       // index of the last character consumed
  std::uint32_t Flags = 0;      // 1: names a system colour, looked up on every read
  // The value prepared for a declaration's first token (a colour, an
  // enumeration ordinal, ...). Kept apart from AsFloat so that preparing a
  // keyword never spoils a number that is read later.
  std::uint32_t Color = 0;
};

// The end of the value item that starts at index start: a function with its
// parenthesised arguments (nested ones included) is one item, every other
// token an item of its own.
std::size_t CSSItemEnd(const TCSSTokens& tokens, std::size_t start);

// Appends the name so that it reads back as the same single token: every
// character that is not a name character as a hex escape.
void AppendCSSName(String& text, StringView name);
// Appends c as a hex escape ("\\3c "), which reads back as c in names and strings.
void AppendCSSHexEscape(String& text, char16_t c);

// The token opens a var() reference.
bool IsVarFunction(const TCSSToken& t);

// A cursor over a token array, which it either looks at or holds itself.
class TCSSTokenSequence {
public:
  void Init(const TCSSTokens& tokens, std::size_t index = 0)
  {
    FOwnTokens.reset();
    FPTokens = &tokens;
    Index = index;
  }
  void Init(const TCSSTokens&& tokens, std::size_t index = 0) = delete;  // would outlive the array
  // As Init, keeping the array alive as long as the cursor is.
  void InitStore(std::shared_ptr<const TCSSTokens> tokens)
  {
    FOwnTokens = std::move(tokens);
    FPTokens = FOwnTokens.get();
    Index = 0;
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
  // Reads the colour that starts at T: a colour name or system colour name
  // (IsSystem tells which), a prepared hash, rgb()/rgba() up to its ")", or
  // var(), which the computed style resolves later (color is then unchanged).
  // False for "inherit", an unknown name, bare digits and other tokens.
  bool ReadColor(std::uint32_t& color, bool* isSystem = nullptr) const;
  std::size_t Count() const { return FPTokens ? FPTokens->size() : 0; }
  // The index of T; past the end the last index (0 for no tokens).
  std::size_t Position() const { return !Eof() ? Index : Count() ? Count() - 1 : 0; }

  std::size_t Index = 0;

private:
  const TCSSTokens* FPTokens = nullptr;
  std::shared_ptr<const TCSSTokens> FOwnTokens;
};

}  // namespace html
