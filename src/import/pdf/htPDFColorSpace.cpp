/*
 * Builds a colour space from its PDF object and converts colours of that space to 32-bit ARGB.
 * Conversion takes up to four component bytes packed with the first in the lowest byte, so RGB
 * input and ARGB output have red and blue in opposite places. Calibrated and ICC spaces can hand
 * over to a device space, Indexed spaces look up a palette built in advance, and Separation and
 * DeviceN spaces run a tint function. Several const conversions remember their last input and
 * result, and calculator functions also draw on a budget, so even const calls change the object. A
 * result of 0, which has no alpha, stands for a colour that could not be worked out.
 */
#include "import/pdf/htPDFColorSpace.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Common/xUnicode.h"
#include "html/fonts/htPSInterpreter.h"

namespace html {

namespace {

// Spaces name other spaces (an Indexed base); a file can make that a circle.
constexpr int kMaxSpaceNesting = 4;

std::uint32_t ByteOf(double Value)
{
  const double rounded = std::nearbyint(Value);
  // Written as a negated test so that NaN gives 0 as well. In the default rounding mode ties go to
  // the even number: 126.5 gives 126 and 127.5 gives 128.
  if (!(rounded > 0)) return 0;
  return rounded >= 255 ? 255u : static_cast<std::uint32_t>(rounded);
}

std::uint32_t Opaque(std::uint32_t Red, std::uint32_t Green, std::uint32_t Blue)
{
  return 0xFF000000u | Red << 16 | Green << 8 | Blue;
}

// Overwrites only what the file supplies, so the values the caller put in beforehand serve as
// defaults. Missing items keep theirs, items beyond N are ignored, and a single number sets just
// the first value.
template <std::size_t N>
void ReadNumbers(TPDFObject* Object, std::array<double, N>& Values)
{
  if (auto* array = dynamic_cast<TPDFArray*>(ResolvePDFObject(Object))) {
    const int count = std::min<int>(array->Count(), static_cast<int>(N));
    for (int i = 0; i < count; ++i)
      if (TPDFObject* item = array->Item(i)) Values[static_cast<std::size_t>(i)] = item->GetNumber();
  } else if (auto* number = dynamic_cast<TPDFNumberObject*>(ResolvePDFObject(Object))) {
    Values[0] = number->Value;
  }
}

double SRGBEncode(double v)
{
  // The matrix sums passed in can fall outside 0 to 1 for colours sRGB cannot show; they are cut
  // to the nearest end.
  v = std::clamp(v, 0.0, 1.0);
  v = v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
  return std::clamp(v, 0.0, 1.0);
}

// The inverse of SRGBEncode for values from 0 to 1, without its clamping.
double SRGBDecode(double v) { return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; }

std::uint32_t EncodedByte(double v) { return static_cast<std::uint32_t>(SRGBEncode(v) * 255 + 0.5); }

// The operators of PDF calculator functions: no loops and no definitions, so
// one evaluation runs each element of the procedure at most once.
bool IsCalculatorOperator(std::string_view Name)
{
  static constexpr std::string_view kOperators[] = {
      "abs", "add", "atan", "ceiling", "cos", "cvi", "cvr", "div", "exp", "floor", "idiv", "ln", "log", "mod",
      "mul", "neg", "round", "sin", "sqrt", "sub", "truncate", "and", "bitshift", "eq", "false", "ge", "gt",
      "le", "lt", "ne", "not", "or", "true", "xor", "if", "ifelse", "copy", "dup", "exch", "index", "pop", "roll"};
  return std::find(std::begin(kOperators), std::end(kOperators), Name) != std::end(kOperators);
}

// The elements one evaluation may run, or -1 when the procedure uses an
// operator calculator functions do not have.
std::int64_t CalculatorSteps(const TPSStackItem& Procedure)
{
  std::int64_t steps = 0;
  for (const IPSStackItem& element : Procedure.ArrayElements()) {
    // Checked at every depth, because the call below visits nested procedures as well. Numbers and
    // other operands pass.
    if (element->Kind == TPSKind::ExecName && !IsCalculatorOperator(element->Text)) return -1;
    if (element->Kind == TPSKind::Procedure || element->Kind == TPSKind::Array) {
      const std::int64_t inner = CalculatorSteps(*element);
      if (inner < 0) return -1;
      steps += inner;
    }
    // A nested procedure counts as one element plus its contents: { dup 0.5 gt { pop 1 } if } has
    // 5 and 2, so 7. Both branches of an ifelse are counted though one runs, which makes the sum
    // an upper bound.
    ++steps;
  }
  return steps;
}

// Declared ahead because the two functions call each other: an Indexed space has to create its
// base.
std::unique_ptr<TPDFColorSpace> CreateSpace(TPDFObject* Space, TPDFSpaceKind Kind, int Depth);

// Array is null when the space is given as a bare name; the parameters then all read as null and
// each family falls back on its defaults.
std::unique_ptr<TPDFColorSpace> CreateFamily(StringView Family, TPDFArray* Array, int Depth)
{
  auto element = [Array](int i) { return Array ? Array->Item(i) : nullptr; };
  if (Family == u"DeviceGray" || Family == u"G") return std::make_unique<TPDFDeviceGrayColorSpace>();
  if (Family == u"DeviceCMYK" || Family == u"CMYK") return std::make_unique<TPDFDeviceCMYKColorSpace>();
  if (Family == u"Pattern") return std::make_unique<TPDFPatternColorSpace>();
  if (Family == u"CalRGB" || Family == u"CalGray") {
    auto* params = dynamic_cast<TPDFDictionary*>(element(1));
    if (Family == u"CalGray") return std::make_unique<TPDFCalGrayColorSpace>(params);
    return std::make_unique<TPDFCalRGBColorSpace>(params);
  }
  if (Family == u"ICCBased") {
    auto* stream = dynamic_cast<TPDFStreamObject*>(element(1));
    std::int64_t n = stream && stream->Dictionary ? stream->Dictionary->IntOf(u"N", 3) : 3;
    // A component count outside 1 to 4 is treated like a missing one, as 3.
    if (n < 1 || n > 4) n = 3;
    return std::make_unique<TPDFICCColorSpace>(static_cast<int>(n));
  }
  // Depths 0 to 3 follow the base. At depth 4 an Indexed space drops through to the DeviceRGB at
  // the end, which stops a circle of bases.
  if ((Family == u"Indexed" || Family == u"I") && Depth < kMaxSpaceNesting) {
    RawByteString lookup;
    // The palette may be a stream or a string; with neither, lookup stays empty.
    if (auto* stream = dynamic_cast<TPDFStreamObject*>(element(3)))
      lookup = stream->GetDecodedBytes();
    else if (TPDFObject* bytes = element(3))
      lookup = bytes->GetBytes();
    return std::make_unique<TPDFIndexedColorSpace>(CreateSpace(element(1), skDeviceRGB, Depth + 1), lookup);
  }
  if (Family == u"Separation") {
    auto space = std::make_unique<TPDFSeparationColorSpace>();
    space->SetFunction(element(3));
    return space;
  }
  if (Family == u"DeviceN") {
    auto space = std::make_unique<TPDFDeviceNColorSpace>(dynamic_cast<TPDFArray*>(element(1)));
    if (Array && Array->Count() > 3) space->SetFunction(element(3));
    return space;
  }
  // Reached for DeviceRGB and RGB, and also for any family name not handled above.
  return std::make_unique<TPDFDeviceRGBColorSpace>();
}

std::unique_ptr<TPDFColorSpace> CreateSpace(TPDFObject* Space, TPDFSpaceKind Kind, int Depth)
{
  Space = ResolvePDFObject(Space);
  auto* array = dynamic_cast<TPDFArray*>(Space);
  // A space is either a name or an array that starts with one. Kind matters only when there is no
  // name at all; an unknown name becomes DeviceRGB whatever Kind says.
  TPDFObject* head = array ? (array->Count() > 0 ? array->Item(0) : nullptr) : Space;
  if (auto* name = dynamic_cast<TPDFNameObject*>(head)) return CreateFamily(name->Text, array, Depth);
  switch (Kind) {
    case skDeviceGray: return std::make_unique<TPDFDeviceGrayColorSpace>();
    case skDeviceCMYK: return std::make_unique<TPDFDeviceCMYKColorSpace>();
    case skPattern: return std::make_unique<TPDFPatternColorSpace>();
    default: return std::make_unique<TPDFDeviceRGBColorSpace>();
  }
}

}  // namespace

// ---------------------------------------------------------------- base and device spaces

std::uint32_t TPDFColorSpace::ColorFromFloats(double c0, double c1, double c2, double c3) const
{
  // The values are already on the 0 to 255 scale here, unlike the operands of ColorFromArray,
  // which are mostly 0 to 1.
  return ConvertColor(ByteOf(c0) | ByteOf(c1) << 8 | ByteOf(c2) << 16 | ByteOf(c3) << 24);
}

// Converts the operands of a colour operator. Too few operands give no colour; with too many, the
// last ones count, so three components out of five operands are the third to fifth. Fallback is
// returned for a space whose component count is not 1 to 4.
std::optional<std::uint32_t> TPDFColorSpace::ColorFromArray(std::span<const double> Operands, std::uint32_t Fallback) const
{
  const auto components = static_cast<std::size_t>(std::max(InComponentCount(), 0));
  if (components > Operands.size()) return std::nullopt;
  const std::span<const double> own = Operands.last(components);
  // An index must arrive unscaled, 7 as entry 7, while an intensity of 0.5 becomes 127.5 and then
  // the byte 128.
  const double scale = OperandIsIndex() ? 1 : 255;
  auto component = [&](std::size_t i) { return ByteOf(own[i] * scale); };
  std::uint32_t packed = 0;
  switch (components) {
    // With one to three components the top byte is filled with 0xFF as alpha; with four it carries
    // the fourth component instead. A single component is repeated in the three lower bytes.
    case 1: packed = 0xFF000000u | component(0) * 0x010101u; break;
    case 2: packed = 0xFF000000u | component(0) | component(1) << 8; break;
    case 3: packed = 0xFF000000u | component(0) | component(1) << 8 | component(2) << 16; break;
    case 4: packed = component(0) | component(1) << 8 | component(2) << 16 | component(3) << 24; break;
    default: return Fallback;
  }
  return ConvertColor(packed);
}

// Made on first use and then kept, as it is needed for each colour. The component count alone
// decides: 1 is grey, 4 is CMYK and anything else is RGB.
const TPDFColorSpace& TPDFColorSpace::DeviceSpace() const
{
  if (!FDeviceSpace) {
    const int components = InComponentCount();
    if (components == 1)
      FDeviceSpace = std::make_unique<TPDFDeviceGrayColorSpace>();
    else if (components == 4)
      FDeviceSpace = std::make_unique<TPDFDeviceCMYKColorSpace>();
    else
      FDeviceSpace = std::make_unique<TPDFDeviceRGBColorSpace>();
  }
  return *FDeviceSpace;
}

std::uint32_t TPDFDeviceGrayColorSpace::ConvertColor(std::uint32_t c) const
{
  // Multiplying by 0x010101 copies the byte into all three colour places: 0x80 gives 0xFF808080.
  // Nothing can carry into the alpha.
  return 0xFF000000u + (c & 0xFF) * 0x010101u;
}

std::uint32_t TPDFDeviceRGBColorSpace::ConvertColor(std::uint32_t c) const
{
  // Green and the top byte stay while the lowest and third bytes change places: 0xFF332211 becomes
  // 0xFF112233.
  return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

std::uint32_t TPDFDeviceRGBColorSpace::ColorFromFloats(double c0, double c1, double c2, double c3) const
{
  // Callers with three components leave the fourth at 0, which has to mean opaque here and not
  // invisible.
  const std::uint32_t alpha = c3 == 0 ? 255u : ByteOf(c3);
  return ConvertColor(ByteOf(c0) | ByteOf(c1) << 8 | ByteOf(c2) << 16 | alpha << 24);
}

std::uint32_t TPDFDeviceCMYKColorSpace::ConvertColor(std::uint32_t c) const
{
  // Neighbouring pixels are often equal, so the last conversion is kept. A stored 0 does not count
  // as a result and is worked out again.
  if (c == FLastInput && FLastResult != 0) return FLastResult;
  FLastInput = c;
  FLastResult = CMYKtoRGBColor(c);
  return FLastResult;
}

// ---------------------------------------------------------------- calibrated and ICC spaces

TPDFCalRGBColorSpace::TPDFCalRGBColorSpace(TPDFDictionary* Params)
{
  if (!Params) return;
  ReadNumbers(Params->ValueOf(u"WhitePoint"), FWhitePoint);
  ReadNumbers(Params->ValueOf(u"BlackPoint"), FBlackPoint);
  ReadNumbers(Params->ValueOf(u"Gamma"), FGamma);
  ReadNumbers(Params->ValueOf(u"Matrix"), FMatrix);
}

std::uint32_t TPDFCalRGBColorSpace::ConvertColor(std::uint32_t c) const
{
  // Each component is brought to the range 0 to 1 and raised to its own gamma before any mixing.
  double a = std::pow((c & 0xFF) / 255.0, FGamma[0]);
  double b = std::pow((c >> 8 & 0xFF) / 255.0, FGamma[1]);
  double d = std::pow((c >> 16 & 0xFF) / 255.0, FGamma[2]);
  const std::array<double, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  double x, y, z;
  // With an identity matrix the file gives no primaries of its own, so the sRGB ones are used, and
  // each sum is scaled to the span from black point to white point.
  if (FMatrix == identity) {
    // A white point equal to the black point leaves no scale: such a space
    // converts as DeviceRGB instead of dividing by zero.
    for (int i = 0; i < 3; ++i)
      if (FWhitePoint[i] == FBlackPoint[i]) return DeviceSpace().ConvertColor(c);
    a = SRGBDecode(a);
    b = SRGBDecode(b);
    d = SRGBDecode(d);
    x = std::clamp((0.4124 * d + 0.3576 * b + 0.1805 * a - FBlackPoint[0]) / (FWhitePoint[0] - FBlackPoint[0]), 0.0, 1.0);
    y = std::clamp((0.2126 * d + 0.7152 * b + 0.0722 * a - FBlackPoint[1]) / (FWhitePoint[1] - FBlackPoint[1]), 0.0, 1.0);
    z = std::clamp((0.0193 * d + 0.1192 * b + 0.9505 * a - FBlackPoint[2]) / (FWhitePoint[2] - FBlackPoint[2]), 0.0, 1.0);
  } else {
    const auto& m = FMatrix;
    x = m[0] * d + m[3] * b + m[6] * a;
    y = m[1] * d + m[4] * b + m[7] * a;
    z = m[2] * d + m[5] * b + m[8] * a;
  }
  double r, g, s;
  // The two sets of factors are the usual XYZ to sRGB matrices for a D65 white, whose Z is about
  // 1.09, and a D50 white, whose Z is about 0.82. Testing Z against 1 tells the two apart.
  if (FWhitePoint[2] >= 1) {
    r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    s = 0.0557 * x - 0.2040 * y + 1.0570 * z;
  } else {
    r = 3.1339 * x - 1.6170 * y - 0.4906 * z;
    g = -0.9785 * x + 1.9160 * y + 0.0333 * z;
    s = 0.0720 * x - 0.2290 * y + 1.4057 * z;
  }
  return 0xFF000000u | EncodedByte(r) | EncodedByte(g) << 8 | EncodedByte(s) << 16;
}

std::uint32_t TPDFCalGrayColorSpace::ConvertColor(std::uint32_t c) const
{
  const double g = std::pow((c & 0xFF) / 255.0, FGamma[0]);
  // The grey runs linearly between the luminance of the black point and that of the white point
  // once gamma has been applied.
  const double y = FBlackPoint[1] + g * (FWhitePoint[1] - FBlackPoint[1]);
  // The bracket is the CIE lightness formula. It goes negative for a very small y, for example -16
  // at 0, which the test on the next line turns into black.
  const double v = std::nearbyint((116 * std::cbrt(y) - 16) * 2.5);
  const std::uint32_t grey = v > 0 ? std::min(255u, static_cast<std::uint32_t>(v)) : 0u;
  return Opaque(grey, grey, grey);
}

// The profile's own tables are not evaluated; its component count picks the device space that
// converts.
std::uint32_t TPDFICCColorSpace::ConvertColor(std::uint32_t c) const { return DeviceSpace().ConvertColor(c); }

// ---------------------------------------------------------------- Indexed

TPDFIndexedColorSpace::TPDFIndexedColorSpace(std::unique_ptr<TPDFColorSpace> Base, const RawByteString& Lookup)
    : FBase(std::move(Base))
{
  const int components = FBase->InComponentCount();
  // Only whole entries count: 10 bytes with three components make 3 entries. The lower bound of 1
  // keeps a base without components from dividing by zero.
  const std::size_t entries = std::min(Lookup.size() / static_cast<std::size_t>(std::max(components, 1)), kPaletteSize);
  // The step through an unsigned byte matters: where char is signed, a byte above 127 would
  // otherwise spread ones into the other components.
  auto byte = [&Lookup](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(Lookup[i])); };
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = i * static_cast<std::size_t>(components);
    // Three-component entries are taken as red, green and blue directly, without asking the base;
    // the other sizes go through its conversion.
    if (components == 3)
      FPalette[i] = Opaque(byte(at), byte(at + 1), byte(at + 2));
    else if (components == 1)
      FPalette[i] = FBase->ConvertColor(0xFF000000u | byte(at) * 0x010101u);
    else if (components == 4)
      FPalette[i] = FBase->ConvertColor(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24);
  }
  // Indexes past the end of the table show entry 0. With 3 entries the fill starts at 3; with none
  // it starts at 1, so entry 0 is only ever the source.
  std::fill(FPalette.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(entries, 1)), FPalette.end(), FPalette[0]);
}

