/*
 * Supplies the default behaviour behind a drawing surface, so that a back-end need only implement
 * text and path drawing. Simple shapes are turned into paths from the virtual CreatePath and
 * handed to DrawPath or FillPath, and the scale, translate and rotate calls all end in
 * MatrixTransform. BeginScene must come before drawing, since it stores the scene and resets the
 * matrices and the state stack that later calls use. BeginPaging likewise sets the resolution and
 * page size that NewPage reads. Optional features answer null, false or nothing until a back-end
 * overrides them.
 */
#include "html/canvas/htCanvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/base/htTextUtils.h"

namespace html {

namespace {

// Ties go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundInt(float v)
{
  return static_cast<int>(std::nearbyint(v));
}

// The font list of a back-end may be shared and is filled on first use.
std::mutex& FontListLock()
{
  // One lock serves every back-end, and it is not recursive: AllFonts and GetFonts run while
  // HasFont holds it, so an override must not call HasFont.
  static std::mutex lock;
  return lock;
}

}  // namespace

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
  // The font keeps the requested family beside the decoded one. Decoding goes through the virtual
  // method, so a back-end's own mapping applies here.
  String realName = family;
  DecodeFontFamily(realName);
  return std::make_unique<THtFont>(family, height, style, std::move(realName));
}

std::unique_ptr<THtFontCollection> THtCanvas::CreateFontCollection() const
{
  // The maker captures nothing, so the collection can outlive this canvas. For that reason it
  // decodes with the free function and does not see an override of DecodeFontFamily.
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
  // The shared pointer keeps the private canvas alive for as long as any copy of the factory
  // exists. Where CreateCanvas answers null, as in the base, the factory answers null too.
  return [own] { return own ? own->CreateCanvas() : nullptr; };
}

// --- fonts and text ---

bool THtCanvas::HasFont(const String& fontName)
{
  const std::lock_guard guard(FontListLock());
  THtFontNameSet& fonts = AllFonts();
  // An empty set means "not filled yet", so a back-end that lists no fonts is asked again on each
  // call.
  if (fonts.empty()) {
    std::vector<String> installed;
    GetFonts(installed);
    for (const String& name : installed) fonts.insert(qvx::AsciiLower(name));
  }
  String name = qvx::AsciiLower(fontName);
  if (fonts.contains(name)) return true;
  // The loop goes on after a match, so several suffixes can fall in list order: "foo bold narrow"
  // loses " narrow", then " bold", and only "foo" is looked up. "foo narrow bold" loses just "
  // bold", because " narrow" was tried before it.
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
  // The whole string must match, so a comma-separated list of families is left as it is.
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
  // Spacing, fill and stroke are dropped here; a back-end that supports them has to override this.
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
  // The rectangles grow against the scroll: ScrollX 12.4 gives dx -12, and a Left of 50 becomes 38
  // while Right stays.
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
  // Copied after the widening, so the caller's scene and this one hold the same update rectangles.
  Scene = scene;
  // Drops states left over from an earlier pass but keeps their slots for reuse.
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
  // The vector grows only when the depth exceeds all earlier depths; after a restore, the next
  // save overwrites the old slot. Only the matrix is saved, so a back-end with a clip must save
  // that itself.
  if (FStateStackIndex + 1 >= static_cast<int>(FStateStack.size())) FStateStack.emplace_back();
  ++FStateStackIndex;
  FStateStack[static_cast<std::size_t>(FStateStackIndex)].M = FCurrentMatrix;
}

void THtCanvas::RestoreState()
{
  // A restore without a matching save leaves the matrix alone.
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
  // The sweep stops just short of a full turn, and CloseFigure joins the remaining gap.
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

void THtCanvas::RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY)
{
  // Smoothing stays on after this call.
  SetSmoothingMode(true);
  const auto path = CreatePath(false);
  path->AddRoundRect(r, radiusX, radiusY);
  DrawPath(pen, *path);
}

void THtCanvas::FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY)
{
  // Only two zero radii take the plain rectangle; a single zero still builds the rounded path.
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
  // A new pen is returned without the resets below. Afterwards the same object is reused, so
  // dashes, joins or caps set by one caller must not reach the next.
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
  // DPI comes first because both size setters convert with it, and the sizes must be set before
  // NewPage. Clearing the pages restarts the numbering at 1.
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
  // Converted once, at the current DPI; a later change of DPI does not update the pixel size.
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
  // Inverse works in place, so it gets a copy. FillRectangle draws through the current matrix,
  // hence device rectangles are first mapped back: at scale 2, a 100 x 50 update rectangle is
  // filled as 50 x 25.
  THtMatrixData m = FCurrentMatrix;
  // A matrix without an inverse maps nothing back onto the document.
  if (m.Inverse()) {
    const std::vector<TRect> rects = Scene.UpdateRects.empty() ? std::vector<TRect>{Scene.ClipRect} : Scene.UpdateRects;
    for (const TRect& r : rects) FillRectangle(GetBrush(color), m.TransformRect(RectToRectF(r)));
  }
  // Reached without an inverse too, so copy mode never leaks out. It sets "over" whatever the mode
  // was before.
  SetCompositingMode(true);
}

int THtCanvas::Scale(float x) const
{
  // Uses the scene's scale, not the current matrix: at 1.5, 3 becomes 4.5 and rounds to 4.
  return RoundInt(x * Scene.Scale);
}

}  // namespace html
