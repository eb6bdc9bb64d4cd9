// Drawing on the pages of TxPDF documents. Each drawn page gets an overlay
// page in a writer document of its own; SaveToFile turns each overlay page
// into a form XObject (qpdf) and draws it over the page it covers, so the
// fonts are embedded and subset by our writer. Links need no overlay: they
// go straight into the page's /Annots.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFDrawing.h"
#include "Converter/Core/Formats/PDF/PDFObjects.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "html/fonts/htOTFFont.h"
#include "html/image/htImageCodec.h"
#include "imaging/ieLimits.h"
#include "imaging/iePNGLib.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfImages.h"
#include "pdf/pdfSystemFonts.h"

namespace qvx {

namespace {

// The largest image file read, and the pixel cap of decoded PNG images.
constexpr std::uintmax_t kMaxImageFileSize = std::uintmax_t{64} << 20;

// Packs the colour with red in the lowest byte; components outside 0 to 1 are clamped. For
// example, (1, 0.5, 0) gives 255 | 128 << 8 = 0x0080FF.
std::uint32_t Rgb(double red, double green, double blue)
{
  const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return byte(red) | byte(green) << 8 | byte(blue) << 16;
}

// "Arial [Bold], [Italic]{1251}" -> family "Arial" and its style.
std::pair<String, int> ParseFontKey(const String& key)
{
  // npos is the largest value, so the minimum picks whichever mark comes first, and stays npos
  // when neither occurs; the whole key is then the family.
  const std::size_t end = std::min(key.find(u" ["), key.find(u'{'));
  const String rest = end == String::npos ? String() : key.substr(end);
  int style = 0;
  // Only the part after the family is searched, so a family whose own name contains Bold does not
  // turn the style on.
  if (rest.find(u"Bold") != String::npos) style |= pdf::pfsBold;
  if (rest.find(u"Italic") != String::npos) style |= pdf::pfsItalic;
  return {key.substr(0, end), style};
}

// The file's bytes, or none when it is missing, empty, over the size cap or cannot be read in
// full. The error_code overload reports a missing file without throwing.
std::optional<TBytes> ReadImageFile(const String& fileName)
{
  std::error_code error;
  const std::string path = StringToUtf8(fileName);
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kMaxImageFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  TBytes bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

// A PNG as RGB and alpha; none when it is no PNG or over the pixel cap.
std::optional<TPdfDrawImage> DecodePngImage(const TBytes& bytes)
{
  TBytes rgba;
  std::size_t rowBytes = 0;
  imaging::TPNGReadResult result;
  // Called once the header is known, and before rows are requested: it sizes the buffer into which
  // row hands out pointers, four bytes to a pixel.
  const auto start = [&](const imaging::TPNGHeader& header) {
    rowBytes = static_cast<std::size_t>(header.Width) * 4;
    rgba.resize(rowBytes * static_cast<std::size_t>(header.Height));
    return true;
  };
  const auto row = [&](int y) { return rgba.data() + rowBytes * static_cast<std::size_t>(y); };
  imaging::TPNGReadOptions options;
  options.Form = imaging::TPNGForm::RGBA;
  // An image that was only partly decoded is refused as well, so a truncated PNG does not come out
  // half filled.
  if (!imaging::DecodePNG(std::span<const std::uint8_t>(bytes.data(), bytes.size()), options, start, row, result) ||
      !result.Complete)
    return std::nullopt;
  TPdfDrawImage image;
  image.Width = result.Header.Width;
  image.Height = result.Header.Height;
  const std::size_t pixels = rgba.size() / 4;
  image.Rgb.resize(pixels * 3);
  image.Alpha.resize(pixels);
  bool opaque = true;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::copy_n(&rgba[i * 4], 3, &image.Rgb[i * 3]);
    image.Alpha[i] = rgba[i * 4 + 3];
    opaque = opaque && image.Alpha[i] == 255;
  }
  // An empty Alpha means opaque, and OverlayImage then writes no soft mask.
  if (opaque) image.Alpha.clear();
  return image;
}

// Lines of the text broken at blanks so that each fits the width where it
// can; a word wider than the width has a line of its own.
template <class Measure>
std::vector<String> WrapText(const String& text, double width, Measure&& measure)
{
  std::vector<String> lines;
  String line;
  // Widths add up, so a line is measured word by word: a long text stays linear.
  double lineWidth = 0;
  const double space = measure(u" ");
  std::size_t start = 0;
  // The comparison includes the end, so an empty text still passes once and yields one empty line.
  // Only the blank character separates words; line breaks and tabs stay inside them.
  while (start <= text.size()) {
    std::size_t end = text.find(u' ', start);
    if (end == String::npos) end = text.size();
    const String word = text.substr(start, end - start);
    const double wordWidth = measure(word);
    // Taken for the first word, and also while only blanks have been seen, so leading blanks are
    // dropped.
    if (line.empty()) {
      line = word;
      // With a width of 50, words of 20 and a blank of 5, two words make 45; a third would make 45
      // + 5 + 20 = 70 and starts a new line.
      lineWidth = wordWidth;
    } else if (lineWidth + space + wordWidth > width) {
      lines.push_back(std::move(line));
      line = word;
      lineWidth = wordWidth;
    } else {
      line += u' ';
      line += word;
      lineWidth += space + wordWidth;
    }
    start = end + 1;
  }
  // The last line is still pending when the loop ends. Adding it unconditionally means the result
  // has at least one line.
  lines.push_back(line);
  return lines;
}

}  // namespace

// Creates the drawing state on first use, so even a query such as ImageWidth creates it.
TPdfDrawing& TxPDF::Drawing()
{
  if (!FDrawing) FDrawing = std::make_unique<TPdfDrawing>();
  return *FDrawing;
}

// ---- fonts and text

int TxPDF::AddTrueTypeFont(const String& fontName, int /*embed*/)
{
  TPdfDrawing& drawing = Drawing();
  // The cache key is the full font name as given, so "Arial" and "Arial{1251}" get identifiers of
  // their own even if they lead to the same font.
  if (const auto known = drawing.FontKeys.find(fontName); known != drawing.FontKeys.end()) return known->second;
  const auto [family, style] = ParseFontKey(fontName);
  // A temporary writer document, needed only to let its font table choose. The family and style it
  // settled on are kept, and DrawText looks the font up again by them in each overlay document.
  auto measure = NewWriterDocument();
  pdf::TPdfFont* chosen = measure->Fonts().Choose(family, style, false);
  if (!chosen || !chosen->WinAnsi) return 0;
  TPdfDrawFont font{chosen->WinAnsi->Family, chosen->WinAnsi->Style};
  const pdf::TPdfFontFile file = SystemFonts()->FontFile(font.Family, style & pdf::pfsBold, style & pdf::pfsItalic);
  if (!file.Bytes) return 0;
  try {
    html::TOTFFont otf;
    otf.KeepCFF = true;  // the metrics only
    otf.LoadFromBytes(*file.Bytes, static_cast<std::uint32_t>(std::max(file.Face, 0)));
    // Metrics for size 1, so that GetTextBound only has to multiply by the current text size.
    font.Ascent = otf.ScaledAscent(1);
    font.Descent = otf.ScaledDescent(1);
  } catch (const std::exception&) {
    return 0;
  }
  // Fonts and images draw from the same counter, so their identifiers do not collide. It advances
  // only after every step has succeeded.
  const int id = drawing.NextID++;
  drawing.Fonts.emplace(id, font);
  drawing.FontKeys.emplace(fontName, id);
  return id;
}

// An unknown identifier returns 0 and leaves the current font selected.
int TxPDF::SelectFont(int fontID)
{
  TPdfDrawing& drawing = Drawing();
  if (!drawing.Fonts.count(fontID)) return 0;
  drawing.Text.Font = fontID;
  return 1;
}

int TxPDF::SetTextSize(double textSize)
{
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(textSize > 0 && textSize <= 2000)) return 0;
  Drawing().Text.Size = textSize;
  return 1;
}

