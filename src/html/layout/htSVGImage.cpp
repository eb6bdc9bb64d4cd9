#include <cmath>

#include "html/base/htEncoding.h"
#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htSVGShapes.h"

namespace html {

void TSVGImageElement::ParseAttribute(StringView Param, StringView Value)
{
  String NewUrl = Url;
  if (Param == u"src") NewUrl = String(Value);
  else if (Param == u"xlink:href") NewUrl = Value.starts_with(u"data:") ? String(Value) : URLDecode(Value, false);
  if (NewUrl != Url) {
    Url = std::move(NewUrl);
    if (HI && Document) Document->NeedRepaint = true;
    HI = nullptr;
  }
  TSVGBaseElement::ParseAttribute(Param, Value);
}

void TSVGImageElement::LoadImage()
{
  if (Url.empty() || !Document) return;
  HI = Document->GetImage(Url, this);
  if (!HI) Url.clear();  // not asked for again
}

const THtImage* TSVGImageElement::EnsureImage()
{
  if (!HI) LoadImage();
  return Loaded() ? HI : nullptr;
}

bool TSVGImageElement::Loaded() const
{
  return HI && HI->LoadState != ilsLoading && HI->Valid();
}

void TSVGImageElement::CalcBoxes(TFlow* Flow)
{
  if (Style()->FDisplay == dsNone) return;
  TSVGBaseElement::CalcBoxes(Flow);
  if (!HI) LoadImage();
}

void TSVGImageElement::UpdateImageSize()
{
  if (!Loaded()) return;
  const TBaseElementStyle& S = *Style();
  ContentWidth = std::nearbyint(HI->Width * S.Zoom);
  ContentHeight = std::nearbyint(HI->Height * S.Zoom);
  const float NaturalW = ContentWidth, NaturalH = ContentHeight;
  const bool HasW = !S.Width().GetAuto(), HasH = !S.Height().GetAuto();
  if (HasW) {
    ContentWidth = UserPx(S.Width(), false);
    if (!HasH && NaturalW > 0) ContentHeight = NaturalH / NaturalW * ContentWidth;
  }
  if (HasH) {
    ContentHeight = UserPx(S.Height(), true);
    if (!HasW && NaturalH > 0) ContentWidth = NaturalW / NaturalH * ContentHeight;
  }
}

TRectF TSVGImageElement::ImageRect() const
{
  const TSVGElementStyle& S = SVGStyle();
  const float X = UserPx(S.X, false), Y = UserPx(S.Y, true);
  return {X, Y, X + ContentWidth, Y + ContentHeight};
}

void TSVGImageElement::DrawInnerElements(TFlow*, const THtDrawInfo&)
{
  if (!HI) LoadImage();
  UpdateImageSize();
  OuterRect = ImageRect();
  THtCanvas& Surface = *Document->Surface;
  if (!Surface.DocumentRectInView(OuterRect) || !HI) return;
  // A recording canvas may refer to a picture that arrives later.
  const bool Reference = HI->LoadState == ilsLoading && Document->CanvasClass->GetFlags().Has(hcfSupportsImageRef);
  if (!Loaded() && !Reference) return;
  Surface.DrawImage(*HI, OuterRect, Style()->Opacity());
  // An animated picture in view plays on the document's animation timer.
  if (HI->Animated && !Document->Paged) Document->Flags.Include(efHasAnimatedImages);
}

bool TSVGImageElement::ContainsPoint(float X, float Y, float, float, bool, bool Outside)
{
  if (Outside || Style()->FDisplay == dsNone) return false;
  OuterRect = ImageRect();
  const TPointF P = LocalPoint(X, Y);
  return Holds(OuterRect, P);
}

void TSVGImageElement::CanvasChanged()
{
  TSVGBaseElement::CanvasChanged();
  HI = nullptr;  // pictures belong to the canvas class
}

}  // namespace html
