#pragma once
// An OpenType/TrueType font in memory: read from an sfnt or a WOFF 1.0 file,
// every table an object, written back as sfnt or WOFF. A font cut out of a PDF
// file is completed (Complete) so that browsers and the system accept it.
// Fonts are untrusted: a file whose directory, tables or WOFF entries do not
// fit its bytes is refused with EHtFontException.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Common/xStreams.h"
#include "html/base/htFastString.h"
#include "html/fonts/htCFFFont.h"
#include "html/fonts/htOTFCmap.h"
#include "html/fonts/htOTFLayoutTables.h"
#include "html/fonts/htOTFTables.h"

namespace html {

// The largest font file (or inflated WOFF) the engine reads.
constexpr std::size_t kOTFMaxFontSize = std::size_t{64} << 20;

struct TOTFTableRec {
  std::uint32_t tag = 0, checkSum = 0, offset = 0, length = 0;
};

// What a PDF file says of a font that Complete writes into its tables.
struct TOTFFontDescription {
  String FontName;
  int Ascent = 0;   // in thousandths of the em
  int Descent = 0;
  int UnderlinePosition = 0;
  int UnderlineThickness = 0;
  double ItalicAngle = 0;  // degrees
};

class TOTFFont {
public:
  static constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
  static constexpr std::uint32_t kCFFVersion = 0x4F54544F;  // "OTTO"

  TOTFFont() = default;
  TOTFFont(const TOTFFont&) = delete;
  TOTFFont& operator=(const TOTFFont&) = delete;

  // Reads an sfnt from the stream's position to its end.
  void LoadFromStream(qvx::TStream& stream);
  // An sfnt, or face `face` of a TrueType collection ("ttcf"; a face beyond the
  // collection's count raises).
  void LoadFromBytes(std::span<const std::uint8_t> bytes, std::uint32_t face = 0);
  // The number of faces of a TrueType collection; 0 when the bytes are none.
  static std::uint32_t CollectionFaceCount(std::span<const std::uint8_t> bytes);
  // Rebuilds the sfnt of a WOFF 1.0 file; each table inflates to at most its declared length.
  void LoadFromWOFF(qvx::TStream& stream);
  void LoadFromWOFFBytes(std::span<const std::uint8_t> bytes);
  // Writes an sfnt (directory sorted by tag, tables 4-aligned) from the stream's position.
  void SaveToStream(qvx::TStream& stream);
  void SaveToWOFF(qvx::TStream& stream);
  TBytes SaveToBytes();
  TBytes SaveToWOFFBytes();

  // Makes a font cut out of a PDF file installable: TrueType version, a cmap
  // from map (when given), and the head, hhea, post, OS/2, name and maxp
  // tables the font lacks, filled from the description.
  void Complete(const TOTFFontDescription& base, const std::vector<THtCMapRec>* map);
  // Builds TrueType outlines, metrics and the tables a font needs from a CFF or
  // Type 1 font. An OpenType font with CFF outlines keeps its own metric tables,
  // cmap and layout tables; only outlines, advances and the profile are rebuilt.
  void LoadFromCFF(const TCFFFont& font);

  bool IsTrueType() const { return Version == kTrueTypeVersion; }
  void SetTrueType(bool value) { Version = value ? kTrueTypeVersion : kCFFVersion; }

  // Appends a new table of class T (tag 0 until it is written under a reference).
  template <class T>
  T* NewTable()
  {
    auto table = std::make_unique<T>(this);
    T* raw = table.get();
    FTables.push_back(std::move(table));
    return raw;
  }
  // Removes the first table with the tag; the typed reference is left to the caller.
  void DeleteTable(std::uint32_t tag);
  // The first table with the tag; null when absent, unless required (then it raises).
  TOTFTable* FindTable(std::uint32_t tag, bool required = false) const;
  // The loaded file's directory record of the tag, of a table read or left out
  // by OnlyTables; null when the file has none.
  const TOTFTableRec* TableRec(std::uint32_t tag) const;
  int TableCount() const { return static_cast<int>(FTables.size()); }
  TOTFTable* Tables(int index) const { return FTables.at(index).get(); }
  void UpdateTables();

  // "@font-face {font-family: 'family'; src:url('data:font/woff;base64,...') format('woff');}"
  String GetFontFaceCSS(const String& family);
  // The same without the blank after the first semicolon, appended to builder.
  void AddFontFaceCSS(const String& family, TFastString& builder);

