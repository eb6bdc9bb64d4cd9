#include "fuzz/FuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Common/TextFileLines.h"
#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/CSV/CSVProp.h"
#include "Converter/Image/ImageTask.h"
#include "Converter/Core/ArchiveFiles.h"
#ifdef QVX_PDF_TOOLKIT_ENTRY
#include "Converter/Core/Formats/PDF/xPDF.h"
#endif
#include "Rendering/Html/GoogleEmo.h"
#include "Rendering/Html/HTMTask.h"
#include "Rendering/Html/HtmlTaskUnits.h"
#include "Converter/Mail/Contacts/NetVCard.h"
#include "Converter/Mail/DynamicAttach.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailBodyCharset.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailMetafile.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/MimeTypes.h"
#include "Converter/Mail/OutlookMessageDocument.h"
#include "Converter/Mail/calendar/vCalendar.h"
#include "Converter/Mail/mime/MimeDecode.h"
#include "Converter/Mail/mime/mpMailHeader.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "Converter/Mail/mime/xMailDate.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "Converter/Mail/net/NetHeaderCoder.h"
#include "Converter/Mail/net/NetMessage.h"
#include "Converter/Mail/msg/lzfu.h"
#include "import/base/htFormatQualifier.h"
#include "import/base/htOOChart.h"
#include "import/base/htOODocument.h"
#include "import/drawings/htOOShape.h"
#include "import/drawings/htPPTXDocument.h"
#include "import/drawings/htPPTDocument.h"
#include "import/drawings/htOfficeArtShape.h"
#include "import/base/htOfficeDocument.h"
#include "import/htCHMContainer.h"
#include "import/htCSVDocument.h"
#include "import/htDOCXClasses.h"
#include "import/htDOCXDocument.h"
#include "import/htEPUBDocument.h"
#include "import/htFB2Document.h"
#include "import/htImporterUnits.h"
#include "import/htMarkdown.h"
#include "import/htRTFDocument.h"
#include "import/htSXCConverter.h"
#include "import/sheets/htExcelDocument.h"
#include "import/sheets/htExcelFormats.h"
#include "import/sheets/htXLSXDocument.h"
#include "import/htTextDocument.h"
#include "import/htTiffImage.h"
#include "import/htWordCSS.h"
#include "import/htWordDocument.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htMetafilePicture.h"
#include "import/metafile/htPictImage.h"
#include "import/pdf/htPDFCCITT.h"
#include "import/pdf/htPDFCMap.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFImage.h"
#include "import/pdf/htPDFJBIG2.h"
#include "import/pdf/htPDFProcessor.h"
#include "richtext/RVGrConvert.h"
#include "richtext/CRVData.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRtfBody.h"
#include "richtext/RVRVF.h"
#include "richtext/RichTextUnits.h"
#include "richtext/RVZip.h"
#include "richtext/RVStyleTemplate.h"
#include "Converter/Mail/msg/smMSGFile.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "Converter/Mail/msg/smTNEFFile.h"
#include "html/base/htZip.h"
#include "html/css/htCSSParser.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htOTFFont.h"
#include "html/fonts/htPSInterpreter.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/canvas/htMetaList.h"
#include "html/canvas/htPathData.h"
#include "html/css/htCSSTokenizer.h"
#include "html/css/htMeasure.h"
#include "html/dom/htColors.h"
#include "html/dom/htNode.h"
#include "html/dom/htParser.h"
#include "html/canvas/htCanvasClass.h"
#include "html/canvas/htImageHeader.h"
#include "html/image/htImage.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htGIF.h"
#include "html/image/htImage.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"
#include "html/layout/htDocument.h"
#include "html/layout/htWord.h"
#include "html/xml/htSAXXMLParser.h"
#include "html/xml/htXMLNode.h"
#include "imaging/ieBMP.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieLimits.h"
#include "imaging/ieEXIF.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieAnnot.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieGIF.h"
#include "imaging/ieGIFLib.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieLZW.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieInflate.h"
#include "imaging/ieMakerNote.h"
#include "imaging/ieMask.h"
#include "imaging/ieDib.h"
#include "imaging/ieICO.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/iePNG.h"
#include "imaging/iePNGLib.h"
#include "imaging/ieNetpbm.h"
#include "imaging/ieRawPixels.h"
#include "imaging/iePCX.h"
#include "imaging/ieTGA.h"
#include "imaging/ieJ2K.h"
#include "imaging/ieOrientation.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieUnits.h"
#include "imaging/ieTIFFPages.h"
#include "imaging/ieTIFFWrite.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfImages.h"
#include "pdf/pdfSystemFonts.h"
#include "pdf/pdfUnits.h"
#include "storage/StructuredStorage.h"
#include "support/FakeHostControl.h"
// fontconfig keeps what a lookup allocates to the end of the process: Poppler's
// font lookup and the PDF writer's installed fonts (the printed mail document).
#include "support/PopplerLeaks.h"

namespace qvx::fuzz {
namespace {

// The mail readers and their registrations, once per process.
void InitMail()
{
  static std::once_flag once;
  std::call_once(once, InitMailUnits);
}

// The glyph list, CFF strings and encodings the font readers name glyphs by.
void InitFonts()
{
  static std::once_flag once;
  std::call_once(once, html::InitFontUnits);
}

// The PDF writer's resources and the PDF exporter, registered as "PDF".
void InitPdf()
{
  static std::once_flag once;
  std::call_once(once, pdf::InitPdfUnits);
}

// Bytes as text with one code unit per byte: the form headers and RTF take.
String OneUnitPerByte(std::string_view bytes)
{
  String text;
  text.reserve(bytes.size());
  for (const char c : bytes) text.push_back(static_cast<unsigned char>(c));
  return text;
}

void UseAddresses(const TMpEmailAddressList& list)
{
  (void)list.AddressText();
  (void)list.DisplayText();
  TStringList emails;
  list.GetEmailList(emails);
}

// Everything a message view asks of a message, attachments and attached
// messages included.
void UseMessage(IMailMessage& msg, int depth = 0)
{
  (void)msg.Sender();
  (void)msg.Subject();
  (void)msg.Headers();
  (void)msg.Date(mdClientSubmit);
  for (const TMailRecipientType type : {mrtTo, mrtCC, mrtBCC}) {
    const IMailRecipientListPtr list = msg.Recipients(type);
    for (int i = 0; list && i < list->Count(); ++i) (void)list->GetRecipient(i)->Caption();
  }
  for (const TMailBodyType type : {mbtText, mbtHTML, mbtRTF}) (void)msg.Body(type);
  const IMailAttachListPtr attaches = msg.Attaches();
  for (int i = 0; attaches && i < attaches->Count(); ++i) {
    const IMailAttachPtr attach = attaches->GetAttach(i);
    (void)attach->FileName();
    (void)attach->ContentType();
    if (TStream* content = attach->Content()) (void)content->Size();
    if (depth < 2)
      if (const std::shared_ptr<IMailMessage> inner = attach->AsMailMessage()) UseMessage(*inner, depth + 1);
  }
}

void FuzzMime(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TMpMailMessage msg;
  msg.LoadMessage(stream);
  (void)msg.MessageText();
  UseAddresses(msg.ToList);
  for (const TMpAttachmentBody* attachment : msg.Attachments()) (void)attachment->FileName();
  for (const TMpImageBody* image : msg.Images()) (void)image->ContentID;
}

// An address field of a header block being written: split, parsed, written
// again and parsed back.
void FuzzEmlAddress(std::string_view bytes)
{
  TNetEMailAddressList list;
  list.AddText(OneUnitPerByte(bytes));
  const String written = FormatHeaderAddressList(list, u'B', u"UTF-8", true);
  TNetEMailAddressList again;
  again.AddText(written);
  for (int i = 0; i < list.Count(); ++i) (void)TNetEMailAddressItem(list.Items(i).Name).Address;
}

// A source header block as an EML task takes it: unfolded, read into the
// message's fields, generated again and written with a size cap.
void FuzzEmlHeader(std::string_view bytes)
{
  TNetMessage message;
  message.Headers.AddText(OneUnitPerByte(bytes));
  for (int i = 0; i < message.Headers.Count(); ++i) {
    const String name = message.Headers.GetName(i);
    (void)message.Headers.GetValue(name);
    (void)message.Headers.GetParam(name, u"boundary");
    TStringList values;
    message.Headers.Extract(name, values);
  }
  message.ProcessHeaders();
  message.Body = {u"x"};
  TMemoryStream stream;
  message.SaveToStream(stream, false, std::int64_t(1) << 24);
}

// A header block: every field decoded as text, as an address list and by items.
void FuzzHeader(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TMpMailMessage msg;
  msg.LoadHeader(stream);
  const std::vector<std::string_view> lines(msg.RawHeader.begin(), msg.RawHeader.end());
  TStringList source = ToHeaderForm(lines);
  TMpMailHeaderFieldList list(u"utf-8", 76, cmNone);
  list.Parse(0, source);
  for (int field = 0; field < static_cast<int>(list.FieldList().size()); ++field) {
    const String value = list.GetFieldValue(field);
    (void)list.GetDecodedFieldValue(field);
    (void)list.GetDecodedEmail(field);
    TMpEmailAddressList addresses;
    list.GetDecodedEmailList(field, addresses);
    UseAddresses(addresses);
    String charset;
    (void)list.GetDecodedFieldValueItem(value, u"filename*", &charset);
    (void)list.GetFieldValueItem(value, u"boundary");
    TMpEmailAddressList raw;
    raw.SetAddressText(value);
    UseAddresses(raw);
  }
  (void)DetectAndDecodeText(bytes);
}

void FuzzMailDate(std::string_view bytes) { (void)ParseMailDate(Utf8ToString(bytes)); }

// A message's header lines and its HTML body, split at the first NUL.
void FuzzBodyCharset(std::string_view bytes)
{
  const std::size_t nul = bytes.find('\0');
  const String headers = Utf8ToString(bytes.substr(0, nul));
  const String html = nul == std::string_view::npos ? String() : Utf8ToString(bytes.substr(nul + 1));
  (void)RepairBodyHTML(html, headers);
}

void FuzzMimeDecode(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TMimeDecodeW decoder;
  decoder.InlineDecodeLine = true;
  decoder.OnPartLine = [](const char*, std::size_t) {};
  decoder.DecodeStream(stream);
  (void)decoder.FromW();
  (void)decoder.SubjectW();
  (void)decoder.PartFileNameW();
}

void WalkStorage(const TStorage& storage)
{
  for (const TStorageElement& element : storage.Elements()) {
    if (element.Type == setStream)
      (void)storage.ReadStream(element.Name);
    else
      WalkStorage(storage.OpenStorage(element.Name));
  }
}

void FuzzCdf(std::string_view bytes)
{
  const TCompoundFile file{RawByteString(bytes)};
  WalkStorage(file.Root());
  TCDFWriter copy;
  file.Root().CopyTo(copy.Root());
  TMemoryStream out;
  copy.SaveToStream(out);
}

// Every value of the tree as text, as a property list shows them.
void ShowProperties(const TMSGProperties& list)
{
  for (std::size_t i = 0; i < list.Count(); ++i) {
    (void)list[i].GetAsString();
    (void)list[i].GetName(true, false);
    ShowProperties(list[i].SubProperties());
  }
}

// The property tree shown and written back, then the message the Outlook
// reader makes of the same bytes.
void FuzzMsg(std::string_view bytes)
{
  InitMail();
  {
    TMemoryStream stream{RawByteString(bytes)};
    TExtSMMSGFile msg;
    msg.LoadFromStream(stream);
    ShowProperties(msg.Properties());
    TCDFWriter back;
    WriteMsgProperties(msg.Properties(), back.Root(), 32);
    TMemoryStream written;
    back.SaveToStream(written);
  }
  TMemoryStream stream{RawByteString(bytes)};
  if (const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0)) UseMessage(*msg);
}

// The property tree (embedded messages included), then the message the
// Outlook reader makes of the same bytes, its attached messages opened.
void FuzzTnef(std::string_view bytes)
{
  InitMail();
  {
    TMemoryStream stream{RawByteString(bytes)};
    TSMTNEFFile tnef;
    tnef.LoadFromStream(stream);
    (void)tnef.GetSubject();
    (void)tnef.GetBody();
    (void)tnef.GetSenderName();
    (void)tnef.GetMessageDate();
    for (int i = 0; i < tnef.Properties().GetAttachmentCount(); ++i)
      (void)tnef.Properties().GetAttachment(i)->GetAttachmentFileName(i);
    ShowProperties(tnef.Properties());
  }
  TMemoryStream stream{RawByteString(bytes)};
  if (const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0)) UseMessage(*msg);
}