int TxPDF::SetTextColor(double red, double green, double blue)
{
  Drawing().Text.Color = Rgb(red, green, blue);
  return 1;
}

// The spacing is in thousandths of the text size, as GetTextWidth and DrawText use it, so it
// scales with the text. Negative values are accepted and tighten the text.
int TxPDF::SetTextSpacing(double spacing)
{
  Drawing().Text.Spacing = spacing;
  return 1;
}

// Only 1 has an effect: DrawText then centres the text on xPos. Other values are stored but draw
// from xPos onwards.
int TxPDF::SetTextAlign(int textAlign)
{
  Drawing().Text.Align = textAlign;
  return 1;
}

// Character widths are in thousandths of the text size, and the spacing is added after every
// character, the last included. Two characters of 500 with spacing 20 at size 10 give 1040 * 10 /
// 1000 = 10.4. Without a usable font the width is 0.
double TxPDF::GetTextWidth(const String& text)
{
  TPdfDrawing& drawing = Drawing();
  pdf::TPdfFontTrueType* font = drawing.MeasureFont(drawing.Text.Font);
  if (!font) return 0;
  double thousandths = 0;
  for (char16_t c : text) thousandths += font->GetWideCharWidth(c) + drawing.Text.Spacing;
  return thousandths * drawing.Text.Size / 1000;
}

