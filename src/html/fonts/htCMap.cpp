/*
 * Maps character codes to values or replacement text through a list of code ranges. AddRec,
 * InsertRec and Assign fill the list; Sort orders it and builds a direct table for the 256 codes
 * from the lowest one up. Decode and the two string decoders go through Find, which tries that
 * table and then a binary search. The table holds positions in the list, so Sort has to run after
 * ranges are added and before the next lookup. CodeLength works from the code-space settings
 * alone, and the ambiguity checks walk the list without the table.
 */
#include "html/fonts/htCMap.h"

#include <algorithm>
#include <unordered_map>

namespace html {

namespace {

// Bounds both the loop in EachValue and the bit table in Unambiguous, so one huge range costs
// about a million steps at most.
constexpr std::uint32_t kValueLimit = 0x100000;

void AppendValue(String& out, std::uint32_t value)
{
  // Values past 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and
  // 0xDE00.
  if (value > 0xFFFF) {
    value -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(value));
  }
}

std::uint32_t Limit(std::uint32_t LastChar)
{
  return LastChar == 0 ? 0xFFFF : LastChar;
}

// Calls visit with each value of the range below kValueLimit, in code order.
template <class Visit>
bool EachValue(const THtCMapRec& r, Visit visit)
{
  if (r.CBase >= kValueLimit) return true;
  // Counted in 64 bits, because a range of 0 to 0xFFFFFFFF has 2^32 codes, which would wrap to 0
  // in 32.
  const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t{r.CEnd} - r.CStart + 1, kValueLimit - r.CBase);
  for (std::uint64_t i = 0; i < count; ++i)
    if (!visit(static_cast<std::uint32_t>(r.CBase + i))) return false;
  return true;
}

}  // namespace

void THtCMap::AddRec(std::uint32_t AStartChar, std::uint32_t AEndChar, std::uint32_t ACIDBase, String ALigature,
                     String AName)
{
  FList.emplace_back(AStartChar, AEndChar, ACIDBase, std::move(ALigature), std::move(AName));
}

// The reference holds only until the list next changes, since an insertion can move the ranges.
THtCMapRec& THtCMap::InsertRec(std::uint32_t AStartChar, std::uint32_t AEndChar, std::uint32_t ACIDBase,
                               String ALigature, String AName)
{
  const auto at = std::lower_bound(FList.begin(), FList.end(), AStartChar,
                                   [](const THtCMapRec& r, std::uint32_t c) { return r.CEnd < c; });
  return *FList.emplace(at, AStartChar, AEndChar, ACIDBase, std::move(ALigature), std::move(AName));
}

void THtCMap::Sort()
{
  std::sort(FList.begin(), FList.end(), [](const THtCMapRec& a, const THtCMapRec& b) { return a.CStart < b.CStart; });
  FMap.fill(-1);
  FMapLow = 0;
  FMapHi = 0;
  if (FList.empty()) return;
  FMapLow = FList.front().CStart;
  // The subtraction cannot wrap, as the list is sorted and FMapLow is its lowest start.
  for (std::size_t i = 0; i < FList.size() && FList[i].CStart - FMapLow <= 255; ++i) {
    const std::uint32_t last = std::min(FList[i].CEnd - FMapLow, std::uint32_t{255});
    for (std::uint32_t c = FList[i].CStart - FMapLow; c <= last; ++c) FMap[c] = static_cast<std::int32_t>(i);
    // FMapHi is one past the last code in the table. Ranges 32..126 and 160..255 give 32 and 256,
    // and the gap 127..159 keeps -1, so Find answers null there without a search.
    FMapHi = std::max(FMapHi, FMapLow + last + 1);
  }
}

const THtCMapRec* THtCMap::Find(std::uint32_t C) const
{
  if (C < FMapLow) return nullptr;
  if (C < FMapHi) {
    const std::int32_t index = FMap[C - FMapLow];
    return index < 0 ? nullptr : &FList[static_cast<std::size_t>(index)];
  }
  // Finds the first range that starts after C; without overlaps, only the one before it can hold
  // C.
  const auto after = std::upper_bound(FList.begin(), FList.end(), C,
                                      [](std::uint32_t c, const THtCMapRec& r) { return c < r.CStart; });
  if (after == FList.begin()) return nullptr;
  const THtCMapRec& r = *std::prev(after);
  return C <= r.CEnd ? &r : nullptr;
}

// Takes no account of a range's Ligature; a code in no range gives itself in an identity map and 0
// otherwise.
std::uint32_t THtCMap::Decode(std::uint32_t c) const
{
  if (const THtCMapRec* r = Find(c)) return c - r->CStart + r->CBase;
  return IsIdentity ? c : 0;
}

template <class ReadCode>
String THtCMap::DecodeCodes(std::size_t count, ReadCode code) const
{
  String out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = code(i);
    if (const THtCMapRec* r = Find(c)) {
      if (!r->Ligature.empty())
        out += r->Ligature;
      else
        AppendValue(out, c - r->CStart + r->CBase);
    } else {
      // A negative CIDShift works through unsigned wraparound: code 0x41 with a shift of -1 gives
      // 0x40.
      out.push_back(static_cast<char16_t>(c + static_cast<std::uint32_t>(CIDShift)));
    }
  }
  return out;
}

String THtCMap::DecodeBytes(std::span<const std::uint8_t> bytes) const
{
  // Rounded up so that an odd last byte counts: five bytes make three codes.
  return DecodeCodes((bytes.size() + 1) / 2, [&](std::size_t i) {
    const std::size_t at = i * 2;
    return at + 1 < bytes.size() ? (std::uint32_t{bytes[at]} << 8) | bytes[at + 1] : std::uint32_t{bytes[at]};
  });
}

