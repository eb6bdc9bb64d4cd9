#include "pdf/pdfImages.h"

#include "pdf/pdfDoc.h"
#include "pdf/pdfJPEG.h"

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

std::optional<std::pair<int, int>> JPEGSize(const TBytes& jpeg)
{
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    if (jpeg[pos] != 0xFF) return std::nullopt;
    const std::uint8_t marker = jpeg[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    const std::size_t length = jpeg[pos + 2] << 8 | jpeg[pos + 3];
    // Start-of-frame markers C0 to CF, except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (pos + 9 > jpeg.size() || length < 7) return std::nullopt;
      const int height = jpeg[pos + 5] << 8 | jpeg[pos + 6];
      const int width = jpeg[pos + 7] << 8 | jpeg[pos + 8];
      if (width == 0 || height == 0) return std::nullopt;
      return std::make_pair(width, height);
    }
    if (length < 2) return std::nullopt;
    pos += 2 + length;
  }
  return std::nullopt;
}

TPdfImage* TPdfImage::FromJPEG(TPdfDocument& doc, const TBytes& jpeg)
{
  if (doc.ForceJPEGCompression) return AddJPEG(doc, DecodeJPEG(jpeg));
  const auto size = JPEGSize(jpeg);
  if (!size) throw EPdfImageError(u"TPdfImage");
  return AddDCT(doc, size->first, size->second, jpeg);
}

TPdfImage* TPdfImage::AddJPEG(TPdfDocument& doc, const TRGBImage& picture)
{
  return AddDCT(doc, picture.Width, picture.Height, EncodeJPEG(picture, doc.ForceJPEGCompression));
}

TPdfImage* TPdfImage::AddDCT(TPdfDocument& doc, int width, int height, const TBytes& jpeg)
{
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), cmNone, width, height);
  image->Attributes().AddName("ColorSpace", "DeviceRGB");
  image->Filter = "DCTDecode";
  image->Writer().AddBytes(jpeg.data(), jpeg.size());
  return doc.Xref().Add(std::move(image));
}

TPdfImage* TPdfImage::FromRGB(TPdfDocument& doc, int width, int height, const TBytes& rgb,
                              std::optional<std::uint32_t> colorKey)
{
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    throw EPdfImageError(u"TPdfImage");
  if (doc.ForceJPEGCompression && !colorKey) return AddJPEG(doc, {width, height, rgb});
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
