#include "html/canvas/htCanvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/base/htTextUtils.h"

namespace html {

namespace {

int RoundInt(float v)
{
  return static_cast<int>(std::nearbyint(v));
}

bool StrictlyOverlap(const TRect& a, const TRect& b)
{
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Contains(const TRect& outer, const TRect& inner)
{
  return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
         inner.Bottom <= outer.Bottom;
}

// The font list of a back-end may be shared and is filled on first use.
std::mutex& FontListLock()
{
  static std::mutex lock;
  return lock;
}

}  // namespace

// --- THtCanvasScene ---

void THtCanvasScene::Init(const TRect& viewPort, THtDrawTarget* canvas)
{
  *this = THtCanvasScene();
  Canvas = canvas;
  ViewPort = ClipRect = viewPort;
}

void THtCanvasScene::AddUpdateRect(const TRect& r)
{
  if (r.Top >= r.Bottom || r.Left >= r.Right || !StrictlyOverlap(r, ViewPort)) return;
  if (std::any_of(UpdateRects.begin(), UpdateRects.end(), [&r](const TRect& u) { return Contains(u, r); })) return;
  UpdateRects.push_back(r);
  ClipRect = {std::min(ClipRect.Left, r.Left), std::min(ClipRect.Top, r.Top), std::max(ClipRect.Right, r.Right),
              std::max(ClipRect.Bottom, r.Bottom)};
}

void THtCanvasScene::ExpandUpdateRects(int left, int top, int right, int bottom)
{
  for (TRect& u : UpdateRects)
    u = {std::max(ViewPort.Left, u.Left - left), std::max(ViewPort.Top, u.Top - top),
         std::min(ViewPort.Right, u.Right + right), std::min(ViewPort.Bottom, u.Bottom + bottom)};
}

void THtCanvasScene::AddScrollUpdateRects(int dx, int dy, int width, int height, int stride, std::uint8_t** psrc,
                                          std::uint8_t** pdest)
{
  if (dx > 0) {
    if (pdest) *pdest += 4 * dx;
    ExpandUpdateRects(0, 0, dx, 0);
  } else if (dx < 0) {
    if (psrc) *psrc += 4 * -dx;
    ExpandUpdateRects(-dx, 0, 0, 0);
  }
  if (dy > 0) {
    if (pdest) {
      if (stride > 0)
        *pdest += dy * stride;
      else if (psrc)
        *psrc += dy * -stride;
    }
    ExpandUpdateRects(0, 0, 0, dy);
  } else if (dy < 0) {
    if (psrc) {
      if (stride > 0)
        *psrc += -dy * stride;
      else if (pdest)
        *pdest += -dy * -stride;
    }
    ExpandUpdateRects(0, -dy, 0, 0);
  }
  const int c = static_cast<int>(std::ceil(Scale));
  if (dx > 0) AddUpdateRect({0, 0, dx + c, height});
  if (dx < 0) AddUpdateRect({width + dx - c, 0, width, height});
  if (dy > 0) AddUpdateRect({0, 0, width, dy + c});
  if (dy < 0) AddUpdateRect({0, height + dy - c, width, height});
}

// --- THtCanvas: objects ---

THtCanvas::~THtCanvas() = default;

std::unique_ptr<THtBrush> THtCanvas::CreateBrush(std::uint32_t color) const
{
  return std::make_unique<THtBrush>(color);
}

std::unique_ptr<THtPen> THtCanvas::CreatePen(std::uint32_t color, float width) const
{
  return std::make_unique<THtPen>(color, width);
}

std::unique_ptr<THtFont> THtCanvas::CreateFont(const String& family, float height, THtFontStyles style) const
{
  String realName = family;
  DecodeFontFamily(realName);
  return std::make_unique<THtFont>(family, height, style, std::move(realName));
}

std::unique_ptr<THtFontCollection> THtCanvas::CreateFontCollection() const
{
  return std::make_unique<THtFontCollection>(
      [](const String& family, float height, THtFontStyles style) {
        String realName = family;
        DecodeGenericFontFamily(realName);
        return std::make_unique<THtFont>(family, height, style, std::move(realName));
      },
      false);
}

std::unique_ptr<THtPath> THtCanvas::CreatePath(bool forClip) const
{
  return std::make_unique<THtCustomPath>(forClip);
}

std::unique_ptr<THtPage> THtCanvas::CreatePage(float widthMM, float heightMM, int number, int dpi) const
{
  return std::make_unique<THtPage>(widthMM, heightMM, number, dpi);
}

std::unique_ptr<THtImage> THtCanvas::CreateImage() const
{
  return std::make_unique<THtImage>();
}

std::unique_ptr<THtCanvasBitmap> THtCanvas::CreateBitmap(int, int) const
{
  return nullptr;
}

std::unique_ptr<THtCanvas> THtCanvas::CreateCanvas() const
{
  return nullptr;
}

THtCanvasFactory THtCanvas::PrintCanvasClass() const
{
  // A canvas of this class of its own, so the factory does not depend on this one.
  std::shared_ptr<const THtCanvas> own = CreateCanvas();
  return [own] { return own ? own->CreateCanvas() : nullptr; };
}

// --- fonts and text ---

bool THtCanvas::HasFont(const String& fontName)
{
  const std::lock_guard guard(FontListLock());
  THtFontNameSet& fonts = AllFonts();
  if (fonts.empty()) {
    std::vector<String> installed;
    GetFonts(installed);
    for (const String& name : installed) fonts.insert(qvx::AsciiLower(name));
  }
  String name = qvx::AsciiLower(fontName);
  if (fonts.contains(name)) return true;
  for (const StringView suffix :
       {u" narrow", u" black", u" bold", u" extrabold", u" medium", u" light", u" extralight", u" regular"})
    if (StrEndsWith(name, suffix)) name.resize(name.size() - suffix.size());
  return fonts.contains(name);
}

void DecodeGenericFontFamily(String& family)
{
  static constexpr std::pair<StringView, StringView> kGeneric[] = {
      {u"monospace", u"Courier New"},      {u"serif", u"Times New Roman"}, {u"sans-serif", u"Arial"},
      {u"system-ui", u"Segoe UI"},         {u"cursive", u"Lucida Calligraphy"}, {u"fantasy", u"Harrington"},
      {u"times", u"Times New Roman"}};
  for (const auto& [generic, concrete] : kGeneric)
    if (qvx::SameTextAscii(family, generic)) {
      family = concrete;
      return;
    }
}

void THtCanvas::DecodeFontFamily(String& family) const
{
  DecodeGenericFontFamily(family);
}

void THtCanvas::DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                             std::span<const float>, THtBrush*, THtPen*, int firstChar, int length)
{
  DrawString(s, r, font, style, firstChar, length);
}

std::unique_ptr<THtTextObject> THtCanvas::CreateTextObject(StringView, THtFont&, const THtTextStyle&, const TRectF&,
                                                           int, int)
{
  return nullptr;
}

void THtCanvas::DrawTextObject(THtTextObject&, const TRectF&, THtFont&) {}

// --- scene and state ---

void THtCanvas::BeginScene(THtCanvasScene& scene)
{
  const int dx = -RoundInt(scene.ScrollX);
  const int dy = -RoundInt(scene.ScrollY);
  if (dx != 0 || dy != 0) {
    for (TRect& u : scene.UpdateRects) {
      if (dx > 0)
        u.Right = std::min(scene.ViewPort.Right, u.Right + dx);
      else
        u.Left = std::max(0, u.Left + dx);
      if (dy > 0)
        u.Bottom = std::min(scene.ViewPort.Bottom, u.Bottom + dy);
      else
        u.Top = std::max(0, u.Top + dy);
    }
  }
  Scene = scene;
  FStateStackIndex = -1;
  FCurrentMatrix.Reset();
  InitialMatrix.Reset();
  RootMatrix.Reset();
  RootMatrix.Translate(static_cast<float>(Scene.ViewPort.Left) + Scene.OffsetX,
                       static_cast<float>(Scene.ViewPort.Top) + Scene.OffsetY);
  if (!SameSingle(Scene.Scale, 1)) RootMatrix.Scale(Scene.Scale, Scene.Scale);
}

void THtCanvas::SaveState()
{
  if (FStateStackIndex + 1 >= static_cast<int>(FStateStack.size())) FStateStack.emplace_back();
  ++FStateStackIndex;
  FStateStack[static_cast<std::size_t>(FStateStackIndex)].M = FCurrentMatrix;
}

void THtCanvas::RestoreState()
{
  if (FStateStackIndex < 0) return;
  FCurrentMatrix = FStateStack[static_cast<std::size_t>(FStateStackIndex)].M;
  --FStateStackIndex;
}

// --- shapes ---

bool THtCanvas::PointInPath(float, float, const THtPath&)
{
  return false;
}

bool THtCanvas::PointOnPath(float, float, const THtPath&, float)
{
  return false;
}

void THtCanvas::DrawLine(THtPen& pen, float x1, float y1, float x2, float y2)
{
  const auto path = CreatePath(false);
  path->AddLine(x1, y1, x2, y2);
  DrawPath(pen, *path);
}

void THtCanvas::DrawArc(THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle)
{
  const auto path = CreatePath(false);
  path->AddArc(x, y, w, h, startAngle, sweepAngle, 1);
  DrawPath(pen, *path);
}

void THtCanvas::FillEllipse(THtBrush& brush, float x, float y, float w, float h)
{
  const auto path = CreatePath(false);
  path->AddArc(x, y, w, h, 0, 359.9f, 1);
  path->CloseFigure();
  FillPath(brush, *path);
}

void THtCanvas::DrawEllipse(THtPen& pen, float x, float y, float w, float h)
{
  const auto path = CreatePath(false);
  path->AddArc(x, y, w, h, 0, 360, 1);
  path->CloseFigure();
  DrawPath(pen, *path);
}

void THtCanvas::FillRectangle(THtBrush& brush, float x, float y, float w, float h)
{
  const auto path = CreatePath(false);
  path->AddRectangle(x, y, w, h);
  FillPath(brush, *path);
}

void THtCanvas::DrawRectangle(THtPen& pen, float x, float y, float w, float h)
{
  const auto path = CreatePath(false);
  path->AddRectangle(x, y, w, h);
  DrawPath(pen, *path);
}

void THtCanvas::FillRectangle(THtBrush& brush, const TRectF& r)
{
  FillRectangle(brush, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void THtCanvas::DrawRectangle(THtPen& pen, const TRectF& r)
{
  DrawRectangle(pen, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void THtCanvas::RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY)
{
  SetSmoothingMode(true);
  const auto path = CreatePath(false);
  path->AddRoundRect(r, radiusX, radiusY);
  DrawPath(pen, *path);
}

void THtCanvas::FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY)
{
  if (radiusX == 0 && radiusY == 0) {
    FillRectangle(brush, r);
    return;
  }
  const auto path = CreatePath(false);
  path->AddRoundRect(r, radiusX, radiusY);
  FillPath(brush, *path);
}

// --- transforms ---

void THtCanvas::MatrixTransform(const THtMatrixData& m, bool add)
{
  if (add)
    FCurrentMatrix.Multiply(m);
  else
    FCurrentMatrix = m;
}

void THtCanvas::ScaleTransform(float xScale, float yScale)
{
  if (SameSingle(xScale, 1) && SameSingle(yScale, 1)) return;
  THtMatrixData m;
  m.Init(xScale, 0, 0, yScale, 0, 0);
  MatrixTransform(m, true);
}

void THtCanvas::TranslateTransform(float xOffset, float yOffset)
{
  if (xOffset == 0 && yOffset == 0) return;
  THtMatrixData m;
  m.Init(1, 0, 0, 1, xOffset, yOffset);
  MatrixTransform(m, true);
}

void THtCanvas::RotateTransform(float angle)
{
  THtMatrixData m;
  m.CreateRotation(angle);
  MatrixTransform(m, true);
}

// --- pen, brush, colour matrix ---

THtPen& THtCanvas::GetPen(std::uint32_t color, float width)
{
  if (!FPen) {
    FPen = CreatePen(color, width);
    return *FPen;
  }
  // The dashes go first: the setters rebuild a back-end's pen from them.
  FPen->Dashes.clear();
  FPen->SetDashOffset(0);
  FPen->SetColor(color);
  FPen->SetWidth(width);
  FPen->SetLineJoin(ljMiter);
  FPen->SetLineCap(lcFlat);
  FPen->SetStyle(hpsSolid);
  return *FPen;
}

THtBrush& THtCanvas::GetBrush(std::uint32_t color)
{
  if (!FSolidBrush)
    FSolidBrush = CreateBrush(color);
  else
    FSolidBrush->SetColor(color);
  return *FSolidBrush;
}

void THtCanvas::SetImageColorMatrix(const THtColorMatrix& cm)
{
  if (!FImageColorMatrix)
    FImageColorMatrix = std::make_unique<THtColorMatrix>(cm);
  else
    *FImageColorMatrix = cm;
}

// --- paging ---

void THtCanvas::BeginPaging(float pageWidthMM, float pageHeightMM, int dpi, TCSSOrientation orientation)
{
  DPI = dpi;
  SetPageWidthMM(pageWidthMM);
  SetPageHeightMM(pageHeightMM);
  FPaged = true;
  FPages.clear();
  NewPage(orientation);
}

void THtCanvas::NewPage(TCSSOrientation orientation)
{
  auto page = CreatePage(FPageWidthMM, FPageHeightMM, GetPageCount() + 1, DPI);
  page->Orientation = orientation;
  FPages.push_back(std::move(page));
}

void THtCanvas::SetPageWidthMM(float mm)
{
  FPageWidthMM = mm;
  FPageWidthPixels = MMToPixels(mm, DPI);
}

void THtCanvas::SetPageHeightMM(float mm)
{
  FPageHeightMM = mm;
  FPageHeightPixels = MMToPixels(mm, DPI);
}

void THtCanvas::SavetoPDF(const String& fileName)
{
  qvx::TFileStream stream(fileName, qvx::fmCreate);
  SavetoPDFStream(stream);
}

// --- clearing and visibility ---

void THtCanvas::Clear(std::uint32_t color)
{
  SetCompositingMode(false);
  THtMatrixData m = FCurrentMatrix;
  // A matrix without an inverse maps nothing back onto the document.
  if (m.Inverse()) {
    const std::vector<TRect> rects = Scene.UpdateRects.empty() ? std::vector<TRect>{Scene.ClipRect} : Scene.UpdateRects;
    for (const TRect& r : rects) FillRectangle(GetBrush(color), m.TransformRect(RectToRectF(r)));
  }
  SetCompositingMode(true);
}

int THtCanvas::Scale(float x) const
{
  return RoundInt(x * Scene.Scale);
}

bool THtCanvas::CanvasRectInView(const TRect& r) const
{
  if (!StrictlyOverlap(r, Scene.ClipRect)) return false;
  return Scene.UpdateRects.empty() ||
         std::any_of(Scene.UpdateRects.begin(), Scene.UpdateRects.end(),
                     [&r](const TRect& u) { return StrictlyOverlap(r, u); });
}

bool THtCanvas::DocumentRectInView(const TRectF& r) const
{
  const TRectF m = FCurrentMatrix.TransformRect(r);
  if (!(m.Left <= m.Right) || !(m.Top <= m.Bottom)) return false;  // edges that are no numbers
  // Edges beyond any device stay beyond it: clamped before they become whole pixels.
  const auto pixel = [](float v) { return RoundInt(std::clamp(v, -1e9f, 1e9f)); };
  return CanvasRectInView({pixel(m.Left - 0.5f), pixel(m.Top - 0.5f), pixel(m.Right + 0.5f), pixel(m.Bottom + 0.5f)});
}

TRectF THtCanvas::VisibleDocumentRect() const
{
  const TRect clip = DeviceClipRect();
  if (clip.Left >= clip.Right || clip.Top >= clip.Bottom) return {};
  // Inverted in double precision: unlike THtMatrixData::Inverse, a small
  // scale still has an inverse here, only a collapsed plane has none.
  const THtMatrixData& m = FCurrentMatrix;
  const double det = static_cast<double>(m.a11()) * m.a22() - static_cast<double>(m.a12()) * m.a21();
  if (det == 0 || !std::isfinite(det)) return {};
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (const int x : {clip.Left, clip.Right})
    for (const int y : {clip.Top, clip.Bottom}) {
      const double dx = x - static_cast<double>(m.a31());
      const double dy = y - static_cast<double>(m.a32());
      const double u = (dx * m.a22() - dy * m.a21()) / det;
      const double v = (dy * m.a11() - dx * m.a12()) / det;
      left = std::min(left, u), right = std::max(right, u);
      top = std::min(top, v), bottom = std::max(bottom, v);
    }
  const auto f = [](double v) { return static_cast<float>(std::clamp(v, -3.0e38, 3.0e38)); };
  return {f(left), f(top), f(right), f(bottom)};
}

bool THtCanvas::DocumentRectInViewPort(const TRectF& r) const
{
  const TRectF m = FCurrentMatrix.TransformRect(r);
  const TRect& v = Scene.ViewPort;
  return m.Left < static_cast<float>(v.Right) && m.Right > static_cast<float>(v.Left) &&
         m.Top < static_cast<float>(v.Bottom) && m.Bottom > static_cast<float>(v.Top);
}

}  // namespace html
