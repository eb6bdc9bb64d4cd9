#pragma once
// Small helpers the element painting units share.
#include "html/base/htGraphics.h"
#include "html/canvas/htDrawObjects.h"
#include "html/css/htCSSKeywords.h"

namespace html {

inline TRectF Moved(const TRectF& R, float DX, float DY)
{
  return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// Dotted, dashed and solid set the pen's style; the other line styles leave
// it as it is (one pen serves all sides of a box).
void ApplyLineStyle(THtPen& Pen, TLineStyle Style);

}  // namespace html
