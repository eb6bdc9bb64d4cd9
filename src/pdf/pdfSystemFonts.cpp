/*
 * Serves fonts from two places, those added by a document and the shared font cache, with the
 * document's own looked up first in FontFile and ResolveFamily.
 */
#include "pdf/pdfSystemFonts.h"

namespace pdf {

void TPdfSystemFonts::AddDocumentFont(const String& family, std::shared_ptr<const TFontBytes> bytes)
{
  // Null or empty bytes are ignored; a second font of the same family replaces the first.
  if (bytes && !bytes->empty()) FDocumentFonts[family] = std::move(bytes);
}

std::vector<String> TPdfSystemFonts::FamilyNames() const
{
  std::vector<String> names = TPdfFontCache::Shared().Families();
  for (const auto& [family, bytes] : FDocumentFonts) names.push_back(family);
  return names;
}

TPdfFontFile TPdfSystemFonts::FontFile(const String& family, bool bold, bool italic) const
{
  // Bold and italic play no part here: a family has one document font.
  if (const auto found = FDocumentFonts.find(family); found != FDocumentFonts.end()) return {found->second, -1};
  const auto location = TPdfFontCache::Shared().Locate(family, bold, italic);
  if (!location) return {};
  return {ReadFontFileBytes(location->File), location->Index, location->File, location->Family};
}

String TPdfSystemFonts::ResolveFamily(const String& name) const
{
  if (FDocumentFonts.contains(name)) return name;
  return TPdfFontCache::Shared().Resolve(name);
}

}  // namespace pdf
