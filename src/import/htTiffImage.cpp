/*
 * Decodes a TIFF stream into PNG pages and writes one img element for each, with the picture
 * inline as base64 or as a numbered reference that GetImageData later answers from the kept pages.
 */
#include "import/htTiffImage.h"

#include <algorithm>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"

namespace html {

bool THtTiffImage::OpenContainer()
{
  Pages.clear();
  const auto service = THtDocumentConverter::ImageConverter();
  if (!Images || !service) return false;
  // A PageLimit of 0 or less still decodes one page, and 5000 is cut to 1000.
  const std::int32_t limit = std::clamp(PageLimit, 1, kMaxPages);
  if (!service->DecodeTiff(*Stream, Pages, static_cast<std::size_t>(limit)))
    throw EHtOfficeException(u"TIFF file cannot be read");
  for (std::size_t i = 0; i < Pages.size(); ++i) {
    HTML->Add(u"<img class=\"tiffimage\" src=\"");
    if (EmbedImages) {
      const TBytes& page = Pages[i];
      HTML->Add(u"data:image/png;base64,");
      HTML->Add(qvx::Utf8ToString(
          qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(page.data()), page.size()))));
    } else {
      // The number after the prefix is the 0-based index into Pages, the same one GetImageData
      // takes.
      HTML->Add(ImagePrefix);
      HTML->Add(static_cast<std::int32_t>(i));
    }
    HTML->Add(u"\"/>\r\n");
  }
  return true;
}

TBytes THtTiffImage::GetImageData(int Index)
{
  return Index >= 0 && static_cast<std::size_t>(Index) < Pages.size() ? Pages[static_cast<std::size_t>(Index)]
                                                                       : TBytes();
}

String THtTiffImage::GetStyle()
{
  return u"body {text-align: center;} .tiffimage {max-width: 95%; max-height: 95%; display: inline-block} ";
}

}  // namespace html
