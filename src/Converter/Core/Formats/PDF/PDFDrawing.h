#pragma once
// The drawing state of a TxPDF: fonts and images by identifier, the text and
// line settings, saved styles, and per page of an open document an overlay
// page of our PDF writer that receives what is drawn.
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "Common/xTypes.h"

namespace pdf {
class IPdfFontSource;
class TPdfDocument;
class TPdfPage;
class TPdfFontTrueType;
}  // namespace pdf

namespace qvx {

// The installed fonts, one source for every writer document the drawing makes.
std::shared_ptr<pdf::IPdfFontSource> SystemFonts();
// A new writer document over those fonts, opened (NewDoc) and ready to draw on.
std::unique_ptr<pdf::TPdfDocument> NewWriterDocument();

struct TPdfDrawFont {
  String Family;
  int Style = 0;       // pdf::TPdfFontStyle bits
  double Ascent = 0;   // per unit of text size
  double Descent = 0;  // per unit of text size, positive below the baseline
};

struct TPdfDrawImage {
  int Width = 0, Height = 0;
  TBytes Jpeg;   // a JPEG passed through, or
  TBytes Rgb;    // RGB rows from the top
  TBytes Alpha;  // one byte per pixel; empty when opaque
};

struct TPdfTextStyle {
  int Font = 0;
  double Size = 12;
  std::uint32_t Color = 0;  // red in the low byte
  double Spacing = 0;       // thousandths of the size
  int Align = 0;
};

// One overlay page: the writer's page and the size of the page it covers.
struct TPdfOverlayPage {
  pdf::TPdfPage* Page = nullptr;
  double Left = 0, Bottom = 0, Width = 0, Height = 0;
};

// The overlay of one document: a writer document with a page per drawn page.
struct TPdfOverlay {
  TPdfOverlay();
  ~TPdfOverlay();
  std::unique_ptr<pdf::TPdfDocument> Doc;
  // By the object number and generation of the page covered.
  std::map<std::pair<int, int>, TPdfOverlayPage> Pages;
  std::map<int, std::string> ImageNames;  // image identifier -> XObject name
};

class TPdfDrawing {
public:
  TPdfDrawing();
  ~TPdfDrawing();

  // Text is measured on a writer document that is never saved.
  pdf::TPdfFontTrueType* MeasureFont(int fontID);
  std::map<int, TPdfDrawFont> Fonts;
  std::map<String, int> FontKeys;
  std::map<int, TPdfDrawImage> Images;
  std::map<String, TPdfTextStyle> Styles;
  TPdfTextStyle Text;
  double LineWidth = 1;
  std::uint32_t LineColor = 0;
  int Image = 0;
  int NextID = 1;
  // By the unique identifier of the qpdf document drawn on.
  std::map<unsigned long long, TPdfOverlay> Overlays;

private:
  std::unique_ptr<pdf::TPdfDocument> FMeasure;
};

}  // namespace qvx
