#pragma once
// Small helpers of the conversion engine tests: a temporary folder per test and
// whole-file reads and writes.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "support/TempFolder.h"

namespace qvx::testing {

inline void WriteFile(const String& fileName, const std::string& content)
{
  ForceFolder(ExtractFilePathAny(fileName));
  std::ofstream(StringToUtf8(fileName), std::ios::binary) << content;
}

inline std::string ReadFile(const String& fileName)
{
  std::ifstream in(StringToUtf8(fileName), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Exists(const String& fileName)
{
  return FileOrFolderExists(fileName);
}

// Runs a python3 script with the arguments; its exit code.
inline int RunPython(const std::string& script, const std::string& args)
{
  const std::string command = "/usr/bin/python3 -c '" + script + "' " + args;
  return std::system(command.c_str());
}

}  // namespace qvx::testing
