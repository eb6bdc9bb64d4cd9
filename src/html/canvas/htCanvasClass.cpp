/*
 * Wraps a canvas factory in a class object that answers from one prototype canvas, and keeps the
 * process-wide default class, screen probe and font lock. A painting class builds its recording
 * class while it is constructed. It owns that recorder, which holds only a plain pointer back to
 * it for measuring.
 */
#include "html/canvas/htCanvasClass.h"

#include <atomic>

#include "html/canvas/htMetaCanvas.h"

namespace html {

namespace {

std::atomic<const THtCanvasClass*> gDefaultCanvasClass{nullptr};

struct TProbeSlot {
  std::mutex Lock;
  TScreenCanvasProbe Probe;
};

TProbeSlot& ProbeSlot()
{
  static TProbeSlot slot;
  return slot;
}

}  // namespace

THtCanvasClass::THtCanvasClass(TFactory AFactory) : FFactory(std::move(AFactory)), FPrototype(FFactory())
{
  QVX_ASSERT(FPrototype != nullptr, "A canvas class must make canvases");
  // Stopping here ends the chain: a recording class gets no print class of its own, so its
  // PrintCanvasClass answers itself.
  if (RecordsPages()) return;
  TFactory print = FPrototype->PrintCanvasClass();
  if (dynamic_cast<const THtMetaCanvas*>(print().get())) FPrintClass.reset(new THtCanvasClass(std::move(print), *this));
}

THtCanvasClass::THtCanvasClass(TFactory AFactory, const THtCanvasClass& AMeasuringClass)
    : FFactory(std::move(AFactory)), FPrototype(FFactory()), FMeasuringClass(&AMeasuringClass)
{
}

bool THtCanvasClass::RecordsPages() const
{
  return dynamic_cast<const THtMetaCanvas*>(FPrototype.get()) != nullptr;
}

const THtCanvasClass* DefaultCanvasClass()
{
  return gDefaultCanvasClass.load();
}

void SetDefaultCanvasClass(const THtCanvasClass* AClass)
{
  gDefaultCanvasClass.store(AClass);
}

void SetScreenCanvasProbe(TScreenCanvasProbe Probe)
{
  std::lock_guard lock(ProbeSlot().Lock);
  ProbeSlot().Probe = std::move(Probe);
}

bool ScreenCanvasSupported()
{
  TScreenCanvasProbe probe;
  {
    std::lock_guard lock(ProbeSlot().Lock);
    probe = ProbeSlot().Probe;
  }
  // Called on a copy, after the lock is released: a probe that itself calls SetScreenCanvasProbe
  // would otherwise deadlock.
  return probe && probe();
}

std::mutex& SharedFontCollectionLock()
{
  static std::mutex lock;
  return lock;
}

}  // namespace html
