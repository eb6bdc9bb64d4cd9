/*
 * Keeps written files and their map names in two parallel vectors, so an entry is added to or
 * erased from both at the same index. Lookups compare names exactly and take the first match; an
 * unlisted name changes nothing.
 */
#include "Converter/Mail/MailCombineList.h"

#include <algorithm>
#include <filesystem>

#include "Common/xUnicode.h"

namespace qvx {

void TMailCombineList::Add(String FileName, String MapName)
{
  FFiles.push_back(std::move(FileName));
  FMap.push_back(std::move(MapName));
}

int TMailCombineList::IndexOf(StringView FileName) const
{
  const auto found = std::find(FFiles.begin(), FFiles.end(), FileName);
  return found == FFiles.end() ? -1 : static_cast<int>(found - FFiles.begin());
}

void TMailCombineList::Remove(StringView FileName)
{
  const int index = IndexOf(FileName);
  if (index < 0) return;
  FFiles.erase(FFiles.begin() + index);
  FMap.erase(FMap.begin() + index);
}

void TMailCombineList::Update(StringView FileName, String NewFileName)
{
  const int index = IndexOf(FileName);
  if (index >= 0) FFiles[static_cast<std::size_t>(index)] = std::move(NewFileName);
}

void TMailCombineList::Clear(StringView Destination)
{
  for (const String& file : FFiles) {
    // Destination stays on disk but still leaves the list.
    if (file == Destination) continue;
    // A part that was never written may name what the user keeps there (a folder).
    const std::filesystem::path path(StringToUtf8(file));
    // With the error code nothing throws: a missing or locked file is passed over and the rest are
    // still handled.
    std::error_code ec;
    // symlink_status doesn't follow links, so a symbolic link counts as not regular and stays.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular) continue;
    std::filesystem::remove(path, ec);
  }
  FFiles.clear();
  FMap.clear();
}

}  // namespace qvx
