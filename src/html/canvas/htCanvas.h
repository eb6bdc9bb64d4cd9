#pragma once
// The one drawing surface of the HTML engine. Back-ends (screen, SVG,
// recording) derive from THtCanvas and give the abstract operations (text
// measuring and drawing, path stroking and filling); the base owns what they
// share: the paint pass, the current matrix and its state stack, visibility
// tests, page bookkeeping, a reused pen and brush, the font-name test, text
// runs, shadows, image fills, control glyphs and the simple shapes as paths.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Common/xStreams.h"
#include "html/base/htGraphics.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htMeasure.h"
#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htFontCollection.h"
#include "html/base/htEnumSet.h"
#include "html/canvas/htMatrix.h"
#include "html/canvas/htPath.h"
#include "html/canvas/htShadow.h"
#include "html/canvas/htTextRuns.h"

namespace html {

// One paint pass.
struct THtCanvasScene {
  THtDrawTarget* Canvas = nullptr;  // the platform drawing target
  std::uint32_t Window = 0;
  TRect ViewPort;
  TRect ClipRect;
  std::vector<TRect> UpdateRects;  // empty: all of ClipRect
  float OffsetX = 0;
  float OffsetY = 0;
  float Scale = 1;
  float ScrollX = 0;
  float ScrollY = 0;
  THtCanvasBitmap* Bitmap = nullptr;
  bool EditorMode = false;
  THtMatrixData Transform;

  void Init(const TRect& viewPort, THtDrawTarget* canvas);
  // Adds R when it is not empty, overlaps the viewport and is not inside an
  // update rectangle already; ClipRect grows to hold it.
  void AddUpdateRect(const TRect& r);
  // Every update rectangle grows by the amounts, clamped to the viewport.
  void ExpandUpdateRects(int left, int top, int right, int bottom);
  // Prepares a scroll by (dx, dy) inside a 32-bit bitmap: advances the source
  // or destination row pointer (either may be null) and adds the uncovered
  // strips as update rectangles.
  void AddScrollUpdateRects(int dx, int dy, int width, int height, int stride, std::uint8_t** psrc,
                            std::uint8_t** pdest);
};

struct THtCanvasState {
  THtMatrixData M;
};

// How a run of text is drawn.
struct THtTextStyle {
  float WordSpacing = 0;
  float LetterSpacing = 0;
  float Opacity = 1;
  TCSSTextOverflow Overflow = toClip;
  bool Shadow = false;
  bool RTL = false;
  bool EditorMode = false;
  std::uint32_t Color = 0;
  std::uint32_t ShadowColor = 0;
  std::uint32_t DecorationColor = 0;
  TCSSTextDecorationStyle DecorationStyle = tsSolid;
  float ShadowX = 0;
  float ShadowY = 0;
  float ShadowBlur = 0;
  TCSSWritingMode WritingMode = wmHorizontalTB;
  String FontFeatures;

  void Reset() { *this = THtTextStyle(); }
  static THtTextStyle Default() { return {}; }
};

enum THtCanvasFlag {
  hcfNeedBuffer,
  hcfCacheTextWidth,
  hcfScaleCanvasDrawing,
  hcfSupportsTextLayouts,
  hcfSupportsSimpleLayouts,
  hcfFullRepaint,
  hcfSupportsImageRef,
  hcfHasVSync,
  hcfIntCoordinates
};
using THtCanvasFlags = TEnumSet<THtCanvasFlag>;

// A colour transform of images (RGBA + 1, 5 x 5).
using THtColorMatrix = std::array<std::array<float, 5>, 5>;

// Lower-cased names of the installed fonts of a back-end.
using THtFontNameSet = std::unordered_set<String>;

// A prepared text layout of back-ends that have one.
class THtTextObject {
public:
  virtual ~THtTextObject() = default;
  virtual void SetColor(std::uint32_t color, int firstChar, int length) = 0;
  virtual void SetStyle(THtFontStyles style, int firstChar, int length, std::uint32_t underlineColor,
                        TCSSTextDecorationStyle underlineStyle) = 0;
  virtual void SetAlignment(THAlign align) = 0;

  bool Ellipsis = false;
  bool Shadow = false;
  float ShadowX = 0;
  float ShadowY = 0;
  std::uint32_t ShadowColor = 0;
};

// What FillImage reads of an element's CSS background.
struct THtBackgroundFill {
  enum TSizeMode { bsAuto, bsSize, bsCover, bsContain };

