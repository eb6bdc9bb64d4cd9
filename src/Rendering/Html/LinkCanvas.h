#pragma once
// The recording canvases of the rendering tasks: they report every link a
// page draws, so that a task can give its output working links.
#include <functional>

#include "Common/xTypes.h"
#include "platform/draw/drMetaCanvas.h"

namespace qvx {

// R is in page pixels.
using TDrawLinkEvent = std::function<void(html::THtCanvas& Sender, const html::TRectF& R, const String& Href)>;

// A recording canvas that raises OnDrawLink for each link after recording it;
// anchors (link targets) are recorded only.
template <class TMetaCanvas>
class TLinkReportingCanvas : public TMetaCanvas {
public:
  using TMetaCanvas::TMetaCanvas;

  void DrawLink(const html::TRectF& r, const String& href, bool isAnchor) override
  {
    TMetaCanvas::DrawLink(r, href, isAnchor);
    if (!isAnchor && OnDrawLink) OnDrawLink(*this, r, href);
  }

  TDrawLinkEvent OnDrawLink;
};

// Measured by the screen canvas.
class THtCanvasBLDX final : public TLinkReportingCanvas<html::THtMetaCanvasDX> {
public:
  using TLinkReportingCanvas::TLinkReportingCanvas;
};

// Measured by the plain canvas.
class THtCanvasBLGDI final : public TLinkReportingCanvas<html::THtMetaCanvasGDI> {
public:
  using TLinkReportingCanvas::TLinkReportingCanvas;
};

}  // namespace qvx
