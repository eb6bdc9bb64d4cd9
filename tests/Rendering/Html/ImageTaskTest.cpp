// Pages written as TIFF pictures: their size by resolution and limit, the
// files of one multi-page TIFF or one a page, one long page, the TIFF options
// on the writer, and the metafile tasks' pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Converter/Core/ConvMan.h"
#include "HTMPDFFixture.h"
#include "Rendering/Html/HTMImageTask.h"
#include "import/metafile/htEMFImage.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieUnits.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

namespace fs = std::filesystem;

TEST(PagePictureSize, ResolutionThenTheTenThousandPixelLimit)
{
  struct TCase {
    // Scale is how many picture pixels the page already has for each page pixel: 1588 at scale 2
    // counts as 794.
    int Width, Height, Scale, DPI;
    TSize Size;
  };
  // The size is the page size times DPI / 96, then both sides shrink together when the longer one
  // passes 10,000: 3840 at 300 dpi is 12,000, so 960, now 3,000, becomes 2,500. In the 40000 x 1
  // case the short side would be 0.25 and is held at 1. The last case would overflow if multiplied
  // in 32 bits.
  const TCase cases[] = {
      {794, 1123, 1, 300, {2481, 3509}},
      {1588, 2246, 2, 300, {2481, 3509}},  // the screen back-end's pages count twice
      {794, 1123, 1, 0, {794, 1123}},      // no resolution: page pixels
      {3840, 960, 1, 300, {10000, 2500}},  // 12,000 x 3,000 at 300 dpi
      {960, 3840, 1, 300, {2500, 10000}},
      {12000, 12000, 1, 96, {10000, 10000}},
      {40000, 1, 1, 96, {10000, 1}},      // a side below 2 stays 1
      {1000, 1000, 1, 2000000000, {10000, 10000}},
  };
  for (const TCase& c : cases) {
    const TSize size = PagePictureSize(c.Width, c.Height, c.Scale, c.DPI);
    EXPECT_EQ(size.cx, c.Size.cx) << c.Width << "x" << c.Height << " at " << c.DPI;
    EXPECT_EQ(size.cy, c.Size.cy) << c.Width << "x" << c.Height << " at " << c.DPI;
  }
}

// The TIFF task, keeping each saved picture's RGB rows.
class TCapturingTIFFTask final : public ThclHTMTIFFTask {
public:
  using ThclHTMTIFFTask::ThclHTMTIFFTask;
  std::vector<std::string> Pictures;
  std::vector<TSize> Sizes;

  // Copies before calling the base, so the kept bytes are the picture as painted, whatever saving
  // does to the bitmap.
  TConvertResult SaveImage(imaging::TImgKitIO& IO, imaging::TIEBitmap& Bitmap, int PageIndex,
                           const String& FileName) override
  {
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(Bitmap.Width()) * Bitmap.Height() * 3);
    for (int y = 0; y < Bitmap.Height(); ++y) {
      // Needs a 24-bit bitmap, as each row is read as TRGB. The bytes are kept as red, green, blue
      // without row padding, the layout Pillow's tobytes gives for RGB.
      const auto* row = reinterpret_cast<const imaging::TRGB*>(Bitmap.ScanLine(y));
      for (int x = 0; x < Bitmap.Width(); ++x) rgb += {char(row[x].r), char(row[x].g), char(row[x].b)};
    }
    Pictures.push_back(std::move(rgb));
    Sizes.push_back({Bitmap.Width(), Bitmap.Height()});
    return ThclHTMTIFFTask::SaveImage(IO, Bitmap, PageIndex, FileName);
  }
};

// Pages split by forced breaks.
std::string PagesOf(int Count)
{
  std::string html = "<body>";
  // The last paragraph gets auto, as a forced break after it could add an empty page; PagesOf(1)
  // has no forced break at all.
  for (int i = 1; i <= Count; ++i)
    html += "<p style=\"page-break-after: " + std::string(i < Count ? "always" : "auto") + "\">Page text " +
            std::to_string(i) + "</p>";
  return html + "</body>";
}

