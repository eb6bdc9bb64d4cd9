/*
 * Picks a font for the family and style a document asks for, records which characters and glyphs
 * it is used for, and writes its PDF objects at the end. The font list resolves a name to a
 * family, then reuses or creates a font whose dictionary is reserved at once and filled later. The
 * marks made in between decide the widths, the subset and the map back to text, so writing has to
 * follow all drawing. Embedding in turn comes before the font's name is written, since a subset
 * puts its tag in front of that name.
 */
#include "pdf/pdfFonts.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "Common/xUnicode.h"
#include "html/base/htChecksum.h"
#include "html/fonts/htOTFData.h"
#include "html/fonts/htStandardWidths.h"
#include "pdf/pdfDoc.h"

namespace pdf {

namespace {

// The tables a PDF viewer needs of an embedded TrueType font.
constexpr std::uint32_t kKeptTables[] = {
    html::OTFTag("head"), html::OTFTag("cvt "), html::OTFTag("fpgm"), html::OTFTag("prep"), html::OTFTag("hhea"),
    html::OTFTag("maxp"), html::OTFTag("hmtx"), html::OTFTag("cmap"), html::OTFTag("loca"), html::OTFTag("glyf")};

// The text a shaped glyph stands for is kept to this many units: a cluster
// can be a whole run of marks.
constexpr std::size_t kMaxGlyphText = 32;

// PDF gives glyph metrics in thousandths of the em. The division drops the fraction toward zero:
// in an em of 2048, 1229 units give 600 and -434 give -211. An em of zero gives 0.
int ToThousandths(int value, int unitsPerEm)
{
  return unitsPerEm ? value * 1000 / unitsPerEm : 0;
}

// The twelve standard fonts by family (rows) and style (regular, bold, italic, bold italic).
constexpr const char* kStandardNames[3][4] = {
    {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
    {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
    {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}};

// Bold adds one and italic two, so bold italic is 1 + 2 = 3, the last column of kStandardNames.
// Other style bits do not count.
int StyleColumn(int style)
{
  return ((style & pfsBold) ? 1 : 0) + ((style & pfsItalic) ? 2 : 0);
}

// The widths of the Times and Helvetica fonts, by PDF name, codes 32 to 255,
// from the font library's resource PDFSTANDARDWIDTHS.
const html::TWidthTable& StandardWidths()
{
  // The 224 is the number of codes from 32 to 255. The table is read at the first call and kept
  // for the process.
  static const html::TWidthTable table = html::ReadWidthTable(u"PDFSTANDARDWIDTHS", 224);
  return table;
}

// Fonts are looked up as the family list is sorted: ASCII case-insensitively.
bool LessText(const String& a, const String& b)
{
  // The sort and the binary search of the family list must share this order. Names that differ in
  // ASCII case alone are not less than each other either way, so the search takes them as equal.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    return qvx::AsciiLowerChar(x) < qvx::AsciiLowerChar(y);
  });
}

bool StartsWithText(const String& text, StringView prefix)
{
  return text.size() >= prefix.size() && qvx::SameTextAscii(StringView(text).substr(0, prefix.size()), prefix);
}

// Which face of a TrueType collection a family is, for the collections whose
// faces carry different families; the names are in lower case, as the
// requested family is compared ("ＭＳ Ｐゴシック" finds "ｍｓ ｐゴシック").
int CollectionFaceOf(const String& family)
{
  static const std::pair<const char16_t*, int> faces[] = {{u"batang", 0},
                                                          {u"\uBC14\uD0D5", 0},
                                                          {u"batangche", 1},
                                                          {u"\uBC14\uD0D5\uCCB4", 1},
                                                          {u"gungsuh", 2},
                                                          {u"\uAD81\uC11C", 2},
                                                          {u"gungsuhche", 3},
                                                          {u"\uAD81\uC11C\uCCB4", 3},
                                                          {u"cambria", 0},
                                                          {u"cambria math", 1},
                                                          {u"gulim", 0},
                                                          {u"\uAD74\uB9BC", 0},
                                                          {u"gulimche", 1},
                                                          {u"\uAD74\uB9BC\uCCB4", 1},
                                                          {u"dotum", 2},
                                                          {u"\uB3CB\uC6C0", 2},
                                                          {u"dotumche", 3},
                                                          {u"\uB3CB\uC6C0\uCCB4", 3},
                                                          {u"mingliu", 0},
                                                          {u"\u7D30\u660E\u9AD4", 0},
                                                          {u"pmingliu", 1},
                                                          {u"\u65B0\u7D30\u660E\u9AD4", 1},
                                                          {u"mingliu_hkscs", 2},
                                                          {u"\u7D30\u660E\u9AD4_hkscs", 2},
                                                          {u"mingliu-extb", 0},
                                                          {u"\u7D30\u660E\u9AD4-extb", 0},
                                                          {u"pmingliu-extb", 1},
                                                          {u"\u65B0\u7D30\u660E\u9AD4-extb", 1},
                                                          {u"mingliu_hkscs-extb", 2},
                                                          {u"\u7D30\u660E\u9AD4-extb_hkscs", 2},
                                                          {u"ms gothic", 0},
                                                          {u"\uFF4D\uFF53 \u30B4\u30B7\u30C3\u30AF", 0},
                                                          {u"ms pgothic", 1},
                                                          {u"\uFF4D\uFF53 \uFF50\u30B4\u30B7\u30C3\u30AF", 1},
                                                          {u"ms ui gothic", 2},
                                                          {u"ms mincho", 0},
                                                          {u"\uFF4D\uFF53 \u660E\u671D", 0},
                                                          {u"ms pmincho", 1},
                                                          {u"\uFF4D\uFF53 \uFF50\u660E\u671D", 1},
                                                          {u"simsun", 0},
                                                          {u"\u5B8B\u4F53", 0},
                                                          {u"nsimsun", 1},
                                                          {u"\u65B0\u5B8B\u4F53", 1}};
  String lower = family;
  // ICU's folding also reaches full-width letters, U+FF2D to U+FF4D for one, which an ASCII
  // folding would leave as they are and so miss the table's rows.
  for (char16_t& c : lower) c = static_cast<char16_t>(u_tolower(c));
  // Names are compared whole, so "gulimche" does not stop at the row of "gulim" and the order of
  // the rows does not matter. A family without a row gets the first face.
  for (const auto& [name, face] : faces)
    if (lower == name) return face;
  return 0;
}

// The face the source chose of a collection, else the family's face of a
// collection whose faces carry different families.
int FaceOfFamily(const TPdfFontFile& file, const String& family)
{
  // A negative Face means that the source made no choice; 0 is a choice like any other and keeps
  // the name table from being asked.
  return file.Face >= 0 ? file.Face : CollectionFaceOf(family);
}

// Characters past U+FFFF, which the WinAnsi and UTF-16 forms name by two units.
bool IsWide(char32_t c)
{
  return c > 0xFFFF;
}

// One unit up to U+FFFF and a surrogate pair above it: U+1F600 becomes D83D DE00.
String CodePointText(char32_t c)
{
  const auto point = static_cast<UChar32>(c);
  return U_IS_BMP(point) ? String(1, static_cast<char16_t>(point)) : String{U16_LEAD(point), U16_TRAIL(point)};
}

}  // namespace

// Spaces and control characters are simply left out: "Times New Roman" becomes "TimesNewRoman".
// When bytes past 126 are dropped, a checksum of the family name is appended, or two families
// named wholly in Chinese characters would both end up with an empty name.
std::string PdfFamilyName(const String& family)
{
  const std::string bytes = qvx::StringToUtf8(family);
  std::string name;
  bool dropped = false;
  for (char ch : bytes) {
    // Plain char may be signed; without the cast a UTF-8 byte past 127 could be negative, fail
    // both tests and vanish without setting dropped.
    const auto c = static_cast<unsigned char>(ch);
    if (c > 32 && c <= 126)
      name += ch;
    else if (c > 126)
      dropped = true;
  }
  if (dropped) {
    // Eight hex digits and the closing zero.
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08X", html::StrCRC32(family.c_str()));
    name += hash;
  }
  return name;
}

// Six letters from A to P, one for each half of the first three digest bytes, high half first: a
// digest that starts with 0x3F gives "DP". The same input gives the same tag.
std::string SubsetTag(const TBytes& subset)
{
  const TBytes digest = html::MD5Bytes(subset);
  std::string tag(6, 'A');
  for (std::size_t i = 0; i < tag.size(); ++i)
    tag[i] = static_cast<char>('A' + ((digest[i / 2] >> (i % 2 ? 0 : 4)) & 0x0F));
  return tag;
}

// ---- font files

void TPdfFontFiles::AddFile(const String& family, bool bold, bool italic, const std::string& path)
{
  // The style bits are part of the key, so a family has up to four files here; adding the same
  // family and style again replaces the path.
  FFiles[{family, (bold ? pfsBold : 0) | (italic ? pfsItalic : 0)}] = path;
}

// Repeats are found by looking at the last name alone. That relies on FFiles holding the styles of
// one family next to each other; otherwise a family would be listed more than once.
std::vector<String> TPdfFontFiles::FamilyNames() const
{
  std::vector<String> names;
  for (const auto& [key, path] : FFiles)
    if (names.empty() || names.back() != key.first) names.push_back(key.first);
  return names;
}

// A style without a file of its own falls back to the family's regular one. When that is missing
// too, Bytes stays unset. A file that is listed but cannot be read gives Bytes that are set and
// empty, which fails later, at parsing.
TPdfFontFile TPdfFontFiles::FontFile(const String& family, bool bold, bool italic) const
{
  auto it = FFiles.find({family, (bold ? pfsBold : 0) | (italic ? pfsItalic : 0)});
  if (it == FFiles.end()) it = FFiles.find({family, 0});
  TPdfFontFile file;
  if (it != FFiles.end()) file.Bytes = ReadFontFileBytes(it->second);
  return file;
}

// ---- fonts

int TPdfFont::GetAnsiCharWidth(unsigned char code)
{
  // The font made by TPdfFontTrueType::Unicode points WinAnsi at its TrueType font and so answers
  // with that font's widths. Without such a link the width is 0.
  return WinAnsi ? WinAnsi->GetAnsiCharWidth(code) : 0;
}

TPdfFontType1::TPdfFontType1(TPdfStandardFamily family, int style)
    : BaseFont(kStandardNames[family][StyleColumn(style)])
{
  if (family == psfCourier) {
    // Courier is monospaced: one width serves all codes, and the width table is not asked.
    FWidths.fill(600);
    Ascent = 833;
    Descent = -300;
    return;
  }
  Ascent = family == psfHelvetica ? 905 : 891;
  Descent = family == psfHelvetica ? -212 : -216;
  const auto& table = StandardWidths();
  // FWidths needs room for the whole row, since the copy goes by the row's length. Its first entry
  // is the width of code 32.
  if (const auto row = table.find(BaseFont); row != table.end()) std::copy(row->second.begin(), row->second.end(), FWidths.begin());
}

int TPdfFontType1::GetAnsiCharWidth(unsigned char code)
{
  // Entry 0 belongs to code 32, so 'A', code 65, is entry 33. Codes below 32 take the width of the
  // space, which also keeps the index from going negative.
  return FWidths[code < 32 ? 0 : code - 32];
}

// ---- TrueType fonts

TPdfFontTrueType::TPdfFontTrueType(TPdfDocument& doc, const String& family, int style,
                                   std::shared_ptr<const TPdfFontProgram> program)
    : Family(family), Style(style), FallbackFamily(family), FDoc(doc), FProgram(std::move(program)),
      FFile(FProgram->Bytes()), FOTF(FProgram->Font())
{
  WinAnsi = this;
  if (FOTF.cmap) {
    for (int i = 0; i < FOTF.cmap->Count(); ++i) {
      const auto* sub = FOTF.cmap->GetSubTable(i);
      // Unicode (0,x) and (3,1) share one subtable in most fonts; symbol (3,0) only when nothing else.
      if (sub->format != 4) continue;
      const bool unicode = sub->platformID == 0 || (sub->platformID == 3 && sub->encodingID == 1);
      // A symbol subtable is held for the time being while the loop goes on; a Unicode one found
      // later replaces it and ends the search.
      if (unicode || (!FCmap && sub->platformID == 3 && sub->encodingID == 0)) FCmap = sub;
      if (unicode) break;
    }
    // A loop of its own, because the one above stops at its first Unicode subtable and format 4
    // does not reach past U+FFFF. Of several fitting subtables the last one stays.
    for (int i = 0; i < FOTF.cmap->Count(); ++i) {
      const auto* sub = FOTF.cmap->GetSubTable(i);
      if (sub->format == 12 && (sub->platformID == 0 || (sub->platformID == 3 && sub->encodingID == 10)))
        FCmapWide = sub;
    }
  }
  if (FOTF.head && FOTF.head->unitsPerEm) FUnitsPerEm = FOTF.head->unitsPerEm;
  // A font with both tables counts as TrueType. The directory record is asked because the shared
  // program leaves glyf unparsed. The flag decides the font's subtype, the kind of font file
  // written and whether a subset is cut.
  FCFF = FOTF.TableRec(html::OTFTag("CFF ")) && !FOTF.TableRec(html::OTFTag("glyf"));
  FBaseFont = PdfFamilyName(family);
  // The comma form is PDF's way to name a style of a TrueType font that is not embedded. Both bits
  // are tested first, or bold italic would end as bold.
  if ((style & pfsBold) && (style & pfsItalic))
    FBaseFont += ",BoldItalic";
  else if (style & pfsBold)
    FBaseFont += ",Bold";
  else if (style & pfsItalic)
    FBaseFont += ",Italic";
}

// Glyph 0 is .notdef, so 0 means that the font lacks the character. It is also the answer when the
// font has no subtable for that range.
std::uint16_t TPdfFontTrueType::GlyphOf(char32_t c) const
{
  const html::TCMAPFormatTable* cmap = IsWide(c) ? FCmapWide : FCmap;
  return cmap ? cmap->GlyphIndex(c) : 0;
}

bool TPdfFontTrueType::HasCharacter(char32_t c) const
{
  // Below the size of FCovered an answer is looked up once and kept. FCoverageKnown tells a
  // character not asked for yet from one the font lacks, as both read false in FCovered.
  // Characters past the arrays are looked up each time.
  if (c >= FCovered.size()) return GlyphOf(c) != 0;
  if (!FCoverageKnown[c]) {
    FCovered[c] = GlyphOf(c) != 0;
    FCoverageKnown[c] = true;
  }
  return FCovered[c];
}

bool TPdfFontTrueType::CoversAll(StringView text) const
{
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // U16_NEXT moves i on by one unit, or by two for a surrogate pair, which is why the loop head
    // has no step. An empty text counts as covered.
    U16_NEXT(text.data(), i, length, c);
    if (!HasCharacter(static_cast<char32_t>(c))) return false;
  }
  return true;
}

