// Turning the runs CalcLines chose for a line into a placed line box: bidi
// classes and reversed stretches, justification, tab stops, the offsets
// beside floats, the line's height and baseline from the runs' metrics and
// line-height, the text-align shift and each run's vertical-align; a line
// that holds one block-level box gets its margins, clearance and alignment.
#include <algorithm>
#include <cmath>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/css/htBlockFloats.h"
#include "html/css/htCSSToken.h"
#include "html/css/htCSSSection.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

// A non-text run of an atomic inline box.
bool IsAtomicRun(const THtLineBlock& R)
{
  return !R.IsText() && IsAtomicInline(R.E->Style()->FDisplay);
}

// The element's line-height in px; 0 when it is normal (not set).
float LineHeightPx(const TElement& E, bool& Unitless, float& Number)
{
  // Unitless and Number are filled in before the early return, so the caller can read them even
  // when the result is 0. A bare number scales the element's own font size: 16 px with 1.5 gives
  // 24.
  TMeasure M;
  E.Style()->LineHeight(M);
  Unitless = M.FMUnit == muNone;
  Number = M.FValue;
  if (M.Flags.Has(mfInitial)) return 0;
  return Unitless ? E.Style()->IntFontSize * M.FValue : M.GetPx();
}

// Needed beside LineHeightPx because that one returns 0 both for normal and for a declared height
// of 0. FinishLineHeight asks it of the owner to decide whether line heights may replace the font
// metrics.
bool LineHeightSet(const TElement& E)
{
  TMeasure M;
  E.Style()->LineHeight(M);
  return !M.Flags.Has(mfInitial);
}

// The run's offset that puts its decimal separator at the tab stop.
float DecimalTabOffset(const THtLineBlock& R)
{
  // P counts the characters up to and including the separator, the later one of the first dot and
  // the first comma. In "1,234.50" the comma gives 2 and the dot 6, so the width of "1,234." is
  // taken. A run with neither returns 0 and starts at the stop itself.
  auto& T = static_cast<TTextElement&>(*R.E);
  const String Text = R.Text();
  const auto Dot = Text.find(u'.');
  const auto Comma = Text.find(u',');
  int P = 0;
  if (Dot != String::npos) P = static_cast<int>(Dot) + 1;
  if (Comma != String::npos) P = std::max(P, static_cast<int>(Comma) + 1);
  if (P == 0) return 0;
  return T.TextWidth(T.Text, R.Start, P);
}

}  // namespace

// Ascent and Descent may come from different runs, so their sum can exceed the tallest run: 20 + 4
// beside 14 + 8 gives 28, while Inner is 24.
float THtLineSize::InnerHeight() const
{
  return std::max(Inner, Ascent + Descent);
}

// Takes the largest of three bounds: the tallest whole element, the atomic boxes on the baseline
// with their margins, and the inner height plus the margins of boxes aligned to the top or bottom
// of the text.
float THtLineSize::MarginHeight() const
{
  return std::max({Outer, MarginAscent + MarginDescent, InnerHeight() + AboveTop + BelowBottom});
}

// Adds one candidate run to the running metrics in LS, which FinishLineHeight later completes.
// Returns false, with LS and LineInfo untouched, for a run that has no say in the height.
bool AddToLineSize(TFlow& Flow, THtLineInfo& LineInfo, THtLineBlock& Run, THtLineSize& LS)
{
  TElement& E = *Run.E;
  const TWhiteSpace WS = Run.IsText() ? static_cast<TTextElement&>(E).WhiteSpace() : E.Style()->WhiteSpace;
  // Edge markers and blanks do not count unless they carry a line break or are blank text whose
  // white space is nowrap, pre or pre-wrap.
  const bool Counts = !(IsInlineMarker(Run) || Run.Flags.Has(trfBlank)) ||
                      Run.Flags.Has(trfLineBreak) ||
                      (Run.IsText() && Run.Flags.Has(trfBlank) && (WS == wsNowrap || PreservesSpaces(WS)));
  if (!Counts) return false;
  LS.Inner = std::max(LS.Inner, Run.LogicalHeight);
  LS.Outer = std::max(LS.Outer, E.CalcHeight());
  const bool Atomic = IsAtomicRun(Run);
  const float Descent = Run.LogicalHeight - Run.Ascent;
  switch (Run.VAlign) {
    case vaBaseLine:
      LS.Ascent = std::max(LS.Ascent, Run.Ascent);
      LS.Descent = std::max(LS.Descent, Descent);
      // The margins of an atomic box are gathered apart from Ascent and Descent, so that they end
      // up in the line's top and bottom margin instead of moving its text metrics.
      if (Atomic) {
        LS.MarginAscent = std::max(LS.MarginAscent, Run.Ascent + E.MarginTop);
        LS.MarginDescent = std::max(LS.MarginDescent, Descent + E.MarginBottom);
      }
      break;
    // These runs do not move the baseline; their height counts through Inner alone, and just an
    // atomic box adds its margin on the matching side.
    case vaBottom:
    case vaTextBottom:
      if (Atomic) LS.BelowBottom = std::max(LS.BelowBottom, E.MarginBottom);
      break;
    case vaTextTop:
      if (Atomic) LS.AboveTop = std::max(LS.AboveTop, E.MarginTop);
      break;
    // PlaceRunVertically lowers such a run by a quarter of its height, so the descent must grow by
    // as much. A run 16 high with ascent 12 needs 4 + 4 = 8 below the baseline. Keep both places
    // in step; the same holds for vaSuper upwards.
    case vaSub:
      if (Run.IsText()) {
        LS.Ascent = std::max(LS.Ascent, Run.Ascent);
        LS.Descent = std::max(LS.Descent, Descent + Run.LogicalHeight / 4);
      }
      break;
    case vaSuper:
      if (Run.IsText()) {
        LS.Ascent = std::max(LS.Ascent, Run.Ascent + Run.LogicalHeight / 4);
        LS.Descent = std::max(LS.Descent, Descent);
      }
      break;
    default:
      break;
  }
  // JustifyLine reads this height for its float offsets before FinishLineHeight has set the final
  // one.
  LineInfo.Height = LS.InnerHeight();
  if (!Run.IsText() && Flow.Owner->IsBlockContainer()) Flow.UsedHeight = std::max(Flow.UsedHeight, LS.MarginHeight());
  if (Run.IsText()) {
    bool Unitless = false;
    float Number = 0;
    const float Px = LineHeightPx(E, Unitless, Number);
    // A result of 0 means a normal line-height and leaves the font metrics in charge.
    if (Px > 0) LS.Inner = std::max(LS.Inner, Px);
  }
  return true;
}

