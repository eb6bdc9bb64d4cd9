#pragma once
// Token reader of the engine's JSON input. It is lenient where the documents it
// reads are: strings may be quoted with single or double quotes and "\x"
// escapes are accepted. The structure rules (objects, arrays, separators,
// nesting) belong to the tree builder that uses it.
#include <cstddef>
#include <memory>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

using qvx::Exception;

QVX_DECLARE_EXCEPTION(EHtJSONParserException, Exception);

enum THtJSONTokenType {
  jtUnknown,
  jtIdent,
  jtValue,
  jtSpace,
  jtString,
  jtComma,
  jtObjectStart,
  jtObjectEnd,
  jtArrayStart,
  jtArrayEnd,
  jtColon,
  jtNumber,
  jtComment
};

struct THtJSONToken {
  THtJSONTokenType TokenType = jtUnknown;
  // For strings the decoded content.
  String Text;
  double Number = 0;
  // 0-based indexes of the token's first unit and of the unit after it.
  std::size_t StartIndex = 0;
  std::size_t EndIndex = 0;
};

class THtJSONTokenizer {
public:
  // The cursor starts at the first unit above code 32.
  explicit THtJSONTokenizer(StringView AText);

  // Reads one token into Token; false at the end of the text (the token stays
  // as it was) and for whitespace that reaches the end.
  bool NextToken();
  // NextToken, skipping whitespace tokens.
  bool NextNSToken();
  // Identifier: "-", digits, letters, "_" and units above 255; "false",
  // "null" and "true" are jtValue.
  void ReadIdent();
  // The quote at the cursor decides the closing one.
  void ReadString();
  // A "//" comment up to the next CR.
  void ReadComment();

  const THtJSONToken& Token() const { return FToken; }
  bool Eof() const { return FEof; }
  // 1-based line of the cursor.
  int LineNumber() const;

private:
  void ReadNumber();
  [[noreturn]] void RaiseEscapeError() const;

  String FText;
  std::size_t FPos = 0;
  THtJSONToken FToken;
  bool FEof = false;
};

class THtJSONParser {
public:
  // An empty text gets no tokenizer.
  explicit THtJSONParser(StringView AText);

  // Null for an empty text.
  THtJSONTokenizer* Tokenizer() const { return FTokenizer.get(); }
  // Reads a name (a string token), a colon and a value, and answers the kind
  // of value: jtIdent for strings, bare identifiers and literals, or
  // jtObjectStart, jtArrayStart, jtNumber. The value token stays current.
  THtJSONTokenType NextNameValue();

  // The member name NextNameValue read.
  String Name;
  // Objects and arrays the tree builder has open.
  int Depth = 0;

private:
  std::unique_ptr<THtJSONTokenizer> FTokenizer;
};

}  // namespace html
