#pragma once
// The text of a binary Word document: one block per piece of the piece
// table, kept in stream ("fc") order, with the lookups between stream
// positions, character positions and text.
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"
#include "html/canvas/htDocumentConverter.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct TWordTextBlock {
  std::int32_t FcFirst = 0;  // stream offset of the first character
  std::int32_t FcLast = 0;   // FcFirst + byte length - 1
  std::int32_t CharCount = 0;
  std::int32_t Shift = 0;    // 0: one byte per character, 1: UTF-16
  std::int32_t CpFirst = 0;  // the piece's character position
  bool Is8Bit = false;
  String Text;
  std::int32_t Prm = 0;  // the piece's property modifier (kept, not applied)
};

class TWordText {
public:
  // Adds a block in piece order; Text holds its characters. Blocks are put in
  // stream order by Seal, once all are added.
  void AddTextBlock(std::int32_t FcFirst, std::int32_t FcLast, std::int32_t Prm, bool Is8Bit, String Text,
                    std::int32_t Cp);
  void Reserve(std::size_t Count) { FBlocks.reserve(Count); }
  // Sorts the blocks by FcLast (a later piece before an earlier one with the
  // same end) and sums their character counts; the lookups need it.
  void Seal();

  // The characters of the blocks the inclusive stream range overlaps, cut to it.
  String TextOfRange(std::int32_t FcFirst, std::int32_t FcLast) const;
  // Characters CpFirst..CpLast (1-based, inclusive) counted through the blocks in order.
  String TextOfCpRange(std::int32_t CpFirst, std::int32_t CpLast) const;
  // The 1-based character position of a stream offset.
  std::int32_t CpOfPosition(std::int32_t Fc) const;
  // Every block's text followed by a blank; OnText, when given, sees the text
  // so far after each block and stops the walk by answering false.
  String GetText(const THtTextCallback& OnText) const;

  const std::vector<TWordTextBlock>& Blocks() const { return FBlocks; }       // stream order once sealed
  const std::vector<std::size_t>& PieceOrder() const { return FPieceOrder; }  // indexes into Blocks()
  bool Empty() const { return FBlocks.empty(); }

private:
  // The first block whose FcLast is at or past Fc.
  std::size_t BlockAtOrAfter(std::int32_t Fc) const;

  std::vector<TWordTextBlock> FBlocks;
  std::vector<std::size_t> FPieceOrder;
  std::vector<std::int64_t> FCharsBefore;  // running sums of CharCount, one more than blocks
};

}  // namespace html
