#pragma once
// The HTML/XML tokenizer under the pull parser: tags, names, quoted values,
// text with its character references decoded, comments, CDATA sections,
// declarations, processing instructions, and the content of script and style
// elements as one raw token.
#include <cstdint>

#include "Common/xException.h"
#include "Common/xTypes.h"
#include "html/base/htStringParser.h"

namespace html {

using qvx::String;
using qvx::StringView;

using qvx::Exception;
QVX_DECLARE_EXCEPTION(EHtmlParserException, Exception);

// Kinds of token and of parsed item. Text and quoted values are htString;
// htDirective is "<?...?>", htCustom a declaration "<!...>".
enum THTMLTokenType {
  htUnknown,
  htIdent,
  htSpace,
  htString,
  htTagStart,
  htTagEnd,
  htTagClose,
  htEq,
  htScript,
  htStyle,
  htComment,
  htDirective,
  htCData,
  htCustom
};

struct THTMLToken {
  THTMLTokenType CType = htUnknown;
  String Name;
  std::int32_t StartPos = 0;  // 0-based offsets in the cursor's current text
  std::int32_t EndPos = 0;
};

// How the parser's text was decoded.
enum THtmlEncoding { heDefault, heUTF8, heUTF16, heANSI };

class THTMLTokenizer {
public:
  // Skips leading blanks.
  THTMLTokenizer(String Text, bool ACaseSensitive);
  THTMLTokenizer(const THTMLTokenizer&) = delete;
  THTMLTokenizer& operator=(const THTMLTokenizer&) = delete;

  // Reads the next token into Token; false at the end of the input (EndOfText
  // is then set when nothing was left). With AllowString false, quote units in
  // front of a token inside a tag are skipped. XML mode raises
  // EHtmlParserException for an invalid unit after "<".
  bool NextToken(bool AllowString);

  TStringParser Parser;
  String CurrentTag;  // the last tag name read after "<"; cleared by "/"
  bool InTag = false;
  bool CaseSensitive;  // when false tag names are lower-cased
  THTMLToken Token;
  bool EndOfText = false;
  bool XMLMode = false;  // strict: bad "<" fails, script and style are plain elements

private:
  std::int32_t Position() const { return static_cast<std::int32_t>(Parser.Offset()); }
  void SetSimple(THTMLTokenType Type);
  void ReadText(String Prefix);
  void ReadQuoted();
  void ReadName();
  void ReadTagName();
  void ReadComment();
  void ReadCData();
  // False for the empty declaration "<!>", which yields no token.
  bool ReadDeclaration();
  void ReadDirective();
  void ReadRawContent();
  // The cursor stands behind "&"; appends the decoded reference to Out.
  void DecodeReference(String& Out);
  // Appends the units up to Stop (or the end), decoding references.
  void ReadDecoded(String& Out, char16_t Stop);
};

}  // namespace html
