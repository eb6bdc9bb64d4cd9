#pragma once
// CMap streams (a font's ToUnicode map or an embedded encoding CMap) read into
// a character map: the code space sets the code length, bfchar and bfrange
// give Unicode text (ligatures and surrogate pairs included), cidchar and
// cidrange give CIDs.
#include "Common/xTypes.h"
#include "html/fonts/htCMap.h"

namespace html {

using qvx::RawByteString;

// Characters one bfchar or bfrange destination keeps.
inline constexpr std::size_t kMaxCMapLigature = 32;
// Codes of a bfrange whose destination is a ligature (each its own record).
inline constexpr std::uint32_t kMaxLigatureRange = 256;

// The map of a CMap stream's decoded bytes. Ranges ending below their start
// are skipped, and every range is clipped to the code space.
THtCMap ParsePDFCMap(const RawByteString& Bytes);

}  // namespace html