int TPdfFontTrueType::GlyphWidth(std::uint16_t glyph) const
{
  return ToThousandths(FOTF.GlyphAdvance(glyph), FUnitsPerEm);
}

std::uint16_t TPdfFontTrueType::FindOrAddUsedWideChar(char32_t c)
{
  const auto it = FUsed.find(c);
  if (it != FUsed.end()) return it->second.Glyph;
  const std::uint16_t glyph = GlyphOf(c);
  // A character the font lacks is recorded too, with glyph 0 and width 0. WriteUnicodeVariant
  // tells from such an entry that .notdef needs a width.
  FUsed[c] = {glyph, static_cast<std::uint16_t>(glyph ? GlyphWidth(glyph) : 0)};
  return glyph;
}

void TPdfFontTrueType::MarkGlyphUsed(std::uint16_t glyph, StringView text)
{
  // The first mark of a glyph decides its text; later marks with other text change nothing, so one
  // glyph does not collect several texts here.
  if (!FMarkedGlyphs.insert(glyph).second) return;
  // The way back from glyph to character, where 0 means none. An "fi" ligature may come back as
  // U+FB01; its text "fi" differs from that character, so the glyph is kept with the two letters,
  // and these are what copying from the PDF yields.
  std::uint32_t c = FCmap ? FCmap->CharCode(glyph) : 0;
  if (c == 0 && FCmapWide) c = FCmapWide->CharCode(glyph);
  // A glyph that shows its own character is kept under it; one that stands
  // for other text (a contextual form the cmap maps from a presentation form,
  // a ligature) is kept with that text.
  if (c != 0 && GlyphOf(c) == glyph && (text.empty() || text == CodePointText(c)))
    FindOrAddUsedWideChar(c);
  else
    FUsedWithoutChar.emplace(glyph, String(text.substr(0, kMaxGlyphText)));
}

