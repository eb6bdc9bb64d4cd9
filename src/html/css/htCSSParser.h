#pragma once
// Style-sheet text to rules, one rule per call. Bad CSS never stops the
// reader: what it cannot use is skipped. URLs (@import, url()) are kept as
// text; nothing is fetched.
#include <memory>
#include <vector>

#include "Common/xException.h"
#include "Common/xTypes.h"
#include "html/css/htCSSMedia.h"
#include "html/css/htCSSSection.h"
#include "html/css/htCSSToken.h"
#include "html/css/htCSSTokenizer.h"

namespace html {

// Only for a token kind the tokenizer cannot produce.
using qvx::Exception;
QVX_DECLARE_EXCEPTION(ECSSParserError, Exception);

// One @import: the token that named the target (a string or a URL) and the
// identifiers, strings and functions after it up to ";".
struct TCSSImport {
  TCSSToken Target;
  TCSSTokens Tokens;
};
using TCSSImports = std::vector<TCSSImport>;

class TCSSParser {
public:
  explicit TCSSParser(String text);

  // Reads the next rule into Section (compiled); false only at the end of the
  // text when nothing was read.
  bool ParseRule();
  // Reads the whole remaining text as a bare declaration list (a style
  // attribute) into a new Section under the default media set, compiled.
  void ParseDeclarationBlock();
  // Appends every remaining token.
  void ReadAllTokens(TCSSTokens& tokens) { FTokenizer.ReadAllTokens(tokens); }

  // The rule last read; the caller takes it over.
  TCSSSection* Section() const { return FSection.get(); }
  std::unique_ptr<TCSSSection> TakeSection() { return std::move(FSection); }
  // The media sets of the @media rules read so far, in order of creation; the
  // sections of those rules point to them.
  std::vector<std::unique_ptr<TCSSMediaSet>> TakeMediaSets() { return std::move(FMediaSets); }
  const TCSSImports& Imports() const { return FImports; }
  // The name of the @keyframes block being read; empty outside one.
  const String& KeyFramesName() const { return FKeyFramesName; }
  const String& Charset() const { return FCharset; }

private:
  const TCSSToken& T() const { return FTokenizer.Token(); }
  bool Eof() const { return FTokenizer.Eof(); }
  bool Next() { return FTokenizer.NextToken(); }
  bool IsDelimiter(char16_t c) const { return T().CType == ctDelimiter && T().Name.size() == 1 && T().Name[0] == c; }

  // Passes tokens up to and including the next "}".
  void SkipRule();
  // Passes tokens up to, not including, the next ";" or "}".
  void SkipDeclaration();
  struct TBlock;
  void ReadDeclarations(TBlock& block);
  void ParseDeclaration(TBlock& block);
  void ParseSelector();
  void ParseAtRule();
  void ParseImport();
  void ParseMedia();

  TCSSTokenizer FTokenizer;
  std::unique_ptr<TCSSSection> FSection;
  TCSSMediaSet* FMediaSet = nullptr;  // the set of the @media block being read
  std::vector<std::unique_ptr<TCSSMediaSet>> FMediaSets;
  String FCharset;
  String FKeyFramesName;
  TCSSImports FImports;
};

}  // namespace html
