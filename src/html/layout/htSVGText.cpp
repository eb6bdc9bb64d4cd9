#include "html/layout/htSVGText.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "html/dom/htColors.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"

namespace html {

void TSVGText::SplitText()
{
  if (Runs) Runs->Clear();
  else Runs = std::make_unique<THtTextRuns>();
  if (Text.empty()) return;
  THtTextRun& Run = Runs->Add();
  Run.Start = 1;
  Run.Count = static_cast<int>(Text.size());
  Run.Flags.Include(trfText);
}

THtNodeClass TSVGTextElement::GetElementClass(StringView Tag, THtNode* ARoot)
{
  if (Tag.empty()) return &CreateNodeOf<TSVGText>;
  return TSVGBaseElement::GetElementClass(Tag, ARoot);
}

void TSVGTextElement::ParseAttribute(StringView Param, StringView Value)
{
  TSVGBaseElement::ParseAttribute(Param, Value);
  if (Param == u"xml:space" && Value == u"preserve") {
    AddVirtualCSS2(u"white-space", u"nowrap");
  } else if (Param == u"dx" && Value.find(u' ') != StringView::npos) {
    // One number per item, blanks or a comma between them.
    DXList.clear();
    std::size_t At = 0;
    while (At < Value.size()) {
      while (At < Value.size() && (Value[At] <= u' ' || Value[At] == u',')) ++At;
      const std::size_t End = std::min(Value.find_first_of(u" \t\r\n,", At), Value.size());
      if (End > At) DXList.push_back(static_cast<float>(FastStrToFloat(Value.substr(At, End - At))));
      At = End;
    }
  }
}

void TSVGTextElement::SetInnerText(StringView Value)
{
  BoxesCalculated = false;
  TSVGBaseElement::SetInnerText(Value);
}

void TSVGTextElement::CalcBoxes(TFlow* Flow)
{
  if (Count() == 0 || BoxesCalculated) return;
  const bool Own = Tag() == u"text";
  TFlow* F = Flow;
  if (Own) {
    if (!SelfFlow) SelfFlow = std::make_unique<TFlow>(*this);
    SelfFlow->Reset();
    F = SelfFlow.get();
  }
  for (int i = 0; i < Count(); ++i) ChildAt(i)->CalcBoxes(F);
  if (Own) PlaceRuns(*F);
  BoxesCalculated = true;
}

void TSVGTextElement::PlaceRuns(TFlow& F)
{
  const TSVGElementStyle& S = SVGStyle();
  F.UpdateMinMax();
  const float Width = F.MaxContentWidth;
  const float Anchor = S.TextAnchor == taEnd ? -Width : S.TextAnchor == taMiddle ? -Width / 2 : 0;
  // One line: the box is as wide as the text.
  FInnerWidth = ContentWidth = Width;
  // Rearm rewinds the start, so the text's y is set after it.
  F.Rearm();
  F.StartY = static_cast<int>(std::lround(UserPx(S.Y, true)));
  F.CalcLines();
  const float X = UserPx(S.X, false), Y = UserPx(S.Y, true);
  const float DX = UserPx(S.DX, false), DY = UserPx(S.DY, true);
  const float Ascent = F.Lines.empty() ? 0 : F.Lines.front().Ascent;
  OuterRect = {static_cast<float>(INT_MAX), static_cast<float>(INT_MAX), static_cast<float>(INT_MIN),
               static_cast<float>(INT_MIN)};
  float TX = 0, TY = 0;
  const TElement* Handled = this;
  bool Any = false;
  for (THtLineBlock* B = F.FirstBlock; B; B = B->NextBlock()) {
    const TElement* Owner = B->E ? B->E->Parent() : nullptr;
    if (Owner && Owner != this && Owner != Handled) {
      Handled = Owner;
      if (const auto* Span = dynamic_cast<const TSVGBaseElement*>(Owner)) {
        const TSVGElementStyle& T = Span->SVGStyle();
        if (!T.X.GetAuto()) TX = Span->UserPx(T.X, false) - B->Left - X;
        if (!T.Y.GetAuto()) TY = Span->UserPx(T.Y, true) - Y;
        if (!T.DX.GetAuto()) TX += Span->UserPx(T.DX, false);
        if (!T.DY.GetAuto()) TY += Span->UserPx(T.DY, true);
      }
    }
    B->Left = X + B->Left + Anchor + TX + DX;
    B->Top = B->Top - Ascent + TY + DY;
    OuterRect.Left = std::min(OuterRect.Left, B->Left);
    OuterRect.Top = std::min(OuterRect.Top, B->Top);
    OuterRect.Right = std::max(OuterRect.Right, B->Left + B->XSize());
    OuterRect.Bottom = std::max(OuterRect.Bottom, B->Top + B->YSize());
    Any = true;
  }
  if (!Any) OuterRect = {};
}

void TSVGTextElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  Flags.Include(efDrawn);
  Flags.Include(efCompletelyDrawn);
  const TSVGElementStyle& S = SVGStyle();
  if (S.Visibility == cvHidden) return;
  TElement* P = Parent();
  Style()->CalculatedOpacity = S.Opacity() * (P ? P->Style()->CalculatedOpacity : 1);
  const bool Transformed = S.HasTransform();
  if (Transformed && !ApplyTransform(DI.CX, DI.CY)) return;
  struct TRestore {
    TElement* E;
    ~TRestore()
    {
      if (E) E->RestoreTransform();
    }
  } Restore{Transformed ? this : nullptr};
  THtCanvas& Surface = *Document->Surface;
  const bool Own = Tag() == u"text";
  if (Own && !Surface.DocumentRectInView(OuterRect)) return;
  const float Opacity = S.CalculatedOpacity;
  // A tspan without a fill of its own paints with its text's brush.
  auto* Holder = dynamic_cast<TSVGBaseElement*>(P);
  THtBrush* Brush = !S.HasProp(cspFill) && Holder && !Own
                        ? Holder->GetFillBrush(Holder->OuterRect, Holder->Style()->CalculatedOpacity)
                        : GetFillBrush(OuterRect, Opacity);
  THtPen* Pen = GetStrokePen(Opacity);
  if (!Brush && !Pen) return;
  for (int i = 0; i < Count(); ++i) {
    TElement& Child = *ChildAt(i);
    auto* Text = dynamic_cast<TSVGText*>(&Child);
    if (!Text) {
      if (Child.Style()->FDisplay != dsNone) Child.Draw(Flow, DI);
      continue;
    }
    Text->ApplyFont(S.FillOpacity() * Opacity, true);
    const bool Colored = S.Fill != 0 && S.Fill != kNoColor;
    Text->TextStyle.Color = Colored ? S.Fill : S.TextColor();
    Text->TextStyle.Opacity = S.FillOpacity();
    Text->TextStyle.DecorationColor = Text->TextStyle.Color;
    if (!Text->LineBlocks || Text->LineBlocks->Empty() || !Text->Font) continue;
    const THtLineBlock& B = Text->LineBlocks->GetBlock(0);
    float W = B.XSize(), H = B.YSize();
    if (Text->Flags.Has(efVertical)) std::swap(W, H);
    const TRectF R{B.Left, B.Top, std::max(B.Left + W, OuterRect.Right), std::max(B.Top + H, OuterRect.Bottom)};
    Surface.DrawStringEx(Text->Text, R, *Text->Font, Text->TextStyle, DXList, Brush, Pen, 1,
                         static_cast<int>(Text->Text.size()));
  }
}

