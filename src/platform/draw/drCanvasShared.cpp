/*
 * Prepares what the canvases hand to the raster layer and limits it to what exists. TextRun cuts a
 * 1-based run out of a string, MeasuredRun builds on it, and GlyphSpacing maps per-character
 * spacing onto shaped glyphs. The rectangle helpers intersect areas with the view, the painter's
 * clip or the surface. ScrollSceneBitmap and BlurBitmapRect change pixels in place. The one state
 * kept between calls is the answer table in SystemGivesFamily, guarded by its own mutex.
 */
#include "platform/draw/drCanvasShared.h"

#include "html/fonts/htFontLookup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Common/xUnicode.h"
#include "html/fonts/htBitmapData.h"

namespace html {

std::uint32_t WithOpacity(std::uint32_t color, float opacity)
{
  // Rounded to nearest: 0x80FF0000 at opacity 0.5 has alpha 128 * 0.5 = 64 and becomes 0x40FF0000.
  const auto alpha = static_cast<std::uint32_t>(std::lround((color >> 24) * std::clamp(opacity, 0.0f, 1.0f)));
  return (alpha << 24) | (color & 0xFFFFFF);
}

String MeasuredRun(StringView s, int firstChar, int length)
{
  String run(TextRun(s, firstChar, length));
  for (char16_t& c : run)
    if (c == 0xA0 || c == u'\r' || c == u'\n') c = u' ';
  return run;
}

std::vector<float> GlyphSpacing(const qvx::draw::TShapedRun& run, std::size_t characters,
                                std::span<const float> spacing, int firstChar)
{
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<float> extra(run.Glyphs.size(), 0);
  std::vector<std::size_t> lastGlyph(characters, kNone);
  // Later glyphs overwrite earlier ones: clusters {0, 0, 2} over three characters give lastGlyph
  // {1, none, 2}, so with firstChar 1 glyph 1 takes spacing[1] + spacing[2] and glyph 2 takes
  // spacing[3].
  for (std::size_t i = 0; i < run.Clusters.size() && i < extra.size(); ++i)
    if (run.Clusters[i] < characters) lastGlyph[run.Clusters[i]] = i;
  const std::size_t first = static_cast<std::size_t>(std::max(firstChar, 1));
  // A character without a glyph of its own belongs to the cluster before it.
  std::size_t glyph = kNone;
  for (std::size_t j = 0; j < characters && first + j < spacing.size(); ++j) {
    if (lastGlyph[j] != kNone) glyph = lastGlyph[j];
    if (glyph != kNone) extra[glyph] += spacing[first + j];
  }
  return extra;
}

bool CutToView(const THtCanvas& canvas, TRectF& area)
{
  const TRectF view = canvas.VisibleDocumentRect();
  area = {std::max(area.Left, view.Left), std::max(area.Top, view.Top), std::min(area.Right, view.Right),
          std::min(area.Bottom, view.Bottom)};
  return area.Left < area.Right && area.Top < area.Bottom;
}

TRect PainterClipRect(const TRect& scene, const qvx::draw::TRasterPainter& painter, QPoint offset)
{
  if (!painter.Active()) return scene;
  const QRect clip = painter.DeviceClipBounds().translated(-offset);
  // right() and bottom() name the last pixel inside, so 1 is added: a clip from 10 of width 5 ends
  // at 15.
  return {std::max(scene.Left, clip.left()), std::max(scene.Top, clip.top()), std::min(scene.Right, clip.right() + 1),
          std::min(scene.Bottom, clip.bottom() + 1)};
}

void AppendSystemFamilies(std::vector<String>& list)
{
  for (String& family : SystemFontFamilies())
    if (!family.starts_with(u'@')) list.push_back(std::move(family));
}

bool SystemGivesFamily(const String& family)
{
  static std::mutex lock;
  static std::unordered_map<String, bool> answers;
  const String key = qvx::AsciiLower(family);
  // Held through the lookup below, so no other thread can read the provisional false.
  const std::lock_guard guard(lock);
  const auto [at, added] = answers.try_emplace(key, false);
  if (added) at->second = LocateSystemFont(family, false, false).has_value();
  return at->second;
}

StringView TextRun(StringView s, int firstChar, int length)
{
  const auto first = static_cast<std::size_t>(std::max(firstChar, 1) - 1);
  // Checked before the subtraction, which would wrap around for a start past the end.
  if (first >= s.size()) return {};
  const std::size_t rest = s.size() - first;
  return s.substr(first, length < 0 ? rest : std::min(rest, static_cast<std::size_t>(length)));
}

void ScrollSceneBitmap(THtCanvasScene& scene)
{
  const int dx = -static_cast<int>(std::nearbyint(scene.ScrollX));
  const int dy = -static_cast<int>(std::nearbyint(scene.ScrollY));
  auto* bitmap = dynamic_cast<THtBitmapGP*>(scene.Bitmap);
  if ((dx == 0 && dy == 0) || !bitmap || !bitmap->Valid) return;
  QImage& image = bitmap->Image();
  const int width = image.width();
  const int height = image.height();
  const int stride = static_cast<int>(image.bytesPerLine());
  if (std::abs(dx) < width && std::abs(dy) < height) {
    // Rows move in the order that never overwrites a row still to be read.
    const int rows = height - std::abs(dy);
    const int bytes = 4 * (width - std::abs(dx));
    for (int i = 0; i < rows; ++i) {
      // With 100 rows and dy = 10, row 89 goes to 99 first; with dy = -10, row 10 goes to 0 first.
      const int row = dy > 0 ? rows - 1 - i : i;
      const int from = dy > 0 ? row : row - dy;
      const int to = dy > 0 ? row + dy : row;
      // For dy = 0 source and target overlap within one row, which memcpy does not allow.
      std::memmove(image.scanLine(to) + 4 * std::max(dx, 0), image.constScanLine(from) + 4 * std::max(-dx, 0),
                   static_cast<std::size_t>(bytes));
    }
  }
  scene.AddScrollUpdateRects(dx, dy, width, height, stride, nullptr, nullptr);
}

QRect BlurArea(const QRect& device, const TRect& clip, int reach, const QSize& surface)
{
  // Pixels up to reach outside the clip still bleed into it. The - 1 turns exclusive edges into
  // QRect's inclusive ones.
  const QRect around = QRect(QPoint(clip.Left, clip.Top), QPoint(clip.Right - 1, clip.Bottom - 1))
                           .adjusted(-reach, -reach, reach, reach);
  return device & around & QRect(QPoint(0, 0), surface);
}

void BlurBitmapRect(THtBitmapGP& bitmap, const TRect& r, int radius)
{
  QImage& image = bitmap.Image();
  const TRect clipped{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, image.width()),
                      std::min(r.Bottom, image.height())};
  if (clipped.Left >= clipped.Right || clipped.Top >= clipped.Bottom || radius <= 0) return;
  BoxBlur(image.bits(), image.width(), image.height(), radius, clipped, static_cast<int>(image.bytesPerLine()));
}

}  // namespace html