// The placement of one line: its runs, metrics and flags while it is laid out.
class TLineAligner {
public:
  // The flow's current line must exist before the aligner is built, since Info binds to it here,
  // and the owner must have a style.
  TLineAligner(TFlow& AFlow, THtLineBlock* AFirst, THtLineBlock* ALast, THtLineSize& ALS, float ALineSpace)
      : F(AFlow), Owner(*AFlow.Owner), S(*Owner.Style()), First(AFirst), Last(ALast), LS(ALS),
        LineSpace(ALineSpace), Info(*AFlow.CurrentLine())
  {
  }

  bool Place(int StartX, bool IsLastLine, bool HasRTL);

private:
  void ResolveBidi();
  bool LineIsRTL() const;
  void JustifyLine(int StartX);
  void RunPass();
  void PlaceReversedRun(THtLineBlock* From, THtLineBlock* To);
  void TakeTab(THtLineBlock* R, float& LastTab);
  void FinishLineHeight();
  void InlineLine();
  void BlockLine();
  float AlignmentShift() const;
  void PlaceInline(float Shift);
  void PlaceRunVertically(THtLineBlock& R);
  THAlign BlockAlignment(const TElement& E) const;
  void FloatOffsets(float Y1, float Y2);
  // On a right-to-left line CurrentX runs downwards, so positions are negative until Place takes
  // the absolute value and PlaceInline turns them round.
  void Advance(float W) { F.CurrentX += RTL ? -W : W; }

  TFlow& F;
  TElement& Owner;
  const TBaseElementStyle& S;
  // Last must be reachable from First through NextBlock: most passes test for Last, inclusive, and
  // not for the end of the chain.
  THtLineBlock* First;
  THtLineBlock* Last;
  THtLineSize& LS;
  const float LineSpace;
  THtLineInfo& Info;
  // Direction of the whole line. It must be set before RunPass, as Advance and the reversal of
  // stretches depend on it.
  bool RTL = false;
  bool Result = false;
  bool HasContent = false;
  bool HasText = false;
  bool HasAtomic = false;
  // The block-level run that RunPass met, or null; it decides between BlockLine and InlineLine.
  THtLineBlock* BlockRun = nullptr;
};

// Gives neutral and weak runs a direction, so that RunPass sees stretches without holes. Such a
// run joins the strong direction before it if the next run has the same direction or is itself
// undecided; otherwise it takes the owner's base direction. With a left-to-right base, a blank
// between two RTL runs becomes RTL, and one between RTL and LTR becomes LTR.
void TLineAligner::ResolveBidi()
{
  const THtTextRunBidi Base = S.CalculatedDirection == cdRTL ? bdRTL : bdLTR;
  THtTextRunBidi Strong = Base;
  for (THtLineBlock* R = First;; R = R->NextBlock()) {
    if (R->Bidi == bdNeutral || R->Bidi == bdWeakLRT) {
      const THtLineBlock* N = R->NextBlock();
      const bool Follows = N && (N->Bidi == Strong || N->Bidi == bdNeutral || N->Bidi == bdWeakLRT);
      R->Bidi = Follows ? Strong : Base;
    } else {
      Strong = R->Bidi;
    }
    if (R == Last) break;
  }
}

// An owner set to RTL decides at once. Otherwise the first text run with a strong direction does,
// and if none comes earlier, the last run of the line, whatever its kind.
bool TLineAligner::LineIsRTL() const
{
  if (S.CalculatedDirection == cdRTL) return true;
  const THtLineBlock* Deciding = nullptr;
  for (const THtLineBlock* R = First; R; R = R->NextBlock()) {
    if (R->IsText() && R->Bidi != bdNeutral && R->Bidi != bdWeakLRT) {
      Deciding = R;
      break;
    }
    if (R == Last) {
      Deciding = R;
      break;
    }
  }
  return Deciding && Deciding->Bidi == bdRTL;
}

