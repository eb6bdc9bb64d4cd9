#pragma once
// Conversions between the model's pictures: decoded to pixels, turned into a
// bitmap, a PNG or a JPEG. PNG and JPEG pictures are decoded and every result
// encoded through the engine's image service
// (html::THtDocumentConverter::ImageConverter(), with its pixel cap); bitmaps
// are read by imaging's BMP reader, icons by its icon reader. Metafiles and the
// kinds the model only recognises have no decoder here: converting them gives none.
#include <memory>

#include "html/fonts/htBitmapData.h"
#include "richtext/RVGrHandler.h"

namespace richtext {

// The picture's pixels as 32-bit ARGB (bytes blue, green, red, alpha), top
// row first; false for a kind without a decoder, without an image service,
// for data that cannot be read and for a picture over imaging's pixel cap.
bool DecodeGraphicPixels(const TRVGraphic& Graphic, html::THtBitmapData& Pixels);
// A 32-bit bitmap (BMP, alpha kept) of 32-bit pixels.
std::unique_ptr<TRVGraphic> BitmapFromPixels(const html::THtBitmapData& Pixels);

// The picture as a 32-bit bitmap. Without ForceDrawing its pixels are taken
// as they are, alpha included; with it (or when taking them fails) the picture
// is drawn over BackColor (clNone and system colours: white) and every pixel
// is opaque. None when the picture cannot be decoded.
std::unique_ptr<TRVGraphic> ToBitmap(const TRVGraphic& Graphic, TColor BackColor, bool ForceDrawing);
// A bitmap as PNG: with an alpha plane only when some pixel has a non-zero
// alpha, else opaque. None for anything but a readable bitmap.
std::unique_ptr<TRVGraphic> BitmapToPng(const TRVGraphic& Bitmap);
// An icon's first image as PNG, its alpha from the icon's alpha bytes or, when
// it has none, from its AND mask. None for anything but a readable icon.
std::unique_ptr<TRVGraphic> IconToPng(const TRVGraphic& Icon);
// Any picture as PNG: a bitmap through BitmapToPng, an icon through IconToPng, a PNG as a copy, others
// through their pixels. None when they cannot be decoded.
std::unique_ptr<TRVGraphic> GraphicToPng(const TRVGraphic& Graphic);
// Whether pictures can be written as JPEG: an image service is registered.
bool IsJpegClassAssigned();
// The picture drawn over BackColor (as ToBitmap with ForceDrawing) as a JPEG;
// a JPEG comes back as a copy. None when it cannot be decoded.
std::unique_ptr<TRVGraphic> GraphicToJpeg(const TRVGraphic& Graphic, TColor BackColor);

}  // namespace richtext
