#pragma once
// The engine's registry of document importers: converters that turn a file
// or stream of some format (word processing, spreadsheets, PDF, ...) into HTML
// or text, found by format name or by the content of a stream; beside them
// the one format qualifier that tells a stream's format from its first bytes,
// image decoders by file type and the image service. Filled at start-up,
// read-only afterwards.
#include <functional>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "html/base/htGraphics.h"

namespace html {

using qvx::String;
using qvx::StringView;
using qvx::TBytes;

// Receives text as a converter produces it; false stops the conversion.
using THtTextCallback = std::function<bool(StringView text)>;

class IHtDocumentConverter {
public:
  virtual ~IHtDocumentConverter() = default;
  virtual String FiletoHTML(const String& fileName) = 0;
  virtual String StreamtoHTML(qvx::TStream& stream) = 0;
  virtual String StreamtoText(qvx::TStream& stream, const THtTextCallback& onText) = 0;
  // The name of the document class that converts: what UnRegisterConverter takes.
  virtual String DocumentClass() const = 0;
};

class IHtDocumentFormatQualifier {
public:
  virtual ~IHtDocumentFormatQualifier() = default;
  // A registered format name, or empty; the stream's position is restored.
  virtual String StreamFormat(qvx::TStream& stream) = 0;
};

// Decodes an encoded image into Res; false when it cannot.
using THtImageDecodeProc = std::function<bool(const TBytes& data, TBytes& res)>;

class THtBitmapData;  // html/fonts/htBitmapData.h

// The image bytes behind an address of a rendered document; empty: none.
using THtImageBytesEvent = std::function<TBytes(const String& url)>;

// The engine's image service: pictures decoded into raw bitmaps and encoded
// again, HTML rendered into a picture or into SVG text. Decoders answer
// false, leaving Res as it was, for data they cannot read and for pictures
// over the pixel cap.
class IHtImageConverter {
public:
  virtual ~IHtImageConverter() = default;
  // Makes the colour (0xRRGGBB, the low 24 bits) transparent: a JPEG becomes
  // a PNG (Ext "PNG"), a PNG without an alpha channel gets one; a PNG with
  // one, other data and the colour 0 stay as they are.
  virtual void MakeTransparent(TBytes& Data, String& Ext, std::uint32_t TransparentColor) = 0;
  // 8-bit grey, 24-bit (blue, green, red) or, for CMYK, 32-bit ARGB.
  virtual bool DecodeJPEG(const TBytes& Data, THtBitmapData& Res) = 0;
  // Through the decoder registered as "JPX": Data becomes its output.
  virtual bool DecodeJPEG2000(TBytes& Data) = 0;
  // 8-bit grey or 24-bit without transparency, else 32-bit ARGB (palettes
  // of every depth expanded through their colours).
  virtual bool DecodePNG(const TBytes& Data, THtBitmapData& Res) = 0;
  // The first frame, 32-bit ARGB, on the picture's own screen.
  virtual bool DecodeGIF(const TBytes& Data, THtBitmapData& Res) = 0;
  // The first MaxPages pages of a TIFF stream (from its position) as PNG
  // bytes; false with no pages for a damaged stream or a page over the pixel
  // cap. Each page is found by walking the directory chain from its start, so
  // the bound keeps the walk in check; pages after the decoded pixels reach
  // a multiple of the stream's size are left out too.
  virtual bool DecodeTiff(qvx::TStream& Data, std::vector<TBytes>& Res, std::size_t MaxPages) = 0;
  // 24 bits, 32-bit ARGB when the file carries alpha.
  virtual bool DecodeBMP(const TBytes& Data, THtBitmapData& Res) = 0;
  // False for a depth that has no encoding (1, 2, 4, 8, 16, 24, 32 and 48
  // bits have one; 8 bits are grey).
  virtual bool EncodePNG(const THtBitmapData& ABitmap, TBytes& Res) = 0;
  virtual bool EncodeJPEG(const THtBitmapData& ABitmap, TBytes& Res) = 0;
  // Renders the HTML into a PNG picture of a page (0 x 0: 794 x 1119) or,
  // without PagedMedia, of its first printed page, scaled down to fit
  // MaxWidth and MaxHeight where they are positive. False when the canvas
  // class paints no bitmaps and for a picture over the pixel cap.
  virtual bool HTMLtoPNG(StringView HTML, int MaxWidth, int MaxHeight, int PageWidth, int PageHeight,
                         const THtImageBytesEvent& OnGetImage, TBytes& Res, bool PagedMedia) = 0;
  // The HTML as SVG text: one svg element of Width x Height, or with Paged an
  // HTML page holding one svg element per printed page.
  virtual String HTMLtoSVG(StringView HTML, StringView Style, int Width, int Height, bool Paged) = 0;
  // The part CropRect (image pixels) of a JPEG, PNG or GIF picture as a PNG;
  // false for other data and for a rectangle that leaves nothing.
  virtual bool CropToPNG(const TBytes& Data, const TRect& CropRect, TBytes& Res) = 0;
};

struct THtDocumentConverterRec {
  String FileType;  // the format name, "DOCX"
  String FileExt;   // the file mask offered, "*.docx"
  String Name;      // the display name, "Word"
  std::shared_ptr<IHtDocumentConverter> Converter;
};

class THtDocumentConverter {
public:
  // A type registered again (exactly) gets the new converter only; its mask,
  // name and place stay.
  static void RegisterConverter(const String& fileType, const String& fileExt, const String& name,
                                std::shared_ptr<IHtDocumentConverter> converter);
  // Removes the first entry whose converter's document class is that one.
  static void UnRegisterConverter(const String& documentClass);
  // The first entry of the format, letter case ignored; none when there is none.
  static std::shared_ptr<IHtDocumentConverter> GetConverter(const String& fileFormat);
  static int ConverterCount();
  static const THtDocumentConverterRec& Converters(int index);

  static void RegisterFormatQualifier(std::shared_ptr<IHtDocumentFormatQualifier> qualifier);
  // Empty without a qualifier.
  static String GetStreamFormat(qvx::TStream& document);
  // Empty when the file cannot be opened or the qualifier fails.
  static String GetFileFormat(const String& fileName);

  // File types are upper-cased; a type registered again gets the new procedure.
  static void RegisterDecoder(const String& fileType, THtImageDecodeProc proc);
  static THtImageDecodeProc GetDecoder(const String& fileType);

  static void RegisterImageConverter(std::shared_ptr<IHtImageConverter> AConverter);
  static void UnRegisterImageConverter();
  // None when no service is registered.
  static std::shared_ptr<IHtImageConverter> ImageConverter();

  // HTML of a file: a few extensions decide by themselves, else the content,
  // else the extension; empty when no converter is registered for the format.
  // Both run under a work budget of the file's or stream's size (the calling
  // thread's when it has one: a nested document shares it).
  static String FiletoHTML(const String& fileName);
  static String StreamtoHTML(qvx::TStream& stream, String format);
  static String FiletoText(const String& fileName, const THtTextCallback& onText);
  static String StreamtoText(qvx::TStream& stream, const THtTextCallback& onText);
};

}  // namespace html
