// The document-level driver of layout and painting: a viewport in device
// pixels becomes the root box's size, the tree is styled and laid out for it,
// and a paint pass draws the laid-out tree onto a canvas, through an
// off-screen bitmap when the canvas class asks for one, with the blended
// selection overlay at its end.
#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/base/htAnimation.h"
#include "html/base/htNumUtils.h"
#include "html/css/htStyleLookup.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPageBreakElement.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTable.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

// Sets a flag for the lifetime of a scope, also when it is left by an exception.
class TFlagScope {
public:
  explicit TFlagScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
};

float Nearest(float X) { return std::nearbyint(X); }

// The nearest int, held to int's range: a box of a hostile size (1e39px) is
// infinite as a float, and converting that is undefined.
int NearestInt(float X)
{
  if (std::isnan(X)) return 0;
  return static_cast<int>(std::clamp<double>(std::nearbyint(X), std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max()));
}

TRectF ScaledViewPort(const TRect& V, int DPI)
{
  const float Factor = DPI > 0 ? 96.0f / static_cast<float>(DPI) : 1;
  const auto L = static_cast<float>(V.Left), T = static_cast<float>(V.Top);
  return {L, T, L + static_cast<float>(V.Right - V.Left) * Factor, T + static_cast<float>(V.Bottom - V.Top) * Factor};
}

TRectF ToRectF(const TRect& R)
{
  return {static_cast<float>(R.Left), static_cast<float>(R.Top), static_cast<float>(R.Right),
          static_cast<float>(R.Bottom)};
}

float OverlapLength(const TRectF& A, const TRectF& B)
{
  return std::max(0.0f, std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top));
}

// Rows of one line joined: an entry absorbs the next ones that start at or
// right of it and overlap it by more than half the taller height.
std::vector<TRectF> MergedSelectionRows(const std::vector<TRectF>& Rects)
{
  std::vector<TRectF> Rows;
  for (const TRectF& R : Rects) {
    if (!Rows.empty()) {
      TRectF& Last = Rows.back();
      const float Taller = std::max(Last.Bottom - Last.Top, R.Bottom - R.Top);
      if (R.Left >= Last.Left && OverlapLength(Last, R) > Taller / 2) {
        Last = {std::min(Last.Left, R.Left), std::min(Last.Top, R.Top), std::max(Last.Right, R.Right),
                std::max(Last.Bottom, R.Bottom)};
        continue;
      }
    }
    Rows.push_back(R);
  }
  return Rows;
}

}  // namespace

void THtDocument::CalcSize(int AWidth, int AHeight)
{
  CalcSize(TRect{0, 0, AWidth, AHeight});
}

