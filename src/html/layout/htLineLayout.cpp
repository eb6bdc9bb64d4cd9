// Breaking a flow's run chain into lines: one pass over the chain that
// collects the runs of a line until one does not fit (or a forced break, a
// block box or the end of the chain closes it), resolves where the line
// really ends (at a break opportunity, by splitting or hyphenating text, or
// lower down beside floats), lets trailing blanks hang, and hands the line to
// CalcCurrentLine. Every run is visited a bounded number of times, so the
// pass is linear in the length of the chain.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "html/base/htNumUtils.h"
#include "html/canvas/htHyphenation.h"
#include "html/css/htBlockFloats.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

bool IsVerticalMode(TCSSWritingMode Mode)
{
  return Mode == wmVerticalRL || Mode == wmVerticalLR;
}

bool IsAtomicDisplay(TDisplayStyle D)
{
  return IsAtomicInline(D) || D == dsTableCell;
}

constexpr char16_t kSoftHyphen = 0x00AD;

// The run's characters in its text element's prepared text.
StringView RunText(const THtLineBlock& R)
{
  const String& Text = static_cast<const TTextElement&>(*R.E).Text;
  const auto From = static_cast<std::size_t>(std::max(R.Start - 1, 0));
  if (From >= Text.size()) return {};
  return StringView(Text).substr(From, static_cast<std::size_t>(std::max(R.Count, 0)));
}

// The indexes (into the text) of the soft hyphens in the characters [From, To).
std::span<const std::uint32_t> IndexesIn(const std::vector<std::uint32_t>& Indexes, std::size_t From, std::size_t To)
{
  const auto First = std::lower_bound(Indexes.begin(), Indexes.end(), From);
  const auto Last = std::lower_bound(First, Indexes.end(), To);
  return {First, Last};
}

bool Floats(const TElement& E)
{
  const TFloat F = E.Style()->Float();
  return F == fLeft || F == fRight;
}

// The block container grows to hold a float placed in it.
void ExtendContainerForFloat(const THtLineBlock& R)
{
  TElement& F = *R.E;
  auto* C = static_cast<TElement*>(F.BlockContainer());
  if (!C) return;
  const TRectF Inner = C->InnerRect();
  const float CLeft = C->GetRealLeft();
  const float FLeft = F.GetRealLeft();
  if (F.Style()->Float() == fLeft)
    C->ContentWidth = std::max(C->ContentWidth, FLeft + F.OuterRect.Right - CLeft - Inner.Left);
  else
    C->ContentWidth = std::max(C->ContentWidth, CLeft + Inner.Right - (FLeft + F.OuterRect.Left));
  C->ContentHeight = std::max(C->ContentHeight, F.GetRealTop() + F.OuterRect.Bottom - C->GetRealTop() - Inner.Top);
  if (C->SelfFlow) {
    const float FloatMin = F.SelfFlow ? F.SelfFlow->MinWidth : 0;
    C->SelfFlow->MinWidth =
        std::max(C->SelfFlow->MinWidth, std::ceil(FloatMin + F.InnerDeltaX() + F.OuterDeltaX()));
  }
}

// A forced page break's "orientation" attribute turns the pages that follow.
void ApplyBreakOrientation(TElement& E)
{
  const String O = E.GetAttribute(u"orientation");
  if (O == u"portrait") E.Document->PageOrientation = coPortrait;
  if (O == u"landscape") E.Document->PageOrientation = coLandscape;
}

}  // namespace

// The state of one CalcLines pass.
class TLineBreaker {
public:
  explicit TLineBreaker(TFlow& AFlow)
      : F(AFlow), Owner(*AFlow.Owner), S(*Owner.Style()), WS(S.WhiteSpace), WM(S.WritingMode())
  {
  }

  bool Run();

private:
  // How handling one run left the line.
  // roPageEnd: the page ends before the run; no line is laid out.
  enum TRunOutcome { roContinue, roEnd, roEndForced, roPageEnd };

  void StartNewLine();
  void UpdateAvail(bool ConsiderFloats);
  // A run's width as the pass reaches it: a space that hung past a line
  // end in an earlier pass takes room again, and in justified text starts
  // from its natural width. Done run by run, so a paged pass costs its own
  // window, not the rest of the chain.
  void RestoreWidth(THtLineBlock* R);
  TRunOutcome HandleRun(THtLineBlock* R, THtLineBlock*& L);
  TRunOutcome HandleOutOfFlow(THtLineBlock* R, THtLineBlock*& L);
  TRunOutcome HandleAtomic(THtLineBlock* R, THtLineBlock*& L);
  void HandleTab(THtLineBlock* R);
  bool Overflows(const THtLineBlock* R) const { return Avail < F.CurrentX + R->LogicalWidth - 0.5f; }
  bool CanEnd() const { return Wraps(WS) && (BreakCand || SplitCand); }
  // A blank that would hang past the line end never starts the next line.
  bool Hangs(const THtLineBlock* R) const
  {
    return R->Flags.Has(trfBlank) && !R->Flags.Has(trfLineBreak) && WS != wsPre && WS != wsPreWrap;
  }
  void Measure(THtLineBlock* R);
  // Where the line ends when it is not forced by a break: false when the
  // line moved down beside floats and goes on collecting.
  bool MoveDownBesideFloats(THtLineBlock* L);
  THtLineBlock* ResolveSplit(THtLineBlock* L);
  // The soft hyphens among the run's characters, without a last one when
  // WithLast is false (no break can follow it).
  std::span<const std::uint32_t> SoftHyphensOf(const THtLineBlock& R, bool WithLast);
  void HyphenateBlock(THtLineBlock* Run, std::span<const std::uint32_t> Ends);
  THtLineBlock* HangTrailingSpaces(THtLineBlock* L);
  void ApplyVerticalWritingMode();
  void CollapseLastBottomMargin();

