#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fontconfig/fontconfig.h>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/fonts/htFontLookup.h"
#include "html/fonts/htOTFTables.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfSystemFonts.h"
#include "pdf/pdfUnits.h"
#include "support/FontFixture.h"
#include "support/PdfSave.h"
#include "support/TestFonts.h"
#include "support/ToolRun.h"

namespace pdf {
namespace {

using qvx::testing::FixturePath;
using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2/";

// A document whose installed families are Liberation's, under the Windows
// names they are metric-compatible with.
class PdfFontChoiceTest : public qvx::testing::TTempFolderTest {
protected:
  static void SetUpTestSuite() { InitPdfUnits(); }

  std::unique_ptr<TPdfDocument> NewDocument()
  {
    auto files = std::make_shared<TPdfFontFiles>();
    const std::pair<const char16_t*, std::string> families[] = {
        {u"Times New Roman", "LiberationSerif"}, {u"Arial", "LiberationSans"}, {u"Courier New", "LiberationMono"}};
    for (const auto& [family, file] : families) {
      files->AddFile(family, false, false, kLiberation + file + "-Regular.ttf");
      files->AddFile(family, true, false, kLiberation + file + "-Bold.ttf");
      files->AddFile(family, true, true, kLiberation + file + "-BoldItalic.ttf");
    }
    auto doc = std::make_unique<TPdfDocument>(false, pdfaNone, files);
    doc->AddPage();
    return doc;
  }

  // pair.ttc: face 0 is DejaVu Sans ("A" 684 wide), face 1 DejaVu Sans Bold
  // ("A" 773 wide), named "Nestwick Face 0" and "Nestwick Face 1".
  bool MakePair() const
  {
    return RunTool("/usr/bin/python3 " + Quoted(FixturePath("fonts/font_tool.py")) + " collection " +
                   Quoted(PathOf("pair.ttc")) + " /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" +
                   " /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf 2>/dev/null")
               .ExitCode == 0;
  }

  static String FamilyOf(TPdfFont* font) { return font && font->WinAnsi ? font->WinAnsi->Family : u"(none)"; }

