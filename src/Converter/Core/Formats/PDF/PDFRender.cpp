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

bool WritePng(const poppler::image& image, TStream& target)
{
  const int width = image.width();
  const int height = image.height();
  // Poppler's rows are padded; libpng wants whole pixels per row.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = reinterpret_cast<const unsigned char*>(image.const_data()) +
                               static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_row());
    std::copy(row, row + static_cast<std::size_t>(width) * 3, rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3);
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) return false;
  std::vector<unsigned char> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) return false;
  target.WriteBuffer(bytes.data(), size);
  return true;
}

}  // namespace

bool RenderPagePng(poppler::document& doc, int page, double dpi, TStream& target)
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
  return image.is_valid() && image.width() > 0 && image.height() > 0 && WritePng(image, target);
}

}  // namespace qvx
