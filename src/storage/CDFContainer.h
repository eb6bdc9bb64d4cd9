#pragma once
// Reading OLE compound files (the Compound File Binary format): the header, the
// sector allocation table reached through the DIFAT, the mini allocation table
// with its mini stream, and the directory. Shared by every reader of a
// compound-file format. Everything read is untrusted: chains that loop end, and
// memory is allocated only for data that is really present.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Common/xException.h"
#include "Common/xStreams.h"

namespace qvx {

// The error of the document importers; the compound-file reader and writer
// raise it too, with the byte offset of the failure where it is known.
QVX_DECLARE_EXCEPTION(EHtOfficeException, Exception);

constexpr std::uint8_t kCDFTypeFree = 0;
constexpr std::uint8_t kCDFTypeStorage = 1;
constexpr std::uint8_t kCDFTypeStream = 2;
constexpr std::uint8_t kCDFTypeRoot = 5;

// One 128-byte directory entry, decoded.
struct TCDFDirEntry {
  String Name;  // the characters before the first NUL, at most 32
  std::uint8_t ObjectType = 0;
  std::int32_t LeftSibling = -1;
  std::int32_t RightSibling = -1;
  std::int32_t Child = -1;
  std::array<std::uint8_t, 16> ClassID{};
  // The index of the storage that holds the entry: 0 for the root's children,
  // -1 for the root and for every entry the directory tree does not reach.
  std::int32_t Parent = -1;
  std::int32_t StartSector = 0;
  std::uint32_t Size = 0;  // the low 32 bits of the stream size

  bool IsStorage() const { return ObjectType == kCDFTypeStorage || ObjectType == kCDFTypeRoot; }
  bool IsStream() const { return ObjectType == kCDFTypeStream; }
  bool IsFree() const { return ObjectType == kCDFTypeFree; }
};

class TCDFContainer {
public:
  static constexpr std::size_t kHeaderSize = 512;

  // Reads the header from the stream's position and loads the tables; a source
  // that is no compound file raises EHtOfficeException "Office container file
  // is corrupted". The stream is not owned and must outlive the container.
  explicit TCDFContainer(TStream& stream);
  TCDFContainer(const TCDFContainer&) = delete;
  TCDFContainer& operator=(const TCDFContainer&) = delete;

  // For callers that sniff a stream before deciding: a container that has read
  // nothing yet. CheckHeader then LoadTables make it usable.
  static std::unique_ptr<TCDFContainer> CreateUnloaded(TStream& stream);

  // Reads 512 bytes into Header(); true when they all came, the first is 0xD0
  // and the sector size lies in 128..8192. The bytes stay in Header() either way.
  bool CheckHeader();
  void LoadTables();

  const std::array<std::uint8_t, kHeaderSize>& Header() const { return FHeader; }
  const std::vector<TCDFDirEntry>& Entries() const { return FEntries; }
  const std::vector<std::int32_t>& DIFAT() const { return FDIFAT; }
  const std::vector<std::int32_t>& FAT() const { return FFAT; }
  const std::vector<std::int32_t>& MiniFAT() const { return FMiniFAT; }
  std::uint32_t SectorSize() const { return FSectorSize; }
  std::uint32_t MiniSectorSize() const { return FMiniSectorSize; }

  // The first entry, in directory order, with exactly that name that is the
  // root, a child of the root or unreached (Parent below 1) and not free; -1
  // when none.
  std::int32_t IndexOf(StringView name) const;
  // The first entry with exactly that name whose Parent is the given index.
  std::int32_t IndexOfChild(StringView name, std::int32_t parent) const;
  // The entries whose Parent is the given index, in directory order.
  const std::vector<std::int32_t>& Children(std::int32_t parent) const;

  // The stream's contents, position 0. A stream shorter than one sector (or
  // mini sector) comes out one whole unit long, zero-padded. A stream whose
  // chain stops before its size comes out short, and the cut is reported as a
  // read warning (Common/xDiagnostics.h).
  std::unique_ptr<TMemoryStream> GetStreamByIndex(std::int32_t index) const;
  // GetStreamByIndex of IndexOf(name); an absent name raises
  // EHtOfficeException "DirEntry <name> not found".
  std::unique_ptr<TMemoryStream> GetStream(StringView name) const;

private:
  explicit TCDFContainer(TStream& stream, bool);

  std::int32_t HeaderInt(std::size_t offset) const;
  // Reads one sector; bytes past the end of the source read as 0.
  void ReadSector(std::int32_t sector, std::uint8_t* buffer) const;
  std::uint32_t SourceSectorCount() const;
  void LoadFAT();
  void LoadMiniFAT();
  void LoadDirectory();
  void LinkParents();
  // Indexes the entries by parent (and name), so that listing and opening the
  // storages of a file costs its size, however many storages it holds.
  void IndexChildren();
  void LoadMiniStream();
  std::int64_t SectorOffset(std::int32_t sector) const;
  // The chain's bytes; last is the last sector (or mini sector) read, -1 for none.
  RawByteString ReadChain(std::int32_t start, std::size_t size, bool mini, std::int32_t& last) const;
  // Records that the entry's chain stopped before its size was read.
  void ReportCutChain(const TCDFDirEntry& entry, std::size_t got, bool mini, std::int32_t last) const;

  TStream& FStream;
  std::vector<std::vector<std::int32_t>> FChildren;
  std::map<std::pair<std::int32_t, String>, std::int32_t> FChildByName;
  std::array<std::uint8_t, kHeaderSize> FHeader{};
  std::uint32_t FSectorSize = 0;
  std::uint32_t FMiniSectorSize = 0;
  std::vector<std::int32_t> FDIFAT;
  std::vector<std::int32_t> FFAT;
  std::vector<std::int32_t> FMiniFAT;
  std::vector<TCDFDirEntry> FEntries;
  RawByteString FMiniStream;  // empty when the root's size is 0
};

}  // namespace qvx
