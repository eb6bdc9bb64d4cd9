#include "html/css/htBlockFloats.h"

#include <algorithm>
#include <cmath>

#include "html/css/htStyledNode.h"

namespace html {

// ---------------------------------------------------------------- TBlockSide

// The new band is merged over the bands it meets: parts of old bands outside
// it keep their extents, the overlap takes the larger extent (a float placed
// later never lessens an earlier one's intrusion), and the uncovered rest of
// the new band gets its own. Neighbours of the same float with the same extent
// join, so the list stays short. Only the bands from the one before the first
// met to the first wholly below are rewritten: floats come top down, so the
// new band lands at the end and adding n floats costs n, not n squared.
void TBlockSide::Add(const TStyledHTMLNode* Element, float Extent, float Bottom, float Top)
{
  Top = std::max(Top, 0.0f);
  if (Extent <= 0 || Bottom <= Top) return;
  // No two neighbours in the list join (every band went through the join
  // below), so the bands before `first` and after `last` stay as they are;
  // the band before the first one met may join the new band, the first one
  // wholly below may join it too.
  const auto met = std::partition_point(FBands.begin(), FBands.end(),
                                        [Top](const TBlockSideRec& band) { return band.Bottom <= Top; });
  const auto first = met == FBands.begin() ? met : met - 1;
  const auto below =
      std::partition_point(met, FBands.end(), [Bottom](const TBlockSideRec& band) { return band.Top < Bottom; });
  const auto last = below == FBands.end() ? below : below + 1;
  std::vector<TBlockSideRec> merged;
  merged.reserve(static_cast<std::size_t>(last - first) + 3);
  const auto emit = [&merged](float top, float bottom, float extent, const TStyledHTMLNode* element) {
    if (bottom <= top) return;
    if (!merged.empty()) {
      TBlockSideRec& previous = merged.back();
      if (previous.Bottom == top && previous.Extent == extent && previous.Element == element) {
        previous.Bottom = bottom;
        return;
      }
    }
    merged.push_back({top, bottom, extent, element});
  };
  float rest = Top;  // where the part of the new band not yet written begins
  for (auto it = first; it != last; ++it) {
    const TBlockSideRec& band = *it;
    if (band.Bottom <= Top || band.Top >= Bottom) {
      if (band.Top >= Bottom && rest < Bottom) {
        emit(rest, Bottom, Extent, Element);
        rest = Bottom;
      }
      emit(band.Top, band.Bottom, band.Extent, band.Element);
      continue;
    }
    emit(band.Top, Top, band.Extent, band.Element);
    const float start = std::max(band.Top, Top);
    emit(rest, start, Extent, Element);
    const float end = std::min(band.Bottom, Bottom);
    if (Extent > band.Extent) emit(start, end, Extent, Element);
    else emit(start, end, band.Extent, band.Element);
    rest = end;
    emit(Bottom, band.Bottom, band.Extent, band.Element);
  }
  emit(rest, Bottom, Extent, Element);
  // Overwrite the rewritten range in place, then grow or shrink it at its end.
  const std::size_t offset = static_cast<std::size_t>(first - FBands.begin());
  const std::size_t replaced = static_cast<std::size_t>(last - first);
  const std::size_t common = std::min(replaced, merged.size());
  std::copy_n(merged.begin(), common, FBands.begin() + static_cast<std::ptrdiff_t>(offset));
  const auto tail = FBands.begin() + static_cast<std::ptrdiff_t>(offset + common);
  if (merged.size() > replaced)
    FBands.insert(tail, merged.begin() + static_cast<std::ptrdiff_t>(common), merged.end());
  else
    FBands.erase(tail, tail + static_cast<std::ptrdiff_t>(replaced - common));
}

void TBlockSide::CopyFrom(const TBlockSide& Source, float Dy, float Dx)
{
  FBands.clear();
  for (const TBlockSideRec& band : Source.FBands)
    if (band.Extent > Dx && band.Bottom > Dy)
      FBands.push_back({std::max(band.Top - Dy, 0.0f), band.Bottom - Dy, band.Extent - Dx, band.Element});
}

float TBlockSide::ClearTop() const
{
  return FBands.empty() ? 0 : FBands.back().Bottom;
}

float TBlockSide::GetExtent(float Bottom, float Top) const
{
  std::size_t first = 0;
  return ExtentFrom(first, Bottom, Top);
}

float TBlockSide::ExtentFrom(std::size_t& First, float Bottom, float Top) const
{
  // The bands lie one under the other: those that end above Top never meet a
  // line at Top or lower, and a binary search passes them.
  First = static_cast<std::size_t>(
      std::partition_point(FBands.begin() + static_cast<std::ptrdiff_t>(std::min(First, FBands.size())), FBands.end(),
                           [Top](const TBlockSideRec& band) { return band.Bottom <= Top; }) -
      FBands.begin());
  float extent = 0;
  for (std::size_t i = First; i < FBands.size(); ++i) {
    const TBlockSideRec& band = FBands[i];
    if (band.Top > Bottom) break;
    const bool meets = (band.Top >= Top && band.Top < Bottom - 1) || (Top >= band.Top && Top < band.Bottom - 1);
    if (meets) extent = std::max(extent, band.Extent);
  }
  return extent;
}

float TBlockSide::NextBandEnd(std::size_t First, float Top) const
{
  // A band stops meeting a line within its last pixel (see ExtentFrom).
  for (std::size_t i = First; i < FBands.size(); ++i)
    if (FBands[i].Bottom - 1 > Top) return FBands[i].Bottom - 1;
  return Top;
}

void TBlockSide::GetLowest(float& Extent, float& Bottom) const
{
  Extent = 0;
  Bottom = 0;
  for (const TBlockSideRec& band : FBands)
    if (band.Extent >= Extent) {
      Extent = band.Extent;
      Bottom = band.Bottom;
    }
}

float TBlockSide::FitTop(const TStyledHTMLNode* Node, float& Intrusion, float Width, float Height, float Top,
                         float Needed) const
{
  Intrusion = 0;
  if (EndsAbove(Top)) return Top;
  if (Needed >= Width) return std::max(Top, ClearTop());
  std::size_t i = 0;
  for (; i < FBands.size() && FBands[i].Bottom <= Top; ++i)
    if (Node && FBands[i].Element == Node) return Top;
  std::size_t first = i;
  for (; i < FBands.size(); ++i) {
    const TBlockSideRec& band = FBands[i];
    // A line beside its own float stays where it is.
    if (Node && band.Element == Node) return Top;
    const bool below = Height > 0 ? band.Top >= Top + Height : band.Top > Top;
    if (below) {
      Intrusion = 0;
      return Top;
    }
    // The whole extent over the line, so that a line reaching into the next
    // band never overlaps a wider float there.
    Intrusion = ExtentFrom(first, Top + Height, Top);
    if (Intrusion <= Width - Needed) return Top;
    Top = band.Bottom;
  }
  Intrusion = 0;
  return Top;
}

// ---------------------------------------------------------------- TBlockFloats

float TBlockFloats::BlockInnerWidth() const
{
  return FBlock.FInnerWidth;
}

void TBlockFloats::Clear()
{
  Left.Clear();
  Right.Clear();
  Width = std::round(BlockInnerWidth());
}

void TBlockFloats::Setup()
{
  if (FBlock.IsBlockContainer()) return;
  TStyledHTMLNode* container = FBlock.ContainerNode();
  if (!container || container == &FBlock || !container->HasFloatMap()) return;
  const TBlockFloats& outer = container->FloatMap();
  Left.CopyFrom(outer.Left, FBlock.OuterRect.Top + FBlock.TopDelta(), FBlock.OuterRect.Left + FBlock.LeftDelta());
  const TRectF inner = FBlock.InnerRect();
  Right.CopyFrom(outer.Right, inner.Top, container->FInnerWidth - inner.Right);
}

void TBlockFloats::AddFloat(const TStyledHTMLNode& Element, bool ApplyRelative)
{
  TRectF r = Element.OuterRect;
  if (r.Bottom - r.Top == 0 || r.Right - r.Left == 0) return;
  const TBaseElementStyle* style = Element.Style();
  if (!style) return;
  if (ApplyRelative && style->FPosition == epRelative) {
    const TStyledHTMLNode* container = Element.ContainerNode() ? Element.ContainerNode() : &FBlock;
    TMeasure offset;
    style->GetMeasure(cspLeft, offset, true, false, container->InnerWidth());
    const float dx = offset.GetAuto() ? 0 : offset.GetPx();
    style->GetMeasure(cspTop, offset, true, false, container->InnerHeight());
    const float dy = offset.GetAuto() ? 0 : offset.GetPx();
    r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  }
  float right = 0, left = 0;
  switch (style->Float()) {
    case fLeft:
      left = r.Right;
      Left.Add(&Element, left, r.Bottom, r.Top);
      break;
    case fRight:
      right = BlockInnerWidth() - r.Left;
      Right.Add(&Element, right, r.Bottom, r.Top);
      break;
    default:
      return;
  }
  if (FBlock.Parent() && !FBlock.IsBlockContainer()) PassUp(&Element, right, left, r.Bottom, r.Top);
}

void TBlockFloats::AddRect(const TStyledHTMLNode* Element, float RightExtent, float LeftExtent, float Bottom,
                           float Top)
{
  if (LeftExtent > 0) Left.Add(Element, LeftExtent, Bottom, Top);
  if (RightExtent > 0) Right.Add(Element, RightExtent, Bottom, Top);
  if (FBlock.Parent() && !FBlock.IsBlockContainer()) PassUp(Element, RightExtent, LeftExtent, Bottom, Top);
}

void TBlockFloats::PassUp(const TStyledHTMLNode* Element, float RightExtent, float LeftExtent, float Bottom,
                          float Top)
{
  TStyledHTMLNode* container = FBlock.ContainerNode();
  if (!container || container == &FBlock) return;
  const TRectF inner = FBlock.InnerRect();
  container->FloatMap().AddRect(Element, RightExtent > 0 ? RightExtent + container->FInnerWidth - inner.Right : 0,
                                LeftExtent > 0 ? LeftExtent + inner.Left : 0, Bottom + inner.Top, Top + inner.Top);
}

float TBlockFloats::GetLineBounds(float& LeftIntrusion, float& RightIntrusion, float Height, float Top)
{
  LeftIntrusion = 0;
  RightIntrusion = 0;
  Width = BlockInnerWidth();
  if (Left.EndsAbove(Top) && Right.EndsAbove(Top)) return Width;
  LeftIntrusion = Left.GetExtent(Top + Height, Top);
  RightIntrusion = Right.GetExtent(Top + Height, Top);
  return std::max(Width - LeftIntrusion - RightIntrusion, 0.0f);
}

float TBlockFloats::GetFreeSpace(const TStyledHTMLNode* Node, float& LeftIntrusion, bool ClearRight, bool ClearLeft,
                                 float& RightIntrusion, float Height, float Top, float Needed)
{
  LeftIntrusion = 0;
  RightIntrusion = 0;
  Width = BlockInnerWidth();
  if (Left.Empty() && Right.Empty()) return Top;
  const bool tooWide = Needed > Width;
  const auto intrudes = [&](const TBlockSide& side) { return side.GetExtent(Top + Height, Top) > 0; };
  if ((ClearLeft || tooWide) && intrudes(Left)) Top = std::max(Top, Left.ClearTop());
  if ((ClearRight || tooWide) && intrudes(Right)) {
    Top = std::max(Top, Right.ClearTop());
    if ((ClearLeft || tooWide) && intrudes(Left)) Top = std::max(Top, Left.ClearTop());
  }
  if (tooWide || (ClearLeft && ClearRight)) return Top;
  const bool leftMatters = !ClearLeft && !Left.EndsAbove(Top);
  const bool rightMatters = !ClearRight && !Right.EndsAbove(Top);
  if (leftMatters && !rightMatters) return Left.FitTop(Node, LeftIntrusion, Width, Height, Top, Needed);
  if (rightMatters && !leftMatters) return Right.FitTop(Node, RightIntrusion, Width, Height, Top, Needed);
  if (!leftMatters) return Top;
  // Floats on both sides: down to where the next band on either side ends,
  // until the line fits. Each step passes a band, and the bands are visited
  // in order, so the search is linear in their number wherever it is.
  std::size_t left = 0, right = 0;
  while (true) {
    LeftIntrusion = Left.ExtentFrom(left, Top + Height, Top);
    RightIntrusion = Right.ExtentFrom(right, Top + Height, Top);
    if (Width >= Needed + LeftIntrusion + RightIntrusion) return Top;
    const float next = std::min(Left.NextBandEnd(left, Top), Right.NextBandEnd(right, Top));
    const float step = next > Top ? next : std::max(Left.NextBandEnd(left, Top), Right.NextBandEnd(right, Top));
    if (step <= Top) return Top;
    Top = step;
  }
}

// ---------------------------------------------------------------- a node's float map

TBlockFloats& TStyledHTMLNode::FloatMap()
{
  if (!FFloatMap) FFloatMap = std::make_unique<TBlockFloats>(*this);
  return *FFloatMap;
}

float TStyledHTMLNode::GetLeft(float y1, float y2) const
{
  return FFloatMap ? FFloatMap->Left.GetExtent(y2, y1) : 0;
}

float TStyledHTMLNode::GetRight(float y1, float y2) const
{
  return FFloatMap ? FFloatMap->Right.GetExtent(y2, y1) : 0;
}

float TStyledHTMLNode::GetLeftClearTop() const
{
  return FFloatMap ? FFloatMap->Left.ClearTop() : 0;
}

float TStyledHTMLNode::GetRightClearTop() const
{
  return FFloatMap ? FFloatMap->Right.ClearTop() : 0;
}

}  // namespace html
