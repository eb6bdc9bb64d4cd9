#pragma once
// Images of PDF pages: the image dictionary's model (size, bits, colour space,
// filters, Decode arrays, colour keys, stencil and soft masks) over the
// engine's decoders, turned into the JPEG or PNG bytes an SVG image shows.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "html/fonts/htBitmapData.h"
#include "import/pdf/htPDFColorSpace.h"
#include "import/pdf/htPDFObjects.h"

namespace html {

class TPDFOutput;
struct TPDFState;

enum class TPDFImageSource : std::uint8_t { Samples = 0, JPEG = 1, CCITT = 3, JBIG2 = 4, JPEG2000 = 5 };

class TPDFImage {
public:
  // Reads the stream's image dictionary; Resources resolve a named colour space.
  TPDFImage(TPDFStreamObject& Stream, TPDFDictionary* Resources);

  // Decodes the pixels into the bitmap and converts their colours; false
  // when nothing could be decoded (an unknown filter, a size over the pixel
  // cap, a depth PDF does not have, damaged data).
  bool Decode();
  // Applies "Mask" or "SMask" to the decoded bitmap; true when one applied.
  bool ApplyMask();
  // Makes the bytes shown (Data): the stream's JPEG as it is when nothing
  // needs changing, else the decoded picture: JPEG for a JPEG or JPEG 2000
  // source without mask or palette, PNG for every other. An image mask is
  // painted in Color. Runs once; failures leave Data empty.
  void Prepare(std::uint32_t Color);
  bool HasMask() const;
  bool Prepared() const { return FPrepared; }
  const TBytes& Data() const { return FData; }
  THtBitmapData& Bitmap() { return FBitmap; }
  TPDFColorSpace& ColorSpace() { return *FColorSpace; }

  // Adds the image's element to the page: Address is what xlink:href names.
  void WriteImage(TPDFOutput& Output, const TPDFState& State, bool InPattern, StringView Address) const;

  int Width = 0;
  int Height = 0;
  int BitsPerComponent = 8;
  int Colors = 0;
  bool ImageMask = false;
  String FilterName;
  TPDFImageSource Source = TPDFImageSource::Samples;

private:
  bool DecodeSamples(const RawByteString& Samples);
  bool TakeJPXSamples(const TBytes& Samples);
  void ApplyDecodeAndColors();
  void ApplyColorKey(TPDFArray& Key);
  bool ApplyMaskImage(TPDFStreamObject& MaskStream, bool Soft);
  void Unmultiply(TPDFArray& Matte);

  TPDFStreamObject& FStream;
  TPDFDictionary* FResources;
  TPDFDictionary& FDict;
  std::unique_ptr<TPDFColorSpace> FColorSpace;
  TPDFDictionary* FDecodeParms = nullptr;
  THtBitmapData FBitmap;
  bool FDecoded = false;
  bool FPrepared = false;
  TBytes FData;
  // One-component samples before conversion, kept for a two-number colour key.
  TBytes FRawSamples;
};

// The images of one document, one per stream, so an image drawn many times
// is decoded once; found again by object number for named pictures.
class TPDFImageCache {
public:
  TPDFImage& Get(TPDFStreamObject& Stream, TPDFDictionary* Resources);
  TPDFImage* Find(const TPDFStreamObject& Stream);

  // Inline images of content that runs again (glyph procedures, forms), by a
  // key naming all that makes their picture; the cache keeps their streams.
  TPDFImage* FindInline(const std::string& Key);
  TPDFImage& KeepInline(std::string Key, std::unique_ptr<TPDFStreamObject> Stream, TPDFDictionary* Resources);
  std::size_t InlineCount() const { return FInline.size(); }

private:
  struct TInlineImage {
    std::unique_ptr<TPDFStreamObject> Stream;
    std::unique_ptr<TPDFImage> Image;
  };
  std::unordered_map<const TPDFStreamObject*, std::unique_ptr<TPDFImage>> FImages;
  std::unordered_map<std::string, TInlineImage> FInline;
};

}  // namespace html
