// TOTFFont::LoadFromCFF: a CFF or Type 1 font becomes a TrueType font.
#include <algorithm>
#include <cmath>

#include "html/fonts/htOTFFont.h"

namespace html {

namespace {

// Name ID 3, the unique font identifier: ours.
constexpr char16_t kProductString[] = u"Nestwick Viewer CFF conversion";

// Rounds halves away from zero and saturates instead of wrapping: 40000.0 becomes 32767, where a
// bare cast would give -25536.
std::int16_t Clamp16(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

// The character map's ranges, or, without one, each named glyph's Unicode value.
std::vector<THtCMapRec> CMapRanges(const TCFFFont& font)
{
  std::vector<THtCMapRec> ranges;
  // Entries with ligature text stand for several characters and cannot be a cmap range;
  // CFFLigatures handles ligatures through GSUB. A map holding nothing but ligatures therefore
  // falls through to the charset.
  for (const THtCMapRec& r : font.CharacterMap.List())
    if (r.Ligature.empty()) ranges.push_back(r);
  if (!ranges.empty()) return ranges;
  const std::size_t glyphs = font.CharStrings.size();
  // The index g is the glyph id, so it must stay below both the charset and the charstring count.
  // Code 0 means no Unicode value, and a CID font yields no ranges here.
  for (std::size_t g = 0; g < font.Charset.size() && g < glyphs; ++g)
    if (const std::uint16_t code = font.Charset[g].Code; code != 0 && !font.CID)
      ranges.emplace_back(code, code, static_cast<std::uint32_t>(g));
  // The stable sort keeps glyph order among equal codes, so unique retains the lowest glyph: if
  // glyphs 3 and 9 both carry 0x41, 3 stays.
  std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.CStart < b.CStart; });
  ranges.erase(std::unique(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.CStart == b.CStart; }),
               ranges.end());
  return ranges;
}

}  // namespace

void TOTFFont::CreateCFFTables(const TCFFFont& font)
{
  static constexpr std::uint8_t kPanose[10] = {2, 0, 10, 3, 0, 0, 0, 0, 0, 0};
  OS2 = NewTable<TOTFOS2Table>();
  OS2->version = 4;
  OS2->usWeightClass = 400;
  OS2->usWidthClass = 5;
  OS2->usMaxContext = 1;
  OS2->usDefaultChar = 32;
  OS2->usBreakChar = 32;
  std::copy(std::begin(kPanose), std::end(kPanose), OS2->panose);
  head = NewTable<TOTFFontHeaderTable>();
  head->flags = 11;
  head->lowestRecPPEM = 8;
  head->fontDirectionHint = 2;
  hhea = NewTable<TOTFHHeaderTable>();
  hhea->caretSlopeRise = 1;
  name = NewTable<TOTFNameTable>();
  post = NewTable<TOTFPostScriptTable>();
  post->underlinePosition = static_cast<std::int16_t>(font.UnderlinePosition);
  post->underlineThickness = static_cast<std::int16_t>(font.UnderlineThickness);
  // The post table stores the angle as 16.16 fixed point: -12 degrees becomes -786432.
  post->italicAngle = font.ItalicAngle * 65536;
  post->isFixedPitch = font.IsFixedPitch ? 1 : 0;
  const double scale = font.FontMatrix[0];
  // The em is the reciprocal of the matrix scale: 0.001 gives 1000, 1/2048 gives 2048. A mirrored
  // matrix counts by its magnitude, a zero scale avoids the division, and the clamp is the range
  // OpenType allows for unitsPerEm.
  head->unitsPerEm = scale == 0 ? 1000 : static_cast<std::uint16_t>(std::clamp(std::lround(1 / std::abs(scale)), 16L, 16384L));
}

// Needs the cmap and the converted outlines, as it reads the last mapped character and possibly
// the box of the H glyph.
void TOTFFont::CFFMetrics(const TCFFFont& font)
{
  const double scale = UnitsPerEm() / 1000.0;
  hhea->ascender = Clamp16(font.Ascent);
  // Descent may come with either sign; 200 and -200 both give -200, below the baseline.
  hhea->descender = Clamp16(-std::abs(font.Descent));
  OS2->xAvgCharWidth = OS2->ySubscriptXSize = OS2->ySuperscriptXSize = Clamp16(font.AverageWidth() * scale);
  if (font.Charset.size() > 1) {
    OS2->usFirstCharIndex = font.CID ? 1 : 32;
    // At least 0x2039, and capped because the field has 16 bits: a last character of 0x7A gives
    // 0x2039, one of 0x1F600 gives 0xFFFF.
    OS2->usLastCharIndex = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::max<std::uint32_t>(cmap->LastChar(), 0x2039), 0xFFFF));
  }
  OS2->sTypoAscender = Clamp16(font.Ascent);
  OS2->usWinAscent = static_cast<std::uint16_t>(std::clamp(font.Ascent, 0, 0xFFFF));
  OS2->sTypoDescender = Clamp16(-std::abs(font.Descent));
  OS2->usWinDescent = 200;
  OS2->ulUnicodeRange1 = 0x80000001u;
  OS2->ulCodePageRange1 = IsTrueType() ? 1 : 0x80000000u;
  OS2->sxHeight = Clamp16(font.XHeight);
  OS2->sCapHeight = Clamp16(font.CapHeight);
  // Without a stated cap height the top of the H outline serves; glyph 0 means the cmap has no H,
  // and the field then stays 0.
  if (font.CapHeight == 0)
    if (const std::uint16_t h = cmap->MapString(u"H")[0]; h != 0 && h < glyf->Glyphs.size()) OS2->sCapHeight = glyf->Glyphs[h].yMax;
}

