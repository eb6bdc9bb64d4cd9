/*
 * Bounds metafile values before they enter the SVG text: numbers are held to finite ranges and
 * font names are escaped.
 */
#include "import/metafile/htEMFRecords.h"

#include <algorithm>
#include <cmath>

#include "html/base/htNumUtils.h"
#include "html/dom/htSerialize.h"
#include "import/base/htImportHelpers.h"

namespace html {

std::int32_t RoundClamped(double Value)
{
  if (!std::isfinite(Value)) return 0;
  // The clamp comes before the cast, because converting a double outside the 32-bit range is
  // undefined.
  return static_cast<std::int32_t>(std::nearbyint(std::clamp(Value, -2147483648.0, 2147483647.0)));
}

String MetaNum(double Value, int Digits)
{
  if (!std::isfinite(Value)) Value = 0;
  return FloatToStrDecimals(std::clamp(Value, -1e12, 1e12), Digits);
}

String MetaPathData(const String& Data)
{
  const std::size_t end = Data.find_last_not_of(u' ');
  return end == String::npos ? String() : Data.substr(0, end + 1);
}

String MetaFontFamily(StringView Family)
{
  // The CSS escape goes first, so the XML escape also covers what it wrote.
  return EscapeXMLChars(CSSEscape(Family));
}

}  // namespace html