  // Paged output: the window of runs that belongs on the current page.
  void LoseCompleteness();
  TRunOutcome ForcedBreakBefore(THtLineBlock* R, THtLineBlock*& L);
  bool ForcedBreakAfter(const THtLineBlock* R) const;
  TRunOutcome PushFloatToNextPage(THtLineBlock* R, THtLineBlock*& L);
  // The owner loses completeness and R starts the next page: the line ends
  // before R (noted in Moved), or the window ends before a line R starts.
  TRunOutcome StartNextPageAt(THtLineBlock* R, THtLineBlock*& L, THtLineBlock*& Moved);
  // An inline box that must not break inside and ends below the page
  // bottom starts the next page (the line ends before it).
  TRunOutcome KeepInlineBoxWhole(THtLineBlock* R, THtLineBlock*& L);
  // The line laid out last (ending at L) fits on the page with its
  // footnotes, or stays as the first of an empty page; false when it was
  // taken back and the window ends before it. A kept line's footnotes go on
  // the page.
  bool KeepLineOnPage(const THtLineBlock* L);
  // The window starts with a line cut at the bottom of an earlier page: it
  // begins that far above the page's top, so the line goes on where it was
  // cut. 0 for any other start.
  float SliceShown(THtLineBlock* First);
  // The line ending at L, taller than the page's room, is cut and goes on
  // on the next pages: it holds a picture (a replaced element) or a box (a
  // block, an inline-block) with a background or border to show, and every
  // box on it has laid out all its content, so only their boxes go on. A box
  // whose lines still go on keeps the line; an empty box with nothing to
  // paint makes no page.
  bool LineGoesOn(const THtLineBlock* L) const;
  // The line kept on the page does not fit above Bottom: it is cut there and
  // goes on on the next page, unless it has been cut kMaxSlices times.
  void CutLine(float Bottom);
  static constexpr int kMaxSlices = 200;
  // The footnotes of the line ending at L not yet on the page.
  std::vector<TElement*> NewFootNotes(const THtLineBlock* L) const;
  // After a kept line: true when the window ends after it.
  bool EndsWindowAfterLine(THtLineBlock* L);
  float PageBand() const;
  void EndWindow(THtLineBlock* Next)
  {
    F.LastBlocktoPrint = Next;
    WindowEnded = true;
  }

  TFlow& F;
  TElement& Owner;
  const TBaseElementStyle& S;
  const TWhiteSpace WS;
  const TCSSWritingMode WM;
  const bool Justified = S.TextAlign() == thJustify;
  bool Result = false;

  THtLineBlock* LineStart = nullptr;
  THtLineBlock* BreakCand = nullptr;
  THtLineBlock* SplitCand = nullptr;
  THtLineBlock* Prev = nullptr;
  float LastTab = -1;
  float FloatTop = 0;
  bool HasInline = false;
  bool RTL = false;
  const TElement* LastMeasured = nullptr;
  TCSSWordBreak WB = wbNormal;
  // The run's words may be split: word-break asks for it, or the text has
  // soft hyphens.
  bool SplitsWords = false;
  bool SoftHyphens = false;
  const THtLanguage* Language = nullptr;
  // The soft hyphens of the text element last asked about, found once per
  // pass: a long word split over many lines is not searched again per line.
  const TElement* HyphenText = nullptr;
  std::vector<std::uint32_t> SoftHyphenIndexes;

  THtLineSize LS;
  float Avail = 0;
  float LeftFloat = 0;
  float RightFloat = 0;

  // Paged output.
  THtDocument* const Doc = Owner.Document && Owner.Document->Paged ? Owner.Document : nullptr;
  // Both walk the ancestors, so only paged output asks, the only one to read them.
  const bool FixedOrRunning = Doc && Owner.InFixedOrRunning();
  // Rows decide where a table breaks; the flows of their cells follow them.
  const bool RowsDecide = Doc && InTableCell(Owner);
  const bool Avoid = S.PageBreakInside() == pbAvoid;
  bool InitialOverflow = false;
  bool PageHasContent = false;  // the page had content before this line
  bool NestedFlow = false;      // the line holds a box with a flow of its own
  bool WindowEnded = false;
  THtLineBlock* BreakBeforeRun = nullptr;  // the run a break puts on the next page
  THtLineBlock* PushedFloat = nullptr;     // the float sent to the next page

  // Columns: the lines are laid out as one stack at the column width, then
  // moved side by side (LayoutColumns).
  const int Columns = Owner.ColumnCount();
  const float Gap = Columns > 1 ? std::nearbyint(ColumnGapPx(S)) : 0;
  int Column = 0;  // the column band the paged window has reached
  void LayoutColumns();
  bool BreaksColumnAfter(int LineIndex) const;
};