void TOTFFont::CFFNames(const TCFFFont& font)
{
  const auto either = [](const String& a, const String& b) { return a.empty() ? b : a; };
  const String copyright = either(either(font.Copyright, font.Notice), u"Copyright(c)");
  // Family and full name stand in for each other, so both are empty only if the font gives
  // neither.
  const String family = either(font.FamilyName, font.FullName);
  const String weight = either(font.Weight, u"Regular");
  const String fullName = either(font.FullName, family);
  const String version = either(font.Version, u"4.6");
  const String names[] = {copyright, family, weight, kProductString, fullName, version, font.FontName};
  name->ClearNames();
  for (std::uint16_t id = 0; id < 7; ++id) {
    // Each name is stored twice, for Macintosh Roman and for Windows Unicode in US English
    // (0x0409), since readers differ in which record they look up.
    name->AddName(1, 0, names[id], id, 0);
    name->AddName(3, 1, names[id], id, 0x0409);
  }
}

void TOTFFont::CFFLigatures(const TCFFFont& font)
{
  const std::size_t glyphs = glyf->Glyphs.size();
  for (std::size_t g = 0; g < font.Charset.size() && g < glyphs; ++g) {
    const String& text = font.Charset[g].Ligature;
    if (text.empty()) continue;
    // Created at the first ligature, so a font without any gets no GSUB table.
    if (!GSUB) GSUB = NewTable<TOTFGSUBTable>();
    const std::vector<std::uint16_t> components = cmap->MapString(text);
    // Under the script of its first letter, which the layout looks the features up by.
    const std::uint32_t script = OTFScriptInfo(OTFScriptIndex(text[0])).Tag;
    GSUB->AddLigature(script, components, static_cast<std::uint16_t>(g));
    // With a usage bitmap set, the ligature and its components are marked too, or a subset would
    // lose glyphs the substitution names.
    if (FHasGlyphUsage) {
      for (std::uint16_t c : components) SetGlyphUsed(c, true);
      SetGlyphUsed(static_cast<int>(g), true);
    }
  }
}

namespace {

// A composite whose base has no outline becomes empty; one whose accent has
// none keeps its base only. The box is the union of its components' boxes.
void SettleComposite(TOTFGlyph& glyph, const std::vector<TOTFGlyph>& glyphs)
{
  const std::vector<std::uint16_t> components = glyph.GetComponents();
  // A component counts only if it exists, lies within the font and is a simple outline. A nested
  // composite is refused, so settled composites are never more than one level deep.
  const auto outline = [&](std::size_t i) {
    return i < components.size() && components[i] < glyphs.size() && !glyphs[components[i]].Empty &&
           !glyphs[components[i]].IsComposite();
  };
  const std::optional<std::int32_t> advance = glyph.Advance;
  if (!outline(0)) {
    glyph = TOTFGlyph();
    glyph.Advance = advance;
    return;
  }
  const TOTFGlyph& base = glyphs[components[0]];
  // The accent's offset: the second component record's arguments (flags, glyph, dx, dy).
  const auto argument = [&](std::size_t at) { return static_cast<std::int16_t>(glyph.Body[at] << 8 | glyph.Body[at + 1]); };
  // Must be read before the glyph is reset. Each record takes 8 bytes, so the second one's flags
  // are at 8, its glyph at 10, dx at 12 and dy at 14, big-endian: FF 9C reads as -100.
  const std::int16_t dx = outline(1) ? argument(12) : 0, dy = outline(1) ? argument(14) : 0;
  const bool withAccent = outline(1);
  const std::uint16_t baseId = components[0], accentId = withAccent ? components[1] : 0;
  glyph = TOTFGlyph();
  glyph.Advance = advance;
  glyph.AddComponent(baseId, 0, 0, !withAccent);
  glyph.xMin = base.xMin;
  glyph.yMin = base.yMin;
  glyph.xMax = base.xMax;
  glyph.yMax = base.yMax;
  if (withAccent) {
    glyph.AddComponent(accentId, dx, dy, true);
    const TOTFGlyph& accent = glyphs[accentId];
    // The accent's box is shifted by its offset first: base xMin 50, accent xMin 10 and dx 30 give
    // 40.
    glyph.xMin = std::min<std::int16_t>(glyph.xMin, Clamp16(accent.xMin + dx));
    glyph.yMin = std::min<std::int16_t>(glyph.yMin, Clamp16(accent.yMin + dy));
    glyph.xMax = std::max<std::int16_t>(glyph.xMax, Clamp16(accent.xMax + dx));
    glyph.yMax = std::max<std::int16_t>(glyph.yMax, Clamp16(accent.yMax + dy));
  }
  glyph.LeftSideBearing = glyph.xMin;
}

}  // namespace

