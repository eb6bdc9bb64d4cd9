#pragma once
// Resources embedded at build time (cmake/Resources.cmake), found by their
// upper-case names ("QUORVEXXML").
#include <optional>
#include <string_view>

#include "Common/xTypes.h"

namespace qvx {

// Later registration under the same name replaces the earlier one.
void RegisterResource(const String& name, std::string_view data);
// Names compare without ASCII case.
std::optional<std::string_view> FindResource(StringView name);

}  // namespace qvx
