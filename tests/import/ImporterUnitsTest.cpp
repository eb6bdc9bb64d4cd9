// The importers' start-up: the registry holds the table's rows in order,
// each with a converter of its own, and finds them ignoring case.
#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htImporterUnits.h"
#include "import/htTextDocument.h"
#include "import/pdf/htPDFExport.h"
#include "storage/CDFWriter.h"
#include "support/XLSTestWorkbook.h"

namespace html {
namespace {

// A converter that can be told from the real ones by its class name, which is also the key for
// unregistering it.
class TOtherConverter : public IHtDocumentConverter {
public:
  String FiletoHTML(const String&) override { return {}; }
  String StreamtoHTML(qvx::TStream&) override { return u"other"; }
  String StreamtoText(qvx::TStream&, const THtTextCallback&) override { return {}; }
  String DocumentClass() const override { return u"TOtherConverter"; }
};

// Compares the format exactly, letter case included, unlike GetConverter. Gives -1 when no record
// has it.
int IndexOf(StringView format)
{
  for (int i = 0; i < THtDocumentConverter::ConverterCount(); ++i)
    if (THtDocumentConverter::Converters(i).FileType == format) return i;
  return -1;
}

// The registry is static and shared by all tests here, so a test that changes it has to put it
// back; the set-up does not run again between tests.
class ImporterUnits : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    InitImageUnits();
    InitImporterUnits();
  }
};

TEST_F(ImporterUnits, TheRegistryListsTheTableRowsInOrderOnce)
{
  const int count = THtDocumentConverter::ConverterCount();
  // The set-up has already run this once; a second run must neither add rows nor repeat them.
  InitImporterUnits();
  EXPECT_EQ(THtDocumentConverter::ConverterCount(), count) << "a second start-up does nothing";
  // The order matters, because row i is compared with record i. A new importer needs its row at
  // the same place here as in the importer table.
  const struct {
    const char16_t *Format, *Mask, *Name, *Class;
  } rows[] = {
      {u"DOC", u"*.doc", u"Word 97-2003", u"TWordDocument"},
      {u"DOCX", u"*.docx", u"Word", u"TDOCXDocument"},
      {u"XLS", u"*.xls", u"Excel 97-2003", u"TExcelDocument"},
      {u"XLSX", u"*.xlsx", u"Excel", u"TXLSXDocument"},
      {u"XLSB", u"*.xlsb", u"Excel Binary", u"TXLSXDocument"},
      {u"PPT", u"*.ppt", u"PowerPoint 97-2003", u"TPowerPointDocument"},
      {u"PPTX", u"*.pptx", u"PowerPoint", u"TPPTXDocument"},
      {u"EPUB", u"*.epub", u"EPub", u"TEPUBDocument"},
      {u"PDF", u"*.pdf", u"PDF", u"TPDFDocument"},
      {u"RTF", u"*.rtf", u"Rich Text Format", u"TRTFDocument"},
      {u"HTML", u"*.html", u"HTML", u"THTMLContainer"},  {u"HTM", u"*.htm", u"HTML", u"THTMLContainer"},
      {u"TXT", u"*.txt", u"Text", u"TTextDocument"},     {u"CSV", u"*.csv", u"Comma Separated", u"TCSVDocument"},
      {u"CFG", u"*.cfg", u"Config", u"TTextDocument"},   {u"MD", u"*.md", u"Markdown", u"TMarkDownDocument"},
      {u"FB2", u"*.fb2", u"FB2", u"TFB2Document"},
      {u"PICT", u"*.pict", u"PICT", u"TPictImage"},      {u"PCT", u"*.pct", u"PICT", u"TPictImage"},
      {u"SXC", u"*.sxc", u"SXC", u"TSXCConverter"},
      {u"CHM", u"*.chm", u"CHM", u"TCHMContainer"},    {u"CHML", u"*.chml", u"CHM", u"TCHMContainer"},
      {u"TIFF", u"*.tiff", u"TIFF", u"THtTiffImage"},    {u"TIF", u"*.tif", u"TIF", u"THtTiffImage"},
      {u"DOCM", u"*.docm", u"Word Macro-Enabled", u"TDOCXDocument"},
      {u"DOTX", u"*.dotx", u"Word Template", u"TDOCXDocument"},
      {u"DOTM", u"*.dotm", u"Word Macro-Enabled Template", u"TDOCXDocument"},
      {u"DOT", u"*.dot", u"Word 97-2003 Template", u"TWordDocument"},
      {u"XLSM", u"*.xlsm", u"Excel Macro-Enabled", u"TXLSXDocument"},
      {u"XLTX", u"*.xltx", u"Excel Template", u"TXLSXDocument"},
      {u"XLTM", u"*.xltm", u"Excel Macro-Enabled Template", u"TXLSXDocument"},
      {u"XLT", u"*.xlt", u"Excel 97-2003 Template", u"TExcelDocument"},
      {u"PPTM", u"*.pptm", u"PowerPoint Macro-Enabled", u"TPPTXDocument"},
      {u"PPSX", u"*.ppsx", u"PowerPoint Show", u"TPPTXDocument"},
      {u"PPSM", u"*.ppsm", u"PowerPoint Macro-Enabled Show", u"TPPTXDocument"},
      {u"POTX", u"*.potx", u"PowerPoint Template", u"TPPTXDocument"},
      {u"PPS", u"*.pps", u"PowerPoint 97-2003 Show", u"TPowerPointDocument"},
      {u"POT", u"*.pot", u"PowerPoint 97-2003 Template", u"TPowerPointDocument"},
      {u"ODS", u"*.ods", u"OpenDocument Spreadsheet", u"TSXCConverter"},
  };
  ASSERT_EQ(ImporterTable().size(), std::size(rows));
  // Both sizes are asserted before the loop, since it indexes rows by the registry's count and a
  // longer registry would read past the array.
  ASSERT_EQ(count, static_cast<int>(std::size(rows)));
  for (int i = 0; i < count; ++i) {
    const THtDocumentConverterRec& rec = THtDocumentConverter::Converters(i);
    EXPECT_EQ(rec.FileType, rows[i].Format);
    EXPECT_EQ(rec.FileExt, rows[i].Mask);
    EXPECT_EQ(rec.Name, rows[i].Name);
    EXPECT_EQ(rec.Converter->DocumentClass(), rows[i].Class);
  }
}

