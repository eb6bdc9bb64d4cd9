/*
 * Records drawing calls as PDF content operators and collects what the page's resources will need.
 * Text is the one thing left open between calls: DrawString may extend the text object of the
 * string before it, so the methods that write other operators into the page call EndText first,
 * directly or through WritePath. BeginScene has to come before any drawing, because it writes the
 * matrix that turns pixels into points. Faces and pictures live in collections owned by the
 * document, so several canvases can name the same "F" or "Im" resource. Gradient brushes and link
 * rectangles stay with the canvas.
 */
#include "import/pdf/htPDFCanvas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/canvas/htImageHeader.h"
#include "html/fonts/htBitmapData.h"
#include "html/fonts/htFontLookup.h"
#include "html/fonts/htOTFFont.h"
#include "html/fonts/htOTFLayout.h"
#include "html/fonts/htOTFTables.h"

namespace html {

namespace {

// Pixels at 96 per inch to PDF points at 72.
constexpr float kPointsPerPixel = 0.75f;
// A family name longer than this is cut, as font names were always kept.
constexpr std::size_t kMaxFamilyLength = 31;

// A file that cannot be opened gives an empty array, not an error; it is then up to the font
// loader to reject it.
TBytes ReadWholeFile(const std::string& Path)
{
  std::ifstream file(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The installed face of the family, else Arial's; none when the system has no
// fonts. FaceFamily: the family of the face found.
std::unique_ptr<TOTFFont> LoadSystemFace(String& Family, THtFontStyles Style, String& FaceFamily)
{
  const bool italic = Style.Has(hfsItalic);
  const int weight = Style.Has(hfsBold) ? 700 : 400;
  auto location = LocateSystemFontWeight(Family, weight, italic);
  if (!location) {
    // Family is the caller's own string, so after a fallback the face record says Arial instead of
    // the family that was asked for.
    Family = u"Arial";
    if (const auto resolved = ResolveSystemFont(Family, weight, italic)) location = resolved->Face;
  }
  if (!location) return nullptr;
  FaceFamily = location->Family;
  const TBytes bytes = ReadWholeFile(location->File);
  auto font = std::make_unique<TOTFFont>();
  font->RawKerning = true;
  // The same pages always make the same file.
  font->KeepDates = true;
  try {
    font->LoadFromBytes(bytes, static_cast<std::uint32_t>(location->Index));
  } catch (const std::exception&) {
    // A file the loader rejects ends the same way as no font at all. Family and FaceFamily have
    // already been changed by then.
    return nullptr;
  }
  return font;
}

// The size as text for a cache key, rounded to hundredths and without trailing zeros: 12 gives
// "12", 12.5 gives "12.5" and 12.05 gives "12.05". Sizes that round to the same hundredth
// therefore share one font object.
String SizeText(float Size)
{
  const long long hundredths = std::llround(static_cast<double>(Size) * 100);
  String text = qvx::IntToStr(hundredths / 100);
  if (const long long rest = hundredths % 100; rest != 0) {
    text += u'.';
    text += static_cast<char16_t>(u'0' + rest / 10);
    if (rest % 10 != 0) text += static_cast<char16_t>(u'0' + rest % 10);
  }
  return text;
}

// The alpha of 32-bit ARGB pixels as rows of 8-bit grey.
TBytes AlphaRows(const THtBitmapData& Bitmap)
{
  TBytes alpha;
  alpha.reserve(static_cast<std::size_t>(Bitmap.Width()) * static_cast<std::size_t>(Bitmap.Height()));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const std::uint8_t* row = Bitmap.GetScanLine(y);
    // The alpha is the fourth byte of each pixel in memory. The result is packed tightly, Width
    // bytes per row, whatever the spacing of the bitmap's own rows.
    for (int x = 0; x < Bitmap.Width(); ++x) alpha.push_back(row[x * 4 + 3]);
  }
  return alpha;
}

// The path itself when it is a point list, else the point list it can supply; WritePath checks the
// result for null.
const THtCustomPath* PointListOf(const THtPath& Path)
{
  if (const auto* custom = dynamic_cast<const THtCustomPath*>(&Path)) return custom;
  return Path.CustomPath();
}

}  // namespace

// ---------------------------------------------------------------- fonts

THtPDFFontCollection::THtPDFFontCollection() = default;
// Defined here because the header only forward-declares TOTFFont, and destroying the owned font
// files needs the complete type.
THtPDFFontCollection::~THtPDFFontCollection() = default;

// Finds or makes the record of a face. The key uses the family as requested, so two missing
// families that both fall back to Arial still get a record each. A record is added even when no
// font file could be loaded; its OTFFont is then null and DrawString draws nothing with it.
TPDFFontData& THtPDFFontCollection::Face(const String& Family, THtFontStyles Style)
{
  // The mask 0xF3 clears the bits 0x04 and 0x08, the styles that do not change which font file is
  // needed.
  const String key = qvx::AsciiLower(Family) + u"|" + static_cast<char16_t>(Style.Bits() & 0xF3);
  if (const auto found = FFaceByKey.find(key); found != FFaceByKey.end()) return *found->second;
  auto data = std::make_unique<TPDFFontData>();
  data->Family = Family;
  data->Style = Style;
  if (auto file = LoadSystemFace(data->Family, Style, data->FaceFamily)) {
    // The plain pointer stays good after the move below: FFiles takes over the object, which
    // itself does not move.
    data->OTFFont = file.get();
    FFiles.push_back(std::move(file));
  }
  // Named before it is added, so the number equals the face's index in FFaces: the third face is
  // "F2".
  data->ResourceName = u"F" + qvx::IntToStr(static_cast<long long>(FFaces.size()));
  FFaces.push_back(std::move(data));
  return *(FFaceByKey[key] = FFaces.back().get());
}

// The returned object is shared by every caller with the same key and is changed again by later
// calls, so a caller that keeps a font should copy it as CreateFont does.
const THtFontPDF& THtPDFFontCollection::GetFont(const String& Family, THtFontStyles Style, float Size)
{
  const String family = Family.substr(0, kMaxFamilyLength);
  const String key = qvx::AsciiLower(family) + u"|" + SizeText(Size) + u"|" + static_cast<char16_t>(Style.Bits() & 0xF3);
  // The reference into the map stays valid while Face runs, as Face works on other containers
  // only.
  std::unique_ptr<THtFontPDF>& slot = FFonts[key];
  if (!slot) {
    TPDFFontData& face = Face(family, Style);
    slot = std::make_unique<THtFontPDF>(face.Family, Size, Style, face.ResourceName);
    slot->Data = &face;
    if (const TOTFFont* file = face.OTFFont) {
      slot->Ascent = file->ScaledAscent(Size);
      slot->Descent = file->ScaledDescent(Size);
      const int upem = file->UnitsPerEm();
      // The line gap is in font units and is scaled to the size: a gap of 100 with 1000 units per
      // em at size 20 adds 2. Without an hhea table or units per em it counts as 0.
      const float gap = file->hhea && upem ? file->hhea->lineGap * Size / upem : 0;
      slot->LineHeight = gap + slot->Ascent + slot->Descent;
    }
  }
  // Set on each call, not just on creation: the key leaves out the masked style bits, so the
  // stored object may still carry those of the request before.
  slot->SetStyle(Style);
  return *slot;
}

// ---------------------------------------------------------------- images

void THtImagePDF::LoadFromBytes(const TBytes& Bytes)
{
  // Only the kind and size: the replay loads a picture on every page that
  // draws it, while the list prepares each picture once.
  THtImage::LoadFromBytes(Bytes);
  // The object may have held another picture; its prepared stream and mask must not outlive those
  // bytes.
  FStream.clear();
  FAlpha.clear();
  FValid = (ImageType == itJPEG || ImageType == itGIF || ImageType == itPNG) && ReadPictureSize(Bytes, Width, Height);
}

// Needs LoadFromBytes first, which sets FValid. On success FStream holds JPEG data, and Width and
// Height are those of the picture actually embedded rather than of the header read earlier.
bool THtImagePDF::Prepare()
{
  if (!FValid) return false;
  const TBytes& bytes = GetBytes();
  if (ImageType == itJPEG) {
    const auto frame = ReadJpegFrame(bytes);
    if (!frame) return false;
    Width = frame->Width;
    Height = frame->Height;
    // A JPEG is embedded byte for byte, so it loses no quality and needs no converter.
    FStream = bytes;
    return true;
  }
  const auto converter = THtDocumentConverter::ImageConverter();
  if (!converter) return false;
  // GIF and PNG are carried as JPEG; a PNG's alpha becomes a soft mask.
  THtBitmapData bitmap;
  const bool decoded = ImageType == itGIF ? converter->DecodeGIF(bytes, bitmap) : converter->DecodePNG(bytes, bitmap);
  if (!decoded || !converter->EncodeJPEG(bitmap, FStream)) {
    // An encoder that failed midway may have left part of a stream behind.
    FStream.clear();
    return false;
  }
  Width = bitmap.Width();
  Height = bitmap.Height();
  // Taken from the decoded bitmap, because the JPEG made from it has no alpha. A GIF gets no mask.
  if (ImageType == itPNG && bitmap.PixelBits() == 32) FAlpha = AlphaRows(bitmap);
  return true;
}

// Pictures are told apart by the address of their shared bytes, not by content: equal bytes held
// in two buffers are embedded twice. A picture without bytes gives -1 and is not remembered.
int THtPDFImageList::IndexOf(const THtImage& Image)
{
  const std::shared_ptr<const TBytes>& bytes = Image.SharedBytes();
  if (!bytes) return -1;
  if (const auto found = FIndex.find(bytes.get()); found != FIndex.end()) return found->second;
  auto prepared = std::make_unique<THtImagePDF>();
  prepared->LoadFromBytes(*bytes);
  int index = -1;
  if (prepared->Prepare()) {
    index = Count();
    FImages.push_back(std::move(prepared));
  }
  FKeys.push_back(bytes);
  // A failure is stored too, as -1, so a picture that cannot be embedded is decoded once and not
  // again on each page.
  FIndex.emplace(bytes.get(), index);
  return index;
}

// ---------------------------------------------------------------- canvas

THtPDFCanvas::THtPDFCanvas(THtPDFFontCollection& Fonts, THtPDFImageList& Images) : FFonts(Fonts), FImages(Images) {}

THtPDFCanvas::~THtPDFCanvas() = default;

THtFontNameSet& THtPDFCanvas::AllFonts()
{
  throw qvx::Exception(u"PDF canvas should be not used for UI");
}

// Makes a separate copy of the collection's font object, so that a later GetFont with another
// underline setting cannot change the caller's font. The face record behind Data stays shared,
// which is how glyphs drawn on any page end up in one place.
std::unique_ptr<THtFont> THtPDFCanvas::CreateFont(const String& family, float height, THtFontStyles style) const
{
  const THtFontPDF& shared = FFonts.GetFont(family, style, height);
  auto font = std::make_unique<THtFontPDF>(shared.Family(), height, style, shared.RealName);
  font->Data = shared.Data;
  font->Ascent = shared.Ascent;
  font->Descent = shared.Descent;
  font->LineHeight = shared.LineHeight;
  return font;
}

std::unique_ptr<THtPath> THtPDFCanvas::CreatePath(bool forClip) const
{
  return std::make_unique<THtCustomPath>(forClip);
}

// Measures nothing and gives 0 for any text, so positions have to come from the caller, in the
// rectangle passed to DrawString.
float THtPDFCanvas::MeasureString(StringView, THtFont&, const THtTextStyle&, float, int, int)
{
  return 0;
}

// For coordinates that do not pass through the content stream. With a view port bottom of 1056
// pixels, y 0 maps to 792 points and y 1056 to 0.
THtMatrixData THtPDFCanvas::PageMatrix() const
{
  THtMatrixData page;
  page.Init(kPointsPerPixel, 0, 0, -kPointsPerPixel, 0, Scene.ViewPort.Bottom * kPointsPerPixel);
  page.UpdateFlags();
  return page;
}

void THtPDFCanvas::BeginScene(THtCanvasScene& scene)
{
  // The height is rounded to whole points: a bottom of 1123 pixels is 842.25 points and is written
  // as 842.
  FOut.Name("0.75 0 0 -0.75 0 ").Int(std::lround(scene.ViewPort.Bottom * 72.0 / 96.0)).Name("cm ");
  THtCanvas::BeginScene(scene);
}

void THtPDFCanvas::EndScene()
{
  // Otherwise the stream would end inside a text object, with its ET and Q missing.
  EndText();
  THtCanvas::EndScene();
}

void THtPDFCanvas::SaveState()
{
  // PDF does not allow q inside a text object, and the text object's own q must be closed before
  // another is opened.
  EndText();
  THtCanvas::SaveState();
  FOut.Name("q ");
}

void THtPDFCanvas::RestoreState()
{
  // Must come before the Q below, which would otherwise undo the q written by DrawString instead
  // of the one from SaveState.
  EndText();
  THtCanvas::RestoreState();
  FOut.Name("Q ");
}

void THtPDFCanvas::MatrixTransform(const THtMatrixData& m, bool add)
{
  EndText();
  // PDF can only concatenate: a replacing matrix is written as the step from
  // the current one to it.
  THtMatrixData step = m;
  if (!add) {
    // With a current scale of 2 and a replacement scale of 3 the step is 1.5. A current matrix
    // that has no inverse leaves m itself as the step.
    THtMatrixData inverse = CurrentMatrix();
    if (inverse.Inverse()) {
      step = inverse;
      step.Multiply(m);
    }
  }
  // Updated only now, since the step above is worked out from the matrix that was in force before.
  THtCanvas::MatrixTransform(m, add);
  for (const float value : step.Data) FOut.Float(value);
  FOut.Name("cm ");
}

void THtPDFCanvas::EndText()
{
  // FLastFont doubles as the flag for an open text object, so a second call in a row writes
  // nothing. The Q drops the flip and the text colour that DrawString set up.
  if (!FLastFont) return;
  FOut.Name("ET Q\r");
  FLastFont = nullptr;
}

// Writes only the construction operators; the caller must follow with a painting or clipping
// operator, which uses the path up.
void THtPDFCanvas::WritePath(const THtPath& path)
{
  EndText();
  const THtCustomPath* points = PointListOf(path);
  if (!points) return;
  // Where the pen stands and where its figure began: a quadratic segment
  // starts at the current point, and closing returns to the figure's start.
  TPointF current, figureStart;
  const auto curve = [&](TPointF c1, TPointF c2, TPointF to) {
    FOut.Curveto(c1.X, c1.Y, c2.X, c2.Y, to.X, to.Y);
    current = to;
  };
  for (int i = 0; i < points->Count(); ++i) {
    const THtPathRec& rec = points->GetRec(i);
    const TPointFArray& p = rec.Points;
    switch (rec.Kind) {
      case prMoveTo:
        FOut.Moveto(rec.Point.X, rec.Point.Y);
        current = figureStart = rec.Point;
        break;
      case prLineTo:
        FOut.Lineto(rec.Point.X, rec.Point.Y);
        current = rec.Point;
        break;
      case prCurveTo:
        // Cubic points come in threes, two controls and an end. Points left over are ignored:
        // seven points give two curves.
        for (std::size_t k = 0; k + 2 < p.size(); k += 3) curve(p[k], p[k + 1], p[k + 2]);
        break;
      case prQCurveto:
        // Each quadratic segment as the equal cubic: controls at two thirds.
        for (std::size_t k = 0; k + 1 < p.size(); k += 2) {
          // From (0,0) with control (3,3) to (6,0), the cubic controls become (2,2) and (4,2).
          const TPointF from = current, c = p[k], to = p[k + 1];
          curve({from.X + 2 * (c.X - from.X) / 3, from.Y + 2 * (c.Y - from.Y) / 3},
                {to.X + 2 * (c.X - to.X) / 3, to.Y + 2 * (c.Y - to.Y) / 3}, to);
        }
        break;
      case prArc: {
        // An arc record holds the corner of its box, the box's size and two angles in degrees;
        // with fewer points nothing is drawn.
        if (p.size() < 3) break;
        const float rx = p[1].X / 2, ry = p[1].Y / 2;
        const float cx = p[0].X + rx, cy = p[0].Y + ry;
        TPointFArray bezier;
        THtPath::ArctoBezier(cx, cy, rx, ry, p[2].X * std::numbers::pi / 180, p[2].Y * std::numbers::pi / 180, bezier);
        if (bezier.empty()) break;
        // A line joins the pen to the start of the arc, so that the arc continues the current
        // figure. The rest of the list is cubic triples.
        FOut.Lineto(bezier[0].X, bezier[0].Y);
        current = bezier[0];
        for (std::size_t k = 1; k + 2 < bezier.size(); k += 3) curve(bezier[k], bezier[k + 1], bezier[k + 2]);
        break;
      }
      case prCloseFigure:
        FOut.Name("h ");
        current = figureStart;
        break;
      case prEllipse:
        if (p.size() >= 2) {
          FOut.Ellipse(p[0].X, p[0].Y, p[1].X, p[1].Y);
          // The pen is taken to stand at the middle of the box's left side: (10,35) for a box at
          // (10,20) that is 40 wide and 30 high.
          current = figureStart = {p[0].X, p[0].Y + p[1].Y / 2};
        }
        break;
      case prStartFigure:
      case prPolyline: break;
    }
  }
}

void THtPDFCanvas::Fill(const THtBrush& brush)
{
  switch (brush.Kind) {
    case hbSolid: FOut.Color(brush.GetColor()).Name("rg f "); break;
    case hbGradient:
    case hbRadial:
      // The current path clips the shading.
      Brushes.push_back(brush.Clone());
      // The brush was added just above, so its index is the size less one: the first gradient is
      // painted as /B0. The copy is needed because the caller keeps its brush.
      FOut.Name("q W n /B").Int(static_cast<std::int64_t>(Brushes.size() - 1)).Name("sh Q ");
      break;
    case hbImage: FOut.Name("n "); break;  // no gradient line to shade along
  }
}

// Paints the path the caller has just written; S uses it up, so one path cannot be both filled and
// stroked by calling Fill and Stroke in turn.
void THtPDFCanvas::Stroke(const THtPen& pen)
{
  FOut.Color(pen.GetColor()).Name("RG ").Float(pen.GetWidth()).Name("w S ");
}

void THtPDFCanvas::IntersectClip(const THtPath& clipPath)
{
  WritePath(clipPath);
  // W marks the path as clip and n ends it unpainted. PDF has no operator to widen a clip again,
  // so it lasts until the Q of the enclosing RestoreState.
  FOut.Name("W n ");
}

void THtPDFCanvas::DrawPath(THtPen& pen, const THtPath& path)
{
  WritePath(path);
  Stroke(pen);
}

void THtPDFCanvas::FillPath(THtBrush& brush, const THtPath& path)
{
  WritePath(path);
  Fill(brush);
}

void THtPDFCanvas::DrawLine(THtPen& pen, float x1, float y1, float x2, float y2)
{
  EndText();
  FOut.Color(pen.GetColor()).Name("RG ").Float(pen.GetWidth()).Name("w ");
  FOut.Moveto(x1, y1).Lineto(x2, y2).Name("S ");
}

void THtPDFCanvas::FillEllipse(THtBrush& brush, float x, float y, float w, float h)
{
  EndText();
  FOut.Ellipse(x, y, w, h);
  Fill(brush);
}

void THtPDFCanvas::DrawEllipse(THtPen& pen, float x, float y, float w, float h)
{
  EndText();
  FOut.Ellipse(x, y, w, h);
  Stroke(pen);
}

void THtPDFCanvas::FillRectangle(THtBrush& brush, float x, float y, float w, float h)
{
  EndText();
  FOut.Float(x).Float(y).Float(w).Float(h).Name("re ");
  Fill(brush);
}

void THtPDFCanvas::DrawRectangle(THtPen& pen, float x, float y, float w, float h)
{
  EndText();
  const float p = pen.GetWidth();
  // A stroke is centred on its path, so the path is moved in by half the pen to keep the ink
  // within the box: x 10, width 100 and pen 2 give a path from 11 to 109, and ink from 10 to 110.
  FOut.Float(x + p / 2).Float(y + p / 2).Float(w - p).Float(h - p).Name("re ");
  Stroke(pen);
}

void THtPDFCanvas::DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                              int length)
{
  auto* pdfFont = dynamic_cast<THtFontPDF*>(&font);
  TPDFFontData* data = pdfFont ? pdfFont->Data : nullptr;
  if (!data || !data->OTFFont) return;
  // firstChar counts from 1, and 0 or less also means the start: 3 skips two characters. A
  // negative length takes the rest of the string.
  const std::size_t first = static_cast<std::size_t>(std::max(firstChar, 1)) - 1;
  if (first >= s.size()) return;
  const StringView part = length < 0 ? s.substr(first) : s.substr(first, static_cast<std::size_t>(length));
  THtLayout layout;
  data->OTFFont->LayoutGlyphs(part, font.Height(), layout);
  data->OTFFont->ApplyFeatures(layout);
  std::vector<std::uint16_t> glyphs;
  glyphs.reserve(layout.Glyphs.size());
  // Only the glyph indexes are kept. Inside one string the viewer spaces the glyphs by the widths
  // in the font.
  for (const THtLayoutGlyph& glyph : layout.Glyphs) glyphs.push_back(glyph.GlyphId);

  float x = r.Left;
  const float y = r.Top;
  // The baseline lies the ascent below the top, as the other back-ends draw it.
  float d = font.Ascent;
  // A string can join the open text object only with the same face, size and top; a change of
  // colour is written in place.
  const bool sameLine = FLastFont == data && std::fabs(font.Height() - FLastFontSize) < 1e-4f &&
                        std::fabs(y - FLastFontY) < 1e-4f;
  if (sameLine) {
    if (style.Color != FLastFontColor) FOut.Color(style.Color).Name("rg ");
    // Td moves relative to the start of the previous string, which FLastFontX holds. Strings at 10
    // and then 50 write 10 and 40. The baseline is already set, so d is 0.
    x -= FLastFontX;
    d = 0;
  } else {
    EndText();
    // The page matrix points y down, which would turn glyphs upside down; this flips y back with
    // the origin at the top of the line. With y 100 and an ascent of 12, the Td of -12 puts the
    // baseline at 112.
    FOut.Name("q 1 0 0 -1 0 ").Float(y).Name("cm ");
    FOut.Color(style.Color).Name("rg ");
    FOut.Name("BT /").Name(font.RealName).Name(" ").Float(font.Height()).Name("Tf ");
    FLastFont = data;
    FLastFontSize = font.Height();
    FLastFontY = y;
    FLastFontX = 0;
  }
  FLastFontColor = style.Color;
  FOut.Float(x).Float(-d).Name("Td ").HexString(std::span<const std::uint16_t>(glyphs)).Name("Tj ");
  // The sum is again an absolute position: after a fresh object it is x itself, and afterwards
  // each relative step is added on.
  FLastFontX += x;

  // The first use of the face: both minimums start at the top of the 16-bit range so that any
  // drawn value lowers them.
  if (data->CIDMin == 0) data->CIDMin = data->GIDMin = 0xFFFF;
  for (const std::uint16_t glyph : glyphs) {
    data->GIDMin = std::min<std::uint32_t>(data->GIDMin, glyph);
    data->GIDMax = std::max<std::uint32_t>(data->GIDMax, glyph);
    data->OTFFont->SetGlyphUsed(glyph, true);
  }
  // Taken over all of s, so with a partial string this range can be wider than the text written,
  // unlike the glyph range.
  for (const char16_t c : s) {
    data->CIDMin = std::min<std::uint32_t>(data->CIDMin, c);
    data->CIDMax = std::max<std::uint32_t>(data->CIDMax, c);
  }
  if (font.Style().Has(hfsUnderline)) {
    EndText();
    THtPen pen(style.DecorationColor, 1);
    // A line one pixel thick along the bottom of the box. It has closed the text object, so the
    // next string opens a new one.
    DrawLine(pen, r.Left, r.Bottom, r.Right, r.Bottom);
  }
}

void THtPDFCanvas::DrawLink(const TRectF& r, const String& href, bool isAnchor)
{
  if (isAnchor) return;
  // Annotations lie outside the content stream and are not moved by its cm operators, so both
  // matrices are applied here, the current one first. With no transform and a bottom of 1056, a
  // box from (96,96) to (192,120) covers x 72 to 144 and y 702 to 720.
  const TRectF mapped = PageMatrix().TransformRect(CurrentMatrix().TransformRect(r));
  Annotations.push_back({mapped, href});
}

void THtPDFCanvas::DrawImage(const THtImage& image, const TRectF& r, float opacity)
{
  (void)opacity;
  EndText();
  const int index = FImages.IndexOf(image);
  if (index < 0) return;
  // PDF draws a picture into the unit square with its top at y 1, so the height is negative here.
  // For a box from (10,20) to (110,70) the matrix is 100 0 0 -50 10 70, which takes y 1 to 20, the
  // top edge.
  FOut.Name("q ").Float(r.Right - r.Left).Name("0 0 ").Float(r.Top - r.Bottom).Float(r.Left).Float(r.Bottom);
  FOut.Name("cm /Im").Int(index).Name("Do Q\r");
}

}  // namespace html
