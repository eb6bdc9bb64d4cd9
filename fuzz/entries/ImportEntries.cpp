// The document importers of import/ and import/base: Word, RTF, text,
// Markdown, CSV, e-books, help files, office packages and their charts.
#include "fuzz/entries/LibraryEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htFormatQualifier.h"
#include "import/base/htOfficeDocument.h"
#include "import/base/htOOChart.h"
#include "import/base/htOODocument.h"
#include "import/htCHMContainer.h"
#include "import/htCSVDocument.h"
#include "import/htDOCXClasses.h"
#include "import/htDOCXDocument.h"
#include "import/htEPUBDocument.h"
#include "import/htFB2Document.h"
#include "import/htMarkdown.h"
#include "import/htRTFDocument.h"
#include "import/htSXCConverter.h"
#include "import/htTextDocument.h"
#include "import/htTiffImage.h"
#include "import/htWordCSS.h"
#include "import/htWordDocument.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// The format qualifier from a position the first byte picks; it must leave
// the stream where it found it.
void FuzzOfficeSniff(std::string_view bytes)
{
  if (bytes.empty()) return;
  TMemoryStream stream{RawByteString(bytes)};
  const std::int64_t start = static_cast<std::uint8_t>(bytes[0]) % 4;
  stream.SetPosition(start);
  (void)html::THtFormatQualifier().StreamFormat(stream);
  if (stream.Position() != start) throw std::logic_error("the qualifier moved the stream");
}

// The preview of an embedded object's compound file; the renderer sees the
// picture data, which can never be more than the bytes given.
void FuzzOlePres(std::string_view bytes)
{
  static std::size_t lastData = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    html::THtOfficeDocument::SetMetafileRenderer([](const RawByteString& data, const html::TRect&, bool, StringView) {
      lastData = data.size();
      return String(u"<svg/>");
    });
  });
  lastData = 0;
  TMemoryStream stream{RawByteString(bytes)};
  html::THtOfficeBinaryDocument doc;
  (void)doc.OLEPreviewToHTML(stream, u"", 100, 100);
  if (lastData > bytes.size()) throw std::logic_error("the preview read more than the file holds");
}

// A Markdown attachment through the parser alone. A text without "<" can
// bring no markup of its own, so every tag in its HTML is one the parser makes.
void FuzzMarkdown(std::string_view bytes)
{
  const String text = Utf8ToString(bytes);
  html::TMDParser parser(text);
  parser.Render();
  if (text.find(u'<') != String::npos) return;
  static const std::vector<String> own = {u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"hr", u"blockquote", u"ul",
                                          u"ol", u"li", u"pre", u"code", u"table", u"tr", u"th", u"td", u"em", u"strong",
                                          u"s", u"sub", u"sup", u"a", u"img", u"br"};
  const String out = parser.OutStream->ToString();
  for (std::size_t p = out.find(u'<'); p != String::npos; p = out.find(u'<', p + 1)) {
    std::size_t q = p + 1 < out.size() && out[p + 1] == u'/' ? p + 2 : p + 1;
    const std::size_t start = q;
    while (q < out.size() && ((out[q] >= u'a' && out[q] <= u'z') || (out[q] >= u'0' && out[q] <= u'9'))) ++q;
    if (std::find(own.begin(), own.end(), out.substr(start, q - start)) == own.end())
      throw std::logic_error("the Markdown parser wrote markup it does not make");
  }
}

// A Word 97-2003 (or Word 6/95, Word 2) document read into HTML, with its
// formatting tables, and read again as text.
void FuzzDoc(std::string_view bytes)
{
  html::TWordDocument doc;
  doc.LoadFromBytes(std::string(bytes));
  (void)doc.GetHTML();
  // The formatting as the HTML writer converts it.
  const html::TWordCSSContext context{doc.Fonts, doc.StyleSheet};
  for (const html::TWordPara& para : doc.Formatting.Paragraphs) {
    (void)html::ParagraphCSS(para.Style->Effective, false);
    (void)html::RowCSS(para.Style->Effective);
  }
  for (const html::TWordPara& run : doc.Formatting.Runs) {
    html::TCSSStyleSet style;
    html::CharacterCSS(run.Style->Own, style, context);
    (void)doc.Text.TextOfRange(run.FcFirst, run.FcLast);
  }
  qvx::TMemoryStream stream{std::string(bytes)};
  (void)html::OfficeDocumentClass<html::TWordDocument>().StreamtoText(stream, {});
}