void FuzzLzfu(std::string_view bytes)
{
  RawByteString result;
  (void)LzfuDecompressBytes(bytes, result);
}

void FuzzOutlookRtf(std::string_view bytes)
{
  const String rtf = OneUnitPerByte(bytes);
  (void)ExtractHtmlFromRtf(rtf);
  (void)ExtractTextFromRtf(rtf);
}

void FuzzVCard(std::string_view bytes)
{
  TNetVCard card;
  card.ReadFromStrings(SplitLines(DecodeTextFile(bytes)));
}

void FuzzICal(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TvCalendar calendar;
  calendar.LoadFromStream(stream);
  TMemoryStream out;
  calendar.SaveToStream(out);
}

void FuzzSmime(std::string_view bytes)
{
  InitMail();
  TMemoryStream stream{RawByteString(bytes)};
  const auto request = TFileMailMsgRequest::Create(stream);
  if (const std::unique_ptr<IMailMessage> msg = TFileMailMsgRequest::GetExtMessage(*request, u"smime.p7m", &stream))
    UseMessage(*msg);
}

// A message read as EML or MSG, its page composed as the HTML output task
// does with every header field, the attachment rows, links and pictures.
void FuzzMailPage(std::string_view bytes)
{
  InitMail();
  TMemoryStream stream{RawByteString(bytes)};
  const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0);
  if (!msg) return;
  TMailProperties job;
  job.SetConvertType(mctHTML);
  job.Fields = ~0u;
  job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotEmbedImages));
  job.FormatOptions = Bit(fotHTMLEmbedImages);
  TMailHTMLTask task(job);
  task.SetMsg(msg);
  task.GatherAttachments();
  (void)task.BuildPage();
}

// Parsed from bytes as a page is (charset detection, meta charset), written
// back, and queried.
void FuzzHtml(std::string_view bytes)
{
  html::THtmlNode document;
  html::THtmlParser parser(html::THtmlBytes{bytes}, false);
  parser.Root = &document;
  parser.GlobalRoot = &document;
  if (!parser.NextItem()) return;
  parser.RepeatCurrent = true;
  document.InternalParse(parser);
  (void)document.GetInnerHTML();
  (void)document.GetInnerText();
  for (const StringView path : {StringView(u"//a/@href"), StringView(u"//p[2]"), StringView(u"//*[@id]/.."),
                               StringView(u"//div/../p")})
    (void)document.XPath(path);
  (void)document.XPathValue(u"//title");
}

// A picture whose size is a GIF's logical screen size, so that laid-out
// images have natural sizes without decoding.
class TQuietImage : public html::THtImage {
public:
  void LoadFromBytes(const TBytes& bytes) override
  {
    html::THtImage::LoadFromBytes(bytes);
    FValid = ImageType == html::itGIF && bytes.size() >= 10;
    if (!FValid) return;
    Width = bytes[6] | bytes[7] << 8;
    Height = bytes[8] | bytes[9] << 8;
  }
};

// A canvas that draws nothing and measures every character 8 px wide, so
// documents and recorded pages are read without fonts.
class TQuietCanvas : public html::THtCanvas {
public:
  html::THtFontNameSet& AllFonts() override { return FFonts; }
  std::unique_ptr<html::THtImage> CreateImage() const override { return std::make_unique<TQuietImage>(); }
  float MeasureString(StringView s, html::THtFont&, const html::THtTextStyle&, float scale, int firstChar,
                      int length) override
  {
    const int rest = static_cast<int>(s.size()) - std::max(firstChar - 1, 0);
    return static_cast<float>(length < 0 ? rest : std::clamp(length, 0, std::max(rest, 0))) * 8 * scale;
  }
  void DrawString(StringView, const html::TRectF&, html::THtFont&, const html::THtTextStyle&, int, int) override {}
  void DrawPath(html::THtPen&, const html::THtPath&) override {}
  void FillPath(html::THtBrush&, const html::THtPath&) override {}

private:
  html::THtFontNameSet FFonts;
};

// A mail document: parsed, its attributes and style sheets taken over
// through the mail resolver, styled, laid out and painted; then printed:
// paged on a recording canvas and exported to a PDF in memory.
void FuzzMailDocument(std::string_view bytes)
{
  static const html::THtCanvasClass canvasClass([] { return std::make_unique<TQuietCanvas>(); });
  static const html::THtCanvasClass recordingClass(
      [] { return std::make_unique<html::THtMetaCanvas>(std::make_shared<TQuietCanvas>()); });
  InitPdf();
  // Shown in a window, as in the viewer: scrolling boxes get their bars.
  qvx::testing::TFakeHostControl host;
  html::THtDocument document(&canvasClass, false);
  document.Control = &host;
  auto resolver = std::make_shared<html::THtMailUrlResolver>();
  resolver->AddPart(u"logo", RawByteString("GIF89a\x2c\x01\x96\x00", 10));  // 300 x 150
  // The message itself as an attachment too, so that it can include itself.
  resolver->AddAttachment(u"self.html", RawByteString(bytes));
  document.UrlResolver = resolver;
  const String text = qvx::Utf8ToString(RawByteString(bytes));
  document.Parse(text, html::heUTF16, 0);
  document.RecalcStyles();
  document.CalcSize(600, 800);
  html::THtDrawTarget target;
  document.Draw(&target, html::TRect{0, 0, 600, 800});
  // The hit tests the mouse asks of the painted tree: the whole tree once
  // (Outside skips the own boxes), then the first elements one by one (each
  // query walks the element's ancestors; one mouse event asks a few).
  (void)document.ContainsPoint(300, 400, 0, 0, false, true);
  int elements = 0;
  for (html::THtNode* node = document.NextNode(); node && elements < 256; node = node->NextNode(), ++elements) {
    auto& element = static_cast<html::TElement&>(*node);
    (void)element.HitTest(300, 400, true, false);
    (void)element.HitTestEx(300, 400);
    (void)element.GetNearestLineBlockAt(300, 400);
  }
  (void)document.GetInnerText();

  html::THtDocument printed(&recordingClass, false);
  printed.UrlResolver = resolver;
  printed.Parse(text, html::heUTF16, 0);
  printed.GeneratePagesForPrint(0, 0, false, 0);
  TMemoryStream pdf;
  printed.Surface->SavetoPDFStream(pdf);
}

// A mail document laid out, then what the viewer's find bar, spell checker
// and "save as" ask of it: searches, the word walk, lookups by position, the
// generated lists and the HTML in every encoding (to memory).
void FuzzDocumentSearch(std::string_view bytes)
{
  static const html::THtCanvasClass canvasClass([] { return std::make_unique<TQuietCanvas>(); });
  html::THtDocument document(&canvasClass, false);
  document.UrlResolver = std::make_shared<html::THtMailUrlResolver>();
  document.Parse(qvx::Utf8ToString(RawByteString(bytes)), html::heUTF16, 0);
  document.CalcSize(600, 800);
  for (const bool down : {true, false}) {
    int pos = 1;
    html::TElement* start = down ? &document : static_cast<html::TElement*>(document.Last());
    while ((start = document.FindText(u"e", pos, start, down, false)) != nullptr && pos < 64) pos += down ? 1 : -1;
  }
  html::THtWord word;
  for (int i = 0; i < 256 && document.GetNextWord(word, i % 2 == 0); ++i) (void)word.Text();
  for (int position = -1; position < 64; ++position) {
    int charPos = position;
    (void)document.GetLineBlockbyAbsoluteCharPosition(charPos);
    (void)document.ElementbyAbsoluteTagIndex(position);
  }
  (void)document.CreateSearchResult(u"e  a", false);
  (void)document.CreateTableofContents();
  (void)document.FormattedHTML(2);
  for (const html::THtmlEncoding encoding : {html::heDefault, html::heUTF16, html::heANSI}) {
    qvx::TMemoryStream stream;
    document.SavetoStream(stream, encoding);
  }
  qvx::TMemoryStream stream;
  document.SaveToStreamANSIEncoded(stream);
}

void FuzzXmlNode(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  const std::unique_ptr<html::THtXMLNode> root = html::THtXMLNode::CreateFromStream(stream, html::heDefault, false);
  (void)root->Code();
  (void)root->FormattedCode();
  (void)root->JSON();
  (void)root->GetNode1(u"//*[@id]");
}

void FuzzSaxXml(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  html::THtSAXXMLParser parser(stream, html::heDefault);
  while (parser.Next()) (void)parser.Attributes();
}

void FuzzJson(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  const std::unique_ptr<html::THtXMLNode> root = html::THtXMLNode::CreateFromStream(stream, html::heDefault, true);
  (void)root->JSON();
  (void)root->Code();
}

// An attached archive unpacked into memory as the mail task unpacks it, within
// the same budget.
void FuzzAttachArchive(std::string_view bytes)
{
  TMemoryStream archive{RawByteString(bytes)};
  TAttachUnpackHelper unpack;
  TExtractBudget budget = kMemoryExtractBudget;
  ExtractArchiveStream(archive, u"attach.zip",
                       [&unpack](int Index, String& Name, TStream*& Stream) { return unpack.DoExtract(Index, Name, Stream); },
                       budget);
}

// The first byte picks the path: zlib data inflated whole (capped), or raw
// deflate data read through the inflating stream.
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

void FuzzZip(std::string_view bytes)
{
  if (bytes.empty()) return;
  const bool whole = bytes[0] & 1;
  bytes.remove_prefix(1);
  if (whole) {
    TBytes dest;
    html::THtZIP::ZDecompress(TBytes(bytes.begin(), bytes.end()), dest);
    return;
  }
  TMemoryStream compressed{RawByteString(bytes)};
  html::TFixedZDecompressionStream stream(compressed, -15);
  char buffer[4096];
  while (stream.Read(buffer, sizeof buffer) > 0) {
  }
}

// A font as sfnt or (by its signature) WOFF, its layout tables applied to a
// run of Latin, Arabic and digits, written back in both forms and read again,
// as the font service hands it on.
void FuzzFont(std::string_view bytes)
{
  InitFonts();  // an OpenType font with CFF outlines is converted on load
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  html::TOTFFont font;
  if (bytes.starts_with("wOFF"))
    font.LoadFromWOFFBytes(data);
  else
    font.LoadFromBytes(data);
  html::THtLayout layout;
  (void)font.LayoutGlyphs(u"AB fi ffl Hello AV \u20AC \u0628\u064A\u062A 123", 12, layout);
  font.ApplyFeatures(layout);
  html::TOTFFont again;
  again.LoadFromBytes(font.SaveToBytes());
  again.LoadFromWOFFBytes(font.SaveToWOFFBytes());
}

