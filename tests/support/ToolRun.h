#pragma once
// Running the Debian tools that check our files (python3-olefile, libgsf's gsf,
// xmllint, msgconvert) from a test, in a private temporary folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace qvx::testing {

struct TToolResult {
  int ExitCode = -1;
  std::string Output;
};

// Runs a shell command line made only of our own fixed texts and quoted
// temporary paths; answers its exit code and standard output.
inline TToolResult RunTool(const std::string& command)
{
  TToolResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, n);
  const int status = pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Debian's own python3 (the one python3-olefile installs into).
inline bool HaveOlefile()
{
  return access("/usr/bin/python3", X_OK) == 0 &&
         RunTool("/usr/bin/python3 -c 'import olefile' 2>/dev/null").ExitCode == 0;
}

inline bool HaveGsf() { return access("/usr/bin/gsf", X_OK) == 0; }

inline bool HaveTool(const char* path) { return access(path, X_OK) == 0; }

// scripts/test installs every tool the tests run and sets QVX_REQUIRE_TOOLS:
// there a missing tool fails the test; elsewhere the test is skipped.
inline bool ToolsRequired()
{
  const char* value = std::getenv("QVX_REQUIRE_TOOLS");
  return value && std::string(value) == "1";
}

// Ends the test when the tool is missing: a failure under scripts/test, else a skip.
#define QVX_NEED_TOOL(available, what)                                              \
  do {                                                                              \
    if (!(available)) {                                                             \
      if (::qvx::testing::ToolsRequired()) FAIL() << what << " is missing";         \
      GTEST_SKIP() << what << " is not installed";                                  \
    }                                                                               \
  } while (0)

inline std::string FixturePath(const char* name) { return std::string(QVX_FIXTURES) + "/" + name; }

class TTempFolderTest : public ::testing::Test {
protected:
  std::string PathOf(const char* name) const { return FFolder + "/" + name; }

  const TempFolder FTemp;
  // The folder as a native path without its trailing "/".
  const std::string FFolder = StringToUtf8(ExcludePathDelimiterEx(FTemp.Path()));
};

}  // namespace qvx::testing
