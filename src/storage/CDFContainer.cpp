/*
 * Loads the tables of a compound file into memory, then serves its streams by name or directory
 * index. CheckHeader sets the sector sizes that all later steps depend on; LoadTables then builds
 * the allocation table and, through it, the mini table, the directory and the mini stream, in that
 * order, since later steps walk chains found by earlier ones. Ordinary sectors are read from the
 * source on demand, which moves its position. A stream's size decides whether its bytes come from
 * the mini stream or from ordinary sectors, and TChainWalker follows the chain in both cases.
 */
#include "storage/CDFContainer.h"

#include <algorithm>
#include <cstring>

#include "Common/xByteOrder.h"
#include "Common/xDiagnostics.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr std::size_t kDirEntrySize = 128;
constexpr std::size_t kHeaderDIFATEntries = 109;

[[noreturn]] void RaiseCorrupted(std::int64_t offset)
{
  throw WithContext(EHtOfficeException(u"CDF header is corrupted"), {}, offset);
}

// Needs 128 readable bytes. The name ends at the first NUL or after 32 units; the length field at
// byte 64 is not consulted. Parent keeps its default of -1 until LinkParents runs.
TCDFDirEntry DecodeDirEntry(const std::uint8_t* p)
{
  TCDFDirEntry e;
  for (std::size_t i = 0; i < 32; ++i) {
    const char16_t c = GetLE16(p + 2 * i);
    if (c == 0) break;
    e.Name.push_back(c);
  }
  e.ObjectType = p[66];
  e.LeftSibling = static_cast<std::int32_t>(GetLE32(p + 68));
  e.RightSibling = static_cast<std::int32_t>(GetLE32(p + 72));
  e.Child = static_cast<std::int32_t>(GetLE32(p + 76));
  std::memcpy(e.ClassID.data(), p + 80, e.ClassID.size());
  e.StartSector = static_cast<std::int32_t>(GetLE32(p + 116));
  e.Size = GetLE32(p + 120);
  return e;
}

// Follows a chain through an allocation table. A link that is negative, lies
// outside the table or leads back to a sector already passed ends the chain.
class TChainWalker {
public:
  TChainWalker(const std::vector<std::int32_t>& table, std::int32_t start)
      : FTable(table), FSeen(table.size(), false), FSector(start)
  {
  }
  bool AtEnd() const { return FSector < 0; }
  std::int32_t Sector() const { return FSector; }
  // With the table {1, 2, 0} and start 0 the walk gives 0, 1 and 2, then ends, because 2 links
  // back to 0. A sector outside the table is still handed out once and ends the walk on the next
  // step, so ReadSector and ReadChain make their own range checks.
  void Next()
  {
    const auto index = static_cast<std::size_t>(FSector);
    if (index >= FTable.size() || FSeen[index]) {
      FSector = -1;
      return;
    }
    FSeen[index] = true;
    FSector = FTable[index];
    if (FSector >= 0 && static_cast<std::size_t>(FSector) < FSeen.size() && FSeen[FSector]) FSector = -1;
  }

private:
  // Held by reference while FSeen is sized once from it, so the table must not change size during
  // a walk.
  const std::vector<std::int32_t>& FTable;
  std::vector<bool> FSeen;
  std::int32_t FSector;
};

}  // namespace

// The unnamed bool only tells this constructor from the public one, which reads at once.
TCDFContainer::TCDFContainer(TStream& stream, bool) : FStream(stream) {}

TCDFContainer::TCDFContainer(TStream& stream) : FStream(stream)
{
  if (!CheckHeader()) throw WithContext(EHtOfficeException(u"Office container file is corrupted"), {}, 0);
  LoadTables();
}

std::unique_ptr<TCDFContainer> TCDFContainer::CreateUnloaded(TStream& stream)
{
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<TCDFContainer>(new TCDFContainer(stream, false));
}

bool TCDFContainer::CheckHeader()
{
  // After a short read the missing bytes are then zeros, not leftovers of an earlier call.
  FHeader.fill(0);
  const std::size_t got = FStream.Read(FHeader.data(), FHeader.size());
  // The header stores sizes as powers of two, so a shift of 9 gives 512. The mask keeps the shift
  // below 32, beyond which it would be undefined. The mini sector size is not judged here;
  // LoadTables compares it with the sector size.
  FSectorSize = 1u << (GetLE16(&FHeader[0x1E]) & 31);
  FMiniSectorSize = 1u << (GetLE16(&FHeader[0x20]) & 31);
  return got == kHeaderSize && FHeader[0] == 0xD0 && FSectorSize >= 128 && FSectorSize <= 8192;
}

