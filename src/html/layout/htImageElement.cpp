#include "html/layout/htImageElement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/layout/htDocument.h"

namespace html {

namespace {

String SourceAddress(StringView Value)
{
  const StringView url = qvx::TrimLeft(Value);
  // Content-IDs and file names may hold "+": no form decoding.
  return url.starts_with(u"data:") ? String(url) : URLDecode(url, false);
}

}  // namespace

void TImageElement::ParseAttribute(StringView Param, StringView Value)
{
  if (Param == u"src" || Param == u"xlink:href") {
    const String OldUrl = std::exchange(Url, SourceAddress(Value));
    if (Url != OldUrl && HI) {
      HI = nullptr;
      InlinePrefix.clear();
      if (Document) Document->NeedRecalc = true;
    }
  } else if (Param == u"hspace" || Param == u"vspace") {
    const String Margin = String(Value) + u"px";
    const bool H = Param == u"hspace";
    AddVirtualCSS2(H ? u"margin-left" : u"margin-top", Margin);
    AddVirtualCSS2(H ? u"margin-right" : u"margin-bottom", Margin);
  }
  TElement::ParseAttribute(Param, Value);
}

bool TImageElement::CalcStyle(TCSSStyleSheet& Styles)
{
  const bool changed = TElement::CalcStyle(Styles);
  if (Style()->FDisplay == dsInline) Style()->FDisplay = dsInlineBlock;
  return changed;
}

bool TImageElement::GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
{
  const TBaseElementStyle& S = *Style();
  if (S.FDisplay == dsNone) return false;
  if (!HI) LoadContent();
  if (Loaded()) {
    W = HI->Width;
    H = HI->Height;
    KeepAspect = true;
    return true;
  }
  // A picture still on its way keeps the box the style gives.
  if (!S.Width().GetAuto() || (HI && HI->LoadState != ilsFailed)) return false;
  W = H = 16;
  return true;
}

void TImageElement::CanvasChanged()
{
  TElement::CanvasChanged();
  HI = nullptr;
}

void TImageElement::LoadContent()
{
  if (Url.empty() || !Document) return;
  HI = Document->GetImage(Url, this);
  if (!HI) {
    Url.clear();
  } else if (Url.starts_with(u"data:") && !HI->GetBytes().empty()) {
    SetInlinePrefix(Url.substr(0, Url.find(u',') + 1));
  }
}

void TImageElement::SetInlinePrefix(String Prefix)
{
  InlinePrefix = std::move(Prefix);
  // Not through SetAttribute: the source stays as it is.
  Attributes()->SetAttribute(u"src", u"");
}

void TImageElement::Embed()
{
  if (!InlinePrefix.empty() || !Loaded() || HI->GetBytes().empty()) return;
  const auto kind = [](THtImageType Type) -> StringView {
    switch (Type) {
      case itJPEG: return u"jpeg";
      case itPNG: return u"png";
      case itGIF: return u"gif";
      case itSVG: return u"svg";
      default: return u"bitmap";
    }
  };
  SetInlinePrefix(u"data:image/" + String(kind(HI->ImageType)) + u";base64,");
}

bool TImageElement::Loaded() const
{
  return HI && HI->LoadState != ilsLoading && HI->Valid();
}

void TImageElement::DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI)
{
  (void)Flow;
  if (Style()->ZIndex != DI.ZIndex) return;
  float X = DI.CX, Y = DI.CY, AX = DI.ACX, AY = DI.ACY;
  OffsetToClient(X, Y, AX, AY);
  DrawImage({X, Y, X + FInnerWidth, Y + FInnerHeight});
}

void TImageElement::DrawImage(const TRectF& R)
{
  if (!Document->ShowImages) return;
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  if ((W == 0 || H == 0) && Loaded() && !SizeRequested) {
    // The picture came after layout gave the box no size.
    Document->NeedRecalc = Document->NeedRepaint = SizeRequested = true;
  }
  if (!RectInView(R)) return;
  THtCanvas& Surface = *Document->Surface;
  const float Opacity = Flags.Has(efDragMoved) ? 0.2f : Style()->CalculatedOpacity;
  if (Loaded()) {
    if (W > 0 && H > 0) Surface.DrawImage(*HI, R, Opacity);
    // An animated picture in view keeps the document on the animation timer.
    if (HI->Animated && !Document->Paged) Document->Flags.Include(efHasAnimatedImages);
    if (Document->SizingElement == this) DrawSizing(R);
    return;
  }
  // A picture still on its way shows nothing; a missing or broken one the placeholder.
  const bool Waiting = HI && HI->LoadState != ilsFailed && (Document->BackgroundImageLoading || Document->Paged);
  if (W > 0 && H > 0 && Opacity != 0 && !Waiting) DrawPlaceholder(R);
}

