#pragma once
// The widths of the standard Helvetica and Times fonts, for simple fonts that
// name one of them and give no Widths.
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

// Codes the tables cover: kStandardFirstCode to 255, WinAnsiEncoding positions.
constexpr std::uint32_t kStandardFirstCode = 32;
constexpr std::uint32_t kStandardCodeCount = 256 - kStandardFirstCode;

// The widths (thousandths of the text size) of the standard font BaseFont
// names; nil for any other name. Undefined codes have width 0.
const std::int16_t* StandardFontWidths(qvx::StringView BaseFont);

}  // namespace html