void TLineAligner::FloatOffsets(float Y1, float Y2)
{
  Info.LeftOffset = static_cast<int>(std::lrint(Owner.GetLeft(Y1, Y2)));
  Info.RightOffset = static_cast<int>(std::lrint(Owner.GetRight(Y1, Y2)));
}

// The free room of the line is shared among its spaces in proportion to
// their widths.
void TLineAligner::JustifyLine(int StartX)
{
  // Relies on the line height that AddToLineSize has gathered so far, since the room beside floats
  // depends on the band the line covers.
  FloatOffsets(F.CurrentY, F.CurrentY + Info.Height);
  float Spaces = 0;
  float Used = static_cast<float>(StartX);
  const auto IsSpace = [](const THtLineBlock* R) { return R->Flags.Has(trfSpace) && !R->Flags.Has(trfOutofFlow); };
  for (THtLineBlock* R = First;; R = R->NextBlock()) {
    if (IsSpace(R)) Spaces += R->LogicalWidth;
    // Block-level and out-of-flow runs take no room from the words, so they must not reduce the
    // free space.
    if (!R->Flags.Has(trfBlock) && !R->Flags.Has(trfOutofFlow)) Used += R->LogicalWidth;
    if (R == Last) break;
  }
  // Spaces and closing markers after the last word are taken out of both sums; otherwise the last
  // word would stop short of the right edge by the width of the stretched trailing space.
  THtLineBlock* LastWord = Last;
  while (LastWord != First && (LastWord->Flags.Has(trfSpace) || LastWord->Flags.Has(trfInlineEnd))) {
    if (IsSpace(LastWord)) Spaces -= LastWord->LogicalWidth;
    if (!LastWord->Flags.Has(trfBlock) && !LastWord->Flags.Has(trfOutofFlow)) Used -= LastWord->LogicalWidth;
    LastWord = LastWord->PreviousBlock();
  }
  float Free = LineSpace - Info.LeftOffset - Info.RightOffset - Used;
  if (F.Line == 0) Free -= F.TextIndent;
  // A line without spaces stays as it is; this also keeps the division below from a zero divisor.
  if (Spaces <= 0) return;
  // With 300 px of room, 250 px of words and 20 px of spaces, Free is 30 and the factor (20 + 30)
  // / 20 = 2.5, so a space of 4 px becomes 10 and the line fills the 300.
  const float Factor = (Spaces + Free) / Spaces;
  for (THtLineBlock* R = First;; R = R->NextBlock()) {
    if (IsSpace(R)) R->LogicalWidth *= Factor;
    if (R == LastWord) break;
  }
}

// A stretch of the opposite direction is laid out backwards in the room it
// took, so that it reads in its own direction.
void TLineAligner::PlaceReversedRun(THtLineBlock* From, THtLineBlock* To)
{
  // CurrentX must stand at the end of the stretch when this is called, so the positions are
  // counted back from there. On an LTR line, runs of 30 and 20 that began at 100 end at 150: the
  // first gets 120, the second 100. To is exclusive and may be null at the end of the chain.
  float X = F.CurrentX;
  for (THtLineBlock* R = From; R != To; R = R->NextBlock()) {
    if (R->Flags.Has(trfOutofFlow)) continue;
    X += RTL ? R->LogicalWidth : -R->LogicalWidth;
    R->Left = X;
  }
}

// The content after a tab starts at the tab's stop; the tab run spans up to it.
void TLineAligner::TakeTab(THtLineBlock* R, float& LastTab)
{
  // RunPass has already advanced over the tab, so its own width is taken off to get back to where
  // it starts.
  float Start = F.CurrentX - R->LogicalWidth;
  // This tab starts exactly where the previous one ended. Without the 2 px the interval formula
  // would return the same stop again: at 48 with an interval of 48 it gives 48, at 50 it gives 96.
  if (SameSingle(Start, LastTab)) {
    F.CurrentX += 2;
    Start += 2;
  }
  const float T = F.CustomTabStop(R, Last, Start);
  F.CurrentX = T;
  LastTab = T;
  // Measured from the run's unchanged Left, so the 2 px step stays inside the tab's width.
  R->LogicalWidth = T - R->Left;
}

