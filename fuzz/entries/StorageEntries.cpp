// The compound file (storage): every stream read and the tree written again.
#include "fuzz/entries/LibraryEntries.h"

#include <string_view>

#include "Common/xStreams.h"
#include "storage/StructuredStorage.h"

namespace qvx::fuzz {
namespace {

// Goes depth first: a stream is read and its bytes dropped, and an element of any other type is
// opened as a storage and walked in turn.
void WalkStorage(const TStorage& storage)
{
  for (const TStorageElement& element : storage.Elements()) {
    if (element.Type == setStream)
      (void)storage.ReadStream(element.Name);
    else
      WalkStorage(storage.OpenStorage(element.Name));
  }
}

void FuzzCdf(std::string_view bytes)
{
  const TCompoundFile file{RawByteString(bytes)};
  // Nothing is caught here, so an exception from the walk leaves before the copy is begun.
  WalkStorage(file.Root());
  TCDFWriter copy;
  file.Root().CopyTo(copy.Root());
  TMemoryStream out;
  copy.SaveToStream(out);
}

constexpr TFuzzTarget kEntries[] = {
    {"cdf", FuzzCdf},
};

}  // namespace

// The span views a static array, so it stays valid after the return.
std::span<const TFuzzTarget> StorageEntries() { return kEntries; }

}  // namespace qvx::fuzz