const TPdfShaper& TPdfFontTrueType::Shaper()
{
  // Made at the first request. It gets the same bytes and face index as the parsed font, so the
  // glyph ids it gives are the ones MarkGlyphUsed and the width lookup expect.
  if (!FShaper) FShaper = std::make_unique<TPdfShaper>(FFile, FProgram->Face());
  return *FShaper;
}

int TPdfFontTrueType::GetWideCharWidth(char16_t c)
{
  const int ansi = WinAnsiByte(c);
  // Asking for a width has a side effect: a character outside WinAnsi is recorded as used and so
  // enters the subset and the Unicode variant. Characters inside WinAnsi are tracked in FAnsiUsed
  // instead.
  if (ansi < 0) FindOrAddUsedWideChar(c);
  const std::uint16_t glyph = GlyphOf(c);
  // A character without a glyph is measured as wide as the space.
  return glyph ? GlyphWidth(glyph) : GlyphWidth(GlyphOf(u' '));
}

TPdfFont* TPdfFontTrueType::Unicode()
{
  // Made once and then returned again. Its dictionary is just begun here; WriteUnicodeVariant adds
  // the name, the descendant font and the text map, hence SaveAtTheEnd. That the variant exists is
  // enough to make WriteFontData embed the font.
  if (FUnicode) return FUnicode;
  auto* data = FDoc.Xref().Add(std::make_unique<TPdfDictionary>(&FDoc.Xref()));
  data->SaveAtTheEnd = true;
  data->AddName("Type", "Font");
  data->AddName("Subtype", "Type0");
  // With Identity-H the two bytes of a code are the CID itself, and the CIDs here are the font's
  // own glyph ids.
  data->AddName("Encoding", "Identity-H");
  auto font = std::make_unique<TPdfFont>();
  font->WinAnsi = this;
  FUnicode = FDoc.Fonts().Register(std::move(font), data);
  return FUnicode;
}

