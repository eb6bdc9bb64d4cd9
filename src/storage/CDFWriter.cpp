/*
 * Builds a whole compound file in memory from a tree of storages and streams and hands it to the
 * output in one write. TDirectoryBuilder flattens the tree into directory entries; SaveToStream
 * then packs small streams into the mini stream, counts the sectors of every region, fills the
 * allocation table and appends the bytes. Regions must be appended in the order in which their
 * sectors were numbered, as nothing checks the two against each other. The flat entries point into
 * the tree's data, so the tree must stay unchanged during a save.
 */
#include "storage/CDFWriter.h"

#include <algorithm>

#include "Common/xByteOrder.h"
#include "Common/xTextUtil.h"

namespace qvx {

namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr std::uint32_t kHeaderDIFAT = 109;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// Rounds up: 513 bytes in 512-byte sectors give 2, and 0 gives 0.
std::uint32_t CeilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

struct TFlatEntry {
  String Name;
  std::uint8_t Type = 0;
  // Borrowed from the storage element; null for the root, storages and unused entries.
  const RawByteString* Data = nullptr;
  TCDFClassID ClassID{};
  std::uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
  std::uint8_t Colour = 1;  // 0 red, 1 black
  // Stays the end mark for an empty stream, which gets no sectors.
  std::uint32_t Start = kEndOfChain;
  std::uint64_t Size = 0;
};

// The directory in depth-first order, each storage's children linked as a
// balanced binary tree: every node black except those on an incomplete last
// level, which keeps it a valid red-black tree.
class TDirectoryBuilder {
public:
  std::vector<TFlatEntry> Build(const TCDFStorageWriter& root)
  {
    FEntries.clear();
    TFlatEntry rootEntry;
    rootEntry.Name = u"Root Entry";
    rootEntry.Type = 5;
    rootEntry.ClassID = root.ClassID();
    FEntries.push_back(std::move(rootEntry));
    AddChildren(root, 0);
    return std::move(FEntries);
  }

private:
  void AddChildren(const TCDFStorageWriter& storage, std::size_t parent)
  {
    std::vector<std::uint32_t> children;
    for (const auto& element : storage.Elements()) {
      TFlatEntry e;
      e.Name = element.Name;
      if (element.Storage) {
        e.Type = 1;
        e.ClassID = element.Storage->ClassID();
      } else {
        e.Type = 2;
        e.Data = &element.Data;
        e.Size = element.Data.size();
      }
      // Entries are referred to by index, because the recursive call below grows FEntries and may
      // move its elements.
      const auto index = static_cast<std::uint32_t>(FEntries.size());
      FEntries.push_back(std::move(e));
      children.push_back(index);
      if (element.Storage) AddChildren(*element.Storage, index);
    }
    // Sorts the indexes and leaves the entries in place, so links already made in nested storages
    // stay right. The tree must follow CDFNameLess, as readers search it in that order.
    std::sort(children.begin(), children.end(),
              [this](std::uint32_t a, std::uint32_t b) { return CDFNameLess(FEntries[a].Name, FEntries[b].Name); });
    // Five children fill levels of 1 and 2 nodes, so fullDepth is 2 and the two nodes at depth 2
    // become red. Seven children give 3 and no red node.
    int fullDepth = 0;  // levels that are complete
    while ((std::size_t{2} << fullDepth) - 1 <= children.size()) ++fullDepth;
    FEntries[parent].Child = Link(children, 0, children.size(), 0, fullDepth);
  }

  std::uint32_t Link(const std::vector<std::uint32_t>& sorted, std::size_t from, std::size_t to, int depth,
                     int fullDepth)
  {
    // An empty range gives the no-entry mark, which also serves as the Child of an empty storage.
    if (from >= to) return kNoStream;
    const std::size_t middle = from + (to - from) / 2;
    const std::uint32_t index = sorted[middle];
    FEntries[index].Colour = depth >= fullDepth ? 0 : 1;
    FEntries[index].Left = Link(sorted, from, middle, depth + 1, fullDepth);
    FEntries[index].Right = Link(sorted, middle + 1, to, depth + 1, fullDepth);
    return index;
  }

