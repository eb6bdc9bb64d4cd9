// Painting of text: a text element's runs one at a time (search highlight,
// selection background, glyphs or their shadow, spelling marks), and the
// joined runs of one line that share a font, drawn in one canvas call.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "html/css/htCSSTransform.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

constexpr std::uint32_t kSpellMarkColor = 0xFFFF0000;
constexpr std::uint32_t kSelectionAlphaMask = 0x40FFFFFF;

bool HasLines(THtFontStyles Styles)
{
  return Styles.Has(hfsUnderline) || Styles.Has(hfsStrikeOut);
}

bool IsBlank(StringView s)
{
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 32; });
}

StringView Slice(StringView Text, int Start, int Count)
{
  const auto From = static_cast<std::size_t>(std::max(Start - 1, 0));
  if (From >= Text.size() || Count <= 0) return {};
  return Text.substr(From, static_cast<std::size_t>(Count));
}

// The run's rectangle in the flow moved to the surface.
TRectF RunRect(const THtLineBlock& LB, float DX, float DY)
{
  return Moved(LB.R(), DX, DY);
}

float LineHeightOf(TFlow* Flow, const THtLineBlock& LB)
{
  if (!Flow || LB.Line < 0 || LB.Line >= Flow->LineCount()) return LB.LogicalHeight;
  return Flow->GetLine(LB.Line)->Height;
}

// Whether B may join the batch under the joining mask: a text run, and under
// the strict mask (justified text, declared word spacing) no space or blank.
bool PassesMask(const THtLineBlock& B, bool Strict)
{
  return B.IsText() && !(Strict && (B.Flags.Has(trfSpace) || B.Flags.Has(trfBlank)));
}

TElementShadow TextShadowOf(const TBaseElementStyle& S)
{
  TElementShadow Shadow;
  S.TextShadow(Shadow);
  return Shadow;
}

bool DeclaresWordSpacing(const TElement& E)
{
  return E.Style()->HasProp(cspWordSpacing);
}

// Text in E's font cut so that it and an ellipsis fit Width (whole when it
// fits, nothing when it starts past the edge), for back-ends that draw plain
// strings; a pair of surrogates is never split.
String Ellipsized(const TTextElement& E, const String& Text, float Width)
{
  if (Width <= 0) return {};
  if (E.TextWidth(Text, 1, -1) <= Width) return Text;
  const String Mark = u"\u2026";
  const float Room = Width - E.TextWidth(Mark, 1, -1);
  std::size_t Low = 0, High = Text.size();
  while (Low < High) {
    const std::size_t Mid = (Low + High + 1) / 2;
    if (E.TextWidth(Text, 1, static_cast<int>(Mid)) <= Room)
      Low = Mid;
    else
      High = Mid - 1;
  }
  if (Low > 0 && Text[Low - 1] >= 0xD800 && Text[Low - 1] < 0xDC00) --Low;
  return Text.substr(0, Low) + Mark;
}

}  // namespace

// ---- one text element ----

bool TTextElement::DrawsNoGlyphs() const
{
  const TBaseElementStyle& S = *Style();
  const TWhiteSpace WS = WhiteSpace();
  return (WS == wsNormal || WS == wsNowrap) && IsBlank(Text) && !HasLines(S.TextStyle());
}

bool TTextElement::ShowsSelection(const THtLineBlock& LB) const
{
  if (!TextFlags.Has(tfInSelection) || Document->HideSelection) return false;
  return (SelStart <= LB.Start && LB.Start <= SelEnd) || (LB.Start <= SelStart && SelStart <= LB.Start + LB.Count);
}

void TTextElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  Flags.Include(efDrawn);
  RefreshSelectionRange();
  const TBaseElementStyle& S = *Style();
  if (!LineBlocks || LineBlocks->Empty() || DI.ZIndex != PaintZIndex() || S.CalculatedOpacity == 0) return;
  if (Empty && TextFlags.Has(tfNearBlock)) return;
  TRectF All{static_cast<float>(INT_MAX), static_cast<float>(INT_MAX), static_cast<float>(INT_MIN),
             static_cast<float>(INT_MIN)};
  for (int i = 0; i < LineBlocks->Count(); ++i) {
    const THtLineBlock& LB = LineBlocks->GetBlock(i);
    if (LB.XSize() <= 0) continue;
    All.Left = std::min(All.Left, LB.X());
    All.Top = std::min(All.Top, LB.Y());
    All.Right = std::max(All.Right, LB.X() + LB.XSize());
    All.Bottom = std::max(All.Bottom, LB.Y() + LB.YSize());
  }
  if (All.Left > All.Right || !RectInView(Moved(All, DI.CX, DI.CY))) return;
  if (!DrawsNoGlyphs()) ApplyFont(S.CalculatedOpacity, true);
  for (int i = 0; i < LineBlocks->Count(); ++i) {
    THtLineBlock& LB = LineBlocks->GetBlock(i);
    if (LB.Flags.Has(trfHidden) || LB.XSize() <= 0) continue;
    const TRectF R = RunRect(LB, DI.CX, DI.CY);
    if (RectInView(R)) DT(LB, Flow, R);
  }
}

