#include "html/layout/htImageElement.h"

#include <utility>

#include "Common/xSysUtils.h"
#include "html/base/htEncoding.h"
#include "html/layout/htDocument.h"

namespace html {

namespace {

String SourceAddress(StringView Value)
{
  const StringView url = qvx::TrimLeft(Value);
  return url.starts_with(u"data:") ? String(url) : URLDecode(url);
}

}  // namespace

void TImageElement::ParseAttribute(StringView Param, StringView Value)
{
  if (Param == u"src" || Param == u"xlink:href") {
    const String OldUrl = std::exchange(Url, SourceAddress(Value));
    if (Url != OldUrl && HI) {
      HI = nullptr;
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
  if (!HI) Url.clear();
}

bool TImageElement::Loaded() const
{
  return HI && HI->Valid();
}

}  // namespace html