// A font a document brought, as the PDF writer takes it: its program read
// (metrics, cmap, the glyph offsets checked), text drawn in it, and the saved
// document's subset cut from it.
void FuzzPdfFont(std::string_view bytes)
{
  InitFonts();
  InitPdf();
  auto fonts = std::make_shared<pdf::TPdfSystemFonts>();
  fonts->AddDocumentFont(u"Fuzzed", std::make_shared<const pdf::TFontBytes>(pdf::TBytes(bytes.begin(), bytes.end())));
  pdf::TPdfDocument doc(false, pdf::pdfaNone, std::move(fonts));
  doc.UseFontFallBack = false;  // the fuzzed font alone, not fontconfig's
  doc.AddPage();
  if (!doc.Canvas().SetFont(u"Fuzzed", 0, 12)) return;
  doc.Canvas().TextOutW(10, 10, u"AB fi \u20AC \u4E2D\u6587 123");
  qvx::TMemoryStream out;
  doc.SaveToStream(out);
}

std::span<const std::uint8_t> AsFontBytes(std::string_view bytes)
{
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A font read by load, converted to TrueType, written and read back, as the
// font service hands it on.
void ConvertToTrueType(std::string_view bytes, void (html::TCFFFont::*load)(std::span<const std::uint8_t>))
{
  InitFonts();
  html::TCFFFont cff;
  (cff.*load)(AsFontBytes(bytes));
  html::TOTFFont font;
  font.LoadFromCFF(cff);
  html::TOTFFont again;
  again.LoadFromBytes(font.SaveToBytes());
}

// The bytes of a CFF table (as a PDF file embeds them).
void FuzzCff(std::string_view bytes) { ConvertToTrueType(bytes, &html::TCFFFont::LoadFromStream); }

// A Type 1 font program, run through the PostScript interpreter.
void FuzzType1(std::string_view bytes) { ConvertToTrueType(bytes, &html::TCFFFont::LoadType1); }

// A PDF calculator function: its text run once, the procedure it leaves
// evaluated for a few inputs as a tint transform would be.
void FuzzPsCalc(std::string_view bytes)
{
  html::TPSProcessor ps(AsFontBytes(bytes));
  ps.Run();
  const html::IPSStackItem procedure = ps.Stack.Pop();
  for (const double input : {0.0, 0.5, 1.0}) {
    ps.ClearStack();
    ps.Stack.PushNumber(input);
    ps.ExecuteArray(procedure);
    while (ps.Stack.Count() > 0) (void)ps.Stack.Pop()->Number;
  }
}

// A picture's size read from its header as layout reads it, then the picture
// decoded by a codec; what it gives is encoded again as PNG and as JPEG and
// read back, as the image service's callers do.
void DecodeAndEncodeAgain(std::string_view bytes, bool (*read)(const html::TBytes&, html::THtBitmapData&))
{
  const html::TBytes data(bytes.begin(), bytes.end());
  int width = 0, height = 0;
  (void)html::ReadPictureSize(data, width, height);
  html::THtBitmapData picture;
  if (!read(data, picture)) return;
  html::TBytes png, jpeg;
  html::THtBitmapData back;
  if (html::WritePNG(picture, png)) (void)html::ReadPNG(png, back);
  if (html::WriteJPEG(picture, 80, jpeg)) (void)html::ReadJPEG(jpeg, back);
}

// Rows of the size the header announces, sized only once the glue accepted it.
struct TGlueRows {
  std::vector<std::uint8_t> Pixels;
  std::size_t RowBytes = 0;
  bool Size(int Width, int Height, int Bytes)
  {
    RowBytes = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Bytes);
    Pixels.assign(RowBytes * static_cast<std::size_t>(Height), 0);
    return true;
  }
  std::uint8_t* Row(int y) { return Pixels.data() + RowBytes * static_cast<std::size_t>(y); }
};

// A JPEG picture: its markers read as the PDF writer reads them, then decoded
// and encoded again; then through imaging's glue with what the engine leaves
// out (the markers kept, a scale, red-first rows), and through imaging's
// reader with its metadata, native and at an automatic scale.
void FuzzJpeg(std::string_view bytes)
{
  (void)pdf::ReadJPEGHeader(pdf::TBytes(bytes.begin(), bytes.end()));
  DecodeAndEncodeAgain(bytes, html::ReadJPEG);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  TGlueRows rows;
  imaging::TJPEGReadOptions options;
  options.ScaleDenominator = 4;
  options.SaveMarkers = options.RGBOrder = true;
  imaging::TJPEGReadResult result;
  (void)imaging::DecodeJPEG(
      data, options,
      [&](const imaging::TJPEGHeader& h) { return rows.Size(h.OutputWidth, h.OutputHeight, imaging::JPEGOutputBytes(h.Space)); },
      [&](int y) { return rows.Row(y); }, result);
  imaging::EnsureImagingUnits();  // the CMYK profiles
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    params.JPEG_Scale = native ? imaging::ioJPEG_FULLSIZE : imaging::ioJPEG_AUTOCALC;
    params.Width = params.Height = 64;
    params.JPEG_EnableAdjustOrientation = !native;  // the picture turned by its EXIF orientation
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::JPEGReadRegistered(stream, bitmap, params, progress, false);
    // The blocks read brought up to date for a save (the Photoshop resolution
    // resource is rewritten in place).
    imaging::UpdateJPEGMarkers(params);
  }
}

// A PNG picture decoded and encoded again; then through imaging's glue in the
// four-byte form, which every colour type reaches, and through imaging's reader.
void FuzzPng(std::string_view bytes)
{
  DecodeAndEncodeAgain(bytes, html::ReadPNG);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  TGlueRows rows;
  imaging::TPNGReadOptions options;
  options.Form = imaging::TPNGForm::RGBA;
  imaging::TPNGReadResult result;
  (void)imaging::DecodePNG(
      data, options,
      [&](const imaging::TPNGHeader& h) { return rows.Size(h.Width, h.Height, h.OutputBytes); },
      [&](int y) { return rows.Row(y); }, result);
  // Both the colour and the native forms, each written again as one sample
  // (indexed or gray, the alpha channel as a mask).
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::PNGReadRegistered(stream, bitmap, params, progress, false);
    if (aborting || bitmap.IsEmpty()) continue;
    params.SamplesPerPixel = 1;
    qvx::TMemoryStream out;
    imaging::PNGWriteRegistered(out, bitmap, params, progress);
  }
}

// The engine's first frame, then images through the imaging reader.
void FuzzGif(std::string_view bytes)
{
  DecodeAndEncodeAgain(bytes, html::ReadGIF);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    std::unique_ptr<imaging::TIEMask> mask;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    int images = 0;
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::GIFReadStream(stream, bitmap, images, params, progress, false, mask, false);
    if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
      throw std::logic_error("a GIF mask of another size than its picture");
    if (!aborting && bitmap.Width() > 0) {
      qvx::TMemoryStream out;
      imaging::GIFWriteStream(out, bitmap, params, progress);
      if (aborting) throw std::logic_error("a GIF read could not be written again");
    }
  }
  imaging::TGIFContent content;
  if (!imaging::ReadGIFContent(data, -1, false, content)) return;
  // Each read passes over the whole stream: the first images and the last.
  for (int index = 0; index < content.ImageCount; index = index < 7 ? index + 1 : std::max(index + 1, content.ImageCount - 1)) {
    imaging::TGIFContent one;
    imaging::ReadGIFContent(data, index, true, one);
    const imaging::TGIFFrame& frame = one.Frame;
    if (frame.Complete && frame.Indices.size() != static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height))
      throw std::logic_error("a decoded GIF image lost pixels");
  }
}

void FuzzColors(std::string_view bytes)
{
  const String text = Utf8ToString(bytes);
  (void)html::ColorToHex6(html::ParseCSSColor(text));
  (void)html::ParseRGBA(text);
  bool isSystem = false;
  (void)html::ParseCSSColorName(text, isSystem);
}

// A whole style sheet parsed, its rules written back, minified and turned
// dark, and read again as a bare declaration list.
void FuzzCssSheet(const String& text)
{
  html::TCSSParser parser(text);
  while (parser.ParseRule()) {
    const std::unique_ptr<html::TCSSSection> section = parser.TakeSection();
    for (const auto& selector : section->Selectors) {
      (void)html::SelectorToText(*selector);
      selector->ParseConditions();
    }
    (void)section->AsString();
    section->Minify();
    section->ConvertLighttoDark();
    (void)section->AsInlineString();
  }
  for (const auto& set : parser.TakeMediaSets()) (void)set->Evaluate(html::cmScreen, 800, 0);
  html::TCSSParser declarations(text);
  declarations.ParseDeclarationBlock();
}

// The text as a style sheet: filed, merged, switched by media, written back
// and read again, and as two inline styles of one element.
void FuzzCssStyleSheet(const String& text)
{
  html::TCSSStyleSheet sheet;
  sheet.URL = u"http://example.org/a/";
  sheet.Parse(text);
  (void)sheet.TestMediaSets(html::cmScreen, 600, 0);
  std::vector<String> names;
  sheet.GetAllClasses(names);
  sheet.GetAllIds(names);
  sheet.Minify();
  sheet.ConvertLighttoDark();
  html::TCSSStyleSheet again;
  again.Parse(sheet.AsString());
  if (!sheet.Sections().empty() && !sheet.Sections().front()->Selectors.empty())
    sheet.ClearSection(html::SelectorToText(*sheet.Sections().front()->Selectors.front()));
  sheet.RemoveProperty(u"color");
  (void)sheet.AsInlineString();
  html::TCSSStyleSheet inlineSheet;
  inlineSheet.ParseValues(text, html::kCSSImportantWeight);
  inlineSheet.ParseValues(text, html::kCSSImportantWeight);
  html::TCSSWeightList WL;
  inlineSheet.GetAllSelectors(WL);
}

// Style-sheet text split into tokens, every length among them resolved, and
// the text parsed as a sheet.
void FuzzCss(std::string_view bytes)
{
  const String text = Utf8ToString(bytes);
  FuzzCssSheet(text);
  FuzzCssStyleSheet(text);
  html::TCSSTokens tokens;
  html::TCSSTokenizer(text).ReadAllTokens(tokens);
  const float base = 300;
  html::TCSSTokenSequence cursor;
  for (cursor.Init(tokens); !cursor.Eof(); cursor.Next()) {
    html::TMeasure length;
    length.Init(nullptr);
    length.Parent = &base;
    length.Decode(cursor);
    (void)length.GetPx();
    (void)length.AsString();
  }
  html::TMeasure parsed;
  parsed.Init(nullptr);
  parsed.Parse(text);
}

// Path data read, then used as the canvases use a path: bounds, hit test, and
// its text written and read again.
void FuzzPathData(std::string_view bytes)
{
  html::THtCustomPath path;
  try {
    html::ParsePathData(path, Utf8ToString(bytes));
  } catch (const html::EHtPathData&) {
    // What came before the unknown command is kept and used below.
  }
  (void)path.GetBounds(nullptr);
  (void)path.ContainsPoint(1, 1);
  html::THtCustomPath flat;
  path.Flatten(0.5f, flat);
  html::THtCustomPath again;
  html::ParsePathData(again, path.AsString());
}

