#pragma once
// The JPEG reader of the load/save front end over imaging's libjpeg glue: the
// picture into a buffer and the JPEG fields of the parameters.
#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Reads the JPEG that starts within 150 bytes of the stream's position (else
// the aborting flag): the ICC profile of its APP2 chunks into InputICCProfile,
// every COM and APPn marker but the first APP0 into JPEG_MarkerList, the
// resolution from the JFIF density (unit 1 as it stands, unit 2 per centimetre;
// an aspect ratio alone, unit 0, leaves the default), the colour space, scale
// (JPEG_Scale; ioJPEG_AUTOCALC takes the smallest of 1/8, 1/4, 1/2 still at
// least the requested Width x Height), progressive flag and libjpeg's warnings;
// IPTC from the first APP13 that yields records, the XMP packet and the viewer
// annotations from the first APP1 holding each; the EXIF block of the first
// APP1 that holds one (its resolution when the JFIF
// density is 1 x 1, its orientation with JPEG_EnableAdjustOrientation, its
// thumbnail instead of the picture with JPEG_GetExifThumbnail).
// Preview stops there with the full size. The buffer is ie24RGB, or with
// NativePixelFormat ie8g for gray and ieCMYK for CMYK; CMYK rows reach ie24RGB
// through the settings' ConvertColorFunction. Data that end inside the pixels
// keep the rows before with a counted warning, no failure.
void JPEGReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                        bool Preview);

// Writes the buffer as a JPEG with the parameters' quality, DCT method,
// chroma sampling, smoothing, progression and Huffman choice, the resolution
// as a JFIF density per inch, and JPEG_ColorSpace where the input allows it
// (gray input is stored gray; CMYK input as CMYK or YCCK; colour input as
// RGB, gray or YCbCr). Alpha is blended on white. A valid input colour profile
// not applied to the pixels replaces the APP2 markers; the marker list is
// sorted and written once, APP14 left to the encoder. An empty buffer or a
// failed write sets the aborting flag and writes nothing.
void JPEGWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// Brings the marker list up to date before a save: the Photoshop resolution
// resource of the APP13 marker takes DpiX and DpiY; IPTC_Info replaces the
// APP13 marker when the user changed it or it has records and the list is
// empty (nothing to write deletes the marker); the XMP packet and the viewer
// annotations each replace their APP1 marker (none when empty). A block
// longer than a marker holds leaves the list as it was. The EXIF block is not
// rebuilt here.
void UpdateJPEGMarkers(TIOParams& IOParams);

// The scale denominator for a requested size: 1, 2, 4 or 8.
int JPEGScaleDenominator(int Scale, int ImageWidth, int ImageHeight, int RequestedWidth, int RequestedHeight);

}  // namespace imaging
