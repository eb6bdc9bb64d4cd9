// Text of the screen canvas: runs shaped by the font's face and drawn as
// glyph runs, per-character spacing, strike-out and decoration lines.
#include <cmath>

#include "html/base/htNumUtils.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasShared.h"

namespace html {

using qvx::draw::ToQColor;

namespace {

// Control characters count as blank too, and so does an empty run.
bool IsBlank(StringView s)
{
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

// A negative length means up to the end of the string. firstChar counts from 1, hence the + 1: 5
// characters with firstChar 2 give 5 - 2 + 1 = 4. The result can be zero or less when firstChar
// lies past the end, so callers test or clamp it.
int RunLength(StringView s, int firstChar, int length)
{
  return length < 0 ? static_cast<int>(s.size()) - firstChar + 1 : length;
}

// Carriage returns measure and draw as spaces; italic Times fonts show
// straight double quotes as opening quotes.
String PrepareRun(StringView run, const THtFontDX& font)
{
  // Each replacement swaps one character for one, so the run keeps its size and character indices
  // still match the source text.
  String res(run);
  const bool curlQuotes = font.IsTimes && font.Style().Has(hfsItalic);
  for (char16_t& c : res)
    if (c == u'\r')
      c = u' ';
    else if (curlQuotes && c == u'"')
      c = u'\u201C';
  return res;
}

}  // namespace

float THtCanvasDX::MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float, int firstChar,
                                 int length)
{
  length = RunLength(s, firstChar, length);
  if (!IsDirectXSupported() || length <= 0) return 0;
  auto& own = OwnObject<THtFontDX>(font, u"font");
  const String run = PrepareRun(TextRun(s, firstChar, length), own);
  // Letter spacing counts once per character, the last included: 10 characters at 2 units add 20
  // to the shaped width.
  return own.Measure(run, style.RTL, style.EditorMode) + static_cast<float>(length) * style.LetterSpacing;
}

void THtCanvasDX::DrawRun(StringView text, float x, float baseline, const THtFontDX& font, const THtTextStyle& style,
                          const std::span<const float>* spacing, int firstChar)
{
  // In editor mode Shape gets this empty list instead of the font's own features.
  static const std::vector<TFontFeature> plain;
  const String run = PrepareRun(text, font);
  const qvx::draw::TShapedRun shaped =
      font.Face().Shape(run, font.Height(), {.RTL = style.RTL, .Features = style.EditorMode ? &plain : &font.Features()});
  // A copy, because the shaped run goes to the painter unchanged; extra spacing reaches the screen
  // only through the positions built below.
  std::vector<float> advances = shaped.Advances;
  // The spacing of each character (GlyphSpacing); letter spacing to every glyph.
  if (spacing) {
    // The loop reads one extra value per advance, so the result must hold at least as many values
    // as there are glyphs.
    const std::vector<float> extra = GlyphSpacing(shaped, run.size(), *spacing, firstChar);
    for (std::size_t i = 0; i < advances.size(); ++i) advances[i] += extra[i];
  }
  const float letterSpacing = spacing ? style.LetterSpacing : 0;
  std::vector<QPointF> positions;
  positions.reserve(shaped.Glyphs.size());
  float pen = x;
  for (std::size_t i = 0; i < shaped.Glyphs.size(); ++i) {
    // An offset moves its own glyph but not the pen. From x 5, with advances 10 and 12 and letter
    // spacing 1, the glyphs start at 5 and 16 and the pen ends at 29.
    positions.emplace_back(pen + shaped.Offsets[i].X, baseline + shaped.Offsets[i].Y);
    pen += advances[i] + letterSpacing;
  }
  const QColor color = ToQColor(WithOpacity(style.Color, style.Opacity));
  FPainter.DrawShapedRun(font.RawFonts(), shaped, shaped.Glyphs.size(), positions, color);
  if (font.Style().Has(hfsStrikeOut)) {
    const float left = SnapToPixel(x);
    // Centres the bar on the strike position above the baseline: baseline 20, Strike 5 and
    // StrikeHeight 2 give a top of 14.
    const float top = baseline - font.Strike - font.StrikeHeight / 2;
    FPainter.FillRect({left, top, left + shaped.Width, top + SnapLineWidth(font.StrikeHeight)}, QBrush(color));
  }
}

void THtCanvasDX::DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                             int length)
{
  // The null spacing makes DrawRun place glyphs by their shaped advances alone.
  DrawText(s, r, OwnObject<THtFontDX>(font, u"font"), style, firstChar, length, r.Left - 0.5f, nullptr);
}

void THtCanvasDX::DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                               std::span<const float> spacing, THtBrush*, THtPen*, int firstChar, int length)
{
  // The brush and pen arguments are ignored; colours come from the style. The span's address is
  // used only during this call.
  DrawText(s, r, OwnObject<THtFontDX>(font, u"font"), style, firstChar, length, r.Left, &spacing);
}

