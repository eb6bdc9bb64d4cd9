/*
 * Turns drawing and text calls into content-stream operators, and enters the fonts, images,
 * patterns and graphics states they name in the page's resource dictionaries. SetPage comes first;
 * path calls then build a path that a painting call such as Stroke or Fill ends. The font, size
 * and spacings last written are remembered on the page, so that setting the same value again
 * writes nothing. Text goes from TextOutW to ShowText, which settles the face, and on to
 * ShowTextIn, which picks between shaped glyphs and runs by character and hands them to the run
 * writers.
 */
#include "pdf/pdfCanvas.h"

#include <algorithm>

#include <unicode/utf16.h>

#include "html/fonts/htFontFallback.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"

namespace pdf {

namespace {

// The largest font size the writer sets, in PDF units.
constexpr double kMaxFontSize = 2000;

// The Bezier control distance of a quarter circle.
constexpr double kBezierArc = 0.55228478f;

}  // namespace

// Null without a page and also for a page without contents. The run writers use the result
// unchecked, because TextOutW has tested it before any of them is reached.
TPdfWrite* TPdfCanvas::Out() { return FPage && FPage->Contents ? &FPage->Contents->Writer() : nullptr; }

void TPdfCanvas::SetPage(TPdfPage* page)
{
  FPage = page;
  // Cleared first, so that a page without a font dictionary, or no page at all, does not go on
  // adding fonts to the previous page's resources.
  FFontResources = nullptr;
  if (page)
    if (auto* resources = dynamic_cast<TPdfDictionary*>(page->ValueByName("Resources")))
      FFontResources = dynamic_cast<TPdfDictionary*>(resources->ValueByName("Font"));
  // At 96 pixels per inch this is 0.75. It is worked out only here, so a change of ScreenLogPixels
  // counts from the next SetPage.
  FFactor = 72.0 / FDoc.ScreenLogPixels;
}

// Runs the body with w as the page's writer, or does nothing when there is none. The macro takes
// one argument, so a comma in a body has to stand inside parentheses, as the value lists in the
// for loops do.
#define QVX_PDF_OP(body) \
  if (TPdfWrite* w = Out()) { body; }

void TPdfCanvas::GSave() { QVX_PDF_OP(w->Add("q\n")) }
void TPdfCanvas::GRestore() { QVX_PDF_OP(w->Add("Q\n")) }

// The matrix stays in force for everything after it until the matching GRestore.
void TPdfCanvas::ConcatToCTM(double a, double b, double c, double d, double e, double f, int decimals)
{
  QVX_PDF_OP(for (double v : {a, b, c, d, e, f}) w->AddFixed(v, decimals); w->Add("cm\n"))
}

void TPdfCanvas::SetLineWidth(double width) { QVX_PDF_OP(w->AddWithSpace(width).Add("w\n")) }
// The enumerator's value is itself the PDF operand (0 butt, 1 round, 2 projecting square), so the
// order of the enum must not change. The same holds for SetLineJoin with miter, round and bevel.
void TPdfCanvas::SetLineCap(TLineCapStyle style) { QVX_PDF_OP(w->Add(std::int64_t{style}).Add(" J\n")) }
void TPdfCanvas::SetLineJoin(TLineJoinStyle style) { QVX_PDF_OP(w->Add(std::int64_t{style}).Add(" j\n")) }
void TPdfCanvas::SetMiterLimit(double limit) { QVX_PDF_OP(w->AddWithSpace(limit).Add("M\n")) }

void TPdfCanvas::SetDash(const std::vector<int>& dashes, double phase)
{
  // An empty list or one starting with 0 writes an empty array, which means a solid line. Lengths
  // 3 and 2 give three units on and two off.
  QVX_PDF_OP(w->Add('['); if (!dashes.empty() && dashes[0] != 0) for (int v : dashes) w->AddWithSpace(std::int64_t{v});
             w->Add("] ").AddWithSpace(phase).Add("d\n"))
}

void TPdfCanvas::MoveTo(double x, double y) { QVX_PDF_OP(w->AddWithSpace(x).AddWithSpace(y).Add("m\n")) }
void TPdfCanvas::LineTo(double x, double y) { QVX_PDF_OP(w->AddWithSpace(x).AddWithSpace(y).Add("l\n")) }

void TPdfCanvas::CurveToC(double x1, double y1, double x2, double y2, double x3, double y3)
{
  QVX_PDF_OP(for (double v : {x1, y1, x2, y2, x3, y3}) w->AddWithSpace(v); w->Add("c\n"))
}

// The "v" operator takes the current point as the first control point, so only the second one and
// the end point are passed.
void TPdfCanvas::CurveToV(double x2, double y2, double x3, double y3)
{
  QVX_PDF_OP(for (double v : {x2, y2, x3, y3}) w->AddWithSpace(v); w->Add("v\n"))
}

void TPdfCanvas::Rectangle(double x, double y, double width, double height)
{
  QVX_PDF_OP(for (double v : {x, y, width, height}) w->AddWithSpace(v); w->Add("re\n"))
}

void TPdfCanvas::Closepath() { QVX_PDF_OP(w->Add("h\n")) }
void TPdfCanvas::NewPath() { QVX_PDF_OP(w->Add("n\n")) }
void TPdfCanvas::Stroke() { QVX_PDF_OP(w->Add("S\n")) }
void TPdfCanvas::Fill() { QVX_PDF_OP(w->Add("f\n")) }
void TPdfCanvas::EoFill() { QVX_PDF_OP(w->Add("f*\n")) }
void TPdfCanvas::FillStroke() { QVX_PDF_OP(w->Add("B\n")) }
void TPdfCanvas::EofillStroke() { QVX_PDF_OP(w->Add("B*\n")) }
// The clip takes effect with the painting operator that follows, so call NewPath next to clip
// without painting the path.
void TPdfCanvas::Clip() { QVX_PDF_OP(w->Add("W\n")) }
void TPdfCanvas::SetRGBFillColor(std::uint32_t rgb) { QVX_PDF_OP(w->AddColor(rgb).Add("rg\n")) }
void TPdfCanvas::SetRGBStrokeColor(std::uint32_t rgb) { QVX_PDF_OP(w->AddColor(rgb).Add("RG\n")) }

void TPdfCanvas::SetCharSpace(double spacing)
{
  // The page holds the spacing last written to its stream; an equal value is skipped to keep the
  // stream short.
  if (!FPage || FPage->CharSpace == spacing) return;
  FPage->CharSpace = spacing;
  QVX_PDF_OP(w->AddWithSpace(spacing).Add("Tc\n"))
}

void TPdfCanvas::SetWordSpace(double spacing)
{
  // Tested before the page, so a negative value throws even when nothing would be written.
  if (spacing < 0) throw EPdfInvalidValue(u"SetWordSpace");
  if (!FPage || FPage->WordSpace == spacing) return;
  FPage->WordSpace = spacing;
  QVX_PDF_OP(w->AddWithSpace(spacing).Add("Tw\n"))
}

void TPdfCanvas::SetHorizontalScaling(double percent)
{
  // Limited before the comparison, so the page remembers the value really written: 5 is written as
  // 10, and a second 5 writes nothing.
  percent = std::clamp(percent, 10.0, 300.0);
  if (!FPage || FPage->HorizontalScaling == percent) return;
  FPage->HorizontalScaling = percent;
  QVX_PDF_OP(w->AddReal(percent).Add(" Tz\n"))
}

void TPdfCanvas::SetTextMatrix(double a, double b, double c, double d, double x, double y)
{
  QVX_PDF_OP(for (double v : {a, b, c, d, x, y}) w->AddWithSpace(v); w->Add("Tm\n"))
}

void TPdfCanvas::MoveToNextLine() { QVX_PDF_OP(w->Add("T*\n")) }
// The name has to be in the page's "XObject" resources already; DrawXObject sees to that before
// calling this.
void TPdfCanvas::ExecuteXObject(const std::string& name) { QVX_PDF_OP(w->Add('/').AddEscapedName(name).Add(" Do\n")) }
void TPdfCanvas::SetGraphicsState(const std::string& name) { QVX_PDF_OP(w->Add('/').AddEscapedName(name).Add(" gs\n")) }

#undef QVX_PDF_OP

// Adds four quarter curves to the path, starting at the middle of the left edge; painting is up to
// the caller. For a box of 100 by 50 at the origin, a is 25 and b is 50: the first curve runs from
// (0, 25) to (50, 0) with control points near (0, 11.19) and (22.39, 0).
void TPdfCanvas::Ellipse(double x, double y, double width, double height)
{
  const double a = height / 2, b = width / 2, k = kBezierArc;
  MoveTo(x, y + a);
  CurveToC(x, y + a - a * k, x + b - b * k, y, x + b, y);
  CurveToC(x + b + b * k, y, x + width, y + a - a * k, x + width, y + a);
  CurveToC(x + width, y + a + a * k, x + b + b * k, y + height, x + b, y + height);
  CurveToC(x + b - b * k, y + height, x, y + a + a * k, x, y + a);
}

// The corner sizes are full widths and heights of the corner ellipse, so a cornerWidth of 10
// rounds with a radius of 5. They are not limited here: the edges run forward only while the
// corners fit into the box and x1 and y1 are its smaller coordinates.
void TPdfCanvas::RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight)
{
  const double rx = cornerWidth / 2, ry = cornerHeight / 2, k = kBezierArc;
  MoveTo(x1 + rx, y1);
  LineTo(x2 - rx, y1);
  CurveToC(x2 - rx + rx * k, y1, x2, y1 + ry - ry * k, x2, y1 + ry);
  LineTo(x2, y2 - ry);
  CurveToC(x2, y2 - ry + ry * k, x2 - rx + rx * k, y2, x2 - rx, y2);
  LineTo(x1 + rx, y2);
  CurveToC(x1 + rx - rx * k, y2, x1, y2 - ry + ry * k, x1, y2 - ry);
  LineTo(x1, y1 + ry);
  CurveToC(x1, y1 + ry - ry * k, x1 + rx - rx * k, y1, x1 + rx, y1);
  Closepath();
}

