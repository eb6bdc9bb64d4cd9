#include "pdf/pdfSystemFonts.h"

#include <algorithm>

#include "html/fonts/htFontLookup.h"

namespace pdf {

std::vector<String> TPdfSystemFonts::FamilyNames() const
{
  std::vector<String> names = html::SystemFontFamilies();
  for (const String& windowsName : {String(u"Arial"), String(u"Times New Roman"), String(u"Courier New")})
    if (std::find(names.begin(), names.end(), windowsName) == names.end() &&
        html::LocateSystemFont(windowsName, false, false))
      names.push_back(windowsName);
  return names;
}

TPdfFontFile TPdfSystemFonts::FontFile(const String& family, bool bold, bool italic) const
{
  const auto location = html::LocateSystemFont(family, bold, italic);
  if (!location) return {};
  return {ReadFontFileBytes(location->File), location->Index};
}

}  // namespace pdf