void THtDocument::CalcSize(const TRect& AViewPort)
{
  if (Calculating) return;
  const TFlagScope CalculatingScope(Calculating);
  ++LayoutCount;
  ReadViewportHeight = false;
  const TStyleLookupScope Lookups;
  const TFlagScope InCalculationScope(InCalculation);
  SetFlag(efNeedRecalc, true, false, true);
  const float OldWidth = ContentWidth, OldHeight = ContentHeight;

  Surface->Scene.ViewPort = AViewPort;
  ViewPortRect = ScaledViewPort(AViewPort, DPI);
  ClientWidth = Nearest(ViewPortRect.Right - ViewPortRect.Left);
  ClientHeight = Nearest(ViewPortRect.Bottom - ViewPortRect.Top);
  // The styles were computed for the width known then (0 before the first
  // layout): rules of @media sets that change for this width restyle.
  const auto Width = static_cast<std::int64_t>(ClientWidth);
  if (Styles.TestMediaSets(Media, Width, Width))
    RecalcStyles();
  else if (Changed)
    CalcStyle(Styles);
  NeedRecalc = false;
  NeedFullRecalc = false;
  NeedRepaint = true;

  if (RootFlow)
    RootFlow->Reset();
  else
    RootFlow = std::make_unique<TFlow>(*this);
  ContentWidth = ContentHeight = 0;
  {
    const std::lock_guard<std::recursive_mutex> Lock(LayoutLock);
    FInnerHeight = ClientHeight;
    const TMeasure W = Style()->Width();
    // A width of 0 sets no limit: the document is as wide as its widest
    // unbroken content, measured by a first box pass.
    if (AViewPort.Right - AViewPort.Left <= 0 && W.GetAuto()) {
      SetRootWidth(0);
      CalcBoxes(RootFlow.get());
      ClientWidth = std::min(std::ceil(MaxContentWidth() + InnerDeltaX() + OuterDeltaX()),
                             static_cast<float>(kMaxUnlimitedWidth));
      RootFlow->Reset();
    }
    SetRootWidth(W.GetAuto() ? ClientWidth : static_cast<float>(W.GetPxInt()));
    CalcBoxes(RootFlow.get());
    BeforeCalcLayout();
    if (LineBlocks && !LineBlocks->Empty()) {
      LineBlocks->GetBlock(0).Left = 0;
      LineBlocks->GetBlock(0).Top = 0;
    }
    CalcLayout();
    FixedRects.clear();
    CalcOutOfFlowPositions();

    DocumentWidth = LaidOutWidth();
    DocumentHeight = NearestInt(CalcHeight());
    if (SelfFlow)
      DocumentHeight =
          std::max(DocumentHeight, NearestInt(std::ceil(InnerDeltaY() + SelfFlow->UsedHeight + OuterDeltaY())));
    const TBaseElementStyle* BodyStyle = BodyElement ? BodyElement->Style() : nullptr;
    if (CalcHeight() < ContentHeight && (!BodyStyle || BodyStyle->Height().GetAuto())) {
      OuterRect.Bottom = std::max(OuterRect.Bottom, ContentHeight);
      DocumentHeight = std::max(DocumentHeight, NearestInt(CalcHeight()));
    }
    if (BodyStyle && BodyElement != this) {
      if (const TMeasure H = BodyStyle->Height(); !H.GetAuto()) OuterRect.Bottom = static_cast<float>(H.GetPxInt());
      if (const TMeasure BW = BodyStyle->Width(); !BW.GetAuto()) OuterRect.Right = static_cast<float>(BW.GetPxInt());
    }
    // The root box is at least the viewport tall: content that does not
    // reach below the viewport leaves the root's height to it.
    const float RootBottom = OuterRect.Bottom;
    if (RootBottom <= ClientHeight || static_cast<float>(DocumentHeight) <= ClientHeight) ReadViewportHeight = true;
    OuterRect = TRectF{0, 0, OuterRect.Right, std::max(RootBottom, ClientHeight)};
    CalcRects();
  }
  ContentHeight += InnerDeltaY() + OuterDeltaY();
  // Equal within one pixel counts as the same size: rounding must not make
  // a host resize its scroll range over and over.
  const bool Resized = std::fabs(ContentHeight - OldHeight) > 1.0f || std::fabs(ContentWidth - OldWidth) > 1.0f;
  if (Resized && !Painting && OnSizeChanged) OnSizeChanged(this);
}

bool THtDocument::LayoutHoldsForHeight(int Height) const
{
  const float Client = ScaledViewPort({0, 0, 0, Height}, DPI).Bottom;
  return !ReadViewportHeight && Client < static_cast<float>(DocumentHeight) && Client < OuterRect.Bottom;
}

void THtDocument::SetRootWidth(float RootWidth)
{
  FInnerWidth = RootWidth - OuterDeltaX() - InnerDeltaX();
  OuterRect = TRectF{0, 0, RootWidth, ClientHeight};
  CalcRects();
  SetContainer(this);
}

int THtDocument::LaidOutWidth() const
{
  int Width = std::max(NearestInt(CalcWidth()), NearestInt(ContentWidth));
  if (SelfFlow)
    Width = std::max(
        Width, NearestInt(std::ceil(InnerDeltaX() + static_cast<float>(SelfFlow->ContentWidth) + OuterDeltaX())));
  return Width;
}

void THtDocument::Recalc()
{
  CalcSize(Surface->Scene.ViewPort);
}

void THtDocument::SetDPI(int Value)
{
  DPI = Value;
  Surface->DPI = Value;
}