void TPdfCanvas::AddGraphicsState(const std::string& name, double fillAlpha)
{
  auto* resources = FPage ? dynamic_cast<TPdfDictionary*>(FPage->ValueByName("Resources")) : nullptr;
  if (!resources) return;
  auto* states = dynamic_cast<TPdfDictionary*>(resources->ValueByName("ExtGState"));
  if (!states) {
    // The new dictionary is moved into the resources, which is why it is looked up again to get a
    // pointer for use.
    resources->AddItem("ExtGState", std::make_unique<TPdfDictionary>(&FDoc.Xref()));
    states = static_cast<TPdfDictionary*>(resources->ValueByName("ExtGState"));
  }
  auto* state = FDoc.Xref().Add(std::make_unique<TPdfDictionary>(&FDoc.Xref()));
  state->AddName("Type", "ExtGState");
  // The two keys differ only in case: "ca" is the opacity of fills, "CA" that of strokes.
  state->AddReal("ca", fillAlpha);
  state->AddReal("CA", 1);
  states->AddItem(name, state);
}

// ---- fonts and text

void TPdfCanvas::SetPDFFont(TPdfFont* font, double size)
{
  // Written as a negated test so that a NaN is refused along with negative sizes.
  if (!(size >= 0)) throw EPdfInvalidValue(u"SetFontSize");
  // Text larger than the writer draws (a page's height and more) is drawn at
  // its largest size rather than failing the whole document.
  size = std::min(size, kMaxFontSize);
  TPdfWrite* w = Out();
  // The size has been limited by now, so two oversized requests for one font count as equal. A
  // non-null writer also guarantees FPage, which is read right after.
  if (!w || !font || (FPage->Font == font && FPage->FontSize == size)) return;
  // The operator below refers to the font by its resource name, so the page must list it; this
  // happens once per page and font.
  if (FFontResources && !FFontResources->ValueByName(font->ResourceName))
    FFontResources->AddItem(font->ResourceName, font->Data);
  w->Add('/').Add(font->ResourceName).Add(' ').AddWithSpace(size).Add("Tf\n");
  FPage->Font = font;
  FPage->FontSize = size;
}

