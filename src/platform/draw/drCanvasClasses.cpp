#include "platform/draw/drCanvasClasses.h"

#include <memory>

#include "html/canvas/htCanvasClass.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasGP.h"

namespace html {

void RegisterScreenCanvasClass()
{
  if (DefaultCanvasClass()) return;
  if (THtCanvasDX::IsDirectXSupported()) {
    static const THtCanvasClass screen([] { return std::make_unique<THtCanvasDX>(); });
    SetDefaultCanvasClass(&screen);
  } else {
    static const THtCanvasClass antiAliased([] { return std::make_unique<THtCanvasGP>(); });
    SetDefaultCanvasClass(&antiAliased);
  }
}

}  // namespace html