std::int32_t TCDFContainer::HeaderInt(std::size_t offset) const
{
  return static_cast<std::int32_t>(GetLE32(&FHeader[offset]));
}

void TCDFContainer::LoadTables()
{
  // A mini sector larger than a sector has no sound reading; refusing it also
  // keeps the per-stream padding to one sector at most.
  if (FMiniSectorSize > FSectorSize) RaiseCorrupted(0x20);
  // The loaders append, so a repeated call has to start from empty tables.
  FDIFAT.clear();
  FFAT.clear();
  FMiniFAT.clear();
  FEntries.clear();
  FMiniStream.clear();
  LoadFAT();
  LoadMiniFAT();
  LoadDirectory();
  LoadMiniStream();
}

std::int64_t TCDFContainer::SectorOffset(std::int32_t sector) const
{
  // The header takes the place of one sector: with 512-byte sectors, sector 0 starts at 512 and
  // sector 2 at 1536.
  return (static_cast<std::int64_t>(sector) + 1) * FSectorSize;
}

// Counts the sectors after the header, a partial last one included: 1025 bytes in 512-byte sectors
// give 2. LoadFAT sizes its work by this number and not by what the header claims.
std::uint32_t TCDFContainer::SourceSectorCount() const
{
  const std::int64_t size = FStream.Size();
  if (size <= FSectorSize) return 0;
  const std::int64_t count = (size + FSectorSize - 1) / FSectorSize - 1;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(count, 0x7FFFFFFF));
}

void TCDFContainer::ReadSector(std::int32_t sector, std::uint8_t* buffer) const
{
  const std::int64_t offset = SectorOffset(sector);
  // Keeps the start offset below 2 GiB: with 512-byte sectors the highest number accepted is
  // 4194302, which starts at 2147483136.
  if (sector < 0 || static_cast<std::uint32_t>(sector) >= 0x7FFFFFFFu / FSectorSize) RaiseCorrupted(offset);
  FStream.SetPosition(offset);
  std::size_t got = 0;
  // Read may deliver less than asked, so it is repeated until the sector is full or nothing more
  // comes. Callers reuse one buffer for many sectors, so the tail must be zeroed or bytes of the
  // previous sector would show through.
  while (got < FSectorSize) {
    const std::size_t n = FStream.Read(buffer + got, FSectorSize - got);
    if (n == 0) break;
    got += n;
  }
  std::fill(buffer + got, buffer + FSectorSize, std::uint8_t{0});
}

void TCDFContainer::LoadFAT()
{
  const std::size_t perSector = FSectorSize / 4;
  const std::uint32_t sourceSectors = SourceSectorCount();
  for (std::size_t i = 0; i < kHeaderDIFATEntries; ++i) FDIFAT.push_back(HeaderInt(0x4C + 4 * i));

  std::vector<std::uint8_t> buffer(FSectorSize);
  std::vector<bool> seen(sourceSectors, false);
  // Further DIFAT sectors form their own chain, linked through their last slot: a 512-byte sector
  // holds 127 table sector numbers and one link. The bound on next also keeps it a valid index
  // into seen.
  for (std::int32_t next = HeaderInt(0x44);
       next >= 0 && static_cast<std::uint32_t>(next) < sourceSectors && !seen[next];) {
    seen[next] = true;
    ReadSector(next, buffer.data());
    for (std::size_t i = 0; i + 1 < perSector; ++i) FDIFAT.push_back(static_cast<std::int32_t>(GetLE32(&buffer[4 * i])));
    next = static_cast<std::int32_t>(GetLE32(&buffer[FSectorSize - 4]));
  }

  // Entries for sectors the source does not hold describe nothing; the table
  // stops at the last table sector that still covers a real sector.
  const std::size_t maxTableSectors = (static_cast<std::size_t>(sourceSectors) + perSector - 1) / perSector;
  // The first negative slot ends the list. With 300 source sectors and 128 entries per table
  // sector, at most 3 table sectors are read, giving 384 entries.
  for (const std::int32_t sector : FDIFAT) {
    if (sector < 0 || FFAT.size() >= maxTableSectors * perSector) break;
    ReadSector(sector, buffer.data());
    for (std::size_t i = 0; i < perSector; ++i) FFAT.push_back(static_cast<std::int32_t>(GetLE32(&buffer[4 * i])));
  }
}

