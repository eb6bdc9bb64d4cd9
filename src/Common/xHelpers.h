#pragma once
// Small text and rectangle helpers shared by the list and drawing code.
#include <functional>

#include "Common/xTypes.h"

namespace qvx {

// Decimal text left-padded with "0" to Width characters; a minus sign comes
// before the zeros ("-007" for -7 and width 4). A longer number stays whole.
String IntToStrZeroPad(long long value, int width);

// The same rectangle with Left <= Right and Top <= Bottom.
TRect NormalizeRect(const TRect& source);

// Width in pixels of a text as the caller's device would draw it.
using TTextMeasure = std::function<int(StringView)>;

// Text cut to fit MaxWidth pixels with "..." appended: the longest prefix whose
// width plus EllipsisWidth fits. A text is kept whole only when it fits together
// with the ellipsis. EllipsisWidth 0 means the measured width of "...".
String EllipsisText(const TTextMeasure& measure, StringView text, int maxWidth, int ellipsisWidth);

}  // namespace qvx