bool TSVGTextElement::ContainsPoint(float X, float Y, float, float, bool, bool Outside)
{
  const TPointF P = LocalPoint(X, Y);
  const float RX = std::nearbyint(P.X), RY = std::nearbyint(P.Y);
  if (RX >= OuterRect.Left && RX < OuterRect.Right && RY >= OuterRect.Top && RY < OuterRect.Bottom) return true;
  for (int i = 0; i < Count(); ++i) {
    TElement& Child = *ChildAt(i);
    if (auto* Text = dynamic_cast<TSVGText*>(&Child)) {
      if (!Text->LineBlocks) continue;
      for (int b = 0; b < Text->LineBlocks->Count(); ++b) {
        const THtLineBlock& B = Text->LineBlocks->GetBlock(b);
        const bool Vertical = Text->Flags.Has(efVertical);
        const float W = Vertical ? B.YSize() : B.XSize(), H = Vertical ? B.XSize() : B.YSize();
        if (P.X >= B.Left && P.X < B.Left + W && P.Y >= B.Top && P.Y < B.Top + H) return true;
      }
    } else if (Child.HitTest(P.X, P.Y, true, Outside)) {
      return true;
    }
  }
  return false;
}

void TSVGTextElement::GetStats(TSVGStats& Stats)
{
  TSVGBaseElement::GetStats(Stats);
  ++Stats.Texts;
}

}  // namespace html