// A recorded page read back as a saved page is, saved again and read once
// more: what the writer wrote from a loaded page must load. The page is not
// replayed: drawing huge coordinates is the back-ends' concern, not the reader's.
void FuzzMetaPage(std::string_view bytes)
{
  const TQuietCanvas canvasClass;
  html::THtMetaList page;
  TMemoryStream input{RawByteString(bytes)};
  page.LoadfromStream(input, canvasClass);
  (void)html::FindTextRecAt(page, {1, 1});
  // Replayed as a page is shown: onto a scene of a page's size.
  TQuietCanvas canvas;
  html::THtCanvasScene scene;
  scene.Init({0, 0, 800, 1100}, nullptr);
  canvas.BeginScene(scene);
  page.Play(canvas, 1);
  TMemoryStream saved;
  page.SavetoStream(saved);
  saved.SetPosition(0);
  html::THtMetaList again;
  try {
    again.LoadfromStream(saved, canvasClass);
  } catch (const Exception& e) {
    throw std::logic_error("a saved page does not load: " + std::string(e.what()));
  }
}

// The "<img" tags of raw message bytes with the web address of each: fed
// whole and in pieces of a size the first byte picks, which must find the
// same tags while holding at most the longest tag kept.
void FuzzImageTags(std::string_view bytes)
{
  const std::size_t piece = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) + 1;
  const auto scan = [&](std::size_t size) {
    TImageTagScanner scanner;
    std::vector<std::string> tags;
    for (std::size_t i = 0; i < bytes.size(); i += size) {
      scanner.Feed(bytes.substr(i, size), [&](std::string_view tag) {
        tags.emplace_back(tag);
        (void)ExtractImageURL(tag);
        return true;
      });
      if (scanner.Pending() > kMaxImageTagBytes) throw std::logic_error("the tag scanner holds too much");
    }
    return tags;
  };
  if (scan(bytes.size() + 1) != scan(piece)) throw std::logic_error("pieces change the tags found");
  (void)DecodeURLPercent(bytes);
}

// An ICC profile: the header facts of our own parse lie inside the profile;
// a profile Little CMS opens converts a few pixels to sRGB.
void FuzzRawBitmap(std::string_view bytes)
{
  imaging::TIEBitmap bitmap;
  if (!bitmap.LoadRAWFromBufferOrStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nullptr)) return;
  // What loads saves to a form that loads again to the same bytes.
  std::vector<std::uint8_t> saved(static_cast<std::size_t>(bitmap.CalcRAWSize()));
  bitmap.SaveRAWToBufferOrStream(saved.data(), nullptr, false);
  imaging::TIEBitmap again;
  if (!again.LoadRAWFromBufferOrStream(saved.data(), saved.size(), nullptr)) throw std::logic_error("a saved raw form does not load");
  std::vector<std::uint8_t> resaved(static_cast<std::size_t>(again.CalcRAWSize()));
  again.SaveRAWToBufferOrStream(resaved.data(), nullptr, false);
  if (resaved != saved) throw std::logic_error("a raw form changes on its way back");
}

// A TIFF or BigTIFF structure: every directory of the chain loaded, every
// entry read by every typed read.
void FuzzTiffDirectory(std::string_view bytes)
{
  if (bytes.size() < 8) return;
  qvx::TMemoryStream stream{std::string(bytes)};
  imaging::TIETIFFIFDReader reader;
  reader.Stream = &stream;
  reader.LittleEndian = bytes[0] == 'I';
  const bool swap = !reader.LittleEndian;
  stream.SetPosition(2);
  reader.IsBigTIFF = imaging::ReadWordEndian(stream, swap) == 43;
  reader.DataPosSize = reader.IsBigTIFF ? 8 : 4;
  if (reader.IsBigTIFF) stream.SetPosition(8);
  const std::int64_t first = reader.IsBigTIFF ? static_cast<std::int64_t>(imaging::ReadInt64Endian(stream, swap))
                                              : imaging::ReadDWordEndian(stream, swap);
  int count = 0;
  reader.ReadIFD(0, first, count);
  const auto size = static_cast<std::uint64_t>(bytes.size());
  for (int page = 0; page < std::min(count, 8); ++page) {
    if (!reader.ReadIFD(page, first, count)) throw std::logic_error("a counted directory does not load");
    for (int i = 0; i < std::min(reader.NumTags(), 64); ++i) {
      const std::uint16_t tag = reader.GetEntry(i).IdTag;
      for (std::int64_t k = 0; k < 4; ++k) {
        reader.GetItem(i, k);
        reader.ReadInteger(tag, k, 0);
        reader.ReadRational(tag, k, 0);
      }
      if (reader.ReadArrayIntegers(tag).size() > size) throw std::logic_error("more values than bytes");
      if (reader.ReadRawData(tag).size() > size || reader.ReadString(tag, false).size() > size ||
          reader.ReadWideString(tag).size() > size)
        throw std::logic_error("a value larger than its file");
    }
  }
}

// A maker note: the first byte gives the EXIF byte order, the rest is the
// block. What parses and writes parses again with as many entries.
void FuzzMakerNote(std::string_view bytes)
{
  if (bytes.empty()) return;
  const bool littleEndian = (bytes[0] & 1) != 0;
  const std::string block(bytes.substr(1));
  qvx::TMemoryStream stream{block};
  imaging::TIETagsHandler handler;
  if (handler.ReadFromStream(stream, stream.Size(), littleEndian, 0, false)) {
    qvx::TMemoryStream out;
    if (handler.WriteToStream(out, 0) > 0) {
      out.SetPosition(0);
      imaging::TIETagsHandler again;
      // Blocks without an order of their own go out little-endian, as our EXIF.
      if (!again.ReadFromStream(out, out.Size(), true, 0, true) ||
          again.IFD().NumTags() != handler.IFD().NumTags())
        throw std::logic_error("a written maker note does not read back");
    }
  }
  qvx::TMemoryStream moved{block};
  imaging::TIETagsHandlerRelocator(moved, 0, 1000, littleEndian).Relocate();
  if (moved.Size() != stream.Size()) throw std::logic_error("relocation changed the block's size");
}

// An IPTC buffer; what loads saves to a buffer that loads to the same items.
void FuzzIptc(std::string_view bytes)
{
  imaging::TIEIPTCInfoList list;
  list.LoadFromStandardBuffer(bytes.data(), static_cast<int>(bytes.size()));
  std::vector<std::tuple<int, int, std::string>> expected{{2, 0, std::string("\0\2", 2)}};
  for (int i = 0; i < list.Count(); ++i) {
    const auto& item = list.Item(i);
    if (!(item.RecordNumber == 2 && item.DataSet == 0) && !item.Data.empty())
      expected.emplace_back(item.RecordNumber, item.DataSet, item.Data);
  }
  if (list.Count() == 0) return;
  const std::string saved = list.SaveToStandardBuffer(false);
  imaging::TIEIPTCInfoList again;
  again.LoadFromStandardBuffer(saved.data(), static_cast<int>(saved.size()));
  std::vector<std::tuple<int, int, std::string>> got;
  for (int i = 0; i < again.Count(); ++i) got.emplace_back(again.Item(i).RecordNumber, again.Item(i).DataSet, again.Item(i).Data);
  if (got != expected) throw std::logic_error("IPTC items change on their way back");
}

// An annotation block of either kind; what loads saves and loads again.
void FuzzImagingAnnot(std::string_view bytes)
{
  imaging::TIEImagingAnnot annot;
  annot.LoadFromStandardBuffer(bytes.data(), bytes.size());
  const std::string saved = annot.SaveToStandardBuffer();
  imaging::TIEImagingAnnot again;
  again.LoadFromStandardBuffer(saved.data(), saved.size());
  if (again.ObjectsCount() != annot.ObjectsCount()) throw std::logic_error("annotation marks lost on their way back");
  imaging::TIEImgKitAnnot kit;
  kit.LoadFromBuffer(bytes.data(), bytes.size());
  if (!kit.IsEmpty() && kit.SaveToBuffer() != bytes) throw std::logic_error("a viewer annotation block changes");
}

// Content detection from any position, and the XMP packet of an APP1 segment.
void FuzzStreamFormat(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  qvx::TMemoryStream stream{std::string(bytes)};
  const std::int64_t start = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
  stream.SetPosition(start);
  const int type = imaging::FindStreamFormat(stream);
  if (type < 0 || type > imaging::ioSVG || stream.Position() != start) throw std::logic_error("detection moved the stream");
  const auto payload = imaging::FindXMPPayload(bytes);
  if (payload && *payload > bytes.size()) throw std::logic_error("an XMP packet beyond its segment");
}

// The packet goes in as a reader stores it; its entries are copied deep.
// The load/save object as message pictures and the image buffer use it:
// detection, then the format's loader; a later GIF frame composed and a later
// TIFF page; the parameters alone.
void FuzzImageLoad(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  qvx::TMemoryStream stream{std::string(bytes)};
  for (const int index : {0, 2}) {
    imaging::TImgKitIO io;
    io.OwnParams().SetImageIndex(index);
    stream.SetPosition(0);
    const imaging::TIEBitmap& picture = *io.IEBitmap();
    if (io.LoadFromStream(stream, 0) && !picture.IsEmpty() && !imaging::FitsDecodeLimit(picture.Width(), picture.Height()))
      throw std::logic_error("a picture loaded past the decode limit");
  }
  imaging::TImgKitIO params;
  stream.SetPosition(0);
  if (params.ParamsFromStream(stream, 0) && !params.IEBitmap()->IsEmpty())
    throw std::logic_error("a parameters-only read sized pixels");
}

void FuzzXMP(std::string_view bytes)
{
  imaging::TIOParams params;
  params.SetXMP_Info(std::string(bytes));
  if (params.XMP_Info() != bytes) throw std::logic_error("the XMP text changed");
  imaging::TIOParams copy;
  copy.Assign(params);
  if (copy.Dict().Count() != params.Dict().Count()) throw std::logic_error("a copied dictionary lost entries");
}

// A BMP stream read as a whole and as a resource, natively and not; what
// loads is written as an 8-bit RLE BMP and must read back at its size.
void FuzzBMP(std::string_view bytes)
{
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    std::unique_ptr<imaging::TIEMask> mask;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    imaging::BMPReadStream(stream, bitmap, 0, params, progress, false, native, mask, false);
    if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) continue;
    params.BitsPerSample = 8, params.SamplesPerPixel = 1, params.BMP_Compression = imaging::ioBMP_RLE;
    qvx::TMemoryStream written;
    imaging::BMPWriteStream(written, bitmap, params, false, progress);
    written.SetPosition(0);
    imaging::TIEBitmap back;
    imaging::TIOParams backParams;
    imaging::BMPReadStream(written, back, 0, backParams, progress, false, false, mask, true);
    if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
      throw std::logic_error("a written BMP did not read back at its size");
  }
}

// A Targa stream; what loads is written as an 8-bit run-length Targa (with
// its mask as a 32-bit one) and must read back at its size.
void FuzzTGA(std::string_view bytes)
{
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(bytes)};
  imaging::TGAReadStream(stream, bitmap, params, progress, false, mask, false);
  if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) return;
  for (imaging::TIEMask* alpha : {static_cast<imaging::TIEMask*>(nullptr), mask.get()}) {
    params.BitsPerSample = 8, params.SamplesPerPixel = alpha ? 3 : 1, params.TGA_Compressed = true;
    qvx::TMemoryStream written;
    imaging::TGAWriteStream(written, bitmap, params, progress, alpha);
    written.SetPosition(0);
    imaging::TIEBitmap back;
    imaging::TIOParams backParams;
    std::unique_ptr<imaging::TIEMask> backMask;
    imaging::TGAReadStream(written, back, backParams, progress, false, backMask, false);
    if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
      throw std::logic_error("a written Targa did not read back at its size");
  }
}

