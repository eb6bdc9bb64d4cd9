#pragma once
// How many pictures a PDF shows.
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

// How many picture objects a PDF holds, wherever they are drawn: a tiled
// background draws its picture through a pattern, which pdfimages skips.
inline int PictureObjectsIn(const std::string& Pdf)
{
  const std::string qdf =
      RunTool("/usr/bin/qpdf --qdf --object-streams=disable " + Quoted(Pdf) + " - 2>/dev/null").Output;
  int count = 0;
  for (std::size_t at = qdf.find("/Subtype /Image"); at != std::string::npos; at = qdf.find("/Subtype /Image", at + 1))
    ++count;
  return count;
}

}  // namespace qvx::testing