void TTextElement::DrawLineBlock(TFlow* Flow, THtLineBlock& Block, const THtDrawInfo& DI)
{
  Flags.Include(efDrawn);
  RefreshSelectionRange();
  const TBaseElementStyle& S = *Style();
  if (S.CalculatedOpacity == 0 || (Empty && TextFlags.Has(tfNearBlock))) return;
  if (!DrawsNoGlyphs()) {
    if (!Font) ApplyFont(S.CalculatedOpacity, false);
    Font->SetStyle(S.TextStyle());
    TextStyle.Opacity = S.CalculatedOpacity;
  }
  DT(Block, Flow, RunRect(Block, DI.CX, DI.CY));
}

void TTextElement::DT(THtLineBlock& LB, TFlow* Flow, TRectF R)
{
  const TBaseElementStyle& S = *Style();
  if (S.CalculatedOpacity == 0 || !Font || !RectInView(R)) return;
  R.Right = std::ceil(R.Right);
  if (!Document->HighlightText().empty()) DrawHighlight(LB, R, Flow);
  if (ShowsSelection(LB)) DrawSelection(LB, Flow, R);
  THtCanvas& Surface = *Document->Surface;
  if (HasLines(S.TextStyle()) || !IsBlank(Slice(Text, LB.Start, LB.Count))) {
    TextStyle.RTL = LB.Bidi == bdRTL;
    if (S.NoTextShadow()) {
      Surface.DrawString(Text, R, *Font, TextStyle, LB.Start, LB.Count);
    } else {
      const TElementShadow Shadow = TextShadowOf(S);
      Surface.DrawTextShadow(Slice(Text, LB.Start, LB.Count), R, TextStyle, *Font, Shadow.OffsetX.GetPx(),
                             Shadow.OffsetY.GetPx(), Shadow.Blur.GetPx(), Shadow.Color);
    }
  }
  if (Document->SpellChecking) DrawSpellMark(LB, R, R.Bottom - R.Top);
}

void TTextElement::DrawHighlight(const THtLineBlock& LB, const TRectF& R, TFlow* Flow)
{
  const String& Needle = Document->HighlightText();
  const int L = static_cast<int>(Needle.size());
  const int TextLength = static_cast<int>(Text.size());
  if (L == 0 || TextLength == 0) return;
  // Matches crossing the run's edges are found by searching L characters
  // beyond each edge.
  const int From = std::max(1, LB.Start - L);
  const int To = std::min(TextLength, LB.Start + LB.Count + L);
  if (From > To) return;
  const String Piece = LowerKeepingPositions(String(Slice(Text, From, To - From + 1)));
  const float Height = LineHeightOf(Flow, LB);
  THtBrush* Brush = nullptr;
  THtCanvas& Surface = *Document->Surface;
  for (std::size_t At = Piece.find(Needle); At != String::npos; At = Piece.find(Needle, At + Needle.size())) {
    const int F = From + static_cast<int>(At);
    const int E = F + L - 1;
    if (F > LB.Start + LB.Count) break;
    const bool Overlaps = (F <= LB.Start && LB.Start <= E) || (LB.Start <= F && F <= LB.Start + LB.Count);
    if (!Overlaps) continue;
    const float X0 = F > LB.Start ? TextWidth(Text, LB.Start, F - LB.Start) : 0;
    const float X1 = E < LB.Start + LB.Count - 1 ? TextWidth(Text, LB.Start, E - LB.Start + 1) : R.Right - R.Left + 1;
    if (X1 - X0 <= 1) continue;
    if (!Brush) Brush = &Surface.GetBrush(Document->HighlightTextColor);
    Surface.FillRectangle(*Brush, R.Left + X0, R.Top, X1 - X0 + 1, Height);
  }
}

