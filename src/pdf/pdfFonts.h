#pragma once
// PDF fonts. Each TrueType family and style is used through two PDF fonts
// sharing one descriptor: a simple TrueType font with WinAnsiEncoding for
// Windows-1252 characters and a Type0/Identity-H font (CIDFontType2) for all
// others, addressed by glyph id. At the save only the glyphs shown are kept
// in the embedded font file (our own subsetter over TOTFFont). The families
// Times, Helvetica and Courier can instead be the standard Type 1 fonts,
// never embedded.
#include <array>
#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "html/fonts/htFontLookup.h"
#include "html/fonts/htOTFFont.h"
#include "pdf/pdfFontCache.h"
#include "pdf/pdfShaping.h"
#include "pdf/pdfTypes.h"

namespace pdf {

class TPdfDocument;

// A font file's bytes and, for a collection, the face the source chose; -1
// when it did not say (the face then comes from the family's name).
struct TPdfFontFile {
  std::shared_ptr<const TFontBytes> Bytes;
  int Face = -1;
  // The installed file the bytes are, which the process's font cache parses
  // once; empty for a font a document brought (it stays private to it).
  std::string Path;
  // Of an installed file, the family fontconfig matched (Liberation Sans for
  // Arial): the face's own name, which layout falls back after.
  String Family;
};

// Where font files come from: the installed families and their sfnt bytes.
// The engine's font service plugs in here; TPdfFontFiles serves named files.
class IPdfFontSource {
public:
  virtual ~IPdfFontSource() = default;
  virtual std::vector<String> FamilyNames() const = 0;
  // The font file of the family in the style; no bytes when there is none.
  virtual TPdfFontFile FontFile(const String& family, bool bold, bool italic) const = 0;
  // The family a name not in FamilyNames is drawn with, by the rule layout
  // measures with; empty when the source substitutes nothing.
  virtual String ResolveFamily(const String& /*name*/) const { return {}; }
};

class TPdfFontFiles : public IPdfFontSource {
public:
  void AddFile(const String& family, bool bold, bool italic, const std::string& path);
  std::vector<String> FamilyNames() const override;
  TPdfFontFile FontFile(const String& family, bool bold, bool italic) const override;

private:
  std::map<std::pair<String, int>, std::string> FFiles;
};

enum TPdfFontStyle { pfsBold = 1, pfsItalic = 2 };

class TPdfFontTrueType;

class TPdfFont {
public:
  virtual ~TPdfFont() = default;
  // Width of a Windows-1252 byte in thousandths of an em.
  virtual int GetAnsiCharWidth(unsigned char code);

  TPdfDictionary* Data = nullptr;
  std::string ResourceName;
  // The simple WinAnsi font of a TrueType family (itself for that variant);
  // none for a standard Type 1 font.
  TPdfFontTrueType* WinAnsi = nullptr;
};

enum TPdfStandardFamily { psfTimes, psfHelvetica, psfCourier };

// One of the twelve standard fonts: WinAnsi codes only, widths from the
// published metrics (kept for measuring, never written).
class TPdfFontType1 : public TPdfFont {
public:
  TPdfFontType1(TPdfStandardFamily family, int style);
  int GetAnsiCharWidth(unsigned char code) override;

  const std::string BaseFont;
  int Ascent = 0, Descent = 0;

private:
  std::array<std::uint16_t, 224> FWidths{};  // codes 32 to 255
};

// The WinAnsi variant; it owns the font file and the used-character table.
// A font whose outlines are CFF (OpenType .otf) is written as a Type 1 font
// and a CIDFontType0 descendant with the whole file as FontFile3/OpenType.
class TPdfFontTrueType : public TPdfFont {
public:
  struct TUsedChar {
    std::uint16_t Glyph = 0;
    std::uint16_t Width = 0;
  };
  TPdfFontTrueType(TPdfDocument& doc, const String& family, int style, std::shared_ptr<const TPdfFontProgram> program);
  int GetAnsiCharWidth(unsigned char code) override { return GetWideCharWidth(WinAnsiChar(code)); }

  // Width in thousandths of an em; marks non-WinAnsi characters used.
  int GetWideCharWidth(char16_t c);
  // Adds the character (a code point) to the used list; answers its glyph (0
  // when the font lacks it).
  std::uint16_t FindOrAddUsedWideChar(char32_t c);
  // Keeps a glyph a shaper chose: under the first character that maps to it,
  // or, for a glyph no character maps to (ligatures, contextual forms), by
  // itself with the text it stands for, so the embedded font still has it and
  // text copied out of the PDF is the original.
  void MarkGlyphUsed(std::uint16_t glyph, StringView text);
  // The shaper over this font's file, made on first need.
  const TPdfShaper& Shaper();
  // Answers from a table of the characters asked about before: text shows
  // every character through here, and a cmap search per character was a
  // large part of writing a long text.
  bool HasCharacter(char32_t c) const;
  // Every character of the text is in the font (code points, surrogate pairs joined).
  bool CoversAll(StringView text) const;
  // The Type0 variant, made on first need.
  TPdfFont* Unicode();
  void MarkAnsiUsed(unsigned char code) { FAnsiUsed[code] = true; }
  void WriteFontData();