std::string TiffInfo(const std::string& Path)
{
  return RunTool("/usr/bin/tiffinfo " + Quoted(Path) + " 2>&1").Output;
}

int Count(const std::string& Text, const std::string& What)
{
  int n = 0;
  for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1)) ++n;
  return n;
}

class ImageTask : public TTempFolderTest {
protected:
  // The imaging units are set up first, then the settings shared by the tests: LZW and a break at
  // each page. Tests that need others change Props before they create their task.
  ImageTask()
  {
    imaging::EnsureImagingUnits();
    Props.SetConvertType(htTIFF);
    Props.TIFF().Compression = ioTIFF_LZW;  // the TIFF options' own defaults
    Props.TIFF().SetImageOptions(iffBreakByPages);
  }

  TConvertResult Run(ThclHTMTask& Task, const std::string& Html, const char* Name)
  {
    const auto page = std::make_shared<TStringList>(TStringList{Utf8ToString(Html)});
    Task.OnGetStrings = [page](const String&) { return page; };
    return Task.Convert(String(), Utf8ToString(PathOf(Name)), {});
  }

  std::vector<std::string> Files() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf(""))) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted to compare as a list.
    std::sort(names.begin(), names.end());
    return names;
  }

  THTMLConvertProperties Props;
};

TEST_F(ImageTask, ThreePagesMakeOneTIFFWhosePagesAreThePaintedPictures)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/tiffinfo") && HaveTool("/usr/bin/python3"), "libtiff-tools, python3-pil");
  TCapturingTIFFTask task(Props);
  ASSERT_EQ(Run(task, PagesOf(3), "out.tif"), crOK);
  const std::string path = PathOf("out.tif");
  const std::string info = TiffInfo(path);
  EXPECT_EQ(Count(info, "TIFF Directory at offset"), 3) << info;
  EXPECT_EQ(Count(info, "Compression Scheme: LZW"), 3) << info;
  EXPECT_EQ(Count(info, "Photometric Interpretation: RGB color"), 3) << info;
  EXPECT_EQ(Count(info, "Resolution: 300, 300 pixels/inch"), 3) << info;
  ASSERT_EQ(task.Pictures.size(), 3u);
  EXPECT_EQ(Count(info, "Image Width: " + std::to_string(task.Sizes[0].cx) +
                            " Image Length: " + std::to_string(task.Sizes[0].cy)),
            3)
      << info;
  std::string args;
  for (std::size_t i = 0; i < task.Pictures.size(); ++i) {
    const std::string raw = PathOf(("page" + std::to_string(i) + ".rgb").c_str());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it.
    std::ofstream(raw, std::ios::binary) << task.Pictures[i];
    args += " " + Quoted(raw);
  }
  // Pillow reads each page back; it must equal the picture that was drawn.
  const std::string script =
      "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
      "for i,ref in enumerate(sys.argv[2:]):\n"
      "  im.seek(i)\n"
      "  print(i, im.convert(\"RGB\").tobytes()==open(ref,\"rb\").read())\n";
  const std::string out =
      RunTool("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(path) + args + " 2>&1").Output;
  // Any error text from Python is merged into the output and would break the exact match.
  EXPECT_EQ(out, "0 True\n1 True\n2 True\n");
  // The pages hold the text: the pictures are not blank.
  for (const std::string& picture : task.Pictures) EXPECT_NE(picture.find('\0'), std::string::npos);
}

