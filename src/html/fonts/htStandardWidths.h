#pragma once
// The widths of the standard Helvetica and Times fonts as the font library's
// resources hold them (written from the URW fonts' metrics by
// cmake/pdf_standard_widths.py): the PDF writer's rows and the importer's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/xTypes.h"

namespace html {

// A PDF font name and its widths (thousandths of the text size).
using TWidthTable = std::map<std::string, std::vector<std::int16_t>, std::less<>>;

// The rows of resource ResourceName, Count widths each: a line is a name and
// widths separated by blanks; a short line leaves its last widths 0. Empty
// when the resource is not registered.
TWidthTable ReadWidthTable(qvx::StringView ResourceName, std::size_t Count);

}  // namespace html