std::shared_ptr<const TFontBytes> TPdfFontTrueType::WholeFace() const
{
  // A file of one font comes back as the same shared bytes, without a copy; a face of a collection
  // is built anew at each call.
  return FaceOfCollection(FFile, FProgram->Face());
}

TPdfFontTrueType::TSubset TPdfFontTrueType::Subset() const
{
  // The face is loaded afresh because cutting changes its tables, while the parsed program is
  // shared with other documents and must stay as it is.
  html::TOTFFont subset;
  subset.RawKerning = true;
  subset.KeepCFF = true;
  subset.GlyphsOnDemand = true;  // only the kept glyphs' outlines are read
  subset.KeepDates = true;        // the same subset twice gives the same bytes
  subset.OnlyTables = kKeptTables;
  subset.LoadFromBytes(*FFile, FProgram->Face());
  // Without glyf outlines there is nothing to cut: the whole face is returned. The empty list of
  // former ids tells WriteCIDToGIDMap that the glyphs kept their numbers.
  if (!subset.glyf) {
    const std::shared_ptr<const TFontBytes> whole = WholeFace();
    const TBytes bytes(whole->data(), whole->data() + whole->size());
    return {bytes, SubsetTag(bytes), {}};
  }
  auto& glyphs = subset.glyf->Glyphs;
  auto keep = [&](std::uint16_t glyph) {
    // An id past the end of the glyph table is passed over, so a wrong id from a cmap or a caller
    // does not write outside it.
    if (glyph < glyphs.size()) glyphs[glyph].Used = true;
  };
  // A font's glyph 0 has to be .notdef, so it stays even when nothing drew it.
  keep(0);
  for (const auto& [c, used] : FUsed) keep(used.Glyph);
  for (const auto& [glyph, text] : FUsedWithoutChar) keep(glyph);
  for (int code = 32; code < 256; ++code)
    if (FAnsiUsed[code]) keep(GlyphOf(WinAnsiChar(code)));
  // The kept characters, mapped anew so the cut font's cmap names only them.
  std::map<char32_t, std::uint16_t> kept;
  // Characters without a glyph stay out, so the new cmap does not list them. Glyphs from
  // FUsedWithoutChar are kept above but get no entry here, as they are reached by CID and not by
  // character.
  for (const auto& [c, used] : FUsed)
    if (used.Glyph) kept[c] = used.Glyph;
  for (int code = 32; code < 256; ++code) {
    if (!FAnsiUsed[code]) continue;
    // A character may already be in kept from the loop above; both loops take its glyph from
    // GlyphOf, so the second entry changes nothing.
    if (const std::uint16_t glyph = GlyphOf(WinAnsiChar(code))) kept[WinAnsiChar(code)] = glyph;
  }
  // The cut font holds the kept glyphs (components with them) numbered anew:
  // a CJK font's would otherwise keep an empty slot and metrics for each of
  // its tens of thousands of glyphs, some 300 KB for a few characters.
  std::vector<std::uint16_t> formerIds = subset.KeepOnlyUsedGlyphs();
  // formerIds is indexed by the new id and holds the old one; this is the way back. With formerIds
  // {0, 36, 1200}, old glyph 36 becomes 1 and 1200 becomes 2.
  std::map<std::uint16_t, std::uint16_t> newIds;
  for (std::size_t i = 0; i < formerIds.size(); ++i) newIds[formerIds[i]] = static_cast<std::uint16_t>(i);
  // The cut font follows from its font (name and size) and what it keeps: the
  // tag is drawn from these few bytes, not from the cut font.
  TBytes keptKey(FBaseFont.begin(), FBaseFont.end());
  // Appends the value high byte first in a fixed number of bytes, so that neighbouring values
  // cannot run together: 0x1F600 in four bytes is 00 01 F6 00.
  const auto addKey = [&keptKey](std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) keptKey.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  addKey(static_cast<std::uint32_t>(FFile->size()), 4);
  for (const std::uint16_t glyph : formerIds) addKey(glyph, 2);
  // The map yields its characters in ascending order, so the key does not depend on the order in
  // which they were drawn.
  for (const auto& [c, glyph] : kept) {
    addKey(c, 4);
    addKey(glyph, 2);
  }
  if (subset.cmap) {
    // The old subtables name the former glyph ids and have to go before new ones are added.
    subset.cmap->ClearSubtables();
    auto* format4 =
        static_cast<html::TCMAPFormat4Table*>(subset.cmap->Add(std::make_unique<html::TCMAPFormat4Table>()));
    format4->platformID = 3;
    format4->encodingID = 1;
    // Format 4 wants its segments in ascending order, which the map provides, and the closing
    // segment after them. A glyph id that keep passed over is not in newIds, and the lookup then
    // gives 0, .notdef.
    for (const auto& [c, glyph] : kept)
      if (!IsWide(c)) format4->AddRange(c, c, newIds[glyph]);
    format4->AddEndSegment();
    format4->Finish();
    // The last key of the map is the largest character, so it alone tells whether there is one
    // past U+FFFF.
    if (!kept.empty() && IsWide(kept.rbegin()->first)) {
      auto* format12 =
          static_cast<html::TCMAPFormat12Table*>(subset.cmap->Add(std::make_unique<html::TCMAPFormat12Table>()));
      format12->platformID = 3;
      format12->encodingID = 10;
      // All kept characters go in, those up to U+FFFF as well, because a reader that picks this
      // subtable need not look into the other one.
      for (const auto& [c, glyph] : kept) format12->AddRange(c, c, newIds[glyph]);
      format12->Finish();
    }
  }
  subset.UpdateTables();
  // The former ids go along with the bytes: the caller needs them to map CIDs, which stay the old
  // ids, to the new glyphs.
  return {subset.SaveToBytes(), SubsetTag(keptKey), std::move(formerIds)};
}

