#pragma once
// The DOCX importer's value conversions: measures (twips, eighths of a point,
// fiftieths of a percent) into CSS lengths, colour and border attributes into
// CSS values, relationship ids into package paths and picture bytes, and the
// picture of an embedded object. None keeps state; missing or malformed input
// gives 0 or an empty text.
#include <cstdint>

#include "Common/xTypes.h"
#include "import/base/htOOConversions.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

class TFastString;
class THtXMLNode;
class TOODocument;
class TOORelations;

// "10.5pt": whole points (halves to even) times 20; otherwise the text as an
// integer, 0 when it is none.
std::int32_t TwipsOf(StringView Text);
// TwipsOf / Divisor with at most one decimal; a negative value is 0 unless
// Negatives. Divisor 20: twips to points, 8: eighths of a point, 50: fiftieths
// of a percent, -20: negated points.
String FormatTwips(StringView Text, std::int32_t Divisor, bool Negatives = true);

// "…pt": points × 96 / 72; anything else twips / 15; both rounded, within
// ±1e9, 0 for text that is no number.
std::int32_t TwipsOrPointsToPixels(StringView Text);
// "…pt": points × 96 / 72; anything else the number itself (0 when none).
double LengthToPixels(StringView Text);
// A VML fraction: "…f" is the integer before it / 65,536, anything else the
// number itself; 0 when it is none.
double ArcSize(StringView Text);

// Fixed point with at most Digits decimals and a zero before the point.
String Decimals(double Value, int Digits);

// A colour attribute: "auto" is black, otherwise HexColorCSS.
String ColorAttrCSS(StringView Value);
// ColorAttrCSS of the node's "w:val".
String ColorValueCSS(const THtXMLNode& Node);
// A border side written with that style: the style, then " " and the colour
// of "w:color" (left out when it does not parse), then " " and "w:sz" in
// eighths of a point as points; "none" for a "w:val" of "nil" or "none".
String BorderSideCSS(const THtXMLNode& Side, StringView Style);
// One border side: "dashed", "dotted", else "solid" ("nil"/"none": "none"),
// then the colour (left out when it does not parse) and the width in points.
String DocumentBorderCSS(const THtXMLNode& Side);
// "w:top", "w:left"/"w:start", "w:bottom", "w:right"/"w:end" children as
// "border-<side>: …;" declarations, in child order.
String SideBordersCSS(const THtXMLNode& Borders);
// The same sides' "w:w" as "padding-<side>:<pt>pt;", negatives as 0.
String SidePaddingCSS(const THtXMLNode& Margins);
// "w:w" by "w:type": "pct" percent, "dxa" points, "nil" 0; a "w:w" that is a
// number followed by "pt" as written; anything else empty.
String WidthMeasureCSS(const THtXMLNode& Node);

// The package path of a relationship's target: "../x" is "x", "/media/x" is
// "media/x", anything else is under "word/". Ids are compared as they are;
// empty when none has the id.
String RelationshipPath(const TOORelations& Relations, StringView Id);
// The path names a metafile (".emf" or ".wmf", any case).
bool IsMetafilePath(StringView Path);
// The image subtype of a picture by its bytes' signature ("png", "jpeg",
// "gif", "bmp", "tiff", "webp"); else the path's extension in lower case.
String PictureFormat(const RawByteString& Bytes, StringView Path);
// The path of the id in the document's current relationships and, when the
// package has it and images are embedded (metafiles always, since they are
// drawn into the HTML), its bytes.
RawByteString ReadRelationshipImage(const TOODocument& Document, StringView Id, String& Path);
// The picture of relationship Id: a metafile drawn as HTML by the metafile
// renderer (NoImages and Target passed on) when it and the image service
// exist, else an img element with ImgStyle (a data URL when images are
// embedded, a lazy link under ImagePrefix otherwise).
void RelationshipPictureToHTML(const TOODocument& Document, StringView Id, StringView ImgStyle, bool NoImages,
                               StringView Target, TFastString& Out);
// The picture of a "w:object": its metafile drawn as HTML when the image
// service and the metafile renderer exist, else an img element (a data URL
// when images are embedded, a lazy link under ImagePrefix otherwise).
void ObjectImageToHTML(const TOODocument& Document, const THtXMLNode& Object, TFastString& Out);

}  // namespace html