void TLineBreaker::UpdateAvail(bool ConsiderFloats)
{
  const float Inner = IsVerticalMode(WM) ? Owner.ReadInnerHeight() : Owner.FInnerWidth;
  Avail = std::nearbyint(Inner);
  if (Columns > 1) Avail = std::floor((Avail - static_cast<float>(Columns - 1) * Gap) / static_cast<float>(Columns));
  LeftFloat = RightFloat = 0;
  if (ConsiderFloats && Owner.HasFloatMap()) {
    const float Free = Owner.FloatMap().GetLineBounds(LeftFloat, RightFloat, LS.MarginHeight(), F.CurrentY);
    Avail -= std::nearbyint(Owner.FInnerWidth - Free);
  }
  Avail = std::max(Avail, 0.0f);
}

void TLineBreaker::StartNewLine()
{
  *F.CurrentLine() = THtLineInfo{};
  LS = THtLineSize{};
  HasInline = RTL = NestedFlow = false;
  LastMeasured = nullptr;
  UpdateAvail(true);
}

void TLineBreaker::RestoreWidth(THtLineBlock* R)
{
  if (!R->Flags.Has(trfSpace)) return;
  if (R->LogicalWidth < 0) R->LogicalWidth = -R->LogicalWidth;
  if (!Justified || R->Flags.Has(trfHidden) || !R->E->IsText()) return;
  auto& T = static_cast<TTextElement&>(*R->E);
  if (!T.Font) return;
  const float Letter = T.TextStyle.LetterSpacing;
  const TWhiteSpace RWS = T.WhiteSpace();
  if (R->Flags.Has(trfTab))
    R->LogicalWidth = 24.0f * R->Count;
  else if (!R->Flags.Has(trfBlank) || PreservesSpaces(RWS))
    R->LogicalWidth = R->Count * Letter + R->Count * T.Font->SpaceWidth;
  else
    R->LogicalWidth = R->Count * Letter + T.Font->SpaceWidth;
}

void TLineBreaker::Measure(THtLineBlock* R)
{
  if (R->E != LastMeasured && AddToLineSize(F, *F.CurrentLine(), *R, LS)) LastMeasured = R->E;
}

TLineBreaker::TRunOutcome TLineBreaker::HandleOutOfFlow(THtLineBlock* R, THtLineBlock*& L)
{
  TElement& E = *R->E;
  if (!Floats(E)) {
    if (E.Style()->FPosition == epAbsolute) {
      R->Top = F.CurrentY + F.CurrentLine()->Height;
      R->Left = 0;
      AddAncestorOffsets(E, R->Left, R->Top);
    } else {
      R->Left = F.CurrentX;
      R->Top = F.CurrentY;
    }
    return roContinue;
  }
  if (F.Processed(*R)) return roContinue;
  float Top = std::max(F.CurrentY, FloatTop);
  E.OffsetRects(0, Top - E.OuterRect.Top);
  const bool HadContent = Doc && Doc->PageOverflow;
  if (E.CalcLayout()) Result = true;
  F.MarkProcessed(*R);
  if (R->LogicalWidth > Avail - F.CurrentX) {
    Top = std::max(Top, F.CurrentY + LS.MarginHeight());
    E.OffsetRects(0, Top - E.OuterRect.Top);
  }
  // The placement starts from the run's top: the one found in this pass, not
  // the one an earlier pass at another width left on it.
  R->Top = Top;
  Owner.CalcBoxPosition(E, F);
  if (Doc && HadContent && !FixedOrRunning && !RowsDecide) {
    const TRunOutcome Pushed = PushFloatToNextPage(R, L);
    if (Pushed != roContinue) return Pushed;
  }
  float RelTop = R->Top;
  if (E.Style()->FPosition == epRelative) RelTop -= E.Style()->Top().GetPx();
  FloatTop = std::max(FloatTop, RelTop);
  ExtendContainerForFloat(*R);
  UpdateAvail(true);
  if (F.CurrentX > Avail && CanEnd()) return roEnd;
  return roContinue;
}

TLineBreaker::TRunOutcome TLineBreaker::HandleAtomic(THtLineBlock* R, THtLineBlock*& L)
{
  TElement& E = *R->E;
  if (Avail < 1 && Owner.HasFloatMap()) {
    float Left = 0, Right = 0;
    F.CurrentY = Owner.FloatMap().GetFreeSpace(&E, Left, false, false, Right, 0, F.CurrentY, E.MinContentWidth());
    UpdateAvail(true);
  }
  R->Left = F.CurrentX;
  R->Top = F.CurrentY;
  E.OffsetRects(F.CurrentX - E.OuterRect.Left, F.CurrentY - E.OuterRect.Top);
  TElement* Doc = Owner.Document;
  const float SavedDocWidth = Doc ? Doc->ContentWidth : 0;
  if (E.CalcLayout()) Result = true;
  F.MarkProcessed(*R);
  if (Overflows(R) && CanEnd()) {
    if (Doc) Doc->ContentWidth = SavedDocWidth;
    L = R->PreviousBlock();
    return roEnd;
  }
  return roContinue;
}

void TLineBreaker::HandleTab(THtLineBlock* R)
{
  if (SameSingle(LastTab, F.CurrentX)) F.CurrentX += 2;
  if (F.Line == 0)
    F.CurrentX = F.CustomTabStop(R, F.LastBlock, F.CurrentX - F.TextIndent) - R->LogicalWidth + F.TextIndent;
  else
    F.CurrentX = F.CustomTabStop(R, F.LastBlock, F.CurrentX) - R->LogicalWidth;
  LastTab = F.CurrentX + R->LogicalWidth;
}

