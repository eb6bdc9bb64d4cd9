#pragma once
// Pictures of the rich-text model: a picture object of ours (bytes, type,
// size read from the header without decoding) and the recognition of raw bytes.
#include <memory>
#include <string>
#include <string_view>

#include "Common/xStreams.h"
#include "richtext/RVTypes.h"

namespace richtext {

enum TRVGraphicType {
  rvgtBitmap, rvgtIcon, rvgtMetafile, rvgtJPEG, rvgtPNG, rvgtGIF, rvgtTIFF, rvgtAnyMap, rvgtSVG, rvgtWDP, rvgtWebP,
  rvgtOther
};

// One picture: its file bytes, its kind and its size in pixels.
struct TRVGraphic {
  std::string Bytes;
  TRVGraphicType Type = rvgtOther;
  bool Enhanced = false;  // a metafile in EMF form
  int Width = 0;
  int Height = 0;
};

// The kind of raw picture bytes (data shorter than 44 bytes is only ever GIF,
// any-map, WDP or SVG).
TRVGraphicType GetDataGraphicType(std::string_view Data);
// The same from a stream's position; the position is kept.
TRVGraphicType GetStreamGraphicType(qvx::TStream& Stream);
// A picture of the bytes, its size from the header; none when the kind is not
// one the model can hold (GIF and the like) or the header is unreadable. A
// bitmap behind the 8-byte prefix (1, 256, count) loses the prefix.
std::unique_ptr<TRVGraphic> LoadGraphicFromData(std::string_view Data);
// Whether a DIB's header (with the masks that follow it) stores its pixels
// plainly: uncompressed, or bit fields with the standard masks (16 bits 5-5-5;
// 24 and 32 bits 8-8-8).
bool IsPlainDibEncoding(std::string_view Info);
// A BMP file of a DIB's information (header and colours) and its bits.
std::string BitmapFileOf(std::string_view Info, std::string_view Bits);
// A bitmap picture of Width x Height pixels holding that BMP file.
std::unique_ptr<TRVGraphic> BitmapGraphicOf(std::string_view Info, std::string_view Bits, int Width, int Height);
// The picture shown in place of one that cannot be loaded (32 x 32 PNG).
std::unique_ptr<TRVGraphic> CreateInvalidPicture();

// File extension and MIME type of a kind (empty for rvgtOther).
std::string GetGraphicExtByType(TRVGraphicType Type);
std::string GetMimeByType(TRVGraphicType Type);

// A metafile played into a standalone SVG picture of its size; none when
// Graphic is no metafile or cannot be played.
std::unique_ptr<TRVGraphic> MetafileAsSvg(const TRVGraphic& Graphic);
// A Macintosh PICT (without its 512-byte file header) played into a
// standalone SVG picture of Width x Height pixels (both 0 or less: its
// frame's size); none when it cannot be played or no image service is registered.
std::unique_ptr<TRVGraphic> PictAsSvg(std::string_view Pict, int Width, int Height);
// A device-dependent bitmap's rows (top row first, WidthBytes each; 0 or less:
// word-aligned rows) as a bitmap picture. One plane of 1 (black and white),
// 4 (the VGA colours), 16 (5-5-5), 24 or 32 bits; of Height only the rows the
// bytes hold. None for other forms or when no whole row is given.
std::unique_ptr<TRVGraphic> DeviceBitmapOf(std::string_view Bits, int Width, int Height, int BitsPixel, int Planes,
                                           int WidthBytes);
// "data:<mime>;base64, <bytes>"; empty for a picture of no known kind. A
// metafile that can be played becomes an SVG document.
std::string EncodeBase64Image(const TRVGraphic& Graphic);
// The picture of a data URI; none for anything malformed: a reference that is
// not numeric, unterminated, negative, above U+10FFFF or too long, or a
// character outside the base64 alphabet once white space is dropped.
std::unique_ptr<TRVGraphic> DecodeBase64Image(StringView Text);

// The one bitmap a metafile only wraps, as a BMP. An EMF: SETDIBITSTODEVICE,
// STRETCHDIBITS or a plain-copy BITBLT among state records; a WMF (placeable
// or not): SETDIBTODEV, STRETCHDIB, DIBSTRETCHBLT or a plain-copy DIBBITBLT
// among the state records that become those of EMF. None when the metafile
// draws anything else, holds two bitmaps, or a record's bitmap header, colours
// or bits lie outside the record or exceed the pixel cap.
std::unique_ptr<TRVGraphic> ExtractBitmapFromMetafile(std::string_view Metafile);

}  // namespace richtext
