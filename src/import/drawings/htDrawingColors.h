#pragma once
// DrawingML colour elements, their transforms and the gradient writers
// shared by every shape and slide: colours travel as CSS text ("#rrggbb",
// "#rrggbbaa" after an alpha, a colour name, or empty for none).
#include <functional>

#include "html/xml/htXMLNode.h"

namespace html {

// "#" and six hexadecimal digits.
bool IsHexColor(StringView Color);

// The colour text of one DrawingML colour element ("a:srgbClr",
// "a:schemeClr", "a:prstClr", "a:sysClr"), scheme names answered by Scheme
// ("phClr" by Placeholder), then its transforms applied (ApplyColorTransforms
// of import/base/htOfficeColors.h). Colour values that are no colour (bad hex
// digits, unknown names) give empty text.
using TSchemeColorFunc = std::function<String(StringView Name)>;
String DrawingColorValue(const THtXMLNode& Color, StringView Placeholder, const TSchemeColorFunc& Scheme);
// The first colour element among Container's children; null when none.
const THtXMLNode* FirstColorElement(const THtXMLNode& Container);

// The CSS direction of a gradient fill in degrees: 90 without "a:lin ang".
int ReadGradientAngle(const THtXMLNode& Fill);

// A gradient fill as an SVG gradient element with the given id, or as a
// CSS gradient function; StopColor answers each "a:gs" stop's colour.
using TStopColorFunc = std::function<String(const THtXMLNode& Stop)>;
String GradientElementSVG(const THtXMLNode& Fill, std::int32_t Id, const TStopColorFunc& StopColor);
String GradientFunctionCSS(const THtXMLNode& Fill, const TStopColorFunc& StopColor);

}  // namespace html
