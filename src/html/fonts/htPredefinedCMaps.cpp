/*
 * Unpacks character-code maps from one compact byte block and hands out shared, cached copies.
 * Construction only splits the block into named slices; a slice is decoded when it is asked for.
 * Decoding rebuilds records from stored differences, then merges in the parent map, loaded the
 * same way, and a map whose name begins with GB may last be turned from CIDs into Unicode. Slices
 * and names don't change after construction, so the lock guards the cache alone.
 */
#include "html/fonts/htPredefinedCMaps.h"

#include <algorithm>
#include <mutex>

#include "Common/xByteOrder.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"

namespace html {

namespace {

constexpr std::string_view kMagic = "QCM2";

[[noreturn]] void Damaged(StringView what)
{
  throw EHtCMapError(u"Damaged predefined CMap data: " + String(what));
}

// A cursor over packed bytes; every read stays within them.
class TPackedReader {
public:
  explicit TPackedReader(std::string_view data) : FData(data) {}

  std::uint32_t Number() { return static_cast<std::uint32_t>(Read(0xFFFFFFFF)); }
  // A zigzag number: the difference of two 32-bit codes.
  std::int64_t Signed()
  {
    // Two 32-bit codes can differ by up to 0xFFFFFFFF either way, which takes 33 bits once the
    // sign is folded in.
    const std::uint64_t v = Read(0x1FFFFFFFF);
    // Odd values are negative: 3 gives -2, 4 gives 2.
    return (v & 1) ? -static_cast<std::int64_t>((v + 1) >> 1) : static_cast<std::int64_t>(v >> 1);
  }
  std::string_view Bytes(std::size_t count)
  {
    if (count > Remaining()) Damaged(u"truncated");
    const std::string_view out = FData.substr(FPos, count);
    FPos += count;
    return out;
  }
  std::size_t Remaining() const { return FData.size() - FPos; }
  std::size_t Position() const { return FPos; }

private:
  // Seven bits a byte, lowest first, with the high bit set while more follow: 0xAC 0x02 gives 44 +
  // (2 << 7) = 300. A fifth byte that still continues, or a value above limit, ends in Damaged.
  std::uint64_t Read(std::uint64_t limit)
  {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (FPos >= FData.size()) Damaged(u"truncated");
      const auto byte = static_cast<std::uint8_t>(FData[FPos++]);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80)) {
        if (value > limit) break;
        return value;
      }
    }
    Damaged(u"number out of range");
  }

  std::string_view FData;
  std::size_t FPos = 0;
};

String UpperName(StringView name)
{
  return qvx::AsciiUpper(name);
}

// The parent's ranges outside every range of the child, then the child's.
THtCMap Merge(THtCMap child, const THtCMap& parent)
{
  // The child's ranges joined into separate ascending intervals, touching ones included: 10-20 and
  // 21-30 become 10-30. This needs the child sorted by start. The 64-bit ends keep "+ 1" from
  // wrapping after 0xFFFFFFFF.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
  for (const THtCMapRec& r : child.List()) {
    if (!covered.empty() && r.CStart <= covered.back().second + 1)
      covered.back().second = std::max<std::uint64_t>(covered.back().second, r.CEnd);
    else
      covered.emplace_back(r.CStart, r.CEnd);
  }
  std::size_t j = 0;
  const auto keep = [&](const THtCMapRec& r, std::uint64_t from, std::uint64_t to) {
    // The base moves with a cut start: a range from 0x20 with base 100, cut to begin at 0x30, gets
    // base 116.
    child.AddRec(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to),
                 static_cast<std::uint32_t>(r.CBase + (from - r.CStart)), r.Ligature, r.Name);
  };
  for (const THtCMapRec& r : parent.List()) {
    std::uint64_t from = r.CStart;
    while (j < covered.size() && covered[j].second < from) ++j;
    // A parent range 10-50 against intervals 20-30 and 40-45 leaves 10-19 and 31-39 here and 46-50
    // after the loop. k runs ahead while j stays, because one interval may also cover part of the
    // next parent range.
    for (std::size_t k = j; k < covered.size() && covered[k].first <= r.CEnd && from <= r.CEnd; ++k) {
      if (covered[k].first > from) keep(r, from, covered[k].first - 1);
      from = std::max(from, covered[k].second + 1);
    }
    if (from <= r.CEnd) keep(r, from, r.CEnd);
  }
  child.CodeSpaceBytes = std::max(child.CodeSpaceBytes, parent.CodeSpaceBytes);
  if (child.CodeSpaces.empty()) child.CodeSpaces = parent.CodeSpaces;
  // The kept parent pieces were appended behind the child's own records, so the order has to be
  // restored.
  child.Sort();
  return child;
}

