/*
 * Turns encoded pictures or raw pixels into PDF image streams. Encoded bytes are sorted by their
 * detected type: JPEG data goes on with its header read but its pixels left alone unless the
 * document forces recompression, while the other formats are decoded to a bitmap and split into
 * colour samples and, where needed, a separate alpha image. The public builders check sizes and
 * throw on bad input; the private Add helpers rely on those checks. Each path ends by moving the
 * finished image into the document's cross-reference list, so callers get a plain pointer they
 * must not delete.
 */
#include "pdf/pdfImages.h"

#include "html/canvas/htDrawObjects.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htBMP.h"
#include "html/image/htGIF.h"
#include "html/image/htImageCodec.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"
#include "imaging/ieLimits.h"
#include "pdf/pdfDoc.h"

namespace pdf {

// Sets only what all kinds of image share. The colour space is left to the builder, which must add
// it before the image is complete.
TPdfImage::TPdfImage(TPdfObjectMgr* mgr, TPdfCompressionMethod compression, int width, int height)
    : TPdfXObject(mgr, compression), FWidth(width), FHeight(height)
{
  Attributes().AddName("Type", "XObject");
  Attributes().AddName("Subtype", "Image");
  Attributes().AddNumber("Width", width);
  Attributes().AddNumber("Height", height);
  // Also right for palette images, whose samples are one-byte indices.
  Attributes().AddNumber("BitsPerComponent", 8);
}

std::optional<TJPEGHeader> ReadJPEGHeader(const TBytes& jpeg)
{
  const std::optional<TJPEGHeader> header = html::ReadJpegFrame(jpeg);
  // AddDCT labels whatever is not 1 or 4 components as DeviceRGB, so a two-component frame has to
  // be stopped here.
  if (!header || (header->Components != 1 && header->Components != 3 && header->Components != 4))
    return std::nullopt;
  return header;
}

TPdfImage* TPdfImage::FromJPEG(TPdfDocument& doc, const TBytes& jpeg)
{
  const auto header = ReadJPEGHeader(jpeg);
  if (!header) throw EPdfImageError(u"TPdfImage");
  if (!imaging::FitsDataLimit(header->Width, header->Height, jpeg.size()))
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
  // The component count is 1 or 3, never 4, so AddDCT adds no Decode array to a picture encoded
  // here.
  return AddDCT(doc, {picture.Width(), picture.Height(), picture.PixelBits() == 8 ? 1 : 3, false}, jpeg);
}

TPdfImage* TPdfImage::AddDCT(TPdfDocument& doc, const TJPEGHeader& header, const TBytes& jpeg)
{
  // The data is already compressed by JPEG, so the stream gets cmNone whatever the document's own
  // method is.
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), cmNone, header.Width, header.Height);
  image->Attributes().AddName("ColorSpace", header.Components == 1   ? "DeviceGray"
                                            : header.Components == 4 ? "DeviceCMYK"
                                                                     : "DeviceRGB");
  // Adobe CMYK files hold their inks inverted. The pairs 1 0 turn each channel round: sample 255
  // reads as 0 (no ink) and sample 0 as 1 (full ink).
  if (header.Components == 4 && header.Adobe)
    image->Attributes().AddItem("Decode", TPdfArray::OfIntegers({1, 0, 1, 0, 1, 0, 1, 0}));
  image->Filter = "DCTDecode";
  image->Writer().AddBytes(jpeg.data(), jpeg.size());
  return doc.Xref().Add(std::move(image));
}

TPdfImage* TPdfImage::FromRGB(TPdfDocument& doc, int width, int height, const TBytes& rgb,
                              std::optional<std::uint32_t> colorKey)
{
  // The cast makes the product size_t: 30000 x 30000 x 3 is 2.7 billion, too much for a 32-bit
  // int. The sign tests come first, as a negative width would turn into a huge number.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    throw EPdfImageError(u"TPdfImage");
  // JPEG changes sample values slightly, and a mask that matches one exact colour would then miss
  // pixels, so a colour key keeps the samples lossless.
  if (doc.ForceJPEGCompression && !colorKey) {
    html::THtBitmapData picture;
    picture.SetData(rgb, width, height, 24);
    picture.BGRtoRGB();  // the bitmap's order is blue, green, red
    return AddJPEG(doc, picture);
  }
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), doc.CompressionMethod, width, height);
  image->Attributes().AddName("ColorSpace", "DeviceRGB");
  if (colorKey) {
    // Mask takes a lowest and highest value per component, here the same twice. Key 0x00FF8000
    // gives red 0, green 128, blue 255, so the array is 0 0 128 128 255 255.
    const double r = *colorKey & 0xFF, g = *colorKey >> 8 & 0xFF, b = *colorKey >> 16 & 0xFF;
    image->Attributes().AddItem("Mask", TPdfArray::OfReals({r, r, g, g, b, b}));
  }
  image->Writer().AddBytes(rgb.data(), rgb.size());
  return doc.Xref().Add(std::move(image));
}

