#pragma once
// The objects of one font in a PDF the engine writes: a Type 0 font with the
// Identity-H encoding over one CIDFontType2 whose CIDs are glyph indexes, its
// descriptor with the TrueType font's metrics, the W widths and a ToUnicode
// map of the glyphs the pages used. The document names the font, references
// the shared CIDSystemInfo and decides whether the program is embedded.
#include <cstdint>

#include "html/base/htFontStyle.h"
#include "html/fonts/htCMap.h"
#include "import/pdf/htPDFObjects.h"

namespace html {

class TOTFFont;
class TPDFDocument;
class THtPDFWriter;

class TPDFWriteFont {
public:
  // The three dictionaries as new objects of the document; metrics are in
  // thousandths of the em.
  static TPDFWriteFont CreateForWriting(TPDFDocument& Document, std::uint32_t CIDSystemInfo, StringView Name,
                                        const TOTFFont& Font);
  // The descendant's W: [First [w(First) … w(Last)]], glyphs past 65,535 left out.
  void WriteWidths(int First, int Last, const TOTFFont& Font);
  // Records glyph → Unicode for the used glyphs of the font's format 4 cmap
  // segments that overlap First … Last, sorted.
  void BuildToUnicode(std::uint32_t First, std::uint32_t Last, const TOTFFont& Font);

  TPDFDictionary* Dictionary = nullptr;  // the Type 0 font
  TPDFDictionary* Descendant = nullptr;
  TPDFDictionary* FontDescriptor = nullptr;
  THtCMap ToUnicode;
};

// The base font name of a family: Times New Roman, Courier New and Arial as
// the standard names, blanks removed, ",Bold", ",Italic" or ",BoldItalic".
String PDFBaseFontName(StringView Family, THtFontStyles Style);

// The text of a ToUnicode CMap stream for the map; bfrange and bfchar blocks
// of at most 100 entries each.
void WriteToUnicodeCMap(const THtCMap& Map, THtPDFWriter& Writer);

}  // namespace html