TLineBreaker::TRunOutcome TLineBreaker::HandleRun(THtLineBlock* R, THtLineBlock*& L)
{
  WB = R->E->Style()->CalculatedWordBreak;
  const bool Text = R->IsText();
  if (Doc && !RowsDecide && !Text) {
    const TRunOutcome Break = ForcedBreakBefore(R, L);
    if (Break != roContinue) return Break;
  }
  SoftHyphens = Text && !SoftHyphensOf(*R, true).empty();
  SplitsWords = WB == wbBreakWord || WB == wbBreakAll || WB == wbHyphens || SoftHyphens;
  if (R->Flags.Has(trfBlock) && !R->Flags.Has(trfOutofFlow)) {
    if (HasInline && R != LineStart) {
      L = R->PreviousBlock();
    } else {
      PHtLineInfo Line = F.CurrentLine();
      Line->FirstBox = R;
      Line->IsBlock = true;
      NestedFlow = R->E->SelfFlow != nullptr;
      L = R;
    }
    return roEndForced;
  }
  if (R->Flags.Has(trfOutofFlow)) {
    L = R;
    return HandleOutOfFlow(R, L);
  }
  if (R->Flags.Has(trfLineBreak)) {
    if (!HasInline) Measure(R);
    L = R;
    return roEndForced;
  }
  if (Prev && ((Prev->CanBreakAfter() || R->CanBreakBefore()) && !Prev->Flags.Has(trfProhibitRightBreak) &&
               !R->Flags.Has(trfProhibitLeftBreak)))
    BreakCand = R->PreviousBlock();
  if (Text && (WB == wbBreakAll || (WB == wbHyphens && R->Count > 3) || SoftHyphens)) {
    SplitCand = R;
    BreakCand = nullptr;
  }
  if (!Text && !F.Processed(*R) && IsAtomicDisplay(R->E->Style()->FDisplay)) {
    if (HandleAtomic(R, L) == roEnd) return roEnd;
    if (R->E->SelfFlow) NestedFlow = true;
  } else if (R->Flags.Has(trfTab) && F.MovesToTabStop(*R)) {
    HandleTab(R);
  } else if (Overflows(R) && Wraps(WS) && !Hangs(R) && (BreakCand || SplitCand || WB == wbBreakWord)) {
    if (!SplitsWords || BreakCand) {
      L = R->PreviousBlock();
      if (L) F.CurrentX -= L->LogicalWidth;
    } else {
      Measure(R);
      L = R;
    }
    return roEnd;
  }
  F.CurrentX += R->LogicalWidth;
  if (!IsInlineMarker(*R)) HasInline = true;
  const THtLineSize Saved = LS;
  const float OldHeight = LS.MarginHeight();
  Measure(R);
  if (Doc && !Text && LS.MarginHeight() > OldHeight) {
    const TRunOutcome Pushed = KeepInlineBoxWhole(R, L);
    if (Pushed != roContinue) {
      LS = Saved;
      return Pushed;
    }
  }
  if (std::fabs(LS.MarginHeight() - OldHeight) > 1.0f && Owner.HasFloatMap()) {
    UpdateAvail(true);
    if (Avail < F.CurrentX - 0.5f && Wraps(WS) && BreakCand) {
      F.CurrentX -= R->LogicalWidth;
      L = R->PreviousBlock();
      LS = Saved;
      UpdateAvail(true);
      return roEnd;
    }
  }
  Prev = R;
  if (R->Bidi == bdRTL) RTL = true;
  if ((Doc && !RowsDecide && !Text && ForcedBreakAfter(R)) ||
      (Columns > 1 && R->E->Style()->BreakAfter() == cbaColumn)) {
    L = R;
    return roEndForced;
  }
  return roContinue;
}

bool TLineBreaker::MoveDownBesideFloats(THtLineBlock* L)
{
  if (!L || !Owner.HasFloatMap() || LeftFloat + RightFloat <= 0) return false;
  // A blank at the end hangs past it and takes no room: the line overflows
  // only when the runs before it do.
  const bool Overflowing = Hangs(L) ? Avail < F.CurrentX - 0.5f : Overflows(L);
  if (!Overflowing) return false;
  float Left = 0, Right = 0;
  const float Y = Owner.FloatMap().GetFreeSpace(L->E, Left, false, false, Right, LS.MarginHeight(), F.CurrentY,
                                                F.CurrentX + L->LogicalWidth);
  if (Y <= F.CurrentY) return false;
  F.CurrentY = Y;
  UpdateAvail(true);
  return true;
}

