#pragma once
// Page images through Poppler: a page drawn at a resolution and written as PNG.
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace poppler {
class document;
}

namespace qvx {

// No page image has more pixels; a larger page is drawn at a lower resolution.
constexpr double kMaxRenderPixels = 40e6;

// Poppler's document of a file, or of the bytes of a document (copied); null
// when Poppler cannot read it.
std::unique_ptr<poppler::document> OpenPopplerFile(const String& fileName, const String& password);
std::unique_ptr<poppler::document> OpenPopplerData(const std::string& bytes);

// The resolution a page of that size is drawn at: dpi, lowered so the image
// stays within kMaxRenderPixels.
double CappedRenderDpi(double widthPt, double heightPt, double dpi);

// A page image: rows of red, green, blue bytes from the top.
struct TPageRgb {
  int Width = 0;
  int Height = 0;
  std::string Rgb;
};
// Draws page (from 1) at dpi (capped as above); false as for RenderPagePng.
bool RenderPageRgb(poppler::document& doc, int page, double dpi, TPageRgb& out);

// Writes page (from 1) at dpi as a PNG into target; false when the page or the
// resolution is not valid or Poppler draws nothing.
bool RenderPagePng(poppler::document& doc, int page, double dpi, TStream& target);

}  // namespace qvx
