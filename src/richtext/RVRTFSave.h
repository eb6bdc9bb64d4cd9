#pragma once
// What every RTF writer of the model shares: the font, colour and style-sheet
// tables collected before the header is written, the text encoding with its
// Unicode escapes and 8-bit fallbacks, bookmark names, the character
// properties of a list-marker font, and the encoding of pictures.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RVImageList.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyle.h"

namespace richtext {

// ---- tables ----

struct TRVRTFFontTableItem {
  String FontName;
  int Charset = DEFAULT_CHARSET;
};

// The fonts of one save, each once: entry i is RTF font \f i. Two entries are
// the same font when their names are equal ignoring case and their charsets
// are equal; a hash index keeps finding and adding linear over a save.
class TRVRTFFontTable {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // The index of the same font, -1 when absent.
  int Find(StringView FontName, int Charset) const;
  // The index of the same font, appended first when absent.
  int AddUnique(StringView FontName, int Charset);
  const TRVRTFFontTableItem& Get(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  // Replaces an entry as it is; Find answers the first entry of a font.
  void Put(int Index, const TRVRTFFontTableItem& Item);
  void Clear();

private:
  static String KeyOf(StringView FontName, int Charset);
  // Builds the index again after Put.
  void Reindex() const;
  std::vector<TRVRTFFontTableItem> FItems;
  mutable std::unordered_map<String, int> FIndex;
  mutable bool FIndexStale = false;
};

// What items see of the tables of a save: they add the fonts and colours they
// will name and ask for their numbers, without knowing the concrete tables.
class TCustomRVRTFTables {
public:
  virtual ~TCustomRVRTFTables() = default;
  virtual void ClearColors() = 0;
  virtual void ClearFonts() = 0;
  virtual void AddColor(TColor Color) = 0;
  virtual int AddFontFromStyle(const TCustomRVFontInfo& TextStyle) = 0;
  virtual int AddFontFromStyleEx(const TCustomRVFontInfo& TextStyle, const TRVFontInfoProperties& ValidProperties,
                                 bool AddDefault) = 0;
  virtual int AddFont(const TRVFontRecord& Font) = 0;
  virtual int AddMarkerFont(const TRVFontRecord& MarkerFont) = 0;
  virtual int GetMarkerFontIndex(const TRVFontRecord& MarkerFont) const = 0;
  virtual int GetColorIndex(TColor Color) const = 0;
  virtual int GetFontStyleIndex(const TCustomRVFontInfo& TextStyle) const = 0;
  virtual int GetFontIndex(const TRVFontRecord& Font) const = 0;
  virtual void ClearStyleSheetMap() {}
  virtual void AddStyleSheetMap(int /*StyleTemplateNo*/) {}
  virtual int GetStyleSheetIndex(int /*StyleTemplateNo*/, bool /*CharStyle*/) const { return -1; }
};

// The tables of one RTF save: fonts, unique colours (entry i is \cf i; the
// document writer adds a default colour first for the empty first entry of
// \colortbl) and the style-sheet map (entry i is \s or \cs i).
class TRVRTFTables : public TCustomRVRTFTables {
public:
  void ClearColors() override;
  void ClearFonts() override { FFontTable.Clear(); }
  void AddColor(TColor Color) override;
  int AddFontFromStyle(const TCustomRVFontInfo& TextStyle) override;
  // The style's name and charset where ValidProperties hold them, else
  // "Arial" and charset 1; added only when the name or the charset is valid
  // or AddDefault is set, else -1.
  int AddFontFromStyleEx(const TCustomRVFontInfo& TextStyle, const TRVFontInfoProperties& ValidProperties,
                         bool AddDefault) override;
  int AddFont(const TRVFontRecord& Font) override;
  int AddMarkerFont(const TRVFontRecord& MarkerFont) override;
  int GetMarkerFontIndex(const TRVFontRecord& MarkerFont) const override;
  int GetColorIndex(TColor Color) const override;
  int GetFontStyleIndex(const TCustomRVFontInfo& TextStyle) const override;
  int GetFontIndex(const TRVFontRecord& Font) const override;
  void ClearStyleSheetMap() override;
  void AddStyleSheetMap(int StyleTemplateNo) override;
  // The first entry of the template; for CharStyle the entry after it when it
  // holds the same template (its linked character style); -1 when absent.
  int GetStyleSheetIndex(int StyleTemplateNo, bool CharStyle) const override;

