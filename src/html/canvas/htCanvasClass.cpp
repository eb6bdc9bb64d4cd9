#include "html/canvas/htCanvasClass.h"

#include <atomic>

namespace html {

namespace {

std::atomic<const THtCanvasClass*> gDefaultCanvasClass{nullptr};

}  // namespace

THtCanvasClass::THtCanvasClass(TFactory AFactory) : FFactory(std::move(AFactory)), FPrototype(FFactory())
{
}

const THtCanvasClass* DefaultCanvasClass()
{
  return gDefaultCanvasClass.load();
}

void SetDefaultCanvasClass(const THtCanvasClass* AClass)
{
  gDefaultCanvasClass.store(AClass);
}

std::mutex& SharedFontCollectionLock()
{
  static std::mutex lock;
  return lock;
}

}  // namespace html
