#pragma once
// Small helpers the element painting and hit-testing units share.
#include "html/base/htGraphics.h"
#include "html/canvas/htCanvas.h"
#include "html/canvas/htDrawObjects.h"
#include "html/css/htCSSKeywords.h"

namespace html {

inline TRectF Moved(const TRectF& R, float DX, float DY)
{
  return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// Left and top edges inside, right and bottom edges outside.
inline bool Holds(const TRectF& R, TPointF P) { return R.Left <= P.X && P.X < R.Right && R.Top <= P.Y && P.Y < R.Bottom; }

// Hidden, scroll and auto overflow clip the content to the padding box.
inline bool ClipsOverflow(TElementOverflow O) { return O == eoHidden || O == eoScroll || O == eoAuto; }

// The clip of a box's content: its padding box, open on an axis whose
// overflow is visible.
inline TRectF OverflowClipRect(TRectF PaddingBox, TElementOverflow OX, TElementOverflow OY)
{
  constexpr float kOpen = 1000000;
  if (!ClipsOverflow(OX)) PaddingBox.Left = -kOpen, PaddingBox.Right = kOpen;
  if (!ClipsOverflow(OY)) PaddingBox.Top = -kOpen, PaddingBox.Bottom = kOpen;
  return PaddingBox;
}

class TElement;
// An out-of-flow box whose containing block does not clip escapes the clip
// of the boxes between it and that block (htNavigation).
bool EscapesClip(const TElement& E);
// The document point lies outside E's box in a direction E clips its
// overflow (htNavigation).
bool ClippedAway(const TElement& E, float X, float Y);

// Saves the surface state once and restores it when the scope ends, also
// when painting the content fails.
class TSavedState {
public:
  explicit TSavedState(THtCanvas& ASurface) : FSurface(ASurface) {}
  ~TSavedState()
  {
    if (FSaved) FSurface.RestoreState();
  }
  TSavedState(const TSavedState&) = delete;
  TSavedState& operator=(const TSavedState&) = delete;
  void Save()
  {
    if (!FSaved) FSurface.SaveState();
    FSaved = true;
  }

private:
  THtCanvas& FSurface;
  bool FSaved = false;
};

// Dotted, dashed and solid set the pen's style; the other line styles leave
// it as it is (one pen serves all sides of a box).
void ApplyLineStyle(THtPen& Pen, TLineStyle Style);

// Lays a running element out at the origin, as wide as the page's content
// (htDocumentPaint).
void LayOutRunning(TElement& E);
// The height a running element takes in the page's margin (htDocumentPaint).
float RunningHeight(const TElement& E);

}  // namespace html
