/*
 * Builds small PDF documents in memory and checks them in two ways: by searching the saved bytes,
 * and by running qpdf, the poppler tools and fontTools on the saved file. A test adds a page
 * before it draws, and saves before it calls a tool, because the tools see the document only as a
 * file in the test's temporary folder. Tests that search inside page content switch compression
 * off first, since packed streams would hide the text. Other tests use the library alone and check
 * return values and exceptions: link filtering, misuse, damaged fonts and the growth of the work
 * with the number of pages.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfImages.h"
#include "pdf/pdfUnits.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

namespace pdf {
namespace {

using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

// Expected numbers below, such as the widths 684 and 686 for A and B, are this font's own, so
// another file here would change them.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Fixed, so that the tests can compare the dates in the file as literal text.
constexpr std::time_t kSaveDate = 1700000000;  // 2023-11-14 22:13:20 UTC

// Save and the tool helpers share the default name out.pdf, so a second Save in one test
// overwrites the file that the next tool call reads.
class PdfDocTest : public qvx::testing::TTempFolderTest {
protected:
  static void SetUpTestSuite() { InitPdfUnits(); }

  // Registers only the upright regular face, under the one family name the tests ask for. Any
  // other font has to be added to a TPdfFontFiles of the test's own.
  std::unique_ptr<TPdfDocument> NewDocument(bool outlines = false, TPdfALevel pdfa = pdfaNone)
  {
    auto files = std::make_shared<TPdfFontFiles>();
    files->AddFile(u"DejaVu Sans", false, false, kDejaVu);
    return std::make_unique<TPdfDocument>(outlines, pdfa, files);
  }

  // Saves the document to a file; answers its bytes.
  std::string Save(TPdfDocument& doc, const char* name = "out.pdf")
  {
    qvx::TMemoryStream stream;
    doc.SaveToStream(stream, kSaveDate);
    // Back to the start, so that the bytes read are the whole file and not what follows the last
    // write.
    stream.SetPosition(0);
    const std::string bytes = stream.ReadRest();
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a tool opens it. Binary mode matters because the cross-reference table holds byte
    // offsets.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return bytes;
  }

  // Only the path is quoted, so the tool argument may carry options, as in "pdftotext -layout".
  // Error messages are merged into the answer and the exit code is dropped.
  std::string Tool(const std::string& tool, const char* name = "out.pdf")
  {
    return RunTool("/usr/bin/" + tool + " " + Quoted(PathOf(name)) + " 2>&1").Output;
  }

  // Needs an earlier Save under the same name. The message is checked besides the exit code, to
  // show that qpdf really went through the syntax and the stream data.
  void ExpectQpdfClean(const char* name = "out.pdf")
  {
    const auto result = RunTool("/usr/bin/qpdf --check " + Quoted(PathOf(name)) + " 2>&1");
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    EXPECT_NE(result.Output.find("No syntax or stream encoding errors"), std::string::npos) << result.Output;
  }

  // The value of a "Key:   value" line of pdfinfo.
  static std::string InfoField(const std::string& output, const std::string& key)
  {
    // The added line break lets a key on the first line match too, while a key that is only the
    // tail of a longer word does not.
    const std::string info = "\n" + output;
    const auto at = info.find("\n" + key + ":");
    if (at == std::string::npos) return {};
    // Steps over the line break, the key and the colon. For "Title" that is 5 + 2 = 7 characters
    // from the match; then the padding spaces are skipped. With an empty value the start is the
    // line's end, and the answer is empty.
    const auto start = info.find_first_not_of(' ', at + key.size() + 2);
    return info.substr(start, info.find('\n', start) - start);
  }

  // Covers two of the poppler tools. Tests that run pdfinfo or pdfimages ask for those separately.
  static bool HavePoppler() { return HaveTool("/usr/bin/pdftotext") && HaveTool("/usr/bin/pdffonts"); }
};

TEST_F(PdfDocTest, HelloInDejaVuSansIsEmbeddedAsASubset)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf") && HavePoppler(), "qpdf and poppler-utils");
  auto doc = NewDocument();
  // Without this option plain Latin text leaves the font named but not embedded, and there would
  // be no font file to examine.
  doc->EmbeddedTTF = true;
  doc->AddPage();
  // SetFont answers null when the family cannot be loaded, and everything below depends on this
  // font.
  ASSERT_TRUE(doc->Canvas().SetFont(u"DejaVu Sans", 0, 12));
  doc->Canvas().TextOutW(72, 720, u"Hello");
  const std::string pdf = Save(*doc);
  ExpectQpdfClean();
  // pdftotext writes its text to a file, so any output here would be a warning or an error
  // message.
  EXPECT_EQ(Tool("pdftotext -layout", "out.pdf").empty(), true);  // writes out.txt beside it
  std::ifstream text(PathOf("out.txt"));
  std::string first;
  std::getline(text, first);
  EXPECT_EQ(first, "Hello");
  const std::string fonts = Tool("pdffonts");
  // The columns after the encoding are "emb" and "sub": embedded, and as a subset. The six
  // capitals and the plus sign are the tag that PDF puts before a subset's name.
  EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+DejaVuSans +TrueType +WinAnsi +yes +yes"))) << fonts;
  // The cut font file: fontTools reads it, its cmap names just the letters
  // shown, and it holds their glyphs and .notdef, outlines and metrics, and no other.
  std::smatch file;
  // Takes the font file's object number from the raw bytes, which works because the font
  // descriptor is not packed into an object stream here.
  ASSERT_TRUE(std::regex_search(pdf, file, std::regex("/FontFile2 (\\d+) 0 R")));
  // qpdf undoes the stream's filters, so cut.ttf is the bare font file.
  RunTool("/usr/bin/qpdf --show-object=" + file[1].str() + " --filtered-stream-data " + Quoted(PathOf("out.pdf")) +
          " > " + Quoted(PathOf("cut.ttf")));
  const auto check = RunTool(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
      "g = f['glyf']; print(''.join(sorted(chr(c) for c in f.getBestCmap())), len(f.getGlyphOrder()), "
      "sum(1 for n in f.getGlyphOrder() if g[n].numberOfContours != 0), "
      "sum(1 for n in f.getGlyphOrder() if f['hmtx'][n] != (0, 0)), sorted(f.keys()))\" " +
      Quoted(PathOf("cut.ttf")) + " 2>&1");
  // "Hello" has four different letters, sorted as "Helo" since capitals come first. With .notdef
  // that makes 5 glyphs, and the next two fives say that each has an outline and metrics, so no
  // empty slots remain.
  EXPECT_EQ(check.Output,
            "Helo 5 5 5 ['GlyphOrder', 'cmap', 'cvt ', 'fpgm', 'glyf', 'head', 'hhea', 'hmtx', 'loca', 'maxp', 'prep']\n");
}

TEST_F(PdfDocTest, LatinAndGreekSwitchFontsAndReadBack)
{
  QVX_NEED_TOOL(HavePoppler(), "poppler-utils");
  auto doc = NewDocument();
  // Keeps the page content readable for the pattern below.
  doc->CompressionMethod = cmNone;
  doc->EmbeddedTTF = true;
  doc->AddPage();
  doc->Canvas().SetFont(u"DejaVu Sans", 0, 12);
  // Splits into five runs: "Hi ", alpha and beta, a space, gamma, " ok". Spaces go back to the
  // simple font even between Greek letters. A glyph takes four hex digits, so the first Greek run
  // has eight and the second four.
  const String text = u"Hi \u03b1\u03b2 \u03b3 ok";
  doc->Canvas().TextOutW(72, 720, text);
  const std::string pdf = Save(*doc);
  // Literal run in F0, glyph runs in the Type0 variant F1, a switch at each change.
  EXPECT_TRUE(std::regex_search(
      pdf, std::regex("BT\n72 720 Td\n\\(Hi \\) Tj\n/F1 12 Tf\n<[0-9A-F]{8}> Tj\n/F0 12 Tf\n\\( \\) Tj\n/F1 12 Tf\n"
                      "<[0-9A-F]{4}> Tj\n/F0 12 Tf\n\\( ok\\) Tj\nET")))
      << pdf.substr(0, 2000);
  // Identity-H codes are glyph ids, which say nothing about the characters. A reader needs this
  // map to get the text back.
  EXPECT_NE(pdf.find("/ToUnicode"), std::string::npos);
  Tool("pdftotext");
  std::ifstream in(PathOf("out.txt"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, qvx::StringToUtf8(text));
  const std::string fonts = Tool("pdffonts");
  EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes +yes"))) << fonts;
}

// A font with CFF outlines (Nimbus Sans of fonts-urw-base35, an .otf) is
// embedded whole as FontFile3/OpenType under a Type 1 font and a CIDFontType0
// descendant, not as TrueType; the catalog raises the version to 1.6.
TEST_F(PdfDocTest, CffOpenTypeIsEmbeddedAsOpenType)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf") && HavePoppler(), "qpdf and poppler-utils");
  // Builds its own font list, because NewDocument knows only DejaVu Sans.
  auto files = std::make_shared<TPdfFontFiles>();
  files->AddFile(u"Nimbus Sans", false, false, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  TPdfDocument doc(false, pdfaNone, files);
  doc.CompressionMethod = cmNone;
  doc.EmbeddedTTF = true;
  doc.AddPage();
  ASSERT_TRUE(doc.Canvas().SetFont(u"Nimbus Sans", 0, 12));
  // Latin letters use the simple font and the Cyrillic and Greek ones the Unicode font, so both
  // kinds of font dictionary are written.
  const String text = u"Hello \u0416\u0438\u03b1";
  doc.Canvas().TextOutW(72, 720, text);
  const std::string pdf = Save(doc);
  ExpectQpdfClean();
  for (const char* key : {"/Subtype/Type1", "/Subtype/CIDFontType0", "/Subtype/OpenType", "/FontFile3", "/Version/1.6"})
    EXPECT_NE(pdf.find(key), std::string::npos) << key;
  // These names belong to fonts with TrueType outlines; one of them here would mean that the CFF
  // font was described as the wrong kind.
  for (const char* key : {"/TrueType", "/CIDFontType2", "/FontFile2"})
    EXPECT_EQ(pdf.find(key), std::string::npos) << key;
  const std::string fonts = Tool("pdffonts");
  // The name must start the line, so a subset tag before it would fail the match. "yes no" says
  // embedded, but not as a subset.
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\nNimbusSans +Type 1C \\(OT\\) +WinAnsi +yes +no"))) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("\nNimbusSans +CID Type 0C \\(OT\\) +Identity-H +yes +no"))) << fonts;
  Tool("pdftotext");
  std::ifstream in(PathOf("out.txt"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, qvx::StringToUtf8(text));
}

TEST_F(PdfDocTest, Pdf15HasNoTrailerKeywordAndKeepsDictionariesInAnObjectStream)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf"), "qpdf");
  // Outlines are switched on to give the file more dictionaries than a bare page has.
  auto doc = NewDocument(true);
  doc->FileFormat = pdf15;
  doc->AddPage();
  doc->CreateOutline(u"One", 0, 800);
  doc->Canvas().Rectangle(10, 10, 100, 100);
  doc->Canvas().Fill();
  const std::string pdf = Save(*doc);
  ExpectQpdfClean();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(pdf.rfind("%PDF-1.5\n", 0), 0u);
  // In this format a cross-reference stream takes the place of both the table and the trailer, and
  // its dictionary carries the trailer's entries.
  EXPECT_EQ(pdf.find("trailer"), std::string::npos);
  EXPECT_NE(pdf.find("/Type/ObjStm"), std::string::npos);
  EXPECT_NE(pdf.find("/Type/XRef"), std::string::npos);
  EXPECT_EQ(pdf.find("/Type/Catalog"), std::string::npos);  // compressed inside the object stream
  // The listing is plain text with a line for each object; "compressed" marks those stored inside
  // an object stream.
  const auto json = RunTool("/usr/bin/qpdf --show-xref " + Quoted(PathOf("out.pdf"))).Output;
  EXPECT_NE(json.find("compressed; stream = "), std::string::npos) << json;
}

TEST_F(PdfDocTest, OutlineLevelsGiveTheirCounts)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf"), "qpdf");
  auto doc = NewDocument(true);
  doc->CompressionMethod = cmNone;
  doc->AddPage();
  // Levels 0, 1, 1, 0 put A1 and A2 under A and make B a sibling of A. An entry belongs to the
  // nearest earlier one of a lower level, so the order of the calls matters.
  for (const auto& [title, level] : {std::pair{u"A", 0}, {u"A1", 1}, {u"A2", 1}, {u"B", 0}})
    doc->CreateOutline(title, level, 700);
  const std::string pdf = Save(*doc);
  ExpectQpdfClean();
  EXPECT_NE(pdf.find("<</Type/Outlines/Count 4/First"), std::string::npos) << pdf;
  // A negative count marks a closed entry: A has two children, hidden until it is opened.
  EXPECT_NE(pdf.find("/Count -2/Parent 2 0 R/Title(A)"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("/Count 0/Parent 2 0 R/Title(B)"), std::string::npos) << pdf;
  EXPECT_EQ(RunTool("/usr/bin/qpdf --json --json-key=outlines " + Quoted(PathOf("out.pdf"))).ExitCode, 0);
}

TEST_F(PdfDocTest, PdfA1bHasOutputIntentsMetadataAndID)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf") && HaveTool("/usr/bin/pdfinfo"), "qpdf and poppler-utils");
  auto doc = NewDocument(false, pdfa1B);
  // The ampersand and the less-than sign must be escaped in the XMP packet but not in the Info
  // dictionary; both are checked below.
  doc->Title = u"Tom & Jerry <3";
  doc->Author = u"\u00c9mile";
  doc->AddPage();
  // EmbeddedTTF is not set here, yet /FontFile2 is expected below: PDF/A embeds the font whatever
  // the option says.
  doc->Canvas().SetFont(u"DejaVu Sans", 0, 10);
  doc->Canvas().TextOutW(50, 50, u"PDF/A");
  const std::string pdf = Save(*doc);
  ExpectQpdfClean();
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  for (const char* key : {"/OutputIntents", "/S/GTS_PDFA1", "/DestOutputProfile", "/Metadata", "/StructTreeRoot",
                          "/MarkInfo <</Marked true>>", "/FontFile2"})
    EXPECT_NE(pdf.find(key), std::string::npos) << key;
  // Two identifiers of 16 bytes each, written as 32 hex digits. On failure the last 300 bytes are
  // shown, as the trailer stands at the end of the file.
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/ID\\[<[0-9A-F]{32}> <[0-9A-F]{32}>\\]"))) << pdf.substr(pdf.size() - 300);
  EXPECT_NE(pdf.find("<rdf:li xml:lang=\"x-default\">Tom &amp; Jerry &lt;3</rdf:li>"), std::string::npos);
  // The XMP packet and the Info dictionary must give the same moment, each in its own notation.
  // Both come from kSaveDate.
  EXPECT_NE(pdf.find("<xmp:ModifyDate>2023-11-14T22:13:20Z</xmp:ModifyDate>"), std::string::npos);
  EXPECT_NE(pdf.find("/ModDate(D:20231114221320Z)"), std::string::npos);
  // The XMP packet is well-formed XML.
  const auto start = pdf.find("<x:xmpmeta"), end = pdf.find("</x:xmpmeta>");
  // 12 is the length of the closing tag, so the cut includes it.
  std::ofstream(PathOf("xmp.xml")) << pdf.substr(start, end + 12 - start);
  // Without xmllint only this check is left out; the rest of the test still runs.
  if (HaveTool("/usr/bin/xmllint")) {
    EXPECT_EQ(RunTool("/usr/bin/xmllint --noout " + Quoted(PathOf("xmp.xml"))).ExitCode, 0);
  }
  const std::string info = Tool("pdfinfo");
  EXPECT_NE(info.find("Tom & Jerry <3"), std::string::npos) << info;
  EXPECT_NE(info.find("\xc3\x89mile"), std::string::npos) << info;
}

// Info and outline titles read back as written: PDFDocEncoding is not
// Windows-1252 (the dash, curly quotes and euro sign sit elsewhere), and text
// beyond it is UTF-16. A PDF/A document says the same in its XMP packet.
TEST_F(PdfDocTest, InfoAndOutlineTitlesReadBackAsWritten)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf") && HavePoppler() && HaveTool("/usr/bin/pdfinfo"), "qpdf and poppler-utils");
  // The first title has only characters that PDFDocEncoding holds, at other codes than
  // Windows-1252; the second needs UTF-16. Neither contains an ampersand, a less-than sign or a
  // straight quote, so the same UTF-8 text can be searched for in HTML, JSON and XML without
  // escaping.
  const String titles[] = {u"Pay \u2013 \u201c\u20ac5\u201d, \u2018ok\u2019 \u2022 \u0152uvre\u2122",
                           u"\u0398\u03b5\u03ac \u2014 \u4e2d\u6587"};
  for (const TPdfALevel level : {pdfaNone, pdfa1B}) {
    for (const String& title : titles) {
      const std::string utf8 = qvx::StringToUtf8(title);
      auto doc = NewDocument(true, level);
      doc->Title = title;
      doc->Subject = title;
      doc->AddPage();
      doc->CreateOutline(title, 0, 700);
      Save(*doc);
      ExpectQpdfClean();
      Tool("pdftotext -htmlmeta");  // writes out.html beside it
      std::ifstream html(PathOf("out.html"));
      const std::string head{std::istreambuf_iterator<char>(html), {}};
      EXPECT_NE(head.find("<title>" + utf8 + "</title>"), std::string::npos) << level << head;
      const std::string info = Tool("pdfinfo");
      EXPECT_EQ(InfoField(info, "Title"), utf8) << level;
      EXPECT_EQ(InfoField(info, "Subject"), utf8) << level;
      const std::string outlines =
          RunTool("/usr/bin/qpdf --json --json-key=outlines " + Quoted(PathOf("out.pdf"))).Output;
      EXPECT_NE(outlines.find("\"title\": \"" + utf8 + "\""), std::string::npos) << level << outlines;
      if (level != pdfaNone) {
        // With -meta pdfinfo prints the XMP packet instead of the Info fields.
        const std::string xmp = Tool("pdfinfo -meta");
        EXPECT_NE(xmp.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + utf8), std::string::npos) << xmp;
      }
    }
  }
}

// Every link goes through one filter: bookmarks of the document and web and
// mail addresses; nothing that could launch a program or open a file.
TEST_F(PdfDocTest, LinksTakeOnlySafeSchemesAndWaitForTheirBookmarks)
{
  auto doc = NewDocument();
  doc->CompressionMethod = cmNone;
  doc->AddPage();
  const std::pair<const char*, TPdfLinkTarget> addresses[] = {{"https://example.org/", ltUri},
                                                              {"HTTP://a.b/", ltUri},
                                                              {"mailto:x@y.z", ltUri},
                                                              {"#later", ltInternal},
                                                              {"javascript:alert(1)", ltNone},
                                                              {"file:///etc/passwd", ltNone},
                                                              {"noscheme", ltNone},
                                                              {"/usr/bin/xterm", ltNone},
                                                              {"launch:calc", ltNone},
                                                              {" http://a.b/", ltNone},
                                                              {"#", ltNone},
                                                              {"", ltNone}};
  for (const auto& [address, target] : addresses) {
    EXPECT_EQ(LinkTargetOf(address), target) << address;
    // CreateUriLink must agree with LinkTargetOf: it answers null exactly for the addresses
    // classed as ltNone.
    EXPECT_EQ(doc->CreateUriLink(0, 0, 10, 10, address) != nullptr, target != ltNone) << address;
  }
  // The general annotation call refuses links, so it is no way round the address filter.
  EXPECT_THROW(doc->CreateAnnotation(asLink, 0, 0, 5, 5), EPdfInvalidOperation);
  EXPECT_NE(doc->CreateAnnotation(asTextNotes, 0, 0, 5, 5), nullptr);
  // These three links are made before their bookmarks exist. CreateBookMark later fills in the
  // Dest of those waiting for its name, and "never" stays without one.
  TPdfDictionary* early = doc->CreateLink(0, 0, 5, 5, u"later");
  TPdfDictionary* internal = doc->CreateUriLink(0, 0, 5, 5, "#sec");
  TPdfDictionary* never = doc->CreateLink(0, 0, 5, 5, u"never");
  doc->CreateBookMark(u"later", 500);
  // The "#" is part of the name: the address "#sec" finds the bookmark called "#sec".
  doc->CreateBookMark(u"#sec", 400);
  EXPECT_NE(early->ValueByName("Dest"), nullptr);
  EXPECT_NE(internal->ValueByName("Dest"), nullptr);
  EXPECT_EQ(internal->ValueByName("A"), nullptr);
  EXPECT_EQ(never->ValueByName("Dest"), nullptr);
  // A name can be used once and may not be empty. Case counts, so "Later" is a different bookmark
  // from "later".
  EXPECT_THROW(doc->CreateBookMark(u"later", 1), EPdfInvalidValue);
  EXPECT_NO_THROW(doc->CreateBookMark(u"Later", 1));
  EXPECT_THROW(doc->CreateBookMark(u"", 1), EPdfInvalidValue);
  const std::string pdf = Save(*doc);
  for (const char* absent : {"javascript", "file:", "xterm", "Launch", "calc"})
    EXPECT_EQ(pdf.find(absent), std::string::npos) << absent;
}

// Pages, each with a picture, a bookmark, a link to the next page's bookmark
// (waiting until that page comes), one that never finds its bookmark and one
// to the web: the cost of a page does not grow with the pages before it.
TEST_F(PdfDocTest, PagesLinksAndPicturesGrowLinearly)
{
  // Builds and saves a document of the given number of pages; saving is part of the measured work.
  const auto work = [this](int pages) {
    auto doc = NewDocument();
    doc->CompressionMethod = cmNone;
    for (int i = 0; i < pages; ++i) {
      const std::string n = std::to_string(i);
      doc->AddPage();
      doc->RegisterXObject(TPdfImage::FromRGB(*doc, 1, 1, TBytes(3)), "Im" + n);
      doc->Canvas().DrawXObject(0, 0, 10, 10, "Im" + n);
      doc->CreateBookMark(qvx::Utf8ToString("#p" + n), 800);
      // Page 0 links to "#p1", which page 1 then creates, so a link is resolved on each new page.
      // The last page's link stays open.
      doc->CreateUriLink(10, 10, 50, 20, "#p" + std::to_string(i + 1));
      // These pile up unresolved. Going through all waiting links at every new bookmark would make
      // the total work grow with the square of the pages.
      doc->CreateUriLink(10, 30, 50, 40, "#missing" + n);
      doc->CreateUriLink(60, 10, 100, 20, "https://example.org/" + n);
    }
    qvx::TMemoryStream stream;
    doc->SaveToStream(stream, kSaveDate);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(work, 400));
}

TEST_F(PdfDocTest, MisuseRaises)
{
  auto doc = NewDocument();
  qvx::TMemoryStream stream;
  // Saving and bookmarks both need a page, so they raise on a fresh document.
  EXPECT_THROW(doc->SaveToStream(stream), EPdfInvalidOperation);
  EXPECT_THROW(doc->CreateBookMark(u"x", 1), EPdfInvalidOperation);
  // Set before AddPage, which takes the default: the A4 sides of 595 by 842 points come out
  // swapped.
  doc->SetDefaultPageLandscape(true);
  TPdfPage* page = doc->AddPage();
  EXPECT_EQ(page->GetPageWidth(), 842);
  EXPECT_EQ(page->GetPageHeight(), 595);
  EXPECT_THROW(doc->Canvas().SetPDFFont(nullptr, -1), EPdfInvalidValue);
  EXPECT_THROW(doc->Canvas().SetWordSpace(-1), EPdfInvalidValue);
  EXPECT_THROW(doc->Canvas().DrawXObject(0, 0, 1, 1, "Nope"), EPdfInvalidValue);
  EXPECT_NO_THROW(doc->SaveToStream(stream));
  // A saved document is finished and cannot be saved again; NewDoc makes the object usable once
  // more, with pages to be added anew.
  EXPECT_THROW(doc->SaveToStream(stream), EPdfInvalidOperation);
  doc->NewDoc();
  doc->AddPage();
  EXPECT_NO_THROW(doc->SaveToStream(stream));
}

// A simple font referred to by name follows the options; a Unicode (Identity-H)
// font's codes are the glyph ids of our file, so it is always embedded.
TEST_F(PdfDocTest, EmbeddingFollowsTheOptionsTheIgnoreListAndPdfA)
{
  struct TCase {
    bool Embedded;
    bool Ignored;
    TPdfALevel Level;
    const char16_t* Text;
    bool HasFontFile;
  };
  // The ignore list overrides the option (third row), and PDF/A overrides both (fourth). In the
  // last two rows the Cyrillic letters bring in the Unicode font, which is embedded even with the
  // option off or the family on the list.
  const TCase cases[] = {{false, false, pdfaNone, u"AB", false},
                         {true, false, pdfaNone, u"AB", true},
                         {true, true, pdfaNone, u"AB", false},
                         {false, true, pdfa1B, u"AB", true},
                         {false, false, pdfaNone, u"AB\u0416\u0438", true},
                         {true, true, pdfaNone, u"AB\u0416\u0438", true}};
  for (const TCase& c : cases) {
    auto doc = NewDocument(false, c.Level);
    doc->EmbeddedTTF = c.Embedded;
    if (c.Ignored) doc->EmbeddedTTFIgnore.push_back(u"DejaVu Sans");
    doc->AddPage();
    doc->Canvas().SetFont(u"DejaVu Sans", 0, 12);
    doc->Canvas().TextOutW(10, 10, c.Text);
    const std::string pdf = Save(*doc);
    const std::string trace = qvx::StringToUtf8(c.Text) + " " + std::to_string(c.Embedded) +
                              std::to_string(c.Ignored) + std::to_string(c.Level);
    EXPECT_EQ(pdf.find("/FontFile2") != std::string::npos, c.HasFontFile) << trace;
    // Widths are in thousandths of the font size. The simple font's range covers just A (65) and B
    // (66) in every row, since Cyrillic letters go to the other font and do not widen it.
    EXPECT_NE(pdf.find("/FirstChar 65/LastChar 66/Widths [684 686 ]"), std::string::npos) << trace;
    if (!HavePoppler()) continue;
    // pdffonts lists "encoding emb sub uni": the Identity-H font, when there, is embedded.
    const std::string fonts = Tool("pdffonts");
    // The string view makes this a comparison of the text, not of pointers.
    EXPECT_EQ(fonts.find("Identity-H") != std::string::npos, c.Text != std::u16string_view(u"AB")) << trace << fonts;
    EXPECT_FALSE(std::regex_search(fonts, std::regex("Identity-H +no "))) << trace << fonts;
  }
}

// In PDF/A a character no font covers is shown with the embedded font's .notdef
// glyph (of its own width) and noted once; the notes are capped.
TEST_F(PdfDocTest, PdfAWritesUncoveredCharactersWithNotdefAndNotesThemOnce)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf"), "qpdf");
  auto doc = NewDocument(false, pdfa1B);
  doc->AddPage();
  doc->Canvas().SetFont(u"DejaVu Sans", 0, 12);
  // U+0A0D comes twice and must be noted once. The last character is a surrogate pair in UTF-16
  // and must be noted as one code point. The list keeps the order of first appearance.
  ASSERT_NO_THROW(doc->Canvas().TextOutW(10, 10, u"a\u0A0Db\u0A0D\U000E0080"));
  EXPECT_EQ(doc->UncoveredCharacters(), (std::vector<char32_t>{0x0A0D, 0xE0080}));
  EXPECT_FALSE(doc->MoreUncoveredCharacters());
  const std::string pdf = Save(*doc);
  ExpectQpdfClean();
  // The .notdef glyph's entry in the widths of the Unicode font.
  EXPECT_TRUE(std::regex_search(pdf, std::regex("[\\[\\]]0 ?\\[[1-9][0-9]* ?\\]")));

  auto many = NewDocument(false, pdfa1B);
  many->AddPage();
  many->Canvas().SetFont(u"DejaVu Sans", 0, 12);
  std::u16string text;
  // Counts from the code point less 0x10000, as surrogates are formed. The first value, 0xD0081,
  // gives 0xD800 + 0x340 = 0xDB40 and 0xDC00 + 0x81 = 0xDC81. The 100 different characters must
  // outnumber the cap, or the "more" flag would not be set.
  for (char32_t c = 0xE0081 - 0x10000; c < 0xE0081 - 0x10000 + 100; ++c) {
    text += static_cast<char16_t>(0xD800 + (c >> 10));
    text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
  many->Canvas().TextOutW(10, 10, text);
  EXPECT_EQ(many->UncoveredCharacters().size(), TPdfDocument::kMaxUncoveredCharacters);
  EXPECT_TRUE(many->MoreUncoveredCharacters());
}

TEST_F(PdfDocTest, ADamagedFontFileIsAMissingFamily)
{
  // The length is given because the literal contains zero bytes, which would otherwise end the
  // string at once: 6 escaped bytes and 7 letters make 13.
  std::ofstream(PathOf("bad.ttf"), std::ios::binary) << std::string("\0\1\0\0\0\x40garbage", 13);
  auto files = std::make_shared<TPdfFontFiles>();
  files->AddFile(u"Bad", false, false, PathOf("bad.ttf"));
  TPdfDocument doc(false, pdfaNone, files);
  doc.AddPage();
  // A file that cannot be parsed gives the same answer as a family that was never added: null, not
  // an exception.
  EXPECT_EQ(doc.Canvas().SetFont(u"Bad", 0, 12), nullptr);
  EXPECT_EQ(doc.Canvas().SetFont(u"Missing", 0, 12), nullptr);
  doc.Canvas().TextOutW(10, 10, u"x");  // no font: nothing shown, nothing raised
  qvx::TMemoryStream out;
  EXPECT_NO_THROW(doc.SaveToStream(out));
}

TEST_F(PdfDocTest, ImagesAreSharedPassedThroughAndMasked)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdfimages") && HaveTool("/usr/bin/qpdf"), "poppler-utils and qpdf");
  auto doc = NewDocument();
  // 4 by 3 pixels of 3 bytes each, all mid-grey except the first, whose red is raised.
  TBytes rgb(4 * 3 * 3, 0x80);
  rgb[0] = 0xFF;
  TPdfImage* plain = TPdfImage::FromRGB(*doc, 4, 3, rgb);
  // The last argument is the colour to show as transparent. It becomes the /Mask entry checked
  // below, a lowest and highest value for each component: 0x80 is 128, six times.
  TPdfImage* keyed = TPdfImage::FromRGB(*doc, 4, 3, rgb, 0x808080u);
  TBytes palette(768);
  // Entry i is the grey (i, i, i), so the palette in the file must begin 00 00 00 01 01 01.
  for (int i = 0; i < 256; ++i) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<std::uint8_t>(i);
  TPdfImage* grey = TPdfImage::FromIndexed(*doc, 2, 2, TBytes{0, 85, 170, 255}, palette);
  // An 8x8 grey baseline JPEG made by hand: one quantisation table, one-code Huffman
  // tables (DC difference 0, end of block), one scan of two bits.
  TBytes jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  jpeg.insert(jpeg.end(), 64, 0x01);
  const TBytes rest = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00,  // SOF0
                       0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                       0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                       0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0xFF, 0xD9};
  jpeg.insert(jpeg.end(), rest.begin(), rest.end());
  TPdfImage* photo = TPdfImage::FromJPEG(*doc, jpeg);
  // No size was passed in, so it has to come from the JPEG data itself.
  EXPECT_EQ(photo->Width(), 8);
  EXPECT_EQ(photo->Height(), 8);
  EXPECT_THROW(TPdfImage::FromJPEG(*doc, TBytes{0xFF, 0xD8, 0xFF}), EPdfInvalidValue);
  // The palette of 300 bytes is refused; the one accepted above has 256 colours of 3 bytes, 768 in
  // all.
  EXPECT_THROW(TPdfImage::FromIndexed(*doc, 1, 1, TBytes{0}, TBytes(300)), EPdfInvalidValue);
  const std::pair<TPdfImage*, const char*> named[] = {{plain, "Im0"}, {keyed, "Im1"}, {grey, "Im2"}, {photo, "Im3"}};
  for (const auto& [image, name] : named) doc->RegisterXObject(image, name);
  // A resource name can be registered only once in a document.
  EXPECT_THROW(doc->RegisterXObject(TPdfImage::FromRGB(*doc, 1, 1, TBytes(3)), "Im0"), EPdfInvalidValue);
  for (int i = 0; i < 3; ++i) {
    doc->AddPage();
    doc->Canvas().DrawXObject(10, 10, 40, 30, "Im0");
  }
  // The loop left the canvas on the third page, so these three pictures are on that page alone,
  // which then has four.
  doc->Canvas().DrawXObject(60, 10, 40, 30, "Im1");
  doc->Canvas().DrawXObject(110, 10, 40, 30, "Im2");
  doc->Canvas().DrawXObject(160, 10, 40, 30, "Im3");
  const std::string pdf = Save(*doc);
  ExpectQpdfClean();
  EXPECT_NE(pdf.find("/Mask[128 128 128 128 128 128]"), std::string::npos);
  EXPECT_NE(pdf.find("/ColorSpace[/Indexed/DeviceRGB 255 <00 00 00 01 01 01 "), std::string::npos);
  EXPECT_NE(pdf.find("/Filter/DCTDecode"), std::string::npos);
  // page, number, ..., object id: the same object on all three pages.
  const std::string list = Tool("pdfimages -list");
  std::istringstream rows(list);
  std::string row;
  std::map<int, std::vector<std::string>> byPage;
  // Skips the two heading lines, the column names and the dashes.
  std::getline(rows, row);
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    std::istringstream fields(row);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    // Keeps object number, encoding and generation. Equal strings on two pages mean that both use
    // the same object, not two copies of the picture.
    if (f.size() > 11) byPage[std::stoi(f[0])].push_back(f[10] + " " + f[8] + " " + f[11]);
  }
  ASSERT_EQ(byPage.size(), 3u) << list;
  EXPECT_EQ(byPage[1], byPage[2]);
  ASSERT_EQ(byPage[3].size(), 4u) << list;
  EXPECT_EQ(byPage[3][0], byPage[1][0]);
  // The fourth picture is still listed as JPEG, so its data was stored as it came and not decoded.
  EXPECT_NE(byPage[3][3].find("jpeg"), std::string::npos) << list;
}

}  // namespace
}  // namespace pdf