// No break opportunity: the text run that overflows is split (or
// hyphenated) at the room left, or goes to the next line whole.
THtLineBlock* TLineBreaker::ResolveSplit(THtLineBlock* L)
{
  if (!SplitCand && L->IsText()) SplitCand = L;
  if (!SplitCand) return L;
  THtLineBlock* Split = SplitCand;
  while (L != Split && L->PreviousBlock()) {
    L = L->PreviousBlock();
    F.CurrentX -= L->LogicalWidth;
  }
  const bool CanStepBack = L->PreviousBlock() && L != LineStart;
  if (Split->Count < 2 || !Split->IsText()) return CanStepBack ? L->PreviousBlock() : L;
  auto& T = static_cast<TTextElement&>(*Split->E);
  if (WB == wbHyphens && Language) {
    // The language's positions count from 1 and name the character after the break.
    std::vector<std::uint32_t> Ends;
    for (const std::uint32_t P : Language->GetHyphenationPositions(RunText(*Split)))
      if (P >= 2) Ends.push_back(static_cast<std::uint32_t>(Split->Start - 1) + P - 2);
    HyphenateBlock(Split, Ends);
  } else if (SoftHyphens) {
    HyphenateBlock(Split, SoftHyphensOf(*Split, false));
  } else {
    BreakCand = T.SplitBlock(*Split, Avail - F.CurrentX);
  }
  THtLineBlock* K = BreakCand;
  if (L == K && CanStepBack)
    L = L->PreviousBlock();
  else if (L == F.LastBlock && K)
    F.LastBlock = K;
  else if (!K && CanStepBack)
    L = L->PreviousBlock();
  return L;
}

std::span<const std::uint32_t> TLineBreaker::SoftHyphensOf(const THtLineBlock& R, bool WithLast)
{
  const auto& T = static_cast<const TTextElement&>(*R.E);
  if (HyphenText != R.E) {
    HyphenText = R.E;
    SoftHyphenIndexes.clear();
    for (std::size_t i = T.Text.find(kSoftHyphen); i != String::npos; i = T.Text.find(kSoftHyphen, i + 1))
      SoftHyphenIndexes.push_back(static_cast<std::uint32_t>(i));
  }
  const auto From = static_cast<std::size_t>(std::max(R.Start - 1, 0));
  const auto Count = static_cast<std::size_t>(std::max(R.Count, 0));
  return IndexesIn(SoftHyphenIndexes, From, From + Count - (WithLast || Count == 0 ? 0 : 1));
}

// Splits the run after the last of the characters Ends (ascending indexes
// into the text, inside the run) that still fits, the first part ending with
// a hyphen; when none fits the word goes to the next line whole and the line
// ends just before it. The parts between the break positions are measured
// one after the other up to the first that overflows, so a line costs its
// own characters, however long the word.
void TLineBreaker::HyphenateBlock(THtLineBlock* Run, std::span<const std::uint32_t> Ends)
{
  auto& T = static_cast<TTextElement&>(*Run->E);
  const float Room = Avail - (T.Font ? T.Font->SpaceWidth : 0);
  BreakCand = nullptr;
  const int From = Run->Start - 1;
  int Measured = From;  // the characters [From, Measured) are measured
  float Width = F.CurrentX;
  int Fits = -1;
  for (const std::uint32_t End : Ends) {
    const int Next = static_cast<int>(End) + 1;
    if (Next <= Measured) continue;
    Width += T.TextWidth(T.Text, Measured + 1, Next - Measured);
    Measured = Next;
    if (Width > Room) break;
    Fits = Next;
  }
  if (Fits < 0) return;
  BreakCand = T.SplitBlockAtChar(*Run, Fits - From);
  Run->Flags.Include(trfHyphen);
}

THtLineBlock* TLineBreaker::HangTrailingSpaces(THtLineBlock* L)
{
  if (PreservesSpaces(WS)) {
    if (L->Flags.Has(trfLineBreak)) L->LogicalWidth = -std::fabs(L->LogicalWidth);
    return L;
  }
  if (!Hangs(L)) return L;
  L->LogicalWidth = -std::fabs(L->LogicalWidth);
  while (L != F.LastBlock && Hangs(L->NextBlock())) {
    THtLineBlock* N = L->NextBlock();
    RestoreWidth(N);
    N->LogicalWidth = -std::fabs(N->LogicalWidth);
    L->Line = F.Line;
    L = N;
  }
  return L;
}