// Bytes as a text, HTML and Markdown attachment, converted as the attachment
// pane converts them, and as text: never more characters than bytes.
void FuzzTextDocument(std::string_view bytes)
{
  NeedImageService();
  const RawByteString data(bytes);
  for (const html::THtOfficeDocumentClass* cls :
       {&html::OfficeDocumentClass<html::TTextDocument>(), &html::OfficeDocumentClass<html::THTMLContainer>(),
        &html::OfficeDocumentClass<html::TMarkDownDocument>()}) {
    TMemoryStream stream(data);
    (void)cls->StreamtoHTML(stream);
  }
  TMemoryStream stream(data);
  if (html::OfficeDocumentClass<html::TTextDocument>().StreamtoText(stream, {}).size() > bytes.size())
    throw std::logic_error("the text importer decoded more characters than bytes");
}

// RTF bytes as an attachment, converted to HTML and to text. Without
// encapsulated HTML or metafiles every tag of the HTML is one the importer
// writes.
void FuzzRtfDocument(std::string_view bytes)
{
  NeedImageService();
  const RawByteString data(bytes);
  TMemoryStream stream(data);
  const String html = html::OfficeDocumentClass<html::TRTFDocument>().StreamtoHTML(stream);
  TMemoryStream again(data);
  (void)html::OfficeDocumentClass<html::TRTFDocument>().StreamtoText(again, {});
  for (const std::string_view word : {"htmltag", "wmetafile", "emfblip"})
    if (bytes.find(word) != std::string_view::npos) return;
  static const std::vector<String> own = {u"style", u"span", u"p", u"li", u"ul", u"div", u"table", u"tr", u"td",
                                          u"a", u"img", u"br", u"doc-section", u"header", u"footer"};
  for (std::size_t p = html.find(u'<'); p != String::npos; p = html.find(u'<', p + 1)) {
    std::size_t q = p + 1;
    if (q < html.size() && html[q] == u'/') ++q;
    std::size_t e = q;
    while (e < html.size() && ((html[e] >= u'a' && html[e] <= u'z') || (html[e] >= u'0' && html[e] <= u'9') || html[e] == u'-')) ++e;
    if (std::find(own.begin(), own.end(), html.substr(q, e - q)) == own.end())
      throw std::logic_error("the RTF importer wrote an element of the document's text");
  }
}

// A FictionBook e-book as HTML, with pictures embedded and by address, and as text.
void FuzzFb2(std::string_view bytes)
{
  NeedImageService();
  {
    html::TFB2Document doc;
    doc.LoadFromBytes(RawByteString(bytes));
    (void)doc.GetHTML();
  }
  {
    html::TFB2Document doc;
    doc.EmbedImages = false;
    doc.LoadFromBytes(RawByteString(bytes));
    (void)doc.GetPictureBytes(u"cover");
  }
  TMemoryStream stream{RawByteString(bytes)};
  (void)html::OfficeDocumentClass<html::TFB2Document>().StreamtoText(stream, {});
}

// A Compiled HTML Help file: its default topic as HTML, then every file of
// its directory extracted, none past the extraction limit.
void FuzzChm(std::string_view bytes)
{
  NeedImageService();
  {
    html::TCHMContainer doc;
    doc.LoadFromBytes(RawByteString(bytes));
    (void)doc.GetHTML();
  }
  if (!html::TCHMDocument::HasSignature(bytes)) return;
  const html::TCHMDocument chm{RawByteString(bytes), u"C:\\fuzz\\help.chm"};
  for (const auto& [name, entry] : chm.Directory())
    if (chm.ReadEntry(entry).size() > html::TCHMDocument::kMaxFileBytes)
      throw std::logic_error("a CHM file was extracted past the limit");
}

// Bytes as a CSV attachment: never more rows than the importer's limit.
void FuzzCsvDocument(std::string_view bytes)
{
  NeedImageService();
  TMemoryStream stream{RawByteString(bytes)};
  html::TCSVDocument doc;
  doc.LoadFromStream(stream);
  const String out = doc.GetHTML();
  int rows = 0;
  for (std::size_t p = out.find(u"<tr>"); p != String::npos; p = out.find(u"<tr>", p + 4)) ++rows;
  if (rows > html::TCSVDocument::kRowLimit) throw std::logic_error("the CSV importer wrote rows past its limit");
}

