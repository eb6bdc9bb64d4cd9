// Backgrounds: the colour (rounded, per line for inline boxes, over the whole
// view for the body), then a background image laid out by the canvas, or a
// linear or radial gradient.
#include <algorithm>
#include <cmath>

#include "html/base/htEncoding.h"
#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"

namespace html {

namespace {

constexpr std::uint32_t kNoColor = 0x1FFFFFFF;

// A length with percentages taken against Base.
float LengthAgainst(TMeasure M, const float& Base)
{
  M.Parent = &Base;
  return static_cast<float>(M.GetPxInt());
}

bool InlineWithLines(const TElement& E)
{
  const TDisplayStyle D = E.Style()->FDisplay;
  return (E.IsText() || D == dsInline || D == dsNone || D == dsInlineFlex) && E.LineBlocks && !E.LineBlocks->Empty();
}

THtBackgroundFill::TSizeMode FillSizeMode(TBackgroundSize Size)
{
  switch (Size) {
    case bsCover:
      return THtBackgroundFill::bsCover;
    case bsContain:
      return THtBackgroundFill::bsContain;
    case bsSize:
      return THtBackgroundFill::bsSize;
    default:
      return THtBackgroundFill::bsAuto;
  }
}

// Stop positions as fractions of Extent; a stop written as 100 % ends
// exactly at 1 when Exact100.
void GradientStops(const TGradient& G, float Extent, bool Exact100, float Opacity, TSingleArray& Positions,
                   TCardinalArray& Colors)
{
  for (const TGradientStop& Stop : G.Stops) {
    float Position = 0;
    if (Exact100 && Stop.Position.FMUnit == muPercent && Stop.Position.FValue == 100)
      Position = 1;
    else if (std::fabs(Extent) > 0.5f)
      Position = LengthAgainst(Stop.Position, Extent) / Extent;
    Positions.push_back(Position);
    Colors.push_back(ApplyOpacity(Stop.Color, Opacity));
  }
}

}  // namespace

void TElement::FillBackground(const THtDrawInfo& DI)
{
  TBaseElementStyle& S = *Style();
  if (!S.BackgroundPresent() || !InViewAt(DI.CX, DI.CY) || S.Opacity() == 0) return;
  THtCanvas& Surface = *Document->Surface;
  const bool Inline = InlineWithLines(*this);
  const bool Body = this == Document->BodyElement;
  TRectF R = Moved(Inline && !IsBlockLevel(S.FDisplay) ? LineBlocks->First()->R() : BorderRect(), DI.CX, DI.CY);
  // The body's background covers everything that can show.
  if (Body) R = Surface.VisibleDocumentRect();
  const float Opacity = S.CalculatedOpacity;
  const std::uint32_t Color = S.BackgroundColor();
  const float MaxRadius = std::max(0.0f, std::min(R.Right - R.Left, R.Bottom - R.Top) / 2);
  const bool Square = S.BorderOneRadius(0, 0, MaxRadius);
  if (Color != kNoColor && Color >> 24 >= 1) {
    THtBrush& Brush = *static_cast<TElementStyle&>(S).CreateBGColorBrush(Color, Opacity);
    if (Inline) {
      const bool Bordered = S.BorderPresent();
      ForEachLineInView(DI.CX, DI.CY, [&](int, TRectF LR) {
        if (Bordered)
          LR = {LR.Left + BorderLeft / 2, LR.Top + BorderTop / 2, LR.Right - BorderRight / 2,
                LR.Bottom - BorderBottom / 2};
        if (Square) {
          Surface.SetSmoothingMode(false);
          Surface.FillRectangle(Brush, LR);
          Surface.SetSmoothingMode(true);
        } else {
          Surface.FillPath(Brush, *RoundedBoxPath(LR, false));
        }
      });
    } else if (Body && !Document->Paged && Brush.GetColor() >> 24 == 0xFF) {
      Surface.Clear(Brush.GetColor());
    } else if (Square) {
      // Adjacent backgrounds meet without seams.
      Surface.SetSmoothingMode(false);
      Surface.FillRectangle(Brush, R);
      Surface.SetSmoothingMode(true);
    } else {
      float RX = 0, RY = 0;
      S.MaxBorderRadiusXY(RX, RY);
      if (S.BorderOneRadius(RX, RY, MaxRadius))
        Surface.FillRoundRect(Brush, R, std::min(RX, MaxRadius), std::min(RY, MaxRadius));
      else
        Surface.FillPath(Brush, *RoundedBoxPath(R, false));
    }
  }
  if (!S.HasProp(cspBackgroundImage)) return;
  TElementBackground& Background = S.GetBackground();
  if (!Background.ImageURL.empty()) DrawBackgroundImage(DI);

  float W = R.Right - R.Left, H = R.Bottom - R.Top;
  if (Background.SizeKind == bsSize) {
    if (!Background.SizeX.GetAuto()) W = static_cast<float>(Background.SizeX.GetPxInt());
    if (!Background.SizeY.GetAuto()) H = static_cast<float>(Background.SizeY.GetPxInt());
  }
  R = {R.Left, R.Top, R.Left + W, R.Top + H};
  const TGradient& G = Background.Gradient;
  if (G.Stops.empty() || H <= 0) return;
  TSingleArray Positions;
  TCardinalArray Colors;
  std::unique_ptr<THtBrush> Brush = Surface.CreateBrush(0);
  if (G.Kind == gkRadial) {
    GradientStops(G, W, false, Opacity, Positions, Colors);
    const float CX = LengthAgainst(G.CenterX, W), CY = LengthAgainst(G.CenterY, H);
    const float Radius = std::hypot(std::max(W - CX, CX), std::max(H - CY, CY));
    Brush->CreateRadialGradient(0, 0, R.Left + CX, R.Top + CY, R.Left + CX, R.Top + CY, Radius, THtMatrixData());
    Brush->FillRect = R;
  } else {
    const bool Down = G.Direction == gsBottom;
    GradientStops(G, Down ? H : W, Down, Opacity, Positions, Colors);
    Brush->CreateGradient(R, G.Angle, R);
  }
  Brush->SetGradientColors(std::move(Positions), std::move(Colors));
  Surface.FillPath(*Brush, *RoundedBoxPath(R, false));
}

void TElement::DrawBackgroundImage(const THtDrawInfo& DI)
{
  if (!Document->ShowImages) return;
  TBaseElementStyle& S = *Style();
  TElementBackground& Background = S.GetBackground();
  if (Background.ImageURL != Background.LoadedURL) BackgroundImage = nullptr;
  if (!BackgroundImage && !Background.ImageURL.empty()) {
    String Url = Background.ImageURL;
    if (Url.find(u':') == String::npos) Url = CombineURL(Background.BaseURL, Url);
    BackgroundImage = Document->GetImage(Url, this);
    // Not asked for again until the style names an image anew.
    if (!BackgroundImage) Background.ImageURL.clear();
    Background.LoadedURL = Background.ImageURL;
  }
  // A picture on its way from the loader is not read until it is published.
  if (!BackgroundImage || BackgroundImage->LoadState == ilsLoading) return;
  const bool Fixed = Background.Attachment == baFixed;
  if (Fixed) Document->HasFixedAttachment = true;

  // The body's images are laid out over the whole document.
  TRectF Area{0, 0, Document->CalcWidth(), Document->CalcHeight()};
  if (this != Document->BodyElement && this != Document) {
    if (InlineWithLines(*this)) {
      const TRectF First = Rects(0);
      Area = {First.Left + MarginLeft, First.Top + MarginTop, First.Right + MarginLeft, First.Bottom + MarginTop};
    } else if (Background.Origin == boContentBox) {
      Area = InnerRect();
    } else if (Background.Origin == boBorderBox) {
      Area = BorderRect();
    } else {
      Area = PaddingRect();
    }
    Area = Moved(Area, DI.CX, DI.CY);
  }
  const float AreaW = Area.Right - Area.Left, AreaH = Area.Bottom - Area.Top;
  THtBackgroundFill Fill;
  Fill.Repeat = Background.Repeat;
  Fill.Size = FillSizeMode(Background.SizeKind);
  Fill.SizeWidth = Background.SizeX;
  Fill.SizeHeight = Background.SizeY;
  Fill.SizeWidth.Parent = &AreaW;
  Fill.SizeHeight.Parent = &AreaH;
  const float ImageW = Fill.SizeWidth.GetAuto() ? static_cast<float>(BackgroundImage->Width)
                                                : static_cast<float>(Fill.SizeWidth.GetPxInt());
  const float ImageH = Fill.SizeHeight.GetAuto() ? static_cast<float>(BackgroundImage->Height)
                                                 : static_cast<float>(Fill.SizeHeight.GetPxInt());
  const float FreeW = std::max(0.0f, AreaW - ImageW), FreeH = std::max(0.0f, AreaH - ImageH);
  Fill.PositionX = Background.PositionX;
  Fill.PositionY = Background.PositionY;
  Fill.PositionX.Parent = &FreeW;
  Fill.PositionY.Parent = &FreeH;

  THtCanvas& Surface = *Document->Surface;
  Surface.SaveState();
  struct TRestore {
    THtCanvas& Surface;
    ~TRestore() { Surface.RestoreState(); }
  } Restore{Surface};
  const float DX = Fixed ? Document->FDocOffsetX : 0, DY = Fixed ? Document->FDocOffsetY : 0;
  const float Opacity = S.CalculatedOpacity;
  const std::uint32_t Color = S.BackgroundColor();
  const bool Painted = Color != kNoColor && Color != 0;
  const float MaxRadius = std::max(0.0f, std::min(AreaW, AreaH) / 2);
  if (S.BorderOneRadius(0, 0, MaxRadius)) {
    Surface.IntersectClip(Area);
    if (Painted) Surface.FillRectangle(*static_cast<TElementStyle&>(S).CreateBGColorBrush(Color, Opacity), Area);
    Surface.FillImage(Area, *BackgroundImage, DX, DY, Fill, Opacity, 0);
  } else {
    const std::unique_ptr<THtPath> Clip = RoundedBoxPath(Area, true);
    Surface.IntersectClip(*Clip);
    if (Painted) Surface.FillPath(*static_cast<TElementStyle&>(S).CreateBGColorBrush(Color, Opacity), *Clip);
    Surface.FillImage(Area, *BackgroundImage, DX, DY, Fill, Opacity, static_cast<float>(S.MaxBorderRadius()));
  }
  if (BackgroundImage->Animated && !Document->Paged) Document->Flags.Include(efHasAnimatedImages);
}

}  // namespace html
