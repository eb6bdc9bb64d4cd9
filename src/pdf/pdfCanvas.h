#pragma once
// The content stream of the document's current page: paths, colours, line
// style, the graphics-state stack, the matrix, images and forms, and text.
// Unicode text is split into literal runs of the WinAnsi font and glyph-id
// runs of its Type0 variant; glyphs the font lacks come from the fall-back
// font. A standard Type 1 font shows Windows-1252 bytes only. With
// UseUniscribe, complex and right-to-left text is shaped and written as glyph
// runs in visual order. Nothing is written while there is no page.
#include <array>
#include <string>
#include <vector>

#include "pdf/pdfShaping.h"
#include "pdf/pdfTypes.h"

namespace pdf {

class TPdfDocument;
class TPdfPage;
class TPdfFont;
class TPdfFontTrueType;

enum TLineCapStyle { lcButt_End, lcRound_End, lcProjectingSquareEnd };
enum TLineJoinStyle { ljMiterJoin, ljRoundJoin, ljBevelJoin };

// The colour that stands for none: written as white.
constexpr std::uint32_t kPdfNoColor = 0x1FFFFFFF;

class TPdfCanvas {
public:
  explicit TPdfCanvas(TPdfDocument& doc) : FDoc(doc) {}
  virtual ~TPdfCanvas() = default;
  virtual void SetPage(TPdfPage* page);
  TPdfPage* Page() const { return FPage; }
  // Points per device pixel.
  double Factor() const { return FFactor; }

  void GSave();
  void GRestore();
  void ConcatToCTM(double a, double b, double c, double d, double e, double f, int decimals = 6);
  void SetLineWidth(double width);
  void SetLineCap(TLineCapStyle style);
  void SetLineJoin(TLineJoinStyle style);
  void SetMiterLimit(double limit);
  void SetDash(const std::vector<int>& dashes, double phase);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveToC(double x1, double y1, double x2, double y2, double x3, double y3);
  void CurveToV(double x2, double y2, double x3, double y3);
  void Rectangle(double x, double y, double width, double height);
  void Closepath();
  void NewPath();
  void Stroke();
  void Fill();
  void EoFill();
  void FillStroke();
  void EofillStroke();
  void Clip();
  // 24-bit RGB, red in the low byte.
  void SetRGBFillColor(std::uint32_t rgb);
  void SetRGBStrokeColor(std::uint32_t rgb);
  void SetWordSpace(double spacing);
  // Points added after each character; negative values draw them closer.
  void SetCharSpace(double spacing);
  void SetHorizontalScaling(double percent);
  void SetTextMatrix(double a, double b, double c, double d, double x, double y);
  void MoveToNextLine();
  void ExecuteXObject(const std::string& name);
  // Selects the named graphics state of the page's "ExtGState" resources ("gs").
  void SetGraphicsState(const std::string& name);
  // Adds a graphics state of that fill opacity (stroke opaque) to the page's
  // resources under the name, as its own object.
  void AddGraphicsState(const std::string& name, double fillAlpha);
  void Ellipse(double x, double y, double width, double height);
  void RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight);

  // Selects the font at the size; nothing when the page has it already.
  void SetPDFFont(TPdfFont* font, double size);
  // The font the document chooses for the family and style (see
  // TPdfFontList::Choose), selected; none when nothing is found.
  TPdfFont* SetFont(const String& family, int style, double size, bool fixedWidth = false);
  // "BT", position, the text's runs, "ET". Soft hyphens are not shown.
  void TextOutW(double x, double y, StringView text);
  void DrawXObject(double x, double y, double width, double height, const std::string& name);
  // Fills the rectangle with the named image XObject tiled by a tiling
  // pattern: one tile is the image's unit square, and Matrix (a, b, c, d, e, f)
  // maps that square to the page's default space. However many tiles show,
  // the page holds one pattern of one drawing.
  void FillWithImageTiles(double x, double y, double width, double height, const std::string& image,
                          const std::array<double, 6>& matrix);

private:
  TPdfWrite* Out();
  void ShowText(StringView text);
  // The text in the font: shaped glyphs, or WinAnsi and Unicode runs.
  void ShowTextIn(TPdfFontTrueType& font, StringView text);
  // Windows-1252 bytes as a literal string; "?" for characters without one.
  void WriteAnsiRun(TPdfFont& font, StringView run);
  void WriteUnicodeRun(TPdfFontTrueType& font, StringView run);
  // Glyph ids of the font shaped from the text, in its Type0 variant.
  void WriteGlyphRun(TPdfFontTrueType& font, StringView text, const std::vector<TPdfShapedGlyph>& glyphs);

  TPdfDocument& FDoc;
  TPdfPage* FPage = nullptr;
  TPdfDictionary* FFontResources = nullptr;
  // Patterns made so far in the document: the next one's name.
  int FPatterns = 0;
  double FFactor = 0.75;
};

}  // namespace pdf