void THtCanvasDX::DrawText(StringView s, const TRectF& r, const THtFontDX& font, const THtTextStyle& style,
                           int firstChar, int length, float left, const std::span<const float>* spacing)
{
  length = RunLength(s, firstChar, length);
  if (!Painting() || length <= 0 || style.Opacity == 0) return;
  const StringView text = TextRun(s, firstChar, length);
  const float baseline = SnapToPixelCentre(r.Top + font.Ascent, true);
  // A blank run skips shaping and the strike-out, which DrawRun draws, but still gets the
  // underline below.
  if (!IsBlank(text)) DrawRun(text, SnapToPixelCentre(left, true), baseline, font, style, spacing, firstChar);
  // The line spans the whole rectangle, not the shaped width. Rounding and then adding a half puts
  // it midway between whole coordinates: 22.3 becomes 22, then 22.5.
  if (font.Style().Has(hfsUnderline))
    DrawDecorationLine(r.Left, r.Right, std::nearbyint(baseline + font.Underline) + 0.5f, style, font);
}

void THtCanvasDX::DrawDecorationLine(float x1, float x2, float y, const THtTextStyle& style, const THtFontDX& font)
{
  const auto width = static_cast<float>(font.UnderlineHeight);
  const std::uint32_t color = WithOpacity(style.DecorationColor, style.Opacity);
  if (style.DecorationStyle == tsWavy) {
    DrawWavyLine(x1, y, x2, y, GetPen(color, width));
    return;
  }
  QPen pen(ToQColor(color), width);
  pen.setCapStyle(Qt::FlatCap);
  if (style.DecorationStyle == tsDotted || style.DecorationStyle == tsDashed) {
    pen.setCapStyle(Qt::SquareCap);
    // Qt counts dashes in pen widths, and a square cap lengthens each dash by half a width at both
    // ends. Dotted therefore shows marks of 1 width with gaps of 1, and dashed marks of 3 with
    // gaps of 1: a 2-pixel pen gives dashes of 6 pixels and gaps of 2.
    pen.setDashPattern(style.DecorationStyle == tsDotted ? QList<qreal>{0, 2} : QList<qreal>{2, 2});
    pen.setDashOffset(0.5);
  }
  FPainter.DrawLine({x1, y}, {x2, y}, pen);
}

}  // namespace html

