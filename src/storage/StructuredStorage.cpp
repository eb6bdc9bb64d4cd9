/*
 * Opens compound files for reading. TCompoundFile owns the source stream and the container parsed
 * over it, and hands out TStorage views made of a container pointer, an entry index and a depth.
 * Names are resolved through ChildIndex, and a missing element or one of the wrong kind ends in
 * EHtOfficeException.
 */
#include "storage/StructuredStorage.h"

#include "Common/xFileUtil.h"

namespace qvx {

std::int32_t TStorage::ChildIndex(StringView name) const
{
  return FContainer->IndexOfChild(name, FIndex);
}

std::int32_t TStorage::ChildIndex(StringView name, bool storage) const
{
  const std::int32_t index = ChildIndex(name);
  const auto& entries = FContainer->Entries();
  // The sign is tested first, because a negative index must not reach the entry list.
  if (index < 0 || (storage ? !entries[index].IsStorage() : !entries[index].IsStream()))
    throw EHtOfficeException(u"Storage element \"" + String(name) + u"\" not found");
  return index;
}

std::vector<TStorageElement> TStorage::Elements() const
{
  std::vector<TStorageElement> result;
  for (const std::int32_t child : FContainer->Children(FIndex)) {
    const TCDFDirEntry& e = FContainer->Entries()[static_cast<std::size_t>(child)];
    if (!e.IsStorage() && !e.IsStream()) continue;
    result.push_back({e.Name, e.IsStorage() ? setStorage : setStream, e.IsStream() ? e.Size : 0});
  }
  return result;
}

TStorage TStorage::OpenStorage(StringView name) const
{
  const std::int32_t index = ChildIndex(name, true);
  // The root has depth 0, so the storage at depth 64 still opens and one below it raises.
  if (FDepth >= kMaxDepth) throw EHtOfficeException(u"Storage \"" + String(name) + u"\" is nested too deeply");
  return TStorage(*FContainer, index, FDepth + 1);
}

RawByteString TStorage::ReadStream(StringView name) const
{
  const std::int32_t index = ChildIndex(name, false);
  RawByteString data = FContainer->GetStreamByIndex(index)->Data();
  // The container pads to whole sectors; a stream is exactly its size or, when
  // the file is cut short, what is there.
  if (data.size() > FContainer->Entries()[index].Size) data.resize(FContainer->Entries()[index].Size);
  return data;
}

// Recurses through OpenStorage, so its depth limit also bounds this walk.
void TStorage::CopyTo(TCDFStorageWriter& target) const
{
  target.SetClassID(FContainer->Entries()[FIndex].ClassID);
  for (const TStorageElement& e : Elements()) {
    if (e.Type == setStorage)
      OpenStorage(e.Name).CopyTo(target.CreateStorage(e.Name));
    else
      target.CreateStream(e.Name, ReadStream(e.Name));
  }
}

TCompoundFile::TCompoundFile(RawByteString bytes) : FSource(std::make_unique<TMemoryStream>(std::move(bytes)))
{
  Open();
}

TCompoundFile::TCompoundFile(const String& fileName) : FSource(std::make_unique<TFileStream>(fileName, fmOpenRead))
{
  // Open knows no file name, so it is added here; the bare rethrow keeps the exception's own type.
  try {
    Open();
  } catch (Exception& e) {
    e.SetContext(fileName);
    throw;
  }
}

void TCompoundFile::Open()
{
  // The container reads from FSource, which is declared first and so destroyed last.
  FContainer = std::make_unique<TCDFContainer>(*FSource);
  if (FContainer->Entries().empty() || FContainer->Entries()[0].IsFree())
    throw WithContext(EHtOfficeException(u"Office container file is corrupted"), {}, 0);
}

bool TCompoundFile::HasSignature(std::string_view head)
{
  return head.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

bool TCompoundFile::IsStorageFile(const String& fileName)
{
  // A file shorter than a whole header is refused even if its signature matches.
  const RawByteString head = ReadFileHead(fileName, TCDFContainer::kHeaderSize);
  return head.size() == TCDFContainer::kHeaderSize && HasSignature(head);
}

}  // namespace qvx