// A PCX picture or a DCX file's first two pages; what loads is written as
// PCX, run-length and raw, and must read back at its size.
void FuzzPCX(std::string_view bytes)
{
  imaging::TProgressRec progress;
  bool aborting = false;
  imaging::InitProgressRec(aborting, true, progress);
  for (int page = 0; page < 3; ++page) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.SetImageIndex(page > 0 ? page - 1 : 0);
    qvx::TMemoryStream stream{std::string(bytes)};
    aborting = false;
    if (page == 0)
      imaging::PCXReadStream(stream, bitmap, params, progress, false);
    else
      imaging::DCXReadStream(stream, bitmap, params, progress, false);
    if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) continue;
    for (const imaging::TIOPCXCompression compression : {imaging::ioPCX_RLE, imaging::ioPCX_UNCOMPRESSED}) {
      params.PCX_Compression = compression;
      qvx::TMemoryStream written;
      imaging::PCXWriteStream(written, bitmap, params, progress);
      written.SetPosition(0);
      imaging::TIEBitmap back;
      imaging::TIOParams backParams;
      imaging::PCXReadStream(written, back, backParams, progress, false);
      if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
        throw std::logic_error("a written PCX did not read back at its size");
    }
  }
}

// A JPEG 2000 file or code stream; what loads is written as a code stream
// and must read back at its size. The samples PDF images take come from the
// same reader.
void FuzzJ2K(std::string_view bytes)
{
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(bytes)};
  imaging::JP2ReadStream(stream, bitmap, params, progress, false);
  if (aborting || bitmap.IsEmpty() || bitmap.Width() > 512 || bitmap.Height() > 512) return;
  std::string samples;
  int width = 0, height = 0, components = 0;
  if (!imaging::DecodeJPEG2000Samples(std::string(bytes), samples, width, height, components) || width != bitmap.Width())
    throw std::logic_error("a JPEG 2000 picture gave no samples");
  params.J2000_Rate = 1;
  qvx::TMemoryStream written;
  imaging::J2KWriteStream(written, bitmap, params, progress);
  written.SetPosition(0);
  imaging::TIEBitmap back;
  imaging::TIOParams backParams;
  imaging::J2KReadStream(written, back, backParams, progress, false);
  if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
    throw std::logic_error("a written JPEG 2000 code stream did not read back at its size");
}

// Raw pixels: the first byte picks the pixel format, data form, planes,
// channel order and alignment, the second the header size; the rest are the
// pixels of a 7 x 3 buffer, which are written and read back in the same layout.
void FuzzRawPixels(std::string_view bytes)
{
  if (bytes.size() < 2) return;
  static constexpr imaging::TIEPixelFormat kFormats[] = {imaging::ie1g,  imaging::ie8p,    imaging::ie8g,
                                                         imaging::ie16g, imaging::ie24RGB, imaging::ie32f,
                                                         imaging::ieCMYK, imaging::ie48RGB};
  const auto pick = static_cast<std::uint8_t>(bytes[0]);
  imaging::TIOParams params;
  params.BMPRAW_DataFormat = static_cast<imaging::TIOBMPRAWDataFormat>((pick >> 3) % 3);
  params.BMPRAW_Planes = pick & 0x20 ? imaging::plPlanar : imaging::plInterleaved;
  params.BMPRAW_ChannelOrder = pick & 0x40 ? imaging::coBGR : imaging::coRGB;
  params.BMPRAW_RowAlign = pick & 0x80 ? 32 : 8;
  params.BMPRAW_HeaderSize = static_cast<std::uint8_t>(bytes[1]);
  imaging::TIEBitmap bitmap;
  bitmap.Allocate(7, 3, kFormats[pick & 7]);
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(bytes.substr(2))};
  try {
    imaging::BMPRAWReadStream(stream, bitmap, params, progress);
  } catch (const imaging::EIEException&) {
    return;  // hexadecimal text for floating point samples
  }
  qvx::TMemoryStream written;
  imaging::BMPRAWWriteStream(written, bitmap, params, progress);
  if (aborting) throw std::logic_error("writing raw pixels failed");
}

// An icon or cursor stream, each of its first four entries, natively and not.
void FuzzICO(std::string_view bytes)
{
  for (int index = 0; index < 4; ++index)
    for (const bool cursor : {false, true}) {
      imaging::TIEBitmap bitmap;
      imaging::TIOParams params;
      params.SetImageIndex(index);
      params.NativePixelFormat = index % 2 == 1;
      std::unique_ptr<imaging::TIEMask> mask;
      bool aborting = false;
      imaging::TProgressRec progress;
      imaging::InitProgressRec(aborting, true, progress);
      qvx::TMemoryStream stream{std::string(bytes)};
      (cursor ? imaging::CURReadStream : imaging::ICOReadStream)(stream, bitmap, params, false, progress, mask, false);
      if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
        throw std::logic_error("an icon's mask does not match its picture");
    }
}

// A Netpbm or wireless bitmap stream; what loads is written in the same
// form and must read back at its size.
void FuzzSmallBitmapFormat(std::string_view bytes, imaging::TIEReadImageStream Read, imaging::TIEWriteImageStream Write)
{
  for (const bool native : {false, true}) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.NativePixelFormat = native;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    qvx::TMemoryStream stream{std::string(bytes)};
    Read(stream, bitmap, params, progress, false);
    if (aborting || bitmap.IsEmpty() || bitmap.Width() > 255 || bitmap.Height() > 255) continue;
    qvx::TMemoryStream written;
    Write(written, bitmap, params, progress);
    if (written.Size() == 0) continue;  // a form the writer does not take (16-bit gray)
    written.SetPosition(0);
    imaging::TIEBitmap back;
    imaging::TIOParams backParams;
    Read(written, back, backParams, progress, false);
    if (aborting || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
      throw std::logic_error("a written picture did not read back at its size");
  }
}

void FuzzPXM(std::string_view bytes) { FuzzSmallBitmapFormat(bytes, imaging::PXMReadStream, imaging::PXMWriteStream); }
void FuzzWBMP(std::string_view bytes) { FuzzSmallBitmapFormat(bytes, imaging::WBMPReadStream, imaging::WBMPWriteStream); }

// A TIFF LZW strip: the first byte picks the fill order and the row length.
void FuzzTiffLzw(std::string_view bytes)
{
  if (bytes.empty()) return;
  const int fillOrder = (bytes[0] & 0x80) ? 2 : 1;
  const int lineSize = 1 + (static_cast<unsigned char>(bytes[0]) & 0x7F);
  const auto* strip = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 1;
  void* id = nullptr;
  // Once the strip is used up each call answers a row of zeros: the rows asked for are capped.
  for (std::size_t row = 0; row <= bytes.size() * 2; ++row)
    if (!imaging::TIFFLZWDecompress(strip, bytes.size() - 1, lineSize, id, fillOrder)) break;
  imaging::TIFFLZWDecompress(nullptr, 0, 0, id, fillOrder);
}

// A TIFF stream: the page count and parameters without pixels, then the
// first pages and the last one decoded (with their masks checked).
// An EXIF block with its "Exif" header and as a bare TIFF structure: the
// directories into the parameters and the thumbnail decoded and turned.
void FuzzExif(std::string_view bytes)
{
  imaging::EnsureImagingUnits();  // the LZW decoder is the layer's default
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (const bool header : {true, false}) {
    imaging::TIOParams params;
    const bool acceptable = !header || (bytes.size() >= 5 && imaging::IsExifBlock(data, 5));
    if (imaging::LoadEXIFFromBuffer(data, bytes.size(), params, header) != acceptable)
      throw std::logic_error("an EXIF block accepted against its header");
    if (params.EXIF_Bitmap && (params.EXIF_Bitmap->Width() > 400 || params.EXIF_Bitmap->Height() > 400))
      throw std::logic_error("an EXIF thumbnail larger than 400 pixels");
  }
}

// The page operations over a file from outside: count, extraction, the
// directory by index, EXIF injection and a page inserted into it. Nothing
// they write may exceed what the file holds by more than their bound.
void FuzzTiffPages(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  const auto bound = 3 * bytes.size() + (std::size_t{1} << 20);
  qvx::TMemoryStream source{std::string(bytes)};
  imaging::TIFFGetPageCount(source);
  for (const int page : {0, 1}) {
    qvx::TMemoryStream out;
    imaging::TIFFExtractPage(source, page, out);
    if (out.Data().size() > bound) throw std::logic_error("an extracted TIFF page larger than its bound");
    imaging::TIETIFFIFDReader reader;
    int count = 0;
    imaging::TIFFReadIFDByIndex(source, count, page, reader);
  }
  imaging::TIOParams exif;
  exif.EXIF_HasEXIFData = true;
  exif.EXIF_Make = "Nestwick";
  qvx::TMemoryStream in{std::string(bytes)}, injected;
  imaging::TIFFInjectEXIF(&in, &injected, {}, exif, 0, {});
  if (injected.Data().size() > bound) throw std::logic_error("an EXIF injection larger than its bound");
  imaging::TIEBitmap bitmap(2, 2, imaging::ie24RGB);
  imaging::TIOParams params;
  params.SetImageIndex(1);
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream target{std::string(bytes)};
  if (imaging::TIFFWriteStream(target, true, &bitmap, progress, params) == 0 && target.Data() != bytes)
    throw std::logic_error("a refused insertion changed the file");
}

void FuzzTiff(std::string_view bytes)
{
  imaging::EnsureImagingUnits();  // the LZW decoder is the layer's default
  const auto read = [&](int Index, bool Preview) {
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    params.SetImageIndex(Index);
    std::unique_ptr<imaging::TIEMask> mask;
    bool aborting = false;
    imaging::TProgressRec progress;
    imaging::InitProgressRec(aborting, true, progress);
    int pages = 0;
    qvx::TMemoryStream stream{std::string(bytes)};
    try {
      imaging::TIFFReadStream(Preview ? nullptr : &bitmap, stream, pages, params, progress, Preview, mask, true, Preview,
                              false, false);
    } catch (const imaging::EZDecompressionError&) {
      // a deflate strip that ends early: the reader's documented failure
    }
    if (mask && mask->Allocated() && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height()))
      throw std::logic_error("a TIFF mask of another size than its page");
    return pages;
  };
  const int pages = read(0, true);
  for (int index = 0; index < pages; index = index < 3 ? index + 1 : std::max(index + 1, pages - 1)) read(index, false);
}

