#include "html/image/htJPEG.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

#include "html/image/htImageCodec.h"

namespace html {

namespace {

// libjpeg reports errors through error_exit, which must not return: it jumps
// back to the setjmp of the function that started the work. Everything with a
// destructor in those functions exists before their setjmp, so the jump skips
// no destructor.
struct TJPEGErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJPEGErrors*>(info->err)->Jump, 1); }

// Warnings are silent, except the one that says the data ended before the
// picture: libjpeg would fill the rest with grey at the cost of the whole
// declared size, so the work stops there, as on an error.
void StopAtEndOfData(j_common_ptr info, int level)
{
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JumpOnError(info);
}

void InitErrors(TJPEGErrors& errors)
{
  jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JumpOnError;
  errors.Manager.emit_message = StopAtEndOfData;
}

// Bits per pixel of the decoded form, and libjpeg's output colour space for it.
int OutputBits(jpeg_decompress_struct& info)
{
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      return 8;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      return 32;
    default:
      info.out_color_space = JCS_EXT_BGR;
      return 24;
  }
}

}  // namespace

bool ReadJPEG(const TBytes& Data, THtBitmapData& Res)
{
  jpeg_decompress_struct info{};
  TJPEGErrors errors;
  THtBitmapData bitmap;
  InitErrors(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Data.data(), static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&info, TRUE);
  if (!FitsPixelCap(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const int bits = OutputBits(info);
  jpeg_start_decompress(&info);
  bitmap = THtBitmapData(static_cast<int>(info.output_width), static_cast<int>(info.output_height), bits);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = bitmap.GetScanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  const bool inverted = bits == 32 && info.saw_Adobe_marker;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (bits == 32) {
    if (inverted) bitmap.InvertComponents();
    bitmap.CMYKtoRGBA();
  }
  Res = std::move(bitmap);
  return true;
}

bool WriteJPEG(const THtBitmapData& Bitmap, int Quality, TBytes& Res)
{
  std::optional<THtBitmapData> converted;
  const THtBitmapData* source = EncodableBitmap(Bitmap, converted);
  if (!source) return false;
  const int bits = source->PixelBits();
  jpeg_compress_struct info{};
  TJPEGErrors errors;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  InitErrors(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);  // jpeg_mem_dest's buffer, allocated with malloc
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(source->Width());
  info.image_height = static_cast<JDIMENSION>(source->Height());
  info.input_components = bits == 8 ? 1 : bits / 8;
  info.in_color_space = bits == 8 ? JCS_GRAYSCALE : bits == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, Quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(source->GetScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Res.assign(out, out + size);
  std::free(out);
  return true;
}

}  // namespace html
