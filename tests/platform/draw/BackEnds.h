#pragma once
// The three back-end canvases and their recording canvases, for the tests
// that hold every back-end to the same rule.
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

}  // namespace html
