/*
 * Keeps colour, strike-out and font style for each character of a line and turns them into
 * positioned glyphs. The setters write 1-based ranges into the per-character arrays; Layout then
 * cuts the text into runs of equal style, shapes each with its font and advances one pen through
 * them all. RangeExtent measures ranges in that result. Glyphs point to fonts this object or the
 * caller owns, so a layout must not outlive either.
 */
#include "platform/draw/drTextObjectDX.h"

#include "platform/draw/drCanvasDX.h"

namespace html {

namespace {

// The characters of a 1-based range that lie in the text.
std::pair<std::size_t, std::size_t> Span(std::size_t size, int firstChar, int length)
{
  // Length counts from the clamped start and is cut at the end: in 5 characters, firstChar 4 and
  // length 10 give {3, 5}.
  const auto first = static_cast<std::size_t>(std::max(firstChar, 1) - 1);
  if (first >= size || length <= 0) return {first, first};
  return {first, std::min(size, first + static_cast<std::size_t>(length))};
}

}  // namespace

THtTextObjectDX::THtTextObjectDX(THtCanvasDX& owner, String text, const THtTextStyle& style,
                                 std::vector<TFontFeature> features)
    : Text(std::move(text)),
      TextStyle(style),
      Colors(Text.size(), 0),
      Struck(Text.size(), false),
      FOwner(owner),
      FFeatures(std::move(features)),
      FStyles(Text.size())
{
}

void THtTextObjectDX::SetColor(std::uint32_t color, int firstChar, int length)
{
  const auto [from, to] = Span(Text.size(), firstChar, length);
  std::fill(Colors.begin() + static_cast<std::ptrdiff_t>(from), Colors.begin() + static_cast<std::ptrdiff_t>(to), color);
}

void THtTextObjectDX::SetStyle(THtFontStyles style, int firstChar, int length, std::uint32_t underlineColor,
                               TCSSTextDecorationStyle underlineStyle)
{
  // The heaviest flag wins. Without one the weight is 400, not 0, so a plain range stays regular
  // even in a bold font.
  const int weight = style.Has(hfsBold) ? 700 : style.Has(hfsLight) ? 300 : style.Has(hfsUltraLight) ? 200 : 400;
  const TRunStyle run{weight, style.Has(hfsItalic), true};
  const auto [from, to] = Span(Text.size(), firstChar, length);
  for (std::size_t i = from; i < to; ++i) {
    FStyles[i] = run;
    Struck[i] = style.Has(hfsStrikeOut);
  }
  if (!style.Has(hfsUnderline)) return;
  // An underline of length 4 from character 1 is continued by one starting at 5.
  if (!Underlines.empty() && Underlines.back().ustart + Underlines.back().ulength == firstChar &&
      Underlines.back().ucolor == underlineColor) {
    Underlines.back().ulength += length;
    return;
  }
  Underlines.push_back({firstChar, length, underlineColor, underlineStyle});
}

const THtFontDX& THtTextObjectDX::FontFor(const THtFontDX& font, const TRunStyle& style)
{
  const int fontWeight = font.Style().Has(hfsBold) ? 700 : 400;
  const int weight = style.Weight ? style.Weight : fontWeight;
  const bool italic = style.HasItalic ? style.Italic : font.Style().Has(hfsItalic);
  if (weight == fontWeight && italic == font.Style().Has(hfsItalic)) return font;
  std::unique_ptr<THtFont>& made = FFonts[{weight, italic}];
  if (!made) {
    THtFontStyles bits;
    if (weight >= 600) bits.Include(hfsBold);
    if (weight == 300) bits.Include(hfsLight);
    if (weight == 200) bits.Include(hfsUltraLight);
    if (italic) bits.Include(hfsItalic);
    made = FOwner.CreateFont(font.Family(), font.Height(), bits);
  }
  // The cast is unchecked: the owner's CreateFont must return a THtFontDX.
  return static_cast<const THtFontDX&>(*made);
}

std::vector<TLaidGlyph> THtTextObjectDX::Layout(const THtFontDX& font)
{
  std::vector<TLaidGlyph> glyphs;
  float pen = 0;
  for (std::size_t start = 0; start < Text.size();) {
    std::size_t end = start + 1;
    while (end < Text.size() && FStyles[end] == FStyles[start]) ++end;
    const THtFontDX& face = FontFor(font, FStyles[start]);
    const qvx::draw::TShapedRun run = face.Face().Shape(StringView(Text).substr(start, end - start), face.Height(),
                                                        {.RTL = TextStyle.RTL, .Features = &FFeatures});
    for (std::size_t i = 0; i < run.Glyphs.size(); ++i) {
      // Clusters count from the start of the run: cluster 2 in a run starting at 6 is character 8.
      glyphs.push_back({run.Glyphs[i], pen, run.Offsets[i], start + run.Clusters[i], &face,
                        &qvx::draw::FaceOfGlyph(run, i)});
      pen += run.Advances[i];
    }
    start = end;
  }
  // Its X is the width of the whole line, and it gives the last real glyph a right edge in
  // RangeExtent.
  glyphs.push_back({0, pen, {}, Text.size(), nullptr});  // the end of the line
  return glyphs;
}

std::pair<float, float> THtTextObjectDX::RangeExtent(const std::vector<TLaidGlyph>& glyphs, std::size_t first,
                                                     std::size_t count, float lineWidth)
{
  // The inverted start values make a range without glyphs come out as {0, 0}. With pens at 0, 7,
  // 12 and the end at 20, character 1 gives {7, 5}.
  float left = lineWidth, right = 0;
  for (std::size_t i = 0; i + 1 < glyphs.size(); ++i)
    if (glyphs[i].Character >= first && glyphs[i].Character < first + count) {
      left = std::min(left, glyphs[i].X);
      right = std::max(right, glyphs[i + 1].X);
    }
  return left < right ? std::pair{left, right - left} : std::pair{0.0f, 0.0f};
}

}  // namespace html