// The chosen font is returned even when there is no page to select it on.
TPdfFont* TPdfCanvas::SetFont(const String& family, int style, double size, bool fixedWidth)
{
  TPdfFont* font = FDoc.Fonts().Choose(family, style, fixedWidth);
  if (font) SetPDFFont(font, size);
  return font;
}

void TPdfCanvas::TextOutW(double x, double y, StringView text)
{
  TPdfWrite* w = Out();
  if (!w) return;
  // Each call opens its own text object, so x and y count from the origin of the current space and
  // not from the end of the previous text. The runs shown inside follow one another without
  // further positioning.
  w->Add("BT\n").AddWithSpace(x).AddWithSpace(y).Add("Td\n");
  // A soft hyphen shows only where a line breaks at it, and the painter
  // writes that one as a hyphen: inside a shown text it is dropped.
  if (text.find(u'\u00AD') == StringView::npos) {
    ShowText(text);
  } else {
    String shown(text);
    std::erase(shown, u'\u00AD');
    ShowText(shown);
  }
  w->Add("ET\n");
}

// Runs inside the text object TextOutW has opened, and shows nothing while the page has no font.
// The runs select fonts themselves, so afterwards the page's font is that of the last run, which
// may be the Unicode variant or a fall-back face.
void TPdfCanvas::ShowText(StringView text)
{
  if (!FPage->Font) return;
  TPdfFontTrueType* font = FPage->Font->WinAnsi;
  if (!font) {
    // A font without a WinAnsi counterpart can show single bytes only, so neither shaping nor
    // fall-back applies to it.
    WriteAnsiRun(*FPage->Font, text);
    return;
  }
  if (!FDoc.UseFontFallBack) {
    ShowTextIn(*font, text);
    return;
  }
  // Text the font covers whole (nearly all text) needs no split by face.
  if (font->CoversAll(text)) {
    if (!text.empty()) ShowTextIn(*font, text);
    return;
  }
  // Characters the font lacks are shown in the installed face fontconfig offers for them.
  const auto covers = [font](char32_t c) { return font->HasCharacter(c); };
  // The pieces are shown in text order. The font variable was taken before the loop because every
  // piece may change FPage->Font.
  for (const html::TFaceRun& piece :
       html::SplitByFace(text, covers, font->FallbackFamily, font->Style & pfsBold, font->Style & pfsItalic)) {
    // A piece without a face, or whose face cannot be had, is shown in the original font.
    TPdfFontTrueType* face = piece.Face ? FDoc.Fonts().FindOrCreateFace(*piece.Face, font->Style) : nullptr;
    ShowTextIn(face ? *face : *font, text.substr(piece.Start, piece.Length));
  }
}