// The lower bound is negative for a font that reaches below the baseline, so the difference adds
// both parts: ascent 0.9 and descent 0.2 at size 10 give 9 - (-2) = 11.
double TxPDF::GetTextHeight() { return GetTextBound(2) - GetTextBound(0); }

// Distance from the baseline, upwards positive: edge 2 is the ascent, edge 0 the negated descent.
// Other edges, or no selected font, give 0.
double TxPDF::GetTextBound(int edge)
{
  TPdfDrawing& drawing = Drawing();
  const auto font = drawing.Fonts.find(drawing.Text.Font);
  if (font == drawing.Fonts.end()) return 0;
  if (edge == 2) return font->second.Ascent * drawing.Text.Size;
  if (edge == 0) return -font->second.Descent * drawing.Text.Size;
  return 0;
}

// Uses the same wrapping and measuring as DrawWrappedText, so the count matches the lines drawn as
// long as font, size and spacing stay the same in between.
int TxPDF::GetWrappedTextLineCount(double width, const String& text)
{
  return static_cast<int>(WrapText(text, width, [&](const String& line) { return GetTextWidth(line); }).size());
}

// Stores a copy of the text settings, replacing an earlier style of that name. Line width and line
// colour are kept outside Text and are not part of a style.
int TxPDF::SaveStyle(const String& styleName)
{
  TPdfDrawing& drawing = Drawing();
  drawing.Styles[styleName] = drawing.Text;
  return 1;
}

// Replaces all text settings at once; an unknown name leaves them as they are.
int TxPDF::ApplyStyle(const String& styleName)
{
  TPdfDrawing& drawing = Drawing();
  const auto found = drawing.Styles.find(styleName);
  if (found == drawing.Styles.end()) return 0;
  drawing.Text = found->second;
  return 1;
}

// ---- lines

int TxPDF::SetLineWidth(double lineWidth)
{
  // Refuses negative widths and NaN. Zero is allowed and in PDF means the thinnest line the device
  // can draw.
  if (!(lineWidth >= 0)) return 0;
  Drawing().LineWidth = lineWidth;
  return 1;
}

int TxPDF::SetLineColor(double red, double green, double blue)
{
  Drawing().LineColor = Rgb(red, green, blue);
  return 1;
}

