#pragma once
// A canvas class: the maker of a document's drawing surface and the answers
// a document needs of that class before and beside its surface (flags, the
// shared font collection, a new private collection, its recording class).
// The class-level answers come from one prototype canvas of the class.
#include <functional>
#include <memory>
#include <mutex>

#include "html/canvas/htCanvas.h"

namespace html {

class THtCanvasClass {
public:
  using TFactory = THtCanvasFactory;

  // The factory must make a canvas. When the canvas's PrintCanvasClass makes
  // recording canvases, this class makes their class too (PrintCanvasClass).
  explicit THtCanvasClass(TFactory AFactory);
  THtCanvasClass(const THtCanvasClass&) = delete;
  THtCanvasClass& operator=(const THtCanvasClass&) = delete;

  std::unique_ptr<THtCanvas> CreateCanvas() const { return FFactory(); }
  THtCanvasFlags GetFlags() const { return FPrototype->GetFlags(); }
  // None when the class shares no collection.
  THtFontCollection* SharedFontCollection() const { return FPrototype->SharedFontCollection(); }
  std::unique_ptr<THtFontCollection> CreateFontCollection() const { return FPrototype->CreateFontCollection(); }

  // The class documents are recorded on for printing and PDF output: the
  // recording class of a painting back-end, else this class itself.
  const THtCanvasClass& PrintCanvasClass() const { return FPrintClass ? *FPrintClass : *this; }
  // Whether the canvases of this class record pages instead of painting.
  bool RecordsPages() const;
  // The class whose canvases measure for this one: for the recording class
  // of a painting class, that painting class; else this class itself.
  const THtCanvasClass& MeasuringClass() const { return FMeasuringClass ? *FMeasuringClass : *this; }

private:
  THtCanvasClass(TFactory AFactory, const THtCanvasClass& AMeasuringClass);

  TFactory FFactory;
  std::unique_ptr<THtCanvas> FPrototype;
  std::unique_ptr<const THtCanvasClass> FPrintClass;
  const THtCanvasClass* FMeasuringClass = nullptr;
};

// The class documents get when their creator names none; nil until the
// program (or a test) sets one.
const THtCanvasClass* DefaultCanvasClass();
void SetDefaultCanvasClass(const THtCanvasClass* AClass);

// Whether the screen canvas can paint in this process, as its own support
// probe answers. The drawing layer installs the probe; without one (tests of
// the layers below it, headless tools) the answer is false.
using TScreenCanvasProbe = std::function<bool()>;
void SetScreenCanvasProbe(TScreenCanvasProbe Probe);
bool ScreenCanvasSupported();

// Guards every use of a shared font collection: documents of several threads
// may share one.
std::mutex& SharedFontCollectionLock();

}  // namespace html
