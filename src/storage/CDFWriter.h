#pragma once
// Writing OLE compound files (Compound File Binary format, version 3 with
// 512-byte sectors): a tree of storages and streams is built in memory and
// written out in one go.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "storage/CDFContainer.h"

namespace qvx {

using TCDFClassID = std::array<std::uint8_t, 16>;

class TCDFStorageWriter {
public:
  TCDFStorageWriter() = default;
  TCDFStorageWriter(const TCDFStorageWriter&) = delete;
  TCDFStorageWriter& operator=(const TCDFStorageWriter&) = delete;

  // Both replace an element of the same name (names compare as the format
  // does: without case). A name of more than 31 characters, an empty one or
  // one holding "/", "\", ":" or "!" raises EHtOfficeException.
  TCDFStorageWriter& CreateStorage(StringView name);
  void CreateStream(StringView name, RawByteString data);
  void SetClassID(const TCDFClassID& classID) { FClassID = classID; }

  struct TElement {
    String Name;
    RawByteString Data;                         // streams
    std::unique_ptr<TCDFStorageWriter> Storage;  // storages
  };
  const std::vector<TElement>& Elements() const { return FElements; }
  const TCDFClassID& ClassID() const { return FClassID; }

private:
  TElement& Replace(StringView name);

  std::vector<TElement> FElements;
  TCDFClassID FClassID{};
};

class TCDFWriter {
public:
  TCDFStorageWriter& Root() { return FRoot; }
  // Writes the whole compound file at the stream's position.
  void SaveToStream(TStream& stream) const;
  void SaveToFile(const String& fileName) const;

private:
  TCDFStorageWriter FRoot;
};

// The order of names in a storage's directory tree: shorter names first, then
// by the upper-case form of each character.
bool CDFNameLess(StringView a, StringView b);

}  // namespace qvx
