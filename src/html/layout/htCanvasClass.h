#pragma once
// A canvas class: the maker of a document's drawing surface and the answers
// a document needs of that class before and beside its surface (flags, the
// shared font collection, a new private collection, whether it records).
// The class-level answers come from one prototype canvas of the class.
#include <functional>
#include <memory>
#include <mutex>

#include "html/canvas/htCanvas.h"

namespace html {

class THtCanvasClass {
public:
  using TFactory = std::function<std::unique_ptr<THtCanvas>()>;

  // ARecording marks the classes whose canvases record pages (print and PDF).
  explicit THtCanvasClass(TFactory AFactory, bool ARecording = false);
  THtCanvasClass(const THtCanvasClass&) = delete;
  THtCanvasClass& operator=(const THtCanvasClass&) = delete;

  std::unique_ptr<THtCanvas> CreateCanvas() const { return FFactory(); }
  THtCanvasFlags GetFlags() const { return FPrototype->GetFlags(); }
  THtFontCollection* SharedFontCollection() const { return FPrototype->SharedFontCollection(); }
  std::unique_ptr<THtFontCollection> CreateFontCollection() const { return FPrototype->CreateFontCollection(); }
  bool Recording() const { return FRecording; }

private:
  TFactory FFactory;
  std::unique_ptr<THtCanvas> FPrototype;
  bool FRecording;
};

// The class documents get when their creator names none; nil until the
// program (or a test) sets one.
const THtCanvasClass* DefaultCanvasClass();
void SetDefaultCanvasClass(const THtCanvasClass* AClass);

// Guards every use of a shared font collection: documents of several threads
// may share one.
std::mutex& SharedFontCollectionLock();

}  // namespace html
