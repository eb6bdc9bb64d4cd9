/*
 * Builds office, PDF and picture files of a chosen size in memory and wraps them in a mail
 * message. Each generator returns a whole file as a byte string; the caller puts it in a
 * TAttachmentFile with a name and a type, and MessageWith encodes the list into one MIME text. The
 * DOCX and XLSX generators write their XML parts by hand and hand them to ZipPackage, while the
 * DOCX and PDF generators draw their prose from ReportSentence through a running sentence number.
 * Text, cell values and pixels follow from the arguments alone, so runs of the same size get the
 * same content.
 */
#pragma once
// Large attachments for the preview benchmark, written at run time by our own
// writers (nothing large is committed): a DOCX of Pages pages and an XLSX of
// Rows rows packed by the rich-text ZIP packer, a PDF of Pages pages drawn by
// the PDF writer with an embedded Liberation Sans subset, and the MIME
// message that carries them as base64 parts.
#include <memory>
#include <string>
#include <vector>

#include "Common/xBase64.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfSystemFonts.h"
#include "richtext/RVZip.h"
#include "support/OOXMLParts.h"

namespace qvx::bench {

// Bytes holds the raw file, not its base64 form. MessageWith copies Name and ContentType into the
// headers as they are, so they must be plain ASCII without quotes or line breaks.
struct TAttachmentFile {
  std::string Name, ContentType, Bytes;
};

// Sentence N of the documents' running text: plain English words, so that
// line breaking and text runs are as in a real report.
inline std::string ReportSentence(int N)
{
  static const char* const kWords[] = {
      "the",     "mill",    "turns",   "grain",     "into",     "flour",   "while",   "water",   "from",
      "river",   "drives",  "its",     "wheel",     "season",   "after",   "season",  "records", "show",
      "yields",  "rising",  "steadily", "because",  "farmers",  "bring",   "cleaner", "harvests", "and",
      "millers", "keep",    "stones",  "sharp",     "accounts", "balance", "costs",   "against", "sales"};
  // There are 36 words, and the step of 5 below shares no factor with 36, so the at most 20 words
  // of a sentence come from different places in the table. N must not be negative, or the index
  // would be too.
  constexpr int kCount = static_cast<int>(std::size(kWords));
  std::string text = "Item " + std::to_string(N + 1) + ":";
  // From 12 to 20 words. Sentence 0 has 12 and takes entries 0, 5, 10 and so on: "Item 1: the
  // flour drives ...".
  const int length = 12 + N % 9;
  for (int w = 0; w < length; ++w) text += std::string(" ") + kWords[(N * 7 + w * 5) % kCount];
  return text + ".";
}

// A paragraph of Sentences sentences starting at sentence First.
inline std::string ReportParagraph(int First, int Sentences)
{
  // Uses up the numbers First to First + Sentences - 1; the caller moves its own counter on by as
  // many. Zero sentences give an empty string.
  std::string text;
  for (int s = 0; s < Sentences; ++s) text += (s ? " " : "") + ReportSentence(First + s);
  return text;
}

// The package of the members, deflated.
inline std::string ZipPackage(const std::vector<std::pair<std::string, std::string>>& Members)
{
  // The stream is declared before the packer that writes to it, so it outlives the packer.
  TMemoryStream out;
  richtext::TRVZipPacker zip;
  zip.CreateZipInStream(out);
  for (const auto& [name, data] : Members) zip.Add(name, data.data(), data.size());
  // Must come before the bytes are read: a ZIP archive ends with a directory of its members, which
  // can only be written once the last one is in.
  zip.Close();
  return out.Data();
}

using qvx::testing::ContentTypes;
using qvx::testing::kOfficeRelationships;
using qvx::testing::kXmlDeclaration;
using qvx::testing::Relationships;

// Pages pages, each a Heading 1, six paragraphs of about 80 words with a bold
// and an italic run, and a page break; every fifth page also has a 4 x 6 table.
inline std::string LargeDocx(int Pages)
{
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  // Text goes into the XML unescaped, so it must not contain an ampersand or an angle bracket; the
  // generated sentences have neither. The space attribute keeps the leading blank that separates a
  // run from the one before it, which a reader could otherwise drop.
  const auto run = [](const std::string& Props, const std::string& Text) {
    return "<w:r>" + (Props.empty() ? "" : "<w:rPr>" + Props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + Text +
           "</w:t></w:r>";
  };
  std::string body;
  // Runs on across paragraphs and pages, so no sentence number occurs twice. A paragraph takes
  // five (one bold, three plain, one italic) and a page thirty: the second page starts with "Item
  // 31:".
  int sentence = 0;
  for (int page = 0; page < Pages; ++page) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run("", "Chapter " + std::to_string(page + 1)) +
            "</w:p>";
    for (int p = 0; p < 6; ++p, sentence += 5)
      body += "<w:p>" + run("<w:b/>", ReportSentence(sentence)) + run("", " " + ReportParagraph(sentence + 1, 3)) +
              run("<w:i/>", " " + ReportSentence(sentence + 4)) + "</w:p>";
    // The page index starts at 0, so the tables fall on pages 5, 10, 15 and so on; a document of
    // fewer than five pages has none.
    if (page % 5 == 4) {
      // Four columns of 2254 twips make 9016, just inside the 9026 that the page width of 11906
      // leaves between two margins of 1440.
      body += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
              "<w:tblGrid><w:gridCol w:w=\"2254\"/><w:gridCol w:w=\"2254\"/><w:gridCol w:w=\"2254\"/>"
              "<w:gridCol w:w=\"2254\"/></w:tblGrid>";
      for (int r = 0; r < 6; ++r) {
        body += "<w:tr>";
        // Row 0 holds the bold captions. Below it a number tells its own place: on page 5, row 1,
        // column index 2 gives 500 + 10 + 2 = 512.
        for (int c = 0; c < 4; ++c)
          body += "<w:tc><w:tcPr><w:tcW w:w=\"2254\" w:type=\"dxa\"/></w:tcPr><w:p>" +
                  run(r == 0 ? "<w:b/>" : "", r == 0 ? "Column " + std::to_string(c + 1)
                                                     : std::to_string((page + 1) * 100 + r * 10 + c)) +
                  "</w:p></w:tc>";
        body += "</w:tr>";
      }
      body += "</w:tbl>";
    }
    // Only between pages: a break after the last one would add an empty page.
    if (page + 1 < Pages) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  }
  // The section properties have to be the last child of the body, so they follow all paragraphs
  // and tables. Sizes are in twips, which makes the page A4 with margins of one inch.
  const std::string document =
      kXmlDeclaration + ("<w:document xmlns:w=\"" + w + "\"><w:body>" + body) +
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
      "w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  // The style ids Heading1 and TableGrid must stay the same as those the body refers to. Font
  // sizes count half points: 22 is 11 points and 32 is 16.
  const std::string styles =
      kXmlDeclaration + ("<w:styles xmlns:w=\"" + w + "\">") +
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz w:val=\"22\"/>"
      "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/>"
      "</w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
      "<w:next w:val=\"Normal\"/><w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"0\"/><w:outlineLvl "
      "w:val=\"0\"/></w:pPr><w:rPr><w:color w:val=\"2F5496\"/><w:sz w:val=\"32\"/></w:rPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" "
      "w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV "
      "w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr></w:style></w:styles>";
  const std::string main = "application/vnd.openxmlformats-officedocument.wordprocessingml";
  // Content types name the parts by absolute path, whereas a relationship target is relative to
  // the folder of the part that owns it: "styles.xml" below means word/styles.xml. Renaming a part
  // means changing both, and the member name.
  return ZipPackage({
      {"[Content_Types].xml",
       ContentTypes({{"/word/document.xml", main + ".document.main+xml"}, {"/word/styles.xml", main + ".styles+xml"}})},
      {"_rels/.rels", Relationships({{"officeDocument", "word/document.xml"}})},
      {"word/_rels/document.xml.rels", Relationships({{"styles", "styles.xml"}})},
      {"word/document.xml", document},
      {"word/styles.xml", styles},
  });
}

// One sheet of a bold header row and Rows rows of eight columns: a date, an
// invoice number, a customer and a region (shared strings), a quantity, a
// unit price and an amount (a formula with its cached value) in a number
// format, and a paid flag.
inline std::string LargeXlsx(int Rows)
{
  static const char* const kCustomers[] = {"Northfield Outfitters", "Brisk Lane Foods", "Harrow & Sons",
                                           "Millbrook Bakery",      "Quayside Traders", "Oakmoor Farms",
                                           "Redwater Grain",        "Stonebridge Co-op"};
  static const char* const kRegions[] = {"North", "South", "East", "West", "Coast", "Upland"};
  constexpr int kCustomerCount = static_cast<int>(std::size(kCustomers));
  constexpr int kRegionCount = static_cast<int>(std::size(kRegions));
  // Shared strings: the header's eight, the customers, the regions, then one invoice number per row.
  static const char* const kHeader[] = {"Date", "Invoice", "Customer", "Region", "Quantity", "Unit price", "Amount", "Paid"};
  // Cells refer to these strings by position, so the order of the insertions must match the
  // first... indexes below.
  std::vector<std::string> strings(std::begin(kHeader), std::end(kHeader));
  strings.insert(strings.end(), std::begin(kCustomers), std::end(kCustomers));
  strings.insert(strings.end(), std::begin(kRegions), std::end(kRegions));
  // With 8 captions, 8 customers and 6 regions these are 8, 16 and 22, so the invoice number of
  // row r is string 22 + r.
  const int firstCustomer = 8, firstRegion = firstCustomer + kCustomerCount, firstInvoice = firstRegion + kRegionCount;
  std::string sheet;
  // A rough allowance per row that spares repeated regrowth of the string. Rows must not be
  // negative, as the cast would turn it into a huge size.
  sheet.reserve(static_cast<std::size_t>(Rows) * 420);
  sheet += "<row r=\"1\">";
  // c serves as column letter and as string index at once, since the captions are the first eight
  // strings.
  for (int c = 0; c < 8; ++c)
    sheet += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + "1\" s=\"1\" t=\"s\"><v>" + std::to_string(c) +
             "</v></c>";
  sheet += "</row>";
  for (int r = 0; r < Rows; ++r) {
    // Sheet rows count from 1 and the header has the first, so r = 0 is written as row 2.
    const std::string row = std::to_string(r + 2);
    // Exactly one string per row, added in row order; anything else pushed in this loop would
    // shift the invoice indexes.
    strings.push_back("INV-" + std::to_string(100000 + r));
    // Quantities run from 1 to 250 and prices from 1.99 to 99.98, scattered by the multipliers but
    // the same on every run.
    const int quantity = 1 + (r * 37) % 250;
    const int cents = 199 + (r * 131) % 9800;
    // Money stays in whole cents and is split into digits, which avoids rounding and keeps zeros.
    // For r = 1 the quantity is 38 and the price 330 cents, written "3.30"; the amount is 12540
    // cents, written "125.40".
    const std::string price = std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
                              std::to_string(cents % 10);
    const long long amountCents = static_cast<long long>(quantity) * cents;
    const std::string amount = std::to_string(amountCents / 100) + "." + std::to_string(amountCents % 100 / 10) +
                               std::to_string(amountCents % 10);
    // The s attributes are positions in the cellXfs list of the styles part: 1 the header, 2 the
    // date, 3 the money format. Thirty successive rows share a date. The formula carries its
    // computed value, so a reader that does not calculate can still show the amount. Rows 0, 3, 6
    // and so on are unpaid.
    sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" s=\"2\"><v>" + std::to_string(44927 + r / 30) +
             "</v></c><c r=\"B" + row + "\" t=\"s\"><v>" + std::to_string(firstInvoice + r) + "</v></c><c r=\"C" +
             row + "\" t=\"s\"><v>" + std::to_string(firstCustomer + r % kCustomerCount) + "</v></c><c r=\"D" + row +
             "\" t=\"s\"><v>" + std::to_string(firstRegion + r % kRegionCount) + "</v></c><c r=\"E" + row +
             "\"><v>" + std::to_string(quantity) + "</v></c><c r=\"F" + row + "\" s=\"3\"><v>" + price +
             "</v></c><c r=\"G" + row + "\" s=\"3\"><f>E" + row + "*F" + row + "</f><v>" + amount +
             "</v></c><c r=\"H" + row + "\" t=\"b\"><v>" + (r % 3 ? "1" : "0") + "</v></c></row>";
  }
  std::string shared = kXmlDeclaration + std::string("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                                                     "2006/main\" count=\"") +
                       std::to_string(strings.size()) + "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
  for (const std::string& s : strings) {
    std::string escaped;
    // The ampersand of "Harrow & Sons" would make the XML malformed. It is the only special
    // character in these strings; a new string with an angle bracket would need more escaping
    // here.
    for (char c : s) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    shared += "<si><t>" + escaped + "</t></si>";
  }
  shared += "</sst>";
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  // The header adds one to the row count, so the used range is A1:H1 even when Rows is 0.
  const std::string last = std::to_string(Rows + 1);
  const std::string main = "application/vnd.openxmlformats-officedocument.spreadsheetml";
  // The r:id of the sheet in the workbook part has to equal the id that Relationships gives the
  // worksheet entry.
  return ZipPackage({
      {"[Content_Types].xml",
       ContentTypes({{"/xl/workbook.xml", main + ".sheet.main+xml"},
                     {"/xl/worksheets/sheet1.xml", main + ".worksheet+xml"},
                     {"/xl/styles.xml", main + ".styles+xml"},
                     {"/xl/sharedStrings.xml", main + ".sharedStrings+xml"}})},
      {"_rels/.rels", Relationships({{"officeDocument", "xl/workbook.xml"}})},
      {"xl/_rels/workbook.xml.rels",
       Relationships({{"worksheet", "worksheets/sheet1.xml"}, {"styles", "styles.xml"}, {"sharedStrings", "sharedStrings.xml"}})},
      {"xl/workbook.xml", kXmlDeclaration + ("<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + kOfficeRelationships +
                                             "\"><sheets><sheet name=\"Sales\" sheetId=\"1\" r:id=\"rId1\"/>"
                                             "</sheets></workbook>")},
      {"xl/styles.xml",
       kXmlDeclaration + ("<styleSheet xmlns=\"" + ns + "\">") +
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/>"
           "<name val=\"Calibri\"/></font></fonts><fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\"><fgColor "
           "rgb=\"FFDDEEFF\"/></patternFill></fill></fills><borders count=\"1\"><border><left/><right/><top/>"
           "<bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
           "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" "
           "fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" "
           "xfId=\"0\" applyFont=\"1\" applyFill=\"1\"/><xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
           "xfId=\"0\" applyNumberFormat=\"1\"/><xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
           "xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
           "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"},
      {"xl/sharedStrings.xml", shared},
      {"xl/worksheets/sheet1.xml",
       kXmlDeclaration + ("<worksheet xmlns=\"" + ns + "\"><dimension ref=\"A1:H" + last + "\"/>") +
           "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
           "state=\"frozen\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" "
           "max=\"1\" width=\"12\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"24\" customWidth=\"1\"/>"
           "<col min=\"6\" max=\"7\" width=\"14\" customWidth=\"1\"/></cols><sheetData>" +
           sheet + "</sheetData></worksheet>"},
  });
}

// Pages A4 pages, each a bold 16-point heading and 46 lines of 11-point text.
inline std::string LargePdf(int Pages)
{
  pdf::TPdfDocument doc(false, pdf::pdfaNone, std::make_shared<pdf::TPdfSystemFonts>());
  doc.EmbeddedTTF = true;
  doc.Title = u"Annual report";
  // Carries on over the pages, 46 sentences each, so page 2 begins with "Item 47:".
  int sentence = 0;
  for (int page = 0; page < Pages; ++page) {
    doc.AddPage();
    pdf::TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont(u"Liberation Sans", pdf::pfsBold, 16);
    canvas.TextOutW(72, 780, u"Chapter " + IntToStr(page + 1));
    canvas.SetFont(u"Liberation Sans", 0, 11);
    // PDF coordinates grow upwards, so lines go down by subtracting. The last one stands at 750 -
    // 45 * 14.5 = 97.5, still above a bottom margin of 72.
    for (int line = 0; line < 46; ++line, ++sentence)
      canvas.TextOutW(72, 750 - line * 14.5, Utf8ToString(ReportSentence(sentence)));
  }
  TMemoryStream out;
  doc.SaveToStream(out);
  return out.Data();
}

// A Side x Side 8-bit grey TIFF, one uncompressed strip of a diagonal ramp.
inline std::string LargeTiff(int Side)
{
  // Low byte first, as the "II" at the start of the file announces.
  const auto le16 = [](std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8 & 0xFF); };
  const auto le32 = [&](std::string& out, unsigned v) { le16(out, v & 0xFFFF), le16(out, v >> 16); };
  const unsigned side = static_cast<unsigned>(Side);
  // The product must fit in 32 bits, both here and in the directory, so Side may be at most 65535.
  const unsigned pixels = side * side;
  constexpr unsigned kEntries = 9;
  // 8 + 2 + 108 + 4 = 122: the header, the entry count, nine entries of 12 bytes and the offset of
  // a next directory. The pixels start right there.
  constexpr unsigned kStrip = 8 + 2 + kEntries * 12 + 4;  // after the header and the one directory
  std::string out = "II";
  le16(out, 42);
  le32(out, 8);
  // TIFF wants the entries in ascending order of tag. Type 3 is a 16-bit value and type 4 a 32-bit
  // one. The rows per strip equal the height, which makes the picture a single strip.
  const struct { unsigned Tag, Type, Value; } entries[] = {
      {256, 4, side}, {257, 4, side}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
      {273, 4, kStrip}, {277, 3, 1}, {278, 4, side}, {279, 4, pixels}};
  // Another entry without a larger kEntries would leave kStrip pointing into the directory.
  static_assert(sizeof(entries) / sizeof(entries[0]) == kEntries);
  le16(out, kEntries);
  for (const auto& e : entries) {
    le16(out, e.Tag);
    le16(out, e.Type);
    le32(out, 1);
    // The value field is four bytes wide, and a 16-bit value fills its first two; the zeros keep
    // the entry at 12 bytes.
    if (e.Type == 3) {
      le16(out, e.Value);
      le16(out, 0);
    } else {
      le32(out, e.Value);
    }
  }
  // A next-directory offset of zero ends the chain: the file has one picture.
  le32(out, 0);
  out.reserve(kStrip + pixels);
  // Brightness wraps after 255: x = 200, y = 100 gives 300, stored as 44.
  for (unsigned y = 0; y < side; ++y)
    for (unsigned x = 0; x < side; ++x) out += static_cast<char>((x + y) & 0xFF);
  return out;
}

// A message from Bench to Reader with a short text and the files as attachments.
inline std::string MessageWith(const std::vector<TAttachmentFile>& Files)
{
  // The underscore is not in the base64 alphabet, so no encoded attachment can contain the
  // boundary. Its equals sign is why the header has to quote it.
  const std::string boundary = "=_large_attachments";
  std::string mime = "From: Bench <bench@example.com>\r\nTo: Reader <reader@example.com>\r\n"
                     "Subject: Large documents\r\nDate: Mon, 6 May 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"" +
                     boundary + "\"\r\n\r\n--" + boundary +
                     "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe large documents.\r\n";
  // The line break after the data puts the next delimiter at the start of a line, where it has to
  // be to be recognised. An empty list leaves a message with just the text part.
  for (const TAttachmentFile& file : Files)
    mime += "--" + boundary + "\r\nContent-Type: " + file.ContentType + "; name=\"" + file.Name +
            "\"\r\nContent-Disposition: attachment; filename=\"" + file.Name +
            "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + EncodeBase64Lines(file.Bytes) + "\r\n";
  // The two trailing hyphens mark the end of the last part.
  return mime + "--" + boundary + "--\r\n";
}

}  // namespace qvx::bench
