#pragma once
// CFF fonts (Type 2 charstrings, optionally CID-keyed) and Type 1 fonts (through
// the PostScript interpreter) read into charstrings, subroutines, a charset with
// glyph names and Unicode values, and metrics; the charstrings then become
// TrueType outlines (FromCharString, FromPath) for TOTFFont::LoadFromCFF.
// Fonts come from mail: every INDEX, DICT and charset is checked against the
// bytes there are (EHtFontException), and a glyph's charstring runs with
// bounded subroutine nesting, points and operations.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "html/fonts/htCMap.h"
#include "html/fonts/htOTFData.h"

namespace html {

class THtCustomPath;
struct TOTFGlyph;

using TCFFIndex = std::vector<TBytes>;
using TPSSubroutines = std::vector<TBytes>;

struct TCFFDictValue {
  int Key = 0;  // an operator, 12 x as 3072 + x
  std::vector<double> Operands;
};

class TCFFDict {
public:
  std::vector<TCFFDictValue> Values;
  // The last entry of the key; null when absent.
  const TCFFDictValue* Find(int key) const;
  // The first operand, rounded; the default when absent.
  int Number(int key, int defaultValue) const;
};

struct TCFFCharsetEntry {
  std::uint16_t Code = 0;  // a Unicode value (0 for a ligature), or the CID
  std::uint16_t SID = 0;   // the SID or CID
  String Name;
  String Ligature;  // the characters of a name that stands for several
};

struct TCFFFDRange {
  std::uint16_t First = 0;
  std::uint8_t FontDict = 0;
};

// What work one font's charstrings may take: steps (numbers and operators) and
// outline points in all, beyond the bounds of each glyph.
struct TCharStringBudget {
  std::uint64_t Left = 0;
};

class TCFFFont {
public:
  // Bounds of one glyph's charstring run (its operations count numbers too).
  static constexpr int kMaxSubrDepth = 10;
  static constexpr std::uint32_t kMaxGlyphPoints = 65535;
  static constexpr std::uint32_t kMaxGlyphOperations = 1 << 16;

  // Parses a CFF font (the bytes of a "CFF " table).
  void LoadFromStream(std::span<const std::uint8_t> data);
  // Parses a Type 1 font program (PFA, or binary eexec as Debian ships them).
  void LoadType1(std::span<const std::uint8_t> data);

  int GlyphIndexByName(StringView name) const;
  // The standard string of a SID up to 390, else entry SID - 391 of the string INDEX.
  String GlyphName(int sid) const;
  int AverageWidth() const;
  const TPSSubroutines* LocalSubrsFor(int glyph) const;
  // Steps and points all glyphs of the font may take together (some 64 per byte of charstrings).
  TCharStringBudget Budget() const;

  TCFFIndex NameIndex, TopDictIndex, StringIndex;
  TPSSubroutines GlobalSubrs;
  TPSSubroutines CharStrings;
  std::vector<TCFFDict> FontDicts, PrivateDicts;
  std::vector<TPSSubroutines> LocalSubrs;
  TCFFDict TopDict;
  int CharsetOffset = 0;
  std::vector<TCFFCharsetEntry> Charset;
  // The program's own encoding: the glyph of each one-byte code (0 for none);
  // empty when it has none of its own (a CFF font's predefined encodings).
  std::vector<std::uint16_t> EncodingGlyphs;
  int Ascent = 0, Descent = 0, XHeight = 0, CapHeight = 0;
  int UnderlinePosition = -100, UnderlineThickness = 50, ItalicAngle = 0;
  std::vector<std::uint16_t> Widths;
  int CharstringType = 2;
  std::int16_t DefaultWidthX = 0, NominalWidthX = 0;
  bool Type2 = true;
  THtCMap CharacterMap;
  bool CID = false;
  std::vector<TCFFFDRange> FDSelect;
  float FontMatrix[6] = {0.001f, 0, 0, 0.001f, 0, 0};
  String FontName, Version, Notice, Copyright, FullName, FamilyName, Weight;
  bool IsFixedPitch = false;

private:
  void Reset(bool type2);
  void ReadPrivate(TOTFReader& file, const TCFFDict& dict, std::size_t slot);
  void ReadEncoding(TOTFReader& file, int offset);
  void ReadCharset(TOTFReader& file);
  void AddCharsetEntry(std::uint16_t sid);
  void AddNamedEntry(std::uint16_t sid, const String& name);
  void ReadNames();

  std::unordered_map<String, int> FNameIndex;
};

// Runs a charstring into the glyph's outline, advance and left side bearing;
// answers the number of outline points. Raises EHtFontException for an unknown operator and for a run past its bounds.
std::size_t FromCharString(TOTFGlyph& glyph, std::span<const std::uint8_t> charstring, const TPSSubroutines& globalSubrs,
                    const TCFFFont& font, bool type2, const TPSSubroutines* localSubrs, TCharStringBudget& budget);

// Converts a path (moves, lines, cubic curves, closes) into TrueType glyph data;
// every cubic becomes two quadratic segments. Answers the number of points.
std::size_t FromPath(TOTFGlyph& glyph, const THtCustomPath& path);

}  // namespace html
