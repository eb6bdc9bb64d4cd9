#include "import/htWordText.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace html {

void TWordText::AddTextBlock(std::int32_t FcFirst, std::int32_t FcLast, std::int32_t Prm, bool Is8Bit, String Text,
                             std::int32_t Cp)
{
  TWordTextBlock block;
  block.FcFirst = FcFirst;
  block.FcLast = FcLast;
  block.Prm = Prm;
  block.Is8Bit = Is8Bit;
  block.Shift = Is8Bit ? 0 : 1;
  block.CharCount = static_cast<std::int32_t>((static_cast<std::int64_t>(FcLast) - FcFirst + 1) >> block.Shift);
  block.Text = std::move(Text);
  block.CpFirst = Cp;
  FBlocks.push_back(std::move(block));
  FCharsBefore.clear();  // the lookups wait for the next Seal
}

void TWordText::Seal()
{
  std::vector<std::size_t> order(FBlocks.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (FBlocks[a].FcLast != FBlocks[b].FcLast) return FBlocks[a].FcLast < FBlocks[b].FcLast;
    return a > b;
  });
  std::vector<TWordTextBlock> sorted;
  sorted.reserve(FBlocks.size());
  FPieceOrder.assign(FBlocks.size(), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    FPieceOrder[order[i]] = i;
    sorted.push_back(std::move(FBlocks[order[i]]));
  }
  FBlocks = std::move(sorted);
  FCharsBefore.assign(FBlocks.size() + 1, 0);
  for (std::size_t i = 0; i < FBlocks.size(); ++i)
    FCharsBefore[i + 1] = FCharsBefore[i] + std::max<std::int32_t>(FBlocks[i].CharCount, 0);
}

std::size_t TWordText::BlockAtOrAfter(std::int32_t Fc) const
{
  return static_cast<std::size_t>(
      std::lower_bound(FBlocks.begin(), FBlocks.end(), Fc,
                       [](const TWordTextBlock& b, std::int32_t fc) { return b.FcLast < fc; }) -
      FBlocks.begin());
}

namespace {

// The characters of one block between two stream offsets (inclusive), both
// clamped to the block.
String BlockSlice(const TWordTextBlock& Block, std::int64_t FcFirst, std::int64_t FcLast)
{
  const std::int64_t from = (std::max<std::int64_t>(FcFirst, Block.FcFirst) - Block.FcFirst) >> Block.Shift;
  const std::int64_t to = (std::min<std::int64_t>(FcLast, Block.FcLast) - Block.FcFirst) >> Block.Shift;
  const auto size = static_cast<std::int64_t>(Block.Text.size());
  if (from >= size || to < from) return {};
  return Block.Text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(std::min(to + 1, size) - from));
}

}  // namespace

String TWordText::TextOfRange(std::int32_t FcFirst, std::int32_t FcLast) const
{
  String text;
  for (std::size_t i = BlockAtOrAfter(FcFirst); i < FBlocks.size() && FBlocks[i].FcFirst <= FcLast; ++i)
    text += BlockSlice(FBlocks[i], FcFirst, FcLast);
  return text;
}

String TWordText::TextOfCpRange(std::int32_t CpFirst, std::int32_t CpLast) const
{
  String text;
  // The running sums exist once the blocks are sealed.
  if (FBlocks.empty() || FCharsBefore.size() != FBlocks.size() + 1 || CpLast < CpFirst) return text;
  // The block holding CpFirst: the last one with fewer characters before it.
  const std::int64_t first = std::max<std::int32_t>(CpFirst, 1) - 1;  // 0-based
  std::size_t i = static_cast<std::size_t>(std::upper_bound(FCharsBefore.begin(), FCharsBefore.end() - 1, first) -
                                           FCharsBefore.begin());
  i = i > 0 ? i - 1 : 0;
  const std::int64_t last = static_cast<std::int64_t>(CpLast) - 1;
  for (; i < FBlocks.size() && FCharsBefore[i] <= last; ++i) {
    const String& t = FBlocks[i].Text;
    const std::int64_t from = std::max<std::int64_t>(first - FCharsBefore[i], 0);
    const std::int64_t to = std::min<std::int64_t>(last - FCharsBefore[i], static_cast<std::int64_t>(t.size()) - 1);
    if (to >= from) text += t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));
  }
  return text;
}

std::int32_t TWordText::CpOfPosition(std::int32_t Fc) const
{
  const std::size_t i = BlockAtOrAfter(Fc);
  if (FCharsBefore.size() != FBlocks.size() + 1) return 0;  // not sealed
  std::int64_t cp = FCharsBefore[i];
  if (i < FBlocks.size() && FBlocks[i].FcFirst <= Fc)
    cp += ((static_cast<std::int64_t>(Fc) - FBlocks[i].FcFirst) >> FBlocks[i].Shift) + 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(cp, INT32_MAX));
}

String TWordText::GetText(const THtTextCallback& OnText) const
{
  String text;
  for (const TWordTextBlock& block : FBlocks) {
    text += block.Text;
    text += u' ';
    if (OnText && !OnText(text)) break;
  }
  return text;
}

}  // namespace html