void TLineAligner::RunPass()
{
  // No tab seen yet; the value differs from 0 so that a tab at the start of the line is not taken
  // for a repeated one.
  float LastTab = -1;
  THtLineBlock* Reversed = nullptr;
  for (THtLineBlock* R = First;; R = R->NextBlock()) {
    R->Left = F.CurrentX;
    R->Line = F.Line;
    // The element's second run receives the line number together with its opening marker; if that
    // run is placed by a later step, the number is set anew there.
    if (R->Flags.Has(trfInlineStart) && R->E->LineBlocks && R->E->LineBlocks->Count() > 1)
      R->E->LineBlocks->GetBlock(1).Line = F.Line;
    // An out-of-flow run keeps the position reached so far but does not advance it. The processed
    // mark has its layout calculated once per flow, even if the line is placed again.
    if (R->Flags.Has(trfOutofFlow)) {
      if (!F.Processed(*R)) {
        if (R->E->CalcLayout()) Result = true;
        F.MarkProcessed(*R);
      }
    } else {
      if (R->Flags.Has(trfBlock)) {
        Info.FirstBox = R;
        Info.IsBlock = true;
        BlockRun = R;
        HasContent = true;
      } else {
        // Decides whether the line adds to the flow's used height in Place: closing markers and
        // blanks do not, a line break does.
        if (!R->Flags.Has(trfInlineEnd) && !(R->Flags.Has(trfBlank) && !R->Flags.Has(trfLineBreak))) HasContent = true;
        if (!R->IsText() && (R->E->IsReplacedElement() || IsAtomicInline(R->E->Style()->FDisplay))) HasAtomic = true;
        if (R->IsText()) {
          const TWhiteSpace WS = static_cast<TTextElement&>(*R->E).WhiteSpace();
          if (!R->Flags.Has(trfBlank) || PreservesSpaces(WS)) HasText = true;
        }
        const THtTextRunBidi Opposite = RTL ? bdLTR : bdRTL;
        // A stretch opens at the first run of the opposite direction and closes at the next run of
        // the line's own. If the opposite run is the last one, there is nothing to swap it with.
        if (R->Bidi == Opposite && R != Last && !Reversed) {
          Reversed = R;
        } else if (Reversed && R->Bidi == (RTL ? bdRTL : bdLTR)) {
          // Must come before the Advance below: CurrentX is still the end of the stretch, not the
          // end of R.
          PlaceReversedRun(Reversed, R);
          Reversed = nullptr;
        }
      }
      // Must precede TakeTab, which subtracts the run's width again to find the start of the tab.
      Advance(R->LogicalWidth);
      if (R->Flags.Has(trfTab) && F.MovesToTabStop(*R)) {
        TakeTab(R, LastTab);
      } else if (F.DecimalTabPending && R->E->IsText()) {
        // CustomTabStop has set the flag for the tab before; the first text run after it moves
        // left until its separator meets the stop, and clearing the flag leaves later runs alone.
        R->Left -= DecimalTabOffset(*R);
        F.DecimalTabPending = false;
      }
    }
    if (R == Last) break;
  }
  // A stretch that reaches the end of the line has no closing run, so it is placed here, with the
  // run after Last as the exclusive end.
  if (Reversed) PlaceReversedRun(Reversed, Last->NextBlock());
}

void TLineAligner::FinishLineHeight()
{
  LS.Inner = std::max(LS.Inner, LS.Ascent + LS.Descent);
  // With a line-height set on the owner, the runs' own line heights take the place of the gathered
  // metrics.
  if ((HasText || HasAtomic) && LineHeightSet(Owner)) {
    float L = 0;
    // The runs of one element follow each other: its line height is resolved once for them.
    const TElement* Resolved = nullptr;
    bool Unitless = false;
    float Number = 0, Px = 0;
    for (THtLineBlock* R = First;; R = R->NextBlock()) {
      if (!R->Flags.Has(trfOutofFlow)) {
        const TElement& E = *R->E;
        const TDisplayStyle D = E.Style()->FDisplay;
        const bool Hidden = R->Flags.Has(trfHidden);
        if (&E != Resolved) {
          Px = LineHeightPx(E, Unitless, Number);
          Resolved = &E;
        }
        // Replaced elements and atomic boxes keep their real height; line-height applies to text,
        // not to them.
        if (E.IsReplacedElement() || (!R->IsText() && (D == dsInlineBlock || D == dsInlineFlex))) {
          L = std::max(L, R->LogicalHeight);
        } else if (Unitless) {
          const TWhiteSpace WS = R->IsText() ? static_cast<const TTextElement&>(E).WhiteSpace() : wsNormal;
          if (R->IsText() && !Hidden &&
              (!R->Flags.Has(trfBlank) || WS == wsNowrap || PreservesSpaces(WS)))
            L = std::max(L, E.Style()->IntFontSize * Number);
          else if ((D == dsInlineBlock || D == dsInlineTable) && !R->IsText() && !Hidden &&
                   !R->Flags.Has(trfBlank))
            L = std::max(L, R->LogicalHeight);
        } else {
          // A line-height with a unit counts for markers and blanks too; for a run whose
          // line-height is normal, Px is 0 and changes nothing.
          L = std::max(L, Px);
        }
      }
      if (R == Last) break;
    }
    // Text alone may make the line lower than its glyphs, as a tight line-height asks for. An
    // atomic box forbids that, since it must still fit.
    LS.Inner = HasAtomic ? std::max(LS.Inner, L) : L;
  }
  // The difference is split evenly above and below the text: ascent 12 and descent 4 in a height
  // of 24 become 16 and 8.
  const float D = LS.Inner - (LS.Ascent + LS.Descent);
  if (D != 0) {
    LS.Ascent += D / 2;
    LS.Descent += D / 2;
    // A tight height can push one side below zero; the other side takes the deficit, so the sum
    // stays. Ascent 14 and descent 2 in a height of 8 give 10 and -2, then 8 and 0.
    if (LS.Descent < 0) {
      LS.Ascent += LS.Descent;
      LS.Descent = 0;
    }
    if (LS.Ascent < 0) {
      LS.Descent += LS.Ascent;
      LS.Ascent = 0;
    }
  }
  // Comes after the split, so only the part of a margin that the extra height does not already
  // cover remains: a MarginAscent of 30 over an ascent of 24 leaves 6.
  LS.AboveTop = std::max(LS.AboveTop, LS.MarginAscent - LS.Ascent);
  LS.BelowBottom = std::max(LS.BelowBottom, LS.MarginDescent - LS.Descent);
  // Whatever height the tallest element still lacks is shared by both margins.
  const float O = LS.Outer - (LS.Ascent + LS.Descent + LS.AboveTop + LS.BelowBottom);
  if (O > 0) {
    LS.AboveTop += O / 2;
    LS.BelowBottom += O / 2;
  }
  Info.Height = LS.Ascent + LS.Descent;
  Info.Ascent = LS.Ascent;
  Info.TopMargin = LS.AboveTop;
  Info.BottomMargin = LS.BelowBottom;
}

