#pragma once
// The window that shows one HTML document of the engine: it lays the document
// out for its viewport, paints the visible part through the document's canvas
// into a bitmap and blits it, scrolls, zooms, selects and copies, and passes
// the pointer to the engine's mouse input. It fetches nothing itself: every
// image and linked resource goes through its events, so its owner decides
// what may be served.
#include <QAbstractScrollArea>
#include <QTimer>
#include <functional>
#include <memory>

#include "Common/xTypes.h"
#include "html/layout/htElement.h"

namespace html {
class THtBitmapGP;
class THtCanvasClass;
class THtDocument;
}  // namespace html

namespace qvx {

class THtHostControl;

class THtPanel : public QAbstractScrollArea {
public:
  explicit THtPanel(QWidget* Parent = nullptr);
  ~THtPanel() override;

  // ---- content ----
  // A new document holding Html, then the extra style lines; laid out for
  // the viewport and shown from the top. When parsing raises, the exception
  // goes to the caller and the panel keeps its document.
  void LoadFromString(const String& Html);
  // Style lines parsed after the content of every document loaded from now
  // on, and of the one shown (it is loaded again).
  const String& Styles() const { return FStyles; }
  void SetStyles(const String& Value);
  // The canvas class the document draws with; setting another rebuilds the
  // document on it. The anti-aliased class (GPCanvasClass) at first.
  const html::THtCanvasClass& CanvasClass() const { return *FCanvasClass; }
  void SetCanvasClass(const html::THtCanvasClass& Value);
  // The document shown. LoadFromString and SetCanvasClass replace it, so
  // keep no element of it across those.
  html::THtDocument& Doc() { return *FDocument; }
  // Lays the document out again when it changed (classes, inner HTML) and
  // repaints it.
  void RepaintDocument();

  // The family of text that names no font of its own, for documents loaded
  // from now on and the one shown; a family the system lacks becomes the one
  // fontconfig puts in its place. The document's own default until set.
  void SetFontName(const String& Family);

  // A new document is laid out when it is first painted (or its layout is
  // needed), not when it is loaded: a pane that loads before it is shown or
  // sized lays each document out once, at its final size. A panel that sizes
  // itself by its content (DocumentLaidOut) keeps it off.
  bool DeferLayout = false;
  // How many times a document was laid out since the panel was made.
  int LayoutCount() const { return FLayoutCount; }

  // ---- view ----
  // Each direction's bar shows when the content overflows (true) or never.
  void SetScrollBars(bool Horizontal, bool Vertical);
  // The user may select text by dragging.
  bool SelectionEnabled() const { return FSelectionEnabled; }
  void SetSelectionEnabled(bool Value);
  // The scene scale in percent (100: one CSS pixel per device pixel); the
  // layout width and the scroll ranges follow it. At least 1.
  int Scale() const { return FScale; }
  void SetScale(int Percent);
  // Ctrl+wheel zooms by kWheelZoomStep per notch, never below kMinWheelZoom.
  bool UserScaling = false;
  static constexpr int kWheelZoomStep = 10, kMinWheelZoom = 20;

  // ---- selection and clipboard ----
  void SelectAll();
  // The selection, or the whole document when nothing is selected, as text
  // and HTML on the clipboard.
  void Copy();

  // ---- events (empty: not handled) ----
  // An image the document names: its bytes, empty when there is none.
  std::function<TBytes(const String& Source)> OnGetImage;
  // A linked resource (style sheet): its text, empty when there is none.
  std::function<String(const String& Url)> OnGetURL;
  // A left click on a link (the "a" element that has an "href").
  std::function<void(html::TElement* Link)> OnURLClick;
  // Any other click: the front-most element clicked, the button and the
  // keys held; a double-click carries ssDouble.
  std::function<void(html::TElement* Element, Qt::MouseButton Button, html::TShiftState Shift)> OnElementClick;
  // A button went down over the viewport (viewport pixels).
  std::function<void(Qt::MouseButton Button, html::TShiftState Shift, QPoint Pos)> OnMouseDown;
  // The wheel turned (after a Ctrl+wheel zoom).
  std::function<void(html::TShiftState Shift, int Delta, QPoint Pos)> OnMouseWheel;
  std::function<void()> OnDblClick;

protected:
  // After every layout, with the document's content size in device pixels.
  virtual void DocumentLaidOut(QSize ContentSize);
  // The content size in device pixels of the last layout.
  QSize ContentSize() const;
  // Lays the document out for Width x Height device pixels at the scale.
  void LayOut(int Width, int Height);

  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void scrollContentsBy(int DX, int DY) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  // While selection is on, the platform's Copy key (Ctrl+C) copies the
  // selection and its Select All key (Ctrl+A) selects the whole document.
  void keyPressEvent(QKeyEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  class TResolver;
  // A new document of the canvas class holding FHtml and FStyles.
  void Rebuild();
  // The scroll bars' ranges from the laid-out content.
  void UpdateScrollRanges();
  // The width of the vertical scroll bar when it shows only as needed and
  // does not show now; 0 otherwise.
  int VerticalBarToCome() const;
  // The document laid out for the viewport when it is not (or changed).
  void EnsureLaidOut();
  // Pointer input to the document; the clicks it reported become events.
  void Press(QMouseEvent* Event, html::TShiftState Extra);
  void RaiseClick(Qt::MouseButton Button, html::TShiftState Shift);
  // The animation timer runs while the panel shows and its document has
  // transitions or animated pictures running; a hidden document waits.
  void UpdateAnimationTimer();

  const html::THtCanvasClass* FCanvasClass;
  std::unique_ptr<THtHostControl> FHost;
  std::unique_ptr<html::THtDocument> FDocument;
  std::unique_ptr<html::THtBitmapGP> FBitmap;
  String FHtml, FStyles, FFontName;
  bool FSelectionEnabled = false;
  int FScale = 100;
  // The press was the second of a double-click: its release carries ssDouble.
  bool FDoublePress = false;
  // The first element the document reported clicked during a release.
  html::TElement* FClicked = nullptr;
  bool FLayingOut = false;
  int FLayoutCount = 0;
  QSize FLaidSize;  // what the document was last laid out for
  // Steps the documents' animations (html::AnimationThread) on the window thread.
  QTimer FAnimationTimer;
};

}  // namespace qvx