namespace html {

std::unique_ptr<THtTextObject> THtCanvasDX::CreateTextObject(StringView s, THtFont& font, const THtTextStyle& style,
                                                             const TRectF&, int firstChar, int length)
{
  auto& own = OwnObject<THtFontDX>(font, u"font");
  length = RunLength(s, firstChar, length);
  String text(TextRun(s, firstChar, length));
  // The same quote rule as in PrepareRun, but carriage returns stay in the text here.
  if (own.IsTimes && own.Style().Has(hfsItalic)) std::replace(text.begin(), text.end(), u'"', u'\u201C');
  static const std::vector<TFontFeature> plain;
  // The first match wins: editor mode shapes without features, then explicit font settings apply,
  // then the defaults.
  const std::vector<TFontFeature>& features = Scene.EditorMode                  ? plain
                                              : !own.FontFeatureSettings.empty() ? own.Features()
                                                                                 : qvx::draw::DefaultFontFeatures();
  auto res = std::make_unique<THtTextObjectDX>(*this, std::move(text), style, features);
  // The clamp keeps a negative length from becoming a huge size_t: 3 characters with firstChar 5
  // give -1, stored as 0. DrawTextObject compares this value with underline lengths.
  res->TextLength = static_cast<std::size_t>(std::max(length, 0));
  return res;
}

// Splits the glyphs into the longest stretches that share font, face and colour and draws each
// with one painter call. colorOf is asked twice about the first glyph of a stretch and must answer
// the same both times, otherwise start would not advance and the loop would not end.
void THtCanvasDX::DrawGlyphs(std::span<const TLaidGlyph> glyphs, float x, float baseline, float letterSpacing,
                             const std::function<std::uint32_t(const TLaidGlyph&)>& colorOf)
{
  std::vector<std::uint32_t> ids;
  std::vector<QPointF> positions;
  for (std::size_t start = 0; start < glyphs.size();) {
    const THtFontDX* font = glyphs[start].Font;
    const TFontFace* face = glyphs[start].Face;
    const std::uint32_t color = colorOf(glyphs[start]);
    ids.clear();
    positions.clear();
    std::size_t i = start;
    for (; i < glyphs.size() && glyphs[i].Font == font && glyphs[i].Face == face && colorOf(glyphs[i]) == color; ++i) {
      ids.push_back(glyphs[i].Glyph);
      // i indexes the whole span, not the stretch, so letter spacing keeps adding up across colour
      // or face changes: at spacing 2, glyph 3 is shifted by 6.
      positions.emplace_back(x + glyphs[i].X + glyphs[i].Offset.X + static_cast<float>(i) * letterSpacing,
                             baseline + glyphs[i].Offset.Y);
    }
    FPainter.DrawGlyphRun(font->RawFonts().Of(*face), ids, positions, ToQColor(color));
    start = i;
  }
}

void THtCanvasDX::DrawTextObject(THtTextObject& textObject, const TRectF& r, THtFont& font)
{
  auto& text = OwnObject<THtTextObjectDX>(textObject, u"text object");
  auto& own = OwnObject<THtFontDX>(font, u"font");
  const THtTextStyle& style = text.TextStyle;
  if (!Painting() || style.Opacity <= 0) return;
  const float baseline = SnapToPixel(r.Top + own.Ascent);
  // The last entry is not a glyph to draw: its X is the line width. It stays in the list while
  // RangeExtent measures underlines and is popped before any glyph is drawn.
  std::vector<TLaidGlyph> glyphs = text.Layout(own);
  const float lineWidth = glyphs.back().X;
  for (const THtUnderlineRec& u : text.Underlines) {
    const auto start = static_cast<std::size_t>(std::max(u.ustart - 1, 0));
    float left = SnapToPixelCentre(r.Left, true), width = r.Right - r.Left;
    // ustart counts from 1. An underline over the whole text fills the rectangle's width; any
    // other takes the extent of its characters. With TextLength 10, start 1 and length 10 is
    // whole, while start 3 and length 4 covers indices 2 to 5.
    if (start != 0 || static_cast<std::size_t>(u.ulength) != text.TextLength) {
      const auto [x, w] = THtTextObjectDX::RangeExtent(glyphs, start, static_cast<std::size_t>(u.ulength), lineWidth);
      left = r.Left + x;
      width = w;
    }
    DrawDecorationLine(left, left + width, SnapToPixelCentre(baseline + own.Underline + 0.5f, true), style, own);
  }
  glyphs.pop_back();
  const bool rotated = style.WritingMode != wmHorizontalTB;
  if (rotated) {
    // Paired with RestoreState at the end of the method; a return added in between would leave the
    // rotation in force for later drawing.
    SaveState();
    THtMatrixData m;
    if (style.WritingMode == wmSidewaysLR)
      m.Translate(r.Left - r.Right, own.Height());
    else
      m.Translate(0, -own.Height());
    m.Translate(-r.Left, -r.Top);
    m.Rotate(style.WritingMode == wmSidewaysLR ? -90.0f : 90.0f);
    m.Translate(r.Left, r.Top);
    MatrixTransform(m, true);
  }
  if (text.Ellipsis && lineWidth > r.Right - r.Left) {
    // Cut at a character so the line and the ellipsis fit the rectangle.
    const float ellipsis = own.Measure(u"\u2026", style.RTL, false);
    std::size_t keep = 0;
    // Counts the glyphs whose right edge still leaves room for the ellipsis. With glyphs at 0, 10,
    // 20 and 30, line width 40, ellipsis 9 and a rectangle 32 wide, 20 + 9 fits and 30 + 9 does
    // not, so two are kept and the mark starts at 20.
    while (keep < glyphs.size() && (keep + 1 < glyphs.size() ? glyphs[keep + 1].X : lineWidth) + ellipsis <= r.Right - r.Left)
      ++keep;
    // Must be read before the resize, which drops the glyph whose X marks the cut.
    const float end = keep < glyphs.size() ? glyphs[keep].X : lineWidth;
    glyphs.resize(keep);
    const qvx::draw::TShapedRun mark = own.Face().Shape(u"\u2026", own.Height(), {.Features = &own.Features()});
    for (std::size_t i = 0; i < mark.Glyphs.size(); ++i)
      glyphs.push_back({mark.Glyphs[i], end, mark.Offsets[i], text.Text.size(), &own, &qvx::draw::FaceOfGlyph(mark, i)});
  }
  const float x = SnapToPixelCentre(r.Left, true);
  if (text.Shadow) {
    const std::uint32_t shadow = WithOpacity(text.ShadowColor, style.Opacity);
    DrawGlyphs(glyphs, x + text.ShadowX, baseline + text.ShadowY, 0, [&](const TLaidGlyph&) { return shadow; });
  }
  const float letterSpacing = SameSingle(style.LetterSpacing, 0) ? 0 : style.LetterSpacing;
  DrawGlyphs(glyphs, x, baseline, letterSpacing, [&](const TLaidGlyph& g) {
    // A zero entry, or an index past the end of Colors, means the style's own colour.
    const bool coloured = g.Character < text.Colors.size() && text.Colors[g.Character] != 0;
    return WithOpacity(coloured ? text.Colors[g.Character] : style.Color, style.Opacity);
  });
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i].Character < text.Struck.size() && text.Struck[glyphs[i].Character]) {
      const float left = x + glyphs[i].X + static_cast<float>(i) * letterSpacing;
      // Each bar ends where the next glyph begins, letter spacing included, so bars of
      // neighbouring struck glyphs meet without a gap.
      const float right = i + 1 < glyphs.size() ? x + glyphs[i + 1].X + static_cast<float>(i + 1) * letterSpacing : x + lineWidth;
      const float top = baseline - own.Strike - own.StrikeHeight / 2;
      FPainter.FillRect({left, top, right, top + SnapLineWidth(own.StrikeHeight)},
                        QBrush(ToQColor(WithOpacity(style.Color, style.Opacity))));
    }
  if (rotated) RestoreState();
}

}  // namespace html
