#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "PDFTestFiles.h"
#include "import/pdf/htPDFColorSpace.h"

namespace html {
namespace {

// Object 5 of a one-page file is the space; Extra adds its functions.
struct TSpaceFile {
  explicit TSpaceFile(const std::string& Space, std::map<int, std::string> Extra = {})
  {
    Extra[5] = Space;
    Doc = OnePage("", Extra);
    Space_ = CreatePDFColorSpace(Doc->GetObject(5), skNamed);
  }
  std::unique_ptr<TPDFDocument> Doc;
  std::unique_ptr<TPDFColorSpace> Space_;
};

std::string FunctionStream(const std::string& Entries, const std::string& Data)
{
  return "<< " + Entries + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

TEST(PDFColorSpace, DeviceAndCalibratedSpaces)
{
  EXPECT_EQ(CreatePDFColorSpace(nullptr, skDeviceGray)->ConvertColor(0xFF808080u), 0xFF808080u);
  EXPECT_EQ(CreatePDFColorSpace(nullptr, skDeviceRGB)->ColorFromFloats(255, 0, 0, 0), 0xFFFF0000u);
  TSpaceFile gray("[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1 >>]");
  EXPECT_EQ(gray.Space_->ConvertColor(255), 0xFFFAFAFAu) << "white of CalGray is grey 250";
  EXPECT_EQ(gray.Space_->InComponentCount(), 1);
  // A white point equal to the black point would divide by zero: such a
  // space converts as DeviceRGB.
  TSpaceFile flat("[/CalRGB << /WhitePoint [0 0 0] >>]");
  EXPECT_EQ(flat.Space_->ConvertColor(0xFF0000FFu), 0xFFFF0000u);
  TSpaceFile cal("[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
  EXPECT_EQ(cal.Space_->ConvertColor(0xFF000000u), 0xFF000000u);
  EXPECT_FALSE(cal.Space_->IsIdentity());
  TSpaceFile icc("[/ICCBased 6 0 R]", {{6, FunctionStream("/N 4", "")}});
  EXPECT_EQ(icc.Space_->InComponentCount(), 4);
  EXPECT_EQ(icc.Space_->ConvertColor(0), 0xFFFFFFFFu) << "no ink is white";
  EXPECT_FALSE(icc.Space_->IsIdentity());
}

// Operands as a colour operator gives them: levels 0..1 (an index as it is),
// the last ones counting; too few give none, more than four components the fallback.
TEST(PDFColorSpace, ColorFromArrayPacksTheLastOperands)
{
  const auto rgb = CreatePDFColorSpace(nullptr, skDeviceRGB);
  const auto gray = CreatePDFColorSpace(nullptr, skDeviceGray);
  const auto cmyk = CreatePDFColorSpace(nullptr, skDeviceCMYK);
  TSpaceFile indexed("[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]");
  TSpaceFile devn("[/DeviceN [/A /B /C /D /E] /DeviceCMYK 6 0 R]", {{6, "<< /FunctionType 4 >>"}});
  const struct {
    const TPDFColorSpace* Space;
    std::vector<double> Operands;
    std::optional<std::uint32_t> Expected;
  } cases[] = {
      {rgb.get(), {1, 0, 0}, 0xFFFF0000u},
      {rgb.get(), {0.5, 0, 1, 0}, 0xFF00FF00u},  // the last three
      {rgb.get(), {1, 0}, std::nullopt},
      {gray.get(), {128.0 / 255}, 0xFF808080u},
      {cmyk.get(), {0, 0, 0, 1}, cmyk->ConvertColor(0xFF000000u)},
      {indexed.Space_.get(), {1}, 0xFF00FF00u},
      {indexed.Space_.get(), {2}, 0xFF0000FFu},
      {devn.Space_.get(), {0, 0, 0, 0, 0}, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Space->ColorFromArray(c.Operands, 0xFFFFFFFFu), c.Expected) << c.Operands.size();
}

TEST(PDFColorSpace, IndexedExpandsItsLookupTo256Entries)
{
  TSpaceFile indexed("[/Indexed /DeviceRGB 1 <FF000000FF00>]");
  const TPDFColorSpace& space = *indexed.Space_;
  EXPECT_EQ(space.ConvertColor(0), 0xFFFF0000u);
  EXPECT_EQ(space.ConvertColor(1), 0xFF00FF00u);
  for (std::uint32_t i : {2u, 100u, 255u}) EXPECT_EQ(space.ConvertColor(i), 0xFFFF0000u) << i;
  const std::uint8_t rows[2] = {1, 7};
  std::uint8_t out[8] = {};
  EXPECT_TRUE(space.Convert8to32(rows, out, 2, 1, 2));
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[6], 0xFF);
  // hival 10^9 with a short lookup and a base naming itself stay bounded.
  TSpaceFile hostile("[/Indexed /DeviceGray 1000000000 <80>]");
  EXPECT_EQ(hostile.Space_->ConvertColor(200), 0xFF808080u);
  TSpaceFile circle("[/Indexed 5 0 R 1 <00>]");
  EXPECT_EQ(circle.Space_->InComponentCount(), 1);
}

TEST(PDFColorSpace, SeparationRunsItsCalculatorWithOneInput)
{
  // "exch": with more than one input pushed, the four outputs would differ.
  TSpaceFile sep("[/Separation /Spot /DeviceCMYK 6 0 R]",
                 {{6, FunctionStream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{0 0 0 4 -1 roll}")}});
  EXPECT_EQ(sep.Space_->ConvertColor(255), CMYKtoRGBColor(0xFF000000u)) << "tint 1 is full black";
  EXPECT_EQ(sep.Space_->ConvertColor(0), CMYKtoRGBColor(0));
  // Loops are no calculator operators: such a function paints nothing.
  TSpaceFile loop("[/Separation /Spot /DeviceCMYK 6 0 R]",
                  {{6, FunctionStream("/FunctionType 4 /Domain [0 1]", "{0 1 1000000 {pop} for}")}});
  EXPECT_EQ(loop.Space_->ConvertColor(255), 0u);
}

TEST(PDFColorSpace, SampledAndExponentialTints)
{
  // Two samples of three outputs: tint 0 red, tint 1 blue; halfway between.
  const std::string samples("\xFF\x00\x00\x00\x00\xFF", 6);
  TSpaceFile sampled("[/Separation /Spot /DeviceRGB 6 0 R]",
                     {{6, FunctionStream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8", samples)}});
  EXPECT_EQ(sampled.Space_->ConvertColor(0), 0xFFFF0000u);
  EXPECT_EQ(sampled.Space_->ConvertColor(255), 0xFF0000FFu);
  EXPECT_EQ(sampled.Space_->ConvertColor(0x80), 0xFF7F0080u);
  // A grid far larger than its data reads only inside it; missing samples are 0.
  TSpaceFile huge("[/Separation /Spot /DeviceRGB 6 0 R]",
                  {{6, FunctionStream("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1] "
                                      "/Size [65535 65535 65535 65535]",
                                      samples)}});
  EXPECT_EQ(huge.Space_->ConvertColor(0), 0xFFFF0000u);
  EXPECT_EQ(huge.Space_->ConvertColor(200), 0xFF000000u);
  TSpaceFile exponential("[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C1 [0 1 0] /N 1 >>]");
  EXPECT_EQ(exponential.Space_->ConvertColor(255), 0xFF00FF00u);
  // Stitched: below 0.5 the first function (red) over its whole range, above it the second (blue).
  TSpaceFile stitched("[/Separation /Spot /DeviceRGB << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
                      "/Functions [<< /FunctionType 2 /C1 [1 0 0] /N 1 >> << /FunctionType 2 /C1 [0 0 1] /N 1 >>] >>]");
  EXPECT_EQ(stitched.Space_->ConvertColor(0x40), 0xFF800000u);
  EXPECT_EQ(stitched.Space_->ConvertColor(255), 0xFF0000FFu);
}

TEST(PDFColorSpace, DeviceNWithoutFunctionPlacesColourants)
{
  TSpaceFile devn("[/DeviceN [/Cyan /Black] /DeviceCMYK]");
  EXPECT_EQ(devn.Space_->InComponentCount(), 2);
  EXPECT_EQ(devn.Space_->ConvertColor(0x0000FF40u), CMYKtoRGBColor(0xFF000040u));
  EXPECT_EQ(devn.Space_->ColorFromFloats(64, 255, 0, 0), CMYKtoRGBColor(0xFF000040u));
}

TEST(PDFColorSpace, AColourConvertingToZeroIsComputedAgain)
{
  // Two outputs are popped as four: the conversion fails and gives 0.
  TSpaceFile failing("[/Separation /Spot /DeviceCMYK 6 0 R]",
                     {{6, FunctionStream("/FunctionType 4 /Domain [0 1]", "{pop 0.5 0.5}")}});
  TSpaceFile working("[/Separation /Spot /DeviceCMYK 6 0 R]",
                     {{6, FunctionStream("/FunctionType 4 /Domain [0 1]", "{pop 0.5}")}});
  for (TSpaceFile* file : {&failing, &working}) {
    file->Space_->ConvertColor(10);
    file->Space_->ConvertColor(10);
  }
  EXPECT_EQ(failing.Space_->ConvertColor(10), 0u);
  EXPECT_EQ(dynamic_cast<TPDFTintColorSpace&>(*failing.Space_).Evaluations(), 3);
  EXPECT_EQ(working.Space_->ConvertColor(10), 0xFF808080u);
  EXPECT_EQ(dynamic_cast<TPDFTintColorSpace&>(*working.Space_).Evaluations(), 1);
}

}  // namespace
}  // namespace html
