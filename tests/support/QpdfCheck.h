#pragma once
// The PDF tests' check that a written file is sound.
#include <gtest/gtest.h>

#include <string>

#include "support/ToolRun.h"

namespace qvx::testing {

// qpdf --check finds nothing wrong in the file (opened with the password when given).
inline void ExpectQpdfClean(const std::string& path, const std::string& password = "")
{
  const std::string open = password.empty() ? "" : "--password=" + Quoted(password) + " ";
  const auto result = RunTool("/usr/bin/qpdf --check " + open + Quoted(path) + " 2>&1");
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_NE(result.Output.find("No syntax or stream encoding errors"), std::string::npos) << result.Output;
}

}  // namespace qvx::testing
