#include "pdf/pdfJPEG.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace pdf {

namespace {

// libjpeg reports errors through error_exit, which must not return: it jumps
// back to the setjmp of the call that started the work. Only plain data lives
// in the frames between, so nothing is skipped that needed destroying.
struct TJPEGErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info)
{
  std::longjmp(reinterpret_cast<TJPEGErrors*>(info->err)->Jump, 1);
}

void SilenceWarnings(j_common_ptr, int) {}

constexpr const char16_t* kTooLarge = u"TPdfImage: the JPEG picture is too large";

bool FitsPixelCap(std::uint64_t width, std::uint64_t height)
{
  return width * height <= kMaxJPEGPixels;
}

void InitErrors(TJPEGErrors& errors)
{
  jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JumpOnError;
  errors.Manager.emit_message = SilenceWarnings;
}

// The header is read first so that the pixel buffer is sized only for a
// picture within the limit. Answers false when libjpeg failed.
bool Decode(const TBytes& jpeg, TRGBImage& image, bool& tooLarge)
{
  jpeg_decompress_struct info{};
  TJPEGErrors errors;
  InitErrors(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  if (!FitsPixelCap(info.image_width, info.image_height)) {
    tooLarge = true;
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.Width = static_cast<int>(info.output_width);
  image.Height = static_cast<int>(info.output_height);
  image.Pixels.resize(std::size_t{info.output_width} * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.Pixels.data() + std::size_t{info.output_scanline} * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool Encode(const TRGBImage& image, int quality, unsigned char*& out, unsigned long& size)
{
  jpeg_compress_struct info{};
  TJPEGErrors errors;
  InitErrors(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(image.Width);
  info.image_height = static_cast<JDIMENSION>(image.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(image.Pixels.data() + std::size_t{info.next_scanline} * image.Width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

void CheckJPEGPixels(std::uint64_t width, std::uint64_t height)
{
  if (!FitsPixelCap(width, height)) throw EPdfImageError(kTooLarge);
}

TRGBImage DecodeJPEG(const TBytes& jpeg)
{
  TRGBImage image;
  bool tooLarge = false;
  if (!Decode(jpeg, image, tooLarge)) throw EPdfImageError(tooLarge ? kTooLarge : u"TPdfImage: damaged JPEG data");
  return image;
}

TBytes EncodeJPEG(const TRGBImage& image, int quality)
{
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool done = Encode(image, quality, out, size);
  TBytes bytes;
  if (done) bytes.assign(out, out + size);
  std::free(out);  // jpeg_mem_dest's buffer, allocated with malloc
  if (!done) throw EPdfImageError(u"TPdfImage: JPEG encoding failed");
  return bytes;
}

}  // namespace pdf
