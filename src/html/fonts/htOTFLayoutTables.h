#pragma once
// The OpenType layout tables: kern (pair kerning), GPOS (positioning) and GSUB
// (substitution), each kept as its bytes and, unless the font keeps them raw,
// parsed into scripts, features and lookups whose subtables apply themselves
// to a glyph layout. Only the lookup kinds the engine shapes with get classes;
// every other lookup is read as an empty one.
//
// Fonts are untrusted: a coverage expands to at most 65,536 glyphs, the parsed
// form of a table may take at most 16 times the table's size (offsets can let
// every lookup name one large subtable), lookups that a chained context
// applies nest at most 8 deep, and one glyph takes at most 4,096 steps
// (features, lookups and subtables visited).
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "html/fonts/htOTFLayout.h"
#include "html/fonts/htOTFTables.h"

namespace html {

// The glyphs a subtable applies to, sorted; a glyph's coverage index is its place.
struct TCoverageTable {
  static constexpr std::size_t kMaxGlyphs = 65536;
  std::uint16_t Format = 1;
  std::vector<std::uint16_t> Glyphs;

  // r is positioned at the coverage table.
  void LoadFromStream(TOTFReader r);
  void SaveToStream(TOTFWriter& w) const;
  // The coverage index of the glyph; -1 when not covered.
  int Find(std::uint16_t glyph) const;
};

// A GPOS value record: the fields its format announces, in format-bit order.
struct TKerningValueRecord {
  std::int16_t XPlacement = 0, YPlacement = 0, XAdvance = 0, YAdvance = 0;
  std::uint16_t Device[4] = {};  // kept, never followed

  void LoadFromStream(TOTFReader& r, std::uint16_t format);
  void SaveToStream(TOTFWriter& w, std::uint16_t format) const;
  // Adds the placements to the glyph's offsets and the x advance to its advance.
  void AddTo(THtLayoutGlyph& glyph) const;
};

class TLookupTable;

// What a subtable applying other lookups needs: the table's lookups, how deep
// it is nested and how many steps (features, lookups, records and subtable
// calls visited, nested ones included) one glyph may still take. Language systems, features and chained rules may name one
// lookup many times over, so the calls are bounded, not only the depth.
struct TLookupContext {
  static constexpr int kMaxDepth = 8;
  static constexpr int kMaxStepsPerGlyph = 4096;
  const std::vector<std::unique_ptr<TLookupTable>>* Lookups = nullptr;
  int Depth = 0;
  int StepsLeft = kMaxStepsPerGlyph;
};

class TLookupSubtable {
public:
  virtual ~TLookupSubtable() = default;
  // Applies the subtable at glyph index i; true on success.
  virtual bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const = 0;
  // r spans from the subtable's start to the end of its table.
  virtual void LoadFromStream(TOTFReader& r) = 0;
  // Writes the subtable with offsets counted from its start; raises when it cannot be written.
  virtual void SaveToStream(TOTFWriter& w) const = 0;
};

// ---- GSUB subtables ----

class TSingleSubLookupTable : public TLookupSubtable {
public:
  bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const override;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) const override;
  std::uint16_t Format = 1;
  TCoverageTable Coverage;
  std::int16_t Delta = 0;                  // format 1
  std::vector<std::uint16_t> Substitutes;  // format 2
};

class TAlternateSubAdjustmentTable : public TLookupSubtable {
public:
  bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const override;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) const override;
  TCoverageTable Coverage;
  std::vector<std::vector<std::uint16_t>> AlternateSets;
};

struct TLigature {
  std::uint16_t Glyph = 0;
  std::vector<std::uint16_t> Components;  // the components after the first
};

class TLigatureSubAdjustmentTable : public TLookupSubtable {
public:
  bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const override;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) const override;
  TCoverageTable Coverage;
  std::vector<std::vector<TLigature>> LigatureSets;  // by coverage index
};

struct TSubstLookupRecord {
  std::uint16_t SequenceIndex = 0, LookupIndex = 0;
};

// A chained-context rule of format 1: glyph ids around and after the glyph.
struct TChainRule {
  std::vector<std::uint16_t> Backtrack;  // the glyph before first, then further back
  std::vector<std::uint16_t> Input;      // the glyphs after the first
  std::vector<std::uint16_t> Lookahead;
  std::vector<TSubstLookupRecord> Records;
};

// Format 1 (rule sets of glyph ids) and 3 (coverages) are read, matched and
// written; format 2 (glyph classes) is kept as its bytes and applies nothing.
class TChainedSubTable : public TLookupSubtable {
public:
  bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const override;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) const override;
  std::uint16_t Format = 3;
  std::vector<TCoverageTable> Backtrack, Input, Lookahead;  // format 3
  TCoverageTable Coverage;                                  // format 1
  std::vector<std::vector<TChainRule>> RuleSets;            // format 1, by coverage index
  std::vector<TSubstLookupRecord> Records;                  // format 3
  TBytes Raw;                                               // format 2

private:
  bool Matches(const THtLayout& layout, std::size_t i) const;
  bool Matches(const THtLayout& layout, std::size_t i, const TChainRule& rule) const;
  void LoadRuleSets(TOTFReader& r);
  void SaveRuleSets(TOTFWriter& w) const;
  void SaveCoverages(TOTFWriter& w) const;
};

// ---- GPOS subtables ----

// Read and applied; it has no written form, so a table holding one is not written.
class TSingleAdjustmentTable : public TLookupSubtable {
public:
  bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const override;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) const override;
  std::uint16_t Format = 1;
  TCoverageTable Coverage;
  std::uint16_t ValueFormat = 0;
  std::vector<TKerningValueRecord> Values;  // format 1: one
};