// Ignores ForceJPEGCompression: an index altered by lossy coding would point to an unrelated
// palette entry.
TPdfImage* TPdfImage::FromIndexed(TPdfDocument& doc, int width, int height, const TBytes& indices,
                                  const TBytes& palette)
{
  if (palette.size() != 768) throw EPdfImageError(u"TPdfImage");
  if (width <= 0 || height <= 0 || indices.size() != static_cast<std::size_t>(width) * height)
    throw EPdfImageError(u"TPdfImage");
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), doc.CompressionMethod, width, height);
  TPdfWrite lookup;
  lookup.Add('<');
  // Writes the palette as a PDF hex string; readers skip the spaces between its bytes.
  for (std::uint8_t component : palette) lookup.AddHex(&component, 1).Add(' ');
  lookup.Add('>');
  auto space = std::make_unique<TPdfArray>();
  space->AddItem(std::make_unique<TPdfName>("Indexed"));
  space->AddItem(std::make_unique<TPdfName>("DeviceRGB"));
  // The highest index, not the number of entries.
  space->AddItem(std::make_unique<TPdfNumber>(255));
  space->AddItem(std::make_unique<TPdfRawText>(lookup.ToPDFString()));
  image->Attributes().AddItem("ColorSpace", std::move(space));
  image->Writer().AddBytes(indices.data(), indices.size());
  return doc.Xref().Add(std::move(image));
}

// Serves grey pictures and alpha masks alike, with no size check and no JPEG, so alpha values stay
// exact. The caller must pass width x height bytes.
TPdfImage* TPdfImage::AddGray(TPdfDocument& doc, int width, int height, const TBytes& gray)
{
  auto image = std::make_unique<TPdfImage>(&doc.Xref(), doc.CompressionMethod, width, height);
  image->Attributes().AddName("ColorSpace", "DeviceGray");
  image->Writer().AddBytes(gray.data(), gray.size());
  return doc.Xref().Add(std::move(image));
}

TPdfImage* TPdfImage::FromBitmap(TPdfDocument& doc, const html::THtBitmapData& picture)
{
  const int width = picture.Width(), height = picture.Height();
  const int bytesPerPixel = picture.PixelBytes();
  if (width <= 0 || height <= 0 || !imaging::FitsDecodeLimit(width, height) ||
      (picture.PixelBits() != 8 && picture.PixelBits() != 24 && picture.PixelBits() != 32))
    throw EPdfImageError(u"TPdfImage: unsupported bitmap");
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (bytesPerPixel == 1) {
    TBytes gray;
    gray.reserve(pixels);
    // Copies just width bytes of each row, so padding at a row's end cannot shift the samples.
    for (int y = 0; y < height; ++y) gray.insert(gray.end(), picture.GetScanLine(y), picture.GetScanLine(y) + width);
    return AddGray(doc, width, height, gray);
  }
  const bool overWhite = doc.PDFA() == pdfa1A || doc.PDFA() == pdfa1B;
  TBytes rgb(pixels * 3), alpha;
  bool translucent = false;
  if (bytesPerPixel == 4) alpha.resize(pixels);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = picture.GetScanLine(y);
    for (int x = 0; x < width; ++x, ++at, row += bytesPerPixel) {
      const int a = bytesPerPixel == 4 ? row[3] : 255;
      for (int c = 0; c < 3; ++c) {
        const int value = row[2 - c];
        // The 127 rounds to the nearest value. With value 100 and alpha 128: (12800 + 32385 + 127)
        // / 255 = 177. Alpha 255 gives the value back unchanged, so 24-bit pixels pass through
        // intact.
        rgb[at * 3 + c] = static_cast<std::uint8_t>(overWhite ? (value * a + 255 * (255 - a) + 127) / 255 : value);
      }
      if (bytesPerPixel == 4) {
        alpha[at] = static_cast<std::uint8_t>(a);
        translucent = translucent || a != 255;
      }
    }
  }
  TPdfImage* image = FromRGB(doc, width, height, rgb);
  // Over white the alpha is already worked into the colours, and a mask would apply it twice.
  if (translucent && !overWhite) {
    // Soft masks came with PDF 1.4.
    if (doc.FileFormat == pdf13) doc.FileFormat = pdf14;
    image->Attributes().AddItem("SMask", AddGray(doc, width, height, alpha));
  }
  return image;
}

TPdfImage* TPdfImage::FromPicture(TPdfDocument& doc, const TBytes& bytes)
{
  html::THtBitmapData picture;
  switch (html::THtImage::SniffImageType(bytes)) {
    case html::itJPEG: {
      const auto header = ReadJPEGHeader(bytes);
      // Makes the header and size tests on which FromJPEG throws, so a picture failing them gives
      // null instead of an exception.
      return header && imaging::FitsDataLimit(header->Width, header->Height, bytes.size()) ? FromJPEG(doc, bytes) : nullptr;
    }
    case html::itPNG: return html::ReadPNG(bytes, picture) ? FromBitmap(doc, picture) : nullptr;
    case html::itGIF: return html::ReadGIF(bytes, picture) ? FromBitmap(doc, picture) : nullptr;
    case html::itBMP: return html::ReadBMP(bytes, picture) ? FromBitmap(doc, picture) : nullptr;
    default: return nullptr;
  }
}

}  // namespace pdf
