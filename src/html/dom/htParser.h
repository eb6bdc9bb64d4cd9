#pragma once
// The HTML pull parser: one item at a time (a start tag with its attributes,
// an end tag, text, a comment, CDATA, a processing instruction, a declaration,
// or a script or style element with its content). The tree builder that
// repairs real-world markup is THtmlNode::InternalParse (defined here too).
//
// The parser watches the encoding: a byte-order mark and a meta charset switch
// the decoding of the rest of the input in the middle of the parse and
// re-decode the tree built so far. A parser made from bytes keeps them, so the
// rest is decoded from the bytes themselves.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Common/xTypes.h"
#include "html/dom/htNode.h"
#include "html/dom/htTokenizer.h"

namespace html {

using qvx::String;
using qvx::StringView;

// Raw page bytes for the parser's byte constructor.
struct THtmlBytes {
  std::string_view Data;
};

class THtmlParser {
public:
  // Over decoded text (HTML mode unless AXMLMode; case-sensitive exactly in
  // XML mode). A leading U+FEFF is skipped; a UTF-8 byte-order mark that was
  // decoded as Windows-1251 text switches the rest to UTF-8.
  THtmlParser(StringView s, bool AXMLMode);
  // Over page bytes: a UTF-8 or UTF-16 byte-order mark, else well-formed UTF-8
  // with a multi-byte sequence, else the fallback code page (Encoding stays
  // heDefault and a meta charset can still switch it).
  THtmlParser(THtmlBytes Bytes, bool AXMLMode);
  THtmlParser(const THtmlParser&) = delete;
  THtmlParser& operator=(const THtmlParser&) = delete;

  // Reads the next item into the fields below; false at the end of the input.
  // XML mode raises EHtmlParserException for an unquoted attribute value.
  bool NextItem();
  // Switching to heUTF8 from any other encoding: the rest of the input and the
  // tree so far are decoded again when their single-byte form is UTF-8, and
  // Encoding becomes heUTF8 in every case.
  void ChangeEncoding(THtmlEncoding NewEncoding, int NewCodePage);

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);

  THTMLTokenizer Tokenizer;
  bool FXMLMode;
  bool FEncodingProcessed = false;  // a meta element has decided the encoding
  int FStackLevel = 0;              // depth of the tree builder

  // The current item.
  THTMLTokenType TagType = htUnknown;
  String Tag;    // empty for text and the other non-element items
  String Value;  // text, comment, script or style content, declaration
  bool TagClosed = false;    // no content of its own to parse
  bool IsCloseTag = false;   // an end tag
  bool RepeatCurrent = false;  // the next NextItem delivers this item again
  std::unique_ptr<THtAttributes> Attributes;  // until a node takes it over
  std::int32_t StartPos = 0;

  THtNode* Root = nullptr;        // implied-end-tag searches stop before it
  THtNode* GlobalRoot = nullptr;  // asked for element classes
  THtmlEncoding Encoding = heDefault;
  int Codepage = 0;  // behind heANSI
  // Formatting elements waiting to be re-opened after misnesting.
  std::vector<THtNode*> IncorrectStack;
  bool IgnoreMetaEncoding = false;

private:
  bool ReadAttributes();
  bool ReadAttributeValue(const String& Name);
  void ReadRawElement();
  void ApplyMetaCharset();
  // Token helpers; false at the end of the input.
  bool Next(bool AllowString) { return Tokenizer.NextToken(AllowString); }
  bool SkipTokens(std::initializer_list<THTMLTokenType> Types, bool AllowString);
  [[noreturn]] void RaiseValueExpected(const String& Name) const;
  // The bytes of the rest of the input: the kept page bytes, else the text
  // narrowed back through the code page it was read in; false when the text
  // did not come from such bytes.
  bool RestBytes(std::string& Bytes) const;
  void RestartWith(String Text);
  void RedecodeTree(THtNode* Node, int CodePage) const;

  bool FCaseSensitive;
  std::string FRawBytes;
  bool FHasRawBytes = false;
  std::size_t FRawBase = 0;  // byte of the cursor text's first unit
  int FNarrowCodePage;       // the single-byte code page the text was read in
};

// The code page of a charset name or a content-type value ("text/html;
// charset=..."), 0 when not recognised. "iso-8859-1" reads as Windows-1252,
// as browsers do; the other iso-8859 names keep their own tables.
int CharsettoCodepage(StringView Charset);

// Guesses an HTML file's encoding from its first 4,096 bytes; ACodePage gets a
// declared charset's code page (0 when none). File errors propagate.
THtmlEncoding GetFileEncoding(const String& AFileName, int& ACodePage);

// The meta charset among the first 1,000 bytes (not the last 20); 0 when none
// or for a buffer below 20 bytes.
int DetectMetaCharset(std::string_view Buffer);

// Well-formed UTF-8 with at least one multi-byte sequence; an unknown lead
// byte or a bad three-byte sequence ends the scan (the answer is then whether
// a multi-byte sequence came before), a bad two-byte sequence answers false.
bool IsUTF8Text(std::string_view Bytes);

}  // namespace html
