#pragma once
// Edits of compound files our writer made, giving them the shapes other
// writers leave behind.
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xTypes.h"

namespace qvx::testing {

inline std::size_t SectorSizeOf(const RawByteString& file)
{
  return std::size_t{1} << GetLE16(&file[0x1E]);
}

// The byte offset of a sector's allocation-table entry (the file's first 109
// table sectors are enough for test files).
inline std::size_t FATEntryOffset(const RawByteString& file, std::uint32_t sector)
{
  const std::size_t perSector = SectorSizeOf(file) / 4;
  const std::uint32_t fatSector = GetLE32(&file[0x4C + 4 * (sector / perSector)]);
  return (fatSector + 1) * SectorSizeOf(file) + 4 * (sector % perSector);
}

// The byte offsets of every directory slot, in chain order.
inline std::vector<std::size_t> DirectorySlots(const RawByteString& file)
{
  const std::size_t sectorSize = SectorSizeOf(file);
  std::vector<std::size_t> slots;
  for (std::uint32_t sector = GetLE32(&file[0x30]); sector < 0xFFFFFFFA;
       sector = GetLE32(&file[FATEntryOffset(file, sector)]))
    for (std::size_t offset = 0; offset < sectorSize; offset += 128) slots.push_back((sector + 1) * sectorSize + offset);
  return slots;
}

// Adds a sector of free entries at the end of the directory chain (and of
// the file).
inline void GrowDirectory(RawByteString& file)
{
  const std::size_t sectorSize = SectorSizeOf(file);
  const auto added = static_cast<std::uint32_t>((file.size() + sectorSize - 1) / sectorSize - 1);
  const std::size_t last = DirectorySlots(file).back() / sectorSize - 1;
  SetLE32(&file[FATEntryOffset(file, static_cast<std::uint32_t>(last))], added);
  SetLE32(&file[FATEntryOffset(file, added)], 0xFFFFFFFE);
  file.resize((added + 2) * sectorSize, '\0');
}

// Moves directory entry `index` into the first free slot after it (growing
// the directory when there is none) and leaves a free entry in its place, as
// a file whose stream was deleted and re-added looks. Links to the entry
// follow it.
inline RawByteString FreeDirectoryEntry(RawByteString file, std::uint32_t index)
{
  std::vector<std::size_t> slots = DirectorySlots(file);
  std::uint32_t target = index + 1;
  while (target < slots.size() && file[slots[target] + 66] != 0) ++target;
  if (target >= slots.size()) {
    GrowDirectory(file);
    slots = DirectorySlots(file);
  }
  file.replace(slots[target], 128, file.substr(slots[index], 128));
  file.replace(slots[index], 128, RawByteString(128, '\0'));
  for (std::size_t i = 68; i < 80; ++i) file[slots[index] + i] = '\xFF';  // no siblings, no child
  for (const std::size_t slot : slots)
    for (const std::size_t link : {68, 72, 76})
      if (GetLE32(&file[slot + link]) == index) SetLE32(&file[slot + link], target);
  return file;
}

}  // namespace qvx::testing