// The Adobe-GB1 CID-to-Unicode table of the resource GB2312 (pairs of
// little-endian 32-bit CID and value), indexed by CID; empty without it.
const std::vector<std::uint32_t>& AdobeGB1()
{
  static const std::vector<std::uint32_t> table = [] {
    const std::string_view data = qvx::FindResource(u"GB2312").value_or(std::string_view{});
    const auto word = [&](std::size_t at) { return qvx::GetLE32(data.data() + at); };
    std::vector<std::uint32_t> out;
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
      const std::uint32_t cid = word(at);
      if (cid >= kAdobeGB1MaxCID) break;  // the pairs ascend; nothing real lies beyond
      if (cid >= out.size()) out.resize(cid + 1);
      out[cid] = word(at + 4);
    }
    return out;
  }();
  return table;
}

// The GB maps give CIDs of Adobe-GB1; they are answered with its Unicode
// values, one record a code. Codes whose CID the table lacks are dropped.
THtCMap ToAdobeGB1Unicode(const THtCMap& map)
{
  const std::vector<std::uint32_t>& table = AdobeGB1();
  THtCMap out;
  out.CodeSpaceBytes = map.CodeSpaceBytes;
  out.CodeSpaces = map.CodeSpaces;
  for (const THtCMapRec& r : map.List()) {
    // The counters are 64-bit so that a range ending at 0xFFFFFFFF still ends the loop. The test
    // against the table's size also limits how many records one huge range can make.
    for (std::uint64_t c = r.CStart, cid = r.CBase; c <= r.CEnd && cid < table.size(); ++c, ++cid)
      out.AddRec(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c), table[cid]);
  }
  out.Sort();
  return out;
}

}  // namespace

TPredefinedCMaps::TPredefinedCMaps(std::string_view data) : FData(data)
{
  if (data.empty()) return;
  TPackedReader r(data);
  if (r.Bytes(kMagic.size()) != kMagic) Damaged(u"no signature");
  const std::uint32_t count = r.Number();
  // An entry with even a one-letter name takes four bytes, so a larger count is refused before the
  // loop.
  if (count > r.Remaining() / 4) Damaged(u"index too long");
  // Offsets count from the end of the index, which is known only after every entry is read; hence
  // the second pass.
  std::vector<std::pair<String, std::pair<std::uint32_t, std::uint32_t>>> index;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view name = r.Bytes(r.Number());
    const std::uint32_t offset = r.Number();
    const std::uint32_t size = r.Number();
    index.push_back({qvx::AsciiToString(name), {offset, size}});
  }
  const std::string_view blocks = data.substr(r.Position());
  for (auto& [name, place] : index) {
    // The first test must come first: it keeps the subtraction in the second from wrapping.
    if (place.first > blocks.size() || place.second > blocks.size() - place.first) Damaged(name);
    FBlocks[UpperName(name)] = blocks.substr(place.first, place.second);
    FNames.push_back(std::move(name));
  }
}

TPredefinedCMaps& TPredefinedCMaps::Global()
{
  // The resource is looked up once, on the first call; one registered later is not seen.
  static TPredefinedCMaps maps(qvx::FindResource(u"PREDEFINEDCMAPS").value_or(std::string_view{}));
  return maps;
}

std::vector<String> TPredefinedCMaps::Names() const
{
  return FNames;
}

THtCMap TPredefinedCMaps::Load(StringView name, bool CIDs) const
{
  const String upperName = UpperName(name);
  THtCMap map = Load(upperName, 0);
  // Translating after the merge lets parent and child meet as CIDs, and covers the parent's
  // records too.
  if (!CIDs && upperName.starts_with(u"GB")) return ToAdobeGB1Unicode(map);
  return map;
}