TEST_F(ImageTask, WithoutMultipageEachPageIsAFileOfItsOwn)
{
  Props.TIFF().InitDPI(24);  // small pages: only the names count here
  Props.TIFF().SetMultipage(false);
  {
    ThclHTMTIFFTask task(Props);
    ASSERT_EQ(Run(task, PagesOf(12), "x.tif"), crOK);
  }
  std::vector<std::string> expected;
  // Twelve pages need two digits, so the names run from x Page 01.tif to x Page 12.tif and sort in
  // page order.
  for (int i = 1; i <= 12; ++i) expected.push_back("x Page " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".tif");
  EXPECT_EQ(Files(), expected);
  // Clears the folder, so that the next listing holds the second run's file alone. A single page
  // keeps the plain name without a number.
  for (const auto& name : expected) fs::remove(PathOf(name.c_str()));
  ThclHTMTIFFTask one(Props);
  ASSERT_EQ(Run(one, PagesOf(1), "one.tif"), crOK);
  EXPECT_EQ(Files(), std::vector<std::string>{"one.tif"});
}

TEST_F(ImageTask, OneLongPageIsLaidOutAgainAtOnePageWidth)
{
  Props.TIFF().InitDPI(96);
  Props.TIFF().SetImageOptions(iffOneLongPage);
  std::string words;
  for (int i = 0; i < 300; ++i) words += "word ";
  const std::string html = "<body><div style=\"max-width: 1200px\">" + words + "</div></body>";
  TSize wide, narrow;
  // At 96 dpi a page pixel is a picture pixel. Limit 0 leaves the div at its 1200 px maximum and
  // 800 makes it 800, so with equal margins the pictures differ by 400. The same 300 words then
  // need more lines, which makes the narrow picture taller.
  for (const int limit : {0, 800}) {
    Props.TIFF().OnePageWidth = limit;
    TCapturingTIFFTask task(Props);
    ASSERT_EQ(Run(task, html, limit ? "narrow.tif" : "wide.tif"), crOK);
    ASSERT_EQ(task.Sizes.size(), 1u);
    (limit ? narrow : wide) = task.Sizes[0];
  }
  // The picture is the content's width plus the same margins.
  EXPECT_NEAR(wide.cx - narrow.cx, 400, 2);
  EXPECT_GT(narrow.cy, wide.cy);
}