struct TPairValueRecord {
  std::uint16_t SecondGlyph = 0;
  TKerningValueRecord Value1, Value2;
};

// Format 1 (pair sets) is read, applied and written; format 2 (glyph classes)
// is kept as its bytes and applies nothing.
class TDoubleAdjustmentTable : public TLookupSubtable {
public:
  bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const override;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) const override;
  std::uint16_t Format = 1;
  TCoverageTable Coverage;
  std::uint16_t ValueFormat1 = 0, ValueFormat2 = 0;
  std::vector<std::vector<TPairValueRecord>> PairSets;  // sorted by second glyph
  TBytes Raw;                                           // format 2
};

struct TAnchorPoint {
  std::int16_t X = 0, Y = 0;
};

// Applied from its marks and bases; written back as its bytes (the parsed form
// drops the anchors' device data).
class TMarktoBaseAdjustmentTable : public TLookupSubtable {
public:
  bool Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const override;
  void LoadFromStream(TOTFReader& r) override;
  void SaveToStream(TOTFWriter& w) const override;
  TCoverageTable MarkCoverage, BaseCoverage;
  std::uint16_t MarkClassCount = 0;
  std::vector<std::uint16_t> MarkClasses;
  std::vector<TAnchorPoint> MarkAnchors;
  std::vector<TAnchorPoint> BaseAnchors;  // base index * class count + class
  TBytes Raw;
};

// ---- the tables ----

class TLookupTable {
public:
  std::uint16_t LookupType = 0, LookupFlag = 0, MarkFilteringSet = 0;
  std::vector<std::unique_ptr<TLookupSubtable>> Subtables;
  static constexpr std::uint16_t kUseMarkFilteringSet = 0x10;
};

struct TOTFLang {
  std::uint32_t Tag = 0;
  std::uint16_t LookupOrder = 0;
  std::uint16_t RequiredFeature = 0xFFFF;
  std::vector<std::uint16_t> FeatureIndices;
};

struct TOTFScript {
  std::uint32_t Tag = 0;
  int DefaultLang = -1;          // index in Langs; the default, when there is one, is the last
  std::vector<TOTFLang> Langs;
};

struct TFeatureTableHeader {
  std::uint32_t Tag = 0;
  int Index = kOTFOtherFeature;  // in the feature list
  std::vector<std::uint16_t> LookupIndices;
};

// GPOS; TOTFGSUBTable differs only in the lookups it makes and how it applies them.
class TOTFGPOSTable : public TOTFUnknownTable {
public:
  using TOTFUnknownTable::TOTFUnknownTable;
  // Reads the bytes; parses them unless the font keeps its layout tables raw.
  void LoadFromStream(TOTFReader& r) override;
  // The bytes as read when the table was not parsed, else the table rebuilt.
  void SaveToStream(TOTFWriter& w) override;
  // Positions the layout's glyphs: per glyph, the first subtable that applies ends its work.
  void ApplyPositioning(THtLayout& layout) const;

  bool Parsed() const { return FParsed; }
  std::uint32_t Version = 0x00010000;
  std::map<std::uint32_t, TOTFScript> Scripts;  // by tag
  std::vector<TFeatureTableHeader> Features;
  std::vector<std::unique_ptr<TLookupTable>> Lookups;

protected:
  // The subtable class of a lookup type; null for the types the engine does not apply.
  virtual std::unique_ptr<TLookupSubtable> NewSubtable(std::uint16_t type) const;
  // The default language system of the script of glyph i's code unit; null
  // when the font lacks the script. cachedScript keeps the last script index.
  const TOTFLang* LangOf(const THtLayout& layout, std::size_t i, int& cachedScript,
                         const TOTFLang*& cachedLang) const;
  // For each glyph of the layout, calls visit(i, feature, subtable, context)
  // for each subtable of each lookup of each feature of its language system,
  // in order, until visit answers true or the glyph's calls run out.
  template <class Visit>
  void ForEachSubtable(THtLayout& layout, Visit visit) const;
  bool FParsed = false;

private:
  void Parse();
  void LoadScripts(TOTFReader r);
  void LoadFeatures(TOTFReader r);
  void LoadLookups(TOTFReader r);
  void SaveScripts(TOTFWriter& w) const;
  void SaveFeatures(TOTFWriter& w) const;
  void SaveLookups(TOTFWriter& w) const;
};

class TOTFGSUBTable : public TOTFGPOSTable {
public:
  using TOTFGPOSTable::TOTFGPOSTable;
  // Runs the substitutions of the features the layout enables, glyph by glyph.
  void ApplySubstitutions(THtLayout& layout) const;
  // Adds a ligature of components (the first, then the others) to the liga
  // feature of the script (made when missing).
  void AddLigature(std::uint32_t script, std::span<const std::uint16_t> components, std::uint16_t ligature);

protected:
  std::unique_ptr<TLookupSubtable> NewSubtable(std::uint16_t type) const override;
};

struct TKerningPairRec {
  std::uint32_t Key = 0;  // left * 65536 + right
  std::int16_t Value = 0;
};

struct TKernTableRec {
  std::uint16_t Version = 0, Length = 0, Coverage = 0;
  std::vector<TKerningPairRec> Pairs;  // format 0, sorted by key
};

// kern: written back as read; parsed unless the font keeps its layout tables raw.
class TOTFKerningTable : public TOTFUnknownTable {
public:
  using TOTFUnknownTable::TOTFUnknownTable;
  void LoadFromStream(TOTFReader& r) override;
  // Sets the x offset of the right glyph of each kerned pair (first subtable with the pair wins).
  void ApplyKerning(THtLayout& layout) const;
  std::uint16_t Version = 0;
  std::vector<TKernTableRec> Subtables;
};

}  // namespace html
