#pragma once
// Style-sheet text to CSS tokens, one token per call. Never fails: every
// character becomes part of some token, and each call consumes at least one.
#include "html/base/htStringParser.h"
#include "html/css/htCSSToken.h"

namespace html {

class TCSSTokenizer {
public:
  // Leading characters up to code 32 are skipped.
  explicit TCSSTokenizer(String text);

  // False at the end of the text (or at a NUL character), leaving Token as it
  // was; otherwise Token holds the next token.
  bool NextToken();
  // Appends every remaining token.
  void ReadAllTokens(TCSSTokens& tokens);

  const TCSSToken& Token() const { return FToken; }
  bool Eof() const { return FEof; }

private:
  // The identifier characters at the cursor with escapes resolved.
  String ReadIdentText();
  // An identifier, a function name or url(...).
  void ReadIdent();
  void ReadURL();
  // After a backslash: appends what the escape stands for, or nothing.
  void ReadEscapeInto(String& out);
  void ReadString();
  void ReadNumber();
  void ReadComment();
  void SetSingle(TCSSTokenType type);

  TStringParser FParser;
  TCSSToken FToken;
  bool FEof = false;
};

}  // namespace html