void THtDocument::Draw(THtDrawTarget* Canvas, const TRect& DrawRect)
{
  const TRect Clip{std::max(DrawRect.Left, 0), std::max(DrawRect.Top, 0), DrawRect.Right, DrawRect.Bottom};
  Draw(Canvas, DrawRect, Clip, 0, 0, 0);
}

void THtDocument::Draw(THtDrawTarget* Canvas, const TRect& AViewPort, const TRect& AClipRect, float ADocOffsetX,
                       float ADocOffsetY, std::uint32_t AWindowHandle)
{
  if (Painting) {
    NeedRepaint = true;
    return;
  }
  if (Changed) CalcStyle(Styles);
  const TFlagScope PaintingScope(Painting);
  if (Paged) DoubleBuffered = false;
  THtCanvasScene& Scene = Surface->Scene;
  Scene.Canvas = Canvas;
  Scene.ViewPort = AViewPort;
  FDocOffsetX = ADocOffsetX;
  FDocOffsetY = ADocOffsetY;
  Scene.OffsetX = ADocOffsetX;
  Scene.OffsetY = ADocOffsetY;
  Scene.ClipRect = AClipRect;
  Scene.Window = AWindowHandle;
  Scene.Scale = Surface->ScaleFactor;
  if (CanvasClass->GetFlags().Has(hcfFullRepaint) && !Paged) Scene.ClipRect = Scene.ViewPort;
  ViewPortRect = ScaledViewPort(AViewPort, DPI);
  ClientWidth = Nearest(ViewPortRect.Right - ViewPortRect.Left);
  if (NeedRecalc) Recalc();
  PaintScene();
}

void THtDocument::Repaint()
{
  if (Painting) {
    NeedRepaint = true;
    return;
  }
  if (OnRepaint)
    OnRepaint(this);
  else
    PaintScene();
  NeedRepaint = false;
}

void THtDocument::PaintScene()
{
  ++PaintCount;
  const TStyleLookupScope Lookups;
  THtCanvasScene Local = Surface->Scene;
  Flags.Exclude(efHasAnimatedImages);
  if (BeforePaint) BeforePaint(this);
  if (!Local.Canvas && !Paged) return;
  if (!RootFlow) RootFlow = std::make_unique<TFlow>(*this);
  const TRect& Clip = Local.ClipRect;
  const auto W = static_cast<int>(Nearest(static_cast<float>(Clip.Right - Clip.Left) * Surface->ScreenScale));
  const auto H = static_cast<int>(Nearest(static_cast<float>(Clip.Bottom - Clip.Top) * Surface->ScreenScale));
  if (W <= 0 || H <= 0) return;
  NeedRepaint = false;
  SelectionRects.clear();
  if (!Paged) UpdateControls();

  THtDrawTarget* Target = Local.Canvas;
  const bool Buffered = DoubleBuffered && !Paged && Target;
  if (Buffered) {
    if (!B)
      B = Surface->CreateBitmap(W, H);
    else if (B->GetWidth() != W || B->GetHeight() != H)
      B->SetSize(W, H);
  }
  // A back-end without bitmaps paints straight onto the target.
  const bool ThroughBitmap = Buffered && B;
  if (ThroughBitmap) {
    Local.Canvas = B->GetCanvas();
    Local.Bitmap = B.get();
    // The bitmap's origin is the clip's top-left corner.
    Local.ViewPort = {Local.ViewPort.Left - Clip.Left, Local.ViewPort.Top - Clip.Top,
                      Local.ViewPort.Right - Clip.Left, Local.ViewPort.Bottom - Clip.Top};
    Local.ClipRect = {0, 0, Clip.Right - Clip.Left, Clip.Bottom - Clip.Top};
  }
  Local.OffsetX = FDocOffsetX;
  Local.OffsetY = FDocOffsetY;

  if (BeforeBeginScene) BeforeBeginScene(this, Local);
  Surface->BeginScene(Local);
  {
    struct TSceneEnd {
      THtCanvas& Surface;
      ~TSceneEnd() { Surface.EndScene(); }
    } SceneEnd{*Surface};
    if (!Paged && !Style()->BackgroundPresent()) Surface->Clear(DefaultBackgroundColor);
    TElement::Draw(RootFlow.get(), THtDrawInfo{});
    if (Paged) {
      DrawFootNotes();
      DrawRunningElements();
      FootNotesHeight = 0;
    }
    if (!Paged && SizingElement && SizingElement->SizeTracking()) DrawResizeHint();
    if (BlendedSelection) DrawBlendedSelection();
    DrawSelectionHandles();
    Surface->BeforeEndScene();
    if (BeforeEndScene) BeforeEndScene(this, Surface->Scene);
  }
  if (ThroughBitmap) B->DrawOnCanvas(*Target, ToRectF(Clip), 255, false);
  // An animated image in view plays on the animation timer.
  if (Flags.Has(efHasAnimatedImages)) SubscribetoAnimation();
}

