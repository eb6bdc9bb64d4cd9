// The HTML output task (Rendering/Html): the page text of a message.
#include "fuzz/entries/LibraryEntries.h"

#include <mutex>
#include <string_view>

#include "Common/xCodePage.h"
#include "Common/xStreams.h"
#include "Rendering/Html/GoogleEmo.h"
#include "Rendering/Html/HtmlTaskUnits.h"
#include "Rendering/Html/HTMTask.h"

namespace qvx::fuzz {
namespace {

// The page text of a message through the emoji replacement, as PNG and as BMP pictures.
void FuzzEmoji(std::string_view bytes)
{
  static std::once_flag units;
  std::call_once(units, [] { InitHtmlTaskUnits(); });
  for (const bool bmp : {false, true}) {
    TMemoryStream page{RawByteString(bytes)};
    (void)THTMLGoogleEmo::SetEmoIcons(page, bmp);
  }
}

// The page text of a message through the fitting of wide pictures.
void FuzzFitImages(std::string_view bytes)
{
  (void)FitImages(AnsiToString(RawByteString(bytes)), 718);
}

constexpr TFuzzTarget kEntries[] = {
    {"emoji", FuzzEmoji},
    {"fitimages", FuzzFitImages},
};

}  // namespace

std::span<const TFuzzTarget> HtmlTaskEntries() { return kEntries; }

}  // namespace qvx::fuzz
