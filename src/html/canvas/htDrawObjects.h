#pragma once
// The drawing objects a canvas hands to its back-ends: brushes (solid,
// gradients, images), pens, font requests with a width cache, encoded
// pictures, bitmaps a canvas draws into, pages of paged output and prepared
// text layouts. Each back-end subclasses them; the data and the
// platform-independent rules live here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "Common/xException.h"
#include "Common/xTypes.h"
#include "html/base/htGraphics.h"
#include "html/base/htEnumSet.h"
#include "html/base/htFontStyle.h"
#include "html/canvas/htMatrix.h"

namespace html {

using qvx::Exception;
using qvx::String;
using qvx::StringView;
using qvx::TBytes;
using TSingleArray = std::vector<float>;
using TCardinalArray = std::vector<std::uint32_t>;

class THtCanvas;

enum TCSSOrientation { coPortrait, coLandscape, coDefault };

enum THtBrushKind { hbSolid, hbGradient, hbRadial, hbImage };

class THtImage;

// The angle in degrees brought into [0, 360) in one step, whatever its size;
// one that is not finite gives 0.
float NormalizedAngle(float angle);

class THtBrush {
public:
  explicit THtBrush(std::uint32_t color) : FColor(color) {}
  virtual ~THtBrush() = default;

  virtual std::uint32_t GetColor() const { return FColor; }
  virtual void SetColor(std::uint32_t color) { FColor = color; }
  // Linear gradient along R laid out on fillRect; the stops come from SetGradientColors.
  virtual void CreateGradient(const TRectF& r, float angle, const TRectF& fillRect);
  virtual void CreateRadialGradient(float offsetX, float offsetY, float cx, float cy, float fx, float fy,
                                    float radius, const THtMatrixData& matrix);
  // Stops are completed so that they span 0 to 1, the ends repeating the outer colours.
  virtual void SetGradientColors(TSingleArray positions, TCardinalArray colors);
  virtual std::unique_ptr<THtBrush> Clone() const;

  // Colour of the linear gradient at a point.
  std::uint32_t CalcGradientColor(float x, float y);
  // Where a point lies along the linear gradient: 0 at its start, 1 at its end.
  float LinearGradientOffset(float x, float y) const;
  // The stops' colour at offset t: the outer colours beyond the ends.
  std::uint32_t GradientColorAt(float t) const;
  // The CSS gradient line through the centre of FillRect: start (Left, Top), end (Right, Bottom).
  TRectF CalcGradientRect() const;

  THtBrushKind Kind = hbSolid;
  float OffsetX = 0, OffsetY = 0, CX = 0, CY = 0, FX = 0, FY = 0, Radius = 0;
  THtMatrixData Matrix;
  float Angle = 0;  // degrees, kept in [0, 360)
  TRectF GradientRect;
  TRectF FillRect;
  TCardinalArray GradientColors;
  TSingleArray GradientPositions;
  const THtImage* Image = nullptr;  // not owned

protected:
  // A new brush of the concrete class, for Clone.
  virtual std::unique_ptr<THtBrush> NewBrush(std::uint32_t color) const { return std::make_unique<THtBrush>(color); }

private:
  std::uint32_t FColor;
};

enum THtPenStyle : int { hpsSolid, hpsDash, hpsDot, hpsDashDot, hpsDashDotDot, hpsClear };
enum THtLineJoin { ljMiter, ljBevel, ljRound };
enum THtLineCap { lcFlat, lcSquare, lcRound };
enum THtLineDrawMode { ldmCopy, ldmXOR };

class THtPen {
public:
  THtPen(std::uint32_t color, float width) : FColor(color), FWidth(width) {}
  virtual ~THtPen() = default;

  virtual std::uint32_t GetColor() const { return FColor; }
  virtual float GetWidth() const { return FWidth; }
  virtual bool GetAlignInset() const { return false; }
  virtual THtPenStyle GetStyle() const { return FPenStyle; }
  virtual THtLineJoin GetLineJoin() const { return FLineJoin; }
  virtual float GetDashOffset() const { return FDashOffset; }
  virtual THtLineCap GetLineCap() const { return FLineCap; }
  virtual void SetColor(std::uint32_t color) { FColor = color; }
  virtual void SetWidth(float width) { FWidth = width; }
  virtual void SetAlignInset(bool) {}
  virtual void SetStyle(THtPenStyle style) { FPenStyle = style; }
  virtual void SetLineJoin(THtLineJoin join) { FLineJoin = join; }
  virtual void SetDashOffset(float offset) { FDashOffset = offset; }
  virtual void SetLineCap(THtLineCap cap) { FLineCap = cap; }
  // Dash and gap lengths in document units, stored divided by the current
  // width; the caller's array is never changed. Set the width first.
  virtual void SetDashes(std::span<const float> dashes);
  virtual std::unique_ptr<THtPen> Clone() const;
  virtual void Assign(const THtPen& source);

