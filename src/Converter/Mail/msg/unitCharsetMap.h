#pragma once
// The map from font charsets (the numbers RTF gives with \fcharset) to code
// pages, and the conversions of an RTF text to plain text or HTML. The
// conversions go through the RTF document reader once one is installed; until
// then plain text comes from our own RTF text extraction and there is no HTML.
#include <cstdint>
#include <functional>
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

// An RTF document reader plugs in here. Each function takes the RTF as bytes
// and answers the document as plain text or as HTML.
struct TRtfDocumentConverter {
  std::function<String(std::string_view rtf)> ToText;
  std::function<String(std::string_view rtf)> ToHtml;
};
// Installed at start-up, before any reader runs; an empty function leaves that
// conversion to the built-in behaviour.
void SetRtfDocumentConverter(TRtfDocumentConverter converter);

// The RTF (one byte per code unit, as decoded from a message) as plain text.
String RtfToText(StringView rtf);
// The RTF as HTML; empty while no document reader is installed.
String RtfToHtml(StringView rtf);

}  // namespace qvx