// Needs FDescriptor in place and has to run before FBaseFont is written anywhere. It must not run
// twice, as each cut puts another tag in front of the name.
void TPdfFontTrueType::Embed()
{
  TPdfStream* stream = FDoc.NewStream();
  if (FCFF) {
    // Kept whole: our subsetter cuts glyf outlines only. OpenType font files
    // came with PDF 1.6, which the catalog says when the header is older.
    const std::shared_ptr<const TFontBytes> whole = WholeFace();
    stream->Writer().AddBytes(whole->data(), whole->size());
    stream->Attributes().AddName("Subtype", "OpenType");
    FDescriptor->AddItem("FontFile3", stream);
    if (FDoc.FileFormat < pdf16) FDoc.Catalog().AddName("Version", "1.6");
    return;
  }
  TBytes data;
  // The whole face keeps its glyph ids and its name: no tag is added and FEmbeddedGlyphs stays
  // empty.
  if (FDoc.EmbeddedWholeTTF) {
    const std::shared_ptr<const TFontBytes> whole = WholeFace();
    data.assign(whole->data(), whole->data() + whole->size());
  } else {
    TSubset subset = Subset();
    data = std::move(subset.Data);
    // Gives names such as "DPAKCB+Arial,Bold". Subset has used the untagged name for its key by
    // now, so the tag does not feed into itself.
    FBaseFont = subset.Tag + "+" + FBaseFont;
    FEmbeddedGlyphs = std::move(subset.FormerIds);
  }
  stream->Writer().AddBytes(data.data(), data.size());
  // Length1 is the length of the font program itself, before any filter of the stream.
  stream->Attributes().AddNumber("Length1", static_cast<std::int32_t>(data.size()));
  FDescriptor->AddItem("FontFile2", stream);
}

