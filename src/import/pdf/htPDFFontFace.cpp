#include "import/pdf/htPDFFontFace.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "html/fonts/htCFFFont.h"
#include "html/fonts/htOTFFont.h"

namespace html {

namespace {

using TGlyphEntries = std::vector<std::pair<char32_t, std::uint16_t>>;

// The text output shows a tab as U+2005, so the tab's glyph goes there.
char32_t ShownCharacter(char32_t Character)
{
  return Character == u'\t' ? 0x2005 : Character;
}

// The subtable a simple font's codes go through: the Unicode one first, else
// any, preferring formats 6, 4 and 0; nil when the program has none.
const TCMAPFormatTable* SimpleSubtable(const TOTFCMAPTable& Map, bool& Unicode)
{
  for (int i = 0; i < Map.Count(); ++i) {
    const TCMAPFormatTable* table = Map.GetSubTable(i);
    if ((table->platformID == 3 && table->encodingID == 1) || table->platformID == 0) {
      Unicode = true;
      return table;
    }
  }
  Unicode = false;
  for (const std::uint16_t format : {6, 4, 0})
    if (const TCMAPFormatTable* table = Map.FindFormat(format)) return table;
  return Map.Count() > 0 ? Map.GetSubTable(0) : nullptr;
}

// The glyph of a simple font's code: by its character in a Unicode subtable,
// else by the code itself or, in a symbol font, by U+F000 + code.
std::uint16_t SimpleGlyph(const TCMAPFormatTable& Table, bool Unicode, std::uint32_t Code, char32_t Character)
{
  if (Unicode) return Table.GlyphIndex(Character);
  if (const std::uint16_t glyph = Table.GlyphIndex(Code)) return glyph;
  return Table.GlyphIndex(0xF000 + Code);
}

// The glyph of a composite font's CID: the CIDToGIDMap's big-endian entry, or the CID itself.
std::uint16_t CompositeGlyph(const TPDFFont& Font, std::uint32_t CID)
{
  if (!Font.CIDToGIDMap) return static_cast<std::uint16_t>(CID);
  const RawByteString& map = Font.CIDToGIDMap->GetDecodedBytes();
  if (2 * static_cast<std::size_t>(CID) + 1 >= map.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(map[2 * CID]) << 8 | static_cast<std::uint8_t>(map[2 * CID + 1]));
}

// The codes the text used with the one character each shows (codes that show
// several characters or none are left out).
using TCodeCharacters = std::vector<std::pair<std::uint32_t, char32_t>>;

TCodeCharacters UsedCharacters(const TPDFFont& Font)
{
  TCodeCharacters used;
  const std::uint32_t codes = Font.Composite ? TPDFFont::kMaxCode + 1 : 256;
  for (std::uint32_t code = 0; code < codes; ++code)
    if (Font.IsCodeUsed(code))
      if (const char32_t character = Font.CodeCharacter(code)) used.emplace_back(code, character);
  return used;
}

// One glyph per character, the first code that shows it winning; the map the
// face's cmap is made of.
std::vector<THtCMapRec> GlyphMap(TGlyphEntries& Entries)
{
  std::stable_sort(Entries.begin(), Entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Entries.erase(std::unique(Entries.begin(), Entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                Entries.end());
  std::vector<THtCMapRec> map;
  map.reserve(Entries.size());
  for (const auto& [character, glyph] : Entries) map.emplace_back(character, character, glyph);
  return map;
}

// The page places every glyph itself: substitutions and kerning would move or
// swap them (and name glyphs the subset leaves out). Only the used glyphs
// (and their components) keep their outlines.
void KeepUsedGlyphsOnly(TOTFFont& Face, const TGlyphEntries& Entries)
{
  Face.DeleteTable(OTFTag("GSUB"));
  Face.DeleteTable(OTFTag("GPOS"));
  Face.DeleteTable(OTFTag("kern"));
  Face.GSUB = nullptr;
  Face.GPOS = nullptr;
  Face.kern = nullptr;
  Face.SetGlyphUsed(0, true);
  for (const auto& entry : Entries) Face.SetGlyphUsed(entry.second, true);
}

std::span<const std::uint8_t> ProgramBytes(const TPDFFont& Font)
{
  const RawByteString& bytes = Font.Program->GetDecodedBytes();
  return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The page text puts blanks into word gaps (placed as the font's PDF width
// of its blank code, or as nothing without one): a face of Unicode text
// whose used characters hold no blank gets a glyph for it that draws nothing.
bool WantsBlank(const TPDFFont& Font, const TGlyphEntries& Entries)
{
  return Font.UnicodeText && std::none_of(Entries.begin(), Entries.end(), [](const auto& e) { return e.first == u' '; });
}

// Appends a glyph without outline of the advance (in font units); its id, 0
// when the face has no room.
std::uint16_t AddBlankGlyph(TOTFFont& Face, double Advance)
{
  if (!Face.glyf || !Face.hmtx || Face.glyf->Glyphs.size() >= 0xFFFF) return 0;
  std::vector<TOTFGlyph>& glyphs = Face.glyf->Glyphs;
  std::vector<TOTFHMetricsRec>& metrics = Face.hmtx->Metrics;
  std::vector<std::int16_t>& bearings = Face.hmtx->LeftSideBearings;
  // Glyphs past the last long metric share its advance; each takes a metric of its own.
  const std::uint16_t shared = metrics.empty() ? 0 : metrics.back().advanceWidth;
  for (std::size_t i = 0; metrics.size() < glyphs.size(); ++i)
    metrics.push_back({shared, i < bearings.size() ? bearings[i] : std::int16_t{0}});
  bearings.clear();
  glyphs.emplace_back();
  metrics.push_back({static_cast<std::uint16_t>(std::clamp(std::lround(Advance), 0L, 0xFFFFL)), 0});
  return static_cast<std::uint16_t>(glyphs.size() - 1);
}

// The same for a CFF or Type 1 program before it becomes a face: a charstring
// that sets the advance (given by Widths in thousandths) and draws nothing.
std::uint16_t AddBlankCharString(TCFFFont& Program, double Thousandths)
{
  if (Program.CID || Program.CharStrings.size() >= 0xFFFF) return 0;
  if (Program.Type2) {
    // Type 2: the width operand is the nominal width's difference.
    const int delta = -Program.NominalWidthX;
    Program.CharStrings.push_back({28, static_cast<std::uint8_t>(delta >> 8 & 0xFF), static_cast<std::uint8_t>(delta & 0xFF), 14});
  } else {
    Program.CharStrings.push_back({139, 139, 13, 14});  // 0 0 hsbw endchar
  }
  Program.Widths.push_back(static_cast<std::uint16_t>(std::clamp(std::lround(Thousandths), 0L, 0xFFFFL)));
  return static_cast<std::uint16_t>(Program.CharStrings.size() - 1);
}

void BuildTrueTypeFace(const TPDFFont& Font, TFastString& Out)
{
  TOTFFont font;
  font.LoadFromBytes(ProgramBytes(Font));
  const int glyphCount = font.glyf ? font.glyf->Count() : 0;
  if (glyphCount == 0) throw EHtFontException(u"The font program has no glyphs");
  bool unicode = false;
  const TCMAPFormatTable* table = Font.Composite || !font.cmap ? nullptr : SimpleSubtable(*font.cmap, unicode);
  TGlyphEntries entries;
  // A simple font without a usable subtable gets a face without a map.
  for (const auto& [code, character] : Font.Composite || table ? UsedCharacters(Font) : TCodeCharacters()) {
    const std::uint16_t glyph = Font.Composite ? CompositeGlyph(Font, code)
                                               : SimpleGlyph(*table, unicode, code, Font.PrivateCodes() ? code : character);
    if (glyph != 0 && glyph < glyphCount) entries.emplace_back(ShownCharacter(character), glyph);
  }
  if (WantsBlank(Font, entries))
    if (const std::uint16_t blank = AddBlankGlyph(font, Font.SpaceWidth() * font.UnitsPerEm() / 1000)) entries.emplace_back(u' ', blank);
  const std::vector<THtCMapRec> map = GlyphMap(entries);
  KeepUsedGlyphsOnly(font, entries);
  TOTFFontDescription description;
  description.FontName = Font.FontName;
  description.Ascent = Font.Ascent != 0 ? Font.Ascent : 900;
  description.Descent = Font.Descent;
  font.Complete(description, map.empty() ? nullptr : &map);
  font.AddFontFaceCSS(Font.FontName, Out);
  Out.Add(u"\r\n");
}

// Finds the glyph of a code in a CFF or Type 1 program: by the code's
// Differences name, by the program's own encoding when it names no base one,
// by the character the code shows; a composite font's code is a CID.
class TProgramGlyphs {
public:
  TProgramGlyphs(const TPDFFont& Font, const TCFFFont& Program) : FFont(Font), FProgram(Program)
  {
    const std::size_t count = Program.CharStrings.size();
    for (std::size_t g = count; g-- > 1;) {
      const auto glyph = static_cast<std::uint16_t>(g);
      if (Font.Composite) {
        if (Program.CID && g < Program.Charset.size()) FByKey[Program.Charset[g].SID] = glyph;
        continue;
      }
      if (g < Program.Charset.size() && Program.Charset[g].Code != 0) FByKey[Program.Charset[g].Code] = glyph;
    }
  }

  // 0 when the program has no glyph for the code.
  std::uint16_t Glyph(std::uint32_t Code, char32_t Character) const
  {
    if (FFont.Composite) return FProgram.CID ? Find(Code) : static_cast<std::uint16_t>(Code);
    if (const String& name = FFont.GlyphName(Code); !name.empty())
      if (const int glyph = FProgram.GlyphIndexByName(name); glyph > 0) return static_cast<std::uint16_t>(glyph);
    if (FFont.BuiltInEncoding && Code < FProgram.EncodingGlyphs.size() && FProgram.EncodingGlyphs[Code] != 0)
      return FProgram.EncodingGlyphs[Code];
    return Find(FFont.PrivateCodes() ? Code : Character);
  }

private:
  std::uint16_t Find(std::uint32_t Key) const
  {
    const auto it = FByKey.find(Key);
    return it == FByKey.end() ? 0 : it->second;
  }

  const TPDFFont& FFont;
  const TCFFFont& FProgram;
  std::unordered_map<std::uint32_t, std::uint16_t> FByKey;  // character (simple) or CID (CID-keyed) -> glyph
};

// The program's value in its own units: PDF thousandths over the matrix scale.
int ProgramUnits(double Thousandths, const TCFFFont& Program)
{
  const double scale = Program.FontMatrix[0] * 1000.0;
  const double value = scale > 0 ? Thousandths / scale : Thousandths;
  return static_cast<int>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

void BuildProgramFace(const TPDFFont& Font, TFastString& Out)
{
  TCFFFont program;
  if (Font.ProgramKind == TPDFFont::TProgramKind::Type1)
    program.LoadType1(ProgramBytes(Font));
  else
    program.LoadFromStream(ProgramBytes(Font));
  const std::size_t glyphCount = program.CharStrings.size();
  if (glyphCount == 0) throw EHtFontException(u"The font program has no glyphs");
  // The face's advances are the PDF's widths, which the page text is placed by.
  program.Widths.assign(glyphCount, 0);
  const TProgramGlyphs glyphs(Font, program);
  TGlyphEntries entries;
  for (const auto& [code, character] : UsedCharacters(Font)) {
    const std::uint16_t glyph = glyphs.Glyph(code, character);
    if (glyph == 0 || glyph >= glyphCount) continue;
    entries.emplace_back(ShownCharacter(character), glyph);
    if (program.Widths[glyph] == 0)
      program.Widths[glyph] = static_cast<std::uint16_t>(std::clamp(std::lround(Font.Width(code)), 0L, 0xFFFFL));
  }
  if (WantsBlank(Font, entries))
    if (const std::uint16_t blank = AddBlankCharString(program, Font.SpaceWidth())) entries.emplace_back(u' ', blank);
  program.CharacterMap.Clear();
  for (const THtCMapRec& rec : GlyphMap(entries)) program.CharacterMap.AddRec(rec.CStart, rec.CEnd, rec.CBase);
  program.CharacterMap.Sort();
  program.Ascent = ProgramUnits(Font.Ascent != 0 ? Font.Ascent : 900, program);
  program.Descent = ProgramUnits(Font.Descent, program);
  program.FontName = Font.FontName;
  TOTFFont font;
  font.LoadFromCFF(program);
  KeepUsedGlyphsOnly(font, entries);
  font.AddFontFaceCSS(Font.FontName, Out);
  Out.Add(u"\r\n");
}

void BuildFace(const TPDFFont& Font, TFastString& Out)
{
  if (Font.ProgramKind == TPDFFont::TProgramKind::TrueType)
    BuildTrueTypeFace(Font, Out);
  else
    BuildProgramFace(Font, Out);
}

}  // namespace

bool WritePDFFontFace(const TPDFFont& Font, TFastString& Out)
{
  if (!Font.Program) return false;
  // A refused program costs that font its face only; its text falls back to a system font.
  TFastString face(4096);
  try {
    BuildFace(Font, face);
  } catch (const std::exception&) {
    return false;
  }
  Out.Add(face.ToString());
  return true;
}

void TPDFFontFaces::Write(const TPDFFontCache& Fonts, TFastString& Out)
{
  for (const TPDFFont* font : Fonts.All()) {
    if (!font->Program) continue;
    auto [it, added] = FFaces.try_emplace(font);
    TFace& face = it->second;
    if (added || face.UsedCodes != font->UsedCodeCount()) {
      TFastString rule(4096);
      WritePDFFontFace(*font, rule);
      face.Rule = rule.ToString();
      face.UsedCodes = font->UsedCodeCount();
    }
    Out.Add(face.Rule);
  }
}

}  // namespace html