void TPdfCanvas::ShowTextIn(TPdfFontTrueType& font, StringView text)
{
  if (FDoc.UseUniscribe) {
    // When the shaper returns nothing, the text goes on to the plain split below.
    if (const auto glyphs = font.Shaper().Shape(text, FDoc.RightToLeftText)) {
      WriteGlyphRun(font, text, *glyphs);
      return;
    }
  }
  std::size_t start = 0;
  while (start < text.size()) {
    // Cuts the text wherever the answer changes: "ab", two Chinese characters and "c" make three
    // runs, literal, glyph ids, literal. Neither half of a surrogate pair has a Windows-1252 byte,
    // so a pair is never split between runs.
    const bool ansi = WinAnsiByte(text[start]) >= 0;
    std::size_t end = start + 1;
    while (end < text.size() && (WinAnsiByte(text[end]) >= 0) == ansi) ++end;
    if (ansi)
      WriteAnsiRun(font, text.substr(start, end - start));
    else
      WriteUnicodeRun(font, text.substr(start, end - start));
    start = end;
  }
}

// Selects the byte-encoded variant at the page's current size, as the run before may have left the
// Unicode one selected.
void TPdfCanvas::WriteAnsiRun(TPdfFont& font, StringView run)
{
  SetPDFFont(&font, FPage->FontSize);
  // The string is made whole and written at once: a page holds thousands of characters.
  std::string text;
  // Six is the opening parenthesis plus the five characters of the ending; escaped characters can
  // still make the string grow.
  text.reserve(run.size() + 6);
  text += '(';
  for (char16_t c : run) {
    const int byte = WinAnsiByte(c);
    // A no-break space is written as a blank, and the blank is what needs its width.
    const auto code = static_cast<unsigned char>(byte < 0 ? '?' : byte == 160 ? ' ' : byte);
    // Marks the byte that is written, after any replacement, so the font's record of used
    // characters matches the stream.
    if (font.WinAnsi) font.WinAnsi->MarkAnsiUsed(code);
    // A bare parenthesis or backslash would upset the literal string, so "a(b" is written as
    // "(a\(b) Tj".
    if (code == '(' || code == ')' || code == '\\') text += '\\';
    text += static_cast<char>(code);
  }
  text += ") Tj\n";
  Out()->Add(text);
}

