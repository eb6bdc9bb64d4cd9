#pragma once
// Small writers the DrawingML shape, text, table and slide writers share.
#include <functional>

#include "html/xml/htXMLNode.h"

namespace html {

class TOODocument;

// At most two decimals, "0" before the point.
String Decimals2(double Value);
// The first element of that tag below Root (depth first, Root excluded);
// null when none. Iterative, so deep nesting costs no stack.
const THtXMLNode* FindDescendant(const THtXMLNode& Root, StringView Tag);
// A typeface as a CSS string for a style attribute: in "'", its quotes and
// backslashes escaped, markup characters as entities.
String QuoteTypeface(StringView Typeface);
// The src attribute value of the first img element of Html; empty when none.
String FirstImageSource(StringView Html);
// The relationship target after its first "/" ("../diagrams/d.xml" gives
// "diagrams/d.xml").
String AfterFirstSlash(StringView Target);

// A raster picture of an "a:blip" as HTML, the one writer of slides and Word
// shapes. Embedded pictures whose "a:clrChange" turns a colour fully
// transparent get that colour made transparent (Color answers the colour
// elements' containers); "a:alphaModFix" becomes opacity; an "a:srcRect"
// beside the blip gives a clip div holding the img moved and enlarged by the
// cropped shares. Width and Height in px, 0 when unknown (the picture then
// fills its box). The source is a data URL of Format ("data:image/" + Format)
// when the document embeds images, else Name under its image prefix, lazily.
using TBlipColorFunc = std::function<String(const THtXMLNode* ColorContainer)>;
String RasterPictureHTML(TOODocument& Document, const THtXMLNode& Blip, RawByteString Bytes, String Format,
                         StringView Name, int Width, int Height, const TBlipColorFunc& Color);

}  // namespace html