void TPdfFontTrueType::WriteFontData()
{
  auto& xref = FDoc.Xref();
  Data->AddName("Type", "Font");
  Data->AddName("Subtype", FCFF ? "Type1" : "TrueType");
  Data->AddName("Encoding", "WinAnsiEncoding");
  FDescriptor = xref.Add(std::make_unique<TPdfDictionary>(&xref));
  FDescriptor->SaveAtTheEnd = true;
  FDescriptor->AddName("Type", "FontDescriptor");
  const int ascent = FOTF.hhea ? ToThousandths(FOTF.hhea->ascender, FUnitsPerEm) : 0;
  const int descent = FOTF.hhea ? ToThousandths(FOTF.hhea->descender, FUnitsPerEm) : 0;
  FDescriptor->AddNumber("Ascent", ascent);
  FDescriptor->AddNumber("Descent", descent);
  FDescriptor->AddNumber("CapHeight", 666);
  // The angle is a 16.16 fixed-point number, so 65536 is one degree; the fraction is dropped, and
  // -819200, which is -12.5 degrees, is written as -12.
  FDescriptor->AddNumber("ItalicAngle", FOTF.post ? FOTF.post->italicAngle / 65536 : 0);
  FDescriptor->AddNumber("StemV", 87);
  FDescriptor->AddNumber("Flags", 32);
  if (FOTF.head)
    FDescriptor->AddItem(
        "FontBBox", TPdfArray::OfIntegers(
                        {ToThousandths(FOTF.head->xMin, FUnitsPerEm), ToThousandths(FOTF.head->yMin, FUnitsPerEm),
                         ToThousandths(FOTF.head->xMax, FUnitsPerEm), ToThousandths(FOTF.head->yMax, FUnitsPerEm)}));
  Data->AddItem("FontDescriptor", FDescriptor);

  int first = -1, last = -1;
  for (int code = 32; code < 256; ++code)
    if (FAnsiUsed[code]) {
      if (first < 0) first = code;
      last = code;
    }
  // The widths run without gaps from the first used code to the last, with 0 for the unused ones
  // between: with just A and C used, FirstChar is 65, LastChar 67 and the entry for B is 0. With
  // no code used, all three entries are left out.
  if (first >= 0) {
    Data->AddNumber("FirstChar", first);
    Data->AddNumber("LastChar", last);
    TPdfWrite widths;
    widths.Add('[');
    for (int code = first; code <= last; ++code) {
      int width = 0;
      // The width lookup may record a character as used, which still counts because the subset is
      // cut further down.
      if (FAnsiUsed[code]) width = GetWideCharWidth(WinAnsiChar(code));
      widths.AddWithSpace(std::int64_t{width});
    }
    widths.Add(']');
    Data->AddItem("Widths", std::make_unique<TPdfRawText>(widths.ToPDFString()));
  }
  const bool ignored =
      std::find(FDoc.EmbeddedTTFIgnore.begin(), FDoc.EmbeddedTTFIgnore.end(), Family) != FDoc.EmbeddedTTFIgnore.end();
  // The Unicode variant's codes are this file's glyph ids, which only this
  // file can show: it is embedded whatever the options say. The descriptor is
  // shared, so the simple font then uses the embedded file too. A document
  // with a never-embed list names only the faces on it; any other face is one
  // a reader's viewer cannot be expected to have, so it is embedded even with
  // embedding off.
  const bool embedAllOthers = FDoc.EmbeddedTTF || !FDoc.EmbeddedTTFIgnore.empty();
  // With embedding off and a list that names just Arial, Arial stays out and Georgia is embedded;
  // with embedding off and an empty list, neither is. PDF/A and a Unicode variant outweigh both
  // settings.
  if (FDoc.PDFA() != pdfaNone || FUnicode || (embedAllOthers && !ignored)) Embed();
  // Embed may have put the subset tag in front of the name, and the descriptor, this dictionary
  // and the Unicode variant have to carry the same one.
  FDescriptor->AddName("FontName", FBaseFont);
  Data->AddName("BaseFont", FBaseFont);
  if (FUnicode) WriteUnicodeVariant();
}

void TPdfFontTrueType::WriteUnicodeVariant()
{
  auto& xref = FDoc.Xref();
  // The dictionary that Unicode() registered is completed here. Embed has run before, so the name
  // is final and FEmbeddedGlyphs tells whether the glyphs were renumbered.
  TPdfDictionary& type0 = *FUnicode->Data;
  type0.AddName("BaseFont", FBaseFont);
  auto* cid = xref.Add(std::make_unique<TPdfDictionary>(&xref));
  cid->AddName("Type", "Font");
  // The glyph ids are the CIDs: for a CFF font without CID keys they index its charstrings.
  cid->AddName("Subtype", FCFF ? "CIDFontType0" : "CIDFontType2");
  cid->AddName("BaseFont", FBaseFont);
  // A CFF font is embedded whole, and its CIDs reach the glyphs without a map.
  if (!FCFF) WriteCIDToGIDMap(*cid);
  auto info = std::make_unique<TPdfDictionary>();
  info->AddNumber("Supplement", 0);
  info->AddItem("Ordering", std::make_unique<TPdfText>("Identity"));
  info->AddItem("Registry", std::make_unique<TPdfText>("Adobe"));
  cid->AddItem("CIDSystemInfo", std::move(info));
  // The default for glyphs that W does not list is the width of the space.
  cid->AddNumber("DW", GlyphWidth(GlyphOf(u' ')));
  TPdfWrite w;
  w.Add('[');
  // A character the font lacks shows the .notdef glyph: its width is the font program's.
  bool notdef = false;
  // Each entry is a glyph id and its width in brackets: glyph 36 of width 667 is written as
  // 36[667].
  for (const auto& [c, used] : FUsed)
    if (used.Glyph)
      w.Add(std::int64_t{used.Glyph}).Add('[').Add(std::int64_t{used.Width}).Add(']');
    else
      notdef = true;
  // However many characters are missing, glyph 0 is written once, and not here when it was marked
  // as a glyph itself, as the next loop then writes it.
  if (notdef && !FUsedWithoutChar.contains(0)) w.Add(std::int64_t{0}).Add('[').Add(std::int64_t{GlyphWidth(0)}).Add(']');
  for (const auto& [glyph, text] : FUsedWithoutChar)
    w.Add(std::int64_t{glyph}).Add('[').Add(std::int64_t{GlyphWidth(glyph)}).Add(']');
  w.Add(']');
  cid->AddItem("W", std::make_unique<TPdfRawText>(w.ToPDFString()));
  cid->AddItem("FontDescriptor", FDescriptor);
  auto descendants = std::make_unique<TPdfArray>(&xref);
  descendants->AddItem(cid);
  type0.AddItem("DescendantFonts", std::move(descendants));
  WriteToUnicode(type0);
}