void TCDFContainer::LoadMiniFAT()
{
  const std::size_t perSector = FSectorSize / 4;
  std::vector<std::uint8_t> buffer(FSectorSize);
  std::int32_t count = HeaderInt(0x40);
  // The chain and the header's count both limit the walk, whichever ends first; a count of zero or
  // less loads nothing.
  for (TChainWalker chain(FFAT, HeaderInt(0x3C)); !chain.AtEnd() && count > 0; chain.Next(), --count) {
    ReadSector(chain.Sector(), buffer.data());
    for (std::size_t i = 0; i < perSector; ++i) FMiniFAT.push_back(static_cast<std::int32_t>(GetLE32(&buffer[4 * i])));
  }
}

void TCDFContainer::LoadDirectory()
{
  std::vector<std::uint8_t> buffer(FSectorSize);
  std::vector<TCDFDirEntry> entries;
  // Free entries (a deleted stream's, or the padding of the last sector) may
  // lie anywhere along the chain; they keep their place, since the tree links
  // entries by position, and are never reached or found.
  for (TChainWalker chain(FFAT, HeaderInt(0x30)); !chain.AtEnd(); chain.Next()) {
    ReadSector(chain.Sector(), buffer.data());
    for (std::size_t offset = 0; offset + kDirEntrySize <= FSectorSize; offset += kDirEntrySize)
      entries.push_back(buffer[offset + 66] == kCDFTypeFree ? TCDFDirEntry() : DecodeDirEntry(&buffer[offset]));
  }
  // Stored before the next two calls, which work on FEntries. IndexChildren must come last, as it
  // files entries by the Parent values that LinkParents sets.
  FEntries = std::move(entries);
  LinkParents();
  IndexChildren();
}

// Walks the tree with an explicit stack, so a deep tree does not use up the call stack. A child
// link leads into a storage, making the current entry the parent; sibling links stay in the same
// storage and pass the same parent on.
void TCDFContainer::LinkParents()
{
  if (FEntries.empty()) return;
  const auto inside = [this](std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < FEntries.size();
  };
  // Each entry is visited once, so a tree whose links loop still ends.
  std::vector<bool> visited(FEntries.size(), false);
  std::vector<std::pair<std::int32_t, std::int32_t>> pending;  // entry, parent
  if (inside(FEntries[0].Child)) pending.emplace_back(FEntries[0].Child, 0);
  // Marking the root keeps any link from giving it a parent.
  visited[0] = true;
  while (!pending.empty()) {
    const auto [index, parent] = pending.back();
    pending.pop_back();
    if (visited[index]) continue;
    visited[index] = true;
    TCDFDirEntry& entry = FEntries[index];
    // A free entry's links are not followed, so entries reachable only through it keep Parent -1.
    if (entry.IsFree()) continue;
    entry.Parent = parent;
    if (inside(entry.Child)) pending.emplace_back(entry.Child, index);
    if (inside(entry.RightSibling)) pending.emplace_back(entry.RightSibling, parent);
    if (inside(entry.LeftSibling)) pending.emplace_back(entry.LeftSibling, parent);
  }
}

void TCDFContainer::LoadMiniStream()
{
  if (FEntries.empty() || FEntries[0].Size == 0) return;
  // The root entry's size and start sector describe the mini stream. At least one whole sector is
  // taken: a root size of 100 with 512-byte sectors gives up to 512 bytes.
  const std::size_t limit = std::max<std::size_t>(FEntries[0].Size, FSectorSize);
  std::vector<std::uint8_t> buffer(FSectorSize);
  for (TChainWalker chain(FFAT, FEntries[0].StartSector); !chain.AtEnd() && FMiniStream.size() < limit;
       chain.Next()) {
    ReadSector(chain.Sector(), buffer.data());
    const std::size_t take = std::min<std::size_t>(FSectorSize, limit - FMiniStream.size());
    FMiniStream.append(reinterpret_cast<const char*>(buffer.data()), take);
  }
}

std::int32_t TCDFContainer::IndexOf(StringView name) const
{
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (!FEntries[i].IsFree() && FEntries[i].Parent < 1 && FEntries[i].Name == name) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TCDFContainer::IndexOfChild(StringView name, std::int32_t parent) const
{
  const auto found = FChildByName.find({parent, String(name)});
  return found == FChildByName.end() ? -1 : found->second;
}

const std::vector<std::int32_t>& TCDFContainer::Children(std::int32_t parent) const
{
  // One shared empty list, so that a reference can be returned for an index outside the directory
  // too.
  static const std::vector<std::int32_t> none;
  if (parent < 0 || static_cast<std::size_t>(parent) >= FChildren.size()) return none;
  return FChildren[static_cast<std::size_t>(parent)];
}

void TCDFContainer::IndexChildren()
{
  FChildren.assign(FEntries.size(), {});
  FChildByName.clear();
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    const std::int32_t parent = FEntries[i].Parent;
    const auto index = static_cast<std::int32_t>(i);
    // try_emplace keeps the entry already there, so the first of two equal names wins. The root
    // and unreached entries are filed under -1 and appear in no child list.
    FChildByName.try_emplace({parent, FEntries[i].Name}, index);
    if (parent >= 0) FChildren[static_cast<std::size_t>(parent)].push_back(index);
  }
}