String THtCMap::DecodeANSIBytes(std::span<const std::uint8_t> bytes) const
{
  return DecodeCodes(bytes.size(), [&](std::size_t i) { return std::uint32_t{bytes[i]}; });
}

namespace {

// The byte of a code at place Index (0 the first) of a Length-byte code.
std::uint8_t ByteAt(std::uint32_t Code, std::size_t Length, std::size_t Index)
{
  return static_cast<std::uint8_t>(Code >> (8 * (Length - 1 - Index)));
}

// Compares byte by byte, not as one number: 0x82FD lies between 0x8140 and 0x9FFC, yet fails
// because FD is above FC. Bytes must hold at least Places bytes.
bool Holds(const THtCodeSpaceRange& Range, std::span<const std::uint8_t> Bytes, std::size_t Places)
{
  for (std::size_t i = 0; i < Places; ++i)
    if (Bytes[i] < ByteAt(Range.Low, Range.Bytes, i) || Bytes[i] > ByteAt(Range.High, Range.Bytes, i)) return false;
  return true;
}

}  // namespace

std::size_t THtCMap::CodeLength(std::span<const std::uint8_t> Bytes) const
{
  if (Bytes.empty()) return 0;
  std::size_t length = static_cast<std::size_t>(std::clamp(CodeSpaceBytes, 1, 4));
  if (!CodeSpaces.empty()) {
    // 5 means that no range was found. With ranges 00..80 and 8140..9FFC, the bytes 82 20 match
    // neither fully, but 82 fits the second, so the length is 2; FF fits none and takes the
    // shortest, 1.
    std::size_t exact = 5, partial = 5, shortest = 5;
    for (const THtCodeSpaceRange& range : CodeSpaces) {
      const std::size_t bytes = range.Bytes;
      shortest = std::min(shortest, bytes);
      // The size test comes first, as Holds would otherwise read past the end of Bytes.
      if (bytes <= Bytes.size() && Holds(range, Bytes, bytes)) exact = std::min(exact, bytes);
      if (Holds(range, Bytes, 1)) partial = std::min(partial, bytes);
    }
    length = exact < 5 ? exact : partial < 5 ? partial : shortest;
  }
  // At least 1, so a caller stepping through a string always advances.
  return std::clamp<std::size_t>(length, 1, Bytes.size());
}

// ASource must be another map, because Clear empties this one first. A range that crosses the
// limit is kept whole; CIDShift and the code-space settings are not copied.
void THtCMap::Assign(const THtCMap& ASource, std::uint32_t LastChar)
{
  Clear();
  const std::uint32_t limit = Limit(LastChar);
  for (const THtCMapRec& r : ASource.FList)
    if (r.CStart <= limit) FList.push_back(r);
  IsIdentity = ASource.IsIdentity;
  Sort();
}

void THtCMap::Clear()
{
  FList.clear();
  // With both bounds at 0, Find skips the stale table and searches the empty list.
  FMapLow = 0;
  FMapHi = 0;
}

std::uint32_t THtCMap::CIDCount() const
{
  std::uint32_t count = 0;
  for (const THtCMapRec& r : FList) count += r.CEnd - r.CStart + 1;
  return count;
}

// Starts from 0xFFFF, which is also the answer for an empty map.
std::uint32_t THtCMap::BaseMin() const
{
  std::uint32_t least = 0xFFFF;
  for (const THtCMapRec& r : FList) least = std::min(least, r.CBase);
  return least;
}

bool THtCMap::HasSupplementaryPlane() const
{
  return std::any_of(FList.begin(), FList.end(), [](const THtCMapRec& r) { return r.CBase > 0xFFFF; });
}

bool THtCMap::FindLigature(StringView Liga, int& Index) const
{
  const auto it = std::find_if(FList.begin(), FList.end(), [&](const THtCMapRec& r) { return r.Ligature == Liga; });
  // Without a match, Index equals Count(), so it must not be used when the answer is false.
  Index = static_cast<int>(it - FList.begin());
  return it != FList.end();
}

bool THtCMap::FindName(StringView Name, int& Index) const
{
  const auto it = std::find_if(FList.begin(), FList.end(), [&](const THtCMapRec& r) { return r.Name == Name; });
  Index = static_cast<int>(it - FList.begin());
  return it != FList.end();
}

bool THtCMap::Unambiguous(std::uint32_t LastChar) const
{
  const std::uint32_t limit = Limit(LastChar);
  // One bit per value; EachValue stays below the same limit, so the index is always in bounds.
  std::vector<bool> seen(kValueLimit);
  for (auto r = FList.rbegin(); r != FList.rend(); ++r) {
    if (!r->Ligature.empty() || r->CEnd > limit) continue;
    const bool unique = EachValue(*r, [&](std::uint32_t value) {
      if (seen[value] && value != 32 && value != 126 && value != 8226) return false;
      seen[value] = true;
      return true;
    });
    if (!unique) return false;
  }
  return true;
}

bool THtCMap::UnambiguousNames() const
{
  // Points at names inside the list, which does not change during the walk; a null pointer marks a
  // value not met yet.
  std::unordered_map<std::uint32_t, const String*> names;
  for (auto r = FList.rbegin(); r != FList.rend(); ++r) {
    if (!r->Ligature.empty()) continue;
    const bool unique = EachValue(*r, [&](std::uint32_t value) {
      const String*& name = names[value];
      if (name && !name->empty() && *name != r->Name) return false;
      name = &r->Name;
      return true;
    });
    if (!unique) return false;
  }
  return true;
}

}  // namespace html
