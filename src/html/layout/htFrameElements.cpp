// Frames and comments.
#include "html/layout/htFrameElements.h"

#include "html/base/htStringParser.h"

namespace html {

void TFrameElement::ParseAttribute(StringView Param, StringView Value)
{
  if (Param != u"src") {
    TElement::ParseAttribute(Param, Value);
    return;
  }
  SetContent(String(Value));
  if (THtAttributes* A = Attributes()) A->ClearAttr(u"src");
}

void TFrameSetElement::ParseAttribute(StringView Param, StringView Value)
{
  if (Param == u"rows" || Param == u"cols")
    ParseTracks(Value, Param == u"rows");
  else
    TFrameElement::ParseAttribute(Param, Value);
}

void TFrameSetElement::ParseTracks(StringView Text, bool ARows)
{
  IsRows = ARows;
  Rows.clear();
  TStringParser Parser{String(Text)};
  String Param;
  while (Parser.ReadParam(Param)) {
    if (Param.empty()) continue;
    TMeasure& M = Rows.emplace_back();
    M.Init(Style());
    M.Parse(Param);
    M.Parent = ARows ? &FInnerHeight : &FInnerWidth;
  }
}

int TFrameSetElement::FrameIndex(const TElement& Frame) const
{
  int Index = 0;
  for (int i = 0; i < Count(); ++i) {
    const TElement* Child = ChildAt(i);
    if (!dynamic_cast<const TFrameElement*>(Child)) continue;
    if (Child == &Frame) return Index;
    ++Index;
  }
  return -1;
}

int TFrameSetElement::FrameSize(const TElement& Frame) const
{
  const int i = FrameIndex(Frame);
  return i >= 0 && i < static_cast<int>(Sizes.size()) ? Sizes[i] : 0;
}

int TFrameSetElement::FrameLeft(const TElement& Frame) const
{
  const int i = FrameIndex(Frame);
  int Sum = 0;
  for (int j = 0; j < i && j < static_cast<int>(Sizes.size()); ++j) Sum += Sizes[j];
  return Sum;
}

void TFrameSetElement::UpdateSize(const TElement& Frame, int W, int H)
{
  const int i = FrameIndex(Frame);
  if (i < 0 || i + 1 >= static_cast<int>(Sizes.size())) return;
  const int V = IsRows ? H : W;
  if (V == 0) return;
  Sizes[i + 1] += Sizes[i] - V;
  Sizes[i] = V;
}

bool THtCommentElement::CalcStyle(TCSSStyleSheet& Styles)
{
  const bool Changed = TElement::CalcStyle(Styles);
  Style()->FDisplay = dsNone;
  return Changed;
}

}  // namespace html