bool TTextElement::SelectionExtent(const THtLineBlock& LB, const TRectF& R, float& X0, float& X1) const
{
  if (LB.Start + LB.Count <= SelStart) return false;
  const float Width = R.Right - R.Left;
  const int End = LB.Start + LB.Count - 1;
  if (LB.Bidi == bdRTL) {
    X0 = SelEnd < End ? TextWidth(Text, SelEnd + 1, End - SelEnd) : 0;
    X1 = LB.Start < SelStart ? TextWidth(Text, SelStart, LB.Start + LB.Count - SelStart) : Width;
  } else {
    X0 = LB.Start < SelStart ? TextWidth(Text, LB.Start, SelStart - LB.Start) : 0;
    X1 = SelEnd < End ? TextWidth(Text, LB.Start, SelEnd - LB.Start + 1) : Width;
  }
  return X1 - X0 > 1;
}

void TTextElement::DrawSelection(const THtLineBlock& LB, TFlow* Flow, const TRectF& R)
{
  float X0 = 0, X1 = 0;
  if (!SelectionExtent(LB, R, X0, X1)) return;
  THtCanvas& Surface = *Document->Surface;
  Surface.FillRectangle(Surface.GetBrush(Document->HighlightColor & kSelectionAlphaMask), R.Left + X0, R.Top, X1 - X0,
                        LineHeightOf(Flow, LB));
}

void TTextElement::DrawSpellMark(const THtLineBlock& LB, const TRectF& R, float Height)
{
  const TBaseElementStyle& S = *Style();
  if (!LB.Flags.Has(trfSpellIncorrect) || !Visible() || S.CalculatedOpacity <= 0) return;
  THtCanvas& Surface = *Document->Surface;
  THtPen& Pen = Surface.GetPen(kSpellMarkColor, 1.0f);
  Pen.SetWidth(0.5f);
  Pen.SetStyle(hpsSolid);
  const float Y = R.Top + std::round(Height) - 0.5f;
  Surface.DrawWavyLine(R.Left, Y, R.Right, Y, Pen);
}

// ---- joined runs of one line ----