// CCITT fax rows: the first byte picks the coding (bits 0-1: modified
// Huffman, Group 3 1D, Group 3 2D, Group 4) and the fill order (bit 2), the
// next two the row width (1 to 65536); rows are decoded while the position moves.
void FuzzCcitt(std::string_view bytes)
{
  if (bytes.size() < 3) return;
  const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const int coding = head[0] & 3, fillOrder = (head[0] & 4) ? 2 : 1;
  const int width = 1 + (head[1] << 8 | head[2]);
  const std::uint8_t* data = head + 3;
  const std::size_t length = bytes.size() - 3;
  std::vector<std::uint8_t> row((static_cast<std::size_t>(width) + 7) / 8), reference(row.size(), 0xFF);
  std::int64_t pos = 0;
  while (pos < static_cast<std::int64_t>(length) * 8) {
    std::int64_t next = pos;
    if (coding == 0)
      next = pos + 8 * static_cast<std::int64_t>(imaging::CCITTDecodeHuffman(row.data(), data + pos / 8,
                                                                             length - static_cast<std::size_t>(pos / 8),
                                                                             fillOrder, width));
    else if (coding == 1)
      next = imaging::CCITTDecodeOneD(row.data(), data, length, fillOrder, pos, width);
    else
      next = imaging::CCITTDecode(row.data(), data, length, coding == 2, fillOrder, pos, reference.data(), width);
    if (next <= pos) break;
    pos = next;
  }
}

