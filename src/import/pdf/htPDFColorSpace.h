#pragma once
// Colour spaces of PDF content: each turns a packed sample (component i in
// byte i) into one ARGB colour. No ICC profile is read: ICC-based spaces act
// as the device space of their component count.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "html/fonts/htBitmapData.h"
#include "import/pdf/htPDFObjects.h"

namespace html {

class TPSProcessor;
struct TPSStackItem;

// The device family a colour-space operator names, as the graphics state
// keeps it: 0 a space of the resources (or none), then the device spaces and
// Pattern.
enum TPDFSpaceKind : std::uint8_t { skNamed = 0, skDeviceRGB = 1, skDeviceGray = 2, skDeviceCMYK = 3, skPattern = 4 };

class TPDFColorSpace : public THtColorSpace {
public:
  // Four values already scaled to 0..255, rounded into bytes 0 to 3, then converted.
  virtual std::uint32_t ColorFromFloats(double c0, double c1, double c2, double c3) const;
  // The colour of a colour operator's operands: the last InComponentCount of
  // them, each 0..1 scaled to a byte (an index as it is), packed as image
  // samples are (one, two or three components opaque), then converted; more
  // than four components give Fallback. None when there are too few.
  std::optional<std::uint32_t> ColorFromArray(std::span<const double> Operands, std::uint32_t Fallback) const;
  // Whether the one operand is a palette index rather than a level in 0..1.
  virtual bool OperandIsIndex() const { return false; }
  // The device space of the same component count (1 gray, 4 CMYK, else RGB),
  // made on first use.
  const TPDFColorSpace& DeviceSpace() const;

private:
  mutable std::unique_ptr<TPDFColorSpace> FDeviceSpace;
};

class TPDFDeviceGrayColorSpace : public TPDFColorSpace {
public:
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  int InComponentCount() const override { return 1; }
  int OutComponentCount() const override { return 1; }
};

class TPDFDeviceRGBColorSpace : public TPDFColorSpace {
public:
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  std::uint32_t ColorFromFloats(double c0, double c1, double c2, double c3) const override;
};

class TPDFDeviceCMYKColorSpace : public TPDFColorSpace {
public:
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  int InComponentCount() const override { return 4; }
  int OutComponentCount() const override { return 4; }
  bool IsIdentity() const override { return false; }

private:
  // Repeated colours (image rows, one fill after another) convert once.
  mutable std::uint32_t FLastInput = 0;
  mutable std::uint32_t FLastResult = 0;
};

// CalRGB through XYZ to sRGB; its white and black points, gammas and matrix.
class TPDFCalRGBColorSpace : public TPDFColorSpace {
public:
  explicit TPDFCalRGBColorSpace(TPDFDictionary* Params);
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  bool IsIdentity() const override { return false; }

protected:
  std::array<double, 4> FWhitePoint{};
  std::array<double, 4> FBlackPoint{};
  std::array<double, 4> FGamma{1, 1, 1, 1};
  std::array<double, 9> FMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class TPDFCalGrayColorSpace : public TPDFCalRGBColorSpace {
public:
  using TPDFCalRGBColorSpace::TPDFCalRGBColorSpace;
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  int InComponentCount() const override { return 1; }
  int OutComponentCount() const override { return 1; }
};

class TPDFICCColorSpace : public TPDFColorSpace {
public:
  explicit TPDFICCColorSpace(int N) : FN(N) {}
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  int InComponentCount() const override { return FN; }
  int OutComponentCount() const override { return FN; }
  bool IsIdentity() const override { return DeviceSpace().IsIdentity(); }

private:
  int FN;
};

// [/Indexed base hival lookup]: the lookup expanded once to ARGB entries.
class TPDFIndexedColorSpace : public TPDFColorSpace {
public:
  TPDFIndexedColorSpace(std::unique_ptr<TPDFColorSpace> Base, const RawByteString& Lookup);
  std::uint32_t ConvertColor(std::uint32_t c) const override { return FPalette[c & 0xFF]; }
  bool OperandIsIndex() const override { return true; }
  int InComponentCount() const override { return 1; }
  int OutComponentCount() const override { return FBase->InComponentCount(); }
  bool IsIdentity() const override { return false; }
  bool Convert8to32(const std::uint8_t* SourceData, std::uint8_t* DestData, int SourceWidth, int SourceHeight,
                    int SourceStride) const override;
  // Samples reach 255 at most, so the palette keeps 256 entries whatever the
  // lookup's length or hival say.
  static constexpr std::size_t kPaletteSize = 256;

private:
  std::unique_ptr<TPDFColorSpace> FBase;
  std::array<std::uint32_t, kPaletteSize> FPalette{};
};

// The pattern itself is painted by the pattern fill.
class TPDFPatternColorSpace : public TPDFColorSpace {
public:
  std::uint32_t ConvertColor(std::uint32_t) const override { return 0; }
  int InComponentCount() const override { return 1; }
  bool IsIdentity() const override { return false; }
};

// The tint transform of Separation and DeviceN: calculator, sampled and
// exponential functions, with a one-entry cache.
class TPDFTintColorSpace : public TPDFColorSpace {
public:
  TPDFTintColorSpace();
  ~TPDFTintColorSpace() override;
  bool IsIdentity() const override { return false; }
  void SetFunction(TPDFObject* Function);
  bool HasFunction() const { return FFunction != nullptr; }
  // Four inputs in 0..255 to an opaque colour; 0 when the function gives none.
  std::uint32_t TintToRGB(double c0, double c1, double c2, double c3) const;
  // How often the function ran (cached colours do not run it).
  std::int64_t Evaluations() const { return FEvaluations; }

