#pragma once
// A PDF font as the page text needs it: how a shown string's bytes split into
// codes, the Unicode text of each code, the codes' widths, and the family,
// weight and slant the text's style names.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "html/canvas/htMatrix.h"
#include "html/fonts/htCMap.h"
#include "import/pdf/htPDFObjects.h"

namespace html {

class TPDFFont {
public:
  // Widths are kept for codes and CIDs below this; W arrays are cut to it.
  static constexpr std::uint32_t kMaxCode = 65535;
  // Differences entries read at most; the codes they can name are fewer.
  static constexpr int kMaxDifferences = 65536;

  explicit TPDFFont(TPDFDictionary& Dictionary);

  // Family name the text's style uses: safe inside a quoted CSS string.
  String FontName;
  bool Bold = false;
  bool Italic = false;
  // Type 0: codes that the encoding CMap turns into CIDs (Identity: two-byte
  // codes that are the CIDs). Its codes, widths and used codes are CIDs.
  bool Composite = false;
  // The text is Unicode for the reader (a ToUnicode map or a known encoding),
  // not private-use stand-ins.
  bool UnicodeText = true;
  // Type 0 fonts whose encoding CMap writes vertically (Identity-V, a
  // predefined name ending in "-V", an embedded map of WMode 1): the pen goes
  // down the page.
  bool Vertical = false;

  // The characters and the codes (composite fonts: the CIDs) of a shown
  // string. A code whose Unicode is unknown shows as U+E000 + CID (composite)
  // or as the code itself.
  void DecodeString(const RawByteString& Bytes, String& Text, std::vector<std::uint32_t>& Codes) const;
  // Width of a code in thousandths of text space; a code outside the widths,
  // or of width 0, has the missing width.
  double Width(std::uint32_t Code) const;
  // Sum of the codes' widths, in thousandths.
  double CodesWidth(const std::vector<std::uint32_t>& Codes) const;

  // Type 3: glyphs are content streams of CharProcs, named by the code's
  // Differences name, in the glyph space FontMatrix maps to text space.
  bool Type3 = false;
  THtMatrixData FontMatrix;
  // The glyph procedure of a code; nil without an encoding name or procedure.
  TPDFStreamObject* GlyphProcedure(std::uint32_t Code) const;
  // A CID's vertical metrics in thousandths: the pen's move and where its
  // vertical origin stands from its baseline's start (W2, else DW2's
  // advance and height with half the glyph's width).
  struct TVerticalMetrics {
    float Advance = -1000;
    float OriginX = 0;
    float OriginY = 880;
  };
  TVerticalMetrics VerticalMetrics(std::uint32_t CID) const;
  // Width of the space character; 0 when the font has none.
  double SpaceWidth() const;

  // The embedded program: TrueType or OpenType (FontFile2, FontFile3 of
  // subtype OpenType), CFF (FontFile3 of subtype Type1C or CIDFontType0C) or
  // Type 1 (FontFile); nil when the font has none of these.
  TPDFStreamObject* Program = nullptr;
  enum class TProgramKind : std::uint8_t { TrueType, CFF, Type1 };
  TProgramKind ProgramKind = TProgramKind::TrueType;
  // Simple fonts whose Encoding names no base encoding (none, an unknown
  // name, or Differences alone): codes no Differences entry names are the
  // program's own. A Type 1 or CFF program's encoding gives their text too,
  // through its glyph names.
  bool BuiltInEncoding = false;
  // The Differences name of a simple font's code (Type 3 fonts and fonts with
  // a program keep them); empty when none.
  const String& GlyphName(std::uint32_t Code) const;
  // Composite fonts: the CIDToGIDMap stream; nil for the identity.
  TPDFStreamObject* CIDToGIDMap = nullptr;
  // The descriptor's Ascent and Descent, in thousandths.
  int Ascent = 0;
  int Descent = 0;
  // True when the page text showed the code (every code of a font without a program).
  bool IsCodeUsed(std::uint32_t Code) const;
  // How many codes the text showed so far (fonts with a program).
  std::size_t UsedCodeCount() const { return FUsedCount; }
  // A composite font without program and ToUnicode or collection map: its
  // CIDs are the glyphs of the installed family, whose glyph map gives the text.
  bool WantsSystemGlyphs() const;
  void SetSystemGlyphs(std::shared_ptr<const THtCMap> Glyphs);
  // The one character DecodeString shows for a code (composite fonts: a CID
  // the text used); 0 when it shows several or none.
  char32_t CodeCharacter(std::uint32_t Code) const;
  // A simple font with a program but neither Encoding nor ToUnicode shows its
  // codes moved by an offset (see CodeOffsetFor): the characters are no
  // Unicode, and the program's character map is read by the code itself.
  bool PrivateCodes() const { return FPrivateCodes; }

private:
  void SetProgram(TPDFDictionary& Dictionary, TPDFDictionary& Descriptor);
  void LoadSimpleEncoding(TPDFDictionary& Dictionary);
  void LoadSimpleWidths(TPDFDictionary& Dictionary);
  void LoadCompositeWidths(TPDFDictionary& Descendant);
  void LoadCompositeEncoding(TPDFDictionary& Dictionary, TPDFDictionary* Descendant);
  // A composite font's character of a code and its CID; 0 for a ligature.
  char32_t CompositeCharacter(std::uint32_t Code, std::uint32_t CID, String& Text) const;
  void SetStandardWidths(StringView BaseFont);
  // The font's ToUnicode map, when it has one; true when read.
  bool LoadToUnicode(TPDFDictionary& Dictionary);