void TImageElement::DrawPlaceholder(const TRectF& R)
{
  THtCanvas& Surface = *Document->Surface;
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  THtPen& Pen = Surface.GetPen(0xFFDDDDDD, 1);
  Pen.SetStyle(W > 20 || H > 20 ? hpsDash : hpsSolid);
  const THtMatrixData& M = Surface.CurrentMatrix();
  if (M.XScale() + M.YScale() < 10) {
    Surface.DrawRectangle(Pen, R.Left, R.Top, W, H);
  } else {
    Surface.FillRectangle(Surface.GetBrush(0x50505050), R.Left, R.Top, W, H);
  }
  Pen.SetStyle(hpsSolid);
}

void TImageElement::DrawSizing(const TRectF& R)
{
  THtCanvas& Surface = *Document->Surface;
  const TRectF L = SizingRect();
  const TRectF S{R.Left + L.Left, R.Top + L.Top, R.Left + L.Right, R.Top + L.Bottom};
  if (!Document->ImageCrop) {
    Surface.DrawImage(*HI, S, 0.5f);
    return;
  }
  // The box and the crop rectangle as one even-odd path: only the part
  // outside the crop is filled.
  const auto Veil = Surface.CreatePath(false);
  Veil->AddRectangle(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  Veil->AddRectangle(S.Left, S.Top, S.Right - S.Left, S.Bottom - S.Top);
  Veil->SetFillModeWinding(false);
  Surface.FillPath(Surface.GetBrush(0xBBFFFFFF), *Veil);
}

void TImageElement::FastInnerHTML(TFastString& FS)
{
  const bool Rebuilt = !InlinePrefix.empty() && HI && !HI->GetBytes().empty();
  if (Rebuilt) {
    const std::string_view bytes(reinterpret_cast<const char*>(HI->GetBytes().data()), HI->GetBytes().size());
    Attributes()->SetAttribute(u"src", InlinePrefix + qvx::Utf8ToString(RawToBase64(bytes)));
  }
  TElement::FastInnerHTML(FS);
  if (Rebuilt) Attributes()->SetAttribute(u"src", u"");
}

void TImageElement::ApplyUserSize()
{
  if (Document && Document->ImageCrop) {
    CropToSizingRect();
  } else {
    WriteUserSize();
  }
}

TRectF TImageElement::SizingRect() const
{
  TRectF R{0, 0, FInnerWidth, FInnerHeight};
  const int Handle = Document->SizingHandle;
  if (const auto W = static_cast<float>(GetUserWidth()); W > 0) {
    if (Handle == 1 || Handle == 4 || Handle == 6) R.Left = R.Right - W;
    if (Handle == 3 || Handle == 5 || Handle == 8) R.Right = R.Left + W;
  }
  if (const auto H = static_cast<float>(GetUserHeight()); H > 0) {
    if (Handle >= 1 && Handle <= 3) R.Top = R.Bottom - H;
    if (Handle >= 6 && Handle <= 8) R.Bottom = R.Top + H;
  }
  return R;
}

void TImageElement::CropToSizingRect()
{
  const auto Service = THtDocumentConverter::ImageConverter();
  const float W = FInnerWidth, H = FInnerHeight;
  if (!Service || !Loaded() || HI->GetBytes().empty() || W <= 0 || H <= 0) return;
  const TRectF S = SizingRect();
  const TRectF R{std::max(S.Left, 0.0f), std::max(S.Top, 0.0f), std::min(S.Right, W), std::min(S.Bottom, H)};
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  if (std::abs(R.Right - R.Left - W) <= 1 && std::abs(R.Bottom - R.Top - H) <= 1) return;
  // The picture fills the content box: box pixels scale to picture pixels.
  const float SX = static_cast<float>(HI->Width) / W, SY = static_cast<float>(HI->Height) / H;
  const auto Pixel = [](float V) { return static_cast<int>(std::lround(V)); };
  const TRect Part{Pixel(R.Left * SX), Pixel(R.Top * SY), Pixel(R.Right * SX), Pixel(R.Bottom * SY)};
  TBytes Png;
  if (!Service->CropToPNG(HI->GetBytes(), Part, Png)) return;
  const std::string_view Bytes(reinterpret_cast<const char*>(Png.data()), Png.size());
  // Kept in Url too, so a canvas change loads the cropped picture again.
  Url = u"data:image/png;base64," + qvx::Utf8ToString(RawToBase64(Bytes));
  LoadContent();
  Document->NeedRecalc = true;
}

void TImageElement::WriteUserSize()
{
  const auto Size = [](std::int32_t User, const TMeasure& CSS, float Content) {
    return User > 0 ? User : CSS.GetAuto() ? static_cast<std::int32_t>(std::lround(Content)) : 0;
  };
  // Both sides are read before either is written: writing restyles.
  const std::int32_t W = Size(GetUserWidth(), Style()->Width(), FInnerWidth);
  const std::int32_t H = Size(GetUserHeight(), Style()->Height(), FInnerHeight);
  for (const auto& [Name, Value] : {std::pair{u"width", W}, std::pair{u"height", H}}) {
    if (Value <= 0) continue;
    const String Text = qvx::IntToStr(Value);
    AddCSS(String(Name) + u":" + Text + u"px;", true, 0);
    SetAttribute(Name, Text);
  }
  ElementChanged(this, 1, 0);
}

// --- TIFrameElement ---

TIFrameElement::~TIFrameElement() = default;

bool TIFrameElement::GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
{
  (void)W, (void)H, (void)KeepAspect;
  if (!FLoadTried && Style()->FDisplay != dsNone) {
    FLoadTried = true;
    LoadContent();
  }
  return false;
}

void TIFrameElement::LoadContent()
{
  if (Url.empty() || !Document || !Document->CanNest()) return;
  const String text = Document->GetURL(Url, this);
  if (text.empty()) return;
  // A recording parent measures on its painting class; the frame draws there.
  std::unique_ptr<THtDocument> frame = Document->MakeNestedDocument(&Document->CanvasClass->MeasuringClass());
  if (!frame) return;
  frame->UrlResolver = Document->UrlResolver;
  // The parent's folder, not one the address names: files stay where they were allowed.
  frame->CurrentFile = Document->CurrentFile;
  frame->OnGetImage = Document->OnGetImage;
  frame->OnGetUrl = Document->OnGetUrl;
  frame->OnRepaint = Document->OnRepaint;
  frame->Surface->ScaleFactor = Document->Surface->ScaleFactor;
  frame->Parse(text, heUTF16, 0);
  FrameDocument = std::move(frame);
}

void TIFrameElement::DrawImage(const TRectF& R)
{
  if (!Document->ShowImages || !RectInView(R)) return;
  THtCanvas& Surface = *Document->Surface;
  const TRect Box{static_cast<int>(std::lround(R.Left)), static_cast<int>(std::lround(R.Top)),
                  static_cast<int>(std::lround(R.Right)), static_cast<int>(std::lround(R.Bottom))};
  if (FrameDocument) {
    Surface.SaveState();
    Surface.IntersectClip(R);
    FrameDocument->Surface->ScaleFactor = Surface.ScaleFactor;
    FrameDocument->Draw(Surface.Scene.Canvas, Box);
    Surface.RestoreState();
    return;
  }
  const float W = R.Right - R.Left, H = R.Bottom - R.Top;
  if (W <= 0 || H <= 0 || Document->Paged) return;
  Surface.DrawRectangle(Surface.GetPen(0xFF909090, 1), R.Left, R.Top, W, H);
  const String Label = u"IFRAME " + qvx::IntToStr(Box.Right - Box.Left) + u"x" + qvx::IntToStr(Box.Bottom - Box.Top);
  THtFont& Font = Document->GetFont(u"Arial", {}, {}, 13);
  THtTextStyle TextStyle;
  TextStyle.Color = 0xFF4040F0;
  const float TextW = Surface.MeasureString(Label, Font, TextStyle, 1, 1, -1);
  const float X = R.Left + std::max(0.0f, (W - TextW) / 2), Y = R.Top + std::max(0.0f, H / 2 - 10);
  Surface.DrawString(Label, {X, Y, X + TextW, Y + 13}, Font, TextStyle, 1, static_cast<int>(Label.size()));
}

void THtDocument::EmbedAllImages()
{
  for (THtNode* node = NextNode(); node; node = node->NextNode())
    if (auto* image = dynamic_cast<TImageElement*>(node)) image->Embed();
}

}  // namespace html