void THtDocument::SetHighlightText(const String& Value)
{
  FHighlightText = LowerKeepingPositions(Value);
}

void THtDocument::AddSelectionRect(const TRectF& R)
{
  std::vector<TRectF>& A = SelectionRects;
  if (!A.empty()) {
    const TRectF& L = A.back();
    if (R.Left >= L.Right && OverlapLength(R, L) > 0) {
      A.push_back(R);
      return;
    }
    if (L.Left >= R.Right && OverlapLength(R, L) > 0) {
      // Before every rectangle of the line that lies right of it.
      auto At = A.end() - 1;
      while (At != A.begin() && std::prev(At)->Left >= R.Right && OverlapLength(R, *std::prev(At)) > 0) --At;
      A.insert(At, R);
      return;
    }
  }
  // After the last entry whose top is not below R's.
  auto At = A.end();
  while (At != A.begin() && std::prev(At)->Top > R.Top) --At;
  A.insert(At, R);
}

void THtDocument::DrawBlendedSelection()
{
  const std::vector<TRectF> Rows = MergedSelectionRows(SelectionRects);
  if (Rows.empty()) return;
  // One outline: down the right sides, back up the left sides.
  std::unique_ptr<THtPath> Path = Surface->CreatePath(false);
  Path->SetFillModeWinding(true);
  Path->StartFigure();
  Path->MoveTo(Rows.front().Left, Rows.front().Top);
  for (const TRectF& Row : Rows) {
    Path->LineTo(Row.Right, Row.Top);
    Path->LineTo(Row.Right, Row.Bottom);
  }
  for (auto Row = Rows.rbegin(); Row != Rows.rend(); ++Row) {
    Path->LineTo(Row->Left, Row->Bottom);
    Path->LineTo(Row->Left, Row->Top);
  }
  Path->CloseFigure();
  Surface->SetSmoothingMode(false);
  Surface->FillPath(Surface->GetBrush((HighlightColor & 0x00FFFFFF) | 0x40000000), *Path);
  Surface->DrawPath(Surface->GetPen(HighlightColor | 0xFF000000, 1), *Path);
  Surface->SetSmoothingMode(true);
}

String THtDocument::ResizeHintText() const
{
  const TElement& E = *SizingElement;
  const TRectF B = E.BorderRect();
  const auto* Cell = dynamic_cast<const TTableCell*>(&E);
  const TTableElement* Table = Cell ? Cell->Table() : nullptr;
  if (Table && E.Style()->Width().FMUnit == muPercent) {
    const float TableWidth = Table->BorderRect().Right - Table->BorderRect().Left;
    return FormatPercent(TableWidth > 0 ? (B.Right - B.Left) * 100 / TableWidth : 0) + u"%";
  }
  if (E.Flags.Has(efHSizeTracking))
    return qvx::IntToStr(PendingUserWidth ? PendingUserWidth : NearestInt(B.Right - B.Left)) + u" px";
  return qvx::IntToStr(PendingUserHeight ? PendingUserHeight : NearestInt(B.Bottom - B.Top)) + u" px";
}