  // Simple fonts: each code's one character and glyph name as a map.
  // NamedOnly: only the codes that have a glyph name.
  THtCMap TextMap(bool NamedOnly) const;
  // The character of a code of a font with PrivateCodes.
  char32_t PrivateCharacter(std::uint32_t Code) const;

  bool FPrivateCodes = false;
  std::int64_t FCodeOffset = 0;
  std::vector<float> FWidths;  // index: code
  // Type 3: the Differences name of each one-byte code, and the procedures.
  std::vector<String> FGlyphNames;
  TPDFDictionary* FCharProcs = nullptr;
  float FMissingWidth = 0;
  // Composite fonts: DW2, and W2's entries sorted and apart.
  float FVerticalOrigin = 880;
  float FVerticalAdvance = -1000;
  struct TVerticalRange {
    std::uint32_t First;
    std::uint32_t Last;
    TVerticalMetrics Metrics;
  };
  std::vector<TVerticalRange> FVerticalRanges;
  // Simple fonts: the text of each one-byte code (empty: unknown).
  std::vector<String> FText;
  // Composite fonts: the ToUnicode map, when one maps codes unambiguously.
  THtCMap FToUnicode;
  bool FHasToUnicode = false;
  // Composite fonts: codes to CIDs (nil: Identity), and CIDs to Unicode for
  // text without ToUnicode (an Adobe collection's map such as
  // Adobe-Japan1-UCS2, or an installed font's glyph map).
  std::shared_ptr<const THtCMap> FEncoding;
  std::shared_ptr<const THtCMap> FCIDUnicode;
  // Codes the text showed, kept for fonts with a program (their web font keeps
  // only these glyphs): a record of use, not of the font, so DecodeString sets it.
  mutable std::vector<bool> FUsedCodes;
  mutable std::size_t FUsedCount = 0;
  // Composite fonts with a program: the character each used CID showed.
  mutable std::unordered_map<std::uint32_t, char32_t> FShownCharacters;
  // True when the code was not marked before.
  bool MarkUsed(std::uint32_t Code) const;
};

// The fonts of one document, made once per font dictionary.
class TPDFFontCache {
public:
  // The font of a dictionary; never nil.
  TPDFFont& Get(TPDFDictionary& Dictionary);
  // Every font made so far, in the order they were made.
  const std::vector<TPDFFont*>& All() const { return FOrder; }

private:
  // Installed families whose glyph maps are read, at most.
  static constexpr std::size_t kMaxSystemFamilies = 8;
  // The installed family's glyph map, read once; nil when there is none.
  std::shared_ptr<const THtCMap> SystemGlyphs(const String& Family);

  std::unordered_map<const TPDFDictionary*, std::unique_ptr<TPDFFont>> FFonts;
  std::vector<TPDFFont*> FOrder;
  std::unordered_map<String, std::shared_ptr<const THtCMap>> FSystemGlyphs;
};

// The offset a font's codes move by when no map gives their characters: just
// above the control characters for a font of at most 96 codes (FirstChar
// becomes U+0021), above U+00FF for at most 1,074, else into the Private Use
// Area from U+E000.
std::int64_t CodeOffsetFor(std::int64_t FirstChar, std::int64_t LastChar);

// Fills Map with glyph -> character from the format 4 character map of the
// installed font of the family; false (Map untouched) without such a font.
bool SystemFontGlyphMap(const String& Family, THtCMap& Map);

// A font name as a CSS family: every character other than letters, digits,
// "-", "_" and the blank (system families have blanks) becomes "_".
String SafeFontFamily(StringView Name);

}  // namespace html
