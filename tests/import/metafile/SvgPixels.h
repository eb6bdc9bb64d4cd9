#pragma once
// Our inline svg elements made standalone SVG files and rendered by
// rsvg-convert, read back as 32-bit pixels: the picture tests read the colours
// at known places of the source.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace html::testing {

struct TSample {
  int X, Y;
  std::uint32_t Rgb;
};

inline std::string ReadFileBytes(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The element's start tag gets the namespaces a standalone file needs and
// SVG's own spelling of the view box.
inline THtBitmapData RenderSVG(std::string svg, const qvx::testing::TempFolder& Temp)
{
  const std::size_t tagEnd = svg.find(' ');
  svg.replace(0, tagEnd, "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
  if (svg.find("xmlns=") == std::string::npos) svg.insert(4, " xmlns=\"http://www.w3.org/2000/svg\"");
  const std::size_t box = svg.find("viewbox=");
  if (box != std::string::npos) svg.replace(box, 7, "viewBox");
  const std::string in = qvx::StringToUtf8(Temp / u"picture.svg"), out = qvx::StringToUtf8(Temp / u"picture.png");
  std::ofstream(in, std::ios::binary) << svg;
  const qvx::testing::TToolResult run =
      qvx::testing::RunTool("rsvg-convert -o " + qvx::testing::Quoted(out) + " " + qvx::testing::Quoted(in) + " 2>&1");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const std::string png = ReadFileBytes(out);
  THtBitmapData bitmap;
  EXPECT_TRUE(THtDocumentConverter::ImageConverter()->DecodePNG(TBytes(png.begin(), png.end()), bitmap));
  bitmap.Convertto32();
  return bitmap;
}

inline void ExpectColours(const THtBitmapData& bitmap, std::initializer_list<TSample> samples, const char* what)
{
  for (const TSample& s : samples)
    EXPECT_EQ(bitmap.GetPixel(s.X, s.Y) & 0xFFFFFF, s.Rgb) << what << " at " << s.X << ", " << s.Y;
}

}  // namespace html::testing
