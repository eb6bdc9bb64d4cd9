/*
 * Groups mail attachments by folder name, and tracks attachment files on disk until they are
 * deleted.
 */
#include "Converter/Mail/MailAttachStorage.h"

#include <cstdio>

#include "Common/xException.h"
#include "Common/xUnicode.h"

namespace qvx {

IMailAttachPtr TAttachFolder::GetAttach(int Index) const
{
  // An index out of range gives null here, whereas GetList and GetFile assert.
  return Index >= 0 && Index < Count() ? FAttaches[Index] : nullptr;
}

void TMailAttachStorage::Add(const IMailAttachPtr& Attach, const String& Folder, const TMailAttachProperties* Properties)
{
  for (const std::unique_ptr<TAttachFolder>& entry : FFolders)
    if (entry->Folder() == Folder) {
      // Properties is ignored here: a folder keeps those passed by the Add that created it.
      entry->Add(Attach);
      return;
    }
  FFolders.push_back(std::make_unique<TAttachFolder>(Folder, Properties));
  FFolders.back()->Add(Attach);
}

const IAttachmentStorageList& TMailAttachStorage::GetList(int Index) const
{
  QVX_ASSERT(Index >= 0 && Index < Count(), "storage folder index out of range");
  return *FFolders[Index];
}

const TAttachFile& TMailAttachFiles::GetFile(int Index) const
{
  QVX_ASSERT(Index >= 0 && Index < Count(), "attachment file index out of range");
  return FFiles[Index];
}

void TMailAttachFiles::Clear()
{
  // The result of remove is not checked, so a file that can't be deleted still loses its entry.
  for (const TAttachFile& file : FFiles) std::remove(StringToUtf8(file.Name).c_str());
  FFiles.clear();
}

}  // namespace qvx