void TLineAligner::InlineLine()
{
  Info.LeftOffset = static_cast<int>(std::lrint(Owner.GetLeft(F.CurrentY, F.CurrentY + Info.Height - 0.1f)));
  // The line does not fit beside the left float, as with 300 px of room, an offset of 120 and a
  // width of 200. It moves to where the float map has room, and the offsets are read again for
  // that position.
  if (Info.LeftOffset > 0 && LineSpace < Info.LeftOffset + Info.Width && Owner.HasFloatMap()) {
    float Left = 0, Right = 0;
    F.CurrentY =
        Owner.FloatMap().GetFreeSpace(nullptr, Left, false, false, Right, Info.Height, F.CurrentY, Info.Width);
    FloatOffsets(F.CurrentY, F.CurrentY + Info.Height);
    Info.Y = std::max(Info.Y, F.CurrentY);
  }
  // Added after the test for room, so the first line's indent shifts the text but does not push it
  // below a float.
  if (F.Line == 0) Info.LeftOffset += F.TextIndent;
  Info.RightOffset = static_cast<int>(std::lrint(Owner.GetRight(F.CurrentY, F.CurrentY + Info.Height)));
  F.ContentWidth = std::max(F.ContentWidth, Info.Width);
  if (F.Line == 0) F.ContentWidth = std::max(F.ContentWidth, Info.Width + F.TextIndent);
}

// The order of the tests matters. Auto margins count only if a margin property is declared:
// "margin: 0 auto" centres the box, an auto left margin alone moves it to the right.
THAlign TLineAligner::BlockAlignment(const TElement& E) const
{
  const TBaseElementStyle& ES = *E.Style();
  const bool LeftAuto = ES.MarginLeft().GetAuto();
  const bool RightAuto = ES.MarginRight().GetAuto();
  const bool DeclaresLeft = ES.HasProp(cspMarginLeft) || ES.HasProp(cspMargin);
  const bool DeclaresRight = ES.HasProp(cspMarginRight) || ES.HasProp(cspMargin);
  if (DeclaresLeft && LeftAuto && RightAuto) return thCenter;
  if ((DeclaresLeft || DeclaresRight) && LeftAuto) return thRight;
  if (ES.FDisplay == dsTable && (E.GetAttribute(u"align") == u"center" || ES.TextAlign() == thXCenter))
    return thCenter;
  // The owner's text-align moves a block-level box only in a table cell, under an owner with an
  // align attribute or in a center element; elsewhere the box stays left.
  if (S.FDisplay != dsTableCell && Owner.GetAttribute(u"align").empty() && Owner.Tag() != u"center") return thLeft;
  return Info.Align;
}