THtLineBlock* TElement::DrawTextLine(THtLineBlock& Head, TFlow& Flow, const THtDrawInfo& DI)
{
  auto& HeadE = static_cast<TTextElement&>(*Head.E);
  THtCanvas& Surface = *Document->Surface;
  const bool Layouts = Surface.GetFlags().Has(hcfSupportsTextLayouts);
  const TBaseElementStyle& HS = *HeadE.Style();
  HeadE.ApplyFont(HS.CalculatedOpacity, true);
  const bool HeadShadow = !HS.NoTextShadow();
  String Text(Head.DisplayText());

  // Joining: the runs that follow on the same line with the same font.
  bool Strict = Style()->TextAlign() == thJustify || DeclaresWordSpacing(HeadE);
  std::vector<THtLineBlock*> TextRuns{&Head};
  THtLineBlock* Last = &Head;
  THtLineBlock* LastText = &Head;
  for (THtLineBlock* B = Head.NextBlock(); B; B = B->NextBlock()) {
    const bool Marker = B->Flags.Has(trfInlineStart) || B->Flags.Has(trfInlineEnd);
    if (!B->IsText() && !Marker) break;
    if (B->Bidi != Head.Bidi && (B->Bidi == bdRTL || Head.Bidi == bdRTL)) break;
    if (B->Line != Head.Line || B->VAlign != Head.VAlign || B->Flags.Has(trfTab) || Head.Flags.Has(trfTab) ||
        B == Flow.LastBlocktoPrint)
      break;
    if (B->E != Last->E) {
      const TBaseElementStyle& BS = *B->E->Style();
      // A transparent run is left to the painting step, which skips it.
      if (BS.NoTextShadow() == HeadShadow || B->E->PaintZIndex() != HeadE.PaintZIndex() || BS.CalculatedOpacity == 0)
        break;
    }
    if (B->IsText()) {
      if (DeclaresWordSpacing(*Last->E)) Strict = true;
      if (!PassesMask(*LastText, Strict) || (B->E != Last->E && !PassesMask(*B, Strict))) break;
      auto& E = static_cast<TTextElement&>(*B->E);
      if (!B->Flags.Has(trfHidden)) {
        // One canvas call draws with one font.
        if (E.Font != HeadE.Font) break;
        if (B->LogicalWidth > 0) Text += B->DisplayText();
        TextRuns.push_back(B);
        LastText = B;
      }
    } else {
      if (B->LogicalWidth != 0 || !Layouts) break;
      if (B->Flags.Has(trfInlineStart)) B->E->DrawLineBlock(&Flow, *B, DI);
    }
    Last = B;
  }

  for (char16_t& c : Text)
    if (c == u'\r' || c == u'\t') c = u' ';
  if (LastText->Flags.Has(trfHyphen)) {
    // The soft hyphen the line broke at shows as a hyphen.
    if (!Text.empty() && Text.back() == u'\u00AD') Text.pop_back();
    Text += u'-';
  }
  TRectF R = Head.R();
  R.Left = std::min(R.Left, LastText->X());
  R.Right = std::max(R.Right, LastText->X() + LastText->XSize());
  const bool Ellipsis = Style()->TextOverflow() == toEllipsis;
  const bool Overflows = Ellipsis && R.Right > FInnerWidth;
  if (Ellipsis) R.Right = std::min(R.Right, FInnerWidth);
  R = Moved(R, DI.CX, DI.CY);
  if (!RectInView(R)) return Last;
  const bool DrawGlyphs = !IsBlank(Text) || HasLines(HS.TextStyle());
  const int Length = static_cast<int>(Text.size());

  std::unique_ptr<THtTextObject> Object;
  if (Layouts) {
    Object = Surface.CreateTextObject(Text, *HeadE.Font, HeadE.TextStyle, R, 1, Length);
    Object->Ellipsis = HS.TextOverflow() == toEllipsis;
    if (HeadShadow) {
      const TElementShadow Shadow = TextShadowOf(HS);
      Object->Shadow = true;
      Object->ShadowX = Shadow.OffsetX.GetPx();
      Object->ShadowY = Shadow.OffsetY.GetPx();
      Object->ShadowColor = Shadow.Color;
    }
  }
  if (!Document->HighlightText().empty()) {
    for (THtLineBlock* B : TextRuns) {
      auto& E = static_cast<TTextElement&>(*B->E);
      E.Flags.Include(efDrawn);
      E.ApplyFont(E.Style()->CalculatedOpacity, true);
      E.DrawHighlight(*B, RunRect(*B, DI.CX, DI.CY), &Flow);
    }
    if (Ellipsis) R.Right = std::min(R.Right, Document->ViewPortRect.Right);
  }

  const THtFontStyles HeadStyles = HS.TextStyle();
  int Offset = 1;
  float SelLeft = -1, SelRight = -1;
  const TElement* Applied = &HeadE;
  for (THtLineBlock* B : TextRuns) {
    auto& E = static_cast<TTextElement&>(*B->E);
    E.Flags.Include(efDrawn);
    E.RefreshSelectionRange();
    if (&E != Applied) {
      E.ApplyFont(E.Style()->CalculatedOpacity, true);
      Applied = &E;
    }
    const TBaseElementStyle& ES = *E.Style();
    if (Object) {
      const THtFontStyles Styles = ES.TextStyle();
      if (Styles != HeadStyles || HasLines(Styles))
        Object->SetStyle(Styles, Offset, B->Count, ES.TextDecorationColor(), ES.TextDecorationStyle());
      if (E.TextStyle.Color != HeadE.TextStyle.Color && !Document->DefaultColorOnly)
        Object->SetColor(E.TextStyle.Color, Offset, B->Count);
    }
    const TRectF BR = RunRect(*B, DI.CX, DI.CY);
    if (E.ShowsSelection(*B)) {
      float X0 = 0, X1 = 0;
      if (!Document->BlendedSelection) {
        E.DrawSelection(*B, &Flow, BR);
      } else if (E.SelectionExtent(*B, BR, X0, X1)) {
        SelLeft = SelLeft < 0 ? BR.Left + X0 : std::min(SelLeft, BR.Left + X0);
        SelRight = std::max(SelRight, BR.Left + X1);
      }
    }
    if (Document->SpellChecking) E.DrawSpellMark(*B, BR, BR.Bottom - BR.Top);
    if (B->LogicalWidth > 0) Offset += B->Count;
  }

  if (DrawGlyphs) {
    if (Object) {
      Surface.DrawTextObject(*Object, R, *HeadE.Font);
      if (SelLeft >= 0) Document->AddSelectionRect({SelLeft, R.Top, SelRight < 0 ? R.Right : SelRight, R.Bottom});
    } else {
      HeadE.TextStyle.RTL = Head.Bidi == bdRTL;
      if (Overflows) Text = Ellipsized(HeadE, Text, R.Right - R.Left);
      if (Text.empty()) return Last;
      Surface.DrawString(Text, R, *HeadE.Font, HeadE.TextStyle, 1, static_cast<int>(Text.size()));
      if (HeadShadow) {
        const TElementShadow Shadow = TextShadowOf(HS);
        Surface.DrawTextShadow(Text, R, HeadE.TextStyle, *HeadE.Font, Shadow.OffsetX.GetPx(), Shadow.OffsetY.GetPx(),
                               Shadow.Blur.GetPx(), Shadow.Color);
      }
    }
  }
  return Last;
}

}  // namespace html
