/*
 * Builds small PDFs in memory around embedded TrueType, CFF and Type 1 programs, renders them and
 * checks the web fonts that come out. ShowIn puts the font under test into a one-page file and
 * takes the page's HTML and then its style sheet; Faces and DataURLs cut the base64 WOFF fonts
 * back out of that sheet. Glyph numbers are the common measure: the tests load the source program
 * too and expect a shown character to reach the same glyph number in the face as in the program.
 * Two tests hand the fonts to the fontTools helper instead of the project's own reader, so that
 * reader is not the sole judge of what was written.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "html/base/htEncoding.h"
#include "html/fonts/htCFFFont.h"
#include "html/fonts/htOTFFont.h"
#include "PDFTestRun.h"
#include "support/CFFFixture.h"
#include "support/FontTools.h"
#include "support/TempFolder.h"

namespace html {
namespace {

// Returns a string because the PDF objects are put together as strings; the bytes may include
// zeros, which the iterator pair copies like any others. The check is an EXPECT because gtest's
// ASSERT macros need a function that returns void.
std::string DejaVuBytes()
{
  EXPECT_TRUE(qvx::testing::fonttools::HaveDejaVu());
  const TBytes bytes = qvx::testing::fonttools::ReadFile(qvx::testing::fonttools::kDejaVuSans);
  return std::string(bytes.begin(), bytes.end());
}

// The fonts of the style sheet's data URLs, in order.
std::vector<std::unique_ptr<TOTFFont>> Faces(const String& Sheet)
{
  std::vector<std::unique_ptr<TOTFFont>> faces;
  const StringView start = u"base64,";
  // Each search starts one character past the last match, so the loop moves on even if a URL were
  // empty.
  for (std::size_t at = Sheet.find(start); at != String::npos; at = Sheet.find(start, at + 1)) {
    // The sheet writes url('...') with single quotes, a character base64 does not have, so the
    // next quote ends the data.
    const std::size_t end = Sheet.find(u'\'', at);
    // "base64," is 7 characters, so a match at 100 starts its data at 107 and a quote at 507 gives
    // a length of 507 - 100 - 7 = 400.
    const TBytes woff = Base64ToBytes(StringView(Sheet).substr(at + start.size(), end - at - start.size()));
    faces.push_back(std::make_unique<TOTFFont>());
    faces.back()->LoadFromWOFFBytes(woff);
  }
  return faces;
}

// What a rendered page leaves for the checks. Both strings come from this one document, so a
// family name found in one can be looked for in the other.
struct TFontPage {
  std::unique_ptr<TPDFDocument> Document;
  String HTML;
  String Sheet;
};

// One page showing Shown (a string operand) in font object 5 (F1), then
// More (operators in font F2, object 11), with Extra objects.
TFontPage ShowIn(const std::string& Font, const std::string& Shown, std::map<int, std::string> Extra,
                 const std::string& More = "")
{
  // Objects 4 and 5 are set here and replace entries the caller gave under those numbers, so
  // callers number their own objects from 6. Shown is followed by Tj, so it has to end in a string
  // operand.
  Extra[4] = Stream("BT /F1 12 Tf 10 700 Td " + Shown + " Tj " + More + " ET");
  Extra[5] = Font;
  TFontPage page;
  // The resources name F2 as object 11 even when the caller supplies no such object; that works as
  // long as More does not select F2.
  page.Document = OnePage("/Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 11 0 R >> >>", std::move(Extra));
  // The page is written before the style sheet is read, because the faces hold the glyphs that
  // written text has used. Asking for the sheet first would ask before this page's text had used
  // any.
  page.HTML = page.Document->GetHTML();
  page.Sheet = page.Document->GetStyle();
  return page;
}

// The base font name carries a subset tag, ABCDEF+, while the tests look for the family
// DejaVuSans5: the name without the tag, followed by the font's object number.
const std::string kSimpleFont =
    "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 126 "
    "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
// Points at object 7 for the program, so a test using this descriptor has to put its font stream
// there.
const std::string kDescriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Ascent 760 /Descent -240 /FontFile2 7 0 R >>";

// The source program is loaded a second time as a plain font, giving the glyph numbers and the
// unused letter Z to compare the face against.
TEST(PDFFontFaceTest, EmbeddedTrueTypeBecomesOneFaceWithTheUsedGlyphs)
{
  const std::string program = DejaVuBytes();
  TOTFFont original;
  original.LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size()));
  const TFontPage page = ShowIn(kSimpleFont, "(HiH)", {{6, kDescriptor}, {7, Stream(program)}});

  EXPECT_EQ(Count(page.Sheet, u"@font-face"), 1u);
  EXPECT_NE(page.Sheet.find(u"@font-face {font-family: 'DejaVuSans5';src:url('data:font/woff;base64,"), String::npos);
  EXPECT_EQ(Count(page.Sheet, u"DejaVuSans5"), 2u);  // the face and the text's style
  const auto faces = Faces(page.Sheet);
  ASSERT_EQ(faces.size(), 1u);
  const TOTFFont& face = *faces[0];
  // The characters the text shows reach the program's own glyphs.
  for (const char16_t shown : {u'H', u'i'}) {
    // Glyphs keep their numbers when the face is cut down, which is why a number from the face can
    // be compared directly with one from the whole program.
    const std::uint16_t glyph = face.cmap->GlyphIndex(shown);
    EXPECT_EQ(glyph, original.cmap->GlyphIndex(shown)) << int(shown);
    EXPECT_FALSE(face.glyf->Glyphs.at(glyph).Empty) << int(shown);
  }
  // Only the used glyphs keep outlines: the face is a small part of the program.
  EXPECT_TRUE(face.glyf->Glyphs.at(original.cmap->GlyphIndex(u'Z')).Empty);
  // Glyph 0 is the missing glyph, so 0 here means the face's character map has no entry for Z at
  // all, besides Z's outline being gone.
  EXPECT_EQ(face.cmap->GlyphIndex(u'Z'), 0);
  // A substitution table could swap a shown glyph for one whose outline has been dropped, so the
  // face must come without it.
  EXPECT_EQ(face.GSUB, nullptr);
  // The sheet is counted in characters of base64, which needs 4 characters for 3 bytes, and still
  // has to stay below a twentieth of the program.
  EXPECT_LT(page.Sheet.size(), program.size() / 20);
}

TEST(PDFFontFaceTest, CompositeTrueTypeMapsEachCharacterToTheGlyphItsCIDNames)
{
  const std::string program = DejaVuBytes();
  TOTFFont original;
  original.LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size()));
  // The glyph map below stores two bytes a CID, high byte first, so CID n sits at bytes 2n and 2n
  // + 1: the two zeros are CID 0 and B's glyph follows as CID 1. The braces make it a list of
  // characters, so zero bytes do not end the string.
  const std::uint16_t a = original.cmap->GlyphIndex(u'A'), b = original.cmap->GlyphIndex(u'B'),
                      t = original.cmap->GlyphIndex(u'T');
  // CID 1 draws B's glyph, CID 2 A's and CID 3 T's; the ToUnicode map names
  // them "B", "A" and a tab (which the text shows as U+2005).
  const std::string gidMap = {0, 0, char(b >> 8), char(b & 0xFF), char(a >> 8), char(a & 0xFF), char(t >> 8), char(t & 0xFF)};
  // B comes before A on purpose. Had the converter paired characters and glyphs in alphabetical
  // order, or taken the CID itself as the glyph number, the checks on A and B would fail.
  const std::string toUnicode =
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "3 beginbfchar <0001> <0042> <0002> <0041> <0003> <0009> endbfchar endcmap";
  // Identity-H reads the string two bytes at a time and uses each code as the CID, so
  // <000100020003> shows CIDs 1, 2 and 3.
  const TFontPage page = ShowIn(
      "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [8 0 R] "
      "/ToUnicode 9 0 R >>",
      "<000100020003>",
      {{6, kDescriptor},
       {7, Stream(program)},
       {8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 6 0 R /CIDToGIDMap 10 0 R >>"},
       {9, Stream(toUnicode)},
       {10, Stream(gidMap)}});

  const auto faces = Faces(page.Sheet);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(u'B'), b);
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(u'A'), a);
  // The face has to map the character the HTML holds, not the tab the ToUnicode map names;
  // otherwise the browser would find no glyph for the text it is given.
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(0x2005), t);
  EXPECT_FALSE(faces[0]->glyf->Glyphs.at(a).Empty);
  EXPECT_TRUE(faces[0]->glyf->Glyphs.at(original.cmap->GlyphIndex(u'C')).Empty);
  EXPECT_NE(page.HTML.find(u">BA\u2005<"), String::npos);
}

// Pages are written one at a time and the style sheet is read after each, so the same font is seen
// first with H alone and then with H and i.
TEST(PDFFontFaceTest, PagesWrittenOneByOneAddTheirGlyphsToTheFace)
{
  const std::string program = DejaVuBytes();
  // Both pages name the same font object. That is what makes their glyphs gather in one face; two
  // font objects would give two faces.
  const std::string resources = "/Resources << /Font << /F1 5 0 R >> >>";
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + resources + " >>"},
      {4, Stream("BT /F1 12 Tf 10 700 Td (H) Tj ET")},
      {5, kSimpleFont},
      {6, kDescriptor},
      {7, Stream(program)},
      {8, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R " + resources + " >>"},
      {9, Stream("BT /F1 12 Tf 10 700 Td (i) Tj ET")}};
  TPDFDocument doc;
  qvx::TMemoryStream stream(MakePDF(objects));
  doc.LoadFromStream(stream);
  ASSERT_EQ(doc.PageCount(), 2);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> mapped;  // the glyphs of "H" and "i" after each page
  for (int i = 0; i < 2; ++i) {
    // The returned HTML is not needed here. The call is made because writing the page is what
    // records its glyphs as used.
    doc.GetPage(i).GetHTML();
    const auto faces = Faces(doc.GetStyle());
    ASSERT_EQ(faces.size(), 1u) << i;
    mapped.emplace_back(faces[0]->cmap->GlyphIndex(u'H'), faces[0]->cmap->GlyphIndex(u'i'));
  }
  EXPECT_NE(mapped[0].first, 0);
  // Page 2 has not been written yet, so i must still be unmapped. This shows that the face follows
  // the text written rather than the whole file.
  EXPECT_EQ(mapped[0].second, 0);
  // H keeps its glyph number when i joins the face, so text of the first page still draws
  // correctly with the later sheet.
  EXPECT_EQ(mapped[1].first, mapped[0].first);
  EXPECT_NE(mapped[1].second, 0);
}

// The CFF and Type 1 programs of one URW font: a FontFile3 stream of subtype
// Type1C (the CFF table of its OpenType file) and a FontFile.
constexpr const char* kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char* kNimbusOpenType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Takes the bare CFF table out of the OpenType file, since a FontFile3 stream of subtype Type1C
// holds that table without the surrounding font file.
std::string NimbusCFF()
{
  const TBytes file = qvx::testing::fonttools::ReadFile(kNimbusOpenType);
  EXPECT_FALSE(file.empty()) << "fonts-urw-base35";
  TOTFFont font;
  // The flag is set before loading because loading is what fills the CFF member read below.
  font.KeepCFF = true;
  font.LoadFromBytes(file);
  // The EXPECT above does not stop the function, so a missing font gets this far. Returning an
  // empty program avoids reading through a null table.
  if (!font.CFF) return {};
  return std::string(font.CFF->Data.begin(), font.CFF->Data.end());
}

std::string NimbusType1()
{
  const TBytes file = qvx::testing::fonttools::ReadFile(kNimbusType1);
  EXPECT_FALSE(file.empty()) << "fonts-urw-base35";
  return std::string(file.begin(), file.end());
}

// A program under the descriptor key and stream subtype of its kind.
struct TProgramKind {
  // The descriptor entry that refers to the program. PDF uses a different key for each format, and
  // the key tells the reader how to parse the stream.
  const char* Key;
  const char* Subtype;  // of a FontFile3 stream; empty for the other keys
};
// The three ways of embedding a program that these tests use. Subtype is an empty string rather
// than null where it does not apply, so ProgramStream can test its first character without a null
// check.
constexpr TProgramKind kTrueType{"FontFile2", ""}, kType1C{"FontFile3", "Type1C"}, kType1{"FontFile", ""};

// The program is always object 7, so a test pairs this with ProgramStream at that number. The
// descriptor has no subtype; that belongs to the stream.
std::string ProgramDescriptor(const TProgramKind& Kind)
{
  return std::string("<< /Type /FontDescriptor /FontName /Program /Ascent 760 /Descent -240 /") + Kind.Key + " 7 0 R >>";
}

std::string ProgramStream(const TProgramKind& Kind, const std::string& Program)
{
  std::string stream = Stream(Program);
  // Position 3 is just past an opening "<< ", so the entry lands at the start of the stream's
  // dictionary. This relies on Stream beginning its text in exactly that way.
  if (*Kind.Subtype) stream.insert(3, std::string("/Subtype /") + Kind.Subtype + " ");
  return stream;
}

// Runs one font dictionary over the same typeface stored as CFF and as Type 1. Both have to end as
// faces with TrueType outlines, found under the glyph numbers the original program gives for the
// names A, bullet and eacute.
TEST(PDFFontFaceTest, CFFAndType1ProgramsBecomeFacesOfTheUsedGlyphsAndPDFWidths)
{
  // B shows the bullet by its Differences name, 0xE9 WinAnsi's e acute.
  const std::string font =
      "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 66 /Widths [700 350] "
      "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /bullet] >> /FontDescriptor 6 0 R >>";
  for (const auto& [kind, program] : {std::pair{kType1C, NimbusCFF()}, std::pair{kType1, NimbusType1()}}) {
    SCOPED_TRACE(kind.Key);
    TCFFFont original;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());
    // One class reads both formats through different loaders. A non-empty subtype marks the CFF
    // case.
    if (*kind.Subtype)
      original.LoadFromStream(bytes);
    else
      original.LoadType1(bytes);
    // The doubled backslash leaves \351 in the PDF string, an octal escape for 3 * 64 + 5 * 8 + 1
    // = 233, which is 0xE9. That code lies outside the range 65 to 66 of Widths and must still
    // show and get its glyph.
    const TFontPage page = ShowIn(font, "(AB\\351)", {{6, ProgramDescriptor(kind)}, {7, ProgramStream(kind, program)}});
    EXPECT_NE(page.HTML.find(u">A\u2022\u00E9<"), String::npos);
    const auto faces = Faces(page.Sheet);
    ASSERT_EQ(faces.size(), 1u);
    const TOTFFont& face = *faces[0];
    for (const auto& [shown, name] : {std::pair{u'A', u"A"}, {u'\u2022', u"bullet"}, {u'\u00E9', u"eacute"}}) {
      const std::uint16_t glyph = face.cmap->GlyphIndex(shown);
      EXPECT_EQ(glyph, original.GlyphIndexByName(name)) << qvx::StringToUtf8(name);
      EXPECT_FALSE(face.glyf->Glyphs.at(glyph).Empty) << qvx::StringToUtf8(name);
    }
    // The advances are the PDF's widths; unused glyphs lose their outlines.
    EXPECT_EQ(face.GlyphAdvance(face.cmap->GlyphIndex(u'A')) * 1000 / face.UnitsPerEm(), 700);
    // PDF widths are in thousandths of the text size, so the advance is scaled by the face's units
    // per em. In a face of 2048 units, for example, an advance of 717 gives 717000 / 2048, which
    // the integer division cuts to 350.
    EXPECT_EQ(face.GlyphAdvance(face.cmap->GlyphIndex(u'\u2022')) * 1000 / face.UnitsPerEm(), 350);
    EXPECT_EQ(face.cmap->GlyphIndex(u'Z'), 0);
    EXPECT_TRUE(face.glyf->Glyphs.at(original.GlyphIndexByName(u"Z")).Empty);
  }
}

// A composite font without a glyph map: the program is not keyed by CID, so the CID serves as the
// glyph number. X and Y are deliberately not the names of glyphs 2 and 3, so a lookup by name or
// character would find other glyphs.
TEST(PDFFontFaceTest, CompositeCFFMapsEachCIDToItsGlyph)
{
  // Glyphs 2 and 3 of the program (exclam, quotedbl) are CIDs 2 and 3; the ToUnicode map shows them as "X" and "Y".
  const std::string program = NimbusCFF();
  const std::string toUnicode =
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0002> <0058> <0003> <0059> "
      "endbfchar endcmap";
  const TFontPage page = ShowIn(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Nimbus /Encoding /Identity-H /DescendantFonts [8 0 R] /ToUnicode 9 0 R >>",
      "<00020003>",
      {{6, ProgramDescriptor(kType1C)},
       {7, ProgramStream(kType1C, program)},
       {8, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Nimbus /FontDescriptor 6 0 R /W [2 [640 480]] >>"},
       {9, Stream(toUnicode)}});
  EXPECT_NE(page.HTML.find(u">XY<"), String::npos);
  const auto faces = Faces(page.Sheet);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(u'X'), 2);
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(u'Y'), 3);
  EXPECT_FALSE(faces[0]->glyf->Glyphs.at(2).Empty);
  EXPECT_TRUE(faces[0]->glyf->Glyphs.at(4).Empty);  // numbersign: not used
  // The W array lists widths from CID 2 onwards, 640 for CID 2 and 480 for CID 3, so glyph 3 has
  // to advance by 480 thousandths.
  EXPECT_EQ(faces[0]->GlyphAdvance(3) * 1000 / faces[0]->UnitsPerEm(), 480);
}

TEST(PDFFontFaceTest, FontsSharingAProgramGetAFaceEach)
{
  // F1 and F2: one descriptor and program, the same encoding and characters.
  const std::string program = DejaVuBytes();
  const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
                           "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
  // The same dictionary text is used for objects 5 and 11. The fonts differ only in object number
  // and in the text drawn with them, H in F1 and i in F2.
  const TFontPage page = ShowIn(font, "(H)", {{6, kDescriptor}, {7, Stream(program)}, {11, font}}, "/F2 12 Tf (i) Tj");
  const auto faces = Faces(page.Sheet);
  ASSERT_EQ(faces.size(), 2u) << qvx::StringToUtf8(page.Sheet.substr(0, 300));
  // The spelling with a space before the quote is the one in the @font-face rule. The text's own
  // style names the family in another form, so this counts faces alone.
  EXPECT_EQ(Count(page.Sheet, u"font-family: 'DejaVuSans5'"), 1u);
  EXPECT_EQ(Count(page.Sheet, u"font-family: 'DejaVuSans11'"), 1u);
  EXPECT_EQ(Count(page.Sheet, u"DejaVuSans11"), 2u) << "F2's text is drawn under its own family";
  // Each face holds the glyphs its own font's text used.
  EXPECT_NE(faces[0]->cmap->GlyphIndex(u'H'), 0);
  // The characters must not leak between the two fonts, although they share a descriptor and a
  // program.
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(u'i'), 0);
  EXPECT_EQ(faces[1]->cmap->GlyphIndex(u'H'), 0);
  EXPECT_NE(faces[1]->cmap->GlyphIndex(u'i'), 0);
}

TEST(PDFFontFaceTest, EmbeddedFontsWithoutEncodingShowMovedCodes)
{
  const std::string program = DejaVuBytes();
  TOTFFont original;
  original.LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size()));
  // A simple TrueType font of 95 codes from 32: code c shows as U+(c + 1),
  // which its face draws with the glyph the program gives code c.
  const std::string simple = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
                             "/FontDescriptor 6 0 R >>";
  const TFontPage moved = ShowIn(simple, "(Hi)", {{6, kDescriptor}, {7, Stream(program)}});
  EXPECT_NE(moved.HTML.find(u">Ij<"), String::npos) << qvx::StringToUtf8(moved.HTML);
  auto faces = Faces(moved.Sheet);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(u'I'), original.cmap->GlyphIndex(u'H'));
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(u'j'), original.cmap->GlyphIndex(u'i'));
  // Wider code ranges move above U+00FF or into the Private Use Area; an
  // offset that would leave Unicode gives the private-use character too.
  const std::pair<const char*, char16_t> ranges[] = {{"/FirstChar 32 /LastChar 132", u'H' + 223},
                                                     {"/FirstChar 0 /LastChar 2000", 0xE000 + u'H'},
                                                     {"", 0xE000 + u'H'},
                                                     {"/FirstChar 1099511627776 /LastChar 1099511627800", 0xE000 + u'H'}};
  // The first range has 101 codes and moves H to 72 + 223 = 295, U+0127. A range of 2001 codes, or
  // none at all, gives U+E048. The last range has just 25 codes, so there it is the huge first
  // code, not the count, that leads to the private-use character.
  for (const auto& [range, shown] : ranges) {
    const TFontPage page = ShowIn(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans ") + range +
                                      " /FontDescriptor 6 0 R >>",
                                  "(H)", {{6, kDescriptor}, {7, Stream(program)}});
    EXPECT_NE(page.HTML.find(String(u">") + shown + u"<"), String::npos) << range;
    faces = Faces(page.Sheet);
    ASSERT_EQ(faces.size(), 1u) << range;
    EXPECT_EQ(faces[0]->cmap->GlyphIndex(shown), original.cmap->GlyphIndex(u'H')) << range;
  }
  // Without a program the codes are the characters of a system font.
  const TFontPage bare = ShowIn("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 >>", "(Hi)", {});
  // There is no face to undo a move here, so a shifted text would be drawn with the wrong letters.
  EXPECT_NE(bare.HTML.find(u">Hi<"), String::npos) << qvx::StringToUtf8(bare.HTML);

  // An embedded Type 0 font without ToUnicode: each code c shows as U+E000 + c.
  const std::uint16_t a = original.cmap->GlyphIndex(u'A');
  char code[8];
  // Four hex digits hold any 16-bit glyph number, so the text is 6 characters and a terminator and
  // fits the 8 bytes.
  std::snprintf(code, sizeof code, "<%04X>", a);
  const TFontPage composite = ShowIn(
      "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [8 0 R] >>", code,
      {{6, kDescriptor},
       {7, Stream(program)},
       {8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 6 0 R >>"}});
  // With no glyph map the code is both CID and glyph number. If A were glyph 36, the text would
  // hold U+E024 and the face would map that character back to glyph 36.
  const char16_t shown = static_cast<char16_t>(0xE000 + a);
  EXPECT_NE(composite.HTML.find(String(u">") + shown + u"<"), String::npos);
  faces = Faces(composite.Sheet);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->cmap->GlyphIndex(shown), a);
}

// URW's Type 1 symbol program (alpha at 0x61, the bullet at 0xB7) with the
// bullet at 0x0F too, as TeX's CMSY10 has it; empty without the font.
std::string SymbolProgramWithBulletAt15()
{
  const TBytes file = qvx::testing::fonttools::ReadFile("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
  std::string program(file.begin(), file.end());
  // A Type 1 program keeps its encoding as plain text ahead of its encrypted part, so another
  // entry can be added by editing the string. The entry for code 32 serves as the place to insert
  // before; a missing font file gives an empty string, where the search fails as well.
  const std::size_t at = program.find("dup 32 /space put");
  if (at == std::string::npos) return {};
  return program.insert(at, "dup 15 /bullet put\n");
}

// A Type 1 or CFF program's own encoding gives each code the character of its
// glyph name (without Encoding, and under Differences without BaseEncoding);
// unknown names, and control codes it names nothing for, give private-use
// characters; a base encoding or ToUnicode wins.
TEST(PDFFontFaceTest, BuiltInEncodingsGiveUnicode)
{
  const std::string program = SymbolProgramWithBulletAt15();
  ASSERT_FALSE(program.empty()) << "fonts-urw-base35";
  TCFFFont original;
  original.LoadType1(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size()));
  // The size is asserted first because the lines below index the table by character code, up to
  // 0xB7.
  ASSERT_EQ(original.EncodingGlyphs.size(), 256u);
  EXPECT_EQ(original.EncodingGlyphs[0x0F], original.GlyphIndexByName(u"bullet"));
  EXPECT_EQ(original.EncodingGlyphs[0xB7], original.GlyphIndexByName(u"bullet"));
  EXPECT_EQ(original.EncodingGlyphs[0x61], original.GlyphIndexByName(u"alpha"));
  // A CFF program whose own encoding puts its bullet at 0x0F and its alpha at 0x61.
  using qvx::testing::cff::N;
  using qvx::testing::cff::Op;
  qvx::testing::cff::TCFFSource source;
  // In Type 2 charstring operators 21 moves, 5 draws lines and 14 ends the glyph. After the width
  // operand 500 the box starts at (100, 0) and runs 300 right, 400 up and 300 back, leaving the
  // last side to be closed implicitly.
  const TBytes box = qvx::testing::cff::CharString({N(500), N(100), N(0), Op(21), N(300), N(0), N(0), N(400), N(-300), N(0), Op(5), Op(14)});
  source.CharStrings = {qvx::testing::cff::CharString({N(500), Op(14)}), box, box};
  source.Strings = {"bullet", "alpha"};
  // CFF has 391 standard strings numbered from 0, so 391 and 392 are the first two strings of the
  // font's own, bullet and alpha. The charset and the encoding leave out glyph 0, so their entries
  // belong to glyphs 1 and 2.
  source.Charset = {391, 392};
  source.Encoding = {0x0F, 0x61};
  const TBytes cffBytes = qvx::testing::cff::BuildCFF(source);
  const std::string cff(cffBytes.begin(), cffBytes.end());
  TCFFFont originalCFF;
  originalCFF.LoadFromStream(cffBytes);
  ASSERT_EQ(originalCFF.EncodingGlyphs.size(), 256u);
  EXPECT_EQ(originalCFF.EncodingGlyphs[0x61], originalCFF.GlyphIndexByName(u"alpha"));
  // Names code 0x61 alone. The last case uses it to show that ToUnicode decides that code, giving
  // X, while 0x0F and 0xB7 still follow the program's own encoding.
  const std::string toUnicode = "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <61> <0058> "
                                "endbfchar endcmap";
  const struct {
    bool CFF;
    const char* Entries;
    const char* Shown;
    const char16_t* Text;
    // Empty for the WinAnsi case, where the check is on the text alone. In the Differences case 98
    // is code 0x62 and gets gamma, while 16 is 0x10 and its unknown name gives U+E010.
    std::vector<std::pair<char16_t, const char16_t*>> Outlined;  // character, glyph name
  } cases[] = {
      {false, "", "<0F61B701>", u"\u2022\u03B1\u2022\uE001", {{u'\u2022', u"bullet"}, {u'\u03B1', u"alpha"}}},
      {true, "", "<0F61>", u"\u2022\u03B1", {{u'\u2022', u"bullet"}, {u'\u03B1', u"alpha"}}},
      {false, "/Encoding << /Differences [98 /gamma 16 /NoSuchGlyph] >>", "<0F61B76210>",
       u"\u2022\u03B1\u2022\u03B3\uE010", {{u'\u2022', u"bullet"}, {u'\u03B1', u"alpha"}, {u'\u03B3', u"gamma"}}},
      {false, "/Encoding << /BaseEncoding /WinAnsiEncoding >>", "<61>", u"a", {}},
      {false, "/ToUnicode 9 0 R", "<0F61B7>", u"\u2022X\u2022", {{u'\u2022', u"bullet"}, {u'X', u"alpha"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.CFF ? "CFF " : "Type 1 ") + c.Entries);
    const TProgramKind& kind = c.CFF ? kType1C : kType1;
    // Object 9 is written into each file, but the font refers to it only in the case whose entries
    // name ToUnicode.
    const TFontPage page = ShowIn(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+CMSY10 ") + c.Entries +
                                      " /FontDescriptor 6 0 R >>",
                                  c.Shown,
                                  {{6, ProgramDescriptor(kind)}, {7, ProgramStream(kind, c.CFF ? cff : program)}, {9, Stream(toUnicode)}});
    EXPECT_NE(page.HTML.find(u">" + String(c.Text) + u"<"), String::npos) << qvx::StringToUtf8(page.HTML);
    const auto faces = Faces(page.Sheet);
    ASSERT_EQ(faces.size(), 1u);
    for (const auto& [character, name] : c.Outlined) {
      const std::uint16_t glyph = faces[0]->cmap->GlyphIndex(character);
      EXPECT_EQ(glyph, (c.CFF ? originalCFF : original).GlyphIndexByName(name)) << qvx::StringToUtf8(name);
      EXPECT_FALSE(faces[0]->glyf->Glyphs.at(glyph).Empty) << qvx::StringToUtf8(name);
    }
  }
}

// The base64 text of each data URL of the style sheet, in order.
std::vector<StringView> DataURLs(const String& Sheet)
{
  // The views point into Sheet without copying, so the sheet must outlive them; a temporary string
  // must not be passed. The walk is that of Faces, but the text stays undecoded so a test can
  // write the font to disk.
  std::vector<StringView> urls;
  const StringView start = u"base64,";
  for (std::size_t at = Sheet.find(start); at != String::npos; at = Sheet.find(start, at + 1)) {
    const std::size_t end = Sheet.find(u'\'', at);
    urls.push_back(StringView(Sheet).substr(at + start.size(), end - at - start.size()));
  }
  return urls;
}

TEST(PDFFontFaceTest, EveryFaceLoadsInFontToolsWithOutlinesForTheShownCharacters)
{
  QVX_NEED_TOOL(qvx::testing::fonttools::HaveFontTools(), "python3-fonttools");
  // TrueType, CFF and Type 1 programs, and a TrueType font showing its codes moved by one.
  const std::string simple = "<< /Type /Font /Subtype /%s /BaseFont /F /FirstChar 32 /LastChar 126 %s /FontDescriptor %d 0 R >>";
  // Fills the two %s and the %d of the dictionary text in that order. An empty Encoding leaves the
  // font without one, which makes its codes move.
  const auto font = [&](const char* Subtype, const char* Encoding, int Descriptor) {
    char text[256];
    std::snprintf(text, sizeof text, simple.c_str(), Subtype, Encoding, Descriptor);
    return std::string(text);
  };
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /F /Ascent 760 /Descent -240 /";
  std::map<int, std::string> objects = {
      {4, Stream("BT /F1 12 Tf 10 700 Td (Hi) Tj /F2 12 Tf (AB) Tj /F3 12 Tf (Ba) Tj /F4 12 Tf (Hi) Tj ET")},
      {5, font("TrueType", "/Encoding /WinAnsiEncoding", 6)},
      {6, kDescriptor},
      {7, Stream(DejaVuBytes())},
      {11, font("Type1", "/Encoding /WinAnsiEncoding", 12)},
      {12, descriptor + "FontFile3 13 0 R >>"},
      {13, ProgramStream(kType1C, NimbusCFF())},
      {14, font("Type1", "/Encoding /WinAnsiEncoding", 15)},
      {15, descriptor + "FontFile 16 0 R >>"},
      {16, Stream(NimbusType1())},
      {17, font("TrueType", "", 6)}};
  // F1 and F4 share descriptor 6 and its program, but F4 has no encoding. The faces come in the
  // order the fonts are listed here, which the loop below relies on when it pairs each URL with an
  // entry of shown.
  auto doc = OnePage("/Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 11 0 R /F3 14 0 R /F4 17 0 R >> >>",
                     std::move(objects));
  const String html = doc->GetHTML();
  const String sheet = doc->GetStyle();
  // The characters expected in the HTML, not the codes in the PDF: the last font draws the codes
  // Hi, which are shown as Ij.
  const std::vector<std::string> shown = {"Hi", "AB", "Ba", "Ij"};
  const std::vector<StringView> urls = DataURLs(sheet);
  ASSERT_EQ(urls.size(), shown.size());
  const qvx::testing::TempFolder folder;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(shown[i]);
    EXPECT_NE(html.find(u">" + qvx::Utf8ToString(shown[i]) + u"<"), String::npos);
    const String path = folder / (u"face" + qvx::IntToStr(static_cast<int>(i)) + u".woff");
    qvx::testing::fonttools::WriteFile(qvx::StringToUtf8(path), Base64ToBytes(urls[i]));
    const std::string dump = qvx::testing::fonttools::FontTool("outlines " + qvx::testing::Quoted(qvx::StringToUtf8(path)));
    EXPECT_EQ(qvx::testing::fonttools::Lines(dump, "flavor "), "flavor woff\n");
    for (const char character : shown[i]) {
      // The tool lists characters by hex code, so H is looked for as "outline 48 1", the 1
      // standing for a glyph that has an outline.
      char line[32];
      std::snprintf(line, sizeof line, "outline %X 1\n", static_cast<unsigned>(character));
      EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
    }
  }
}

TEST(PDFFontFaceTest, WordGapBlanksDrawNothingInFacesWithoutABlank)
{
  QVX_NEED_TOOL(qvx::testing::fonttools::HaveFontTools(), "python3-fonttools");
  // No code of these fonts shows a blank (32, and 160 and 173, which the
  // WinAnsi table shows as blanks, are renamed A): the blank the word
  // gap puts into the text has no advance, and the face gets one for it.
  const std::string font = "<< /Type /Font /Subtype /%s /BaseFont /F /FirstChar 32 /LastChar 126 "
                           "/Encoding << /Differences [32 /A 160 /A 173 /A] >> /FontDescriptor 6 0 R >>";
  const auto fontOf = [&](const char* Subtype) {
    char text[256];
    std::snprintf(text, sizeof text, font.c_str(), Subtype);
    return std::string(text);
  };
  const std::pair<std::string, std::pair<TProgramKind, std::string>> cases[] = {
      {"TrueType", {kTrueType, DejaVuBytes()}}, {"Type1", {kType1C, NimbusCFF()}}, {"Type1", {kType1, NimbusType1()}}};
  const qvx::testing::TempFolder folder;
  for (const auto& [subtype, program] : cases) {
    SCOPED_TRACE(program.first.Key);
    // ShowIn adds a Tj after its operand, so the closing () gives that Tj an empty string to show.
    // In the TJ array -1000 moves the text on by a full text size, 12 points, which is wide enough
    // to be read as a gap between words.
    const TFontPage page = ShowIn(fontOf(subtype.c_str()), "[(A) -1000 (B)] TJ ()",
                                  {{6, ProgramDescriptor(program.first)}, {7, ProgramStream(program.first, program.second)}});
    EXPECT_NE(page.HTML.find(u">A B</text>"), String::npos) << qvx::StringToUtf8(page.HTML);
    const std::vector<StringView> urls = DataURLs(page.Sheet);
    ASSERT_EQ(urls.size(), 1u);
    const String path = folder / u"face.woff";
    qvx::testing::fonttools::WriteFile(qvx::StringToUtf8(path), Base64ToBytes(urls[0]));
    const std::string dump = qvx::testing::fonttools::FontTool("outlines " + qvx::testing::Quoted(qvx::StringToUtf8(path)));
    // The blank has neither outline nor advance.
    EXPECT_NE(dump.find("outline 20 0\nadvance 20 0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("outline 41 1\n"), std::string::npos) << dump;
  }
}

TEST(PDFFontFaceTest, HostileProgramFailsForItsFontOnly)
{
  const std::string program = DejaVuBytes();
  const std::string truncated = program.substr(0, 600);
  std::string badTables = program;
  // An sfnt file has a 12-byte header and then 16-byte table records with the offset at byte 8 of
  // each. Setting its high byte to 0x7F in the first eight records gives offsets of at least
  // 0x7F000000, about 2.1 billion.
  for (std::size_t i = 12; i < 12 + 16 * 8 && i < badTables.size(); i += 16) badTables[i + 8] = '\x7F';  // offsets past the end
  const std::string cff = NimbusCFF(), type1 = NimbusType1();
  // The inputs range from empty and plain text to programs cut short. The four-byte CFF gives its
  // length explicitly because the literal holds a zero byte, which would otherwise end the string.
  const std::vector<std::pair<TProgramKind, std::string>> cases = {
      {kTrueType, "not a font"}, {kTrueType, truncated},        {kTrueType, badTables},
      {kTrueType, ""},           {kType1C, cff.substr(0, 900)}, {kType1C, std::string("\x01\x00\x04\x04", 4)},
      {kType1, type1.substr(0, 3000)}, {kType1, "%!PS-AdobeFont-1.0: Bad\ncurrentfile eexec\n"}};
  for (const auto& [kind, hostile] : cases) {
    const TFontPage page = ShowIn(kSimpleFont, "(Hi)",
                                  {{6, ProgramDescriptor(kind)},
                                   {7, ProgramStream(kind, hostile)},
                                   // A second font with a sound program still gets its face.
                                   {11, "<< /Type /Font /Subtype /TrueType /BaseFont /Good /Encoding /WinAnsiEncoding "
                                        "/FontDescriptor 12 0 R >>"},
                                   {12, "<< /Type /FontDescriptor /FontName /Good /FontFile2 13 0 R >>"},
                                   {13, Stream(program)}},
                                  "0 -20 Td /F2 12 Tf (Ok) Tj");
    // The one face is that of the second font. The size in the message tells apart cases that
    // share a descriptor key.
    EXPECT_EQ(Count(page.Sheet, u"@font-face"), 1u) << kind.Key << " " << hostile.size();
    EXPECT_NE(page.Sheet.find(u"font-family: 'Good11'"), String::npos) << kind.Key << " " << hostile.size();
    // The text does not depend on the program: the WinAnsi encoding still gives Hi when the font
    // gets no face.
    EXPECT_NE(page.HTML.find(u">Hi<"), String::npos) << kind.Key << " " << hostile.size();
  }
}

}  // namespace
}  // namespace html