bool TLineBreaker::Run()
{
  F.CurrentX = static_cast<float>(F.TextIndent);
  F.CurrentY = static_cast<float>(F.StartY);
  // Each pass lays its window out from the first line: on screen the whole
  // flow, in paged output what belongs on the page. A box laid out again
  // within one document pass (a flex item is) would otherwise add its lines
  // after those of its earlier layout, and a first block would collapse its
  // margin against a line of that layout.
  F.Line = 0;
  F.Lines.resize(1);
  F.UsedHeight = 0;
  F.TabStopsDecl = S.TabStops();
  THtLineBlock* First = F.FirstNonPrintedBlock;
  while (First && First->Flags.Has(trfHidden)) First = First->NextBlock();
  F.FirstBlocktoPrint = First;
  F.LastBlocktoPrint = nullptr;
  if (Doc) F.CurrentY -= SliceShown(First);
  // Paged output lays a flex container out as lines.
  if (S.FDisplay == dsFlex && !Doc) return F.CalcFlexLines();
  if (!First) return false;
  InitialOverflow = PageHasContent = Doc && Doc->PageOverflow;
  F.ContentRect = TRectF{400000, 400000, -400000, -400000};
  F.ContentRect.Left = std::min(F.ContentRect.Left, F.CurrentX);
  LineStart = First;
  StartNewLine();
  if (S.CalculatedWordBreak == wbHyphens) Language = &THtLanguage::GetLanguage(Owner.Lang());

  THtLineBlock* R = LineStart;
  while (true) {
    THtLineBlock* L = nullptr;
    TRunOutcome Outcome = roContinue;
    for (; R; R = R->NextBlock()) {
      RestoreWidth(R);
      Outcome = HandleRun(R, L);
      if (Outcome != roContinue) break;
    }
    if (Outcome == roPageEnd) break;
    bool Forced = Outcome == roEndForced;
    if (Outcome == roContinue) {
      L = F.LastBlock;
      Forced = true;
    }
    if (!Forced && MoveDownBesideFloats(L)) {
      R = L->NextBlock();
      continue;
    }
    if (Forced || !SplitsWords) {
      if (!Forced && L != F.LastBlock && BreakCand) L = BreakCand;
    } else if (BreakCand) {
      L = BreakCand;
    } else {
      L = ResolveSplit(L);
    }
    // A line holds at least its first run.
    if (!L || L == LineStart->PreviousBlock()) L = LineStart;
    L = HangTrailingSpaces(L);
    while (L != F.LastBlock && L->NextBlock()->Flags.Has(trfInlineEnd)) L = L->NextBlock();
    L = HangTrailingSpaces(L);

    UpdateAvail(false);
    if (F.CalcCurrentLine(LineStart, L, LS, Avail, 0, L == F.LastBlock || Forced, RTL)) Result = true;
    if (Doc && !KeepLineOnPage(L)) break;
    F.LastBlocktoPrint = L->NextBlock();
    if (Doc && EndsWindowAfterLine(L)) break;
    if (L == F.LastBlock || !L->NextBlock()) break;
    LineStart = R = L->NextBlock();
    F.CurrentX = 0;
    BreakCand = SplitCand = Prev = nullptr;
    LastTab = -1;
    F.NextLine();
    StartNewLine();
  }
  if (!WindowEnded) F.LastBlocktoPrint = nullptr;
  if (Columns > 1) LayoutColumns();
  if (IsVerticalMode(WM))
    ApplyVerticalWritingMode();
  else
    CollapseLastBottomMargin();
  return Result;
}

// ---------------------------------------------------------------- paged output

void TLineBreaker::LoseCompleteness()
{
  Owner.Document->LoseCompleteness(Owner, true, false);
}

float TLineBreaker::PageBand() const
{
  return Doc->PageBottom - Owner.GetSurfaceTop() - Owner.InnerRect().Top;
}

TLineBreaker::TRunOutcome TLineBreaker::ForcedBreakBefore(THtLineBlock* R, THtLineBlock*& L)
{
  TElement& E = *R->E;
  if (E.Style()->PageBreakBefore() != pbAlways || E.Flags.Has(efPBBeforeProcessed)) return roContinue;
  E.Flags.Include(efPBBeforeProcessed);
  ++Doc->ForcedPageCount;
  ApplyBreakOrientation(E);
  // At the top of an empty page the break is already taken.
  if (!Doc->PageOverflow) return roContinue;
  LoseCompleteness();
  if (R == LineStart) {
    EndWindow(R);
    return roPageEnd;
  }
  L = R->PreviousBlock();
  BreakBeforeRun = R;
  return roEndForced;
}

bool TLineBreaker::ForcedBreakAfter(const THtLineBlock* R) const
{
  return R->E->Style()->PageBreakAfter() == pbAlways && !R->E->Flags.Has(efPBAfterProcessed);
}

TLineBreaker::TRunOutcome TLineBreaker::PushFloatToNextPage(THtLineBlock* R, THtLineBlock*& L)
{
  TElement& E = *R->E;
  // A float of half a page or more stays where it is.
  if (E.GetSurfaceTop() + E.OuterRect.Bottom <= Doc->PageBottom || E.CalcHeight() >= Doc->PageHeightPixels / 2)
    return roContinue;
  R->Flags.Exclude(trfProcessed);
  E.BeforeCalcLayout();
  return StartNextPageAt(R, L, PushedFloat);
}

TLineBreaker::TRunOutcome TLineBreaker::StartNextPageAt(THtLineBlock* R, THtLineBlock*& L, THtLineBlock*& Moved)
{
  LoseCompleteness();
  if (R != LineStart && R->PreviousBlock()) {
    L = R->PreviousBlock();
    Moved = R;
    return roEndForced;
  }
  Result = false;
  EndWindow(LineStart);
  return roPageEnd;
}

std::vector<TElement*> TLineBreaker::NewFootNotes(const THtLineBlock* L) const
{
  std::vector<TElement*> Res;
  for (const THtLineBlock* R = LineStart; R; R = R->NextBlock()) {
    if (R->Flags.Has(trfOutofFlow) && R->E->Style()->Float() == fFootNote && !Doc->HasFootNote(R->E))
      Res.push_back(R->E);
    if (R == L) break;
  }
  return Res;
}

TLineBreaker::TRunOutcome TLineBreaker::KeepInlineBoxWhole(THtLineBlock* R, THtLineBlock*& L)
{
  TElement& E = *R->E;
  if (FixedOrRunning || RowsDecide || !PageHasContent || E.Style()->PageBreakInside() != pbAvoid) return roContinue;
  const float Bottom = Owner.GetSurfaceTop() + Owner.InnerRect().Top + F.CurrentY + R->YSize();
  if (Bottom <= Doc->PageBottom || R->YSize() >= Doc->PageHeightPixels / 2) return roContinue;
  F.CurrentX -= R->LogicalWidth;
  return StartNextPageAt(R, L, BreakBeforeRun);
}

