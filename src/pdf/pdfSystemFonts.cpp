#include "pdf/pdfSystemFonts.h"

#include <algorithm>

#include "html/fonts/htFontLookup.h"

namespace pdf {

void TPdfSystemFonts::AddDocumentFont(const String& family, std::shared_ptr<const TBytes> bytes)
{
  if (bytes && !bytes->empty()) FDocumentFonts[family] = std::move(bytes);
}

std::vector<String> TPdfSystemFonts::FamilyNames() const
{
  std::vector<String> names = html::SystemFontFamilies();
  for (const auto& [family, bytes] : FDocumentFonts) names.push_back(family);
  for (const String& windowsName : {String(u"Arial"), String(u"Times New Roman"), String(u"Courier New")})
    if (std::find(names.begin(), names.end(), windowsName) == names.end() &&
        html::LocateSystemFont(windowsName, false, false))
      names.push_back(windowsName);
  return names;
}

TPdfFontFile TPdfSystemFonts::FontFile(const String& family, bool bold, bool italic) const
{
  if (const auto found = FDocumentFonts.find(family); found != FDocumentFonts.end()) return {found->second, -1};
  const auto location = html::LocateSystemFont(family, bold, italic);
  if (!location) return {};
  return {ReadFontFileBytes(location->File), location->Index};
}

}  // namespace pdf
