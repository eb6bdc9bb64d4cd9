#include "import/pdf/htPDFColorSpace.h"

#include <cmath>

namespace html {

namespace {

std::uint32_t ByteOf(double Value)
{
  const double rounded = std::nearbyint(Value);
  if (!(rounded > 0)) return 0;
  return rounded >= 255 ? 255u : static_cast<std::uint32_t>(rounded);
}

TPDFSpaceKind KindOfName(StringView Name)
{
  if (Name == u"DeviceGray" || Name == u"G") return skDeviceGray;
  if (Name == u"DeviceCMYK" || Name == u"CMYK") return skDeviceCMYK;
  if (Name == u"Pattern") return skPattern;
  return skDeviceRGB;
}

}  // namespace

std::uint32_t TPDFColorSpace::ColorFromFloats(double c0, double c1, double c2, double c3) const
{
  return ConvertColor(ByteOf(c0) | ByteOf(c1) << 8 | ByteOf(c2) << 16 | ByteOf(c3) << 24);
}

std::uint32_t TPDFDeviceGrayColorSpace::ConvertColor(std::uint32_t c) const
{
  return 0xFF000000u + (c & 0xFF) * 0x010101u;
}

std::uint32_t TPDFDeviceRGBColorSpace::ConvertColor(std::uint32_t c) const
{
  return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

std::uint32_t TPDFDeviceRGBColorSpace::ColorFromFloats(double c0, double c1, double c2, double c3) const
{
  const std::uint32_t alpha = c3 == 0 ? 255u : ByteOf(c3);
  return ConvertColor(ByteOf(c0) | ByteOf(c1) << 8 | ByteOf(c2) << 16 | alpha << 24);
}

std::uint32_t TPDFDeviceCMYKColorSpace::ConvertColor(std::uint32_t c) const
{
  if (c == FLastInput && FLastResult != 0) return FLastResult;
  FLastInput = c;
  FLastResult = CMYKtoRGBColor(c);
  return FLastResult;
}

std::unique_ptr<TPDFColorSpace> CreatePDFColorSpace(TPDFObject* Space, TPDFSpaceKind Kind)
{
  Space = ResolvePDFObject(Space);
  if (auto* array = dynamic_cast<TPDFArray*>(Space)) Space = array->Count() > 0 ? array->Item(0) : nullptr;
  if (auto* name = dynamic_cast<TPDFNameObject*>(Space)) Kind = KindOfName(name->Text);
  switch (Kind) {
    case skDeviceGray:
      return std::make_unique<TPDFDeviceGrayColorSpace>();
    case skDeviceCMYK:
      return std::make_unique<TPDFDeviceCMYKColorSpace>();
    default:
      return std::make_unique<TPDFDeviceRGBColorSpace>();
  }
}

}  // namespace html
