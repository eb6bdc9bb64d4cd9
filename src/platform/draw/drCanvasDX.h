#pragma once
// The screen canvas: the back-end every document painted on screen goes
// through. It paints a scene into a bitmap through the raster layer with its
// own rules: rectangles and paths are filled where they lie (anti-aliased,
// not moved onto pixels), straight lines and rectangle outlines snap to
// device pixels, ellipses are always smooth, copy mode is not supported,
// solid fills in a fully transparent colour are skipped, gradients mirror
// beyond their ends, and text is laid out with the shaper's own features
// unless the font names some.
#include <functional>
#include <memory>
#include <vector>

#include "html/canvas/htCanvas.h"
#include "platform/draw/drFontDX.h"
#include "platform/draw/drImageDX.h"
#include "platform/draw/drPathDX.h"
#include "platform/draw/drRasterCanvas.h"
#include "platform/draw/drTextObjectDX.h"

namespace html {

struct TDXBlurCache;

class THtCanvasDX : public THtRasterCanvasOf<THtCanvasDX, THtDXFontCollection, THtFontDX, THtPathDX, THtImageDX,
                                              THtBitmapDX> {
public:
  // RestoreState without a saved state does nothing.
  explicit THtCanvasDX(const THtDXFontCollection* fonts = nullptr);
  ~THtCanvasDX() override;

  // Whether this canvas can paint in this process (a Qt GUI application
  // exists and the raster layer paints); asked once, the answer kept. Every
  // part that chooses a canvas asks it first.
  static bool IsDirectXSupported();

  // THtMetaCanvasDX, measured by a canvas like this one with its fonts.
  THtCanvasFactory PrintCanvasClass() const override;
  THtCanvasFlags GetFlags() const override;
  void GetFonts(std::vector<String>& list) override;
  // The drawing calls, by this canvas's rules:
  // - MeasureString: the shaped advance plus the letter spacing of each
  //   character; carriage returns measure as spaces. 0 when the canvas cannot paint.
  // - DrawString: letter spacing is not applied (DrawStringEx applies it).
  // - DrawStringEx: each character's spacing widens its advance
  //   (GlyphSpacing); fill and stroke are not used.
  // - BeginScene: binds the scene's bitmap (the scene's Canvas or Bitmap, a
  //   THtBitmapGP or THtBitmapDX) at its viewport; nothing happens when the
  //   canvas cannot paint. Raises EHtCanvasError when the scene has no bitmap.
  // - IntersectClip: an empty rectangle hides everything until the matching
  //   RestoreState; a plain rectangle, or a path whose device bounds miss the
  //   scene's clip rectangle, clips by its bounds.
  // - SetClip: narrows the clip like IntersectClip.
  // - BlurRect: a Gaussian blur (standard deviation blurRadius, transparent
  //   beyond the edges) of what is drawn in R, drawn over it; only the clip
  //   and the kernel's reach beyond it are blurred.
  QVX_RASTER_CANVAS_DRAWING

  // One line of text with ranges styled later (THtTextObjectDX), shaped with
  // the default features unless the font names some.
  std::unique_ptr<THtTextObject> CreateTextObject(StringView s, THtFont& font, const THtTextStyle& style,
                                                  const TRectF& r, int firstChar, int length) override;
  // Underlines first, then the shadow, then the text; vertical writing modes
  // turn the line about the rectangle's corner.
  void DrawTextObject(THtTextObject& textObject, const TRectF& r, THtFont& font) override;

  void BeforeEndScene() override;
  void EndScene() override;
  // Mask layers pushed since the matching SaveState end.
  void RestoreState() override;
  // Masks all further drawing with the image's alpha, tiled from the current
  // origin, until the matching RestoreState.
  void IntersectClip(const THtImage& clipImage);
  void SetSmoothingMode(bool smooth) override;

  bool PointOnPath(float x, float y, const THtPath& path, float w) override;
  void RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY) override;
  void FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY) override;
  // Drawn through a bitmap of their own at the screen density.
  void DrawCheck(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled) override;
  void DrawRadio(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled) override;
  // Outer shadows whose corners share one radius; see drShadowDX.
  void DrawShadow(const THtPath* path, const THtShadowProps& props) override;
  // A colour with alpha 0 clears to its opaque form.
  void Clear(std::uint32_t color) override;

  // The pieces of the last shadow drawn (none before the first).
  const TDXBlurCache* BlurCache() const { return FBlurCache.get(); }

  // Identity or translation: v rounded (halves away from zero); scale: v
  // rounded in device pixels; rotation: v.
  float SnapToPixel(float v) const;
  // Only under a scale below 9: onto the nearest device pixel centre (or
  // edge without centre).
  float SnapToPixelCentre(float v, bool centre) const;
  // Whole device pixels, at least one; nearly 0 gives 0.
  float SnapLineWidth(float w) const;

protected:
  // A THtImageDX that is valid.
  bool HasPicture(const THtImage& image) const override;
  // DrawPicture: pictures are scaled down to their device size once per size
  // and kept (EnsureImageBitmap); at their own size their edges snap to
  // pixels. Drawing one turns smoothing off.
  // TilePicture: tiles at the image's own size from R's corner less the
  // origin, one pattern fill over what shows; without repetition one tile
  // width (or height) of R is filled.
  QVX_RASTER_CANVAS_PICTURES
  // A valid vector image's tiles, clipped to R.
  void TileDrawing(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,
                   bool repeatX, bool repeatY, float opacity, float radius) override;

private:
  QPen StrokeStyle(const THtPen& pen, float width) const;
  QBrush MakeBrush(THtBrush& brush);
  QBrush ImageBrush(const THtBrush& brush) const;
  // The control glyph drawn by the base into a transparent bitmap, then onto the canvas.
  void DrawControl(const TRect& bitmapRect, const TRectF& glyph, const TRectF& dest, bool radio, int dpi, bool checked,
                   bool active, bool hover, bool disabled);
  void DrawDecorationLine(float x1, float x2, float y, const THtTextStyle& style, const THtFontDX& font);
  // Spacing: the per-character spacing with the letter spacing applied; none: neither.
  void DrawText(StringView s, const TRectF& r, const THtFontDX& font, const THtTextStyle& style, int firstChar,
                int length, float left, const std::span<const float>* spacing);
  // Glyph runs grouped by font and colour; each glyph moved on by the letter spacing.
  void DrawGlyphs(std::span<const TLaidGlyph> glyphs, float x, float baseline, float letterSpacing,
                  const std::function<std::uint32_t(const TLaidGlyph&)>& colorOf);
  // Spacing: that of the string whose character firstChar (1-based) the text starts at.
  void DrawRun(StringView text, float x, float baseline, const THtFontDX& font, const THtTextStyle& style,
               const std::span<const float>* spacing, int firstChar);

  void DrawLargeShadow(const TRectF& s, const THtPath* path, const THtShadowProps& props);
  // Whole (and cached) when all of it can show, else only what shows.
  void DrawSmallShadow(const THtPath* path, const THtShadowProps& props);
  // The part of the shadow's bitmap of the size from the point (in the
  // pixels of the whole bitmap; a: the blur margin): the shape, blurred
  // (with the edge profile when whole), its own box cut out.
  QImage RenderSmallShadow(const THtPath* path, const THtShadowProps& props, int a, QPointF from, QSize size,
                           bool whole);

  std::vector<int> FMaskDepths;  // the saved states at each mask layer's push
  bool FNeedRestoreState = false;
  bool FSmoothing = true;
  std::unique_ptr<TDXBlurCache> FBlurCache;  // the last shadow's pieces, kept across scenes
};

}  // namespace html
