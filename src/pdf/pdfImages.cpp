#include "pdf/pdfImages.h"

#include <algorithm>
#include <string_view>

#include "html/fonts/htBitmapData.h"
#include "html/image/htImageCodec.h"
#include "html/image/htJPEG.h"
#include "pdf/pdfDoc.h"

namespace pdf {

TPdfImage::TPdfImage(TPdfObjectMgr* mgr, TPdfCompressionMethod compression, int width, int height)
    : TPdfXObject(mgr, compression), FWidth(width), FHeight(height)
{
  Attributes().AddName("Type", "XObject");
  Attributes().AddName("Subtype", "Image");
  Attributes().AddNumber("Width", width);
  Attributes().AddNumber("Height", height);
  Attributes().AddNumber("BitsPerComponent", 8);
}

std::optional<TJPEGHeader> ReadJPEGHeader(const TBytes& jpeg)
{
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  std::optional<TJPEGHeader> header;
  bool adobe = false;
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    if (jpeg[pos] != 0xFF) return std::nullopt;
    const std::uint8_t marker = jpeg[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the first scan, or the end
    const std::size_t length = jpeg[pos + 2] << 8 | jpeg[pos + 3];
    if (length < 2) return std::nullopt;
    const std::size_t data = pos + 4, end = std::min(jpeg.size(), pos + 2 + length);
    // Start-of-frame markers C0 to CF, except DHT (C4), JPG (C8) and DAC (CC).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !header) {
      if (data + 6 > end) return std::nullopt;
      TJPEGHeader h;
      h.Height = jpeg[data + 1] << 8 | jpeg[data + 2];
      h.Width = jpeg[data + 3] << 8 | jpeg[data + 4];
      h.Components = jpeg[data + 5];
      if (h.Width == 0 || h.Height == 0 || (h.Components != 1 && h.Components != 3 && h.Components != 4))
        return std::nullopt;
      header = h;
    }
    // APP14 with "Adobe" and its twelve bytes of data.
    if (marker == 0xEE && length >= 14 && data + 5 <= end &&
        std::equal(jpeg.begin() + data, jpeg.begin() + data + 5, std::string_view("Adobe").begin()))
      adobe = true;
    pos += 2 + length;
  }
  if (header) header->Adobe = adobe;
  return header;
}

TPdfImage* TPdfImage::FromJPEG(TPdfDocument& doc, const TBytes& jpeg)
{
  const auto header = ReadJPEGHeader(jpeg);
  if (!header) throw EPdfImageError(u"TPdfImage");
  if (!html::FitsPixelCap(header->Width, header->Height))
    throw EPdfImageError(u"TPdfImage: the JPEG picture is too large");
  // A CMYK picture keeps its own data rather than be converted without its
  // colour profile.
  if (doc.ForceJPEGCompression && header->Components != 4) {
    html::THtBitmapData picture;
    if (!html::ReadJPEG(jpeg, picture)) throw EPdfImageError(u"TPdfImage: damaged JPEG data");
    return AddJPEG(doc, picture);
  }
  return AddDCT(doc, *header, jpeg);
}

TPdfImage* TPdfImage::AddJPEG(TPdfDocument& doc, const html::THtBitmapData& picture)
{
  TBytes jpeg;
  if (!html::WriteJPEG(picture, doc.ForceJPEGCompression, jpeg))
    throw EPdfImageError(u"TPdfImage: JPEG encoding failed");
  return AddDCT(doc, {picture.Width(), picture.Height(), picture.PixelBits() == 8 ? 1 : 3, false}, jpeg);
}

TPdfImage* TPdfImage::AddDCT(TPdfDocument& doc, const TJPEGHeader& header, const TBytes& jpeg)
{
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), cmNone, header.Width, header.Height);
  image->Attributes().AddName("ColorSpace", header.Components == 1   ? "DeviceGray"
                                            : header.Components == 4 ? "DeviceCMYK"
                                                                     : "DeviceRGB");
  if (header.Components == 4 && header.Adobe)
    image->Attributes().AddItem("Decode", TPdfArray::OfIntegers({1, 0, 1, 0, 1, 0, 1, 0}));
  image->Filter = "DCTDecode";
  image->Writer().AddBytes(jpeg.data(), jpeg.size());
  return doc.Xref().Add(std::move(image));
}

TPdfImage* TPdfImage::FromRGB(TPdfDocument& doc, int width, int height, const TBytes& rgb,
                              std::optional<std::uint32_t> colorKey)
{
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    throw EPdfImageError(u"TPdfImage");
  if (doc.ForceJPEGCompression && !colorKey) {
    html::THtBitmapData picture;
    picture.SetData(rgb, width, height, 24);
    picture.BGRtoRGB();  // the bitmap's order is blue, green, red
    return AddJPEG(doc, picture);
  }
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), doc.CompressionMethod, width, height);
  image->Attributes().AddName("ColorSpace", "DeviceRGB");
  if (colorKey) {
    const double r = *colorKey & 0xFF, g = *colorKey >> 8 & 0xFF, b = *colorKey >> 16 & 0xFF;
    image->Attributes().AddItem("Mask", TPdfArray::OfReals({r, r, g, g, b, b}));
  }
  image->Writer().AddBytes(rgb.data(), rgb.size());
  return doc.Xref().Add(std::move(image));
}

TPdfImage* TPdfImage::FromIndexed(TPdfDocument& doc, int width, int height, const TBytes& indices,
                                  const TBytes& palette)
{
  if (palette.size() != 768) throw EPdfImageError(u"TPdfImage");
  if (width <= 0 || height <= 0 || indices.size() != static_cast<std::size_t>(width) * height)
    throw EPdfImageError(u"TPdfImage");
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), doc.CompressionMethod, width, height);
  TPdfWrite lookup;
  lookup.Add('<');
  for (std::uint8_t component : palette) lookup.AddHex(&component, 1).Add(' ');
  lookup.Add('>');
  auto space = std::make_unique<TPdfArray>();
  space->AddItem(std::make_unique<TPdfName>("Indexed"));
  space->AddItem(std::make_unique<TPdfName>("DeviceRGB"));
  space->AddItem(std::make_unique<TPdfNumber>(255));
  space->AddItem(std::make_unique<TPdfRawText>(lookup.ToPDFString()));
  image->Attributes().AddItem("ColorSpace", std::move(space));
  image->Writer().AddBytes(indices.data(), indices.size());
  return doc.Xref().Add(std::move(image));
}

}  // namespace pdf
