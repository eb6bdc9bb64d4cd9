#include "Converter/Core/Formats/PDF/PDFRender.h"

#include <cmath>
#include <mutex>
#include <vector>

#include <png.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Poppler reports each repair of a damaged file on standard error; our results
// tell the caller instead.
void QuietPoppler()
{
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

std::unique_ptr<poppler::document> OpenPopplerFile(const String& fileName, const String& password)
{
  QuietPoppler();
  const std::string pw = StringToUtf8(password);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(StringToUtf8(fileName), pw, pw));
  if (doc && doc->is_locked()) doc.reset();
  return doc;
}

std::unique_ptr<poppler::document> OpenPopplerData(const std::string& bytes)
{
  QuietPoppler();
  poppler::byte_array data(bytes.begin(), bytes.end());
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&data));
  if (doc && doc->is_locked()) doc.reset();
  return doc;
}

double CappedRenderDpi(double widthPt, double heightPt, double dpi)
{
  const double pixels = (widthPt * dpi / 72) * (heightPt * dpi / 72);
  // A little below the cap, so rounding each side up stays within it.
  return pixels > kMaxRenderPixels ? dpi * std::sqrt(kMaxRenderPixels / pixels) * 0.999 : dpi;
}

namespace {

bool WritePng(const TPageRgb& image, TStream& target)
{
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width);
  png.height = static_cast<png_uint_32>(image.Height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.Rgb.data(), 0, nullptr)) return false;
  std::vector<unsigned char> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.Rgb.data(), 0, nullptr)) return false;
  target.WriteBuffer(bytes.data(), size);
  return true;
}

}  // namespace

bool RenderPageRgb(poppler::document& doc, int page, double dpi, TPageRgb& out)
{
  if (page < 1 || page > doc.pages() || !std::isfinite(dpi) || dpi <= 0) return false;
  const std::unique_ptr<poppler::page> p(doc.create_page(page - 1));
  if (!p) return false;
  const poppler::rectf box = p->page_rect(poppler::crop_box);
  if (!(box.width() > 0 && box.height() > 0)) return false;
  dpi = CappedRenderDpi(box.width(), box.height(), dpi);
  if (!(dpi > 0)) return false;  // a page too large to draw at any resolution
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_rgb24);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  const poppler::image image = renderer.render_page(p.get(), dpi, dpi);
  if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) return false;
  out.Width = image.width();
  out.Height = image.height();
  // Poppler's rows are padded; callers want whole pixels per row.
  const std::size_t row = static_cast<std::size_t>(out.Width) * 3;
  out.Rgb.assign(row * static_cast<std::size_t>(out.Height), '\0');
  for (int y = 0; y < out.Height; ++y) {
    const char* from = image.const_data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_row());
    std::copy(from, from + row, out.Rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  return true;
}

bool RenderPagePng(poppler::document& doc, int page, double dpi, TStream& target)
{
  TPageRgb image;
  return RenderPageRgb(doc, page, dpi, image) && WritePng(image, target);
}

}  // namespace qvx
