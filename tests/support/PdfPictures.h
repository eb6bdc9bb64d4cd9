#pragma once
// How many pictures a PDF shows, as pdfimages lists them.
#include <algorithm>
#include <string>

#include "support/ToolRun.h"

namespace qvx::testing {

inline int PicturesIn(const std::string& Pdf)
{
  const std::string list = RunTool("/usr/bin/pdfimages -list " + Quoted(Pdf) + " 2>&1").Output;
  const int lines = static_cast<int>(std::count(list.begin(), list.end(), '\n'));
  return lines - 2;  // below the two heading lines
}

}  // namespace qvx::testing