  TBackgroundRepeat Repeat = brRepeat;
  TSizeMode Size = bsAuto;
  TMeasure SizeWidth;   // used when not auto
  TMeasure SizeHeight;
  TMeasure PositionX;   // mfLeft, mfRight, mfCenter or a length
  TMeasure PositionY;   // mfTop, mfBottom, mfCenter or a length
};

// Where a print job goes: the pages as one PDF document, with the number of
// copies the printer makes.
class IHtPrintSink {
public:
  virtual ~IHtPrintSink() = default;
  // Raises EHtCanvasError when the job cannot be handed over.
  virtual void PrintDocument(const String& title, const TBytes& pdf, int copies) = 0;
};

// What the print dialog chose: a range of page numbers (1-based; ToPage 0
// means the last page), the copies, and the printer's sink (none: the
// default printer).
struct THtPrintSettings {
  int FromPage = 1;
  int ToPage = 0;
  int Copies = 1;
  IHtPrintSink* Sink = nullptr;
};

// The generic CSS families (serif, monospace, ...) as installed family names;
// other names stay.
void DecodeGenericFontFamily(String& family);

class THtCanvas;
// Makes canvases of one class: a class reference.
using THtCanvasFactory = std::function<std::unique_ptr<THtCanvas>()>;

class THtCanvas {
public:
  THtCanvas() = default;
  virtual ~THtCanvas();
  THtCanvas(const THtCanvas&) = delete;
  THtCanvas& operator=(const THtCanvas&) = delete;

  // --- objects of the back-end's own classes ---
  virtual std::unique_ptr<THtBrush> CreateBrush(std::uint32_t color) const;
  virtual std::unique_ptr<THtPen> CreatePen(std::uint32_t color, float width) const;
  // The family's generic names decoded (DecodeFontFamily) into RealName.
  virtual std::unique_ptr<THtFont> CreateFont(const String& family, float height, THtFontStyles style) const;
  virtual std::unique_ptr<THtPath> CreatePath(bool forClip) const;
  virtual std::unique_ptr<THtPage> CreatePage(float widthMM, float heightMM, int number, int dpi) const;
  // An empty image of the back-end's class, for pictures loaded from bytes.
  virtual std::unique_ptr<THtImage> CreateImage() const;
  // A bitmap this back-end draws into; none when it has no bitmaps.
  virtual std::unique_ptr<THtCanvasBitmap> CreateBitmap(int width, int height) const;
  // A new canvas of the same back-end; none when it cannot make one.
  virtual std::unique_ptr<THtCanvas> CreateCanvas() const;
  virtual THtCanvasFlags GetFlags() const { return {hcfNeedBuffer, hcfCacheTextWidth, hcfScaleCanvasDrawing}; }
  // The back-end's process-wide font collection; none in the base.
  virtual THtFontCollection* SharedFontCollection() const { return nullptr; }
  // A new collection of this back-end's fonts for one document, not shared.
  virtual std::unique_ptr<THtFontCollection> CreateFontCollection() const;
  // The canvas class that records documents for printing and PDF output; the
  // base answers its own class (canvases made as CreateCanvas makes them).
  virtual THtCanvasFactory PrintCanvasClass() const;
  // The collection of the document this canvas draws for: its fonts (web
  // fonts too) are the ones the canvas makes and prints with. A collection of
  // another back-end's class is not taken; the base keeps none.
  virtual void UseFontCollection(THtFontCollection* fonts) { (void)fonts; }