// The CIDs are this font's glyph ids. A cut font numbered anew maps each to
// its glyph there (two bytes a CID, the ones it lacks to .notdef); a font
// embedded with its ids maps them to themselves, which PDF/A says outright.
void TPdfFontTrueType::WriteCIDToGIDMap(TPdfDictionary& cid) const
{
  if (FEmbeddedGlyphs.empty()) {
    if (FDoc.PDFA() != pdfaNone) cid.AddName("CIDToGIDMap", "Identity");
    return;
  }
  // Two bytes for each id up to the largest one kept. With former ids {0, 36, 1200} the map has
  // 2402 bytes, and glyph 1200, now number 2, puts 00 02 at 2400.
  TBytes map(2 * (std::size_t{*std::max_element(FEmbeddedGlyphs.begin(), FEmbeddedGlyphs.end())} + 1), 0);
  for (std::size_t glyph = 0; glyph < FEmbeddedGlyphs.size(); ++glyph) {
    map[2 * FEmbeddedGlyphs[glyph]] = static_cast<std::uint8_t>(glyph >> 8);
    map[2 * FEmbeddedGlyphs[glyph] + 1] = static_cast<std::uint8_t>(glyph);
  }
  TPdfStream* stream = FDoc.NewStream();
  stream->BestSpeed = true;  // two bytes for each glyph of the font, nearly all zero
  stream->Writer().AddBytes(map.data(), map.size());
  cid.AddItem("CIDToGIDMap", stream);
}

