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
    if (file == Destination) continue;
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(StringToUtf8(file)), ec);
  }
  FFiles.clear();
  FMap.clear();
}

}  // namespace qvx