TEST_F(ImageTask, TIFFOptionsSetTheWrittenLayout)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/tiffinfo"), "libtiff-tools");
  struct TCase {
    TIOTIFFCompression Compression;
    TTIFFColorType Colors;
    std::vector<std::string> Info;
  };
  // Compression can overrule the colour choice: Group 4 is written with 1 bit a sample although
  // true colour is asked for. Grayscale keeps three samples a pixel, so tiffinfo can't show that
  // it is grey and a pixel is checked below.
  const TCase cases[] = {
      {ioTIFF_G4FAX, tctTrueColor,
       {"Bits/Sample: 1", "Samples/Pixel: 1", "min-is-white", "CCITT Group 4"}},
      {ioTIFF_LZW, tctGrayscale, {"Bits/Sample: 8", "Samples/Pixel: 3", "RGB color", "LZW"}},
      {ioTIFF_LZW, tct256, {"Bits/Sample: 8", "Samples/Pixel: 1"}},
      {ioTIFF_LZW, tctTrueColor, {"Bits/Sample: 8", "Samples/Pixel: 3", "RGB color"}},
      {ioTIFF_JPEG, tctTrueColor, {"Compression Scheme: JPEG"}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(n);
    TTIFFileProperties tiff(nullptr);
    tiff.Compression = c.Compression;
    tiff.Colors = c.Colors;
    tiff.InitDPI(150);
    imaging::TIEBitmap bitmap(64, 32, imaging::ie24RGB);
    // A gradient whose channels stay within a byte: x * 4 ends at 252 and y * 8 at 248, with blue
    // fixed at 200.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        reinterpret_cast<imaging::TRGB*>(bitmap.ScanLine(y))[x] = {std::uint8_t(x * 4), std::uint8_t(y * 8), 200};
    const auto io = imaging::TImgKitIO::CreateFromBitmap(&bitmap);
    // Has to come before the save, as it carries compression, colours and resolution from the
    // options to the writer.
    tiff.PrepareIO(*io);
    if (c.Compression == ioTIFF_JPEG) {
      EXPECT_EQ(io->Params().TIFF_JPEGColorSpace, ioJPEG_GRAYLEV);
      EXPECT_EQ(bitmap.PixelFormat(), imaging::ie24RGB);
    }
    const std::string path = PathOf(("layout" + std::to_string(n++) + ".tif").c_str());
    io->SaveToFileTIFF(Utf8ToString(path));
    ASSERT_FALSE(io->Aborting());
    const std::string info = TiffInfo(path);
    for (const std::string& line : c.Info) EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_NE(info.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info;
    if (c.Colors == tctGrayscale) {
      // Three equal samples: the picture is grey.
      imaging::TImgKitIO back;
      ASSERT_GT(back.LoadFromFileTIFF(Utf8ToString(path)), 0);
      // Pixel 40, 20 was drawn as 160, 160, 200, so blue is the sample that proves the conversion;
      // a result of 0 would mean black.
      const imaging::TRGB pixel = back.IEBitmap()->GetPixel24RGB(40, 20);
      EXPECT_TRUE(pixel.r == pixel.g && pixel.g == pixel.b);
      EXPECT_NE(pixel.r, 0);
    }
  }
}

// A mail page: a header table with the subject, then paragraphs.
std::string MailPage()
{
  std::string html = "<body><table style=\"background: #eeeeee; border: 1px solid #999999; width: 100%\">"
                     "<tr><td><b>Subject:</b></td><td><b>Quarterly lorem report</b></td></tr></table>";
  for (int i = 0; i < 12; ++i)
    html += "<p>Paragraph " + std::to_string(i) +
            ": Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
            "et dolore magna aliqua.</p>";
  return html + "</body>";
}

// Page 1 of the metafile task, read back by our metafile player and drawn by
// rsvg-convert, looks as the page picture of the image tasks does; a
// stream from OnSaveStream takes page 1 and no file is written.
TEST_F(ImageTask, MetafilePageReadsBackAsThePagePicture)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/rsvg-convert"), "librsvg2-bin");
  // 96 dpi makes the TIFF picture as large as the page in pixels, the size the metafile is drawn
  // at below.
  Props.TIFF().InitDPI(96);
  TCapturingTIFFTask picture(Props);
  ASSERT_EQ(Run(picture, MailPage(), "page.tif"), crOK);
  ASSERT_FALSE(picture.Pictures.empty());
  const TSize size = picture.Sizes[0];
  // Removed so that the empty folder later proves the metafile went to the stream.
  fs::remove(PathOf("page.tif"));

  Props.SetConvertType(htEMF);
  ThclHTMLEMFTask task(Props);
  TMemoryStream page;
  int asked = 0;
  // The task gets a plain pointer to a local stream, so page must outlive the run. One call is
  // expected, for the first page.
  task.OnSaveStream = [&](ThclHTMLEMFTask&) -> TStream* {
    ++asked;
    return &page;
  };
  ASSERT_EQ(Run(task, MailPage(), "page.emf"), crOK);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Files().empty());
  const String svg = html::MetafileToHTML(page.Data(), {0, 0, size.cx, size.cy}, u"", false);
  ASSERT_FALSE(svg.empty());
  std::ofstream(PathOf("page.svg"), std::ios::binary) << StringToUtf8(svg);
  // The white fill matches the bare paper of the reference, and the forced size lets the pixels be
  // compared one to one.
  ASSERT_EQ(RunTool("/usr/bin/rsvg-convert -b white -w " + std::to_string(size.cx) + " -h " +
                    std::to_string(size.cy) + " -o " + Quoted(PathOf("page.png")) + " " + Quoted(PathOf("page.svg")))
                .ExitCode,
            0);
  imaging::TImgKitIO io;
  ASSERT_TRUE(io.LoadFromFile(Utf8ToString(PathOf("page.png"))));
  imaging::TIEBitmap& drawn = *io.IEBitmap();
  drawn.SetPixelFormat(imaging::ie24RGB);
  // The loops index both pictures with size, so a difference here has to stop the test.
  ASSERT_EQ(drawn.Width(), size.cx);
  ASSERT_EQ(drawn.Height(), size.cy);
  const std::string& expected = picture.Pictures[0];
  // Means of 4 x 4 blocks: the two renderers smooth glyph edges their own
  // way, but the page's boxes, lines and words stand where they stand. A
  // blank page is 8 levels off, the page drawn 3 pixels aside 4.6.
  constexpr int kBlock = 4;
  double difference = 0, ink = 0;
  int blocks = 0;
  // Partial blocks at the right and bottom are left out: a width of 794 gives 198 blocks, covering
  // 792 pixels.
  for (int by = 0; by + kBlock <= size.cy; by += kBlock)
    for (int bx = 0; bx + kBlock <= size.cx; bx += kBlock, ++blocks)
      for (int c = 0; c < 3; ++c) {
        int want = 0, got = 0;
        for (int y = by; y < by + kBlock; ++y) {
          const auto* row = reinterpret_cast<const imaging::TRGB*>(drawn.ScanLine(y));
          for (int x = bx; x < bx + kBlock; ++x) {
            // char may be signed; without the cast a level of 200 would be read as -56.
            want += static_cast<std::uint8_t>(expected[3 * (static_cast<std::size_t>(y) * size.cx + x) + c]);
            got += c == 0 ? row[x].r : c == 1 ? row[x].g : row[x].b;
          }
        }
        // Sums are compared per block and channel, so opposite errors inside a block cancel: 16
        // pixels with want 3200 and got 3184 differ by 1 level.
        difference += std::abs(want - got) / double(kBlock * kBlock);
        ink += 255 - got / double(kBlock * kBlock);
      }
  EXPECT_LT(difference / (3.0 * blocks), 3.5);
  EXPECT_GT(ink / (3.0 * blocks), 4.0) << "the metafile draws";
}