void FuzzIccHeader(std::string_view bytes)
{
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const imaging::TICCHeaderFacts facts = imaging::ParseICCHeader(data);
  if (facts.Copyright.size() > bytes.size() || facts.Description.size() > bytes.size())
    throw std::logic_error("a header text runs past the profile");
  imaging::TIEICC icc;
  icc.LoadFromBuffer(bytes.data(), bytes.size());
  if (!icc.IsValid()) return;
  imaging::TIEICC srgb;
  srgb.Assign_sRGBProfile();
  const std::uint8_t pixels[24] = {0, 0, 0, 0, 255, 255, 255, 255, 12, 200, 90, 40, 7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t out[12];
  for (const imaging::TIEColorSpace space : {imaging::iecmsBGR, imaging::iecmsCMYK, imaging::iecmsGray8, imaging::iecmsCIELab})
    if (icc.CheckTransform(space)) (void)icc.Transform(srgb, space, imaging::iecmsBGR, 0, 0, pixels, out, 4);
}

// Picture sniffing from a position the first byte picks: the position is
// always restored, and a JPEG start is never before it.
void FuzzImageFormat(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  const std::int64_t start = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
  stream.SetPosition(start);
  if (DetectImageFormat(stream) > difTIFF || stream.Position() != start)
    throw std::logic_error("picture sniffing moved the stream");
  const std::int64_t jpeg = FindJpegStart(stream);
  if ((jpeg != -1 && (jpeg < start || jpeg >= start + 150)) || stream.Position() != start)
    throw std::logic_error("a JPEG start outside the searched bytes");
  (void)MimeTypeToExt(Utf8ToString(bytes));
}

#ifdef QVX_PDF_TOOLKIT_ENTRY
// A PDF file as the toolkit meets it: opened, its pages measured, its outline
// tree walked, its information read, an outline added and the document written,
// page 1 drawn small, and the file merged. qpdf and Poppler read files by name,
// so the bytes go through a temporary file.
void FuzzPdfToolkit(std::string_view bytes)
{
  struct TTempPdf {
    const std::string Path = StringToUtf8(MakeTempPathName()) + ".pdf";
    ~TTempPdf() { std::remove(Path.c_str()); }
  };
  const TTempPdf input;
  const TTempPdf output;
  if (FILE* f = std::fopen(input.Path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const String in = Utf8ToString(input.Path);
  const String out = Utf8ToString(output.Path);
  TxPDF pdf;
  if (pdf.LoadFromFile(in, u"") == 1) {
    const int pages = std::min(pdf.PageCount(), 20);
    for (int page = 1; page <= pages; ++page)
      if (pdf.SelectPage(page)) (void)(pdf.PageWidth() + pdf.PageHeight());
    const int outlines = std::min(pdf.OutlineCount(), 200);
    for (int i = 1; i <= outlines; ++i) {
      const int id = pdf.GetOutlineID(i);
      (void)pdf.OutlineTitle(id);
      (void)pdf.GetOutlinePage(id);
      (void)pdf.GetFirstChildOutline(id);
      (void)pdf.GetNextOutline(id);
    }
    for (int key = 0; key <= 8; ++key) (void)pdf.GetInformation(key);
    if (pages > 0) pdf.NewOutline(0, u"x", 1, 0);
    pdf.SaveToFile(out);
  }
  const int handle = pdf.DAOpenFileReadOnly(in, u"");
  TMemoryStream image;
  if (handle) pdf.DARenderPageToStream(handle, 1, kRenderPageImage, 2, image);
  pdf.AddToFileList(u"parts", in);
  pdf.MergeFileList(u"parts", out);
}
#endif

// The page text of a message through the emoji replacement, as PNG and as BMP pictures.
void FuzzEmoji(std::string_view bytes)
{
  static std::once_flag units;
  std::call_once(units, [] { InitHtmlTaskUnits(); });
  for (const bool bmp : {false, true}) {
    TMemoryStream page{RawByteString(bytes)};
    (void)THTMLGoogleEmo::SetEmoIcons(page, bmp);
  }
}

// The page text of a message through the fitting of wide pictures.
void FuzzFitImages(std::string_view bytes)
{
  (void)FitImages(AnsiToString(RawByteString(bytes)), 718);
}

// A CSV attachment through the preview's analysis: code page and delimiter
// detection, line joining, splitting and the value analysis of every column.
void FuzzCsv(std::string_view bytes)
{
  const String file = MakeTempFileName(u".csv");
  struct Remove {
    const String& File;
    ~Remove() { std::filesystem::remove(StringToUtf8(File)); }
  } remove{file};
  std::ofstream(StringToUtf8(file), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  TCSVProperties props;
  props.FirstRowIsHeader = true;
  props.SetPreview(true);
  props.List().Add(file);
  props.AutoDetectDelimiters();
  props.LoadColumns(file, false);
}

// A picture attachment through the preview's thumbnail: the reader the
// content picks, the turn by its EXIF orientation, Lanczos-3 and the PNG
// writer, into a small view.
void FuzzImagePreview(std::string_view bytes)
{
  const String file = MakeTempFileName(u".jpg");
  struct Remove {
    const String& File;
    ~Remove() { std::filesystem::remove(StringToUtf8(File)); }
  } remove{file};
  std::ofstream(StringToUtf8(file), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  (void)LoadThumbnailPNG(file, {64, 48}, {});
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

// The importers load only with the engine's image service registered.
void NeedImageService()
{
  static std::once_flag once;
  std::call_once(once, [] { html::InitImageUnits(); });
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

// Bytes as a PDF attachment, converted to HTML as the attachment pane does and
// to text as the text road does, then every page's content decoded; a
// password-protected, damaged or unknown-encryption file raises. Decoded data never passes the inflate cap.
void FuzzPdfImport(std::string_view bytes)
{
  NeedImageService();
  const RawByteString data(bytes);
  const html::THtOfficeDocumentClass& cls = html::OfficeDocumentClass<html::TPDFDocument>();
  {
    TMemoryStream stream(data);
    (void)cls.StreamtoHTML(stream);
  }
  TMemoryStream stream(data);
  (void)cls.StreamtoText(stream, {});
  html::TPDFDocument doc;
  doc.SetTextOnly(true);
  TMemoryStream again(data);
  doc.LoadFromStream(again);
  for (int i = 0; i < doc.PageCount(); ++i)
    if (auto* content = dynamic_cast<html::TPDFStreamObject*>(doc.GetPage(i).Dictionary.ValueOf(u"Contents")))
      if (content->GetDecodedBytes().size() > html::kHtMaxInflateSize)
        throw std::logic_error("a PDF stream decoded past the inflate cap");
  // The bytes as a page's content stream too, where the interpreter meets them unwrapped.
  html::TStyleIndexer styles;
  html::TPDFIdCounters counters;
  html::TPDFOutput output(counters, styles);
  html::TPDFProcessor processor(data, output, nullptr);
  processor.Run(html::THtMatrixData());
  output.Finish();
  if (output.ClipDepth > html::TPDFOutput::kMaxClipDepth || processor.SavedStates() > html::TPDFProcessor::kMaxSaveDepth)
    throw std::logic_error("PDF content nested past its bounds");
}

// CMap stream bytes read into a map, which must then decode the bytes and be
// sorted, non-overlapping and inside the code space.
void FuzzPdfCMap(std::string_view bytes)
{
  const html::THtCMap map = html::ParsePDFCMap(RawByteString(bytes));
  const std::uint32_t limit = map.CodeSpaceBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * map.CodeSpaceBytes)) - 1;
  for (const html::THtCMapRec& rec : map.List())
    if (rec.CEnd < rec.CStart || (map.CodeSpaceBytes > 0 && rec.CEnd > limit) || rec.Ligature.size() > html::kMaxCMapLigature)
      throw std::logic_error("a CMap range outside its bounds");
  (void)map.Unambiguous(0);
  (void)map.DecodeBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::min<std::size_t>(bytes.size(), 4096)));
}

// "<< image dictionary >>stream\n" and the stream's data, prepared as a
// page would prepare the image (no document: references resolve to nothing).
void FuzzPdfImage(std::string_view bytes)
{
  NeedImageService();
  const std::size_t split = bytes.find("stream\n");
  const RawByteString head(bytes.substr(0, split));
  html::TPDFTokenizer tokenizer(head);
  tokenizer.NextToken();
  html::TPDFObjectPtr object = html::TPDFObject::ReadObject(tokenizer, nullptr);
  auto* dict = dynamic_cast<html::TPDFDictionary*>(object.get());
  if (!dict) return;
  object.release();
  html::TPDFStreamObject stream(nullptr, std::unique_ptr<html::TPDFDictionary>(dict));
  stream.DictionaryText = head;
  if (split != std::string_view::npos) stream.Data = RawByteString(bytes.substr(split + 7));
  html::TPDFImage image(stream, nullptr);
  image.Prepare(0xFFFF0000u);
  if (image.Data().size() > std::size_t{64} << 20) throw std::logic_error("a PDF image grew past its bounds");
}

// "<< CCITT parameters >>\n" and the coded rows.
void FuzzPdfCCITT(std::string_view bytes)
{
  const std::size_t split = std::min(bytes.find('\n'), bytes.size());
  const RawByteString head(bytes.substr(0, split));
  html::TPDFTokenizer tokenizer(head);
  tokenizer.NextToken();
  const html::TPDFObjectPtr params = html::TPDFObject::ReadObject(tokenizer, nullptr);
  const html::TPDFCCITTFaxDecoder decoder(params.get());
  RawByteString data(bytes.substr(std::min(split + 1, bytes.size())));
  const std::size_t bits = data.size() * 8;
  try {
    decoder.Decode(data);
  } catch (const html::EHtOfficeException&) {
    return;
  }
  const std::size_t rowBytes = (static_cast<std::size_t>(decoder.Columns) + 7) / 8;
  if (data.size() > rowBytes * bits || (decoder.Rows > 0 && data.size() > rowBytes * static_cast<std::size_t>(decoder.Rows)))
    throw std::logic_error("CCITT rows beyond the data or Rows");
}

// An embedded JBIG2 stream alone, and its second half with the first as
// global segments.
void FuzzJbig2(std::string_view bytes)
{
  const RawByteString data(bytes);
  const RawByteString globals(bytes.substr(0, bytes.size() / 2));
  const RawByteString rest(bytes.substr(bytes.size() / 2));
  for (const auto& [page, shared] : {std::pair{&data, static_cast<const RawByteString*>(nullptr)}, std::pair{&rest, &globals}}) {
    try {
      int width = 0, height = 0;
      const RawByteString rows = html::TJBIG2Image::Decode(*page, shared, width, height);
      if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > imaging::kMaxDecodePixels)
        throw std::logic_error("a JBIG2 page past the pixel cap");
    } catch (const html::EHtOfficeException&) {
    }
  }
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

// Compound-file bytes as an Outlook message attachment, with the importers of
// its attachments registered as the program registers them.
void FuzzMsgDocument(std::string_view bytes)
{
  NeedImageService();
  InitMail();
  static std::once_flag once;
  std::call_once(once, html::InitImporterUnits);
  TMemoryStream stream{RawByteString(bytes)};
  (void)html::OfficeDocumentClass<TOutlookMessageDocument>().StreamtoHTML(stream);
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

// Custom geometry drawn for a box with a picture fill: the guides stay finite
// and the output stays in step with the input.
void FuzzOoshape(std::string_view bytes)
{
  html::TOOShape shape(qvx::Utf8ToString(RawByteString(bytes)), u"a:");
  std::int32_t counter = 0;
  const String svg = shape.RenderSVG({0, 0, 100, 50}, u"data:x", 1, {}, {}, {10000, 0, 10000, 0}, counter, u"1px",
                                     u"#000000");
  // Path data holds numbers and command letters only.
  for (std::size_t at = svg.find(u" d=\""); at != String::npos; at = svg.find(u" d=\"", at + 1)) {
    const std::size_t end = svg.find(u'"', at + 4);
    const String data = svg.substr(at + 4, end - at - 4);
    if (data.find(u"nan") != String::npos || data.find(u"inf") != String::npos)
      throw std::logic_error("the geometry wrote a number that is not finite");
  }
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

// The owner of the OfficeArt entry's shapes: the pictures of the input's
// picture store, and outline texts whose runs the file's index places.
class TFuzzOfficeArtOwner : public html::THtOfficeDocument {
public:
  bool OpenContainer() override { return true; }
  const html::TOfficeArtPicture* GetPicture(int Index) override
  {
    return Index >= 0 && static_cast<std::size_t>(Index) < Pictures.size() ? &Pictures[Index] : nullptr;
  }
  html::TOfficeText GetTextRuns(int Index) override
  {
    html::TOfficeText text;
    text.Text = u"Title\rBody \vtext";
    text.ParagraphRuns.push_back({1, Index, Index & 3, Index & 4 ? u"li" : u"", nullptr, 0, -1});
    text.CharacterRuns.push_back({Index % 11, Index, 0, u"", nullptr, Index & 0xFF, Index % 3 - 1});
    return text;
  }
  String GetItemText(int) override { return u"Font\"';<x>"; }
  std::int32_t GetItemValue(int Index) override { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Index) * 0x10101u); }

  std::vector<html::TOfficeArtPicture> Pictures;
};

// Records of a drawing: picture stores (0xF001, entries 0xF007) fill the
// owner; group containers (0xF003) nest the shape containers (0xF004) that
// follow their first one, as the slide and Word readers nest them.
void ReadFuzzDrawing(qvx::TStream& stream, std::int64_t end, TFuzzOfficeArtOwner& owner, html::TOfficeArtShapes& shapes,
                     html::TOfficeArtShape* parent, int depth)
{
  html::TOfficeArtRecordHeader header;
  html::TOfficeArtShape* group = nullptr;
  while (stream.Position() + 8 <= end && html::ReadOfficeArtHeader(stream, header)) {
    const std::int64_t bodyEnd = std::min(html::OfficeArtBodyEnd(stream, header), end);
    if (header.Type == 0xF001) {
      while (stream.Position() + 8 <= bodyEnd && html::ReadOfficeArtHeader(stream, header)) {
        const std::int64_t entryEnd = std::min(html::OfficeArtBodyEnd(stream, header), bodyEnd);
        html::TOfficeArtStoreEntry entry;
        html::TOfficeArtPicture& picture = owner.Pictures.emplace_back();
        if (header.Type == 0xF007 && html::ReadOfficeArtStoreEntry(stream, entry))
          html::ReadOfficeArtRecord(entry, stream, picture);
        stream.SetPosition(entryEnd);
      }
    } else if (header.Type == 0xF003 && depth < html::TOfficeArtShape::kMaxGroupDepth) {
      ReadFuzzDrawing(stream, bodyEnd, owner, group ? group->Children : shapes, group ? group : parent, depth + 1);
    } else if (header.Type == 0xF004) {
      auto shape = std::make_unique<html::TOfficeArtShape>(&owner, true);
      shape->Parent = group ? group : parent;
      shape->LoadFromStream(stream, bodyEnd);
      html::TOfficeArtShape* added = shape.get();
      (group ? group->Children : shapes).push_back(std::move(shape));
      if (!group && depth > 0) group = added;
    }
    stream.SetPosition(bodyEnd);
  }
}

// OfficeArt records: a picture store and shape containers read and written
// as HTML the way the slide and Word importers do.
void FuzzOfficeArt(std::string_view bytes)
{
  TFuzzOfficeArtOwner owner;
  owner.EmbedImages = true;
  qvx::TMemoryStream stream{RawByteString(bytes)};
  html::TOfficeArtShapes shapes;
  ReadFuzzDrawing(stream, stream.Size(), owner, shapes, nullptr, 0);
  std::int32_t counter = 0;
  for (const auto& shape : shapes) {
    (void)shape->AsHTML(counter, html::TRect{0, 0, 200, 100}, u"position: absolute;");
    (void)shape->VPositionAnchor();
  }
}

// A binary presentation: the edit chain, slides and masters with their styles,
// every slide's HTML and the embedded objects the file lists.
void FuzzPpt(std::string_view bytes)
{
  html::TPowerPointDocument doc;
  doc.LoadFromBytes(RawByteString(bytes));
  (void)doc.GetStyledHTML();
  if (doc.Slides.empty()) return;
  for (const auto& object : doc.OLEObjects) (void)doc.Slides.front()->GetObjectHTML(qvx::IntToStr(object.first));
}

// The package through the converter road the preview takes (the slides'
// HTML, geometry included); then every shape of every slide, layout and
// master, drawn or not: outline, fills, gradients and shadow.
void FuzzPptx(std::string_view bytes)
{
  NeedImageService();
  {
    qvx::TMemoryStream stream{RawByteString(bytes)};
    (void)html::OfficeDocumentClass<html::TPPTXDocument>().StreamtoHTML(stream);
  }
  html::TPPTXDocument doc;
  doc.LoadFromBytes(RawByteString(bytes));
  std::function<void(html::TMSOShape&)> visit = [&](html::TMSOShape& shape) {
    (void)shape.GetLine();
    (void)shape.GetPlainText();
    const String p = shape.Prefix();
    for (const char16_t* fill : {u"spPr/a:solidFill", u"style/a:fillRef", u"spPr/a:gradFill"}) {
      if (const html::THtXMLNode* node = shape.FindChild(p + fill)) {
        (void)shape.FillColor(*node, true);
        (void)shape.GradientToSVG(*node);
        (void)shape.GradientToCSS(*node, false);
      }
    }
    if (const html::THtXMLNode* shadow = shape.FindChild(p + u"spPr/a:effectLst/a:outerShdw"))
      (void)shape.ShadowToCSS(*shadow);
    for (const auto& member : shape.Members) visit(*member);
  };
  for (const auto* list : {&doc.Masters, &doc.Layouts, &doc.SlideList}) {
    for (const auto& slide : *list) {
      (void)slide->GetTitle();
      for (const auto& shape : slide->ShapeList) visit(*shape);
    }
  }
}

// A workbook through the two converter roads the preview takes: styled HTML
// and text.
void ConvertWorkbook(const html::THtOfficeDocumentClass& cls, std::string_view bytes)
{
  NeedImageService();
  {
    qvx::TMemoryStream stream{RawByteString(bytes)};
    (void)cls.StreamtoHTML(stream);
  }
  qvx::TMemoryStream stream{RawByteString(bytes)};
  (void)cls.StreamtoText(stream, {});
}

// An XLSX workbook through the converter roads the preview takes: styled
// HTML and text; "xlsb" takes the same roads with binary workbooks' seeds.
// Hostile sizes (dimensions, row numbers, string counts,
// ranges over the whole sheet) stay within the sheets' cell bounds.
void FuzzXlsx(std::string_view bytes)
{
  ConvertWorkbook(html::OfficeDocumentClass<html::TXLSXDocument>(), bytes);
}

// The first bytes as a number-format code (all three workbook readers read
// codes with one tokenizer), shown for values that reach each of its
// roads: signs and zero, fractions, dates, times, the 1904 system, huge and
// tiny numbers.
void FuzzFormatCode(std::string_view bytes)
{
  const String code = Utf8ToString(bytes.substr(0, 300));
  for (const double value : {0.0, -1234.5678, 25.5, 45366.6041667, 0.2326, 1e308, -8.96e-308})
    for (const bool date1904 : {false, true}) (void)html::FormatExcelValue(value, code, u"text", {6, date1904});
  (void)html::IsDateCode(code);
  (void)html::ParseExcelNumber(code);
}

// An XLS workbook (compound file or bare BIFF stream) through the converter
// roads the preview takes. Hostile counts (SST strings, merged ranges,
// palette and MULRK entries, XF parent chains) stay within their records;
// the bytes are also read as a format code.
void FuzzXls(std::string_view bytes)
{
  ConvertWorkbook(html::OfficeDocumentClass<html::TExcelDocument>(), bytes);
  FuzzFormatCode(bytes);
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

// A PICT picture drawn as SVG with its pixel maps, as a preview with a size
// and a style; the output stays in step with the input.
void FuzzPict(std::string_view bytes)
{
  NeedImageService();
  String html;
  html::PictToHTML(RawByteString(bytes), {0, 0, 100, 50}, html, false, u"float:left");
  if (html.size() > 64 * bytes.size() + (1u << 20)) throw std::logic_error("the PICT output outgrew its input");
}

// A Windows metafile played as SVG with its pictures, as a preview with a size
// and a style, and as text only; the output stays in step with the input.
void FuzzMetafile(std::string_view bytes)
{
  NeedImageService();
  const RawByteString data(bytes);
  for (const bool textOnly : {false, true}) {
    const String html = html::MetafileToHTML(data, {0, 0, 100, 50}, u"float:left", textOnly);
    if (html.size() > 256 * bytes.size() + (4u << 20)) throw std::logic_error("the metafile output outgrew its input");
  }
}

// A message picture through the metafile entry: the content test keeps the
// position; the gzip unpacking and the interpreter's picture give the
// parameters alone under preview, and no pixels.
void FuzzMailMetafile(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  imaging::RegisterPictureOpener(html::OpenMetafilePicture);
  qvx::TMemoryStream stream{std::string(bytes)};
  qvx::MetafileTryStream(stream, qvx::kMailMetafileFormat);
  if (stream.Position() != 0) throw std::logic_error("the content test moved the stream");
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, false, progress);
  qvx::MetafileReadStream(stream, bitmap, params, progress, true);
  if (!bitmap.IsEmpty()) throw std::logic_error("a preview sized pixels");
}

// The RTF reader with handlers that count what they are given and answer as a builder would.
void FuzzRtfReader(std::string_view bytes)
{
  richtext::TRVRTFReader reader;
  std::size_t seen = 0;
  reader.OnNewText = [&](const std::string& text, richtext::TRVRTFPosition) { seen += text.size() + 1; };
  reader.OnNewUnicodeText = [&](const String& text, richtext::TRVRTFPosition) { seen += text.size() + 1; };
  reader.OnNewPicture = [&](richtext::TRVRTFPicture*, std::unique_ptr<richtext::TRVGraphic> graphic,
                            richtext::TRVRTFPosition, const String&, bool& inserted) {
    inserted = graphic != nullptr;
    ++seen;
  };
  reader.OnNewObject = [&](richtext::TRVRTFObject& object, richtext::TRVRTFPosition, bool& inserted) {
    inserted = !object.FData.empty();
    ++seen;
  };
  reader.OnTable = [&](richtext::TRVRTFTableEventKind, bool&) { (void)reader.GetCurRowProps(); ++seen; };
  reader.OnNote = [&](richtext::TRVRTFNoteEventType, richtext::TRVRTFPosition) { ++seen; };
  reader.OnHeaderFooter = [&](richtext::TRVRTFHeaderFooterType, bool, bool&) { ++seen; };
  reader.OnStyleSheet = [&] { ++seen; };
  reader.OnField = [&](const String&, const String&, richtext::TRVRTFPosition&, bool first,
                       richtext::TRVRTFFieldResultMode& mode) {
    if (first) mode = richtext::rtf_frm_CollectText;
    ++seen;
  };
  reader.OnNewSeq = [&](richtext::TRVRTFPosition, const String&, richtext::TRVRTFSeqType, bool, int) { ++seen; };
  reader.OnNewPageNumber = [&](richtext::TRVRTFPosition, richtext::TRVRTFPageNumberType) { ++seen; };
  reader.OnNewPageCount = reader.OnNewPageNumber;
  reader.OnBookmarkStart = [&](const String&) { ++seen; };
  reader.OnUpdateMarker = [&](richtext::TRVUpdateMarkerParts) { ++seen; };
  qvx::TMemoryStream stream{std::string(bytes)};
  reader.ReadFromStream(stream);
  reader.CreateListsFromOverrides();
  (void)seen;
}

// Bytes as a native RTF message body read into a rich-text document: no more
// items than the body has bytes.
// The body road: RTF bytes to the page. Names from the file stay inside their
// attributes, and the page grows at most linearly with the bytes.
void FuzzRtfBody(std::string_view bytes)
{
  const std::string page = qvx::StringToUtf8(richtext::RtfBodyToHtml(bytes));
  if (page.size() > 512 * bytes.size() + 4096) throw std::logic_error("the page of an RTF body outgrew its bytes");
  // The hostile seeds carry "<b>" in a bookmark and an onmouseover attribute
  // in a font name: read back, the page holds neither as markup (as text,
  // where a fuzzed group can put them, they are harmless).
  html::THtmlNode root;
  root.Parse(qvx::Utf8ToString(page));
  if (root.XPath(u"//b", true)->Count() != 0 || root.XPath(u"//*[@onmouseover]", true)->Count() != 0)
    throw std::logic_error("markup from the RTF body reached the page unescaped");
}

// A style-template file: read with its links resolved, then the first
// templates applied to a text and a paragraph style (their chains must end).
void FuzzStyleTemplates(std::string_view bytes)
{
  richtext::TRVStyle style;
  richtext::TRVStyleTemplateCollection& templates = style.StyleTemplates();
  if (!templates.LoadFromStreamRVST(bytes, richtext::rvstuPixels, &style)) return;
  for (int i = 0; i < std::min(templates.Count(), 64); ++i) {
    richtext::TRVStyleTemplate& t = templates.Items(i);
    richtext::TFontInfo text;
    richtext::TParaInfo para;
    richtext::TRVStyleTemplate::ApplyToTextStyle(&t, text, t.Parent());
    richtext::TRVStyleTemplate::ApplyToParaStyle(&t, para);
  }
}

// A data URI as the HTML reader hands it over: the bytes as one unit each.
void FuzzDataUri(std::string_view bytes)
{
  String text;
  text.reserve(bytes.size() + 5);
  text = u"data:";
  for (unsigned char b : bytes) text += static_cast<char16_t>(b);
  (void)richtext::DecodeBase64Image(text);
}

// A zip archive as the rich-text unpacker reads it: every entry extracted.
void FuzzZipUnpack(std::string_view bytes)
{
  qvx::TMemoryStream stream{std::string(bytes)};
  richtext::TRVZipUnpacker zip;
  if (!zip.OpenZipStream(stream)) return;
  for (int i = 0; i < zip.FileCount(); ++i) {
    const auto file = zip.ExtractFileByIndex(i);
    if (file && file->Size() > static_cast<std::int64_t>(html::kHtMaxInflateSize))
      throw std::logic_error("a zip entry inflated past the cap");
  }
}

// The model's own format: loaded as a whole document with every optional
// record taken, inserted into a document that uses style templates, read as
// a length-prefixed sub-document, and written back.
void FuzzRvf(std::string_view bytes)
{
  richtext::InitRichTextUnits();
  richtext::TRVStyle style;
  richtext::TRVRootOwner owner;
  owner.Style = &style;
  richtext::TRVEditRVData data(&owner);
  data.GetRootProperties()->RVFOptions |= richtext::rvfoLoadLayout | richtext::rvfoLoadBack |
                                          richtext::rvfoCanChangeUnits | richtext::rvfoSaveTextStyles |
                                          richtext::rvfoSaveParaStyles | richtext::rvfoSaveLayout;
  qvx::TMemoryStream stream{std::string(bytes)};
  qvx::TColor color = richtext::clNone;
  richtext::TRVLayoutInfo layout;
  (void)richtext::LoadRVFFromStream(data, stream, color, &layout);
  std::string saved;
  (void)richtext::SaveRVFToString(data, saved, color, &layout, true);
  data.GetRootProperties()->UseStyleTemplates = true;
  qvx::TMemoryStream inserted{std::string(bytes)};
  (void)richtext::InsertRVFFromStream(data, inserted, data.ItemCount(), color, &layout, false);
  qvx::TMemoryStream prefixed{std::string(bytes)};
  try {
    richtext::ReadRVFSubDocWithSize(data, prefixed);
  } catch (const qvx::EReadError&) {
  }
}

void FuzzEmfBitmap(std::string_view bytes) { (void)richtext::ExtractBitmapFromMetafile(bytes); }

// A document's picture bytes converted as the writers convert them: read as
// a bitmap of the model, and as whatever kind they are, into PNG.
void FuzzRvPicture(std::string_view bytes)
{
  static const bool serviced = [] {
    html::InitImageUnits();
    return true;
  }();
  (void)serviced;
  richtext::TRVGraphic bitmap;
  bitmap.Type = richtext::rvgtBitmap;
  bitmap.Bytes = bytes;
  (void)richtext::BitmapToPng(bitmap);
  if (const auto loaded = richtext::LoadGraphicFromData(bytes)) (void)richtext::GraphicToPng(*loaded);
}

constexpr TFuzzTarget kTargets[] = {
    {"mime", FuzzMime},       {"header", FuzzHeader},         {"maildate", FuzzMailDate}, {"bodycharset", FuzzBodyCharset},
    {"mimedecode", FuzzMimeDecode}, {"cdf", FuzzCdf},         {"msg", FuzzMsg},
    {"tnef", FuzzTnef},       {"lzfu", FuzzLzfu},             {"outlookrtf", FuzzOutlookRtf},
    {"vcard", FuzzVCard},     {"ical", FuzzICal},             {"smime", FuzzSmime},
    {"html", FuzzHtml},       {"xmlnode", FuzzXmlNode},       {"saxxml", FuzzSaxXml},
    {"json", FuzzJson},       {"zip", FuzzZip},               {"archive", FuzzAttachArchive},
    {"colors", FuzzColors},      {"officesniff", FuzzOfficeSniff}, {"olepres", FuzzOlePres},
    {"css", FuzzCss},         {"font", FuzzFont},             {"pdffont", FuzzPdfFont},             {"jpeg", FuzzJpeg},       {"png", FuzzPng},           {"gif", FuzzGif},
    {"pathdata", FuzzPathData}, {"metapage", FuzzMetaPage}, {"maildoc", FuzzMailDocument},
    {"docsearch", FuzzDocumentSearch},
    {"imgtags", FuzzImageTags}, {"imageformat", FuzzImageFormat}, {"cff", FuzzCff},
    {"type1", FuzzType1},     {"pscalc", FuzzPsCalc},     {"emoji", FuzzEmoji},
    {"mailpage", FuzzMailPage}, {"emladdress", FuzzEmlAddress}, {"emlheader", FuzzEmlHeader},
    {"fitimages", FuzzFitImages}, {"iccheader", FuzzIccHeader},
    {"rawbitmap", FuzzRawBitmap},
    {"tiffifd", FuzzTiffDirectory}, {"makernote", FuzzMakerNote}, {"iptc", FuzzIptc},
    {"imagingannot", FuzzImagingAnnot}, {"streamformat", FuzzStreamFormat}, {"imageload", FuzzImageLoad}, {"xmp", FuzzXMP},
    {"tifflzw", FuzzTiffLzw},
    {"ccitt", FuzzCcitt},
    {"tiff", FuzzTiff}, {"exif", FuzzExif},
    {"bmp", FuzzBMP},         {"pxm", FuzzPXM},           {"wbmp", FuzzWBMP},
    {"tga", FuzzTGA},         {"rawpixels", FuzzRawPixels}, {"ico", FuzzICO},         {"pcx", FuzzPCX},
    {"j2k", FuzzJ2K},
    {"csv", FuzzCsv}, {"imagepreview", FuzzImagePreview},         {"rtfdoc", FuzzRtfDocument}, {"markdown", FuzzMarkdown},
    {"doc", FuzzDoc},
    {"rtfreader", FuzzRtfReader}, {"rtfbody", FuzzRtfBody}, {"rvst", FuzzStyleTemplates},
    {"datauri", FuzzDataUri}, {"emfbitmap", FuzzEmfBitmap}, {"zipunpack", FuzzZipUnpack}, {"rvf", FuzzRvf}, {"rvpicture", FuzzRvPicture},
    {"textdoc", FuzzTextDocument}, {"csvdoc", FuzzCsvDocument}, {"pdfimport", FuzzPdfImport},
    {"pdfcmap", FuzzPdfCMap},
    {"ooxml", FuzzOoxml},     {"docx", FuzzDocx},         {"epub", FuzzEpub},         {"sxc", FuzzSxc},
    {"pict", FuzzPict},       {"ooshape", FuzzOoshape},   {"oochart", FuzzOochart},   {"pptx", FuzzPptx},
    {"xlsx", FuzzXlsx},       {"metafile", FuzzMetafile}, {"mailmetafile", FuzzMailMetafile},
    {"msgdoc", FuzzMsgDocument}, {"fb2", FuzzFb2},       {"chm", FuzzChm},
    {"tiffdoc", FuzzTiffDocument}, {"officeart", FuzzOfficeArt},
    {"xls", FuzzXls},         {"xlsb", FuzzXlsx},
    {"tiffpages", FuzzTiffPages},
    {"pdfimage", FuzzPdfImage}, {"pdfccitt", FuzzPdfCCITT}, {"jbig2", FuzzJbig2},
    {"ppt", FuzzPpt},
#ifdef QVX_PDF_TOOLKIT_ENTRY
    {"pdftoolkit", FuzzPdfToolkit},
#endif
};

}  // namespace

std::span<const TFuzzTarget> FuzzTargets() { return kTargets; }

TFuzzEntry FindFuzzEntry(std::string_view name)
{
  for (const TFuzzTarget& target : kTargets)
    if (name == target.Name) return target.Entry;
  return nullptr;
}

bool RunFuzzEntry(TFuzzEntry entry, std::string_view bytes)
{
  try {
    entry(bytes);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qvx::fuzz
