#pragma once
// A canvas class: the maker of a document's drawing surface and the answers
// a document needs of that class before and beside its surface (flags, the
// shared font collection, a new private collection).
// The class-level answers come from one prototype canvas of the class.
#include <functional>
#include <memory>
#include <mutex>

#include "html/canvas/htCanvas.h"

namespace html {

class THtCanvasClass {
public:
  using TFactory = THtCanvasFactory;

  explicit THtCanvasClass(TFactory AFactory);
  THtCanvasClass(const THtCanvasClass&) = delete;
  THtCanvasClass& operator=(const THtCanvasClass&) = delete;

  std::unique_ptr<THtCanvas> CreateCanvas() const { return FFactory(); }
  THtCanvasFlags GetFlags() const { return FPrototype->GetFlags(); }
  // None when the class shares no collection.
  THtFontCollection* SharedFontCollection() const { return FPrototype->SharedFontCollection(); }
  std::unique_ptr<THtFontCollection> CreateFontCollection() const { return FPrototype->CreateFontCollection(); }

private:
  TFactory FFactory;
  std::unique_ptr<THtCanvas> FPrototype;
};

// The class documents get when their creator names none; nil until the
// program (or a test) sets one.
const THtCanvasClass* DefaultCanvasClass();
void SetDefaultCanvasClass(const THtCanvasClass* AClass);

// Guards every use of a shared font collection: documents of several threads
// may share one.
std::mutex& SharedFontCollectionLock();

}  // namespace html