// Every page of a document is a metafile of its own, as the mail route's
// task writes it; one page is the destination itself.
TEST_F(ImageTask, MetafileOutputWritesAFileAPage)
{
  Props.SetConvertType(htEMF);
  TMailHCLTask route(Props);
  ASSERT_NE(dynamic_cast<TMailEMFTask*>(&route.GetRouteChildTask(String())), nullptr);
  const auto pages = std::make_shared<TStringList>(TStringList{Utf8ToString(PagesOf(3))});
  route.SetOnGetStrings([&](const String&) { return pages; });
  EXPECT_EQ(route.Convert(String(), Utf8ToString(PathOf("a.emf")), {}), crOK);
  ThclHTMLEMFTask bare(Props);
  EXPECT_EQ(Run(bare, "<p>y</p>", "b.emf"), crOK);
  // The number is as wide as the page count needs, one digit here and two in the twelve-page TIFF
  // test; a single page takes the destination name as it is.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a Page 1.emf", "a Page 2.emf", "a Page 3.emf", "b.emf"}));
  for (const std::string& name : Files()) {
    std::ifstream file(PathOf(name.c_str()), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // An EMF header carries its signature in bytes 40 to 43, and this size check keeps substr from
    // throwing on a short file.
    ASSERT_GT(bytes.size(), 108u) << name;
    EXPECT_EQ(bytes.substr(40, 4), " EMF") << name;
  }
  // Registered as the converter's types 1004 and 1010.
  EXPECT_NE(ConverterManager().GetTask(1000 + htTIFF), nullptr);
  EXPECT_NE(ConverterManager().GetTask(1000 + htEMF), nullptr);
}

}  // namespace
