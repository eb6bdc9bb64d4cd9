// The picture importers of import/metafile: PICT and Windows metafiles.
#include "fuzz/entries/LibraryEntries.h"

#include <stdexcept>
#include <string_view>

#include "import/metafile/htEMFImage.h"
#include "import/metafile/htPictImage.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// A PICT picture drawn as SVG with its pixel maps, as a preview with a size
// and a style; the output stays in step with the input.
void FuzzPict(std::string_view bytes)
{
  NeedImageService();
  String html;
  html::PictToHTML(RawByteString(bytes), {0, 0, 100, 50}, html, false, u"float:left");
  if (html.size() > 64 * bytes.size() + (1u << 20)) throw std::logic_error("the PICT output outgrew its input");
}

// A Windows metafile played as SVG with its pictures, as a preview with a size
// and a style, and as text only; the output stays in step with the input.
void FuzzMetafile(std::string_view bytes)
{
  NeedImageService();
  const RawByteString data(bytes);
  for (const bool textOnly : {false, true}) {
    const String html = html::MetafileToHTML(data, {0, 0, 100, 50}, u"float:left", textOnly);
    if (html.size() > 256 * bytes.size() + (4u << 20)) throw std::logic_error("the metafile output outgrew its input");
  }
}

constexpr TFuzzTarget kEntries[] = {
    {"pict", FuzzPict},
    {"metafile", FuzzMetafile},
};

}  // namespace

std::span<const TFuzzTarget> MetafileEntries() { return kEntries; }

}  // namespace qvx::fuzz
