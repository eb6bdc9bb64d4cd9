#pragma once
// Types every unit of the rich-text model shares: text, colours, lengths and
// the model's one exception class.
#include <cstdint>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace richtext {

using qvx::String;
using qvx::StringView;
using qvx::TColor;
using TRVUnicodeString = qvx::String;
using TRVAnsiString = std::string;
using TRVRawByteString = std::string;
using TRVTag = qvx::String;
// A Windows code page number; 0 is the system's ANSI code page, 1 OEM, 2 Macintosh.
using TRVCodePage = int;
// A length in the style sheet's units.
using TRVStyleLength = std::int32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;

// The default text style of an item's paragraph style.
constexpr int RV_DEFAULT_STYLE_NO = 0x7FFFFFFF;

enum TRVStyleUnits { rvstuPixels, rvstuTwips, rvstuEMU };
enum TRVBiDiMode { rvbdUnspecified, rvbdLeftToRight, rvbdRightToLeft };
// Vertical alignment of a non-text item; the last two make it float at that side.
enum TRVVAlign { rvvaBaseline, rvvaMiddle, rvvaAbsTop, rvvaAbsBottom, rvvaAbsMiddle, rvvaLeft, rvvaRight };
// The format named to items and hooks when they write themselves.
enum TRVSaveFormat { rvsfText, rvsfHTML, rvsfRTF, rvsfRVF, rvsfDocX, rvsfMarkdown, rvsfXML };
// The format named to items while a reader loads them.
// The output encoding of an HTML page: the style sheet's code page with
// character references, or UTF-8.
enum TRVHTMLEncoding { rvhtmleANSI, rvhtmleUTF8 };
enum TRVLoadFormat { rvlfText, rvlfHTML, rvlfRTF, rvlfRVF, rvlfDocX, rvlfMarkdown, rvlfURL, rvlfOther };

// Misuse of the model (bad indexes, kinds registered twice...).
using qvx::Exception;
QVX_DECLARE_EXCEPTION(EVuzuDedeError, Exception);

}  // namespace richtext