  std::string Save(TPdfDocument& doc) { return qvx::testing::SavePdf(doc, PathOf("out.pdf")); }
};

TEST_F(PdfFontChoiceTest, OneFontPerFamilyAndStyle)
{
  auto doc = NewDocument();
  TPdfFont* bold = doc->Canvas().SetFont(u"times new roman", pfsBold, 12);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(doc->Canvas().SetFont(u"Times New Roman", pfsBold, 10), bold);
  TPdfFont* boldItalic = doc->Canvas().SetFont(u"Times New Roman", pfsBold | pfsItalic, 12);
  ASSERT_NE(boldItalic, nullptr);
  EXPECT_NE(boldItalic, bold);
  doc->Canvas().TextOutW(10, 10, u"x");
  EXPECT_NE(Save(*doc).find("/BaseFont/TimesNewRoman,BoldItalic"), std::string::npos);
}

TEST_F(PdfFontChoiceTest, MissingFamiliesAreSubstituted)
{
  auto doc = NewDocument();
  const struct {
    const char16_t* Request;
    bool FixedWidth;
    const char16_t* Family;
  } cases[] = {
      {u"Helvetica Neue", false, u"Arial"},    {u"TIMES Roman PS", false, u"Times New Roman"},
      {u"courier10", false, u"Courier New"},   {u"Consolas", true, u"Courier New"},
      {u"Some Unknown Face", false, u"Arial"},  // no fall-back family: Arial
  };
  for (const auto& c : cases)
    EXPECT_EQ(FamilyOf(doc->Canvas().SetFont(c.Request, 0, 12, c.FixedWidth)), c.Family)
        << qvx::StringToUtf8(c.Request);
}

TEST_F(PdfFontChoiceTest, StandardFontsReplaceTheirTrueTypeTwins)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdffonts") && HaveTool("/usr/bin/qpdf"), "poppler-utils and qpdf");
  auto doc = NewDocument();
  doc->EmbeddedTTF = true;
  doc->SetStandardFontsReplace(true);
  auto* helvetica = dynamic_cast<TPdfFontType1*>(doc->Canvas().SetFont(u"Arial", 0, 12));
  ASSERT_NE(helvetica, nullptr);
  EXPECT_EQ(helvetica->BaseFont, "Helvetica");
  EXPECT_EQ(helvetica->GetAnsiCharWidth('A'), 667);
  EXPECT_EQ(helvetica->GetAnsiCharWidth(0xE9), 556);  // e acute
  doc->Canvas().TextOutW(10, 700, u"Abc \u03A9");
  auto* courier = dynamic_cast<TPdfFontType1*>(doc->Canvas().SetFont(u"courier", pfsBold | pfsItalic, 12));
  ASSERT_NE(courier, nullptr);
  EXPECT_EQ(courier->BaseFont, "Courier-BoldOblique");
  EXPECT_EQ(courier->GetAnsiCharWidth('W'), 600);
  EXPECT_EQ(dynamic_cast<TPdfFontType1*>(doc->Canvas().SetFont(u"Times", pfsItalic, 12))->GetAnsiCharWidth('A'), 611);
  const std::string pdf = Save(*doc);
  EXPECT_NE(pdf.find("(Abc ?) Tj"), std::string::npos);  // no byte for omega: "?"
  EXPECT_EQ(pdf.find("/FontFile2"), std::string::npos);
  EXPECT_EQ(RunTool("/usr/bin/qpdf --check " + Quoted(PathOf("out.pdf")) + " >/dev/null 2>&1").ExitCode, 0);
  const std::string fonts = RunTool("/usr/bin/pdffonts " + Quoted(PathOf("out.pdf"))).Output;
  EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Type 1"), std::string::npos) << fonts;
}

TEST_F(PdfFontChoiceTest, OnlyAWesternDocumentReplacesStandardFonts)
{
  auto doc = NewDocument();
  doc->CodePage = 1251;
  doc->SetStandardFontsReplace(true);
  EXPECT_FALSE(doc->StandardFontsReplace());
  EXPECT_EQ(FamilyOf(doc->Canvas().SetFont(u"Arial", 0, 12)), u"Arial");
}

TEST_F(PdfFontChoiceTest, CollectionFacesAreChosenByFamily)
{
  QVX_NEED_TOOL(RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").ExitCode == 0, "python3-fonttools");
  ASSERT_TRUE(MakePair());
  auto files = std::make_shared<TPdfFontFiles>();
  const struct {
    const char16_t* Family;
    int Width;
  } cases[] = {
      {u"MS Gothic", 684},
      {u"MS PGothic", 773},
      {u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", 773},  // the Japanese name of MS PGothic
      {u"MS UI Gothic", 684},                                 // face 2 is beyond this collection: the first face
      {u"Other", 684},
  };
  for (const auto& c : cases) files->AddFile(c.Family, false, false, PathOf("pair.ttc"));
  TPdfDocument doc(false, pdfaNone, files);
  doc.EmbeddedTTF = true;
  doc.AddPage();
  for (const auto& c : cases) {
    TPdfFont* font = doc.Canvas().SetFont(c.Family, 0, 12);
    ASSERT_NE(font, nullptr) << qvx::StringToUtf8(c.Family);
    EXPECT_EQ(font->GetAnsiCharWidth('A'), c.Width) << qvx::StringToUtf8(c.Family);
    doc.Canvas().TextOutW(10, 10, u"AB");
  }
  Save(doc);
  if (HaveTool("/usr/bin/qpdf")) {
    EXPECT_EQ(RunTool("/usr/bin/qpdf --check " + Quoted(PathOf("out.pdf")) + " >/dev/null 2>&1").ExitCode, 0);
  }
}

// An installed collection's face is the one fontconfig found, whatever the
// family's name: "Nestwick Face 1" was written from face 0 before.
TEST_F(PdfFontChoiceTest, InstalledCollectionsKeepFontconfigsFace)
{
  QVX_NEED_TOOL(RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").ExitCode == 0, "python3-fonttools");
  ASSERT_TRUE(MakePair());
  qvx::testing::UseTestFontConfiguration();
  ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(PathOf("pair.ttc").c_str())));
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfSystemFonts>());
  doc.AddPage();
  for (const auto& [family, width] : {std::pair{u"Nestwick Face 0", 684}, {u"Nestwick Face 1", 773}}) {
    TPdfFont* font = doc.Canvas().SetFont(family, 0, 12);
    ASSERT_NE(font, nullptr) << qvx::StringToUtf8(family);
    EXPECT_EQ(font->GetAnsiCharWidth('A'), width) << qvx::StringToUtf8(family);
  }
  FcConfigAppFontClear(nullptr);
}

TEST_F(PdfFontChoiceTest, InstalledFontsServeTheirFamiliesAndWindowsNames)
{
  qvx::testing::UseTestFontConfiguration();  // DejaVu and Liberation only
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfSystemFonts>());
  doc.AddPage();
  // Arial is Liberation Sans by the metric aliases: "A" is 1366/2048 em wide, as in Arial.
  TPdfFont* arial = doc.Canvas().SetFont(u"Arial", 0, 12);
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(FamilyOf(arial), u"Arial");
  EXPECT_EQ(arial->GetAnsiCharWidth('A'), 666);
  EXPECT_EQ(FamilyOf(doc.Canvas().SetFont(u"dejavu sans", pfsBold, 12)), u"DejaVu Sans");
}

