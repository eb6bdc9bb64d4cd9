#pragma once
// The float map of one block: for each side, the bands of height where floated
// boxes intrude from that edge and how far. The layout registers floats as it
// places them and asks, for each line it breaks, how much width is free and
// how far down a line must move to fit. Coordinates are CSS pixels relative to
// the block's content box. A block that is not a float-context root shares its
// container's floats: it copies those that reach into it and passes the floats
// it gets up to the container.
#include <cstddef>
#include <vector>

namespace html {

class TStyledHTMLNode;

struct TBlockSideRec {
  float Top = 0;
  float Bottom = 0;
  float Extent = 0;  // how far floats intrude from this side's edge within the band
  const TStyledHTMLNode* Element = nullptr;
};

// One side's bands, sorted by top and merged so that no two overlap.
class TBlockSide {
public:
  void Add(const TStyledHTMLNode* Element, float Extent, float Bottom, float Top);
  // Takes the source's bands that reach below Dy and beyond Dx, shifted up by
  // Dy and in by Dx.
  void CopyFrom(const TBlockSide& Source, float Dy, float Dx);
  void Clear() { FBands.clear(); }
  // The bottom of the last band; 0 when empty.
  float ClearTop() const;
  // The largest intrusion among the bands that meet the line [Top, Bottom).
  float GetExtent(float Bottom, float Top) const;
  // GetExtent from band First on, First first moved past the bands that end
  // above Top: a search that only moves down visits each band once.
  float ExtentFrom(std::size_t& First, float Bottom, float Top) const;
  // Where the first band from First on that still meets a line at Top stops
  // meeting it; Top when none does.
  float NextBandEnd(std::size_t First, float Top) const;
  // The largest extent and the bottom of the (last) band that has it.
  void GetLowest(float& Extent, float& Bottom) const;
  // The top at or below Top where a line of Height needing Needed of Width
  // fits beside this side's floats, with the intrusion there.
  float FitTop(const TStyledHTMLNode* Node, float& Intrusion, float Width, float Height, float Top,
               float Needed) const;
  bool Empty() const { return FBands.empty(); }
  // Every band ends at or above Top.
  bool EndsAbove(float Top) const { return FBands.empty() || FBands.back().Bottom <= Top; }
  const std::vector<TBlockSideRec>& Bands() const { return FBands; }

private:
  std::vector<TBlockSideRec> FBands;
};

class TBlockFloats {
public:
  explicit TBlockFloats(TStyledHTMLNode& Block) : FBlock(Block) {}
  TBlockFloats(const TBlockFloats&) = delete;
  TBlockFloats& operator=(const TBlockFloats&) = delete;

  TBlockSide Left;
  TBlockSide Right;
  float Width = 0;  // the width lines have, the block's inner width

  // Empties both sides and takes the block's inner width, whole pixels.
  void Clear();
  // Copies the container's floats that reach into the block, unless the
  // block is a float-context root.
  void Setup();
  // Records a placed float by its outer rectangle; ApplyRelative shifts a
  // relatively positioned one by its offsets.
  void AddFloat(const TStyledHTMLNode& Element, bool ApplyRelative);
  // Records a band on the sides whose extents are positive and passes it up
  // to the containers that share the floats.
  void AddRect(const TStyledHTMLNode* Element, float RightExtent, float LeftExtent, float Bottom, float Top);
  // The free width for a line of Height at Top, with both intrusions.
  float GetLineBounds(float& LeftIntrusion, float& RightIntrusion, float Height, float Top);
  // The top at or below Top where a line needing Needed fits, clearing the
  // sides asked, with both intrusions there.
  float GetFreeSpace(const TStyledHTMLNode* Node, float& LeftIntrusion, bool ClearRight, bool ClearLeft,
                     float& RightIntrusion, float Height, float Top, float Needed);

  TStyledHTMLNode& Block() const { return FBlock; }

private:
  float BlockInnerWidth() const;
  // Passes a band in the block's coordinates up to the container's map.
  void PassUp(const TStyledHTMLNode* Element, float RightExtent, float LeftExtent, float Bottom, float Top);

  TStyledHTMLNode& FBlock;
};

}  // namespace html