TEST_F(ImporterUnits, FormatsAreFoundIgnoringCaseAndRowsShareNoConverter)
{
  const auto txt = THtDocumentConverter::GetConverter(u"TXT");
  ASSERT_NE(txt, nullptr);
  // This compares pointers: every spelling must give the very same converter object, not just one
  // of the same class.
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"txt"), txt);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"Txt"), txt);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"JPG"), nullptr);
  const auto html = THtDocumentConverter::GetConverter(u"HTML");
  const auto htm = THtDocumentConverter::GetConverter(u"HTM");
  ASSERT_NE(html, nullptr);
  ASSERT_NE(htm, nullptr);
  // The two formats share a class but not an object, so replacing the converter of one leaves the
  // other alone.
  EXPECT_NE(html, htm);
  EXPECT_EQ(html->DocumentClass(), u"THTMLContainer");
  EXPECT_EQ(htm->DocumentClass(), u"THTMLContainer");
  const auto cfg = THtDocumentConverter::GetConverter(u"CFG");
  EXPECT_NE(cfg, txt);
  EXPECT_EQ(cfg->DocumentClass(), u"TTextDocument");
  // Text mode returns the characters as they are, with no escaping of the angle brackets.
  qvx::TMemoryStream stream("one <two>");
  EXPECT_EQ(txt->StreamtoText(stream, {}), u"one <two>");
}

