#pragma once
// The tables of an OpenType font: one class per table the engine reads or
// derives (head, hhea, hmtx, maxp, name, OS/2, post, loca, glyf) and a raw
// table for every other tag. Fields are held as numbers; loading reads the
// big-endian file form through a checked reader, saving derives the computed
// fields and writes them back.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "html/fonts/htOTFData.h"

namespace html {

class TOTFFont;

class TOTFTable {
public:
  explicit TOTFTable(TOTFFont* AFont) : Font(AFont) {}
  virtual ~TOTFTable() = default;
  TOTFTable(const TOTFTable&) = delete;
  TOTFTable& operator=(const TOTFTable&) = delete;

  // Reads the table from a reader over exactly its bytes.
  virtual void LoadFromStream(TOTFReader& r) = 0;
  virtual void SaveToStream(TOTFWriter& w) = 0;
  // Called by TOTFFont::UpdateTables before a font is embedded.
  virtual void Update() {}

  TOTFFont* Font;
  std::uint32_t Offset = 0;  // in the source file
  std::uint32_t Length = 0;
  std::uint32_t Tag = 0;     // 0 for a table made by code until it is read or written
  bool Loaded = false;
  bool Written = false;
};

// Any table without a class of its own (CFF, DSIG, kern, GPOS, GSUB, ...): its bytes.
class TOTFUnknownTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;
  TBytes Data;
};

class TOTFFontHeaderTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  void LoadFromStream(TOTFReader& r) override;
  // Derives the glyph box and the loca format from glyf; stamps the dates.
  void SaveToStream(TOTFWriter& w) override;
  std::uint16_t majorVersion = 1, minorVersion = 0;
  std::uint32_t fontRevision = 0, checkSumAdjustment = 0, magicNumber = 0x5F0F3CF5;
  std::uint16_t flags = 0, unitsPerEm = 0;
  std::int64_t created = 0, modified = 0;
  std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::uint16_t macStyle = 0, lowestRecPPEM = 0;
  std::int16_t fontDirectionHint = 0, indexToLocFormat = 0, glyphDataFormat = 0;
};

class TOTFHHeaderTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  void LoadFromStream(TOTFReader& r) override;
  // Derives numberOfHMetrics and the metric extremes from hmtx and glyf.
  void SaveToStream(TOTFWriter& w) override;
  std::uint16_t majorVersion = 1, minorVersion = 0;
  std::int16_t ascender = 0, descender = 0, lineGap = 0;
  std::uint16_t advanceWidthMax = 0;
  std::int16_t minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0;
  std::int16_t caretSlopeRise = 0, caretSlopeRun = 0, caretOffset = 0;
  std::int16_t reserved[4] = {};
  std::int16_t metricDataFormat = 0;
  std::uint16_t numberOfHMetrics = 0;
};

struct TOTFHMetricsRec {
  std::uint16_t advanceWidth = 0;
  std::int16_t lsb = 0;
};

class TOTFHMetricsTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  // Needs hhea and maxp loaded.
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;
  std::vector<TOTFHMetricsRec> Metrics;
  std::vector<std::int16_t> LeftSideBearings;
};

class TOTFMaxProfileTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  void LoadFromStream(TOTFReader& r) override;
  // Derives the glyph count and outline maxima from glyf.
  void SaveToStream(TOTFWriter& w) override;
  std::uint32_t version = 0x00010000;
  std::uint16_t numGlyphs = 0;
  // maxPoints, maxContours, ... maxComponentDepth: the 13 fields of version 1.0.
  std::uint16_t Fields[13] = {};
  std::uint16_t& maxPoints() { return Fields[0]; }
  std::uint16_t& maxContours() { return Fields[1]; }
};

// A name's bytes; records that point at one range of the table share one copy.
using TOTFNameText = std::shared_ptr<const TBytes>;

struct TOTFNameRec {
  std::uint16_t platformID = 0, encodingID = 0, languageID = 0, nameID = 0;
  TOTFNameText Text;
};

class TOTFNameTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  void LoadFromStream(TOTFReader& r) override;
  // Records sorted by platform, encoding, language and name id.
  void SaveToStream(TOTFWriter& w) override;
  // Platform 1 with encoding 0 stores one byte per character (the low 8 bits);
  // every other platform stores UTF-16BE.
  void AddName(std::uint16_t platform, std::uint16_t encoding, std::u16string_view text, std::uint16_t nameID,
               std::uint16_t language);
  void ClearNames() { Names.clear(); }
  bool HasName(std::uint16_t platform, std::uint16_t nameID) const;
  // Names the font after family and adds the name ids 0 to 6 that platforms 1
  // and 3 lack (on an empty table: the 14 records of a new font).
  void RenameFamily(std::u16string_view family);

  std::uint16_t format = 0;
  std::vector<TOTFNameRec> Names;
  std::vector<TOTFNameText> LangTags;
};

