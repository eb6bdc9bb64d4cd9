#pragma once
// The files a combining run has written so far, each with the name under which
// it appears in the combined output's map.
#include "Common/xTypes.h"

namespace qvx {

class TMailCombineList {
public:
  void Add(String FileName, String MapName);
  // Drops the first entry of the file.
  void Remove(StringView FileName);
  // Renames the first entry of the file; its map name stays.
  void Update(StringView FileName, String NewFileName);
  // Deletes every listed regular file except Destination (paths compared
  // exactly), then empties the list.
  void Clear(StringView Destination);

  int Count() const { return static_cast<int>(FFiles.size()); }
  const TStringList& Files() const { return FFiles; }
  // Entry i belongs to file i.
  const TStringList& Map() const { return FMap; }

private:
  // The first entry of the file, -1 when none.
  int IndexOf(StringView FileName) const;

  TStringList FFiles;
  TStringList FMap;
};

}  // namespace qvx
