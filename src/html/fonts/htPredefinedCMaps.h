#pragma once
// The predefined CMaps of PDF (Adobe's CJK maps, the Identity and UCS2 maps),
// packed at build time by cmake/predefined_cmaps.py from poppler-data into the
// resource PREDEFINEDCMAPS and decoded on first request. A map that names a
// parent (usecmap) is merged with it: its own ranges win where both map a code.
// The GB maps answer Unicode values through the Adobe-GB1 table (resource
// GB2312, packed by cmake/adobe_gb1.py), one record a code.
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Common/xException.h"
#include "html/fonts/htCMap.h"

namespace html {

using qvx::Exception;
QVX_DECLARE_EXCEPTION(EHtCMapError, Exception);

// Caps on the packed data: ranges per map, units of one replacement text, and
// how deep maps may build on parents (code-space ranges: kCMapMaxCodeSpaces).
constexpr std::size_t kCMapMaxRecords = std::size_t{1} << 20;
constexpr std::size_t kCMapMaxTextUnits = 64;
constexpr int kCMapMaxNesting = 4;
// CIDs of the Adobe-GB1 table at or above this are not read.
constexpr std::uint32_t kAdobeGB1MaxCID = 65536;

class TPredefinedCMaps {
public:
  // The packed form (see cmake/predefined_cmaps.py), which must outlive the
  // object; raises EHtCMapError when its index does not fit the bytes.
  explicit TPredefinedCMaps(std::string_view data);
  // The maps of the resource PREDEFINEDCMAPS (InitFontUnits registers it); none without it.
  static TPredefinedCMaps& Global();

  // The map of that name (any case), cached; null when there is none or its
  // data is damaged. CIDs keeps a GB map's CIDs (a PDF font's widths and
  // glyphs are by CID).
  std::shared_ptr<const THtCMap> Get(StringView name, bool CIDs = false);
  // Decodes the map afresh (a GB map into Unicode values unless CIDs); raises EHtCMapError for an unknown name, damaged
  // data, parents nested too deep or naming each other.
  THtCMap Load(StringView name, bool CIDs = false) const;
  // The names as packed.
  std::vector<String> Names() const;

private:
  THtCMap Load(const String& upperName, int depth) const;

  std::string_view FData;
  std::unordered_map<String, std::string_view> FBlocks;  // by upper-case name
  std::vector<String> FNames;
  std::shared_mutex FLock;
  std::unordered_map<String, std::shared_ptr<const THtCMap>> FCache;
};

// TPredefinedCMaps::Global().Get(name).
std::shared_ptr<const THtCMap> GetPredefinedCMap(StringView name);
// TPredefinedCMaps::Global().Get(name, true): codes to CIDs for every map.
std::shared_ptr<const THtCMap> GetPredefinedCIDMap(StringView name);

}  // namespace html
