#include "Converter/Core/Formats/PDF/Poppler/PopplerModule.h"

#include <memory>
#include <mutex>
#include <string>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

struct QvxPopplerDocument {
  std::unique_ptr<poppler::document> Document;
};

namespace {

// Poppler reports each repair of a damaged file on standard error; our results
// tell the caller instead.
void QuietPoppler()
{
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

QvxPopplerDocument* Unlocked(poppler::document* document)
{
  std::unique_ptr<poppler::document> owned(document);
  if (!owned || owned->is_locked()) return nullptr;
  return new QvxPopplerDocument{std::move(owned)};
}

std::unique_ptr<poppler::page> Page(QvxPopplerDocument* document, int page)
{
  if (!document || page < 0 || page >= document->Document->pages()) return nullptr;
  return std::unique_ptr<poppler::page>(document->Document->create_page(page));
}

}  // namespace

extern "C" {

// Every entry point catches: an exception must not cross into the program.

QvxPopplerDocument* qvx_poppler_open_file(const char* fileName, const char* password)
{
  try {
    QuietPoppler();
    const std::string pw = password;
    return Unlocked(poppler::document::load_from_file(fileName, pw, pw));
  } catch (...) {
    return nullptr;
  }
}

QvxPopplerDocument* qvx_poppler_open_data(const char* bytes, std::size_t size)
{
  try {
    QuietPoppler();
    poppler::byte_array data(bytes, bytes + size);
    return Unlocked(poppler::document::load_from_data(&data));
  } catch (...) {
    return nullptr;
  }
}

void qvx_poppler_close(QvxPopplerDocument* document)
{
  delete document;
}

int qvx_poppler_pages(QvxPopplerDocument* document)
{
  try {
    return document ? document->Document->pages() : 0;
  } catch (...) {
    return 0;
  }
}

int qvx_poppler_page_box(QvxPopplerDocument* document, int page, double* width, double* height, int* turned)
{
  try {
    const std::unique_ptr<poppler::page> p = Page(document, page);
    if (!p) return 0;
    const poppler::rectf box = p->page_rect(poppler::crop_box);
    *width = box.width();
    *height = box.height();
    *turned = p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
    return 1;
  } catch (...) {
    return 0;
  }
}

int qvx_poppler_render(QvxPopplerDocument* document, int page, double dpi, QvxPopplerRows sink, void* context)
{
  try {
    const std::unique_ptr<poppler::page> p = Page(document, page);
    if (!p) return 0;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_rgb24);
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(p.get(), dpi, dpi);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) return 0;
    sink(context, image.width(), image.height(), image.const_data(), image.bytes_per_row());
    return 1;
  } catch (...) {
    return 0;
  }
}
}