  THtLineDrawMode Mode = ldmCopy;
  // Relative to the width: 1 is one pen width.
  TSingleArray Dashes;

protected:
  virtual std::unique_ptr<THtPen> NewPen(std::uint32_t color, float width) const
  {
    return std::make_unique<THtPen>(color, width);
  }

private:
  THtLineJoin FLineJoin = ljMiter;
  THtLineCap FLineCap = lcFlat;
  std::uint32_t FColor;
  float FWidth;
  THtPenStyle FPenStyle = hpsSolid;
  float FDashOffset = 0;
};

// A font request; measured widths are cached per exact string.
class THtFont {
public:
  // realName is the family after the canvas decoded generic names.
  THtFont(String family, float height, THtFontStyles style, String realName);
  virtual ~THtFont() = default;

  virtual void SetScale(float scale) { FScale = scale; }
  // A change of weight or slant forgets the cached widths.
  virtual void SetStyle(THtFontStyles style);
  // The cached width of the ALength characters from AFirstChar (1-based).
  // The cache holds runs of up to kMaxCachedRun characters and at most
  // kMaxCachedWidths of them (it starts over when full); it is locked, as
  // fonts of a shared collection serve documents on several threads.
  bool GetWidth(StringView s, int firstChar, int length, float& w) const;
  void AddWidth(StringView s, float w);
  void AddWidth(StringView s, int firstChar, int length, float w);
  static constexpr std::size_t kMaxCachedRun = 64;
  static constexpr std::size_t kMaxCachedWidths = 16384;

  const String& Family() const { return FFamily; }
  float Size() const { return FSize; }  // points
  float Height() const { return FHeight; }  // pixels
  float Scale() const { return FScale; }
  THtFontStyles Style() const { return FStyle; }

  String FontKey;
  String RealName;
  std::vector<String> FontFeatureSettings;
  float FixedCharWidth = 0, MinCharWidth = 0, SpaceWidth = 0;
  bool Custom = false;
  bool Fixed = false;
  float Ascent = 0, Descent = 0, LineHeight = 0, UnderlinePosition = 0, UnderlineThikness = 0,
        StrikeoutPosition = 0;

private:
  float FSize;
  float FHeight;
  String FFamily;
  float FScale = 1;
  THtFontStyles FStyle;
  // Looked up by a view of the run, without a copy.
  struct TRunHash {
    using is_transparent = void;
    std::size_t operator()(StringView s) const { return std::hash<StringView>{}(s); }
  };
  mutable std::mutex FWidthsLock;
  std::unordered_map<String, float, TRunHash, std::equal_to<>> FWidths;
};

// A recorded drawing that can be replayed on a canvas (the recording canvas
// provides it); vector images hold one.
class IHtRecordedDrawing {
public:
  virtual ~IHtRecordedDrawing() = default;
  virtual void Play(THtCanvas& canvas, float opacity) const = 0;
};

enum THtImageType { itUnknown = 0, itBMP = 2, itJPEG = 3, itPNG = 4, itGIF = 5, itSVG = 6, itICO = 7, itTIFF = 8 };

// Where an image's loading stands.
enum THtImageLoadState : std::uint8_t { ilsNone = 0, ilsLoading = 1, ilsLoaded = 2, ilsFailed = 3 };

// An encoded picture; decoding is the back-end's.
class THtImage {
public:
  THtImage() = default;
  explicit THtImage(StringView s);
  explicit THtImage(const TBytes& bytes);
  // The load state is copied as it stands.
  THtImage(const THtImage& other) { *this = other; }
  THtImage& operator=(const THtImage& other);
  virtual ~THtImage() = default;