void TLineAligner::BlockLine()
{
  TElement& E = *BlockRun->E;
  // A positive top margin may overlap space already left above; the overlap is taken back before
  // clearance is worked out, which therefore starts from the collapsed position.
  if (E.MarginTop > 0)
    F.CurrentY -= static_cast<float>(Owner.CalcCollapsedMargin(E, F, static_cast<int>(std::lrint(E.MarginTop))));
  const std::uint8_t Clear = E.Style()->Clear;
  if (Clear != 0 && Owner.HasFloatMap()) {
    float Left = 0, Right = 0;
    F.CurrentY = Owner.FloatMap().GetFreeSpace(&E, Left, (Clear & 2) != 0, (Clear & 1) != 0, Right, 0, F.CurrentY, 0);
  }
  Info.Y = F.CurrentY;
  // A block container stands beside floats as a whole and needs the offsets; another block gets
  // the full width, with both offsets zero.
  const bool BoxRoot = E.IsBlockContainer();
  if (BoxRoot) {
    FloatOffsets(F.CurrentY, F.CurrentY + std::max(Info.Height, E.CalcHeight()));
    const float Sum = static_cast<float>(Info.LeftOffset + Info.RightOffset);
    // With 400 px of room, floats taking 150 and a box 400 wide, 250 remain. A box whose minimum
    // content width is 180 is narrowed to 250; one that needs 300 keeps its width and moves to a
    // lower free place.
    if (Sum > 0 && LineSpace <= Sum + F.CurrentX) {
      if (E.MinContentWidth() < LineSpace - Sum) {
        BlockRun->LogicalWidth = F.CurrentX = LineSpace - Sum;
        E.OuterRect.Right = E.OuterRect.Left + BlockRun->LogicalWidth;
        E.CalcRects();
      } else if (Owner.HasFloatMap()) {
        float Left = 0, Right = 0;
        F.CurrentY = Owner.FloatMap().GetFreeSpace(&E, Left, (Clear & 2) != 0, (Clear & 1) != 0, Right, 0,
                                                   F.CurrentY, static_cast<float>(Info.Width));
        FloatOffsets(F.CurrentY, F.CurrentY + std::max(Info.Height, E.CalcHeight()));
        Info.Y = std::max(Info.Y, F.CurrentY);
      }
    }
  } else {
    Info.LeftOffset = Info.RightOffset = 0;
  }
  const float Delta = E.InnerDeltaX() + E.OuterDeltaX();
  const float Extent = IsVertical(E) ? E.ContentHeight : E.ContentWidth + Delta;
  // Recorded before the layout and again after it, since CalcLayout may change the content size.
  F.ContentWidth = std::max(F.ContentWidth, static_cast<int>(std::ceil(Extent)));
  Info.Align = BlockAlignment(E);
  for (THtLineBlock* R = First;; R = R->NextBlock()) {
    R->Top = F.CurrentY;
    if (R == Last) break;
  }
  // The box is brought to the run's position first; the sizes read below are those that CalcLayout
  // leaves behind.
  E.OffsetRects(BlockRun->Left - E.OuterRect.Left, F.CurrentY - E.OuterRect.Top);
  Result = E.CalcLayout();
  float Grown = E.ContentWidth + Delta;
  if (IsVertical(E))
    Grown = E.ContentHeight;
  else if (BoxRoot)
    Grown += static_cast<float>(Info.LeftOffset + Info.RightOffset);
  F.ContentWidth = std::max(F.ContentWidth, static_cast<int>(std::ceil(Grown)));
  const float BorderBox = IsVertical(E) ? E.CalcWidth() - E.MarginLeft - E.MarginRight
                                        : E.CalcHeight() - E.MarginTop - E.MarginBottom;
  // Just positive margins add to the height; a negative bottom one goes to BottomMargin. A border
  // box of 50 with margins 10 and -20 gives a height of 60, of which Place counts 40 as used.
  Info.Height = std::max(Info.Height, BorderBox + std::max(0.0f, E.MarginTop) + std::max(0.0f, E.MarginBottom));
  BlockRun->SetXSize(E.CalcWidth());
  BlockRun->SetYSize(E.CalcHeight());
  Info.Width = static_cast<int>(std::ceil(BlockRun->LogicalWidth));
  Info.BottomMargin = E.MarginBottom < 0 ? E.MarginBottom : 0;
}

float TLineAligner::AlignmentShift() const
{
  float Shift;
  switch (Info.Align) {
    case thRight:
      Shift = LineSpace - Info.RightOffset - Info.Width;
      break;
    case thCenter:
    case thXCenter:
      // The clamp keeps a line wider than its room at the left offset instead of moving it out on
      // both sides. With 300 px of room, a left offset of 40 and a width of 100 the shift is 40 +
      // 80 = 120.
      Shift = Info.LeftOffset + std::max(0.0f, (LineSpace - Info.LeftOffset - Info.RightOffset - Info.Width) / 2);
      break;
    default:
      Shift = static_cast<float>(Info.LeftOffset);
      break;
  }
  const THtCanvas* Surface = Owner.Document ? Owner.Document->Surface.get() : nullptr;
  // Whole pixels at scale 1 or without a surface; at another scale the fraction is kept.
  if (!Surface || SameSingle(Surface->CurrentScale(), 1)) Shift = std::nearbyint(Shift);
  return Shift;
}

void TLineAligner::PlaceRunVertically(THtLineBlock& R)
{
  const float Y = Info.Y, A = Info.Ascent, H = Info.Height, h = R.LogicalHeight, a = R.Ascent;
  switch (R.VAlign) {
    case vaTop:
      // PlaceInline has already added the top margin to Info.Y, so the top of the whole line lies
      // that much higher.
      R.Top = Y - Info.TopMargin;
      break;
    case vaBottom:
      R.Top = Y + std::max(-Info.TopMargin, H + Info.BottomMargin - h);
      break;
    case vaMiddle:
      // Centres the run on a point about 0.29 em above the baseline, then keeps its bottom inside
      // the line. With ascent 20, font size 14 and run height 10 the top is 20 - 4 - 5 = 11 below
      // the line's top.
      R.Top = std::min(Y + std::max(0.0f, A - S.IntFontSize / 3.5f - h / 2), Y + H - h);
      break;
    case vaSub:
      R.Top = Y + A - a + h / 4;
      break;
    case vaSuper:
      R.Top = Y + A - a - h / 4;
      break;
    case vaTextTop:
      R.Top = Y + A - h;
      break;
    case vaTextBottom:
      R.Top = Y + A + LS.Descent - h;
      break;
    default:
      R.Top = Y + A - a;
      // The Ascent of an atomic box leaves out its top margin, so Top moves up to the margin edge
      // and the baselines still meet.
      if (IsAtomicRun(R)) R.Top -= R.E->MarginTop;
      break;
  }
}