bool TPDFIndexedColorSpace::Convert8to32(const std::uint8_t* SourceData, std::uint8_t* DestData, int SourceWidth,
                                         int SourceHeight, int SourceStride) const
{
  for (int y = 0; y < SourceHeight; ++y) {
    // Widened before multiplying so that a large image does not overflow int. Source rows follow
    // the stride given, while output rows are packed at four bytes per pixel.
    const std::uint8_t* row = SourceData + static_cast<std::ptrdiff_t>(y) * SourceStride;
    std::uint8_t* out = DestData + static_cast<std::ptrdiff_t>(y) * 4 * SourceWidth;
    for (int x = 0; x < SourceWidth; ++x) {
      const std::uint32_t v = FPalette[row[x]];
      // Lowest byte first, so the bytes in memory are blue, green, red, alpha.
      out[4 * x] = static_cast<std::uint8_t>(v);
      out[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      out[4 * x + 3] = static_cast<std::uint8_t>(v >> 24);
    }
  }
  return true;
}

// ---------------------------------------------------------------- tint transforms

TPDFTintColorSpace::TPDFTintColorSpace() = default;
TPDFTintColorSpace::~TPDFTintColorSpace() = default;

// Reads the function once so that each colour needs only evaluation. Sampled (0) and calculator
// (4) functions are streams; exponential and stitching ones are plain dictionaries and are read
// again when used. An object without a dictionary leaves the space as it was.
void TPDFTintColorSpace::SetFunction(TPDFObject* Function)
{
  Function = ResolvePDFObject(Function);
  auto* stream = dynamic_cast<TPDFStreamObject*>(Function);
  TPDFDictionary* dict = stream ? stream->Dictionary.get() : dynamic_cast<TPDFDictionary*>(Function);
  if (!dict) return;
  FFunction = Function;
  FFunctionType = static_cast<int>(dict->IntOf(u"FunctionType", -1));
  if (TPDFArray* range = dict->ArrayOf(u"Range"))
    FRangePairs = std::min(static_cast<std::size_t>(range->Count()) / 2, kMaxOutputs);
  if (TPDFArray* domain = dict->ArrayOf(u"Domain")) FDomainPairs = std::min(domain->Count() / 2, kMaxInputs);
  if (!stream) return;
  const RawByteString& data = stream->GetDecodedBytes();
  if (FFunctionType == 4) {
    try {
      FProcessor = std::make_unique<TPSProcessor>(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      FProcessor->Run();
      // Running the program text does not calculate anything yet: its outer braces leave a single
      // procedure on the stack, and Calculate executes that for each colour.
      FProcedure = FProcessor->Stack.Pop();
      FCalculatorSteps = CalculatorSteps(*FProcedure);
    } catch (const qvx::Exception&) {
      FCalculatorSteps = -1;
    }
    // A program that failed to parse or uses a foreign operator is dropped, and Calculate then
    // returns 0 for every colour.
    if (FCalculatorSteps < 0) FProcedure.reset();
  } else if (FFunctionType == 0) {
    FSamples = data;
    // A Size with too many dimensions is not read; FSize stays empty and Sample returns 0.
    if (TPDFArray* size = dict->ArrayOf(u"Size"); size && size->Count() <= kMaxInputs)
      for (int i = 0; i < size->Count(); ++i) {
        const double value = size->Item(i) ? size->Item(i)->GetNumber() : 1;
        // At least 1, so that Size less one is never negative in Sample, and small enough for its
        // products to fit 64 bits.
        FSize.push_back(static_cast<std::int64_t>(std::clamp(value, 1.0, 2147483647.0)));
      }
  }
}

// The inputs are on the 0 to 255 scale. Only a nonzero result is served from the cache, so a
// colour that came out as 0 is evaluated again on the next call.
std::uint32_t TPDFTintColorSpace::TintToRGB(double c0, double c1, double c2, double c3) const
{
  const std::array<double, 4> inputs{c0, c1, c2, c3};
  if (inputs == FLastInputs && FLastResult != 0) return FLastResult;
  FLastInputs = inputs;
  ++FEvaluations;
  auto* stream = dynamic_cast<TPDFStreamObject*>(FFunction);
  if (stream && FFunctionType == 4)
    FLastResult = Calculate(inputs.data());
  else if (stream && FFunctionType == 0)
    FLastResult = Sample(inputs.data());
  else if (FFunction && !stream)
    FLastResult = FFunctionType == 3 ? Stitch(c0) : Exponential(dynamic_cast<TPDFDictionary*>(FFunction), c0);
  else
    FLastResult = 0;
  return FLastResult;
}

std::uint32_t TPDFTintColorSpace::Calculate(const double* Inputs) const
{
  if (!FProcedure) return 0;
  // Every evaluation is paid from one budget, so an image of many colours
  // cannot run a long program once per pixel without end.
  FCalculatorWork += FCalculatorSteps + 1;
  if (FCalculatorWork > kMaxCalculatorWork) return 0;
  try {
    TPSStack& stack = FProcessor->Stack;
    FProcessor->ClearStack();
    // The procedure expects 0 to 1. One input is pushed even when the function has no Domain.
    for (int i = 0; i < std::max(FDomainPairs, 1); ++i) stack.PushNumber(Inputs[i] / 255);
    FProcessor->ExecuteArray(FProcedure);
    auto next = [&stack] { return ByteOf(stack.Pop()->Number * 255); };
    if (stack.Count() == 1) {
      const std::uint32_t grey = next();
      return Opaque(grey, grey, grey);
    }
    if (stack.Count() == 3) {
      // Results pop in reverse, the last component first. Separate declarators run from left to
      // right; putting the calls into one argument list would leave their order open.
      const std::uint32_t blue = next(), green = next(), red = next();
      return Opaque(red, green, blue);
    }
    const std::uint32_t k = next(), y = next(), m = next(), c = next();
    return CMYKtoRGBColor(c | m << 8 | y << 16 | k << 24);
  } catch (const qvx::Exception&) {
    // A function that fails paints nothing rather than ending the page.
    return 0;
  }
}

// Interpolates linearly between the grid samples around the inputs, in up to kMaxInputs
// dimensions. With Size 5 an input of 102 lies at 4 * 0.4 = 1.6, so the result is 0.4 of sample 1
// plus 0.6 of sample 2.
std::uint32_t TPDFTintColorSpace::Sample(const double* Inputs) const
{
  const std::size_t n = FSize.size();
  if (n == 0 || FRangePairs == 0) return 0;
  // Strides stop growing past the data: an index that far is outside it,
  // however large Size says the grid is, and outside samples count 0.
  const std::uint64_t limit = FSamples.size() + 1;
  std::array<std::uint64_t, kMaxInputs> stride{};
  std::array<std::int64_t, kMaxInputs> base{};
  std::array<double, kMaxInputs> fraction{};
  std::uint64_t running = FRangePairs;
  for (std::size_t i = 0; i < n; ++i) {
    // The first input varies fastest in the data, and the outputs of one grid point lie side by
    // side, so its stride is the number of outputs.
    stride[i] = running;
    running = std::min<std::uint64_t>(running * static_cast<std::uint64_t>(FSize[i]), limit);
    const double x = static_cast<double>(FSize[i] - 1) * std::clamp(Inputs[i], 0.0, 255.0) / 255;
    base[i] = static_cast<std::int64_t>(x);
    fraction[i] = x - static_cast<double>(base[i]);
  }
  std::array<double, 3> outputs{};
  // Each bit of corner chooses the lower or upper neighbour in one dimension, which makes 4
  // corners for two inputs. The weights of all corners add up to 1.
  for (std::uint32_t corner = 0; corner < (1u << n); ++corner) {
    double weight = 1;
    std::uint64_t index = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const bool upper = corner >> i & 1;
      weight *= upper ? fraction[i] : 1 - fraction[i];
      index = std::min<std::uint64_t>(index + static_cast<std::uint64_t>(base[i] + (upper ? 1 : 0)) * stride[i], limit);
    }
    // At the last grid point the fraction is 0 and the upper neighbour lies beyond the grid; its
    // weight is 0, so it is skipped before anything is read.
    if (weight == 0) continue;
    for (std::size_t k = 0; k < std::min<std::size_t>(FRangePairs, 3); ++k)
      if (index + k < FSamples.size()) outputs[k] += weight * static_cast<std::uint8_t>(FSamples[index + k]);
  }
  return Opaque(ByteOf(outputs[0]), ByteOf(outputs[1]), ByteOf(outputs[2]));
}

std::uint32_t TPDFTintColorSpace::Exponential(TPDFDictionary* Function, double Input)
{
  TPDFArray* c1 = Function ? Function->ArrayOf(u"C1") : nullptr;
  if (!c1) return 0;
  // C1 holds the colour at full tint on a 0 to 1 scale and Input runs to 255, so the product is
  // already a byte value: 0.5 at an input of 204 gives 102.
  auto value = [&](int i) { return ByteOf((c1->Item(i) ? c1->Item(i)->GetNumber() : 0) * Input); };
  // The number of C1 values tells the kind of colour, four for CMYK and three for RGB; other
  // counts give 0.
  if (c1->Count() == 4) return CMYKtoRGBColor(value(0) | value(1) << 8 | value(2) << 16 | value(3) << 24);
  if (c1->Count() == 3) return Opaque(value(0), value(1), value(2));
  return 0;
}

// Picks the sub-function whose interval holds the input and evaluates it there. With Domain 0 1,
// Bounds 0.5 and Encode 0 1 0 1, an input of 204 is x 0.8, falls in the second interval at 0.6 of
// its length and is passed on as 153.
std::uint32_t TPDFTintColorSpace::Stitch(double Input) const
{
  auto* dict = dynamic_cast<TPDFDictionary*>(FFunction);
  TPDFArray* functions = dict ? dict->ArrayOf(u"Functions") : nullptr;
  if (!functions || functions->Count() == 0) return 0;
  auto number = [](TPDFArray* Array, int i, double Default) {
    TPDFObject* item = Array && i < Array->Count() ? Array->Item(i) : nullptr;
    return item ? item->GetNumber() : Default;
  };
  TPDFArray* domain = dict->ArrayOf(u"Domain");
  TPDFArray* bounds = dict->ArrayOf(u"Bounds");
  TPDFArray* encode = dict->ArrayOf(u"Encode");
  const double low = number(domain, 0, 0), high = number(domain, 1, 1);
  // The limits are sorted first because std::clamp needs the lower one first, and a Domain may run
  // backwards.
  const double x = std::clamp(low + (high - low) * Input / 255, std::min(low, high), std::max(low, high));
  const int count = functions->Count();
  // A value equal to a bound belongs to the interval after it; the last interval also takes the
  // upper end of the domain.
  int k = 0;
  while (k < count - 1 && x >= number(bounds, k, high)) ++k;
  const double from = k == 0 ? low : number(bounds, k - 1, low);
  const double to = k == count - 1 ? high : number(bounds, k, high);
  const double e0 = number(encode, 2 * k, 0), e1 = number(encode, 2 * k + 1, 1);
  // An interval of no length uses the start of its encoding instead of dividing by zero.
  const double t = to == from ? e0 : e0 + (x - from) / (to - from) * (e1 - e0);
  auto* sub = dynamic_cast<TPDFDictionary*>(functions->Item(k));
  return sub && sub->IntOf(u"FunctionType", -1) == 2 ? Exponential(sub, std::clamp(t, 0.0, 1.0) * 255) : 0;
}

std::uint32_t TPDFSeparationColorSpace::ConvertColor(std::uint32_t c) const
{
  // Keyed on the packed bytes, so a repeated pixel is answered before TintToRGB has to unpack and
  // compare its four inputs.
  if (c == FLastInput && FLastConverted != 0) return FLastConverted;
  FLastInput = c;
  FLastConverted = HasFunction() ? TintToRGB(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF, c >> 24) : c;
  return FLastConverted;
}

// Notes for each colorant which CMYK byte it belongs to, for use when there is no tint function.
// Case does not matter, and any name other than the three tested, cyan included, goes to the
// lowest byte.
TPDFDeviceNColorSpace::TPDFDeviceNColorSpace(TPDFArray* Names)
{
  const int count = Names ? std::min<int>(Names->Count(), static_cast<int>(kMaxOutputs)) : 0;
  for (int i = 0; i < count; ++i) {
    const String name = Names->Item(i) ? qvx::AsciiLower(Names->Item(i)->GetText()) : String();
    FShifts.push_back(name == u"magenta" ? 8 : name == u"yellow" ? 16 : name == u"black" ? 24 : 0);
  }
}

std::uint32_t TPDFDeviceNColorSpace::ConvertColor(std::uint32_t c) const
{
  if (HasFunction()) return TintToRGB(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF, c >> 24);
  std::uint32_t cmyk = 0;
  // Moves each component to its ink's byte: for Black and Magenta, the values 0x40 and 0x80 become
  // 0x40008000. A packed colour holds four components, so later colorants are left out.
  for (std::size_t i = 0; i < std::min<std::size_t>(FShifts.size(), 4); ++i) cmyk |= (c >> (8 * i) & 0xFF) << FShifts[i];
  return CMYKtoRGBColor(cmyk);
}

std::uint32_t TPDFDeviceNColorSpace::ColorFromFloats(double c0, double c1, double c2, double c3) const
{
  // Hands the values on unrounded; going through ConvertColor would cut them to whole bytes before
  // the function sees them.
  if (HasFunction()) return TintToRGB(c0, c1, c2, c3);
  return ConvertColor(ByteOf(c0) | ByteOf(c1) << 8 | ByteOf(c2) << 16 | ByteOf(c3) << 24);
}

std::unique_ptr<TPDFColorSpace> CreatePDFColorSpace(TPDFObject* Space, TPDFSpaceKind Kind)
{
  // Nesting is counted from here, so each space a caller asks for gets the full depth.
  return CreateSpace(Space, Kind, 0);
}

}  // namespace html
