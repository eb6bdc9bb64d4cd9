// The picture preview (Rendering/Image).
#include "fuzz/entries/LibraryEntries.h"

#include <string_view>

#include "Rendering/Image/ImageTask.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// A picture attachment through the preview's thumbnail: the reader the
// content picks, the turn by its EXIF orientation, Lanczos-3 and the PNG
// writer, into a small view.
void FuzzImagePreview(std::string_view bytes)
{
  const TTempInput file(bytes, u".jpg");
  (void)LoadThumbnailPNG(file.Path(), {64, 48}, {});
}

constexpr TFuzzTarget kEntries[] = {
    {"imagepreview", FuzzImagePreview},
};

}  // namespace

std::span<const TFuzzTarget> ImageTaskEntries() { return kEntries; }

}  // namespace qvx::fuzz