// ---- images

int TxPDF::AddImageFromFile(const String& fileName, int /*options*/)
{
  const std::optional<TBytes> bytes = ReadImageFile(fileName);
  if (!bytes) return Fail(pdfErrFileNotFound);
  // PNG is tried first, and what does not decode as PNG must have a readable JPEG header. PNG is
  // kept as pixels, JPEG as its original bytes.
  std::optional<TPdfDrawImage> image = DecodePngImage(*bytes);
  if (!image) {
    const std::optional<pdf::TJPEGHeader> header = pdf::ReadJPEGHeader(*bytes);
    // The header's dimensions are checked against the amount of data before they are accepted.
    if (!header || !imaging::FitsDataLimit(header->Width, header->Height, bytes->size())) return Fail(pdfErrOpenInput);
    // Only the JPEG bytes are filled in; a nonempty Jpeg is how OverlayImage tells the two kinds
    // apart.
    image = TPdfDrawImage{header->Width, header->Height, *bytes, {}, {}};
  }
  TPdfDrawing& drawing = Drawing();
  const int id = drawing.NextID++;
  drawing.Images.emplace(id, std::move(*image));
  return id;
}

int TxPDF::SelectImage(int imageID)
{
  TPdfDrawing& drawing = Drawing();
  if (!drawing.Images.count(imageID)) return 0;
  drawing.Image = imageID;
  return 1;
}

// Returns 0 when no image is selected, as does ImageHeight.
int TxPDF::ImageWidth()
{
  TPdfDrawing& drawing = Drawing();
  const auto found = drawing.Images.find(drawing.Image);
  return found == drawing.Images.end() ? 0 : found->second.Width;
}

int TxPDF::ImageHeight()
{
  TPdfDrawing& drawing = Drawing();
  const auto found = drawing.Images.find(drawing.Image);
  return found == drawing.Images.end() ? 0 : found->second.Height;
}

// ---- drawing on the selected page

namespace {

// The overlay page of the target's selected page, made on first need and
// selected on its document's canvas; none when no page is selected.
struct TOverlayCanvas {
  TPdfOverlay* Overlay = nullptr;
  TPdfOverlayPage* Page = nullptr;
  // Dereferences Overlay, so callers test Page for null first.
  pdf::TPdfCanvas& Canvas() const { return Overlay->Doc->Canvas(); }
};

TOverlayCanvas OverlayCanvas(TPdfDrawing& drawing, QPDF& pdf, int pageNumber)
{
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  if (pageNumber < 1 || pageNumber > static_cast<int>(pages.size())) return {};
  QPDFPageObjectHelper page = pages[static_cast<std::size_t>(pageNumber - 1)];
  // Looked up only after the page number has been checked, so a bad number creates no overlay.
  TPdfOverlay& overlay = drawing.Overlays[pdf.getUniqueId()];
  const QPDFObjGen gen = page.getObjectHandle().getObjGen();
  // Keyed by the page's object number and generation, not by its position, so a drawing stays with
  // its page when the page order changes.
  auto [found, added] = overlay.Pages.try_emplace({gen.getObj(), gen.getGen()});
  TPdfOverlayPage& target = found->second;
  if (added) {
    const QPDFObjectHandle::Rectangle box = MediaBoxOf(page);
    target = {overlay.Doc->AddPage(), box.llx, box.lly, box.urx - box.llx, box.ury - box.lly};
    // The writer's page size is set in whole units, rounded up so that nothing at the edge is
    // lost: 595.28 becomes 596. The exact size stays in Width and Height, and the vertical flip
    // uses that one.
    target.Page->SetPageWidth(static_cast<int>(std::ceil(target.Width)));
    target.Page->SetPageHeight(static_cast<int>(std::ceil(target.Height)));
  }
  // The pages of one overlay document share a canvas, so the page has to be selected again before
  // each drawing.
  overlay.Doc->Canvas().SetPage(target.Page);
  return {&overlay, &target};
}

// The writer's image for the identifier in the overlay's document, made on first use.
std::string OverlayImage(TPdfOverlay& overlay, int imageID, const TPdfDrawImage& image)
{
  // An image drawn repeatedly in one document is stored once and referred to by name.
  if (const auto known = overlay.ImageNames.find(imageID); known != overlay.ImageNames.end()) return known->second;
  pdf::TPdfDocument& doc = *overlay.Doc;
  pdf::TPdfImage* xobject = image.Jpeg.empty() ? pdf::TPdfImage::FromRGB(doc, image.Width, image.Height, image.Rgb)
                                               : pdf::TPdfImage::FromJPEG(doc, image.Jpeg);
  // Transparency goes into a separate grey image of one byte per pixel, attached as the soft mask.
  // JPEG and fully opaque images have no Alpha and skip this.
  if (!image.Alpha.empty()) {
    auto mask = std::make_unique<pdf::TPdfImage>(&doc.Xref(), doc.CompressionMethod, image.Width, image.Height);
    mask->Attributes().AddName("ColorSpace", "DeviceGray");
    mask->Writer().AddBytes(image.Alpha.data(), image.Alpha.size());
    xobject->Attributes().AddItem("SMask", doc.Xref().Add(std::move(mask)));
  }
  // Image identifiers are unique, so the names built from them do not clash within an overlay.
  const std::string name = "Im" + std::to_string(imageID);
  doc.RegisterXObject(xobject, name);
  overlay.ImageNames.emplace(imageID, name);
  return name;
}

}  // namespace

