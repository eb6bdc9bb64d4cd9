#pragma once
// The map from font charsets (the numbers RTF gives with \fcharset) to code
// pages, and the conversions of an RTF text to plain text or HTML. The
// conversions go through the RTF document reader once one is installed; until
// then plain text comes from our own RTF text extraction and there is no HTML.
#include <cstdint>
#include <span>

#include "Common/xTypes.h"

namespace qvx {

struct TCharsetRec {
  const char* Name;        // description, e.g. "Western Europe (Windows)"
  const char* URLSuffix;   // a country suffix such as ".jp", or empty
  int CodePage;
  int CharSet;             // the font charset number
  const char* MIMECharsetName;
  const char* CharsetName; // the name of the font charset constant
};

// The code page of text whose font charset names none (US ASCII).
constexpr int kDefaultCodePage = 20127;

// The rows of the map, in their fixed order.
std::span<const TCharsetRec> CharsetMap();

// Among the rows with that charset: the first whose name says "(windows)",
// else the smallest code page; no row gives kDefaultCodePage.
int FontCharsetToCodePage(int charset);

// The Windows ANSI code page of a locale identifier (LCID), by its primary
// language (and, for the languages written in two scripts, its sub-language);
// unknown languages get Windows-1252.
int LocaleToAnsiCodePage(std::uint32_t lcid);

}  // namespace qvx
