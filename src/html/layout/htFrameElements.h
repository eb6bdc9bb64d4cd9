#pragma once
// Frames and comments. Frames are not separate documents here: a frame is an
// empty block whose src becomes its text, a frameset keeps the track list of
// its rows or cols and lays its frames out as ordinary blocks.
#include <vector>

#include "html/layout/htElement.h"

namespace html {

class TFrameElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TFrameElement>; }
  // src becomes the text content, not an attribute.
  void ParseAttribute(StringView Param, StringView Value) override;
};

class TFrameSetElement : public TFrameElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TFrameSetElement>; }

  // The tracks of the rows or cols attribute parsed last; percentages of the
  // inner height for rows, of the inner width for cols.
  std::vector<TMeasure> Rows;
  // Each frame child's size along the tracks, in child order; nothing fills
  // it yet, so the frames lay out as blocks.
  std::vector<int> Sizes;
  bool IsRows = false;

  void ParseAttribute(StringView Param, StringView Value) override;
  void ParseTracks(StringView Text, bool ARows);
  // Frame's place among the frame children (nested framesets count); -1
  // when it is none of them.
  int FrameIndex(const TElement& Frame) const;
  // Its entry of Sizes; 0 when it has none.
  int FrameSize(const TElement& Frame) const;
  // The sum of the entries before it; 0 when it is no frame child.
  int FrameLeft(const TElement& Frame) const;
  // Frame takes W (cols) or H (rows) from the frame after it, so the two
  // keep their sum; nothing for the last frame or one without an entry.
  void UpdateSize(const TElement& Frame, int W, int H);
};

// A comment: never a box, whatever its style.
class THtCommentElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<THtCommentElement>; }
  THtCommentElement() { Style()->FDisplay = dsNone; }
  bool CalcStyle(TCSSStyleSheet& Styles) override;
};

}  // namespace html