// yPos is the baseline of the text. The coordinates are relative to the overlay page, whose corner
// stands for the corner of the covered page's media box.
int TxPDF::DrawText(double xPos, double yPos, const String& text)
{
  const TDrawTarget target = DrawTarget();
  TPdfDrawing& drawing = Drawing();
  const auto font = drawing.Fonts.find(drawing.Text.Font);
  if (!target.Pdf || font == drawing.Fonts.end()) return 0;
  // Stays 0 unless the text is centred, so the start below is simply xPos. A centred text 60 wide
  // at 300 starts at 270.
  const double width = drawing.Text.Align == 1 ? GetTextWidth(text) : 0;
  return Guarded(FLastError, 0, [&] {
    const TOverlayCanvas on = OverlayCanvas(drawing, *target.Pdf, target.Page);
    if (!on.Page) return 0;
    pdf::TPdfCanvas& canvas = on.Canvas();
    const double size = drawing.Text.Size;
    canvas.SetPDFFont(on.Overlay->Doc->Fonts().FindOrCreate(font->second.Family, font->second.Style), size);
    // Converts thousandths of the text size to an absolute distance, matching GetTextWidth: 20 at
    // size 10 is 0.2.
    canvas.SetCharSpace(drawing.Text.Spacing * size / 1000);
    canvas.SetRGBFillColor(drawing.Text.Color);
    // The canvas counts upwards from the bottom. With FOrigin 1 and a page height of 842, a yPos
    // of 100 becomes 742.
    canvas.TextOutW(xPos - width / 2, FOrigin == 1 ? on.Page->Height - yPos : yPos, text);
    return 1;
  });
}

int TxPDF::DrawWrappedText(double xPos, double yPos, double width, const String& text)
{
  // Later lines must go down the page: y grows downwards when FOrigin is 1 and shrinks otherwise.
  const double step = FOrigin == 1 ? GetTextHeight() : -GetTextHeight();
  int result = 1;
  for (const String& line : WrapText(text, width, [&](const String& l) { return GetTextWidth(l); })) {
    // A failed line does not stop the others, but the result stays 0 from then on.
    result = DrawText(xPos, yPos, line) ? result : 0;
    yPos += step;
  }
  return result;
}