  const String Family;
  const int Style;
  // The family a character the font lacks falls back after: the face's own
  // when known, as layout's, so both sort the installed faces once, alike.
  String FallbackFamily;

private:
  std::uint16_t GlyphOf(char32_t c) const;
  int GlyphWidth(std::uint16_t glyph) const;
  void WriteUnicodeVariant();
  void WriteToUnicode(TPdfDictionary& type0);
  void Embed();
  struct TSubset {
    TBytes Data;
    std::string Tag;
    std::vector<std::uint16_t> FormerIds;  // of each glyph of the cut font
  };
  TSubset Subset() const;
  // The face as a font file of its own, for embedding it whole.
  std::shared_ptr<const TFontBytes> WholeFace() const;
  void WriteCIDToGIDMap(TPdfDictionary& cid) const;

  TPdfDocument& FDoc;
  // Shared with every document of the process that uses this face: only read.
  std::shared_ptr<const TPdfFontProgram> FProgram;
  const std::shared_ptr<const TFontBytes>& FFile;  // of a collection, every face
  const html::TOTFFont& FOTF;
  const html::TCMAPFormatTable* FCmap = nullptr;
  const html::TCMAPFormatTable* FCmapWide = nullptr;  // format 12: characters past U+FFFF
  TPdfDictionary* FDescriptor = nullptr;
  TPdfFont* FUnicode = nullptr;
  std::map<char32_t, TUsedChar> FUsed;
  std::map<std::uint16_t, String> FUsedWithoutChar;  // with the text each stands for
  // Glyphs MarkGlyphUsed has placed, so a glyph shown again costs no reverse cmap search.
  std::set<std::uint16_t> FMarkedGlyphs;
  std::unique_ptr<TPdfShaper> FShaper;
  // The answers HasCharacter found for the Basic Multilingual Plane, made on
  // first need: the cmap never changes, so they stay true.
  mutable std::bitset<0x10000> FCoverageKnown, FCovered;
  bool FCFF = false;
  bool FAnsiUsed[256] = {};
  int FUnitsPerEm = 1000;
  std::string FBaseFont;
  // The embedded cut font's glyphs by their ids in this font (the CIDs), empty
  // while the glyphs keep their ids.
  std::vector<std::uint16_t> FEmbeddedGlyphs;
};

// The document's fonts in registration order; resource names F0, F1, ...
class TPdfFontList {
public:
  explicit TPdfFontList(TPdfDocument& doc);
  // The font for a request by family name: a standard font where the document
  // replaces them, else the family's TrueType font, else the family the source
  // resolves the name to (the face layout measured), else a substitute (by the
  // fixed-width hint, the name's prefix, the fall-back family, Arial); none
  // when nothing is found.
  TPdfFont* Choose(const String& name, int style, bool fixedWidth);
  // The TrueType font of the family and style; none when the source has no
  // readable font file for it.
  TPdfFontTrueType* FindOrCreate(const String& family, int style);
  // The standard font of the family in the style, registered on first use.
  TPdfFontType1* Standard(TPdfStandardFamily family, int style);
  // The installed face at the location (the face fallback takes for
  // characters a font lacks) in the style; none when its file is no usable font.
  TPdfFontTrueType* FindOrCreateFace(const html::TFontLocation& location, int style);
  TPdfFont* Register(std::unique_ptr<TPdfFont> font, TPdfDictionary* data);
  void WriteFontData();

private:
  TPdfFontTrueType* Existing(const String& family, int style) const;
  // Registers the family's font on the file the call answers; none when it
  // raises EHtFontException (a damaged font file is a missing family).
  TPdfFontTrueType* AddTrueType(const String& family, int style,
                                const std::function<std::shared_ptr<const TPdfFontProgram>()>& program);
  // The installed family's own spelling of the name; empty when missing.
  const String& FindFamily(const String& name);

  TPdfDocument& FDoc;
  std::vector<std::unique_ptr<TPdfFont>> FFonts;
  // The TrueType members of FFonts, so that finding a font already chosen
  // (once per text drawn) costs no type test per font.
  std::vector<TPdfFontTrueType*> FTrueTypeFonts;
  std::vector<String> FFamilies;  // sorted by ASCII case-insensitive comparison
  String FFallBackFamily;
  // The last substituted request and the family it got.
  String FLastRequest, FLastFamily;
};

// The PDF name of a family: printable ASCII kept, a hash of the rest appended.
std::string PdfFamilyName(const String& family);
// Six capitals from A to P that go, with a "+", before the subset font's name.
// Drawn from a digest of what the subset holds (its bytes, or the glyphs and
// characters it keeps of its font), so the same subset always gets the same
// tag and a conversion repeated gives the same file.
std::string SubsetTag(const TBytes& subset);

}  // namespace pdf
