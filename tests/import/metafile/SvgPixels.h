#pragma once
// Our inline svg elements made standalone SVG files, rendered by rsvg-convert
// and read back as 32-bit pixels (the picture tests read the colours at known
// places of the source), or read by python3's xml.dom as any XML reader would.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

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

// The element written as a standalone file: its start tag gets the namespaces
// such a file needs, as the rich-text export gives them; the rest is ours.
inline std::string WriteStandaloneSVG(std::string svg, const qvx::testing::TempFolder& Temp)
{
  const std::size_t tagEnd = svg.find(' ');
  svg.replace(0, tagEnd, "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
  if (svg.find("xmlns=") == std::string::npos) svg.insert(4, " xmlns=\"http://www.w3.org/2000/svg\"");
  const std::string path = qvx::StringToUtf8(Temp / u"picture.svg");
  std::ofstream(path, std::ios::binary) << svg;
  return path;
}

inline THtBitmapData RenderSVG(const std::string& svg, const qvx::testing::TempFolder& Temp)
{
  const std::string in = WriteStandaloneSVG(svg, Temp), out = qvx::StringToUtf8(Temp / u"picture.png");
  const qvx::testing::TToolResult run =
      qvx::testing::RunTool("rsvg-convert -o " + qvx::testing::Quoted(out) + " " + qvx::testing::Quoted(in) + " 2>&1");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const std::string png = ReadFileBytes(out);
  THtBitmapData bitmap;
  EXPECT_TRUE(THtDocumentConverter::ImageConverter()->DecodePNG(TBytes(png.begin(), png.end()), bitmap));
  bitmap.Convertto32();
  return bitmap;
}

// What python3's xml.dom.minidom reads of the standalone file: whether it
// parses (its message when not), the root's viewBox and the text content.
struct TXmlReading {
  bool Parsed = false;
  std::string Message, ViewBox, Text;
};

inline TXmlReading ReadSVGAsXML(const std::string& svg, const qvx::testing::TempFolder& Temp)
{
  const std::string in = WriteStandaloneSVG(svg, Temp), script = qvx::StringToUtf8(Temp / u"read.py");
  std::ofstream(script, std::ios::binary) << "import sys, xml.dom.minidom\n"
                                             "root = xml.dom.minidom.parse(sys.argv[1]).documentElement\n"
                                             "def text(node):\n"
                                             "    return ''.join(c.data if c.nodeType == c.TEXT_NODE else text(c)\n"
                                             "                   for c in node.childNodes)\n"
                                             "sys.stdout.write(root.getAttribute('viewBox') + '\\n' + text(root))\n";
  const qvx::testing::TToolResult run = qvx::testing::RunTool(
      "/usr/bin/python3 " + qvx::testing::Quoted(script) + " " + qvx::testing::Quoted(in) + " 2>&1");
  TXmlReading reading;
  reading.Parsed = run.ExitCode == 0;
  if (!reading.Parsed) {
    reading.Message = run.Output;
    return reading;
  }
  const std::size_t line = run.Output.find('\n');
  reading.ViewBox = run.Output.substr(0, line);
  if (line != std::string::npos) reading.Text = run.Output.substr(line + 1);
  return reading;
}

// The text's lines that hold something.
inline std::vector<std::string> TextLines(const std::string& Text)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= Text.size()) {
    const std::size_t end = std::min(Text.find('\n', start), Text.size());
    if (end > start) lines.push_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline void ExpectColours(const THtBitmapData& bitmap, std::initializer_list<TSample> samples, const char* what)
{
  for (const TSample& s : samples)
    EXPECT_EQ(bitmap.GetPixel(s.X, s.Y) & 0xFFFFFF, s.Rgb) << what << " at " << s.X << ", " << s.Y;
}

}  // namespace html::testing
