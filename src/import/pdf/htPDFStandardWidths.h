#pragma once
// The widths of the standard Helvetica and Times fonts, for simple fonts that
// name one of them and give no Widths.
#include <cstdint>

#include "Common/xTypes.h"

namespace html {

// Codes the tables cover: kStandardFirstCode to 255, WinAnsiEncoding positions.
constexpr std::uint32_t kStandardFirstCode = 30;
constexpr std::uint32_t kStandardCodeCount = 256 - kStandardFirstCode;

// The widths (thousandths of the text size) of the standard font BaseFont
// names, from the font library's resource PDFIMPORTWIDTHS (written from the
// URW fonts' metrics by cmake/pdf_standard_widths.py); nil for any other name,
// or when the resource is not registered. Codes without a glyph of their own
// (127, 129, 141, 143, 144, 157, 160 and 173) have width 0.
const std::int16_t* StandardFontWidths(qvx::StringView BaseFont);

}  // namespace html