int TxPDF::DrawLine(double startX, double startY, double endX, double endY)
{
  const TDrawTarget target = DrawTarget();
  if (!target.Pdf) return 0;
  TPdfDrawing& drawing = Drawing();
  return Guarded(FLastError, 0, [&] {
    const TOverlayCanvas on = OverlayCanvas(drawing, *target.Pdf, target.Page);
    if (!on.Page) return 0;
    const auto y = [&](double v) { return FOrigin == 1 ? on.Page->Height - v : v; };
    pdf::TPdfCanvas& canvas = on.Canvas();
    // The saved graphics state keeps this line's width and colour from carrying over to later
    // drawing on the shared canvas.
    canvas.GSave();
    canvas.SetLineWidth(drawing.LineWidth);
    canvas.SetRGBStrokeColor(drawing.LineColor);
    canvas.MoveTo(startX, y(startY));
    canvas.LineTo(endX, y(endY));
    canvas.Stroke();
    canvas.GRestore();
    return 1;
  });
}

int TxPDF::DrawImage(double left, double top, double width, double height)
{
  const TDrawTarget target = DrawTarget();
  TPdfDrawing& drawing = Drawing();
  const auto image = drawing.Images.find(drawing.Image);
  if (!target.Pdf || image == drawing.Images.end()) return 0;
  return Guarded(FLastError, 0, [&] {
    const TOverlayCanvas on = OverlayCanvas(drawing, *target.Pdf, target.Page);
    if (!on.Page) return 0;
    const std::string name = OverlayImage(*on.Overlay, image->first, image->second);
    // An XObject is placed by its lower left corner, so the height is taken off. On a page 842
    // high, top 100 and height 50 give 842 - 100 - 50 = 692; counted from the bottom, a top of 742
    // gives the same 692.
    const double bottom = FOrigin == 1 ? on.Page->Height - top - height : top - height;
    on.Canvas().DrawXObject(left, bottom, width, height, name);
    return 1;
  });
}

// The rectangle lies on the selected page, while position is a height on the destination page;
// both are measured by FOrigin.
int TxPDF::AddLinkToPage(double left, double top, double width, double height, int page, double position,
                         int /*options*/)
{
  const TDrawTarget target = DrawTarget();
  if (!target.Pdf) return 0;
  return Guarded(FLastError, 0, [&] {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*target.Pdf).getAllPages();
    const auto count = static_cast<int>(pages.size());
    if (target.Page < 1 || target.Page > count || page < 1 || page > count) return 0;
    QPDFPageObjectHelper from = pages[static_cast<std::size_t>(target.Page - 1)];
    QPDFPageObjectHelper to = pages[static_cast<std::size_t>(page - 1)];
    // Destinations use the page's own coordinates, so the media box offset is included here: with
    // an upper edge of 842, position 100 counted from the top gives 742.
    const double destTop = FOrigin == 1 ? MediaBoxOf(to).ury - position : MediaBoxOf(to).lly + position;
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    // Refers to the page object instead of a page number, so the link still leads to the same page
    // after pages are reordered.
    dest.appendItem(to.getObjectHandle());
    dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
    // The nulls around the top coordinate stand for left and zoom and tell the viewer to keep its
    // current values.
    dest.appendItem(QPDFObjectHandle::newNull());
    dest.appendItem(QPDFObjectHandle::newReal(destTop, 2));
    dest.appendItem(QPDFObjectHandle::newNull());
    QPDFObjectHandle link = QPDFObjectHandle::newDictionary();
    link.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    link.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    link.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(
                                 ToolkitRect(MediaBoxOf(from), FOrigin, left, top, width, height)));
    // A border width of 0 hides the frame that viewers otherwise draw around a link.
    link.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
    link.replaceKey("/Dest", dest);
    AppendAnnotation(*target.Pdf, from, link);
    return 1;
  });
}

}  // namespace qvx