// A ZIP package, or an encrypted one opened with the default password, with
// every entry parsed as a part.
void FuzzOoxml(std::string_view bytes)
{
  html::TOODocument doc;
  doc.LoadFromBytes(RawByteString(bytes));
  for (std::int64_t i = 0; i < doc.Package->EntryCount(); ++i) (void)doc.ParsePartAt(i);
}

// A DOCX package as a page with its style text and embedded fonts, pictures
// left as links, and read again as text.
void FuzzDocx(std::string_view bytes)
{
  html::RegisterDOCXElementClasses();
  {
    html::TDOCXDocument doc;
    doc.EmbedImages = false;
    doc.ImagePrefix = u"docx:";
    doc.LoadFromBytes(RawByteString(bytes));
    (void)doc.GetStyledHTML();
  }
  qvx::TMemoryStream stream{std::string(bytes)};
  (void)html::OfficeDocumentClass<html::TDOCXDocument>().StreamtoText(stream, {});
}

// An EPUB book as a page, with pictures lazy, and in text mode.
void FuzzEpub(std::string_view bytes)
{
  {
    html::TEPUBDocument doc;
    doc.LoadFromBytes(RawByteString(bytes));
    (void)doc.GetHTML();
  }
  {
    html::TEPUBDocument doc;
    doc.EmbedImages = false;
    doc.ImagePrefix = u"epub:";
    doc.LoadFromBytes(RawByteString(bytes));
    (void)doc.GetImage(u"../x.png");
  }
  html::TEPUBDocument text;
  text.SetTextOnly(true);
  text.LoadFromBytes(RawByteString(bytes));
  (void)text.GetText({});
}

// An OpenDocument spreadsheet as a table, within its column and cell bounds.
void FuzzSxc(std::string_view bytes)
{
  html::TSXCConverter doc;
  doc.LoadFromBytes(RawByteString(bytes));
  (void)doc.GetHTML();
  if (doc.Columns.size() > static_cast<std::size_t>(html::TSXCConverter::kMaxColumns))
    throw std::logic_error("the spreadsheet importer read columns past its limit");
}

// A chart part as the box the office importers write for it: its table holds
// no more cells than the point bound (and the corner cell).
void FuzzOochart(std::string_view bytes)
{
  const std::unique_ptr<html::THtXMLNode> part = html::THtXMLNode::Create(qvx::Utf8ToString(RawByteString(bytes)));
  const String out = html::ChartToHTML(html::ReadChart(*part), 100, 50);
  int cells = 0;
  for (const StringView tag : {StringView(u"<td"), StringView(u"<th")})
    for (std::size_t at = out.find(tag); at != String::npos; at = out.find(tag, at + 1)) ++cells;
  if (cells > html::kMaxChartPoints + 1) throw std::logic_error("the chart table holds cells past the point bound");
}

// A TIFF attachment as the document pane converts it: one PNG per page and
// never more pages than the importer's bound.
void FuzzTiffDocument(std::string_view bytes)
{
  NeedImageService();
  html::THtTiffImage doc;
  doc.LoadFromBytes(RawByteString(bytes));
  if (doc.Pages.size() > static_cast<std::size_t>(html::THtTiffImage::kMaxPages))
    throw std::logic_error("the TIFF importer decoded pages past its bound");
  (void)doc.GetHTML();
}

constexpr TFuzzTarget kEntries[] = {
    {"officesniff", FuzzOfficeSniff},
    {"olepres", FuzzOlePres},
    {"rtfdoc", FuzzRtfDocument},
    {"markdown", FuzzMarkdown},
    {"doc", FuzzDoc},
    {"textdoc", FuzzTextDocument},
    {"csvdoc", FuzzCsvDocument},
    {"ooxml", FuzzOoxml},
    {"docx", FuzzDocx},
    {"epub", FuzzEpub},
    {"sxc", FuzzSxc},
    {"oochart", FuzzOochart},
    {"fb2", FuzzFb2},
    {"chm", FuzzChm},
    {"tiffdoc", FuzzTiffDocument},
};

}  // namespace

std::span<const TFuzzTarget> ImportEntries() { return kEntries; }

}  // namespace qvx::fuzz