RawByteString TCDFContainer::ReadChain(std::int32_t start, std::size_t size, bool mini, std::int32_t& last) const
{
  last = -1;
  const std::size_t unit = mini ? FMiniSectorSize : FSectorSize;
  // In 64-byte mini sectors a size of 10 gives a limit of 64, while 100 stays 100, the second mini
  // sector adding 36 bytes.
  const std::size_t limit = std::max(size, unit);
  // A mini stream whose size is a whole number of mini sectors is read to the
  // end of its chain, as the format's own readers do.
  const bool wholeChain = mini && size % unit == 0;
  RawByteString out;
  std::vector<std::uint8_t> buffer(FSectorSize);
  for (TChainWalker chain(mini ? FMiniFAT : FFAT, start); !chain.AtEnd(); chain.Next()) {
    // With wholeChain the size no longer stops the loop: a size of 128 over a chain of three
    // 64-byte mini sectors gives 192 bytes, if the mini stream reaches that far.
    if (!wholeChain && out.size() >= limit) break;
    if (mini) {
      const std::uint64_t offset = static_cast<std::uint64_t>(chain.Sector()) * unit;
      if (offset >= FMiniStream.size()) break;
      const std::size_t available = std::min<std::size_t>(unit, FMiniStream.size() - offset);
      // The buffer is one sector long, and LoadTables has refused mini sectors larger than that,
      // so the copy fits.
      std::memcpy(buffer.data(), FMiniStream.data() + offset, available);
      std::fill(buffer.begin() + available, buffer.begin() + unit, std::uint8_t{0});
    } else {
      ReadSector(chain.Sector(), buffer.data());
    }
    const std::size_t take = wholeChain ? unit : std::min(unit, limit - out.size());
    out.append(reinterpret_cast<const char*>(buffer.data()), take);
    last = chain.Sector();
  }
  return out;
}

void TCDFContainer::ReportCutChain(const TCDFDirEntry& entry, std::size_t got, bool mini, std::int32_t last) const
{
  // A mini sector lies inside the mini stream, so only a sector has a place in the file.
  const std::int64_t offset = !mini && last >= 0 ? SectorOffset(last) : -1;
  ReportReadWarning(offset, u"Stream \"" + entry.Name + u"\" is cut short: its " +
                              (mini ? u"mini sector" : u"sector") + u" chain ends after " +
                              IntToStr(static_cast<long long>(got)) + u" of " + IntToStr(entry.Size) +
                              u" bytes" + (last >= 0 ? u", at sector " + IntToStr(last) : String()));
}

std::unique_ptr<TMemoryStream> TCDFContainer::GetStreamByIndex(std::int32_t index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= FEntries.size())
    throw EHtOfficeException(u"DirEntry index " + IntToStr(index) + u" out of range");
  const TCDFDirEntry& entry = FEntries[index];
  // Returns before StartSector is looked at, since an empty stream has no chain to follow.
  if (entry.Size == 0) return std::make_unique<TMemoryStream>();
  // The header's cutoff decides: at 4096, a stream of 4095 bytes lies in the mini stream and one
  // of 4096 in ordinary sectors. The 64-bit comparison keeps sizes above 2 GiB from turning
  // negative.
  const bool mini = static_cast<std::int64_t>(entry.Size) < HeaderInt(0x38);
  std::int32_t last = -1;
  RawByteString data = ReadChain(entry.StartSector, entry.Size, mini, last);
  if (data.size() < entry.Size) ReportCutChain(entry, data.size(), mini, last);
  return std::make_unique<TMemoryStream>(std::move(data));
}

std::unique_ptr<TMemoryStream> TCDFContainer::GetStream(StringView name) const
{
  const std::int32_t index = IndexOf(name);
  if (index < 0) throw EHtOfficeException(u"DirEntry " + String(name) + u" not found");
  return GetStreamByIndex(index);
}

}  // namespace qvx