TEST_F(ImporterUnits, RegisteringAFormatAgainReplacesOnlyItsConverter)
{
  // Holding the shared pointer keeps the real converter alive while another takes its place, so
  // that it can be registered again at the end.
  const auto original = THtDocumentConverter::GetConverter(u"TXT");
  const int index = IndexOf(u"TXT");
  const int count = THtDocumentConverter::ConverterCount();
  const auto other = std::make_shared<TOtherConverter>();
  // The mask and name passed here differ from the registered ones on purpose: the checks below
  // show that an existing record keeps its own and takes only the new converter.
  THtDocumentConverter::RegisterConverter(u"TXT", u"*.other", u"Other", other);
  EXPECT_EQ(THtDocumentConverter::ConverterCount(), count);
  EXPECT_EQ(IndexOf(u"TXT"), index);
  EXPECT_EQ(THtDocumentConverter::Converters(index).FileExt, u"*.txt");
  EXPECT_EQ(THtDocumentConverter::Converters(index).Name, u"Text");
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"txt"), other);

  // Another letter case is another record, which no lookup reaches.
  THtDocumentConverter::RegisterConverter(u"txt", u"*.txt", u"Lower", std::make_shared<TOtherConverter>());
  EXPECT_EQ(THtDocumentConverter::ConverterCount(), count + 1);
  // Registering matches the format by exact case, so "txt" finds no record and a new one is
  // appended, at the index that was the count before.
  EXPECT_EQ(THtDocumentConverter::Converters(count).FileType, u"txt");
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"txt"), other);

  // The order of these two steps matters. Unregistering goes by class name, and while TXT still
  // holds a TOtherConverter its record would match too. With the original back in place only the
  // lower-case record goes, and the count returns to its first value.
  THtDocumentConverter::RegisterConverter(u"TXT", u"*.txt", u"Text", original);
  THtDocumentConverter::UnRegisterConverter(u"TOtherConverter");
  EXPECT_EQ(THtDocumentConverter::ConverterCount(), count);
}

TEST_F(ImporterUnits, TheStartUpInstallsTheFormatQualifier)
{
  // The qualifier reads 512 bytes or nothing.
  qvx::TMemoryStream page("<html><body>" + std::string(600, 'x') + "</body></html>");
  // The page is 626 bytes long, 12 for the opening tags, 600 of filler and 14 for the closing
  // ones, so it is past the 512 that the qualifier needs.
  EXPECT_EQ(THtDocumentConverter::GetStreamFormat(page), u"HTML");
  // Detection must leave the stream where it was, so that the importer can read it from the start.
  EXPECT_EQ(page.Position(), 0);
  // CSV reaches its importer only by name: no rule sniffs it.
  std::string rows = "name,size\n";
  while (rows.size() < 600) rows += "mill,12\n";
  // The loop ends at 602 bytes, 10 for the heading and 74 rows of 8, so the stream is long enough
  // to be examined and the result is not due to a short read.
  qvx::TMemoryStream csv(rows);
  EXPECT_NE(THtDocumentConverter::GetStreamFormat(csv), u"CSV");
}

TEST_F(ImporterUnits, TheEnginePDFExporterIsRegisteredAsPDF)
{
  // The PDF library registers its own exporter later in the program's
  // start-up and replaces this one; this test program has no such library.
  const THtPagedExporterClass found = THtPagedExporter::FindExporter(u"PDF");
  // What is found is a factory, not an exporter: it is tested for being set, then called to make
  // an object whose type can be checked.
  ASSERT_TRUE(found);
  EXPECT_NE(dynamic_cast<THtPDFExport*>(found().get()), nullptr);
}

// A compound file whose "\002OlePres000" stream holds a presentation of the
// clipboard format (PICT by default).
RawByteString PictPresentation(const RawByteString& Picture, std::uint32_t Format = 0x50494354u)
{
  RawByteString pres;
  // Nine 32-bit values, low byte first, make 36 bytes; the picture's size follows as the tenth, so
  // the picture starts at byte 40.
  for (const std::uint32_t v : {0xFFFFFFFFu, Format, 4u, 0u, 0u, 0u, 0u, 100u, 50u})
    pres.append({static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)});
  const std::uint32_t size = static_cast<std::uint32_t>(Picture.size());
  // Only the low two bytes of the size are written, the upper two being zero, so a picture passed
  // here has to be shorter than 65536 bytes. The two used below have 34 and 60.
  pres.append({static_cast<char>(size), static_cast<char>(size >> 8), '\0', '\0'});
  pres += Picture;
  qvx::TCDFWriter writer;
  writer.Root().CreateStream(u"\002OlePres000", pres);
  qvx::TMemoryStream out;
  writer.SaveToStream(out);
  return out.Data();
}

