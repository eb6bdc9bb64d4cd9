#pragma once
// Structured storage over compound files: a file (or bytes) opened as a tree of
// storages and streams that can be listed, opened and copied. The message
// readers walk it; the writer side is TCDFWriter.
#include <memory>
#include <vector>

#include "storage/CDFContainer.h"
#include "storage/CDFWriter.h"

namespace qvx {

enum TStorageElementType { setStorage, setStream };

struct TStorageElement {
  String Name;
  TStorageElementType Type = setStream;
  std::uint64_t Size = 0;
};

// One storage of an open compound file. It refers to its TCompoundFile, which
// must outlive it.
class TStorage {
public:
  // The storage's streams and sub-storages, in directory order.
  std::vector<TStorageElement> Elements() const;
  bool HasElement(StringView name) const { return ChildIndex(name) >= 0; }
  // Both raise EHtOfficeException when the storage holds no such element;
  // OpenStorage also below the 64th level of nesting.
  TStorage OpenStorage(StringView name) const;
  RawByteString ReadStream(StringView name) const;
  // Copies this storage's whole tree (class ids included) into target.
  void CopyTo(TCDFStorageWriter& target) const;

private:
  friend class TCompoundFile;
  // Storages nest at most this deep, so that every walk of a forged file ends
  // well before the stack does.
  static constexpr int kMaxDepth = 64;

  TStorage(const TCDFContainer& container, std::int32_t index, int depth)
      : FContainer(&container), FIndex(index), FDepth(depth)
  {
  }
  std::int32_t ChildIndex(StringView name) const;
  std::int32_t ChildIndex(StringView name, bool storage) const;

  const TCDFContainer* FContainer;
  std::int32_t FIndex;
  int FDepth;
};

class TCompoundFile {
public:
  // Both raise EHtOfficeException when the data is no compound file or has
  // no root entry.
  explicit TCompoundFile(RawByteString bytes);
  explicit TCompoundFile(const String& fileName);

  TStorage Root() const { return TStorage(*FContainer, 0, 0); }

  // True when the file begins with the compound-file signature.
  static bool IsStorageFile(const String& fileName);
  static bool HasSignature(std::string_view head);

private:
  void Open();

  std::unique_ptr<TStream> FSource;
  std::unique_ptr<TCDFContainer> FContainer;
};

}  // namespace qvx