  virtual bool Valid() const { return FValid; }
  // One byte per character (the low 8 bits), then LoadFromBytes.
  virtual void LoadFromString(StringView s);
  // Keeps the bytes and sniffs the type; back-ends decode after calling this.
  virtual void LoadFromBytes(const TBytes& bytes);
  virtual bool AdvanceFrame(int elapsedMS)
  {
    (void)elapsedMS;
    return false;
  }
  virtual void SelectFrame() {}
  const TBytes& GetBytes() const;
  // The bytes as one shared buffer: copies of the image and the records that
  // outlive it (Unify) hold the same buffer, so its address names the picture.
  const std::shared_ptr<const TBytes>& SharedBytes() const { return FBytes; }

  // The type of the first bytes; itUnknown with fewer than six bytes or no match.
  static THtImageType SniffImageType(std::span<const std::uint8_t> bytes);

  // Makes the image a ready vector image of that size that replays Drawing.
  void SetDrawing(std::shared_ptr<const IHtRecordedDrawing> drawing, int width, int height);

  int Width = 0;
  int Height = 0;
  THtImageType ImageType = itUnknown;
  // The background loader fills the image on its thread, then publishes
  // ilsLoaded or ilsFailed here; until then only this field may be read.
  std::atomic<THtImageLoadState> LoadState{ilsNone};
  bool Animated = false;
  int AnimationTime = 0;
  // A vector image: the drawing replayed by DrawImage.
  std::shared_ptr<const IHtRecordedDrawing> Drawing;
  // The address of a picture a canvas draws by reference (one whose flags
  // have hcfSupportsImageRef, as the SVG canvas); empty when there is none.
  String Url;

protected:
  bool FValid = false;
  std::shared_ptr<const TBytes> FBytes;
};

// A document's images by key; it owns them. A key may hold no image: the
// address was asked for and gave nothing, and is not asked for again.
class THtImages {
public:
  // The image the key holds (nil when it holds none); nothing when the key is not there.
  std::optional<THtImage*> FindImage(const String& Key) const;
  THtImage* Add(const String& Key, std::unique_ptr<THtImage> Image);
  int Count() const { return static_cast<int>(FImages.size()); }
  // Frees every image.
  void Clear() { FImages.clear(); }
  // Some image is still on its way from the background loader.
  bool AnyLoading() const;
  // Steps every animated image by the time (not those still loading); true
  // when one moved to another frame.
  bool AdvanceFrames(int elapsedMS);

private:
  std::unordered_map<String, std::unique_ptr<THtImage>> FImages;
};

// The platform drawing target of a scene or a bitmap; back-ends derive.
class THtDrawTarget {
public:
  virtual ~THtDrawTarget() = default;
};

// A pixel surface a canvas of the same back-end can draw into.
class THtCanvasBitmap {
public:
  virtual ~THtCanvasBitmap() = default;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual THtDrawTarget* GetCanvas() = 0;
  virtual void FillRect(const TRect& r, std::uint32_t color) { (void)r, (void)color; }
  virtual void DrawOnCanvas(THtDrawTarget& target, const TRectF& r, std::uint8_t alpha, bool alphaBlend) = 0;
  virtual void SetSize(int width, int height) = 0;
  // The pixels as 32-bit ARGB (blue, green, red, alpha in memory; not
  // premultiplied), rows of 4 x width bytes from the top; false for a
  // back-end whose pixels cannot be read.
  virtual bool ReadPixels(TBytes& argb) const
  {
    (void)argb;
    return false;
  }

  // -1 for bitmaps whose vertical axis runs upwards.
  int VerticalInverted = 1;
};

QVX_DECLARE_EXCEPTION(EHtCanvasError, Exception);

class THtPage {
public:
  THtPage(float widthMM, float heightMM, int number, int dpi);
  virtual ~THtPage() = default;

  virtual std::unique_ptr<THtImage> AsImage(int width, int dpi) const;
  // Recording pages override these; others raise EHtCanvasError.
  virtual TBytes AsMetaFileBytes() const;
  virtual String ClassName() const { return u"THtPage"; }

  int Number;
  float WidthMM;
  float HeightMM;
  int WidthPx;
  int HeightPx;
  int DPI;
  TCSSOrientation Orientation;
  bool Disabled = false;
};

// Pixels of a length in millimetres at a resolution, halves to even.
int MMToPixels(float mm, int dpi);

}  // namespace html
