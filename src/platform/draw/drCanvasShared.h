#pragma once
// What the anti-aliased and the plain canvas share beyond the raster layer:
// reaching the back-end's own object behind an engine object, the run of a
// string a call names, and scrolling a scene bitmap at scene start.
#include <cstdint>
#include <vector>

#include "html/canvas/htCanvas.h"
#include "platform/draw/drFontFace.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/draw/drRaster.h"

namespace html {

// The back-end's object behind an engine object; raises EHtCanvasError when
// another back-end made it.
template <class T, class U>
T& OwnObject(U& object, const char16_t* what)
{
  auto* own = dynamic_cast<T*>(&object);
  if (!own) throw EHtCanvasError(String(u"The canvas cannot draw with this ") + what);
  return *own;
}

// The colour with its alpha scaled by the opacity (clamped to 0 … 1).
std::uint32_t WithOpacity(std::uint32_t color, float opacity);

// Characters firstChar .. firstChar + length - 1 (1-based; length -1: to the end).
StringView TextRun(StringView s, int firstChar, int length);
// That run as the GDI-style canvases measure it: no-break spaces and line
// breaks count as blanks.
String MeasuredRun(StringView s, int firstChar, int length);

// The width of that run (MeasuredRun) in the back-end's own font TFont, in its
// reading direction; 0 for an empty run. A long text repeats its words: a
// left-to-right run is shaped once and its width kept in the font's cache,
// under the characters as the text has them, so that a cached word costs no copy.
template <class TFont>
float MeasureOwnRun(StringView s, THtFont& font, const THtTextStyle& style, int firstChar, int length)
{
  const StringView part = TextRun(s, firstChar, length);
  if (part.empty()) return 0;
  float width = 0;
  if (!style.RTL && font.GetWidth(part, 1, static_cast<int>(part.size()), width)) return width;
  width = OwnObject<TFont>(font, u"font").Measure(MeasuredRun(s, firstChar, length), style.RTL, false);
  if (!style.RTL) font.AddWidth(part, width);
  return width;
}

// The extra advance of each glyph of a shaped run from the per-character
// spacing of DrawStringEx, one convention for every back-end: element 0 of
// the spacing is not used and element k + 1 belongs to character k of the
// string (0-based), so character j of a run that starts at firstChar
// (1-based) takes spacing[firstChar + j]. It widens the last glyph of the
// cluster holding the character, so marks stay over their base.
std::vector<float> GlyphSpacing(const qvx::draw::TShapedRun& run, std::size_t characters,
                                std::span<const float> spacing, int firstChar);

// Narrows area to the part of the document the canvas can show
// (VisibleDocumentRect); false when none of it shows.
bool CutToView(const THtCanvas& canvas, TRectF& area);

// The scene's clip rectangle narrowed by the painter's clip while it paints;
// offset: where the scene's pixel (0, 0) lies on the painter's surface.
TRect PainterClipRect(const TRect& scene, const qvx::draw::TRasterPainter& painter, QPoint offset);

// The installed families without the vertical ("@") forms, appended to list.
void AppendSystemFamilies(std::vector<String>& list);

// Whether the system gives a face for the family itself or through a
// metric-compatible alias of its font configuration (Arial as Liberation
// Sans); asked of fontconfig once per family and process.
bool SystemGivesFamily(const String& family);

// At scene start: a scene bitmap that holds a painted scene moves its pixels
// by the rounded scroll distance, and the uncovered strips join the scene's
// update rectangles.
void ScrollSceneBitmap(THtCanvasScene& scene);

// The device rectangle of a blur cut to what can show: the clip grown by the
// blur's reach (pixels), and the surface.
QRect BlurArea(const QRect& device, const TRect& clip, int reach, const QSize& surface);

// Blurs a device rectangle of the bitmap in place, clipped to the bitmap.
void BlurBitmapRect(THtBitmapGP& bitmap, const TRect& r, int radius);

}  // namespace html