  std::vector<TFlatEntry> FEntries;
};

// Appends exactly 128 bytes; the directory's sector count and its padding loop rely on that.
void AppendDirEntry(RawByteString& out, const TFlatEntry& e)
{
  const std::size_t start = out.size();
  for (const char16_t c : e.Name) AppendLE16(out, c);
  // Pads the name to its 64-byte field. Names have at most 31 units, so this never cuts one and
  // leaves room for the NUL.
  out.resize(start + 64, '\0');
  // The length is in bytes and counts the NUL: "Root Entry" has 10 units and gives 22. An unused
  // entry gives 0.
  AppendLE16(out, e.Name.empty() ? 0 : static_cast<std::uint16_t>((e.Name.size() + 1) * 2));
  out.push_back(static_cast<char>(e.Type));
  out.push_back(static_cast<char>(e.Colour));
  AppendLE32(out, e.Left);
  AppendLE32(out, e.Right);
  AppendLE32(out, e.Child);
  out.append(reinterpret_cast<const char*>(e.ClassID.data()), e.ClassID.size());
  out.resize(out.size() + 4 + 16, '\0');  // state bits, creation and modification times
  AppendLE32(out, e.Type == 0 || e.Type == 1 ? 0 : e.Start);
  AppendLE64(out, e.Size);
}

void PadToSector(RawByteString& out)
{
  // 513 bytes grow to 1024; a length that is already a multiple of 512, 0 included, stays as it
  // is.
  out.resize(static_cast<std::size_t>(CeilDiv(out.size(), kSectorSize)) * kSectorSize, '\0');
}

// Appends a chain of count consecutive sectors starting at first.
void ChainSectors(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count)
{
  // The table must already reach first + count. With first 5 and count 3, slots 5, 6 and 7 receive
  // 6, 7 and the end mark; a count of 0 writes nothing.
  for (std::uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

}  // namespace

// The directory order: the shorter name comes first whatever its letters, so "Z" precedes "AA",
// and equal lengths compare by upper-cased units. Names that differ only in case are neither less
// nor greater, which Replace takes as the same name.
bool CDFNameLess(StringView a, StringView b)
{
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = UpperCaseUnit(a[i]), y = UpperCaseUnit(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

// Drops an element of the same name with all it holds and adds an empty one at the end, so
// creating "a" and then "A" leaves only "A". An invalid name raises before anything is changed.
TCDFStorageWriter::TElement& TCDFStorageWriter::Replace(StringView name)
{
  if (name.empty() || name.size() > 31 || name.find_first_of(u"/\\:!") != StringView::npos)
    throw EHtOfficeException(u"Invalid storage element name \"" + String(name) + u"\"");
  const auto same = [name](const TElement& e) { return !CDFNameLess(e.Name, name) && !CDFNameLess(name, e.Name); };
  const auto it = std::find_if(FElements.begin(), FElements.end(), same);
  if (it != FElements.end()) FElements.erase(it);
  FElements.push_back(TElement{String(name), {}, nullptr});
  return FElements.back();
}

TCDFStorageWriter& TCDFStorageWriter::CreateStorage(StringView name)
{
  TElement& e = Replace(name);
  e.Storage = std::make_unique<TCDFStorageWriter>();
  // The new storage belongs to its element, so the reference ends when that name is created again.
  return *e.Storage;
}

void TCDFStorageWriter::CreateStream(StringView name, RawByteString data)
{
  Replace(name).Data = std::move(data);
}

void TCDFWriter::SaveToStream(TStream& stream) const
{
  std::vector<TFlatEntry> entries = TDirectoryBuilder().Build(FRoot);

  // Small streams go to the mini stream, the others to their own sectors.
  RawByteString miniStream;
  std::vector<std::uint32_t> miniFAT;
  // These point into entries, which must not grow from here on.
  std::vector<TFlatEntry*> bigStreams;
  for (TFlatEntry& e : entries) {
    if (e.Type != 2 || e.Size == 0) continue;
    // A stream of exactly 4096 bytes gets its own sectors, matching readers that look in the mini
    // stream only below the cutoff.
    if (e.Size >= kMiniCutoff) {
      bigStreams.push_back(&e);
      continue;
    }
    const auto first = static_cast<std::uint32_t>(miniFAT.size());
    const std::uint32_t count = CeilDiv(e.Size, kMiniSectorSize);
    miniFAT.resize(miniFAT.size() + count);
    ChainSectors(miniFAT, first, count);
    e.Start = first;
    miniStream += *e.Data;
    // Padding keeps the mini stream at 64 bytes per mini table slot, so the next stream starts on
    // its own mini sector: 100 bytes take 2 slots and 128 bytes.
    miniStream.resize(static_cast<std::size_t>(first + count) * kMiniSectorSize, '\0');
  }

  const std::uint32_t miniFATSectors = CeilDiv(miniFAT.size() * 4, kSectorSize);
  const std::uint32_t dirSectors = CeilDiv(entries.size(), kSectorSize / 128);
  const std::uint32_t miniStreamSectors = CeilDiv(miniStream.size(), kSectorSize);
  std::uint64_t dataSectors = miniFATSectors + dirSectors + miniStreamSectors;
  for (const TFlatEntry* e : bigStreams) dataSectors += CeilDiv(e->Size, kSectorSize);

  // The allocation table also covers its own sectors and the DIFAT's, so the counts are repeated
  // until they settle. With 128 data sectors the first pass asks for 1 table sector, making 129 in
  // all; the second asks for 2, making 130, and the third confirms 2.
  std::uint32_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    const std::uint64_t total = dataSectors + fatSectors + difatSectors;
    const std::uint32_t needFAT = CeilDiv(total, kEntriesPerSector);
    // The header lists 109 table sectors; each DIFAT sector lists 127 more, its last slot being
    // the link to the next.
    const std::uint32_t needDIFAT = needFAT > kHeaderDIFAT ? CeilDiv(needFAT - kHeaderDIFAT, kEntriesPerSector - 1) : 0;
    if (needFAT == fatSectors && needDIFAT == difatSectors) break;
    fatSectors = needFAT;
    difatSectors = needDIFAT;
  }
  const std::uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
  // Raised before anything is written to the stream. The bound also keeps sector numbers within
  // what TCDFContainer's ReadSector accepts.
  if (totalSectors >= 0x7FFFFFF0u / kSectorSize) throw EHtOfficeException(u"Compound file too large");

  std::vector<std::uint32_t> fat(static_cast<std::size_t>(fatSectors) * kEntriesPerSector, kFreeSect);
  // The next unassigned sector number. The table's own sectors come first, so table sector i is
  // simply sector i, which the header and DIFAT lists below use directly.
  std::uint32_t next = 0;
  for (std::uint32_t i = 0; i < fatSectors; ++i) fat[next++] = kFatSect;
  const std::uint32_t firstDIFAT = next;
  for (std::uint32_t i = 0; i < difatSectors; ++i) fat[next++] = kDifSect;
  // Assigns the next count sectors as one chain and returns its first; a region without sectors
  // returns the end mark.
  const auto place = [&](std::uint32_t count) {
    const std::uint32_t first = next;
    ChainSectors(fat, first, count);
    next += count;
    return count == 0 ? kEndOfChain : first;
  };
  const std::uint32_t firstMiniFAT = place(miniFATSectors);
  const std::uint32_t firstDir = place(dirSectors);
  // The root entry carries the place and length of the mini stream.
  entries[0].Start = place(miniStreamSectors);
  entries[0].Size = miniStream.size();
  for (TFlatEntry* e : bigStreams) e->Start = place(CeilDiv(e->Size, kSectorSize));

  RawByteString out;
  out.reserve(static_cast<std::size_t>(totalSectors + 1) * kSectorSize);
  out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.resize(24, '\0');  // header class id
  AppendLE16(out, 0x003E);  // minor version
  AppendLE16(out, 0x0003);  // major version
  AppendLE16(out, 0xFFFE);  // byte order
  AppendLE16(out, 9);       // sector shift
  AppendLE16(out, 6);       // mini sector shift
  out.resize(out.size() + 6 + 4, '\0');  // reserved, directory sector count (0 in version 3)
  AppendLE32(out, fatSectors);
  AppendLE32(out, firstDir);
  AppendLE32(out, 0);  // transaction signature
  AppendLE32(out, kMiniCutoff);
  AppendLE32(out, firstMiniFAT);
  AppendLE32(out, miniFATSectors);
  AppendLE32(out, difatSectors == 0 ? kEndOfChain : firstDIFAT);
  AppendLE32(out, difatSectors);
  for (std::uint32_t i = 0; i < kHeaderDIFAT; ++i) AppendLE32(out, i < fatSectors ? i : kFreeSect);

  for (const std::uint32_t link : fat) AppendLE32(out, link);
  for (std::uint32_t d = 0; d < difatSectors; ++d) {
    for (std::uint32_t i = 0; i < kEntriesPerSector - 1; ++i) {
      // Continues after the header's list: the first DIFAT sector starts at table sector 109, the
      // second at 236.
      const std::uint32_t fatIndex = kHeaderDIFAT + d * (kEntriesPerSector - 1) + i;
      AppendLE32(out, fatIndex < fatSectors ? fatIndex : kFreeSect);
    }
    AppendLE32(out, d + 1 < difatSectors ? firstDIFAT + d + 1 : kEndOfChain);
  }
  for (const std::uint32_t link : miniFAT) AppendLE32(out, link);
  PadToSector(out);
  for (const TFlatEntry& e : entries) AppendDirEntry(out, e);
  // Fills the last directory sector: five entries need three unused ones. The loop ends because
  // the directory starts on a sector boundary and four entries make a sector.
  TFlatEntry unused;
  unused.Type = 0;
  unused.Colour = 0;
  while ((out.size() % kSectorSize) != 0) AppendDirEntry(out, unused);
  out += miniStream;
  PadToSector(out);
  // The same order as when their sectors were assigned, or the start sectors would point at the
  // wrong data.
  for (const TFlatEntry* e : bigStreams) {
    out += *e->Data;
    PadToSector(out);
  }
  stream.WriteBytes(out);
}

void TCDFWriter::SaveToFile(const String& fileName) const
{
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

}  // namespace qvx
