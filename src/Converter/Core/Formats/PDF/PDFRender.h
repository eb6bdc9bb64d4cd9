#pragma once
// Page images through Poppler: a page drawn at a resolution and written as PNG.
// Poppler lives in a module of its own (Poppler/PopplerModule), loaded when a
// document is first opened here, so a conversion that draws no page image
// never loads it and the libraries it brings.
#include <memory>
#include <string>
#include <utility>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

struct QvxPopplerDocument;

namespace qvx {

// No page image has more pixels; a larger page is drawn at a lower resolution.
constexpr double kMaxRenderPixels = 40e6;

// A page image: rows of red, green, blue bytes from the top.
struct TPageRgb {
  int Width = 0;
  int Height = 0;
  std::string Rgb;
};

// A document Poppler opened; pages count from 1.
class TPopplerDocument {
public:
  explicit TPopplerDocument(QvxPopplerDocument* document) : FDocument(document) {}
  ~TPopplerDocument();
  TPopplerDocument(const TPopplerDocument&) = delete;
  TPopplerDocument& operator=(const TPopplerDocument&) = delete;

  int Pages() const;
  // The page's crop box in points, and whether it is shown turned a quarter;
  // false when there is no such page.
  bool PageBox(int page, double& width, double& height, bool& turned) const;
  // The page's visible size in points, after its rotation; 0 by 0 when there
  // is no such page.
  std::pair<double, double> VisibleSize(int page) const;
  // Poppler's drawing of the page at dpi, unchecked (RenderPageRgb checks).
  bool Draw(int page, double dpi, TPageRgb& out) const;

private:
  QvxPopplerDocument* FDocument;
};

// Poppler's document of a file, or of the bytes of a document (copied); null
// when Poppler cannot read it. EInOutError when the page-image module or
// Poppler is not installed.
std::unique_ptr<TPopplerDocument> OpenPopplerFile(const String& fileName, const String& password);
std::unique_ptr<TPopplerDocument> OpenPopplerData(const std::string& bytes);

// The resolution a page of that size is drawn at: dpi, lowered so the image
// stays within kMaxRenderPixels.
double CappedRenderDpi(double widthPt, double heightPt, double dpi);

// Draws page (from 1) at dpi (capped as above); false as for RenderPagePng.
bool RenderPageRgb(const TPopplerDocument& doc, int page, double dpi, TPageRgb& out);

// Writes page (from 1) at dpi as a PNG into target; false when the page or the
// resolution is not valid or Poppler draws nothing.
bool RenderPagePng(const TPopplerDocument& doc, int page, double dpi, TStream& target);

}  // namespace qvx
