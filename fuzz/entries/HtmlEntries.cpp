// The HTML engine (html/): the page, XML and JSON parsers, style sheets,
// fonts, recorded pages and whole documents laid out and printed.
#include "fuzz/entries/LibraryEntries.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htZip.h"
#include "html/canvas/htCanvasClass.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/canvas/htMetaList.h"
#include "html/canvas/htPathData.h"
#include "html/css/htCSSParser.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/css/htCSSTokenizer.h"
#include "html/css/htMeasure.h"
#include "html/dom/htColors.h"
#include "html/dom/htNode.h"
#include "html/dom/htParser.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htOTFFont.h"
#include "html/fonts/htPSInterpreter.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "html/layout/htWord.h"
#include "html/xml/htSAXXMLParser.h"
#include "html/xml/htXMLNode.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfSystemFonts.h"
#include "pdf/pdfUnits.h"
#include "support/FakeHostControl.h"

namespace qvx::fuzz {
namespace {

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

// The first byte picks the path: zlib data inflated whole (capped), or raw
// deflate data read through the inflating stream.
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

constexpr TFuzzTarget kEntries[] = {
    {"html", FuzzHtml},
    {"xmlnode", FuzzXmlNode},
    {"saxxml", FuzzSaxXml},
    {"json", FuzzJson},
    {"zip", FuzzZip},
    {"colors", FuzzColors},
    {"css", FuzzCss},
    {"font", FuzzFont},
    {"pdffont", FuzzPdfFont},
    {"pathdata", FuzzPathData},
    {"metapage", FuzzMetaPage},
    {"maildoc", FuzzMailDocument},
    {"docsearch", FuzzDocumentSearch},
    {"cff", FuzzCff},
    {"type1", FuzzType1},
    {"pscalc", FuzzPsCalc},
};

}  // namespace

std::span<const TFuzzTarget> HtmlEntries() { return kEntries; }

}  // namespace qvx::fuzz