void THtDocument::DrawResizeHint()
{
  if (OnShowResizeHint) {
    OnShowResizeHint(SizingElement);
    return;
  }
  const TElement& E = *SizingElement;
  const TRectF B = Moved(E.BorderRect(), E.GetSurfaceLeft(), E.GetSurfaceTop());
  // Above the top-right corner; above the bottom-left one while the height
  // follows the pointer, so the label stays clear of the edge being dragged.
  const bool Vertical = E.Flags.Has(efVSizeTracking);
  const float X = Vertical ? B.Left + 5 : B.Right;
  const float Y = std::max(0.0f, (Vertical ? B.Bottom : B.Top) - 20);
  const TRectF Box{X, Y, X + 70, Y + 15};
  Surface->SetSmoothingMode(true);
  Surface->FillRoundRect(Surface->GetBrush(0xE0EEEEEE), {Box.Left - 4, Box.Top - 3, Box.Right, Box.Bottom}, 10, 10);
  const String Text = ResizeHintText();
  THtFont& Font = GetFont(u"Arial", {}, {}, 13 * Surface->ScaleFactor);
  THtTextStyle TextStyle;
  TextStyle.Color = 0xFF808080;
  const float TextW = Surface->MeasureString(Text, Font, TextStyle, 1, 1, -1);
  const float Left = Box.Left + (70 - TextW) / 2;
  Surface->DrawString(Text, {Left, Box.Top, Left + TextW, Box.Bottom}, Font, TextStyle, 1, static_cast<int>(Text.size()));
}

void THtDocument::DrawSelectionHandles()
{
  if (!TouchEnabled || Selection->Empty()) return;
  const auto DrawEnd = [&](TElement* E, int Pos, bool IsStart) {
    auto* Text = dynamic_cast<TTextElement*>(E);
    if (!Text) return;
    // The caret point in document coordinates, moved onto the surface.
    const TPointF P = Text->CharPoint(Pos, !IsStart);
    const float DX = Text->GetSurfaceLeft() - Text->GetRealLeft(), DY = Text->GetSurfaceTop() - Text->GetRealTop();
    const float H = Text->Style()->FontSizePx();
    const TRectF R{P.X + DX, P.Y + DY, P.X + DX + 10, P.Y + DY + H};
    const std::uint32_t Color = 0xA09090FE;
    const float Radius = Nearest(8 / std::sqrt(Surface->Scene.Scale > 0 ? Surface->Scene.Scale : 1.0f));
    Surface->SetSmoothingMode(true);
    Surface->FillEllipse(Surface->GetBrush(Color), R.Left - Radius, R.Bottom + 8 - Radius, 2 * Radius, 2 * Radius);
    Surface->DrawLine(Surface->GetPen(Color, 2), R.Left, R.Top, R.Left, R.Bottom + 8);
    // Where a press picks the handle up again, in document coordinates.
    (IsStart ? Selection->LeftPoint : Selection->RightPoint) = {R.Left - DX, R.Bottom - DY + 8};
  };
  DrawEnd(Selection->RealStartElement(), Selection->RealStartPos(), true);
  DrawEnd(Selection->RealEndElement(), Selection->RealEndPos(), false);
}

std::unique_ptr<THtCanvasBitmap> THtDocument::AsBitmap(const TRect& RSource, const TRect& RDest, float AScale)
{
  std::unique_ptr<THtCanvasBitmap> Bitmap = Surface->CreateBitmap(RDest.Right, RDest.Bottom);
  if (!Bitmap) return nullptr;
  Surface->ScaleFactor = AScale;
  SetDPI(static_cast<int>(Nearest(96 * AScale)));
  Draw(Bitmap->GetCanvas(), RSource);
  return Bitmap;
}

// ---------------------------------------------------------------------------
// The boxes of a page's margins: running headers and footers, footnotes.

void THtDocument::ClearFootNotes()
{
  FFootNotes.clear();
  FFootNoteSet.clear();
}

namespace {

bool IsHeading(const TElement& E) { return E.Style()->RunningBlock() == u"heading"; }

}  // namespace

