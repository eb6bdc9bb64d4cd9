#pragma once
// Small CSV files written byte for byte by the tests.
#include <fstream>
#include <string>

#include "Common/xUnicode.h"
#include "support/TempFolder.h"

namespace qvx::testing {

inline String WriteBytes(const TempFolder& Folder, StringView Name, std::string_view Bytes)
{
  const String path = Folder / Name;
  std::ofstream(StringToUtf8(path), std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return path;
}

// Count lines "<i>;<i * 2>;name<i>" under the header "a;b;c".
inline std::string NumberedCSV(int Count)
{
  std::string text = "a;b;c\n";
  for (int i = 1; i <= Count; ++i)
    text += std::to_string(i) + ";" + std::to_string(i * 2) + ";name" + std::to_string(i) + "\n";
  return text;
}

}  // namespace qvx::testing
