#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DocumentCheck.h"
#include "imaging/iePSWrite.h"
#include "imaging/iePageCodings.h"

namespace imaging {
namespace {

using namespace imaging::testing;
using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

std::string Bytes(std::initializer_list<int> Values)
{
  std::string out;
  for (const int v : Values) out += static_cast<char>(v);
  return out;
}

std::string Distinct(int Count)
{
  std::string out;
  for (int i = 0; i < Count; ++i) out += static_cast<char>(i);
  return out;
}

struct TCodingCase {
  const char* What;
  std::string Input, Output;
};

TEST(ImagingPSCodings, RunLengthTakesRepeatsOfTwoAndLiteralsUpTo128)
{
  const TCodingCase cases[] = {
      {"empty", "", Bytes({128})},
      {"two equal", "aa", Bytes({255, 'a', 128})},
      {"three distinct", "abc", Bytes({2, 'a', 'b', 'c', 128})},
      {"literal ends before a pair", "abb", Bytes({0, 'a', 255, 'b', 128})},
      {"130 equal", std::string(130, 'x'), Bytes({129, 'x', 255, 'x', 128})},
      {"129 distinct", Distinct(129), Bytes({127}) + Distinct(128) + Bytes({0, 128, 128})},
  };
  for (const TCodingCase& c : cases) {
    std::string out;
    RunLengthEncode(reinterpret_cast<const std::uint8_t*>(c.Input.data()), c.Input.size(), out);
    EXPECT_EQ(out, c.Output) << c.What;
  }
}

TEST(ImagingPSCodings, ASCII85GroupsZerosAndBreaksLongLines)
{
  std::string man;
  for (int i = 0; i < 16; ++i) man += "Man ";
  const TCodingCase cases[] = {
      {"four zero bytes", std::string(4, '\0'), "z~>\r\n"},
      {"one group", "Man ", "9jqo^~>\r\n"},
      {"a last byte", std::string(1, '\0'), "!!~>\r\n"},
      {"zeros and a last byte", std::string(5, '\0'), "z!!~>\r\n"},
      {"three last bytes", "Man", "9jqo~>\r\n"},
      {"80 characters", man, [] {
         std::string line;
         for (int i = 0; i < 16; ++i) line += "9jqo^";
         return line.substr(0, 75) + "\r\n" + line.substr(75) + "~>\r\n";
       }()},
  };
  for (const TCodingCase& c : cases) {
    std::string out;
    const std::int64_t count =
        ASCII85Encode(reinterpret_cast<const std::uint8_t*>(c.Input.data()), c.Input.size(), out);
    EXPECT_EQ(out, c.Output) << c.What;
    std::string bare = c.Output.substr(0, c.Output.size() - 4);
    std::erase(bare, '\r');
    std::erase(bare, '\n');
    EXPECT_EQ(count, static_cast<std::int64_t>(bare.size())) << c.What;
  }
}

std::vector<std::string> Lines(const std::string& Text)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = Text.find("\r\n"); end != std::string::npos; end = Text.find("\r\n", start)) {
    lines.push_back(Text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool HasLine(const std::string& Text, const std::string& Line)
{
  for (const std::string& l : Lines(Text))
    if (l == Line) return true;
  return false;
}

class ImagingPSWrite : public TDocumentTest {
protected:
  std::string Write(TIEBitmap& Bitmap)
  {
    const TWriteResult result = WriteWith(FindFileFormatByExtension(u"eps")->WriteFunction, Bitmap, FParams);
    EXPECT_FALSE(result.Aborting);
    return result.Bytes;
  }
  // Ghostscript's rendering of the document at 72 dpi on an A4 page (gray or colour).
  TPnm Render(const std::string& Document, bool Colour)
  {
    SaveBytes(Document, PathOf("out.ps"));
    const auto run = RunTool(std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=") + (Colour ? "ppmraw" : "pgmraw") +
                             " -r72 -dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA -sOutputFile=" +
                             Quoted(PathOf("page-%d.pnm")) + " " + Quoted(PathOf("out.ps")) + " 2>&1");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    return ReadPnm(PathOf("page-1.pnm"));
  }

  TIOParams FParams;
};

TEST_F(ImagingPSWrite, OneBitPictureWithDefaultsHasTheCommentsAndAFaxSource)
{
  TIEBitmap bitmap;
  Stripes(bitmap, 100, 60);
  const std::string ps = Write(bitmap);
  const std::vector<std::string> lines = Lines(ps);
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[0], "%!PS-Adobe-3.0");
  EXPECT_EQ(lines[2], "%%Title: No Title");
  EXPECT_EQ(lines[3].substr(0, 16), "%%CreationDate: ");
  EXPECT_EQ(lines[6], "%%Pages: 1     ");
  EXPECT_EQ(lines[7], "%%BoundingBox: 0 0 594 841");
  EXPECT_EQ(lines[8], "%%EndComments");
  EXPECT_EQ(lines[9], "%%Page: 1 1");
  EXPECT_EQ(lines[12], "100 60 1");
  EXPECT_EQ(lines[13], "[ 100 0 0 60 0 0 ]");
  EXPECT_EQ(lines[14],
            "currentfile /ASCII85Decode filter << /K -1 /BlackIs1 true /Columns 100 /Rows 60 /EndOfLine false "
            "/Uncompressed true /EncodedByteAlign false /EndOfBlock false >> /CCITTFaxDecode filter");
  EXPECT_EQ(lines[15].substr(0, 18), "%%BeginData:      ");
  EXPECT_EQ(lines[16], "image");
  EXPECT_EQ(ps.substr(ps.size() - 39), "%%EndData\r\nshowpage\r\n%%Trailer\r\n%%EOF\r\n");
}

TEST_F(ImagingPSWrite, APictureIsFittedIntoThePaperAtTheTop)
{
  TIEBitmap bitmap;
  Stripes(bitmap, 1000, 500);
  const std::string ps = Write(bitmap);
  EXPECT_TRUE(HasLine(ps, "0 842 translate"));
  EXPECT_TRUE(HasLine(ps, "595 -297 scale"));
}

TEST_F(ImagingPSWrite, EachPageCountsItselfOnThePagesLineInPlace)
{
  TIEBitmap bitmap;
  Stripes(bitmap, 64, 40);
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  std::unique_ptr<TPSDocument> doc = PSWriteHeader(stream, FParams);
  const std::size_t pagesLine = stream.Data().find("%%Pages: ");
  for (int page = 1; page <= 3; ++page) {
    FParams.PS_Compression = page == 2 ? ioPS_RLE : ioPS_G4FAX;
    PSWritePage(*doc, stream, bitmap, FParams, rec);
    EXPECT_EQ(stream.Data().substr(pagesLine, 17), "%%Pages: " + std::to_string(page) + "     \r\n");
  }
  EXPECT_TRUE(PSWriteTrailer(doc, stream));
  EXPECT_EQ(doc, nullptr);
  EXPECT_FALSE(aborting);
  const std::string ps = stream.Data();
  EXPECT_EQ(CountOf(ps, "showpage\r\n"), 3);
  EXPECT_TRUE(HasLine(ps, "%%Page: 3 3"));
  EXPECT_EQ(ps.substr(ps.size() - 18), "%%Trailer\r\n%%EOF\r\n");
  QVX_NEED_TOOL(HaveTool("/usr/bin/gs"), "Ghostscript");
  Render(ps, false);
  EXPECT_FALSE(!ReadPnm(PathOf("page-3.pnm")));
}

TEST_F(ImagingPSWrite, AColourRunLengthPageHasThreeBlocksPerRow)
{
  TIEBitmap bitmap;
  Colours(bitmap, 50, 9);
  FParams.PS_Compression = ioPS_RLE;
  const std::string ps = Write(bitmap);
  EXPECT_EQ(CountOf(ps, "~>\r\n"), 27);
  EXPECT_TRUE(HasLine(ps, "/gstr 50 string def"));
  EXPECT_TRUE(HasLine(ps, "{currentfile /ASCII85Decode filter /RunLengthDecode filter bstr readstring pop}"));
  EXPECT_TRUE(HasLine(ps, "true 3"));
  EXPECT_TRUE(HasLine(ps, "colorimage"));
}

struct TRenderCase {
  bool OneBit;
  TIOPSCompression Compression;
  int MeanError;  // 0: every pixel exact
};

// A page-sized picture drawn at 72 dpi gives back its own pixels.
TEST_F(ImagingPSWrite, GhostscriptRendersThePicturesPixels)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/gs"), "Ghostscript");
  const TRenderCase cases[] = {
      {true, ioPS_G4FAX, 0}, {true, ioPS_G3FAX2D, 0}, {true, ioPS_RLE, 0},
      {false, ioPS_RLE, 0},  {false, ioPS_JPEG, 3},
      {true, ioPS_JPEG, 3},  // coded as a colour picture
  };
  for (const TRenderCase& c : cases) {
    SCOPED_TRACE(std::string(c.OneBit ? "1-bit " : "colour ") + std::to_string(c.Compression));
    TIEBitmap bitmap;
    if (c.OneBit)
      Stripes(bitmap, 595, 842);
    else
      Colours(bitmap, 595, 842);
    FParams.PS_Compression = c.Compression;
    const std::string ps = Write(bitmap);
    const bool colourOut = !c.OneBit || c.Compression == ioPS_JPEG;
    EXPECT_EQ(HasLine(ps, "colorimage"), colourOut);
    const TPnm page = Render(ps, colourOut);
    ASSERT_EQ(page.Width, 595);
    ASSERT_EQ(page.Height, 842);
    std::vector<int> ours = Samples(bitmap);
    if (colourOut && c.OneBit) {
      std::vector<int> rgb;
      for (const int v : ours) rgb.insert(rgb.end(), {v, v, v});
      ours.swap(rgb);
    }
    if (c.MeanError == 0) {
      EXPECT_EQ(page.Samples, ours);
    } else {
      ASSERT_EQ(page.Samples.size(), ours.size());
      long total = 0;
      for (std::size_t i = 0; i < ours.size(); ++i) total += std::abs(ours[i] - page.Samples[i]);
      EXPECT_LT(static_cast<double>(total) / static_cast<double>(ours.size()), c.MeanError);
    }
  }
}

// A JPEG asked for in gray has one component, so the page still renders.
TEST_F(ImagingPSWrite, AGrayJPEGIsReadWithOneComponent)
{
  TIEBitmap bitmap;
  Colours(bitmap, 595, 842);
  FParams.PS_Compression = ioPS_JPEG;
  FParams.JPEG_ColorSpace = ioJPEG_GRAYLEV;
  const std::string ps = Write(bitmap);
  EXPECT_TRUE(HasLine(ps, "false 1"));
  QVX_NEED_TOOL(HaveTool("/usr/bin/gs"), "Ghostscript");
  const TPnm page = Render(ps, false);
  ASSERT_EQ(page.Samples.size(), 595u * 842u);
  // The flat third (red 200, green 40, blue 90) shows as its gray.
  const int gray = page.Samples[100 * 595 + 50];
  EXPECT_NEAR(gray, (200 * 299 + 40 * 587 + 90 * 114) / 1000, 6);
}

TEST_F(ImagingPSWrite, HostileTitlesStayOnTheirLine)
{
  const char* titles[] = {"a)b(", "back\\slash", "x\r\n%%EOF\r\n", "line\nbreak", "caf\xC3\xA9"};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    TIEBitmap bitmap;
    Stripes(bitmap, 40, 30);
    FParams.PS_Title = title;
    const std::string ps = Write(bitmap);
    const std::vector<std::string> lines = Lines(ps);
    EXPECT_EQ(lines[2].substr(0, 10), "%%Title: (") << lines[2];
    EXPECT_EQ(lines[3].substr(0, 16), "%%CreationDate: ");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "%%EOF"), 1);
    for (const char c : lines[2]) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << lines[2];
    QVX_NEED_TOOL(HaveTool("/usr/bin/gs"), "Ghostscript");
    EXPECT_FALSE(!Render(ps, false));
  }
}

