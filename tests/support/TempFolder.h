#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace qvx::testing {

class TempFolder {
public:
  TempFolder() : FPath(MakeTempFolder() + u"/") {}
  ~TempFolder() { DeleteFolderTree(FPath, true, true); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const String& Path() const { return FPath; }
  // The path of an entry of the folder (nothing is created).
  String operator/(StringView name) const { return FPath + String(name); }
  // Writes a file with the content ("x" by default) and returns its path.
  String File(StringView name, StringView content = u"x") const
  {
    WriteTextFile(content, FPath + String(name), false);
    return FPath + String(name);
  }
  String Folder(StringView name) const
  {
    std::filesystem::create_directories(StringToUtf8(FPath + String(name)));
    return FPath + String(name) + u"/";
  }
  void Link(StringView name, const String& target) const
  {
    std::filesystem::create_symlink(StringToUtf8(target), StringToUtf8(FPath + String(name)));
  }

private:
  String FPath;
};

}  // namespace qvx::testing
