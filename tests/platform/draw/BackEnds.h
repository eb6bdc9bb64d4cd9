#pragma once
// The three back-end canvases and their recording canvases, for the tests
// that hold every back-end to the same rule.
#include <QImage>
#include <functional>
#include <memory>

#include "platform/draw/drMetaCanvas.h"

namespace html {

struct TBackEnd {
  const char* Name;
  std::function<std::shared_ptr<THtCanvas>()> MakeCanvas;
  std::function<std::unique_ptr<THtMetaCanvas>()> MakeRecorder;
};

inline const TBackEnd kBackEnds[] = {
    {"anti-aliased", [] { return std::make_shared<THtCanvasGP>(); },
     [] { return std::make_unique<THtMetaCanvasGP>(); }},
    {"plain", [] { return std::make_shared<THtCanvasGDI>(); }, [] { return std::make_unique<THtMetaCanvasGDI>(); }},
    {"screen", [] { return std::make_shared<THtCanvasDX>(); }, [] { return std::make_unique<THtMetaCanvasDX>(); }},
};

// The pixels of one Side x Side scene on white, painted by draw.
inline QImage Painted(THtCanvas& canvas, const std::function<void(THtCanvas&)>& draw, int Side = 40)
{
  THtBitmapGP bitmap(Side, Side);
  bitmap.Image().fill(Qt::white);
  THtCanvasScene scene;
  scene.Init({0, 0, Side, Side}, &bitmap);
  canvas.BeginScene(scene);
  draw(canvas);
  canvas.BeforeEndScene();
  canvas.EndScene();
  return bitmap.Image();
}

}  // namespace html