TEST_F(ImagingPSWrite, ARefusedPictureOrCutOutputLeavesTheDocumentUnfinished)
{
  std::vector<std::uint8_t> pixels(32768 / 8 * 8193, 0xFF);
  TIEBitmap huge;
  huge.EncapsulateMemory(pixels.data(), 32768, 8193, ie1g, true, ieboTOPLEFT);
  int reports = 0;
  {
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    rec.fOnProgress = [&](void*, int) { ++reports; };
    qvx::TMemoryStream stream;
    PSWriteImage(stream, huge, FParams, rec);
    EXPECT_TRUE(aborting);
    EXPECT_EQ(reports, 0) << "no row was coded";
    EXPECT_FALSE(stream.Data().find("%%Page:") != std::string::npos ||
                 stream.Data().find("%%EOF") != std::string::npos);
  }
  TIEBitmap bitmap;
  Stripes(bitmap, 300, 200);
  for (const std::size_t room : {std::size_t{10}, std::size_t{400}, std::size_t{2000}}) {
    TShortStream stream(room);
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    PSWriteImage(stream, bitmap, FParams, rec);
    EXPECT_TRUE(aborting) << room;
    EXPECT_EQ(stream.Data().find("%%EOF"), std::string::npos) << room;
  }
}

}  // namespace
}  // namespace imaging