// A face the configuration gives another name (Liberation Sans for Arial)
// falls back after its own family, the one layout falls back after, so the
// two choose the same faces from one sort.
TEST_F(PdfFontChoiceTest, AnAliasedFamilyFallsBackAfterTheFacesOwn)
{
  qvx::testing::UseTestFontConfiguration();
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfSystemFonts>());
  doc.AddPage();
  TPdfFont* arial = doc.Canvas().SetFont(u"Arial", 0, 12);
  ASSERT_TRUE(arial && arial->WinAnsi);
  EXPECT_EQ(arial->WinAnsi->Family, u"Arial");
  EXPECT_EQ(arial->WinAnsi->FallbackFamily, u"Liberation Sans");
}

// A family the system lacks is drawn with the face layout measured it with
// (fontconfig's substitute, not the writer's Arial), and that face, outside
// the never-embed list, is embedded though embedding is off; Arial, on the
// list, is only named.
TEST_F(PdfFontChoiceTest, AMissingFamilyIsTheFaceLayoutMeasuredAndEmbedded)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdffonts"), "poppler-utils");
  qvx::testing::UseTestFontConfiguration();
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfSystemFonts>());
  doc.EmbeddedTTF = false;
  doc.EmbeddedTTFIgnore = {u"Arial", u"Times New Roman", u"Verdana"};
  doc.AddPage();
  const auto layout = html::ResolveSystemFont(u"No Such Family 42", 400, false);
  ASSERT_TRUE(layout);
  ASSERT_NE(layout->Family, u"Arial");
  TPdfFont* missing = doc.Canvas().SetFont(u"No Such Family 42", 0, 12);
  EXPECT_EQ(FamilyOf(missing), layout->Family);
  doc.Canvas().TextOutW(10, 10, u"missing");
  doc.Canvas().SetFont(u"Arial", 0, 12);
  doc.Canvas().TextOutW(10, 40, u"listed");
  Save(doc);
  const std::string fonts = RunTool("/usr/bin/pdffonts " + Quoted(PathOf("out.pdf"))).Output;
  const std::string face = PdfFamilyName(layout->Family);
  std::istringstream lines(fonts);
  std::string line;
  bool sawFace = false, sawArial = false;
  while (std::getline(lines, line)) {
    if (line.find("+" + face + " ") != std::string::npos) {
      sawFace = true;
      EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;  // embedded, as a subset
    }
    if (line.starts_with("Arial ")) {
      sawArial = true;
      EXPECT_NE(line.find(" no  no "), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(sawFace) << fonts;
  EXPECT_TRUE(sawArial) << fonts;
}

// A font file is read once while it stays as it is, and again once it is
// written over, with another size or only at another time.
TEST_F(PdfFontChoiceTest, FontFileBytesAreReadAgainOnlyWhenTheFileChanges)
{
  const std::string path = PathOf("face.ttf");
  const auto write = [&](const char* content) { std::ofstream(path, std::ios::binary) << content; };
  const auto text = [](const std::shared_ptr<const TFontBytes>& bytes) {
    return std::string(bytes->data(), bytes->data() + bytes->size());
  };
  write("first");
  const auto first = ReadFontFileBytes(path);
  EXPECT_EQ(ReadFontFileBytes(path).get(), first.get());
  write("second");
  EXPECT_EQ(text(ReadFontFileBytes(path)), "second");
  write("third!");
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
  EXPECT_EQ(text(ReadFontFileBytes(path)), "third!");
  EXPECT_EQ(text(first), "first");
}

// A font file is read up to the limit, and what is no regular file gives no bytes.
TEST_F(PdfFontChoiceTest, FontBytesStopAtTheLimitAndComeOnlyFromFiles)
{
  const std::string path = PathOf("face.ttf");
  std::ofstream(path, std::ios::binary) << "0123456789";
  const auto text = [](const std::shared_ptr<const TFontBytes>& bytes) {
    return std::string(bytes->data(), bytes->data() + bytes->size());
  };
  EXPECT_EQ(text(TFontBytes::Read(path, 4)), "0123");
  EXPECT_EQ(text(TFontBytes::Read(path, 100)), "0123456789");
  EXPECT_TRUE(TFontBytes::Read(PathOf(""), 100)->empty());  // the folder
  EXPECT_TRUE(TFontBytes::Read(PathOf("missing.ttf"), 100)->empty());
}

// Subsets are tagged and dated from what they hold, not by chance or the
// clock: the same text saved twice, a second apart (fonts are dated in whole
// seconds), gives the same file apart from the document dates.
TEST_F(PdfFontChoiceTest, TheSameTextSavedTwiceGivesTheSameSubsets)
{
  const auto save = [&](const char* name) {
    std::unique_ptr<TPdfDocument> doc = NewDocument();
    doc->EmbeddedTTF = true;
    for (const char16_t* family : {u"Arial", u"Times New Roman"}) {
      doc->Canvas().SetFont(family, 0, 12);
      doc->Canvas().TextOutW(10, 10, u"Same bytes");
    }
    const std::string pdf = qvx::testing::SavePdf(*doc, PathOf(name));
    return std::regex_replace(pdf, std::regex(R"(/(CreationDate|ModDate) ?\(D:[0-9Z'+-]*\))"), "");
  };
  const std::string first = save("first.pdf");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string second = save("second.pdf");
  std::smatch tag;
  ASSERT_TRUE(std::regex_search(first, tag, std::regex("/BaseFont ?/([A-P]{6})\\+Arial")));
  EXPECT_NE(second.find(tag.str(1) + "+Arial"), std::string::npos);
  EXPECT_TRUE(first == second);
}

// The process's font cache: a second document of a run parses no font the
// first one parsed, and a subset reads only the outlines it keeps, so a few
// CJK characters do not read every glyph of the fallback font.
TEST_F(PdfFontChoiceTest, ASecondDocumentReusesTheParsedFontsAndReadsOnlyItsGlyphs)
{
  qvx::testing::UseTestFontConfiguration();
  const auto write = [&](const String& text) {
    TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfSystemFonts>());
    doc.AddPage();
    doc.Canvas().SetFont(u"DejaVu Sans", 0, 12);
    doc.Canvas().TextOutW(10, 10, text);
    return Save(doc);
  };
  write(u"warm up");
  std::uint64_t loads = TPdfFontProgram::Loads();
  write(u"first \u4E2D\u6587 message");
  EXPECT_EQ(TPdfFontProgram::Loads(), loads + 1);  // only the CJK fallback face is new
  loads = TPdfFontProgram::Loads();
  const std::uint64_t glyphs = html::TOTFGlyphTable::GlyphsRead();
  const std::string pdf = write(u"second \u65E5\u672C message");
  EXPECT_EQ(TPdfFontProgram::Loads(), loads);
  // The kept glyphs and their components: a handful, not the fallback's tens of thousands.
  EXPECT_LT(html::TOTFGlyphTable::GlyphsRead() - glyphs, 64u);
  EXPECT_NE(pdf.find("/FontFile2"), std::string::npos);
}

// A face of a collection is read where the collection holds it, as any other
// font: no outline is read and no copy of the face is made, until a subset
// reads the few glyphs it keeps.
TEST_F(PdfFontChoiceTest, ACollectionsFaceIsReadInPlace)
{
  const std::string path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  const std::shared_ptr<const TFontBytes> file = ReadFontFileBytes(path);
  ASSERT_GT(html::TOTFFont::CollectionFaceCount(*file), 1u);
  const std::uint64_t glyphs = html::TOTFGlyphTable::GlyphsRead();
  for (const int face : {1, 7}) {  // 7: past the collection, the first face
    SCOPED_TRACE(face);
    const std::shared_ptr<const TPdfFontProgram> program = TPdfFontCache::Shared().Program(path, face);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->Bytes(), file);
    ASSERT_NE(program->Font().cmap, nullptr);
  }
  EXPECT_EQ(html::TOTFGlyphTable::GlyphsRead(), glyphs);
}

