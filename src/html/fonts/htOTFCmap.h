#pragma once
// The cmap table: character codes to glyph ids. Formats 0, 4, 6, 10, 12 and 13
// are read, answered and written; every other format (2, 8, 14, ...) is kept
// as its bytes and written back unchanged. New format 4 and 12 subtables are
// built from code ranges when a font is completed.
#include <cstdint>
#include <memory>
#include <vector>

#include "html/fonts/htCMap.h"
#include "html/fonts/htOTFTables.h"

namespace html {

class TCMAPFormatTable {
public:
  TCMAPFormatTable(std::uint16_t AFormat, std::uint16_t APlatform = 0, std::uint16_t AEncoding = 3)
      : platformID(APlatform), encodingID(AEncoding), format(AFormat)
  {
  }
  virtual ~TCMAPFormatTable() = default;

  // A reader over the subtable from its format field to the end of the cmap
  // table; each format reads its own length and stays within it.
  virtual void LoadFromStream(TOTFReader& r) = 0;
  virtual void SaveToStream(TOTFWriter& w) = 0;
  virtual std::uint32_t LastChar() const { return 0; }
  virtual void IncrementGlyphs() {}
  virtual std::uint16_t GlyphIndex(std::uint32_t /*code*/) const { return 0; }
  virtual std::uint32_t CharCode(std::uint16_t /*glyph*/) const { return 0; }
  virtual void AddRange(std::uint32_t /*first*/, std::uint32_t /*last*/, std::uint32_t /*glyph*/) {}
  virtual void Finish() {}

  std::uint16_t platformID;
  std::uint16_t encodingID;
  std::uint16_t format;
};

// Formats kept as read (2, 8, 14 and any unknown one).
class TCMAPFormatRawTable : public TCMAPFormatTable {
public:
  using TCMAPFormatTable::TCMAPFormatTable;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;
  TBytes Data;  // the whole subtable
};

class TCMAPFormat0Table : public TCMAPFormatTable {
public:
  TCMAPFormat0Table() : TCMAPFormatTable(0) {}
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;
  std::uint16_t GlyphIndex(std::uint32_t code) const override;
  std::uint32_t CharCode(std::uint16_t glyph) const override;
  void AddRange(std::uint32_t first, std::uint32_t last, std::uint32_t glyph) override;
  std::uint16_t language = 0;
  std::uint8_t Glyphs[256] = {};
};

// One format 4 segment. A segment that maps through the glyph array keeps its
// own slice of it, so sorting, merging and removing segments never changes
// what another segment maps to; the array and the offsets are laid out anew
// when the subtable is written.
struct TCMAPSegment {
  std::uint16_t startCode = 0;
  std::uint16_t endCode = 0;
  std::uint16_t idDelta = 0;
  bool UsesArray = false;
  std::vector<std::uint16_t> Glyphs;  // with UsesArray: one entry per code, before idDelta
};

class TCMAPFormat4Table : public TCMAPFormatTable {
public:
  TCMAPFormat4Table() : TCMAPFormatTable(4) {}
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;
  std::uint32_t LastChar() const override;
  void IncrementGlyphs() override;
  std::uint16_t GlyphIndex(std::uint32_t code) const override;
  std::uint32_t CharCode(std::uint16_t glyph) const override;
  void AddRange(std::uint32_t first, std::uint32_t last, std::uint32_t glyph) override;
  // Sorts the segments by end code and merges neighbours that map alike.
  void Finish() override;
  // The glyph of a code inside segment index.
  std::uint16_t GlyphFromRange(std::size_t index, std::uint32_t code) const;
  // The closing segment U+FFFF to glyph 0.
  void AddEndSegment() { AddRange(0xFFFF, 0xFFFF, 0x10000); }
  // The mapping of a format 0 or 6 subtable, each code passed through map when
  // given (codes the map does not know are left out), and the end segment.
  void Assign(const TCMAPFormatTable& source, const THtCMap* map);

  std::uint16_t language = 0;
  std::vector<TCMAPSegment> Segments;
};

// Formats 6 (16-bit codes) and 10 (32-bit codes): a run of glyph ids from a first code.
class TCMAPFormat6Table : public TCMAPFormatTable {
public:
  explicit TCMAPFormat6Table(std::uint16_t AFormat = 6) : TCMAPFormatTable(AFormat) {}
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;
  std::uint32_t LastChar() const override;
  std::uint16_t GlyphIndex(std::uint32_t code) const override;
  std::uint32_t CharCode(std::uint16_t glyph) const override;
  std::uint32_t language = 0;
  std::uint32_t firstCode = 0;
  std::vector<std::uint16_t> Glyphs;
};

struct TCMAPSequentialMapGroup {
  std::uint32_t startCharCode = 0, endCharCode = 0, startGlyphID = 0;
};

// Formats 12 (sequential groups) and 13 (many codes to one glyph).
class TCMAPFormat12Table : public TCMAPFormatTable {
public:
  explicit TCMAPFormat12Table(std::uint16_t AFormat = 12) : TCMAPFormatTable(AFormat, 0, 4) {}
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;
  // The largest code, at most U+FFFF (what OS/2's last character index can hold).
  std::uint32_t LastChar() const override;
  std::uint16_t GlyphIndex(std::uint32_t code) const override;
  std::uint32_t CharCode(std::uint16_t glyph) const override;
  void AddRange(std::uint32_t first, std::uint32_t last, std::uint32_t glyph) override;
  // Sorts the groups by end code.
  void Finish() override;
  std::uint32_t language = 0;
  std::vector<TCMAPSequentialMapGroup> Groups;
  std::uint32_t MaxEndCode = 0;
};

class TOTFCMAPTable : public TOTFTable {
public:
  using TOTFTable::TOTFTable;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) override;

  int Count() const { return static_cast<int>(FSubtables.size()); }
  TCMAPFormatTable* GetSubTable(int index) const { return FSubtables.at(index).get(); }
  TCMAPFormatTable* Add(std::unique_ptr<TCMAPFormatTable> subtable);
  void DeleteFormat(std::uint16_t format);
  void ClearSubtables() { FSubtables.clear(); }
  // Frees every subtable of another format.
  void KeepFormat(std::uint16_t format);
  // Takes a subtable out; the caller owns it.
  std::unique_ptr<TCMAPFormatTable> Remove(TCMAPFormatTable* subtable);
  TCMAPFormatTable* FindFormat(std::uint16_t format) const;
  std::uint32_t LastChar() const;
  // Asks the subtables from the last to the first; 0 when none maps the code.
  std::uint16_t GlyphIndex(std::uint32_t code) const;
  // Each UTF-16 unit through the format 12, else the format 4, else the first subtable.
  std::vector<std::uint16_t> MapString(std::u16string_view text) const;

  std::uint16_t version = 0;

private:
  std::vector<std::unique_ptr<TCMAPFormatTable>> FSubtables;
};

}  // namespace html
