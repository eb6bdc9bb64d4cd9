/*
 * Turns CSS keywords into enumeration ordinals and back by searching each type's name table, so
 * table order fixes the values.
 */
#include "html/css/htCSSKeywords.h"

#include <algorithm>

#include "html/base/htNumUtils.h"

namespace html {

bool TryCSSKeyword(const TCSSEnumType& type, StringView prefix, StringView keyword, int& value)
{
  if (TryStrToEnumPrefixed(prefix, keyword, type.Names, value)) return true;
  for (const TCSSEnumAlias& alias : type.Aliases) {
    int unused;
    if (!TryStrToEnumPrefixed(prefix, keyword, std::span(&alias.Name, 1), unused)) continue;
    // This match is case-sensitive, so Target must be spelled exactly as in Names: "disk" with
    // "lst" matches lstDisk, whose target lstDisc gives 2.
    const auto target = std::ranges::find(type.Names, alias.Target);
    if (target == type.Names.end()) return false;
    value = static_cast<int>(target - type.Names.begin());
    return true;
  }
  return false;
}

StringView CSSEnumName(const TCSSEnumType& type, int value)
{
  // TDisplayStyle has 12 names, so 11 is its last valid ordinal and 12 gives an empty view.
  if (value < 0 || static_cast<std::size_t>(value) >= type.Names.size()) return {};
  return type.Names[static_cast<std::size_t>(value)];
}

}  // namespace html