  int UnitsPerEm() const;
  float ScaledAscent(float size) const;
  float ScaledDescent(float size) const;
  int GlyphAdvance(int glyph) const;

  // The glyph usage bitmap: without one every glyph is kept.
  // Lays text out as one glyph per UTF-16 code unit (through the cmap) with
  // the default features; true when every unit has a glyph, false at once
  // without a cmap.
  bool LayoutGlyphs(std::u16string_view text, float size, THtLayout& layout);
  // GSUB substitutions, advances from hmtx, kern pairs, GPOS positioning, as the layout asks.
  void ApplyFeatures(THtLayout& layout) const;

  void SetGlyphUsed(int glyph, bool used);
  // Of a TrueType font whose glyf marks the glyphs to keep: drops the others
  // and numbers the kept ones in their order (glyph 0 always among them), with
  // their components and horizontal metrics; answers each kept glyph's former
  // id. The cmap and every other table that names glyphs (post, kern, GSUB,
  // GPOS, hdmx) are the caller's to map anew or drop. A subset of a few glyphs of a
  // large font then holds a few glyphs, not an empty slot for every other.
  std::vector<std::uint16_t> KeepOnlyUsedGlyphs();
  // Inline: the glyph table's writer asks it for each glyph.
  bool IsGlyphUsed(int glyph) const
  {
    if (!FHasGlyphUsage) return true;
    if (glyph < 0 || static_cast<std::size_t>(glyph) / 8 >= FGlyphUsage.size()) return false;
    return (FGlyphUsage[glyph / 8] >> (glyph % 8)) & 1;
  }

  std::uint32_t Version = 0;
  std::vector<TOTFTableRec> TableRecs;
  // Set before loading: kern, GPOS and GSUB are kept as their bytes and not
  // parsed (fonts that are only passed on, not laid out by the engine).
  bool RawKerning = false;
  // Set before loading: an OpenType font with CFF outlines keeps them instead of
  // being converted to TrueType (the PDF writer embeds such fonts whole, and
  // readers of metrics need no outlines).
  bool KeepCFF = false;
  // Set before loading: glyf reads an outline only for a glyph marked used (a
  // subset needs a few glyphs of a large font), from the loaded bytes, which
  // must then outlive the font.
  bool GlyphsOnDemand = false;
  // Set before loading: when not empty, only the tables of these tags are
  // read; the others are left out as if the file lacked them (a subset keeps
  // a few tables, and a CJK font's glyph names alone take a while to read).
  std::span<const std::uint32_t> OnlyTables;
  // Set before saving: head keeps the created and modified times it was loaded
  // with instead of the current time (a subset is still that font, and a file
  // written twice from it must come out the same).
  bool KeepDates = false;
  TOTFCMAPTable* cmap = nullptr;
  TOTFFontHeaderTable* head = nullptr;
  TOTFHHeaderTable* hhea = nullptr;
  TOTFMaxProfileTable* maxp = nullptr;
  TOTFNameTable* name = nullptr;
  TOTFHMetricsTable* hmtx = nullptr;
  TOTFOS2Table* OS2 = nullptr;
  TOTFPostScriptTable* post = nullptr;
  TOTFLocaTable* loca = nullptr;
  TOTFGlyphTable* glyf = nullptr;
  TOTFGPOSTable* GPOS = nullptr;
  TOTFGSUBTable* GSUB = nullptr;
  TOTFKerningTable* kern = nullptr;
  TOTFUnknownTable* CFF = nullptr;

private:
  void Clear();
  // Reads the table directory at directoryOffset; table offsets count from the file's start.
  void Load(std::span<const std::uint8_t> bytes, std::uint32_t directoryOffset);
  void LoadTable(TOTFTable& table, std::span<const std::uint8_t> file, TOTFReadBudget& budget);
  // The tables in writing order with the tag each is written under.
  std::vector<std::pair<TOTFTable*, std::uint32_t>> WriteOrder() const;
  void CompleteCMap(const std::vector<THtCMapRec>& map);
  // The tables a bare CFF font lacks, with the fields the conversion sets.
  void CreateCFFTables(const TCFFFont& font);
  void CFFMetrics(const TCFFFont& font);
  void CFFNames(const TCFFFont& font);
  void CFFLigatures(const TCFFFont& font);
  void CompleteOS2(const TOTFFontDescription& base);

  std::vector<std::unique_ptr<TOTFTable>> FTables;
  std::vector<std::uint8_t> FGlyphUsage;
  bool FHasGlyphUsage = false;
};

}  // namespace html