// A face's program reads what a document asks of it and no outlines, yet
// checks them, so that a subset of a face drawn with can always be cut: one
// whose glyph offsets do not fit its glyf table is refused.
TEST_F(PdfFontChoiceTest, AProgramReadsNoOutlinesYetRefusesOnesThatDoNotFit)
{
  const TBytes good = qvx::testing::SmallFontBytes();
  const TPdfFontProgram program(std::make_shared<const TFontBytes>(good));
  EXPECT_EQ(program.Font().glyf, nullptr);
  EXPECT_NE(program.Font().hmtx, nullptr);
  const std::size_t loca = qvx::testing::TableOffset(good, html::OTFTag("loca"));
  const std::pair<const char*, std::pair<std::size_t, std::uint16_t>> damaged[] = {
      {"offsets backwards", {2, 0x100}}, {"past glyf", {6, 0x4000}}, {"shorter than its header", {2, 2}}};
  for (const auto& [name, patch] : damaged) {
    TBytes bytes = good;
    qvx::testing::PutBE16(bytes, loca + patch.first, patch.second);
    EXPECT_THROW(TPdfFontProgram{std::make_shared<const TFontBytes>(bytes)}, html::EHtFontException) << name;
  }
}

// The faces of a collection drawn, subset and embedded whole: each face's
// text and font as the readers see them.
TEST_F(PdfFontChoiceTest, ACollectionsFacesAreEmbeddedCutAndWhole)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftotext"), "poppler-utils");
  QVX_NEED_TOOL(RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").ExitCode == 0, "python3-fonttools");
  ASSERT_TRUE(MakePair());
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    auto files = std::make_shared<TPdfFontFiles>();
    files->AddFile(u"MS Gothic", false, false, PathOf("pair.ttc"));
    files->AddFile(u"MS PGothic", false, false, PathOf("pair.ttc"));
    TPdfDocument doc(false, pdfaNone, files);
    doc.EmbeddedTTF = true;
    doc.EmbeddedWholeTTF = whole;
    doc.AddPage();
    doc.Canvas().SetFont(u"MS Gothic", 0, 12);
    doc.Canvas().TextOutW(10, 10, u"A face zero \u03A9");
    doc.Canvas().SetFont(u"MS PGothic", 0, 12);
    doc.Canvas().TextOutW(10, 40, u"A face one \u03A9");
    Save(doc);
    const std::string text = RunTool("/usr/bin/pdftotext " + Quoted(PathOf("out.pdf")) + " -").Output;
    EXPECT_NE(text.find("A face zero \u03A9"), std::string::npos) << text;
    EXPECT_NE(text.find("A face one \u03A9"), std::string::npos) << text;
    // Each face's font file, as fontTools reads it: "A" 1401 units wide in
    // face 0 (DejaVu Sans), 1585 in face 1 (DejaVu Sans Bold).
    std::ofstream(PathOf("widths.py")) << R"(import io, sys
from fontTools.ttLib import TTFont
from pdfminer.pdfparser import PDFParser
from pdfminer.pdfdocument import PDFDocument
from pdfminer.pdftypes import resolve1
doc = PDFDocument(PDFParser(open(sys.argv[1], 'rb')))
widths = set()
for xref in doc.xrefs:
    for id in xref.get_objids():
        d = resolve1(doc.getobj(id))
        if isinstance(d, dict) and 'FontFile2' in d:
            font = TTFont(io.BytesIO(resolve1(d['FontFile2']).get_data()))
            glyph = font.getBestCmap().get(ord('A'))
            if glyph:
                widths.add(font['hmtx'][glyph][0])
print(sorted(widths))
)";
    EXPECT_EQ(RunTool("/usr/bin/python3 " + Quoted(PathOf("widths.py")) + " " + Quoted(PathOf("out.pdf")) + " 2>&1").Output,
              "[1401, 1585]\n");
  }
}

