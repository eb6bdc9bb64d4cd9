#include "platform/draw/drCanvasClasses.h"

#include <memory>

#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasGDI.h"
#include "platform/draw/drCanvasGP.h"

namespace html {

const THtCanvasClass& GPCanvasClass()
{
  static const THtCanvasClass antiAliased([] { return std::make_unique<THtCanvasGP>(); });
  return antiAliased;
}

const THtCanvasClass& GDICanvasClass()
{
  static const THtCanvasClass plain([] { return std::make_unique<THtCanvasGDI>(); });
  return plain;
}

const THtCanvasClass& ScreenCanvasClass()
{
  static const THtCanvasClass screen([] { return std::make_unique<THtCanvasDX>(); });
  return screen;
}

void RegisterScreenCanvasClass()
{
  if (DefaultCanvasClass()) return;
  SetDefaultCanvasClass(THtCanvasDX::IsDirectXSupported() ? &ScreenCanvasClass() : &GPCanvasClass());
}

void InstallScreenCanvasProbe()
{
  SetScreenCanvasProbe(&THtCanvasDX::IsDirectXSupported);
}

}  // namespace html
