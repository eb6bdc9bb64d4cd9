/*
 * Holds the state and arithmetic of brushes, pens, fonts, images and pages. A gradient brush gets
 * its geometry from one of the two Create methods and its stops from SetGradientColors; the colour
 * at a point is then found by turning the point into an offset and blending the stops around it.
 * Clones start from NewBrush or NewPen and copy the state over. Fonts remember measured widths
 * under a lock, and copied images share their encoded bytes.
 */
#include "html/canvas/htDrawObjects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "html/base/htNumUtils.h"
#include "html/base/htTextUtils.h"

namespace html {

// Brings an angle into 0 up to but not including 360: 450 gives 90 and -90 gives 270. Infinities
// and NaN give 0, so callers can pick a quadrant without further checks.
float NormalizedAngle(float angle)
{
  if (!std::isfinite(angle)) return 0;
  float a = std::fmod(angle, 360.0f);
  if (a < 0) a += 360;
  // A tiny negative remainder plus 360 rounds to 360 itself.
  return a < 360 ? a : 0;
}

namespace {

double Radians(double degrees)
{
  return degrees * std::numbers::pi / 180;
}

}  // namespace

// --- THtBrush ---

void THtBrush::CreateGradient(const TRectF& r, float angle, const TRectF& fillRect)
{
  Kind = hbGradient;
  Angle = NormalizedAngle(angle);
  GradientRect = r;
  FillRect = fillRect;
  // Drops the matrix that an earlier radial gradient may have left.
  Matrix.Reset();
}

void THtBrush::CreateRadialGradient(float offsetX, float offsetY, float cx, float cy, float fx, float fy,
                                    float radius, const THtMatrixData& matrix)
{
  Kind = hbRadial;
  OffsetX = offsetX;
  OffsetY = offsetY;
  CX = cx;
  CY = cy;
  FX = fx;
  FY = fy;
  Radius = radius;
  Matrix = matrix;
}

// Positions and colours pair up by index and run in ascending order. The stops are padded to span
// 0 to 1 by repeating the end colours: red at 0.25 and blue at 0.75 become red, red, blue, blue at
// 0, 0.25, 0.75 and 1. Both arrays grow together, so the pairs stay matched.
void THtBrush::SetGradientColors(TSingleArray positions, TCardinalArray colors)
{
  GradientPositions = std::move(positions);
  GradientColors = std::move(colors);
  if (GradientPositions.empty() || GradientColors.empty()) return;
  if (!SameSingle(GradientPositions.back(), 1)) {
    GradientPositions.push_back(1);
    GradientColors.push_back(GradientColors.back());
  }
  if (!SameSingle(GradientPositions.front(), 0)) {
    GradientPositions.insert(GradientPositions.begin(), 0);
    GradientColors.insert(GradientColors.begin(), GradientColors.front());
  }
}

std::unique_ptr<THtBrush> THtBrush::Clone() const
{
  auto res = NewBrush(GetColor());
  if (Kind == hbGradient)
    res->CreateGradient(GradientRect, Angle, FillRect);
  else if (Kind == hbRadial)
    res->CreateRadialGradient(OffsetX, OffsetY, CX, CY, FX, FY, Radius, Matrix);
  // Set after the Create calls, which write a kind themselves, so that brushes of the remaining
  // kinds keep theirs too.
  res->Kind = Kind;
  res->Image = Image;
  // Stops that already span 0 to 1 pass through the padding unchanged.
  if (!GradientPositions.empty()) res->SetGradientColors(GradientPositions, GradientColors);
  return res;
}

std::uint32_t THtBrush::CalcGradientColor(float x, float y)
{
  const std::size_t n = std::min(GradientColors.size(), GradientPositions.size());
  // A blend needs two stops; one stop gives a plain colour and none the brush's own.
  if (n < 2) return GradientColors.empty() ? GetColor() : GradientColors.front();
  Angle = NormalizedAngle(Angle);
  return GradientColorAt(LinearGradientOffset(x, y));
}

// Measures how far along the gradient a point lies. It takes the distance from the corner of
// FillRect where the angle's quadrant starts, turns it so that the gradient runs along X, and
// divides by the width. At 90 degrees there is no turn: 50 to the right of Left in a width of 200
// gives 0.25.
float THtBrush::LinearGradientOffset(float x, float y) const
{
  const float angle = NormalizedAngle(Angle);
  TPointF d;
  if (angle <= 90)
    d = {x - FillRect.Left, FillRect.Bottom - y};
  else if (angle <= 180)
    d = {x - FillRect.Left, y - FillRect.Top};
  else if (angle <= 270)
    d = {FillRect.Right - x, y - FillRect.Top};
  else
    d = {FillRect.Right - x, FillRect.Bottom - y};
  THtMatrixData rotation;
  rotation.Rotate(angle <= 180 ? 90 - angle : angle - 90);
  const float width = std::fabs(FillRect.Right - FillRect.Left);
  // The turn can leave X negative, as at 270 degrees, where it is 180; only the distance counts. A
  // rectangle without width gives 0 instead of a division by zero.
  return width == 0 ? 0 : std::fabs(rotation.TransformPoint(d).X) / width;
}

std::uint32_t THtBrush::GradientColorAt(float t) const
{
  const std::size_t n = std::min(GradientColors.size(), GradientPositions.size());
  if (n < 2) return GradientColors.empty() ? GetColor() : GradientColors.front();
  if (t <= GradientPositions[0]) return GradientColors[0];
  // Finds the last stop at or before t. Of two stops at the same position the later one wins,
  // which makes a hard edge: with 0, 0.5, 0.5 and 1, t = 0.5 starts from the third.
  std::size_t i = 0;
  while (i + 1 < n && GradientPositions[i + 1] <= t) ++i;
  if (i + 1 == n) return GradientColors[n - 1];
  const float p0 = GradientPositions[i];
  const float p1 = GradientPositions[i + 1];
  // Stops that nearly coincide would make the division below blow up.
  if (SameSingle(p0, p1)) return GradientColors[i];
  const float f = (t - p0) / (p1 - p0);
  std::uint32_t res = 0;
  // Blends each of the four bytes by itself: from 200 to 100 at f = 0.25 gives 175.
  for (int shift = 0; shift < 32; shift += 8) {
    const int c0 = static_cast<int>(GradientColors[i] >> shift & 0xFF);
    const int c1 = static_cast<int>(GradientColors[i + 1] >> shift & 0xFF);
    const int c = std::clamp(c0 + static_cast<int>(std::nearbyint(static_cast<float>(c1 - c0) * f)), 0, 255);
    res |= static_cast<std::uint32_t>(c) << shift;
  }
  return res;
}

// Returns a line, not a box: Left and Top are its start, Right and Bottom its end, so Right may be
// less than Left. A 200 x 100 rectangle at the origin with angle 90 gives (0, 50) to (200, 50);
// with angle 0 it gives (100, 100) to (100, 0), bottom to top.
TRectF THtBrush::CalcGradientRect() const
{
  const double w = FillRect.Right - FillRect.Left;
  const double h = FillRect.Bottom - FillRect.Top;
  const double cx = FillRect.Left + w / 2;
  const double cy = FillRect.Top + h / 2;
  const double d = std::sqrt(w * w + h * h) / 2;
  // Brush angles count from upwards, while the cosine and sine below count from the right with Y
  // growing down: 0 becomes 270 and 90 becomes 0.
  const double a = NormalizedAngle(NormalizedAngle(Angle) + 270);
  double beta = std::atan2(h, w) * 180 / std::numbers::pi;
  if (beta < 0) beta += 360;
  // The angle between the gradient and the diagonal to the corner in its quadrant. Half the
  // diagonal times its cosine is how far the line reaches from the centre: for 200 x 100 at angle
  // 90, 111.8 * cos(26.57) = 100.
  double g;
  if (a <= 90)
    g = std::fabs(a - beta);
  else if (a <= 180)
    g = std::fabs(a - (180 - beta));
  else if (a <= 270)
    g = std::fabs(a - (beta + 180));
  else
    g = std::fabs(a - (360 - beta));
  const double r = std::fabs(std::cos(Radians(g))) * d;
  return {static_cast<float>(cx + r * std::cos(Radians(a + 180))), static_cast<float>(cy + r * std::sin(Radians(a + 180))),
          static_cast<float>(cx + r * std::cos(Radians(a))), static_cast<float>(cy + r * std::sin(Radians(a)))};
}

// --- THtPen ---

void THtPen::SetDashes(std::span<const float> dashes)
{
  // A zero width would make every dash infinite: such a pen keeps the lengths.
  const float width = GetWidth() > 0 ? GetWidth() : 1;
  // Dashes are kept in units of the pen's width: 6 and 2 on a pen of width 2 become 3 and 1. The
  // width in force now is used, so set it before the dashes.
  Dashes.assign(dashes.begin(), dashes.end());
  for (float& dash : Dashes) dash /= width;
}

std::unique_ptr<THtPen> THtPen::Clone() const
{
  auto res = NewPen(GetColor(), GetWidth());
  res->Assign(*this);
  return res;
}

void THtPen::Assign(const THtPen& source)
{
  SetColor(source.GetColor());
  SetWidth(source.GetWidth());
  SetLineJoin(source.GetLineJoin());
  SetLineCap(source.GetLineCap());
  SetStyle(source.GetStyle());
  SetDashOffset(source.GetDashOffset());
  Mode = source.Mode;
  // Copied directly because they are already in pen widths; SetDashes would divide them again.
  if (!source.Dashes.empty()) Dashes = source.Dashes;
}

// --- THtFont ---

THtFont::THtFont(String family, float height, THtFontStyles style, String realName)
    : RealName(std::move(realName)), FSize(height * 72 / 96), FHeight(height), FFamily(std::move(family)),
      FStyle(style)
{
}

namespace {

// Counts characters from 1: "hello" from 2 for 3 is "ell". A start below 1 counts as 1, one past
// the end gives an empty part, and so does a negative length.
StringView Part(StringView s, int firstChar, int length)
{
  const std::size_t start = std::min(s.size(), static_cast<std::size_t>(std::max(firstChar - 1, 0)));
  return s.substr(start, static_cast<std::size_t>(std::max(length, 0)));
}

}  // namespace

void THtFont::SetStyle(THtFontStyles style)
{
  // Only a change of bold or italic makes the remembered widths stale; other styles leave them in
  // place.
  if (style.Has(hfsBold) != FStyle.Has(hfsBold) || style.Has(hfsItalic) != FStyle.Has(hfsItalic)) {
    const std::lock_guard<std::mutex> guard(FWidthsLock);
    FWidths.clear();
  }
  FStyle = style;
}

// False means the run has not been measured yet and w is untouched; the caller measures it and
// hands the result to AddWidth.
bool THtFont::GetWidth(StringView s, int firstChar, int length, float& w) const
{
  const std::lock_guard<std::mutex> guard(FWidthsLock);
  const auto it = FWidths.find(Part(s, firstChar, length));
  if (it == FWidths.end()) return false;
  w = it->second;
  return true;
}

void THtFont::AddWidth(StringView s, float w)
{
  if (s.size() > kMaxCachedRun) return;
  const std::lock_guard<std::mutex> guard(FWidthsLock);
  // A full cache is emptied as a whole, which bounds its memory without tracking which entries are
  // old.
  if (FWidths.size() >= kMaxCachedWidths) FWidths.clear();
  FWidths.insert_or_assign(String(s), w);
}

void THtFont::AddWidth(StringView s, int firstChar, int length, float w)
{
  // The lock is left to the other overload: std::mutex is not recursive, and taking it here as
  // well would deadlock.
  AddWidth(Part(s, firstChar, length), w);
}

// --- THtImage ---

THtImage::THtImage(StringView s)
{
  if (!s.empty()) LoadFromString(s);
}

THtImage::THtImage(const TBytes& bytes)
{
  if (!bytes.empty()) LoadFromBytes(bytes);
}

void THtImage::LoadFromString(StringView s)
{
  LoadFromBytes(WideStrToBytes(s));
}

// Written out because LoadState has to be read and stored explicitly. A field added to the class
// must be added here too, or copies lose it.
THtImage& THtImage::operator=(const THtImage& other)
{
  Width = other.Width;
  Height = other.Height;
  ImageType = other.ImageType;
  LoadState = other.LoadState.load();
  Animated = other.Animated;
  AnimationTime = other.AnimationTime;
  Drawing = other.Drawing;
  Url = other.Url;
  FValid = other.FValid;
  // Copies the pointer, not the bytes; both images then share one constant block.
  FBytes = other.FBytes;
  return *this;
}

void THtImage::SetDrawing(std::shared_ptr<const IHtRecordedDrawing> drawing, int width, int height)
{
  Drawing = std::move(drawing);
  Width = width;
  Height = height;
  ImageType = itSVG;
  FValid = true;
}

const TBytes& THtImage::GetBytes() const
{
  // Gives an image without bytes something lasting to refer to.
  static const TBytes none;
  return FBytes ? *FBytes : none;
}

void THtImage::LoadFromBytes(const TBytes& bytes)
{
  // A new block replaces the old one instead of changing it, so images that share the former bytes
  // keep them.
  FBytes = std::make_shared<const TBytes>(bytes);
  // Data of an unknown kind leaves the type as it was.
  if (const THtImageType type = SniffImageType(bytes); type != itUnknown) ImageType = type;
}

THtImageType THtImage::SniffImageType(std::span<const std::uint8_t> b)
{
  // The longest signature below has five bytes, so after this check none of the comparisons can
  // read past the end.
  if (b.size() < 6) return itUnknown;
  const auto startsWith = [b](std::initializer_list<std::uint8_t> prefix) {
    return std::equal(prefix.begin(), prefix.end(), b.begin());
  };
  const auto startsWithNoCase = [b](std::string_view prefix) {
    // Only the data is lower-cased, so the prefix must be given in lower case.
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(b[i]) != prefix[i]) return false;
    return true;
  };
  if (startsWith({0xFF, 0xD8})) return itJPEG;
  if (startsWith({0x89, 0x50, 0x4E, 0x47, 0x0D})) return itPNG;
  if (startsWith({'G', 'I', 'F'})) return itGIF;
  if (startsWith({'B', 'M'})) return itBMP;
  if (startsWithNoCase("<svg") || startsWith({'<', '?', 'x', 'm', 'l'})) return itSVG;
  if (startsWith({0, 0, 1, 0})) return itICO;
  if (startsWith({'I', 'I'}) || startsWith({'M', 'M'})) return itTIFF;
  return itUnknown;
}

