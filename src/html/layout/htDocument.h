#pragma once
// One HTML document of the engine: the root of its element tree and at the
// same time its root element. It owns what belongs to the whole document: the
// drawing surface and its font collection, the merged author style sheet,
// the settings its callers set, and the events through which resources and
// notifications reach the host. Callers create it with a canvas class, load
// the content once (Parse), then lay it out and paint or page it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "html/canvas/htCanvas.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/layout/htCanvasClass.h"
#include "html/layout/htElement.h"

namespace html {

enum THtQuirksMode { qmAuto, qmDocType, qmQuirks };

class THtDocument : public TElement {
public:
  // ACanvasClass nil takes the default canvas class; without either the
  // document cannot exist. AThreaded gives the document a font collection of
  // its own; a document made off the window thread always gets one.
  THtDocument(const THtCanvasClass* ACanvasClass, bool AThreaded);
  ~THtDocument() override;

  // ---- settings ----
  const THtCanvasClass* CanvasClass = nullptr;
  int DPI = 96;
  int PrintDPI = 96;
  TCSSMedia Media = cmScreen;
  THtQuirksMode QuirksModeSelector = qmAuto;
  bool Active = true;
  bool NeedRecalc = true;
  THtmlEncoding Encoding = heUTF16;
  int Codepage = 0;
  float DefaultFontSize = 16;
  float ClientWidth = 0, ClientHeight = 0;  // the viewport

  std::unique_ptr<THtCanvas> Surface;
  THtFontCollection* FontCollection = nullptr;
  TCSSStyleSheet Styles;
  TElement* BodyElement = nullptr;
  bool Painting = false;
  bool Destroying = false;

  // ---- element classes and loading ----
  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  // Callable once per document.
  virtual void Parse(StringView HTML, THtmlEncoding AEncoding, int ACodePage);
  bool QuirksMode() override { return FQuirksMode; }

  // Attributes and embedded resources
  // Style application
  // Tree editing and style hooks
  // Text and line blocks
  // Flows and line layout

private:
  std::unique_ptr<THtFontCollection> FOwnFontCollection;
  bool FQuirksMode = true;
};

// Fills the process's element-class registry with the document's defaults
// when it is still empty.
void RegisterDefaultElementClasses();

}  // namespace html
