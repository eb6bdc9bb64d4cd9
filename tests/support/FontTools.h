#pragma once
// DejaVu Sans and fontTools (python3-fonttools, through
// tests/fixtures/fonts/font_tool.py) for the tests that judge the fonts we
// write or shape.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "html/fonts/htOTFData.h"
#include "support/ToolRun.h"

namespace qvx::testing::fonttools {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline bool HaveFontTools() { return RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").ExitCode == 0; }

inline bool HaveDejaVu() { return std::ifstream(kDejaVuSans).good(); }

inline std::string FontTool(const std::string& arguments)
{
  const auto result =
      RunTool("/usr/bin/python3 " + Quoted(FixturePath("fonts/font_tool.py")) + " " + arguments + " 2>/dev/null");
  EXPECT_EQ(result.ExitCode, 0) << "font_tool.py " << arguments;
  return result.Output;
}

inline html::TBytes ReadFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const html::TBytes& bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The lines of a dump that start with prefix.
inline std::string Lines(const std::string& dump, const std::string& prefix)
{
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) out += line + "\n";
  return out;
}

}  // namespace qvx::testing::fonttools