  // --- fonts and text ---
  // The back-end's installed font names, lower-cased, shared by its canvases.
  virtual THtFontNameSet& AllFonts() = 0;
  virtual void GetFonts(std::vector<String>& list) { (void)list; }
  // The font or its family without a weight or width suffix is installed.
  virtual bool HasFont(const String& fontName);
  virtual void DecodeFontFamily(String& family) const;
  // Advance width of the characters firstChar .. firstChar + length - 1 (1-based).
  virtual float MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float scale, int firstChar,
                              int length) = 0;
  virtual void SplitString(StringView s, THtTextRuns& runs, const THtTextRunFactory& runClass = {});
  virtual void DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                          int length) = 0;
  virtual void DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                            std::span<const float> spacing, THtBrush* fill, THtPen* stroke, int firstChar,
                            int length);
  virtual std::unique_ptr<THtTextObject> CreateTextObject(StringView s, THtFont& font, const THtTextStyle& style,
                                                          const TRectF& r, int firstChar, int length);
  virtual void DrawTextObject(THtTextObject& textObject, const TRectF& r, THtFont& font);

  // --- scene and state ---
  // Copies the scene; the scroll correction widens the caller's update
  // rectangles too.
  virtual void BeginScene(THtCanvasScene& scene);
  virtual void BeforeEndScene() {}
  virtual void EndScene() {}
  virtual void SaveState();
  virtual void RestoreState();
  virtual void IntersectClip(const TRectF& r) { (void)r; }
  virtual void IntersectClip(const THtPath& clipPath) { (void)clipPath; }
  virtual void SetClip(const TRectF& r) { (void)r; }
  virtual void SetSmoothingMode(bool smooth) { (void)smooth; }
  // False: copy (the source replaces the destination).
  virtual void SetCompositingMode(bool modeOver) { (void)modeOver; }

  // --- shapes ---
  virtual void DrawPath(THtPen& pen, const THtPath& path) = 0;
  virtual void FillPath(THtBrush& brush, const THtPath& path) = 0;
  virtual bool PointInPath(float x, float y, const THtPath& path);
  virtual bool PointOnPath(float x, float y, const THtPath& path, float w);
  virtual void DrawLine(THtPen& pen, float x1, float y1, float x2, float y2);
  virtual void DrawArc(THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle);
  virtual void FillEllipse(THtBrush& brush, float x, float y, float w, float h);
  virtual void DrawEllipse(THtPen& pen, float x, float y, float w, float h);
  virtual void FillRectangle(THtBrush& brush, float x, float y, float w, float h);
  virtual void DrawRectangle(THtPen& pen, float x, float y, float w, float h);
  virtual void RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY);
  virtual void FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY);
  void FillRectangle(THtBrush& brush, const TRectF& r);
  void DrawRectangle(THtPen& pen, const TRectF& r);

  // --- control glyphs and image fills ---
  virtual void DrawCheck(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled);
  virtual void DrawRadio(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled);
  virtual void DrawButton(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled);
  virtual void DrawWavyLine(float x1, float y1, float x2, float y2, THtPen& pen);
  virtual void TileImage(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,
                         bool repeatX, bool repeatY, float opacity, float radius);
  // Lays a background image out in R by the CSS size, position and repeat.
  virtual void FillImage(const TRectF& r, const THtImage& image, float originDeltaX, float originDeltaY,
                         const THtBackgroundFill& background, float opacity, float radius);
  // The base draws vector images only.
  virtual void DrawImage(const THtImage& image, const TRectF& r, float opacity);
  virtual void DrawBitmap(THtCanvasBitmap& bitmap, const TRectF& destR, const TRect& srcR, float opacity)
  {
    (void)bitmap, (void)destR, (void)srcR, (void)opacity;
  }

  // --- links ---
  virtual void DrawLink(const TRectF& r, const String& href, bool isAnchor) { (void)r, (void)href, (void)isAnchor; }
  virtual void BeginLink(const String& href, const String& title) { (void)href, (void)title; }
  virtual void EndLink() {}

  // --- transforms ---
  virtual void ScaleTransform(float xScale, float yScale);
  virtual void TranslateTransform(float xOffset, float yOffset);
  virtual void RotateTransform(float angle);
  // With add, M acts first and then the current matrix; else M replaces it.
  virtual void MatrixTransform(const THtMatrixData& m, bool add);

  // --- shadows ---
  virtual void DrawShadow(const THtPath* path, const THtShadowProps& props);
  virtual void DrawTextShadow(StringView s, const TRectF& r, const THtTextStyle& style, THtFont& font, float hOffset,
                              float vOffset, float blur, std::uint32_t shadowColor);
  // Blurs colour and alpha inside R of the bitmap being drawn; the base does nothing.
  virtual void BlurRect(const TRectF& r, const THtPath* borderPath, float blurRadius)
  {
    (void)r, (void)borderPath, (void)blurRadius;
  }

  // --- reused pen and brush: valid until the next call ---
  virtual THtPen& GetPen(std::uint32_t color, float width);
  virtual THtBrush& GetBrush(std::uint32_t color);
  virtual void SetImageColorMatrix(const THtColorMatrix& cm);
  bool HasImageColorMatrix() const { return FImageColorMatrix != nullptr; }
  const THtColorMatrix* ImageColorMatrix() const { return FImageColorMatrix.get(); }

  // --- paging ---
  virtual void BeginPaging(float pageWidthMM, float pageHeightMM, int dpi, TCSSOrientation orientation);
  virtual void EndPaging() {}
  virtual void NewPage(TCSSOrientation orientation);
  virtual THtPage& GetPage(int index) { return *FPages[static_cast<std::size_t>(index)]; }
  int GetPageCount() const { return static_cast<int>(FPages.size()); }
  void SetPageWidthMM(float mm);
  void SetPageHeightMM(float mm);
  int PageWidthPixels() const { return FPageWidthPixels; }
  int PageHeightPixels() const { return FPageHeightPixels; }
  float PageWidthMM() const { return FPageWidthMM; }
  float PageHeightMM() const { return FPageHeightMM; }
  bool Paged() const { return FPaged; }
  int DPI = 96;

  // Creates (or truncates) the file and writes the pages through SavetoPDFStream;
  // a file that cannot be created raises EFCreateError.
  void SavetoPDF(const String& fileName);
  // Prints the pages (all once, to the default printer, without settings);
  // answers whether a job was printed. The base prints nothing.
  virtual bool Print(const THtPrintSettings* settings, const String& title)
  {
    (void)settings, (void)title;
    return false;
  }
  // Back-ends that write PDF give this; the base writes nothing.
  virtual void SavetoPDFStream(qvx::TStream& stream) { (void)stream; }

  // Fills the update rectangles (or the clip rectangle) with the colour, in copy mode.
  virtual void Clear(std::uint32_t color);
  // Rescales what the scene's bitmap shows into newRect instead of a repaint;
  // false (repaint) in a back-end that cannot.
  virtual bool FastScale(THtCanvasScene& scene, const TRectF& newRect)
  {
    (void)scene;
    (void)newRect;
    return false;
  }

  // --- matrix and visibility ---
  float CurrentScale() const { return FCurrentMatrix.XScale(); }
  const THtMatrixData& CurrentMatrix() const { return FCurrentMatrix; }
  int Scale(float x) const;
  // R (device pixels) strictly overlaps the clip rectangle and an update rectangle.
  bool CanvasRectInView(const TRect& r) const;
  bool DocumentRectInView(const TRectF& r) const;
  bool DocumentRectInViewPort(const TRectF& r) const;
  // The device rectangle drawing can reach: the scene's clip rectangle, and
  // a back-end's own clip where it knows a narrower one.
  virtual TRect DeviceClipRect() const { return Scene.ClipRect; }
  // That rectangle mapped back through the current matrix (the bounds of it
  // under a rotation): the part of the document that can show. Empty when
  // nothing shows or the matrix collapses the plane.
  TRectF VisibleDocumentRect() const;

  TCSSOrientation MultipageOrientation = coDefault;
  int VPages = 1;
  int HPages = 1;
  float ScreenScale = 1;
  float ScaleFactor = 1;  // device pixels per CSS pixel a document paints at
  bool Cached = false;
  bool NeedCacheUpdate = false;
  bool PrintAsBitmap = false;
  THtMatrixData InitialMatrix;
  THtMatrixData RootMatrix;  // scene space to device space
  THtCanvasScene Scene;

protected:
  // The pages themselves, for canvases that move pages between them.
  std::vector<std::unique_ptr<THtPage>>& Pages() { return FPages; }

  THtMatrixData FCurrentMatrix;

private:
  void FillShape(THtCanvas& target, THtBrush& brush, const THtPath* path, const TRectF& r, float radius);
  void DrawSmallShadow(const THtPath* path, const THtShadowProps& props, const TRectF& part, std::uint32_t fill);
  void DrawLargeShadow(const THtShadowProps& props, const TRectF& s, std::uint32_t fill);

  int FPageWidthPixels = 0;
  int FPageHeightPixels = 0;
  float FPageWidthMM = 0;
  float FPageHeightMM = 0;
  bool FPaged = false;
  std::vector<std::unique_ptr<THtPage>> FPages;
  std::unique_ptr<THtColorMatrix> FImageColorMatrix;
  std::vector<THtCanvasState> FStateStack;
  int FStateStackIndex = -1;
  std::unique_ptr<THtPen> FPen;
  std::unique_ptr<THtBrush> FSolidBrush;
  std::unique_ptr<THtShadowCache> FShadowCache;
};

}  // namespace html