bool TLineBreaker::KeepLineOnPage(const THtLineBlock* L)
{
  if (FixedOrRunning) return true;
  const std::vector<TElement*> Notes = NewFootNotes(L);
  const auto KeepNotes = [&] {
    for (TElement* E : Notes) Doc->AddFootNote(E);
  };
  if (RowsDecide) {
    if (!F.CurrentLine()->IsBlock) Doc->PageOverflow = true;
    KeepNotes();
    return true;
  }
  const TBaseElementStyle& OS = *Owner.Style();
  const bool NormalFlow =
      !IsOutOfFlowPosition(OS.FPosition) && OS.Float() == fNone && !Owner.IsReplacedElement() && !Owner.InAbsoluteContext();
  PHtLineInfo Line = F.CurrentLine();
  const float Band = PageBand();
  // A line across the bottom of a column band starts the next band.
  const float BandEnd = Band * static_cast<float>(Column + 1);
  if (Columns > 1 && Column < Columns - 1 && Line->Y <= BandEnd && BandEnd < Line->Y + Line->Height) {
    const float DY = BandEnd - Line->Y;
    F.ShiftLine(F.Line, 0, DY);
    Line->Y += DY;
    F.CurrentY += DY;
    ++Column;
  }
  const float Limit = std::nearbyint(Band) * static_cast<float>(std::max(Columns, 1));
  float NotesHeight = 0;
  for (const TElement* E : Notes) NotesHeight += std::nearbyint(E->CalcHeight());
  const bool Fits = Line->Y + Line->Height + NotesHeight <= Limit;
  if (!Fits && NormalFlow && (!NestedFlow || Avoid) && PageHasContent) {
    // The line goes to the next page, or the whole owner does when it must
    // not break inside; a page without content keeps at least one line.
    LoseCompleteness();
    Line->Height = 0;
    EndWindow(Avoid ? F.FirstNonPrintedBlock : LineStart);
    return false;
  }
  if (!Fits && NormalFlow && Columns <= 1 && !IsVerticalMode(WM) && LineGoesOn(L)) CutLine(Limit - NotesHeight);
  if (!Line->IsBlock) Doc->PageOverflow = true;
  KeepNotes();
  if (!Avoid) PageHasContent = true;
  if (Avoid && F.UsedHeight > Limit && F.UsedHeight < Doc->PageBottom / 2)
    Owner.Document->LoseCompleteness(Owner, true, true);
  return true;
}

float TLineBreaker::SliceShown(THtLineBlock* First)
{
  // No record: no line of this flow was cut.
  if (!First || !F.PagingIfAny() || F.PagingIfAny()->Slice.Run != First) return 0;
  TPageSlice& Slice = F.Paging().Slice;
  if (Slice.Page < Doc->Page) {
    Slice.Shown = Slice.Next;
    Slice.Page = Doc->Page;
    Slice.Cut = false;
    ++Slice.Count;
  }
  // The page's top lies above the owner's content by the owner's top.
  return Slice.Shown + Owner.GetSurfaceTop() + Owner.InnerRect().Top;
}

bool TLineBreaker::LineGoesOn(const THtLineBlock* L) const
{
  bool Shows = false;
  for (const THtLineBlock* R = LineStart; R; R = R->NextBlock()) {
    if (!R->IsText()) {
      const TElement& E = *R->E;
      if (E.IsReplacedElement()) {
        Shows = true;
      } else if (E.SelfFlow) {
        if (!E.Flags.Has(efCompletelyDrawn)) return false;
        Shows = Shows || E.Flags.Intersects({efHasBackground, efHasBorder});
      }
    }
    if (R == L) break;
  }
  return Shows;
}

void TLineBreaker::CutLine(float Bottom)
{
  TPageSlice& Slice = F.Paging().Slice;
  const bool Continues = Slice.Run == LineStart && Slice.Page == Doc->Page;
  const float Shown = Continues ? Slice.Shown : 0;
  const float Next = Bottom - F.CurrentLine()->Y;
  const int Count = Continues ? Slice.Count : 1;
  // A page that shows nothing more of the line would repeat for ever.
  if (Next < Shown + 1 || Count > kMaxSlices) return;
  Slice = TPageSlice{LineStart, Doc->Page, Shown, Next, true, Count};
  Doc->PageOverflow = true;
  LoseCompleteness();
}

bool TLineBreaker::EndsWindowAfterLine(THtLineBlock* L)
{
  if (RowsDecide) return false;
  if (BreakBeforeRun || PushedFloat) {
    EndWindow(BreakBeforeRun ? BreakBeforeRun : PushedFloat);
    return true;
  }
  if (!L->IsText() && ForcedBreakAfter(L) && Owner.Flags.Has(efCompletelyDrawn)) {
    L->E->Flags.Include(efPBAfterProcessed);
    ++Doc->ForcedPageCount;
    ApplyBreakOrientation(*L->E);
    // A break after the last run leaves nothing for the next page.
    if (Doc->PageOverflow && L->NextBlock()) {
      LoseCompleteness();
      EndWindow(L->NextBlock());
      return true;
    }
  }
  if (FixedOrRunning || Owner.Flags.Has(efCompletelyDrawn)) return false;
  PHtLineInfo Line = F.CurrentLine();
  if (Avoid && PageHasContent && InitialOverflow) {
    EndWindow(F.FirstNonPrintedBlock);
  } else if (Line->IsBlock && Line->FirstBox && Line->FirstBox->E->SelfFlow) {
    // A block that printed nothing here starts the next page.
    const TFlow& Inner = *Line->FirstBox->E->SelfFlow;
    EndWindow(Inner.FirstBlocktoPrint && Inner.FirstBlocktoPrint == Inner.LastBlocktoPrint ? Line->FirstBox
                                                                                           : L->NextBlock());
  } else {
    EndWindow(L->NextBlock());
  }
  return true;
}