class TOTFOS2Table : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  void LoadFromStream(TOTFReader& r) override;
  // Derives xAvgCharWidth when it is 0; 86 bytes for version 1, 100 for 5 and
  // above, 96 for the others.
  void SaveToStream(TOTFWriter& w) override;
  std::uint16_t version = 0;
  std::int16_t xAvgCharWidth = 0;
  std::uint16_t usWeightClass = 0, usWidthClass = 0, fsType = 0;
  std::int16_t ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0, ySubscriptYOffset = 0;
  std::int16_t ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0, ySuperscriptYOffset = 0;
  std::int16_t yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
  std::uint8_t panose[10] = {};
  std::uint32_t ulUnicodeRange1 = 0, ulUnicodeRange2 = 0, ulUnicodeRange3 = 0, ulUnicodeRange4 = 0;
  std::uint32_t achVendID = 0;
  std::uint16_t fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
  std::int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  std::uint16_t usWinAscent = 0, usWinDescent = 0;
  std::uint32_t ulCodePageRange1 = 0, ulCodePageRange2 = 0;
  std::int16_t sxHeight = 0, sCapHeight = 0;
  std::uint16_t usDefaultChar = 0, usBreakChar = 0, usMaxContext = 0;
  std::uint16_t usLowerOpticalPointSize = 0, usUpperOpticalPointSize = 0;
};

class TOTFPostScriptTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  // The header only: a version 2.0 table's glyph names (tens of thousands
  // in a CJK font) are never used, and the saved table has none.
  void LoadFromStream(TOTFReader& r) override;
  // Always version 3.0: the 32-byte header without glyph names.
  void SaveToStream(TOTFWriter& w) override;
  std::uint32_t version = 0x00030000;
  std::int32_t italicAngle = 0;  // 16.16
  std::int16_t underlinePosition = 0, underlineThickness = 0;
  std::uint32_t isFixedPitch = 0, minMemType42 = 0, maxMemType42 = 0, minMemType1 = 0, maxMemType1 = 0;
};

class TOTFLocaTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  // Needs head and maxp loaded.
  void LoadFromStream(TOTFReader& r) override;
  // Writes the offsets the glyf table's save left, in its format.
  void SaveToStream(TOTFWriter& w) override;
  std::vector<std::uint32_t> Offsets;  // byte offsets, glyph count + 1
  bool ShortFormat = false;
};

struct TOTFGlyph {
  std::int16_t numberOfContours = 0;
  std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  TBytes Body;  // the glyph data after its 10-byte header
  bool Empty = true;
  bool Used = false;
  // Of an outline built from a charstring: the width it gave, and its left side bearing.
  std::optional<std::int32_t> Advance;
  std::int16_t LeftSideBearing = 0;

  bool IsComposite() const { return !Empty && numberOfContours < 0; }
  // The component glyph ids of a composite glyph, in order.
  std::vector<std::uint16_t> GetComponents() const;
  // Gives each component the number NewIds holds at its glyph id (0, the
  // .notdef glyph, past its end).
  void RenumberComponents(std::span<const std::uint16_t> NewIds);
  // Makes the glyph a composite and appends one component at the offset.
  void AddComponent(std::uint16_t glyph, std::int16_t dx, std::int16_t dy, bool last);
};

class TOTFGlyphTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  // Needs loca and maxp loaded. With the font's GlyphsOnDemand the table keeps
  // its bytes and reads a glyph's outline only when the glyph is marked used.
  void LoadFromStream(TOTFReader& r) override;
  // Writes each glyph 4-aligned and fills the loca offsets; glyphs that are
  // empty or unused by the font's usage bitmap write nothing.
  void SaveToStream(TOTFWriter& w) override;
  // Marks components of used glyphs, then empties every unused glyph.
  void Update() override;
  int Count() const { return static_cast<int>(Glyphs.size()); }
  // True when the glyph data fits the short loca format.
  bool ShortOffsets() const;
  void MarkComponents();
  // Updates, then drops every unused glyph and numbers the rest in their
  // order, their components with them; answers each kept glyph's former id.
  std::vector<std::uint16_t> KeepOnlyUsed();
  // Whether each of the first count outlines the loca offsets give is empty or
  // holds a glyph header, within a glyf table of size bytes: what a load on
  // demand checks before it reads any outline.
  static bool OutlinesFit(std::span<const std::uint32_t> offsets, std::size_t count, std::size_t size);
  // Glyphs read so far by the loads of every table kept on demand (tests).
  static std::uint64_t GlyphsRead();
  std::vector<TOTFGlyph> Glyphs;

private:
  // Reads glyph i from the kept bytes when it has not been read yet.
  void ReadGlyph(std::size_t i);

  std::span<const std::uint8_t> FRaw;  // the table in the loaded bytes, while glyphs are read on demand
  std::vector<std::uint32_t> FOffsets;
  // Glyphs with an outline not read yet; bytes, not bits, set for every glyph in one pass.
  std::vector<std::uint8_t> FPending;
};

}  // namespace html
