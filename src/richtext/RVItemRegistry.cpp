// The registry of item kinds and the factory that makes an item by its style
// number (built-in kinds by number, registered ones from the registry).
#include <utility>
#include <vector>

#include "Common/xStartup.h"
#include "richtext/RVBulletItem.h"
#include "richtext/RVItem.h"
#include "richtext/RVPictureItem.h"

namespace richtext {

// ---------------------------------------------------------------- registry

namespace {

// Pairs of style number and factory, searched in order. One factory may stand under several
// numbers. Text items have a single factory of their own, used for style numbers from 0 up.
struct TRegistry {
  std::vector<std::pair<int, TRVItemClass>> Entries;
  TRVItemClass TextClass = &RVCreateItem<TRVTextItemInfo>;
};

// Written by the start-up lists, read-only once the registries are sealed.
TRegistry& Registry()
{
  // Built on the first call, so it is ready even for a registration that runs during static
  // initialization.
  static TRegistry registry;
  return registry;
}

}  // namespace

// Only numbers from -10 down can be registered; higher ones are refused. Repeating the same pair
// does nothing, but a second class for a taken number throws.
void RegisterItemTypeClass(int StyleNo, TRVItemClass ItemClass)
{
  qvx::AssertRegistryOpen("rich-text item kinds");
  static const String message = u"Can't register DUravUvar item type - this StyleNo is already registered";
  if (StyleNo >= -9) throw EVuzuDedeError(message);
  for (const auto& [no, cls] : Registry().Entries)
    if (no == StyleNo) {
      if (cls == ItemClass) return;
      throw EVuzuDedeError(message);
    }
  Registry().Entries.emplace_back(StyleNo, ItemClass);
}

// Removes the class under each number it was registered for, and does nothing if it is not there.
void UnregisterItemTypeClass(TRVItemClass ItemClass)
{
  qvx::AssertRegistryOpen("rich-text item kinds");
  auto& e = Registry().Entries;
  std::erase_if(e, [ItemClass](const auto& p) { return p.second == ItemClass; });
}

TRVItemClass TextItemClass() { return Registry().TextClass; }

// Affects text items created from now on; existing ones keep their class.
void SetTextItemClass(TRVItemClass ItemClass)
{
  qvx::AssertRegistryOpen("rich-text item kinds");
  Registry().TextClass = ItemClass;
}

// Returns a new item that the caller must take over, or null for a negative number that is neither
// built in nor registered, so the result has to be checked.
TCustomRVItemInfo* CreateItemByStyleNo(int StyleNo, TCustomRVData* RVData)
{
  TCustomRVItemInfo* item = nullptr;
  if (StyleNo >= 0) {
    item = TextItemClass()(RVData);
  } else {
    switch (StyleNo) {
      case rvsTab: item = new TRVTabItemInfo(RVData); break;
      case rvsListMarker: item = new TRVMarkerItemInfo(RVData); break;
      case rvsHotPicture: item = new TRVHotGraphicItemInfo(RVData); break;
      case rvsBullet: item = new TRVBulletItemInfo(RVData); break;
      case rvsComponent: item = new TRVControlItemInfo(RVData); break;
      case rvsHotspot: item = new TRVHotspotItemInfo(RVData); break;
      case rvsPicture: item = new TRVGraphicItemInfo(RVData); break;
      case rvsBreak: item = new TRVBreakItemInfo(RVData); break;
      default: {
        TRVItemClass cls = nullptr;
        for (const auto& [no, c] : Registry().Entries)
          if (no == StyleNo) { cls = c; break; }
        if (!cls) return nullptr;
        item = cls(RVData);
      }
    }
  }
  // Set here for each kind, because the factories receive only RVData: one text class serves all
  // numbers from 0 up, and a registered class may serve several.
  item->StyleNo = StyleNo;
  return item;
}

}  // namespace richtext