  const TRVRTFFontTable& FontTable() const { return FFontTable; }
  const std::vector<TColor>& Colors() const { return FColors; }
  const std::vector<int>& StyleSheetMap() const { return FStyleSheetMap; }

private:
  TRVRTFFontTable FFontTable;
  std::vector<TColor> FColors;
  std::unordered_map<TColor, int> FColorIndex;
  std::vector<int> FStyleSheetMap;
  std::unordered_map<int, int> FStyleSheetFirst;  // template -> its first entry
};

// ---- text ----

// Letters and digits of any script kept, every other character "_", cut to
// 43 code units (a surrogate pair is never split).
String MakeRTFBookmarkName(StringView Name);

// 8-bit text as RTF. Unless Raw or HexSpecial, backslashes and braces get a
// backslash and, with EscapeQuotes, a double quote two. Bytes outside
// 0x20-0x7F become \'hh (U+00A0 \~ with NbspAsTilde); with HexSpecial the
// backslash and braces become \'5c, \'7b and \'7d.
std::string AnsiToRTFString(std::string_view Text, bool Raw, bool NbspAsTilde, bool HexSpecial, bool EscapeQuotes);

// Text as RTF: ASCII through AnsiToRTFString, the characters with keywords
// (\~, \-, \emdash ...) as those unless Raw (the text is RTF code), the rest
// as \u escapes, each code unit alone (surrogate halves too). DuplicateUnicode:
// the surrounding RTF has \uc1 and every escape gets its fallback in CodePage;
// ForceFallback: fallbacks although it has \uc0. \uc follows the byte length
// of each fallback and is restored at the end. FieldMode writes a backslash
// as four, for field instructions.
void WriteRTFUnicodeText(qvx::TStream& Stream, StringView Text, TRVCodePage CodePage, bool DuplicateUnicode,
                         bool ForceFallback, bool Raw, bool FieldMode, bool HexSpecial, bool EscapeQuotes);
std::string UnicodeToRTFString(StringView Text, TRVCodePage CodePage, bool DuplicateUnicode, bool ForceFallback,
                               bool Raw, bool HexSpecial);
// For quoted arguments of field instructions (hyperlink targets and the like).
std::string UnicodeToRTFFieldString(StringView Text, TRVCodePage CodePage, bool DuplicateUnicode);
// For names and plain text outside runs (font and style names...).
std::string UnicodeToRTFStringSimple(StringView Text, TRVCodePage CodePage, bool DuplicateUnicode);

// \b, \i, \ul, \strike in that order, without a delimiter.
void WriteRTFFontStyleKeywords(qvx::TStream& Stream, TFontStyles FontStyle);
// \f (when the tables know the font), the style keywords, \fs, \lang when the
// charset is neither 1 nor text style 0's, \cf unless the colour is window text.
void WriteRTFMarkerFontProperties(qvx::TStream& Stream, const TRVFontRecord& MarkerFont,
                                  const TCustomRVRTFTables& Tables, const TRVStyle& RVStyle);

// ---- pictures ----

// The largest \picw, \pich, \picwgoal or \pichgoal written; a larger pair is
// scaled down to it, keeping its proportions.
constexpr int MaxRTFPictureSize = 31681;
void LimitRTFPictureSize(int& Width, int& Height);

// The picture's bytes from Skip on: as one {\binN ...} block with
// rvrtfSavePicturesBinary (nothing when no byte remains), else as hexadecimal
// text without line breaks.
void WriteRTFPictureData(qvx::TStream& Stream, std::string_view Bytes, std::size_t Skip, TRVRTFOptions Options);
// Without the 14-byte bitmap file header, and without the 22-byte placeable
// metafile header.
void WriteRTFDIBData(qvx::TStream& Stream, std::string_view Bytes, TRVRTFOptions Options);
void WriteRTFWMFData(qvx::TStream& Stream, std::string_view Bytes, TRVRTFOptions Options);

void WriteRTFPngHeader(qvx::TStream& Stream, int Width, int Height);
void WriteRTFDIBHeader(qvx::TStream& Stream, int WidthBytes, int Width, int Height);
void WriteRTFEMFHeader(qvx::TStream& Stream, int Width, int Height);

// The picture as \pngblip (converted when it is not a PNG); false, with
// nothing written, when no PNG comes of it.
bool WriteRTFPng(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options);
// The picture as \dibitmap0: a bitmap as it is, anything else drawn on white;
// false, with nothing written, when no bitmap comes of it.
bool WriteRTFBitmapAsDIB(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options);
// With rvrtfPNGInsteadOfBitmap and an image service, as PNG; else drawn on
// white as a 24-bit bitmap.
void WriteRTFBitmap(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options);

// One {\pict ...} group: the goal size in twips (the picture's own, or Width
// and Height in the style sheet's units where they are above 0), \bliptag
// when HasId, and the data in the form the options and the picture's type
// choose. Nothing for a missing graphic.
void WriteRTFPicture(qvx::TStream& Stream, const TRVStyle& RVStyle, const TRVGraphic* Graphic, bool HasId, int Id,
                     TRVRTFOptions Options, TRVStyleLength Height, TRVStyleLength Width);
// One picture of an image list as a {\pict ...} group at the list's size;
// nothing for a missing list or an index outside it.
void WriteRTFImageListPicture(qvx::TStream& Stream, const TRVImageList* ImageList, int ImageIndex, bool HasId, int Id,
                              TRVRTFOptions Options);

}  // namespace richtext
