/*
 * Checks how colours are converted, by formulas and through ICC profiles, and how profiles are
 * loaded, parsed and streamed. Single pixels and rows go through DefaultConvertColorFunction or
 * CMYKRowToBGR, whole images through TIEICC::ConvertBitmap, and the profile route is compared with
 * the output of the transicc tool. IEGlobalSettings() outlives each test, so a test that changes
 * UseCMYKProfile or EnableCMS has to put it back. In the expected values TRGB lists blue, green,
 * red, and CMYK bytes are stored inverted: 255 is no ink.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieColorConv.h"
#include "imaging/ieICC.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

// The formula route: the CMYK profile switched off for one test.
struct TFormulaRoute {
  TFormulaRoute() { IEGlobalSettings().UseCMYKProfile = false; }
  // Sets true rather than the value found at construction, so the guard suits only code that
  // starts with the profile on, and two guards must not be nested.
  ~TFormulaRoute() { IEGlobalSettings().UseCMYKProfile = true; }
};

// Converts one pixel to BGR. The input must hold a whole pixel of the space, such as 6 bytes for
// iecmsRGB48. The output starts as 1, 2, 3, so a space without a rule shows up as that odd colour
// instead of a plausible black.
TRGB Row(std::vector<std::uint8_t> in, TIEColorSpace space)
{
  TRGB out{1, 2, 3};
  DefaultConvertColorFunction(in.data(), space, &out, iecmsBGR, 1, nullptr);
  return out;
}

TEST(ImagingColor, FormulaRouteOfTheRowConverter)
{
  TFormulaRoute formulas;
  // The clamping case by the usual YCbCr formulas: Y 255, Cb 0, Cr 255 give red 255 + 1.402 * 127
  // = 433, cut to 255, green 208 and blue 28. For the 48-bit cases the first sample is the bytes
  // 0x34, 0x12: iecmsRGB48 keeps the second byte as red, iecmsRGB48_SE the first.
  const struct {
    const char* Name;
    std::vector<std::uint8_t> In;
    TIEColorSpace Space;
    TRGB Out;
  } cases[] = {
      {"no ink is white", {255, 255, 255, 255}, iecmsCMYK, {255, 255, 255}},
      {"full cyan", {0, 255, 255, 255}, iecmsCMYK, {255, 255, 0}},
      {"k stored 0 is black", {200, 100, 50, 0}, iecmsCMYK, {0, 0, 0}},
      {"ycbcr mid gray stays", {128, 128, 128}, iecmsYCBCR, {128, 128, 128}},
      {"ycbcr clamps red", {255, 0, 255}, iecmsYCBCR, {28, 208, 255}},
      {"rgb48 high bytes", {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, iecmsRGB48, {0x9A, 0x56, 0x12}},
      {"rgb48 swapped", {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, iecmsRGB48_SE, {0xBC, 0x78, 0x34}},
      {"rgb reversed", {10, 20, 30}, iecmsRGB, {30, 20, 10}},
      {"gray", {77}, iecmsGray8, {77, 77, 77}},
      {"lab black", {0, 0, 0}, iecmsCIELab, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Row(c.In, c.Space), c.Out) << c.Name;
  // Black becomes black ink alone: k is stored as 0, full ink, and the other three as 255, none.
  EXPECT_EQ(RGBToCMYK({0, 0, 0}), (TCMYK{255, 255, 255, 0}));
  const TRGB red{0, 0, 255}, white{255, 255, 255};
  std::uint8_t gray[2] = {9, 9};
  DefaultConvertColorFunction(&red, iecmsBGR, &gray[0], iecmsGray8, 1, nullptr);
  DefaultConvertColorFunction(&white, iecmsBGR, &gray[1], iecmsGray8, 1, nullptr);
  EXPECT_EQ(gray[0], 53);
  EXPECT_EQ(gray[1], 255);
  // A pair without a rule leaves the output as it was.
  std::uint8_t cmyk[4] = {1, 2, 3, 4};
  DefaultConvertColorFunction(&gray[0], iecmsGray8, cmyk, iecmsCMYK, 1, nullptr);
  EXPECT_EQ(cmyk[3], 4);
  // Weighted rows move a quarter of the way.
  const TCMYK white4{255, 255, 255, 255};
  TRGB out{0, 0, 0};
  // A weight of 262144 (2^18) is the whole way, so this is 65536. From black towards white that
  // gives 255 / 4 = 63.75, cut to 63.
  const std::int32_t quarter = 262144 / 4;
  CMYKRowToBGR(&white4, &out, 1, &quarter);
  EXPECT_EQ(out, (TRGB{63, 63, 63}));
}

TEST(ImagingColor, CIELabOfBlackAndBack)
{
  const TCIELab black = RGBToCIELab({0, 0, 0});
  EXPECT_EQ(black, (TCIELab{0, 0, 0}));
  EXPECT_EQ(CIELabToRGB(black), (TRGB{0, 0, 0}));
  EXPECT_EQ(RGBToCIELab({255, 255, 255}).l, 254);  // L* 100 stored as 255 truncated from 254.99...
}

TEST(ImagingColor, BuiltInProfilesReadTheirFiles)
{
  const struct {
    // A pointer to the loading method lets one loop run the same checks on each built-in profile.
    // The colour spaces are four-character ICC signatures, so the trailing blank of "RGB " belongs
    // to the value.
    void (TIEICC::*Load)();
    const char *In, *Out, *Description;
    std::size_t Size;
  } cases[] = {
      {&TIEICC::Assign_sRGBProfile, "RGB ", "XYZ ", "sRGB", 6922},
      {&TIEICC::Assign_AdobeRGB1998, "RGB ", "XYZ ", "Compatible with Adobe RGB (1998)", 580},
      {&TIEICC::Assign_CMYKProfile, "CMYK", "Lab ", "ISO Coated v2 300% (basICColor)", 1052612},
  };
  for (const auto& c : cases) {
    TIEICC icc;
    (icc.*c.Load)();
    EXPECT_TRUE(icc.IsValid()) << c.Description;
    EXPECT_EQ(icc.InputColorSpace(), c.In);
    EXPECT_EQ(icc.OutputColorSpace(), c.Out);
    EXPECT_EQ(icc.Description(), c.Description);
    EXPECT_EQ(icc.Raw().size(), c.Size);
  }
  TIEICC cmyk;
  cmyk.Assign_CMYKProfile();
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // these words.
  EXPECT_EQ(cmyk.Copyright().rfind("basICColor CMYKick", 0), 0u) << cmyk.Copyright();
  EXPECT_TRUE(cmyk.CheckTransform(iecmsCMYK));
  TIEICC rgb;
  rgb.Assign_AdobeRGB1998();
  EXPECT_FALSE(rgb.CheckTransform(iecmsGray8));
  EXPECT_TRUE(rgb.CheckTransform(iecmsBGR));
  qvx::TMemoryStream stream;
  rgb.SaveToStream(stream, false);
  // The stream form is a four-byte length, low byte first, and then the profile: 4 + 580 = 584.
  // The length bytes start with 68 and 2, and 68 + 2 * 256 = 580.
  ASSERT_EQ(stream.Size(), 584);
  stream.SetPosition(0);
  std::uint8_t length[4];
  stream.ReadBuffer(length, 4);
  EXPECT_EQ(length[0] | length[1] << 8, 580);
  stream.SetPosition(0);
  TIEICC back;
  back.LoadFromStream(stream, false);
  EXPECT_EQ(back.Description(), "Compatible with Adobe RGB (1998)");
  // A stated length of 4 GiB before 10 bytes reads the 10 bytes, no more.
  qvx::TMemoryStream hostile;
  const std::uint8_t huge[14] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  hostile.WriteBuffer(huge, sizeof huge);
  hostile.SetPosition(0);
  // The object still holds the valid profile loaded above, so the two checks below also show that
  // a bad load replaces the old data.
  back.LoadFromStream(hostile, false);
  EXPECT_EQ(back.Raw().size(), 10u);
  EXPECT_FALSE(back.IsValid());
}

TEST(ImagingColor, ProfileRouteMatchesTransicc)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/transicc"), "transicc (liblcms2-utils)");
  ASSERT_TRUE(PrepareCMYKProfiles());
  qvx::testing::TempFolder folder;
  TIEICC cmyk, srgb;
  cmyk.Assign_CMYKProfile();
  srgb.Assign_sRGBProfile();
  // Writes the raw profile to a file for the tool. The temporary stream is closed at the end of
  // its statement, so the file is complete before the path is returned.
  const auto save = [&folder](const TIEICC& icc, const char16_t* name) {
    const std::string path = qvx::StringToUtf8(folder / name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(icc.Raw().data()),
                                                static_cast<std::streamsize>(icc.Raw().size()));
    return path;
  };
  const std::string in = save(cmyk, u"cmyk.icc"), out = save(srgb, u"srgb.icc");
  // Stored (inverted) inks of a row.
  const std::vector<TCMYK> row = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {255, 255, 0, 255},
                                  {255, 255, 255, 0},   {128, 64, 200, 230}, {10, 240, 90, 180}, {0, 0, 0, 0}};
  std::vector<TRGB> converted(row.size());
  CMYKRowToBGR(row.data(), converted.data(), static_cast<int>(row.size()));
  std::string input;
  for (const TCMYK& c : row) {
    // The tool wants ink in percent while the row stores it inverted: a stored 128 is (255 - 128)
    // * 100 / 255 = 49.8 percent.
    for (const std::uint8_t v : {c.c, c.m, c.y, c.k}) input += std::to_string((255 - v) * 100.0 / 255) + " ";
    // The backslash stays in the text, and the shell's printf turns it into the line end after
    // each pixel.
    input += "\\n";
  }
  // Inks in percent in, red, green and blue (0 to 255) out, one pixel a line.
  const auto result = qvx::testing::RunTool("printf '" + input + "' | /usr/bin/transicc -i " + qvx::testing::Quoted(in) +
                                           " -o " + qvx::testing::Quoted(out) + " -t0 -n 2>/dev/null");
  ASSERT_EQ(result.ExitCode, 0);
  std::istringstream values(result.Output);
  for (std::size_t i = 0; i < row.size(); ++i) {
    double r, g, b;
    // Stops at the first missing number, since the comparisons below would otherwise use values
    // that were never read.
    ASSERT_TRUE(values >> r >> g >> b) << result.Output;
    EXPECT_NEAR(converted[i].r, r, 1) << i;
    EXPECT_NEAR(converted[i].g, g, 1) << i;
    EXPECT_NEAR(converted[i].b, b, 1) << i;
  }
  // No ink is white, and a colour goes to CMYK and back near itself.
  EXPECT_EQ(CMYKToRGB({255, 255, 255, 255}), (TRGB{255, 255, 255}));
  // The colour is blue 40, green 120, red 200. The way through inks loses some precision, hence
  // the wide tolerance of 12 levels.
  const TRGB back = CMYKToRGB(RGBToCMYK({40, 120, 200}));
  EXPECT_NEAR(back.r, 200, 12);
  EXPECT_NEAR(back.b, 40, 12);
}

// A profile of one tag whose text fills the tag without a NUL.
std::vector<std::uint8_t> OneTagProfile(const char* signature, std::uint32_t offset, std::uint32_t size,
                                        std::size_t total, char fill)
{
  std::vector<std::uint8_t> p(total, static_cast<std::uint8_t>(fill));
  // Clears the 128-byte header, the tag count and the single 12-byte tag entry, which end at 144.
  // So total must be at least 144, and the fill character remains only behind them.
  std::memset(p.data(), 0, 144);
  std::memcpy(&p[16], "RGB XYZ ", 8);
  p[131] = 1;
  std::memcpy(&p[132], signature, 4);
  // ICC numbers are big-endian: an offset of 150 is written as 0, 0, 0, 150.
  for (int i = 0; i < 4; ++i) {
    p[136 + i] = static_cast<std::uint8_t>(offset >> (24 - 8 * i));
    p[140 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  }
  return p;
}

TEST(ImagingColor, HeaderTextsEndAtTheirTagOrTheProfile)
{
  // A "desc" text without NUL stops at its tag's end, not at the next zero.
  std::vector<std::uint8_t> desc = OneTagProfile("desc", 144, 20, 200, 'D');
  // The tag covers bytes 144 to 163 and its text starts 12 bytes in, which leaves 8 characters.
  // Reading on to this zero would give 34.
  desc[190] = 0;
  EXPECT_EQ(ParseICCHeader(desc).Description, std::string(8, 'D'));
  // Ends exactly at the profile's last byte, 150 + 50 = 200, and is still accepted. The text
  // starts 8 bytes into the tag, so 42 characters remain. One byte more, as in the case below, is
  // refused.
  const std::vector<std::uint8_t> cprt = OneTagProfile("cprt", 150, 50, 200, 'C');
  EXPECT_EQ(ParseICCHeader(cprt).Copyright, std::string(42, 'C'));
  EXPECT_EQ(ParseICCHeader(cprt).InputColorSpace, "RGB ");
  // A tag past the end stops the walk; a count above 1000 reads no tags.
  EXPECT_EQ(ParseICCHeader(OneTagProfile("cprt", 150, 51, 200, 'C')).Copyright, "");
  std::vector<std::uint8_t> many = cprt;
  // Byte 129 is the second highest of the tag count, which becomes 0x00100001, over a million.
  many[129] = 0x10;
  EXPECT_EQ(ParseICCHeader(many).Copyright, "");
  EXPECT_EQ(ParseICCHeader(std::vector<std::uint8_t>(128, 0)).InputColorSpace, "");
}

TEST(ImagingColor, RowConverterTakesTheProfilesWhenColourManagementIsOn)
{
  TIEICC cmyk, srgb;
  cmyk.Assign_CMYKProfile();
  srgb.Assign_sRGBProfile();
  // Holds pointers only, so both profiles must outlive it.
  const TIEColorProfiles profiles{&cmyk, &srgb, nullptr};
  const std::uint8_t cyan[4] = {0, 255, 255, 255};
  TFormulaRoute formulas;  // what the formulas give: (0, 255, 255)
  for (const bool cms : {false, true}) {
    IEGlobalSettings().EnableCMS = cms;
    TRGB out{};
    DefaultConvertColorFunction(cyan, iecmsCMYK, &out, iecmsBGR, 1, &profiles);
    EXPECT_EQ(out.r, 0) << cms;
    // Without colour management the formula gives exactly 255, with it the profiles must give
    // something else. The braces print the byte as a number, not as a character.
    EXPECT_EQ(out.g == 255, !cms) << int{out.g};  // printed cyan is no full green
  }
  IEGlobalSettings().EnableCMS = false;
  // A profile already applied is not applied twice.
  cmyk.FreeTransform();
  IEGlobalSettings().EnableCMS = true;
  TRGB again{};
  DefaultConvertColorFunction(cyan, iecmsCMYK, &again, iecmsBGR, 1, &profiles);
  // The input and settings are those of the loop's second pass, yet the formula's 255 comes back,
  // because cmyk has been used before and its transform freed.
  EXPECT_EQ(again.g, 255);
  IEGlobalSettings().EnableCMS = false;
}

TEST(ImagingColor, ConvertBitmapThroughTwoProfiles)
{
  TIEICC cmyk, srgb;
  cmyk.Assign_CMYKProfile();
  srgb.Assign_sRGBProfile();
  TIEBitmap image(3, 2, ieCMYK);
  image.Fill(static_cast<double>(clWhite));
  // An odd alpha value at one pixel shows below that the conversion changes the colours but keeps
  // the alpha channel.
  image.SetAlpha(1, 1, 9);
  ASSERT_TRUE(cmyk.ConvertBitmap(image, ie24RGB, srgb));
  EXPECT_EQ(image.PixelFormat(), ie24RGB);
  EXPECT_EQ(image.GetPixel24RGB(2, 1), (TRGB{255, 255, 255}));
  EXPECT_EQ(image.GetAlpha(1, 1), 9);
  EXPECT_FALSE(cmyk.IsTransforming());
  TIEBitmap bits(3, 2, ie1g);
  EXPECT_FALSE(srgb.ConvertBitmap(bits, ie24RGB, cmyk));
  // A refused conversion answers false and must leave the image in the format it had.
  EXPECT_FALSE(srgb.ConvertBitmap(image, ie8g, cmyk));
  EXPECT_EQ(image.PixelFormat(), ie24RGB);
}

}  // namespace
}  // namespace imaging