std::vector<THtDocument::TPageRunning> THtDocument::PageRunningElements()
{
  std::vector<TPageRunning> Res;
  if (PageSection) {
    if (TElement* H = PageSection->Header()) Res.push_back({H, true});
    if (TElement* F = PageSection->Footer()) Res.push_back({F, false});
    return Res;
  }
  std::vector<StringView> Names;
  for (auto E = RunningElements.rbegin(); E != RunningElements.rend(); ++E) {
    if (!(*E)->MatchesPage(0)) continue;
    const StringView Name = (*E)->Style()->RunningBlock();
    if (std::ranges::find(Names, Name) != Names.end()) continue;
    Names.push_back(Name);
    Res.push_back({*E, IsHeading(**E)});
  }
  return Res;
}

// Lays a running element out at the origin, as wide as the page's content.
void LayOutRunning(TElement& E)
{
  E.Document->LoseCompleteness(E, false, true);
  E.OffsetRects(-E.OuterRect.Left, -E.OuterRect.Top);
  E.BeforeCalcLayout();
  E.CalcLayout();
  E.CalcOutOfFlowPositions();
}

float RunningHeight(const TElement& E) { return std::max(E.OuterDeltaY() + E.ContentHeight, E.CalcHeight()); }

namespace {

// Laying out the boxes of the page's margins is no content of the page.
class TMarginBoxesPass {
public:
  explicit TMarginBoxesPass(THtDocument& D)
      : Document(D), Calculation(D.InCalculation), Overflow(D.PageOverflow)
  {
    D.InCalculation = true;
  }
  ~TMarginBoxesPass()
  {
    Document.InCalculation = Calculation;
    Document.PageOverflow = Overflow;
  }
  TMarginBoxesPass(const TMarginBoxesPass&) = delete;
  TMarginBoxesPass& operator=(const TMarginBoxesPass&) = delete;

  // Paints E, laid out at the origin, CY below the page's content top.
  void Paint(TElement& E, float CY)
  {
    Document.Changed = Document.NeedRecalc = false;
    THtDrawInfo DI;
    DI.CY = CY;
    E.Draw(Document.RootFlow.get(), DI);
    E.SetFlag(efCompletelyDrawn, true, false, true);
  }

private:
  THtDocument& Document;
  const bool Calculation, Overflow;
};

}  // namespace

void THtDocument::DrawRunningElements()
{
  if (RunningElements.empty()) return;
  TMarginBoxesPass Pass(*this);
  const auto Top = static_cast<float>(PageMargins[0]);
  for (const auto [E, AtTop] : PageRunningElements()) {
    E->Flags.Exclude(efStyleCalculated);
    E->CalcStyle(Styles);
    LayOutRunning(*E);
    Pass.Paint(*E, AtTop ? -Top : PageHeightPixels - Top - RunningHeight(*E));
  }
}

void THtDocument::DrawFootNotes()
{
  if (FFootNotes.empty()) return;
  TMarginBoxesPass Pass(*this);
  // They start where the page's content ends: the bottom margin holds them
  // above the running footer.
  const float Y = PageHeightPixels - static_cast<float>(PageMargins[0] + PageMargins[2]);
  FootNotesHeight = 0;
  for (TElement* E : FFootNotes) {
    LayOutRunning(*E);
    Pass.Paint(*E, Y + FootNotesHeight);
    FootNotesHeight += std::nearbyint(E->CalcHeight());
  }
  ClearFootNotes();
}

void THtDocument::LoseCompleteness(TElement& E, bool Up, bool Down)
{
  E.SetFlag(efCompletelyDrawn, false, Up, Down);
  FIncomplete.emplace_back(&E, Down);
}

void THtDocument::RestoreCompleteness()
{
  if (Page == 0) {
    SetFlag(efCompletelyDrawn, true, false, true);
  } else {
    Flags.Include(efCompletelyDrawn);
    // Up from each mark, since its ancestors may have been marked with it.
    // A subtree marked whole is walked whole.
    for (const auto& [E, Down] : FIncomplete) {
      E->SetFlag(efCompletelyDrawn, true, true, false);
      if (Down) E->SetFlag(efCompletelyDrawn, true, false, true);
    }
  }
  FIncomplete.clear();
}

void THtDocument::SubscribetoAnimation()
{
  if (FSubscribedtoAnimation || !AnimationTimer) return;
  FSubscribedtoAnimation = true;
  AnimationTimer->RegisterDoc(this);
}

}  // namespace html