void TPdfFontTrueType::WriteToUnicode(TPdfDictionary& type0)
{
  // Each glyph's text as UTF-16: its character, or the characters a shaped
  // glyph stands for.
  std::vector<std::pair<std::uint16_t, String>> entries;
  for (const auto& [c, used] : FUsed)
    if (used.Glyph) {
      entries.emplace_back(used.Glyph, CodePointText(c));
    }
  // A glyph marked without text gets no entry, so a viewer has no text for it.
  for (const auto& [glyph, text] : FUsedWithoutChar)
    if (!text.empty()) entries.emplace_back(glyph, text);
  TPdfStream* stream = FDoc.NewStream();
  TPdfWrite& w = stream->Writer();
  // The resource name differs from font to font within the document and so gives each map a name
  // of its own.
  const std::string& name = FUnicode->ResourceName;
  w.Add("/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<\n/Registry (")
      .Add(name)
      .Add("+0)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName/")
      .Add(name)
      .Add("+0 def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
  // A bfchar block may hold no more than 100 entries, so the list is split: 250 entries make
  // blocks of 99, 99 and 52. Each block states its own count first.
  for (std::size_t start = 0; start < entries.size(); start += 99) {
    const std::size_t end = std::min(entries.size(), start + 99);
    w.Add(static_cast<std::int64_t>(end - start)).Add(" beginbfchar\n");
    for (std::size_t i = start; i < end; ++i) {
      // Glyph 36 for "A" becomes <0024> <0041>; a ligature lists the units of its text one after
      // the other, <00660069> for "fi".
      w.Add('<').AddHex4(entries[i].first).Add("> <");
      for (const char16_t unit : entries[i].second) w.AddHex4(unit);
      w.Add(">\n");
    }
    w.Add("endbfchar\n");
  }
  w.Add("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");
  type0.AddItem("ToUnicode", stream);
}

// ---- font list

TPdfFontList::TPdfFontList(TPdfDocument& doc) : FDoc(doc), FFamilies(doc.FontSource().FamilyNames())
{
  // The source's order is kept aside before sorting, as the search for a name with "Unicode" in it
  // takes the first one in that order.
  const std::vector<String> inListOrder = FFamilies;
  // FindFamily searches by halves, so the sort has to come before its first call below.
  std::sort(FFamilies.begin(), FFamilies.end(), LessText);
  for (const String& name : {String(u"Arial Unicode MS"), String(u"Lucida Sans Unicode")})
    if (!FindFamily(name).empty()) {
      FFallBackFamily = FindFamily(name);
      return;
    }
  // This comparison does respect case. When no name fits, FFallBackFamily stays empty, and Choose
  // passes over it.
  for (const String& name : inListOrder)
    if (name.find(u"Unicode") != String::npos) {
      FFallBackFamily = name;
      return;
    }
}

const String& TPdfFontList::FindFamily(const String& name)
{
  static const String none;
  const auto it = std::lower_bound(FFamilies.begin(), FFamilies.end(), name, LessText);
  // lower_bound gives the first name not below the one asked for, which may be a different name,
  // hence the second test. The result is the list's own spelling; the static empty string lets
  // "not found" be returned by reference too.
  return it != FFamilies.end() && qvx::SameTextAscii(*it, name) ? *it : none;
}

TPdfFont* TPdfFontList::Choose(const String& name, int style, bool fixedWidth)
{
  // Where standard fonts replace the common families, these names never reach the font source. A
  // name outside the table goes on to the search below.
  if (FDoc.StandardFontsReplace()) {
    const std::pair<const char16_t*, TPdfStandardFamily> standard[] = {
        {u"Times", psfTimes},     {u"Times New Roman", psfTimes}, {u"Helvetica", psfHelvetica},
        {u"Arial", psfHelvetica}, {u"Courier", psfCourier},       {u"Courier New", psfCourier}};
    for (const auto& [family, id] : standard)
      if (qvx::SameTextAscii(name, family)) return Standard(id, style);
  }
  // The last name and the family found for it are remembered, so a repeated request skips the
  // search. The style is not part of this, as it does not affect which family is chosen.
  if (name != FLastRequest) {
    String family = FindFamily(name);
    if (family.empty()) {
      // A name layout measured with a substitute gets that substitute here too.
      const String resolved = FDoc.FontSource().ResolveFamily(name);
      family = FindFamily(resolved);
      // The source may resolve to a family that is not in its own list; that name is then taken as
      // it stands, and FindOrCreate asks the source for the file.
      if (family.empty()) family = resolved;
    }
    if (family.empty()) {
      // Substitutes, in order; the first the source has wins.
      std::vector<String> substitutes;
      if (fixedWidth) substitutes.push_back(u"Courier New");
      if (StartsWithText(name, u"TIMES")) substitutes.push_back(u"Times New Roman");
      if (StartsWithText(name, u"HELVETICA")) substitutes.push_back(u"Arial");
      if (StartsWithText(name, u"COURIER")) substitutes.push_back(u"Courier New");
      substitutes.push_back(FFallBackFamily);
      substitutes.push_back(u"Arial");
      // Each failed try leaves family empty, so after the loop it is either the first match or
      // empty. A name such as "TimesTen" tries Times New Roman, then the fallback family, then
      // Arial.
      for (const String& substitute : substitutes)
        if (!substitute.empty() && !(family = FindFamily(substitute)).empty()) break;
      // Leaves before the name is remembered, so a failed request does not overwrite the last good
      // one.
      if (family.empty()) return nullptr;
    }
    FLastRequest = name;
    FLastFamily = family;
  }
  return FindOrCreate(FLastFamily, style);
}

TPdfFontType1* TPdfFontList::Standard(TPdfStandardFamily family, int style)
{
  const std::string name = kStandardNames[family][StyleColumn(style)];
  // The list also holds TrueType fonts and their Unicode variants, hence the cast. One font serves
  // all requests for the same family and style.
  for (const auto& f : FFonts)
    if (auto* type1 = dynamic_cast<TPdfFontType1*>(f.get()); type1 && type1->BaseFont == name) return type1;
  auto* data = FDoc.Xref().Add(std::make_unique<TPdfDictionary>(&FDoc.Xref()));
  data->AddName("Type", "Font");
  data->AddName("Subtype", "Type1");
  data->AddName("Encoding", "WinAnsiEncoding");
  data->AddNumber("FirstChar", 32);
  data->AddNumber("LastChar", 255);
  data->AddName("BaseFont", name);
  return static_cast<TPdfFontType1*>(Register(std::make_unique<TPdfFontType1>(family, style), data));
}

TPdfFont* TPdfFontList::Register(std::unique_ptr<TPdfFont> font, TPdfDictionary* data)
{
  font->Data = data;
  // Numbers run over all kinds of font in the list, F0, F1 and so on. They stay distinct because
  // fonts are added here and not taken out.
  font->ResourceName = "F" + std::to_string(FFonts.size());
  data->AddName("Name", font->ResourceName);
  FFonts.push_back(std::move(font));
  // The list owns the font through a pointer of its own, so the address returned stays good when
  // the vector grows.
  return FFonts.back().get();
}

TPdfFontTrueType* TPdfFontList::Existing(const String& family, int style) const
{
  for (TPdfFontTrueType* tt : FTrueTypeFonts)
    if (tt->Style == style && tt->Family == family) return tt;
  return nullptr;
}

TPdfFontTrueType* TPdfFontList::AddTrueType(const String& family, int style,
                                            const std::function<std::shared_ptr<const TPdfFontProgram>()>& program)
{
  std::unique_ptr<TPdfFontTrueType> font;
  // The program comes as a callback so that it is loaded inside this block: a font that fails to
  // parse and one that is not there both end as null.
  try {
    auto parsed = program();
    if (!parsed) return nullptr;
    font = std::make_unique<TPdfFontTrueType>(FDoc, family, style, std::move(parsed));
  } catch (const html::EHtFontException&) {
    return nullptr;  // a damaged font file is treated as a missing family
  }
  // Reached once the font is built, so a failed one leaves neither an unused object nor a gap in
  // the resource names. The dictionary stays nearly empty until WriteFontData, hence SaveAtTheEnd.
  auto* data = FDoc.Xref().Add(std::make_unique<TPdfDictionary>(&FDoc.Xref()));
  data->SaveAtTheEnd = true;
  // FTrueTypeFonts holds bare pointers to fonts that FFonts owns, in the order in which they are
  // written.
  FTrueTypeFonts.push_back(static_cast<TPdfFontTrueType*>(Register(std::move(font), data)));
  return FTrueTypeFonts.back();
}

TPdfFontTrueType* TPdfFontList::FindOrCreate(const String& family, int style)
{
  if (TPdfFontTrueType* known = Existing(family, style)) return known;
  const TPdfFontFile file = FDoc.FontSource().FontFile(family, style & pfsBold, style & pfsItalic);
  if (!file.Bytes) return nullptr;
  TPdfFontTrueType* font = AddTrueType(family, style, [&]() -> std::shared_ptr<const TPdfFontProgram> {
    // A font with a path comes from the cache of the process, parsed once for all documents; one
    // known by its bytes alone is parsed for this document.
    if (!file.Path.empty()) return TPdfFontCache::Shared().Program(file.Path, FaceOfFamily(file, family));
    return std::make_shared<const TPdfFontProgram>(file.Bytes, static_cast<std::uint32_t>(FaceOfFamily(file, family)));
  });
  // The constructor set FallbackFamily to the requested family; the name the source reports takes
  // its place.
  if (font && !file.Family.empty()) font->FallbackFamily = file.Family;
  return font;
}

TPdfFontTrueType* TPdfFontList::FindOrCreateFace(const html::TFontLocation& location, int style)
{
  // The key is the located family name and the style, the same as in FindOrCreate, so both ways
  // lead to one font object.
  if (TPdfFontTrueType* known = Existing(location.Family, style)) return known;
  return AddTrueType(location.Family, style,
                     [&] { return TPdfFontCache::Shared().Program(location.File, location.Index); });
}

void TPdfFontList::WriteFontData()
{
  // Writing may register more objects, never more fonts.
  const std::size_t count = FTrueTypeFonts.size();
  for (std::size_t i = 0; i < count; ++i) FTrueTypeFonts[i]->WriteFontData();
}

}  // namespace pdf