  // A sampled function's outputs and dimensions, and a calculator's inputs,
  // as far as they are read.
  static constexpr int kMaxInputs = 4;
  static constexpr std::size_t kMaxOutputs = 32;
  // Calculator elements all evaluations of one space may run together.
  static constexpr std::int64_t kMaxCalculatorWork = std::int64_t{1} << 24;

protected:
  std::uint32_t Calculate(const double* Inputs) const;
  std::uint32_t Sample(const double* Inputs) const;
  static std::uint32_t Exponential(TPDFDictionary* Function, double Input);
  // Type 3: the exponential function of the input's subdomain, its input
  // mapped through Encode.
  std::uint32_t Stitch(double Input) const;

  TPDFObject* FFunction = nullptr;
  int FFunctionType = -1;
  RawByteString FSamples;
  std::vector<std::int64_t> FSize;
  std::unique_ptr<TPSProcessor> FProcessor;
  std::shared_ptr<TPSStackItem> FProcedure;
  std::int64_t FCalculatorSteps = 0;
  mutable std::int64_t FCalculatorWork = 0;
  std::size_t FRangePairs = 0;
  int FDomainPairs = 0;
  mutable std::array<double, 4> FLastInputs{};
  mutable std::uint32_t FLastResult = 0;
  mutable std::int64_t FEvaluations = 0;
};

class TPDFSeparationColorSpace : public TPDFTintColorSpace {
public:
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  int InComponentCount() const override { return 1; }
  int OutComponentCount() const override { return 1; }

private:
  mutable std::uint32_t FLastInput = 0xFFFFFF;
  mutable std::uint32_t FLastConverted = 0;
};

class TPDFDeviceNColorSpace : public TPDFTintColorSpace {
public:
  explicit TPDFDeviceNColorSpace(TPDFArray* Names);
  std::uint32_t ConvertColor(std::uint32_t c) const override;
  std::uint32_t ColorFromFloats(double c0, double c1, double c2, double c3) const override;
  int InComponentCount() const override { return static_cast<int>(FShifts.size()); }

private:
  // Where each colourant lands in a CMYK value (cyan 0 … black 24, others 0).
  std::vector<int> FShifts;
};

// The space a PDF object names (a name, or an array whose first element names
// the family); Kind answers for a device kind without an object. Unknown
// families, Lab among them, give DeviceRGB.
std::unique_ptr<TPDFColorSpace> CreatePDFColorSpace(TPDFObject* Space, TPDFSpaceKind Kind);

}  // namespace html
