/*
 * Checks reading PDF files: object lookup, stream decoding, decryption, outline, page sizes, text
 * and page markup, mainly with prepared fixture files and a few PDFs put together in memory. Load
 * sets the text mode and the password handler before it reads the stream, since a password is
 * asked for during loading. The small helpers then go from an object number or a page to its
 * dictionary or decoded bytes, giving null or a marker text when there is none, so that a wrong
 * file fails an expectation and does not crash. Files that loop, nest deeply or break off check
 * that walking and reading come to an end with a definite result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htZip.h"
#include "import/pdf/htPDFDocument.h"
#include "PDFTestFiles.h"

namespace html {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(QVX_FIXTURES) / "pdf" / "import";

// A file that cannot be opened is reported by EXPECT_TRUE, which does not stop the test: the
// result is then an empty string and the expectations after it fail too.
RawByteString Fixture(const char* name)
{
  // Binary mode keeps every byte in place; translated line ends would shift the byte offsets a
  // cross-reference table holds.
  std::ifstream file(kFixtures / name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return RawByteString(std::istreambuf_iterator<char>(file), {});
}

// Exceptions of LoadFromStream pass through to the caller, which the password tests rely on.
std::unique_ptr<TPDFDocument> Load(const char* name, THtPasswordEvent onPassword = {})
{
  auto doc = std::make_unique<TPDFDocument>();
  doc->SetTextOnly(true);
  doc->OnPassword = std::move(onPassword);
  qvx::TMemoryStream stream(Fixture(name));
  doc->LoadFromStream(stream);
  return doc;
}

// Null when the number is unknown, when the object is no indirect object or when its value is no
// dictionary: dynamic_cast of a null pointer gives null, so the steps need no checks of their own.
TPDFDictionary* Value(TPDFDocument& doc, std::uint32_t number)
{
  auto* object = dynamic_cast<TPDFIndirectObject*>(doc.GetObject(number));
  return object ? dynamic_cast<TPDFDictionary*>(object->Value.get()) : nullptr;
}

// Resolves a reference first, so it takes an entry such as Contents as well as the object itself.
// The marker text keeps "no stream" apart from a stream that decodes to nothing.
RawByteString StreamBytes(TPDFObject* object)
{
  auto* stream = dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(object));
  return stream ? stream->GetDecodedBytes() : RawByteString("(no stream)");
}

RawByteString StreamBytes(TPDFDocument& doc, std::uint32_t number)
{
  return StreamBytes(doc.GetObject(number));
}

// The first page's content (qpdf renumbers the objects of the files it writes).
RawByteString FirstPageContent(TPDFDocument& doc)
{
  return doc.PageCount() ? StreamBytes(doc.GetPage(0).Dictionary.ValueOf(u"Contents")) : RawByteString("(no page)");
}

// Bytes that run through all values without a short period. The term i / 13 shifts each round:
// byte 0 is 0, but byte 256 is (1792 + 19) % 256 = 19. Byte 37 shows the wrap: (259 + 2) % 256 =
// 5.
const RawByteString kPayload = [] {
  RawByteString s(3000, '\0');
  for (int i = 0; i < 3000; ++i) s[i] = static_cast<char>((i * 7 + i / 13) % 256);
  return s;
}();

// ---------------------------------------------------------------- structure

TEST(PDFStructure, AnObjectFreedByAnUpdateIsAbsent)
{
  auto doc = Load("incremental-free.pdf");
  EXPECT_NE(doc->GetObject(3), nullptr);
  EXPECT_EQ(doc->GetObject(6), nullptr);
  EXPECT_EQ(doc->PageCount(), 1);
}

TEST(PDFStructure, AnXRefStreamWithSubsectionsKnowsTheirObjects)
{
  auto doc = Load("xref-stream-index.pdf");
  // The numbers leave a gap from 5 to 9, and 13 lies just past the last one. A reader that took
  // the entries as one run from the first number would give the later objects wrong numbers.
  for (std::uint32_t number : {1u, 2u, 3u, 4u, 10u, 11u, 12u}) EXPECT_NE(doc->GetObject(number), nullptr) << number;
  for (std::uint32_t number : {5u, 9u, 13u}) EXPECT_EQ(doc->GetObject(number), nullptr) << number;
  EXPECT_EQ(doc->PageCount(), 1);
}

TEST(PDFStructure, ObjectsInsideObjectStreamsAreFound)
{
  auto doc = Load("object-streams.pdf");
  EXPECT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(doc->Title, u"Caf\u00e9 (menu)");
  ASSERT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(doc->GetPage(0).Dictionary.TextOf(u"Secret"), u"Top secret text");
  EXPECT_EQ(FirstPageContent(*doc), "BT (Hello) Tj ET");
  // Compares addresses, not contents: two calls have to return the same object.
  EXPECT_EQ(doc->GetObject(3), static_cast<TPDFObject*>(doc->GetObject(3))) << "kept after the first read";
}

TEST(PDFStructure, AStreamWithAWrongLengthIsReadToEndstream)
{
  auto doc = Load("wrong-length.pdf");
  // The line end before endstream belongs to the result, since the data is taken up to the keyword
  // when Length cannot be used.
  EXPECT_EQ(StreamBytes(*doc, 4), "BT (Hello) Tj ET\n");
}

TEST(PDFStructure, FilterChainsAndPredictorsDecode)
{
  auto doc = Load("filters.pdf");
  EXPECT_EQ(StreamBytes(*doc, 10), kPayload) << "[/ASCII85Decode /FlateDecode]";
  EXPECT_EQ(StreamBytes(*doc, 11), kPayload) << "LZW past 511 codes";
  // In ASCII85 a single z stands for four zero bytes; the first eight payload bytes follow them.
  EXPECT_EQ(StreamBytes(*doc, 12), RawByteString(4, '\0') + kPayload.substr(0, 8)) << "z in ASCII85";
  // PNG row type 0 stores bytes as they are, type 2 stores the difference from the row above. The
  // second five bytes are each one more than the first five.
  EXPECT_EQ(StreamBytes(*doc, 13), RawByteString("\1\2\3\4\5\2\3\4\5\6", 10)) << "PNG rows of type 0 and 2";
  // The escapes are octal: 10, 11, 12, 13. The TIFF predictor stores differences from the left
  // neighbour, which decoding adds up again.
  EXPECT_EQ(StreamBytes(*doc, 14), RawByteString("\12\13\14\15", 4)) << "TIFF predictor";
  EXPECT_EQ(StreamBytes(*doc, 15), "\xff\xd8jpeg bytes") << "the DCT filter's bytes are handed on";
  EXPECT_EQ(StreamBytes(*doc, 16), RawByteString(100000, '\0')) << "a DL of 4 GiB is no more than a hint";
}

TEST(PDFStructure, DecodedDataStopsAtTheCap)
{
  // All the digits would give "ABC"; the cap of 2 counts decoded bytes, not hex digits. The next
  // line shows that the cap holds without a filter as well.
  EXPECT_EQ(TPDFSource::DecodeStream("<< /Filter /ASCIIHexDecode >>", "414243>", 2), "AB");
  EXPECT_EQ(TPDFSource::DecodeStream("<< >>", "ABCDEF", 3), "ABC");
  // Data that does not inflate gives an empty result and no exception, while an unknown filter
  // leaves the bytes as they are.
  EXPECT_EQ(TPDFSource::DecodeStream("<< /Filter /FlateDecode >>", "not zlib at all", kHtMaxInflateSize), "");
  EXPECT_EQ(TPDFSource::DecodeStream("<< /Filter /Unknown >>", "as is", kHtMaxInflateSize), "as is");
}

// Eight MiB of zeros deflated: the decoding is paid for as it inflates, in
// steps, and stops where the charge raises, with the charge's exception.
TEST(PDFStructure, DecodingIsChargedAsItInflatesAndStopsWhereTheChargeRaises)
{
  const TBytes zeros(std::size_t{8} << 20, 0);
  TBytes packed;
  THtZIP::ZCompress(zeros, packed);
  const std::string raw(packed.begin(), packed.end());
  const std::string flate = "<< /Filter /FlateDecode >>";
  std::vector<std::size_t> charges;
  const auto record = [&](std::size_t Bytes) { charges.push_back(Bytes); };
  EXPECT_EQ(TPDFSource::DecodeStream(flate, raw, kHtMaxInflateSize, record).size(), zeros.size());
  // The charges add up to exactly the 8388608 decoded bytes, so nothing is charged twice or left
  // out.
  EXPECT_EQ(std::accumulate(charges.begin(), charges.end(), std::size_t{0}), zeros.size());
  // More than eight charges for 8 MiB means that a step is below 1 MiB on average.
  EXPECT_GT(charges.size(), 8u) << "charged as it inflates, not once at the end";

  std::size_t charged = 0;
  const auto refuse = [&](std::size_t Bytes) {
    // The test comes before the addition, so charged holds only accepted bytes and stays within 1
    // MiB.
    if (charged + Bytes > (std::size_t{1} << 20)) throw qvx::EWorkBudgetExceeded(u"the file is too large");
    charged += Bytes;
  };
  EXPECT_THROW(TPDFSource::DecodeStream(flate, raw, kHtMaxInflateSize, refuse), qvx::EWorkBudgetExceeded);
  // Steps were accepted before the refusal. One charge of 8 MiB for the whole result would have
  // thrown with charged still 0.
  EXPECT_GT(charged, 0u);
}

// ---------------------------------------------------------------- encryption

TEST(PDFEncryption, EncryptedFilesReadAsThePlainOne)
{
  for (const char* name : {"plain.pdf", "rc4-40.pdf", "rc4-128.pdf", "aes-128.pdf", "aes-256.pdf"}) {
    auto doc = Load(name);
    // The string_view makes this a comparison of text; comparing the two char pointers would
    // compare addresses.
    EXPECT_EQ(doc->Encrypted(), std::string_view(name) != "plain.pdf") << name;
    EXPECT_EQ(doc->Title, u"Caf\u00e9 (menu)") << name;
    // An ASSERT, because the next line dereferences the pointer. It ends the whole test, so the
    // remaining files are then not tried.
    ASSERT_NE(doc->InfoDictionary, nullptr) << name;
    EXPECT_EQ(doc->DecodeTextString(doc->InfoDictionary->ValueOf(u"Author"), 0, 0), u"Ab") << name;
    ASSERT_EQ(doc->PageCount(), 2) << name;
    EXPECT_EQ(doc->GetPage(0).Dictionary.TextOf(u"Secret"), u"Top secret text") << name;
    EXPECT_EQ(FirstPageContent(*doc), "BT (Hello) Tj ET") << name;
  }
}

// Four ways in: the handler gives the right password, the handler gives a wrong one, the document
// already has it, or there is neither. Each needs a new document, as the password is used while
// loading.
TEST(PDFEncryption, AUserPasswordIsAskedOnce)
{
  int asked = 0;
  auto doc = Load("user-secret.pdf", [&](THtOfficeDocument&, String& password) {
    ++asked;
    password = u"secret";
    return true;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(doc->Title, u"Caf\u00e9 (menu)");

  asked = 0;
  // A wrong answer raises at once. The handler returns true every time, so asking again until it
  // is right would never end here; asked has to stay at 1.
  EXPECT_THROW(Load("user-secret.pdf", [&](THtOfficeDocument&, String& password) {
                 ++asked;
                 password = u"wrong";
                 return true;
               }),
               EHtOfficeFileEncrypted);
  EXPECT_EQ(asked, 1);
  auto given = std::make_unique<TPDFDocument>();
  given->SetTextOnly(true);
  given->Password = u"secret";
  // A handler that throws turns any question into a test failure: loading with the password
  // already set must not reach it.
  given->OnPassword = [](THtOfficeDocument&, String&) -> bool { throw std::logic_error("asked"); };
  qvx::TMemoryStream stream(Fixture("user-secret.pdf"));
  given->LoadFromStream(stream);
  EXPECT_EQ(given->PageCount(), 2) << "the document's own password opens it without asking";
  try {
    Load("user-secret.pdf");
    // Reached only if Load returned; without a handler it has to throw, and the message is checked
    // below.
    FAIL() << "opened without a password";
  } catch (const EHtOfficeFileEncrypted& e) {
    EXPECT_STREQ(e.what(), "File is encrypted");
  }
}

// ---------------------------------------------------------------- document

TEST(PDFDocument, OutlineAnchorsFollowDestinationsAndNamedDestinations)
{
  // Anchors are "pdfpage" and the page index counted from 0, levels count from 1, and the text is
  // already escaped for HTML, hence "&amp;". The entry "Gone" leads to no page: it stays in the
  // list with an empty anchor.
  auto doc = Load("outline.pdf");
  ASSERT_EQ(doc->PageCount(), 3);
  const struct {
    const char16_t *Text;
    int Level;
    const char16_t* Anchor;
  } expected[] = {
      {u"One", 1, u"pdfpage0"},
      {u"\u00c4", 2, u"pdfpage2"},
      {u"Two &amp; more", 1, u"pdfpage1"},
      {u"Gone", 1, u""},
  };
  // An ASSERT, since the loop indexes Contents by the length of the expected table.
  ASSERT_EQ(doc->Contents.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(doc->Contents[i].Text, expected[i].Text) << i;
    EXPECT_EQ(doc->Contents[i].Level, expected[i].Level) << i;
    EXPECT_EQ(doc->Contents[i].Anchor, expected[i].Anchor) << i;
  }
}

TEST(PDFDocument, TitlesReadAsUTF16AfterTheMarkElsePDFDocEncoding)
{
  EXPECT_EQ(Load("title-utf16.pdf")->Title, u"One");
  // No byte order mark here, so the bytes are read as PDFDocEncoding and the accented letter still
  // comes out right.
  EXPECT_EQ(Load("plain.pdf")->Title, u"Caf\u00e9 (menu)");
}

TEST(PDFDocument, ARotatedFirstPageTurnsThePageSize)
{
  auto doc = Load("rotated.pdf");
  ASSERT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(doc->GetPage(0).Rotate, 90);
  const String html = doc->GetStyledHTML();
  // Guards the check below: if both orders of width and height gave the same CSS, finding the
  // turned size would prove nothing.
  ASSERT_NE(THtOfficeDocument::PageSizeCSS(1056, 816), THtOfficeDocument::PageSizeCSS(816, 1056));
  // Position 0 means that the markup begins with the @page rule. Its size is that of the first
  // page after turning, 1056 x 816, although the second page is smaller.
  EXPECT_EQ(html.find(u"<style>@page {size:" + THtOfficeDocument::PageSizeCSS(1056, 816) + u"; margin:0}\r\n"), 0u);
  EXPECT_NE(html.find(u"id=\"pdfpage0\" style=\"width:1056px;height:816px;\""), String::npos);
  // Page sizes are whole pixels at 96 to the inch: a height of 200 pt, for example, is 200 * 96 /
  // 72 = 266.67 and is written as 267.
  EXPECT_NE(html.find(u"id=\"pdfpage1\" style=\"width:400px;height:267px;\""), String::npos);
}

TEST(PDFDocument, AFileCutBeforeStartxrefStillListsItsPages)
{
  auto doc = Load("truncated.pdf");
  EXPECT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(doc->Title, u"Caf\u00e9 (menu)");
}

TEST(PDFDocument, AFileWithoutPagesGivesTheStyleElementOnly)
{
  for (const char* name : {"nopages.pdf"}) {
    auto doc = Load(name);
    EXPECT_EQ(doc->PageCount(), 0);
    const String html = doc->GetStyledHTML();
    // Compared as a whole: with no first page to take a size from, nothing but the style element
    // may appear, not even an @page rule.
    EXPECT_EQ(html, u"<style>" + doc->GetStyle() + u"</style>");
    EXPECT_EQ(html.find(u"@page"), String::npos);
    EXPECT_NE(html.find(u"clipPath path {clip-rule: evenodd}"), String::npos);
  }
}

// A page whose trailer names an encryption handler nobody knows.
RawByteString UnknownEncryption()
{
  RawByteString file = MakePDF({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                {3, "<< /Type /Page /Parent 2 0 R >>"}});
  const std::string root = "/Root 1 0 R >>";
  // The searched text has to occur exactly so in what MakePDF writes; otherwise find gives npos
  // and replace throws std::out_of_range.
  file.replace(file.find(root), root.size(),
               "/Root 1 0 R /Encrypt << /Filter /FOOBAR /V 1 /R 2 /Length 40 >>"
               " /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] >>");
  return file;
}

TEST(PDFDocument, UnreadableFilesRaise)
{
  struct TCase {
    const char* Name;
    RawByteString Bytes;
    const char16_t* Message;  // empty: the file opens
    bool Encrypted;
  };
  const TCase cases[] = {
      {"not a pdf", "%PDF-1.4\nnot a pdf\n%%EOF", u"PDF file cannot be read", false},
      {"no header either", "not a PDF at all", u"PDF file cannot be read", false},
      {"report.pdf's first 100 bytes", Fixture("report.pdf").substr(0, 100), u"PDF file cannot be read", false},
      {"unknown encryption", UnknownEncryption(), u"Unsupported PDF encryption", true},
      {"truncated.pdf, repaired", Fixture("truncated.pdf"), u"", false},
  };
  for (const TCase& c : cases) {
    auto doc = std::make_unique<TPDFDocument>();
    qvx::TMemoryStream stream(c.Bytes);
    String message;
    bool encrypted = false;
    try {
      // Each case takes a new document and reads in the default mode, without SetTextOnly.
      doc->LoadFromStream(stream);
    } catch (const EHtOfficeFileEncrypted& e) {
      // Only this handler sets the flag, so a case with Encrypted set demands this exception type
      // and not just the right message. An exception of neither type fails the test.
      message = e.Message();
      encrypted = true;
    } catch (const EHtOfficeException& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.Message) << c.Name;
    EXPECT_EQ(encrypted, c.Encrypted) << c.Name;
    // An empty message marks a file that opens; it then has to list both its pages.
    if (!*c.Message) {
      EXPECT_EQ(doc->PageCount(), 2) << c.Name;
    }
  }
}

TEST(PDFDocument, PagesArePartsAndTextModeIsOffered)
{
  auto doc = Load("plain.pdf");
  EXPECT_TRUE(TPDFDocument::SupportsTextMode());
  ASSERT_EQ(doc->GetPartCount(), 2);
  EXPECT_NE(doc->GetPart(1).GetHTML().find(u"id=\"pdfpage1\""), String::npos);
  EXPECT_EQ(&doc->GetPart(1).GetDocument(), doc.get());
  // Parts count from 0, so 2 is the first index past the end; it raises and does not return an
  // empty part.
  EXPECT_THROW(doc->GetPart(2), EHtOfficeException);
  // The first page's content is "BT (Hello) Tj ET", which selects no font, and no text comes out
  // of it.
  EXPECT_EQ(doc->GetText({}), u"");
  EXPECT_EQ(doc->StyleSheetPages, 1);
  EXPECT_TRUE(doc->GetPictureBytes(u"page0").empty()) << "a page picture name without a point";
  // A well-formed name whose page does not exist gives empty bytes, not an exception, unlike
  // GetPart.
  EXPECT_TRUE(doc->GetPictureBytes(u"page7.png").empty());
  // Sets the picture by hand, so the lookup by name, "page0" for the first page, is checked
  // without drawing the page.
  doc->GetPage(0).PictureData = u"<svg/>";
  EXPECT_EQ(doc->GetPictureBytes(u"page0.svg"), TBytes({'<', 's', 'v', 'g', '/', '>'}));
}

// ---------------------------------------------------------------- hostile

TEST(PDFHostile, AKidsCycleListsEachPageOnce)
{
  auto doc = Load("kids-cycle.pdf");
  // Both the count and the numbers matter: a page met again by way of the cycle must neither be
  // added nor use up a number.
  ASSERT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(doc->GetPage(0).PageNumber, 0);
  EXPECT_EQ(doc->GetPage(1).PageNumber, 1);
}

TEST(PDFHostile, AnOutlineCycleEndsTheChain)
{
  auto doc = Load("outline-cycle.pdf");
  // The entry that leads back ends the list; the two read before it are kept.
  ASSERT_EQ(doc->Contents.size(), 2u);
  EXPECT_EQ(doc->Contents[0].Text, u"A");
  EXPECT_EQ(doc->Contents[1].Text, u"B");
}

TEST(PDFHostile, APageTreeIsWalkedToItsDepthBound)
{
  auto doc = Load("deep-tree.pdf");
  ASSERT_EQ(doc->PageCount(), 1) << "the page at depth 10 is listed, the one at depth 100 is not";
  // Compares addresses: the page refers to the dictionary inside the document's own object 200 and
  // holds no copy of it.
  EXPECT_EQ(&doc->GetPage(0).Dictionary, Value(*doc, 200));
}


TEST(PDFDocument, PageTextReadsAsPdftotextReadsIt)
{
  std::ifstream file(std::filesystem::path(QVX_FIXTURES) / "pdf" / "outlines.pdf", std::ios::binary);
  auto doc = std::make_unique<TPDFDocument>();
  doc->SetTextOnly(true);
  qvx::TMemoryStream stream(RawByteString(std::istreambuf_iterator<char>(file), {}));
  doc->LoadFromStream(stream);
  // pdftotext reads "one", "two", "three", a page each.
  EXPECT_EQ(doc->GetText({}), u"one\r\ntwo\r\nthree\r\n");
  // Switches the loaded document from text to drawing, so one load serves both checks. The page at
  // index 1 is the second, which reads "two".
  doc->TextOnly = false;
  const String html = doc->GetPage(1).GetHTML();
  EXPECT_NE(html.find(u">two</text>"), String::npos);
}
TEST(PDFDocument, TextRoadKeepsDashesAndPages)
{
  // Table cells 100 pt apart on one baseline, a range broken after its dash,
  // a word hyphenated at a line's end, a dash before text of another font on
  // the same line, then a second page.
  const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                           " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>";
  // Td moves from the start of the current line, so the cells stand at x 100, 200 and 300. T* goes
  // down by the 12 pt that TL sets. The 4 follows its dash on the same baseline in Courier.
  const std::string first =
      "BT /F1 10 Tf 100 700 Td (Q1) Tj 100 0 Td (-) Tj 100 0 Td (20) Tj ET "
      "BT /F1 10 Tf 12 TL 100 680 Td (Range 10-) Tj T* (20 units) Tj T* (exam-) Tj T* (ple) Tj "
      "T* (pages 3-) Tj /F2 10 Tf (4) Tj T* /F1 10 Tf (last word of page one) Tj ET";
  // The fonts hang on the Pages node, so both pages find F1 and F2 only by inheriting Resources.
  auto doc = LoadPDF(MakePDF({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                              {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /Resources " + font + " >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
                              {4, Stream(first)},
                              {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
                              {6, Stream("BT /F1 10 Tf 100 700 Td (First word of page two) Tj ET")}}));
  doc->SetTextOnly(true);
  // The distant cells become lines of their own. "10-" before "20 units" keeps dash and line
  // break, "exam-" and "ple" join without the dash, and "3-" takes the 4 although the font
  // changes. The second page starts on a new line.
  EXPECT_EQ(doc->GetText({}), u"Q1\r\n-\r\n20\r\nRange 10-\r\n20 units\r\nexample\r\npages 3-4\r\n"
                              u"last word of page one\r\nFirst word of page two\r\n");
}

TEST(PDFDocument, AReportInThreeKindsOfFontReadsItsLinesAndHasTwoFaces)
{
  // Helvetica without a program, a DejaVu Sans subset with WinAnsi codes and
  // a Type 0 font of glyph codes with a ToUnicode map (make_import_pdfs.py).
  auto doc = Load("report.pdf");
  const String text = doc->GetText({});
  for (const char16_t* line : {u"Quarterly report of the valley mill", u"Grain ground: 412 tonnes of wheat, 96 of rye",
                               u"Repairs to the sluice gate cost less than the budget allowed.",
                               u"Signed by the miller and the clerk of the works."})
    EXPECT_NE(text.find(line), String::npos) << qvx::StringToUtf8(line) << " in " << qvx::StringToUtf8(text);
  // A second document without text mode, because the faces are looked for in the style sheet of
  // drawn pages.
  auto shown = std::make_unique<TPDFDocument>();
  qvx::TMemoryStream stream(Fixture("report.pdf"));
  shown->LoadFromStream(stream);
  // The result is dropped: the call is there to produce the pages before GetStyle is read, as the
  // faces come from the fonts they use.
  shown->GetHTML();
  const String sheet = shown->GetStyle();
  EXPECT_NE(sheet.find(u"font-family: 'DejaVuSans6'"), String::npos);
  EXPECT_NE(sheet.find(u"font-family: 'DejaVuSans9'"), String::npos);
}
}  // namespace
}  // namespace html