void TPdfCanvas::WriteUnicodeRun(TPdfFontTrueType& font, StringView run)
{
  SetPDFFont(font.Unicode(), FPage->FontSize);
  TPdfWrite& w = *Out();
  w.Add('<');
  const auto length = static_cast<std::int32_t>(run.size());
  // U16_NEXT moves i on by one unit, or by two for a surrogate pair, which is why the loop has no
  // step of its own. An unpaired surrogate comes out as its own value.
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(run.data(), i, length, c);
    // No installed font has it: the .notdef glyph stands in (PDF/A-1 allows it).
    if (!font.HasCharacter(static_cast<char32_t>(c)) && FDoc.PDFA() != pdfaNone)
      FDoc.NoteUncoveredCharacter(static_cast<char32_t>(c));
    w.AddHex4(font.FindOrAddUsedWideChar(static_cast<char32_t>(c)));
  }
  w.Add("> Tj\n");
}

// Writes the glyphs in the order the shaper gave them. Start and Length of each glyph point back
// to its characters in text, so this must be the same text that was shaped.
void TPdfCanvas::WriteGlyphRun(TPdfFontTrueType& font, StringView text, const std::vector<TPdfShapedGlyph>& glyphs)
{
  if (glyphs.empty()) return;
  SetPDFFont(font.Unicode(), FPage->FontSize);
  TPdfWrite& w = *Out();
  w.Add('<');
  for (const TPdfShapedGlyph& glyph : glyphs) {
    // Glyph 0 is .notdef, which is reported for PDF/A documents only. The test of Start keeps
    // U16_GET within the text; it yields the whole character even when Start falls on the second
    // half of a pair.
    if (glyph.Glyph == 0 && FDoc.PDFA() != pdfaNone && glyph.Start < text.size()) {
      UChar32 c = 0;
      U16_GET(text.data(), 0, static_cast<std::int32_t>(glyph.Start), static_cast<std::int32_t>(text.size()), c);
      FDoc.NoteUncoveredCharacter(static_cast<char32_t>(c));
    }
    // The glyph is recorded with its source characters, since one glyph can stand for several, as
    // a ligature does.
    font.MarkGlyphUsed(glyph.Glyph, text.substr(glyph.Start, glyph.Length));
    w.AddHex4(glyph.Glyph);
  }
  w.Add("> Tj\n");
}

