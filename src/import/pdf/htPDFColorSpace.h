#pragma once
// Colour spaces of PDF content: each turns a packed sample (component i in
// byte i) into one ARGB colour. Device gray, RGB and CMYK are read here;
// every other family converts as DeviceRGB until it is read itself.
#include <cstdint>
#include <memory>

#include "html/fonts/htBitmapData.h"
#include "import/pdf/htPDFObjects.h"

namespace html {

// The device family a colour-space operator names, as the graphics state
// keeps it: 0 a space of the resources (or none), then the device spaces and
// Pattern.
enum TPDFSpaceKind : std::uint8_t { skNamed = 0, skDeviceRGB = 1, skDeviceGray = 2, skDeviceCMYK = 3, skPattern = 4 };

class TPDFColorSpace : public THtColorSpace {
public:
  // Four values already scaled to 0..255, rounded into bytes 0 to 3, then converted.
  virtual std::uint32_t ColorFromFloats(double c0, double c1, double c2, double c3) const;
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

// The space a PDF object names (a name, or an array whose first element names
// the family); Kind answers for a device kind without an object. Families not
// read here give DeviceRGB.
std::unique_ptr<TPDFColorSpace> CreatePDFColorSpace(TPDFObject* Space, TPDFSpaceKind Kind);

}  // namespace html
