#include "Converter/Core/Formats/PDF/PDFRender.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <unistd.h>

#include "Common/xFileUtil.h"
#include "Common/xSharedLibrary.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/Poppler/PopplerModule.h"
#include "imaging/iePNGLib.h"

namespace qvx {

namespace {

#define QVX_POPPLER_FUNCTIONS(F) \
  F(qvx_poppler_open_file)       \
  F(qvx_poppler_open_data)       \
  F(qvx_poppler_close)           \
  F(qvx_poppler_pages)           \
  F(qvx_poppler_page_box)        \
  F(qvx_poppler_render)

struct TPopplerApi {
#define QVX_POPPLER_MEMBER(Name) decltype(&::Name) Name = nullptr;
  QVX_POPPLER_FUNCTIONS(QVX_POPPLER_MEMBER)
#undef QVX_POPPLER_MEMBER
};

// The module beside the program; else (tests and benchmarks, which run from
// their own folders of the build tree) where the build wrote it.
std::string PopplerModulePath()
{
  const std::string beside = StringToUtf8(GetAppFolder()) + QVX_POPPLER_MODULE_NAME;
  return ::access(beside.c_str(), R_OK) == 0 ? beside : std::string(QVX_POPPLER_MODULE_PATH);
}

TPopplerApi LoadPoppler()
{
  static const TSharedLibrary library(PopplerModulePath(), "Drawing PDF pages as images");
  TPopplerApi api;
#define QVX_POPPLER_LOAD(Name) api.Name = library.Function<decltype(api.Name)>(#Name);
  QVX_POPPLER_FUNCTIONS(QVX_POPPLER_LOAD)
#undef QVX_POPPLER_LOAD
  return api;
}

const TPopplerApi& Poppler()
{
  static const TPopplerApi api = LoadPoppler();
  return api;
}

std::unique_ptr<TPopplerDocument> Wrapped(QvxPopplerDocument* document)
{
  return document ? std::make_unique<TPopplerDocument>(document) : nullptr;
}

}  // namespace

TPopplerDocument::~TPopplerDocument()
{
  Poppler().qvx_poppler_close(FDocument);
}

int TPopplerDocument::Pages() const
{
  return Poppler().qvx_poppler_pages(FDocument);
}

bool TPopplerDocument::PageBox(int page, double& width, double& height, bool& turned) const
{
  int quarter = 0;
  if (!Poppler().qvx_poppler_page_box(FDocument, page - 1, &width, &height, &quarter)) return false;
  turned = quarter != 0;
  return true;
}

std::pair<double, double> TPopplerDocument::VisibleSize(int page) const
{
  double width = 0, height = 0;
  bool turned = false;
  if (!PageBox(page, width, height, turned)) return {0.0, 0.0};
  return turned ? std::pair{height, width} : std::pair{width, height};
}

bool TPopplerDocument::Draw(int page, double dpi, TPageRgb& out) const
{
  const auto keep = [](void* context, int width, int height, const char* rows, int bytesPerRow) {
    TPageRgb& image = *static_cast<TPageRgb*>(context);
    image.Width = width;
    image.Height = height;
    // Poppler's rows are padded; callers want whole pixels per row.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    image.Rgb.assign(row * static_cast<std::size_t>(height), '\0');
    for (int y = 0; y < height; ++y) {
      const char* from = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow);
      std::copy(from, from + row, image.Rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    }
  };
  return Poppler().qvx_poppler_render(FDocument, page - 1, dpi, keep, &out) != 0;
}

std::unique_ptr<TPopplerDocument> OpenPopplerFile(const String& fileName, const String& password)
{
  return Wrapped(Poppler().qvx_poppler_open_file(StringToUtf8(fileName).c_str(), StringToUtf8(password).c_str()));
}

std::unique_ptr<TPopplerDocument> OpenPopplerData(const std::string& bytes)
{
  return Wrapped(Poppler().qvx_poppler_open_data(bytes.data(), bytes.size()));
}

double CappedRenderDpi(double widthPt, double heightPt, double dpi)
{
  const double pixels = (widthPt * dpi / 72) * (heightPt * dpi / 72);
  // A little below the cap, so rounding each side up stays within it.
  return pixels > kMaxRenderPixels ? dpi * std::sqrt(kMaxRenderPixels / pixels) * 0.999 : dpi;
}

namespace {

// The page panels decode the PNG at once and keep only the picture: packed at
// zlib's level 1 without row filters, the page reaches the screen in half the
// time (the default level and adaptive filters took about 60 % of it), and an
// A4 text page at 96 dpi is no larger (255 KB, 300 KB before).
bool WritePng(const TPageRgb& image, TStream& target)
{
  const std::size_t rowBytes = static_cast<std::size_t>(image.Width) * 3;
  const auto row = [&](int y) {
    return reinterpret_cast<const std::uint8_t*>(image.Rgb.data()) + rowBytes * static_cast<std::size_t>(y);
  };
  imaging::TPNGWriteOptions options;
  options.Compression = 1;
  options.Filters = imaging::kPNGFilterNone;
  std::vector<std::uint8_t> bytes;
  if (!imaging::EncodePNG(image.Width, image.Height, imaging::TPNGInput::RGB24, row, options, bytes)) return false;
  target.WriteBuffer(bytes.data(), bytes.size());
  return true;
}

}  // namespace

bool RenderPageRgb(const TPopplerDocument& doc, int page, double dpi, TPageRgb& out)
{
  if (page < 1 || page > doc.Pages() || !std::isfinite(dpi) || dpi <= 0) return false;
  double width = 0, height = 0;
  bool turned = false;
  if (!doc.PageBox(page, width, height, turned) || !(width > 0 && height > 0)) return false;
  dpi = CappedRenderDpi(width, height, dpi);
  if (!(dpi > 0)) return false;  // a page too large to draw at any resolution
  return doc.Draw(page, dpi, out);
}

bool RenderPagePng(const TPopplerDocument& doc, int page, double dpi, TStream& target)
{
  TPageRgb image;
  return RenderPageRgb(doc, page, dpi, image) && WritePng(image, target);
}

}  // namespace qvx