THtCMap TPredefinedCMaps::Load(const String& upperName, int depth) const
{
  const auto found = FBlocks.find(upperName);
  if (found == FBlocks.end()) throw EHtCMapError(u"Unknown predefined CMap " + upperName);
  TPackedReader r(found->second);
  THtCMap map;
  map.CodeSpaceBytes = static_cast<std::int32_t>(std::clamp<std::uint32_t>(r.Number(), 1, 4));
  const std::uint32_t spaces = r.Number();
  if (spaces > kCMapMaxCodeSpaces) Damaged(upperName + u": too many code-space ranges");
  for (std::uint32_t i = 0; i < spaces; ++i) {
    const std::uint32_t bytes = r.Number();
    if (bytes < 1 || bytes > 4) Damaged(upperName + u": code-space width out of range");
    const std::uint32_t low = r.Number();
    map.CodeSpaces.push_back({low, r.Number(), static_cast<std::uint8_t>(bytes)});
  }
  const String parent = UpperName(qvx::AsciiToString(r.Bytes(r.Number())));
  const std::uint32_t count = r.Number();
  if (count > kCMapMaxRecords || count > r.Remaining() / 3) Damaged(upperName + u": too many ranges");
  std::int64_t start = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t kind = r.Number();
    // Each start is stored as its distance from the previous start, not the previous end: 0x100
    // then 0x120 are stored as 0x100 and 0x20.
    start += r.Signed();
    if (start < 0 || start > 0xFFFFFFFF) Damaged(upperName + u": code out of range");
    const auto code = static_cast<std::uint32_t>(start);
    if (kind == 0) {
      const std::uint32_t length = r.Number();
      const std::uint32_t value = r.Number();
      // Written as a subtraction so that code + length can't wrap: code 0xFFFFFFF0 allows a length
      // of at most 15.
      if (length > 0xFFFFFFFF - code) Damaged(upperName + u": range out of range");
      map.AddRec(code, code + length, value);
    } else if (kind == 1) {
      const std::uint32_t units = r.Number();
      if (units == 0 || units > kCMapMaxTextUnits) Damaged(upperName + u": text too long");
      String text;
      for (std::uint32_t u = 0; u < units; ++u) {
        const std::uint32_t unit = r.Number();
        if (unit > 0xFFFF) Damaged(upperName + u": text unit out of range");
        text.push_back(static_cast<char16_t>(unit));
      }
      map.AddRec(code, code, text.front(), std::move(text));
    } else {
      Damaged(upperName + u": unknown record");
    }
  }
  // Differences may be negative, so records can arrive out of order, and Merge needs them
  // ascending.
  map.Sort();
  if (parent.empty()) return map;
  // Each level goes one deeper, so parents that name each other end here too.
  if (depth + 1 >= kCMapMaxNesting)
    throw EHtCMapError(u"Predefined CMap " + upperName + u" builds on maps nested too deep");
  return Merge(std::move(map), Load(parent, depth + 1));
}

std::shared_ptr<const THtCMap> TPredefinedCMaps::Get(StringView name, bool CIDs)
{
  // A GB map is kept twice: its CIDs under a key no name can have.
  const String upperName = UpperName(name);
  const String key = CIDs && upperName.starts_with(u"GB") ? u"\x01" + upperName : upperName;
  {
    // The shared lock is released before decoding, so a slow load doesn't hold up other lookups.
    std::shared_lock read(FLock);
    if (const auto found = FCache.find(key); found != FCache.end()) return found->second;
  }
  std::shared_ptr<const THtCMap> map;
  try {
    map = std::make_shared<const THtCMap>(Load(StringView(upperName), CIDs));
  } catch (const EHtCMapError&) {
    // Failures aren't cached; the next request tries again.
    return nullptr;
  }
  std::unique_lock write(FLock);
  // Two threads may decode the same map at once; the first one stored wins, and both return it.
  return FCache.try_emplace(key, std::move(map)).first->second;
}

std::shared_ptr<const THtCMap> GetPredefinedCMap(StringView name)
{
  return TPredefinedCMaps::Global().Get(name);
}

std::shared_ptr<const THtCMap> GetPredefinedCIDMap(StringView name)
{
  return TPredefinedCMaps::Global().Get(name, true);
}

}  // namespace html