void TLineAligner::PlaceInline(float Shift)
{
  // From here on Info.Y is the top of the line without its margin, which the vertical placement of
  // the runs expects.
  Info.Y += Info.TopMargin;
  for (THtLineBlock* R = First;; R = R->NextBlock()) {
    TElement& E = *R->E;
    const TBaseElementStyle& ES = *E.Style();
    if (R->Flags.Has(trfOutofFlow)) {
      R->Top = Info.Y;
      // An absolute box is placed against its container, so the offsets of the ancestors in
      // between are added. A block-level one starts at the line's left offset, others where the
      // content had got to.
      if (ES.FPosition == epAbsolute) {
        if (IsBlockLevel(ES.FDisplay)) R->Left = static_cast<float>(Info.LeftOffset);
        AddAncestorOffsets(E, R->Left, R->Top);
      }
    } else {
      PlaceRunVertically(*R);
      if (R->IsText() || (ES.Float() == fNone && ES.FDisplay != dsBlock)) {
        R->Left = RTL ? Shift + (R->Left + F.CurrentX - R->LogicalWidth) : R->Left + Shift;
        // Relative offsets are applied here to text and edge runs of inline elements; other boxes
        // go through CalcBoxPosition.
        if ((R->IsText() || IsInlineMarker(*R)) && ES.FPosition == epRelative && ES.FDisplay == dsInline) {
          const TStyledHTMLNode* C = E.ContainerNode();
          TMeasure Top = ES.Top(), Left = ES.Left();
          if (C) {
            // Percentages of top and left refer to the container's inner size, so Parent must be
            // set before GetPx.
            Top.Parent = C->InnerHeight();
            Left.Parent = C->InnerWidth();
          }
          if (!Top.GetAuto()) R->Top += Top.GetPx();
          if (!Left.GetAuto()) R->Left += Left.GetPx();
        } else if (!R->IsText() && !IsInlineMarker(*R)) {
          Owner.CalcBoxPosition(E, F);
        }
      }
      F.UpdateContentRect(R->R());
    }
    if (R == Last) break;
  }
}

// The order is fixed: direction, then justification, which changes widths, then the horizontal
// pass that sums them, then the height, which the float search needs, and last the shift, which
// needs the final offsets. Returns true for an inline line, and for a block-level one what the
// box's layout reported.
bool TLineAligner::Place(int StartX, bool IsLastLine, bool HasRTL)
{
  F.DecimalTabPending = false;
  while (Last != First && Last->Flags.Has(trfHidden)) Last = Last->PreviousBlock();
  if (First != Last && (HasRTL || S.CalculatedDirection == cdRTL)) ResolveBidi();
  Info.FirstBox = First;
  Info.IsBlock = false;
  Info.Y = F.CurrentY;
  RTL = LineIsRTL();
  Info.Align = S.TextAlign();
  // The last line of a justified paragraph is not stretched but aligned to its starting side.
  if (Info.Align == thJustify && IsLastLine) Info.Align = RTL ? thRight : thLeft;
  F.CurrentX = static_cast<float>(StartX);
  if (Info.Align == thJustify) JustifyLine(StartX);
  RunPass();
  // Trailing blanks do not count in the width, or centred and right-aligned text would sit off by
  // their size.
  for (THtLineBlock* R = Last; R != First && R->Flags.Has(trfSpace) && R->Flags.Has(trfBlank);
       R = R->PreviousBlock())
    Advance(-R->LogicalWidth);
  F.CurrentX = std::fabs(F.CurrentX);
  Info.Width = static_cast<int>(std::ceil(F.CurrentX));
  FinishLineHeight();
  if (BlockRun)
    BlockLine();
  else
    InlineLine();
  const float Shift = AlignmentShift();
  if (BlockRun) {
    BlockRun->Left = RTL ? Shift + (BlockRun->Left + LineSpace - Info.RightOffset - BlockRun->LogicalWidth)
                         : BlockRun->Left + Shift;
    Owner.CalcBoxPosition(*BlockRun->E, F);
  } else {
    PlaceInline(Shift);
    Result = true;
  }
  Info.LeftOffset = static_cast<int>(std::lrint(Shift));
  if (HasContent) F.UsedHeight = std::max(F.UsedHeight, Info.Y + Info.Height + Info.BottomMargin);
  // Leaves CurrentY at the top of the placed line, not below it.
  F.CurrentY = Info.Y;
  return Result;
}

// A fresh aligner serves each line; what must last is kept in the flow, its current line, the runs
// and LineSize.
bool TFlow::CalcCurrentLine(THtLineBlock* FirstBox, THtLineBlock* LastBox, THtLineSize& LineSize, float LineSpace,
                            int StartX, bool IsLastLine, bool HasRTL)
{
  return TLineAligner(*this, FirstBox, LastBox, LineSize, LineSpace).Place(StartX, IsLastLine, HasRTL);
}