// --- THtImages ---

std::optional<THtImage*> THtImages::FindImage(const String& Key) const
{
  // Two kinds of absence: nullopt for a key never added, a null pointer for a key whose entry
  // holds no image.
  const auto found = FImages.find(Key);
  if (found == FImages.end()) return std::nullopt;
  return found->second.get();
}

THtImage* THtImages::Add(const String& Key, std::unique_ptr<THtImage> Image)
{
  std::unique_ptr<THtImage>& slot = FImages[Key];
  // Destroys the image formerly under the key, so pointers handed out for it are no longer valid.
  // The map owns the new one; the caller gets only a plain pointer.
  slot = std::move(Image);
  return slot.get();
}

bool THtImages::AnyLoading() const
{
  return std::any_of(FImages.begin(), FImages.end(),
                     [](const auto& entry) { return entry.second && entry.second->LoadState == ilsLoading; });
}

bool THtImages::AdvanceFrames(int elapsedMS)
{
  bool moved = false;
  // There is no early exit: each animated image has to receive the elapsed time, even after one
  // has moved. Images still loading are not touched.
  for (auto& [key, image] : FImages)
    if (image && image->LoadState != ilsLoading && image->Animated && image->AdvanceFrame(elapsedMS)) moved = true;
  return moved;
}

// --- THtPage ---

int MMToPixels(float mm, int dpi)
{
  // An inch is 25.4 mm: 210 mm at 96 dpi is 793.7, so 794 pixels.
  return static_cast<int>(std::nearbyint(static_cast<double>(dpi) * mm / 25.4));
}

// A square page counts as portrait, since landscape needs a width greater than the height.
THtPage::THtPage(float widthMM, float heightMM, int number, int dpi)
    : Number(number), WidthMM(widthMM), HeightMM(heightMM), WidthPx(MMToPixels(widthMM, dpi)),
      HeightPx(MMToPixels(heightMM, dpi)), DPI(dpi), Orientation(widthMM > heightMM ? coLandscape : coPortrait)
{
}

std::unique_ptr<THtImage> THtPage::AsImage(int, int) const
{
  // There is no picture to give at this level, so a caller must be ready for null.
  return nullptr;
}

TBytes THtPage::AsMetaFileBytes() const
{
  // Throws instead of returning empty bytes, which could pass for an empty metafile.
  throw EHtCanvasError(u"Metafile is not implemented for class " + ClassName());
}

}  // namespace html
