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

// Whether a font's ToUnicode map agrees with its encoding map for codes up to
// LastChar (0: 65,535): every encoding range starts at a code the ToUnicode
// map holds, and two codes the ToUnicode map gives one character (other than
// the blank, tilde and bullet) have one base and glyph name in the encoding.
bool MapsConsistent(const THtCMap& ToUnicode, const THtCMap& Encoding, std::uint32_t LastChar);

// Two maps with the same ranges' bases (nil counts as a map of its own).
bool SameCMapBases(const THtCMap* A, const THtCMap* B);

// A copy of a ToUnicode map in which a range whose character an earlier range
// already gave is moved to a private value of its own (Shift + its code, or
// Shift + its index for Type 1 fonts and above 65,519), so that every glyph
// keeps a character of its own.
THtCMap SeparateDuplicateGlyphs(const THtCMap& ToUnicode, bool Type1, std::int32_t Shift);

}  // namespace html