TEST_F(ImporterUnits, PictPreviewsOfEmbeddedObjectsAreDrawn)
{
  // Frame, version 2 and a red painted rectangle; then one opcode nobody knows.
  const RawByteString picture("\0\0\0\0\0\0\0\x64\0\xC8\0\x11\x02\xFF\0\x1A\xFF\xFF\0\0\0\0"
                              "\0\x31\0\1\0\2\0\3\0\4\0\xFF", 34);
  // The picture's 34 bytes are given with their length because most of them are NUL. They split
  // into 10 for size and frame, 4 for the version, 8 for the red colour, 10 for the rectangle and
  // 2 for the end opcode.
  TTextDocument doc;
  qvx::TMemoryStream stream(PictPresentation(picture));
  const String html = doc.OLEPreviewToHTML(stream, u"float:left", 30, 40);
  EXPECT_TRUE(html.starts_with(u"<svg fill=\"none\" stroke=\"none\" viewBox=\"0 0 0 0\" width=\"30\" height=\"40\" "
                               u"style=\"float:left\">"))
      << qvx::StringToUtf8(html);
  EXPECT_NE(html.find(u"fill=\"#ff0000\""), String::npos);
  // The first 32 bytes keep everything up to the rectangle, and the unknown opcode replaces the
  // end opcode. The result is empty although the rectangle came before it: a picture that cannot
  // be read to its end is not drawn in part.
  qvx::TMemoryStream unknown(PictPresentation(picture.substr(0, 32) + RawByteString("\x82\0", 2)));
  EXPECT_EQ(doc.OLEPreviewToHTML(unknown, {}, 30, 40), u"");
}

TEST_F(ImporterUnits, MetafilePreviewsOfEmbeddedObjectsAreDrawn)
{
  // A plain WMF: header, a red brush selected, a rectangle, the end record.
  const std::uint16_t words[] = {1,      9, 0x300, 30, 0, 1, 0, 0, 0, 7, 0, 0x02FC, 0, 0xFF, 0, 0,
                                 4,      0, 0x012D, 0, 7, 0, 0x041B, 20, 20, 0, 0, 3, 0, 0};
  // The words go out low byte first. The 30 in the header is the file's length in words, and the
  // parts add up to it: 9 for the header, 7 for the brush, 4 for its selection, 7 for the
  // rectangle and 3 for the end record. A changed record needs its own length and this total
  // changed too.
  RawByteString wmf;
  for (const std::uint16_t w : words) wmf.append({static_cast<char>(w), static_cast<char>(w >> 8)});
  TTextDocument doc;
  // The same WMF bytes are stored under both clipboard formats and must be drawn under either.
  for (const std::uint32_t format : {3u, 14u}) {
    qvx::TMemoryStream stream(PictPresentation(wmf, format));
    const String html = doc.OLEPreviewToHTML(stream, u"float:left", 30, 40);
    EXPECT_TRUE(html.starts_with(u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"40\" "))
        << qvx::StringToUtf8(html);
    EXPECT_NE(html.find(u"fill=\"#ff0000\""), String::npos) << qvx::StringToUtf8(html);
  }
}

TEST_F(ImporterUnits, AnXLSWorkbookPreviewsAsASheetTable)
{
  using namespace xlstest;
  // A workbook with one sheet, "Ledger", and one text cell. It is converted through the registry
  // and a stream, not by naming the importer's class, so the path from format name to sheet table
  // is covered as a whole.
  const Bytes book = Compound(Stream(BaseStyles() + XF({}), {{"Ledger", Label(0, 0, 0, "via registry")}}));
  const auto xls = THtDocumentConverter::GetConverter(u"XLS");
  ASSERT_NE(xls, nullptr);
  qvx::TMemoryStream stream(book);
  const std::string html = qvx::StringToUtf8(xls->StreamtoHTML(stream));
  EXPECT_NE(html.find(">via registry</td>"), std::string::npos);
  // The cell format becomes a numbered class, and its rule is limited to the sheet table, so it
  // does not style other parts of a page.
  EXPECT_NE(html.find(".sheettable .x0{"), std::string::npos);
  EXPECT_NE(html.find("Ledger</h2>"), std::string::npos);
}

}  // namespace
}  // namespace html