void TPdfCanvas::DrawXObject(double x, double y, double width, double height, const std::string& name)
{
  if (!FPage) return;
  TPdfXObject* object = FDoc.GetXObject(name);
  if (!object) throw EPdfInvalidValue(u"DrawXObject: unknown " + qvx::String(name.begin(), name.end()));
  auto* resources = dynamic_cast<TPdfDictionary*>(FPage->ValueByName("Resources"));
  auto* xobjects = resources ? dynamic_cast<TPdfDictionary*>(resources->ValueByName("XObject")) : nullptr;
  // The page must already have an "XObject" dictionary; it is not created here, unlike the
  // "Pattern" one in FillWithImageTiles.
  if (!xobjects) throw EPdfInvalidValue(u"DrawXObject: no XObject");
  if (!xobjects->ValueByName(name)) xobjects->AddItem(name, object);
  GSave();
  // An image occupies the unit square, so the matrix scales that to the size wanted and moves it:
  // 200 by 100 at (10, 20) gives "200 0 0 100 10 20". The save and restore around it keep the
  // scaling from later drawing.
  ConcatToCTM(width, 0, 0, height, x, y);
  ExecuteXObject(name);
  GRestore();
}

void TPdfCanvas::FillWithImageTiles(double x, double y, double width, double height, const std::string& image,
                                    const std::array<double, 6>& matrix)
{
  TPdfWrite* w = Out();
  if (!w) return;
  TPdfXObject* object = FDoc.GetXObject(image);
  if (!object) throw EPdfInvalidValue(u"FillWithImageTiles: unknown " + qvx::String(image.begin(), image.end()));
  auto* resources = dynamic_cast<TPdfDictionary*>(FPage->ValueByName("Resources"));
  if (!resources) return;
  auto* patterns = dynamic_cast<TPdfDictionary*>(resources->ValueByName("Pattern"));
  if (!patterns) {
    resources->AddItem("Pattern", std::make_unique<TPdfDictionary>(&FDoc.Xref()));
    patterns = static_cast<TPdfDictionary*>(resources->ValueByName("Pattern"));
  }
  TPdfStream* pattern = FDoc.NewStream();
  TPdfDictionary& attributes = pattern->Attributes();
  attributes.AddName("Type", "Pattern");
  attributes.AddNumber("PatternType", 1);  // tiling
  attributes.AddNumber("PaintType", 1);    // coloured
  attributes.AddNumber("TilingType", 1);   // constant spacing
  // The cell is the unit square and both steps are 1, so tiles meet without gap or overlap. Their
  // real size comes from Matrix alone: 50, 0, 0, 50, 0, 0 makes tiles of 50 by 50 units.
  attributes.AddItem("BBox", TPdfArray::OfIntegers({0, 0, 1, 1}));
  attributes.AddNumber("XStep", 1);
  attributes.AddNumber("YStep", 1);
  // Six decimals: the tiles of a long box stay on the screen's grid.
  TPdfWrite numbers;
  numbers.Add('[');
  for (double v : matrix) numbers.AddFixed(v, 6);
  numbers.Add(']');
  attributes.AddItem("Matrix", std::make_unique<TPdfRawText>(numbers.ToPDFString()));
  // The pattern is a content stream of its own and finds the image by name in its own resources,
  // so the image is listed here and not on the page.
  auto tileResources = std::make_unique<TPdfDictionary>(&FDoc.Xref());
  auto images = std::make_unique<TPdfDictionary>(&FDoc.Xref());
  images->AddItem(image, object);
  tileResources->AddItem("XObject", std::move(images));
  attributes.AddItem("Resources", std::move(tileResources));
  pattern->Writer().Add('/').AddEscapedName(image).Add(" Do\n");
  // SetPage does not reset the counter, so the names Pat0, Pat1 and so on stay distinct across the
  // pages this canvas draws.
  const std::string name = "Pat" + std::to_string(FPatterns++);
  patterns->AddItem(name, pattern);
  // The pattern replaces the current fill colour and colour space; the restore at the end brings
  // the former ones back.
  GSave();
  w->Add("/Pattern cs /").AddEscapedName(name).Add(" scn\n");
  Rectangle(x, y, width, height);
  Fill();
  GRestore();
}

}  // namespace pdf