void TOTFFont::LoadFromCFF(const TCFFFont& font)
{
  // Sampled before CreateCFFTables sets head; the later steps still need to know which kind of
  // font came in.
  const bool bare = !head;  // an OpenType font brings its metric tables
  const bool hadGSUB = GSUB != nullptr;
  if (bare) CreateCFFTables(font);
  SetTrueType(true);
  for (const char* tag : {"glyf", "loca", "hmtx", "CFF "}) DeleteTable(OTFTag(tag));
  // DeleteTable leaves the typed references alone. The other three are reassigned below, but CFF
  // has no successor and would dangle.
  CFF = nullptr;
  glyf = NewTable<TOTFGlyphTable>();
  loca = NewTable<TOTFLocaTable>();
  hmtx = NewTable<TOTFHMetricsTable>();
  if (!maxp) maxp = NewTable<TOTFMaxProfileTable>();

  const std::size_t count = font.CharStrings.size();
  glyf->Glyphs.resize(count);
  TCharStringBudget budget = font.Budget();
  std::size_t maxPoints = 0;
  for (std::size_t g = 0; g < count; ++g) {
    const std::size_t points = FromCharString(glyf->Glyphs[g], font.CharStrings[g], font.GlobalSubrs, font, font.Type2,
                                              font.LocalSubrsFor(static_cast<int>(g)), budget);
    maxPoints = std::max(maxPoints, points);
  }
  // A second pass, because a composite may name a glyph with a higher id, whose outline exists
  // only once the whole loop above has run.
  for (TOTFGlyph& glyph : glyf->Glyphs)
    if (glyph.IsComposite()) SettleComposite(glyph, glyf->Glyphs);

  maxp->version = 0x00010000;
  // Clears what a loaded profile held before the new values go in.
  std::fill(std::begin(maxp->Fields), std::end(maxp->Fields), 0);
  maxp->maxPoints() = static_cast<std::uint16_t>(maxPoints);
  // maxCompositePoints, maxCompositeContours, maxZones, maxStorage, maxFunctionDefs,
  // maxStackElements, maxComponentElements, maxComponentDepth.
  for (const auto& [field, value] : {std::pair{2, 256}, {3, 64}, {4, 2}, {6, 1}, {7, 1}, {9, 64}, {11, 2}, {12, 3}})
    maxp->Fields[field] = static_cast<std::uint16_t>(value);

  if (bare || !cmap) {
    if (!cmap) cmap = NewTable<TOTFCMAPTable>();
    CompleteCMap(CMapRanges(font));
  }
  if (bare) {
    CFFMetrics(font);
    CFFNames(font);
  }
  const double scale = UnitsPerEm() / 1000.0;
  hmtx->Metrics.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    const TOTFGlyph& glyph = glyf->Glyphs[g];
    // First choice is the font's width table, scaled from thousandths (600 at 2048 units per em
    // gives 1229), then the charstring's own advance, then the Type 2 default width. Last comes
    // the box width plus the left bearing: xMin 50, xMax 450 and bearing 50 give 450.
    std::int64_t advance = 0;
    if (g < font.Widths.size() && font.Widths[g] != 0)
      advance = std::lround(font.Widths[g] * scale);
    else if (glyph.Advance)
      advance = *glyph.Advance;
    else if (font.Type2 && font.DefaultWidthX != 0)
      advance = font.DefaultWidthX;
    else
      advance = std::int64_t{glyph.xMax} - glyph.xMin + glyph.LeftSideBearing;
    hmtx->Metrics[g] = {static_cast<std::uint16_t>(std::clamp<std::int64_t>(advance, 0, 0xFFFF)), glyph.LeftSideBearing};
  }
  // A GSUB table the font was loaded with is left as it is.
  if (!hadGSUB) CFFLigatures(font);
}

}  // namespace html