// The CJK fallback's cut font holds the shown glyphs numbered anew, not a
// slot for each of its tens of thousands: the descendant font's CIDs (the
// fallback's own glyph ids) reach them through its CIDToGIDMap, and each
// CID's text, the cut font's cmap and that map agree.
TEST_F(PdfFontChoiceTest, ACJKSubsetHoldsItsGlyphsNumberedAnew)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftotext"), "poppler-utils");
  qvx::testing::UseTestFontConfiguration();
  TPdfDocument doc(false, pdfaNone, std::make_shared<TPdfSystemFonts>());
  doc.AddPage();
  doc.Canvas().SetFont(u"DejaVu Sans", 0, 12);
  doc.Canvas().TextOutW(10, 10, u"\u4E2D\u6587\u7684\u6587\u5B57");
  Save(doc);
  EXPECT_EQ(RunTool("/usr/bin/pdftotext " + Quoted(PathOf("out.pdf")) + " -").Output.substr(0, 15),
            "\u4E2D\u6587\u7684\u6587\u5B57");
  std::ofstream(PathOf("check.py")) << R"(import io, re, sys
from fontTools.ttLib import TTFont
from pdfminer.pdfparser import PDFParser
from pdfminer.pdfdocument import PDFDocument
from pdfminer.pdftypes import resolve1
doc = PDFDocument(PDFParser(open(sys.argv[1], 'rb')))
for xref in doc.xrefs:
    for id in xref.get_objids():
        font = resolve1(doc.getobj(id))
        if not isinstance(font, dict) or font.get('Subtype') is None or font['Subtype'].name != 'Type0':
            continue
        cid = resolve1(resolve1(font['DescendantFonts'])[0])
        gids = resolve1(cid['CIDToGIDMap']).get_data()
        cut = TTFont(io.BytesIO(resolve1(resolve1(cid['FontDescriptor'])['FontFile2']).get_data()))
        text = {int(c, 16): chr(int(u, 16)) for c, u in
                re.findall(rb'<([0-9A-F]{4})> <([0-9A-F]{4})>',
                           resolve1(font['ToUnicode']).get_data().split(b'beginbfchar', 1)[1])}
        cmap = cut.getBestCmap()
        order = cut.getGlyphOrder()
        agree = all(order.index(cmap[ord(t)]) == gids[2 * c] << 8 | gids[2 * c + 1] for c, t in text.items())
        print(len(order) < 64, len(text), agree)
)";
  EXPECT_EQ(RunTool("/usr/bin/python3 " + Quoted(PathOf("check.py")) + " " + Quoted(PathOf("out.pdf")) + " 2>&1").Output,
            "True 4 True\n");  // four characters, their glyphs and components, .notdef
}

// Many threads converting at once share one parse of a font.
TEST_F(PdfFontChoiceTest, ThreadsShareOneParsedFont)
{
  qvx::testing::UseTestFontConfiguration();
  const auto location = html::LocateSystemFont(u"Liberation Serif", true, true);
  ASSERT_TRUE(location);
  std::vector<std::shared_ptr<const TPdfFontProgram>> programs(8);
  {
    std::vector<std::jthread> threads;
    for (auto& program : programs)
      threads.emplace_back([&] { program = TPdfFontCache::Shared().Program(location->File, location->Index); });
  }
  for (const auto& program : programs) {
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program, programs[0]);
  }
}

}  // namespace
}  // namespace pdf
