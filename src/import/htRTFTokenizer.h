#pragma once
// The RTF importer's reading routines: a control word with its parameter, and a
// run of text with its escapes, decoded into UTF-16 by the current font's or
// the document's code page. The importer's main loop decides which routine
// reads the next token and sets the group kinds itself.
#include <cstddef>
#include <cstdint>

#include "Common/xTypes.h"
#include "html/fonts/htSymbolFonts.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

// The code page that stands for the symbol charset (fcharset 2).
constexpr int kRTFSymbolCodePage = 2;

// A font of the document's font table as the tokenizer needs it.
struct TRTFFont {
  String Name;
  int CodePage = 0;  // from the charset; kRTFSymbolCodePage for symbol fonts; 0: none
  // The symbol font the name gives; its text decodes through that font's
  // table whatever charset the font table claims.
  TSymbolFont Symbol = TSymbolFont::None;
};

enum TRTFTokenKind : std::uint8_t {
  rtkGroupStart = 0,
  rtkGroupEnd = 1,
  rtkText = 2,
  rtkEscapedText = 3,    // text from byte escapes, or the character of a \u
  rtkControlWord = 4,    // Text: the letters
  rtkControlSymbol = 5,  // Text: the one character
  rtkSemicolon = 7,
};

class TRTFTokenizer {
public:
  explicit TRTFTokenizer(RawByteString AData);

  RawByteString Data;
  std::size_t Cur = 0;
  std::size_t End = 0;
  int CodePage = 0;                // \ansicpg; 0: none
  const TRTFFont* Font = nullptr;  // the current font; the caller keeps it alive
  std::int32_t SkipCount = 1;      // \uc: fallback units after each \u
  TRTFTokenKind Kind = rtkText;
  String Text;
  std::int32_t Param = -1;         // -1 when the control word has none
  bool Eof = false;

  // The next token into Kind, Text and Param; false at the end of the data.
  // Runs between \htmlrtf and \htmlrtf0 (the RTF-only copy of an HTML body)
  // are dropped, groups inside them too; the \htmlrtf0 is the token answered.
  bool NextToken();
  bool IsWord(StringView Word) const { return Kind == rtkControlWord && Text == Word; }

  // The cursor is on a backslash.
  void ReadControlWord();
  // An optional sign and every decimal digit; the value saturates at
  // +-2,147,483,647 (parameters are 16-bit by the format).
  std::int32_t ReadNumber();
  // The cursor is at the start of text: reads up to a group, a control word
  // or the end.
  void ReadText();
  // The cursor is after "\'": the escape's byte is appended to Bytes.
  void ReadByteEscape(std::string& Bytes);

  // Bytes in the code page of the current font, else of the document, else the
  // fallback code page; a symbol font maps each byte through its symbol table.
  String Decode(std::string_view Bytes) const;

private:
  bool ReadToken();
  bool AtEnd() const { return Cur >= End; }
  void SkipBlank();
  void ReadUnicodeFallback();
};

}  // namespace html