bool TLineBreaker::BreaksColumnAfter(int LineIndex) const
{
  for (const THtLineBlock* R = F.GetLine(LineIndex)->FirstBox; R && R->Line == LineIndex; R = R->NextBlock())
    if (R->E->Style()->BreakAfter() == cbaColumn) return true;
  return false;
}

// The stack of lines becomes Columns columns side by side: the first as
// tall as its share of the content (and up to its last whole line), the
// others as tall as the first, or until a column break.
void TLineBreaker::LayoutColumns()
{
  if (!F.FirstBlocktoPrint) return;
  const int Last = F.Line;
  const auto N = static_cast<float>(Columns);
  const auto Y = [this](int I) { return F.GetLine(I)->Y; };
  const auto Bottom = [this](int I) { return F.GetLine(I)->Y + F.GetLine(I)->Height; };
  float Gaps = 0;
  if (Doc)
    for (int I = 0; I < Last; ++I) Gaps += std::nearbyint(Y(I + 1) - Bottom(I));
  float H = std::trunc((F.UsedHeight - Gaps) / N);
  const float W = std::floor(std::nearbyint(Owner.FInnerWidth - (N - 1) * Gap) / N);
  float T = 0, DX = 0;
  int C = 0;
  const auto NewColumnAt = [&](int I) {
    T = std::nearbyint(Y(I));
    DX += Gap + W;
    if (C == 0) H = std::nearbyint(Bottom(I - 1));
    ++C;
  };
  F.UsedHeight = 0;
  if (Last >= 1 && Columns > 1 && BreaksColumnAfter(0)) NewColumnAt(1);
  for (int I = 1; I <= Last; ++I) {
    if (H <= Y(I) - T && C < Columns - 1) NewColumnAt(I);
    F.UsedHeight = std::max(F.UsedHeight, Bottom(I) - T);
    F.ContentRect.Bottom = F.UsedHeight;
    if (T > 0) {
      // The gaps between lines disappear in the columns after the first.
      const float LineGap = I < Last ? Y(I + 1) - Bottom(I) : 0;
      F.ShiftLine(I, DX, -T);
      F.GetLine(I)->Y -= T;
      F.GetLine(I)->LeftOffset += static_cast<int>(DX);
      T += LineGap;
    }
    if (C < Columns - 1 && I < Last && BreaksColumnAfter(I)) NewColumnAt(I + 1);
  }
}

// A last block whose bottom margin collapses through the owner's bottom
// leaves that margin out of the owner's content height.
void TLineBreaker::CollapseLastBottomMargin()
{
  THtLineInfo& Last = *F.CurrentLine();
  if (!Last.IsBlock || !Last.FirstBox) return;
  TElement& E = *Last.FirstBox->E;
  const float Collapsed = E.CollapseBottomMargin(F);
  if (Collapsed <= 0) return;
  // The line may be taller than the box by the owner's line-height.
  const float Box = E.CalcHeight() - E.MarginBottom - std::min(0.0f, E.MarginTop);
  const float Taken = std::clamp(Last.Height - Box, 0.0f, Collapsed);
  const float Bottom = Last.Y + Last.Height;
  Last.Height -= Taken;
  if (F.UsedHeight <= Bottom) F.UsedHeight -= Taken;
}

// Vertical lines were laid out as horizontal ones; the inline and block
// axes swap, the first line at the right for vertical-rl.
void TLineBreaker::ApplyVerticalWritingMode()
{
  const float LastY = F.Lines.back().Y;
  const auto Mirror = [&](float V) { return WM == wmVerticalRL ? LastY - V : V; };
  for (int Index = 0; Index < F.LineCount(); ++Index) {
    for (THtLineBlock* R = F.GetLine(Index)->FirstBox; R && R->Line == Index; R = R->NextBlock()) {
      const float OldLeft = R->Left;
      R->Left = Mirror(R->Top);
      R->Top = OldLeft;
      TElement& E = *R->E;
      if (R->IsText() || IsInlineMarker(*R) || E.Flags.Has(efVMProcessed)) continue;
      E.Flags.Include(efVMProcessed);
      const TRectF Box = E.OuterRect;
      E.OffsetRects(Mirror(Box.Top) - Box.Left, Box.Left - Box.Top);
    }
  }
  Owner.FInnerHeight = static_cast<float>(F.ContentWidth);
  Owner.FInnerWidth = F.UsedHeight;
  const float OldUsedHeight = F.UsedHeight;
  F.UsedHeight = static_cast<float>(F.ContentWidth);
  F.ContentWidth = static_cast<int>(std::nearbyint(OldUsedHeight));
  F.MinWidth = F.MaxContentWidth = static_cast<float>(F.ContentWidth);
}

bool TFlow::CalcLines()
{
  return TLineBreaker(*this).Run();
}

}  // namespace html
