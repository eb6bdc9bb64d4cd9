#include "import/pdf/htPDFFontFace.h"

#include <algorithm>
#include <exception>
#include <span>
#include <utility>
#include <vector>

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

// Character -> glyph for every code the text used; a glyph outside the
// program or .notdef is left out.
TGlyphEntries UsedGlyphs(const TPDFFont& Font, const TOTFFont& Program, int GlyphCount)
{
  TGlyphEntries entries;
  bool unicode = false;
  const TCMAPFormatTable* table = Font.Composite || !Program.cmap ? nullptr : SimpleSubtable(*Program.cmap, unicode);
  if (!Font.Composite && !table) return entries;
  const std::uint32_t codes = Font.Composite ? TPDFFont::kMaxCode + 1 : 256;
  for (std::uint32_t code = 0; code < codes; ++code) {
    if (!Font.IsCodeUsed(code)) continue;
    const char32_t character = Font.CodeCharacter(code);
    if (character == 0) continue;
    const std::uint16_t glyph = Font.Composite ? CompositeGlyph(Font, code) : SimpleGlyph(*table, unicode, code, character);
    if (glyph != 0 && glyph < GlyphCount) entries.emplace_back(ShownCharacter(character), glyph);
  }
  // One glyph per character: the first code that shows it wins.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.erase(std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                entries.end());
  return entries;
}

void BuildFace(const TPDFFont& Font, TFastString& Out)
{
  const RawByteString& bytes = Font.Program->GetDecodedBytes();
  TOTFFont font;
  font.LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  const int glyphCount = font.glyf ? font.glyf->Count() : 0;
  if (glyphCount == 0) throw EHtFontException(u"The font program has no glyphs");
  const TGlyphEntries entries = UsedGlyphs(Font, font, glyphCount);
  std::vector<THtCMapRec> map;
  map.reserve(entries.size());
  for (const auto& [character, glyph] : entries) map.emplace_back(character, character, glyph);
  // The page places every glyph itself: substitutions and kerning would move
  // or swap them (and name glyphs the subset leaves out).
  font.DeleteTable(OTFTag("GSUB"));
  font.DeleteTable(OTFTag("GPOS"));
  font.DeleteTable(OTFTag("kern"));
  font.GSUB = nullptr;
  font.GPOS = nullptr;
  font.kern = nullptr;
  font.SetGlyphUsed(0, true);
  for (const auto& entry : entries) font.SetGlyphUsed(entry.second, true);
  TOTFFontDescription description;
  description.FontName = Font.FontName;
  description.Ascent = Font.Ascent != 0 ? Font.Ascent : 900;
  description.Descent = Font.Descent;
  font.Complete(description, map.empty() ? nullptr : &map);
  font.AddFontFaceCSS(Font.FontName, Out);
  Out.Add(u"\r\n");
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