namespace {

// Columns between the tab stops of text that keeps its white space.
constexpr float kPreservedTabColumns = 8;

// The stop interval of a tab run that keeps its white space: eight spaces of
// its font; 0 for other runs.
float PreservedTabInterval(const THtLineBlock& R)
{
  // A space of 4 px without letter spacing gives a stop every 32 px. Text without a font has no
  // interval.
  if (!R.IsText()) return 0;
  const auto& T = static_cast<const TTextElement&>(*R.E);
  if (!T.Font || !PreservesSpaces(T.WhiteSpace())) return 0;
  return kPreservedTabColumns * (T.Font->SpaceWidth + T.TextStyle.LetterSpacing);
}

}  // namespace

// Without any of the three sources the tab run keeps its own width and RunPass treats it like
// other text.
bool TFlow::MovesToTabStop(const THtLineBlock& R) const
{
  return TabStopsDecl || Owner->Style()->HasProp(cspTabInterval) || PreservedTabInterval(R) > 0;
}

float TFlow::CustomTabStop(THtLineBlock* LB, THtLineBlock* LastBox, float X)
{
  const TBaseElementStyle& S = *Owner->Style();
  const float Declared = static_cast<float>(S.TabInterval().GetPxInt());
  // A declared interval above 1 px takes precedence over the one derived from preserved white
  // space.
  const float Preserved = Declared > 1 ? 0 : PreservedTabInterval(*LB);
  const float Interval = Preserved > 0 ? Preserved : Declared;
  float Stop = 0;
  bool Found = false;
  String Keyword;
  if (TabStopsDecl) {
    // A keyword applies to the lengths after it until the next one. With "left 50px right 200px"
    // and X at 80, the 50 is passed over and the scan ends at 200 with "right" in force.
    for (const TCSSToken& T : TabStopsDecl->Tokens) {
      if (T.CType == ctIdent) {
        Keyword = T.Name;
        if (qvx::SameTextAscii(Keyword, u"decimal")) DecimalTabPending = true;
      } else if (T.CType == ctDimension || T.CType == ctNumber || T.CType == ctPercentage) {
        TMeasure M;
        M.Init(&S);
        M.FValue = T.AsFloat;
        M.FMUnit = T.CType == ctNumber ? muPX : T.MUnit;
        M.Flags.Include(mfNotAuto);
        M.Parent = Owner->InnerWidth();
        Stop = static_cast<float>(M.GetPxInt());
        if (X < Stop) {
          Found = true;
          break;
        }
      }
    }
  }
  if (!Found && Preserved > 0) {
    // Each tab of the run takes the next stop at least half a space away.
    const float Next = std::floor(X / Interval + 0.5f / kPreservedTabColumns) + 1;
    // With an interval of 32, a tab at 29 goes to 32, but one at 31 is too close and goes to 64. A
    // run of three tabs adds two more intervals.
    Stop = (Next + static_cast<float>(std::max(LB->Count, 1) - 1)) * Interval;
  } else if (!Found && Interval > 1) {
    // A position exactly on a stop yields that stop: with an interval of 48, 48 gives 48 and 49
    // gives 96. TakeTab relies on this when it steps past a stop already used.
    Stop = (std::trunc((X - 1) / Interval) + 1) * Interval;
  }
  // The content up to the next tab or the line's end is measured so that its end or middle meets
  // the stop: 60 px at a stop of 200 start at 140 for right and 170 for center.
  if (qvx::SameTextAscii(Keyword, u"right") || qvx::SameTextAscii(Keyword, u"center")) {
    float W = 0;
    for (THtLineBlock* R = LB->NextBlock(); R && !R->Flags.Has(trfTab); R = R->NextBlock()) {
      if (!R->Flags.Has(trfOutofFlow)) W += R->LogicalWidth;
      if (R == LastBox) break;
    }
    if (qvx::SameTextAscii(Keyword, u"center")) W /= 2;
    // The content cannot start before the tab itself, even if it is too wide for its stop.
    return std::max(X, Stop - W);
  }
  return std::max(X, Stop);
}

// The rectangle can only grow. Left, Top and Right go to whole pixels, while Bottom keeps its
// fraction.
void TFlow::UpdateContentRect(const TRectF& R)
{
  ContentRect.Left = std::min(ContentRect.Left, std::trunc(R.Left));
  ContentRect.Top = std::min(ContentRect.Top, std::trunc(R.Top));
  ContentRect.Right = std::max(ContentRect.Right, std::ceil(R.Right));
  ContentRect.Bottom = std::max(ContentRect.Bottom, R.Bottom);
}

// X and Y are changed in place. The climb stops before the container, whose own offset is not
// added, and goes up to the root if there is none.
void AddAncestorOffsets(const TElement& E, float& X, float& Y)
{
  const TStyledHTMLNode* Container = E.ContainerNode();
  for (const TElement* A = E.Parent(); A && A != Container; A = A->Parent()) {
    X += A->OuterRect.Left;
    Y += A->OuterRect.Top;
  }
}

}  // namespace html
