#include "html/image/htPNG.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "html/image/htImageCodec.h"

namespace html {

namespace {

// Ancillary chunks (text, profiles) of a hostile file cannot ask for more.
constexpr png_alloc_size_t kMaxChunkBytes = 16u << 20;

// libpng's errors jump back to the setjmp of the function that started the
// work. Everything with a destructor in those functions exists before their
// setjmp, so the jump skips no destructor.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void IgnoreWarning(png_structp, png_const_charp) {}

struct TPNGSource {
  const TBytes* Data;
  std::size_t Pos = 0;
};

void ReadBytes(png_structp png, png_bytep out, std::size_t count)
{
  auto* source = static_cast<TPNGSource*>(png_get_io_ptr(png));
  if (source->Data->size() - source->Pos < count) png_error(png, "truncated");
  std::memcpy(out, source->Data->data() + source->Pos, count);
  source->Pos += count;
}

void WriteBytes(png_structp png, png_bytep data, std::size_t count)
{
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void FlushNothing(png_structp) {}

// Sets the transforms that bring the picture to its decoded form; answers its bits per pixel.
int SetOutputForm(png_structp png, png_infop info)
{
  const int colorType = png_get_color_type(png, info);
  const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
  const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparent;
  png_set_scale_16(png);
  if (palette) png_set_palette_to_rgb(png);
  if (grey && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparent) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  if (!alpha && !palette) {
    if (grey) return 8;
    png_set_bgr(png);
    return 24;
  }
  if (grey) png_set_gray_to_rgb(png);
  if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  return 32;
}

}  // namespace

bool ReadPNG(const TBytes& Data, THtBitmapData& Res)
{
  if (Data.size() < 8 || png_sig_cmp(Data.data(), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  TPNGSource source{&Data};
  THtBitmapData bitmap;
  std::vector<png_bytep> rows;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadBytes);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (!FitsPixelCap(width, height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const int bits = SetOutputForm(png, info);
  png_read_update_info(png, info);
  bitmap = THtBitmapData(static_cast<int>(width), static_cast<int>(height), bits);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = bitmap.GetScanLine(static_cast<int>(y));
  png_read_image(png, rows.data());
  // What follows the pixels (text, the end marker) is not needed: a file cut
  // after them still shows.
  png_destroy_read_struct(&png, &info, nullptr);
  Res = std::move(bitmap);
  return true;
}

bool WritePNG(const THtBitmapData& Bitmap, TBytes& Res)
{
  std::optional<THtBitmapData> converted;
  const THtBitmapData* source = EncodableBitmap(Bitmap, converted);
  if (!source) return false;
  const int bits = source->PixelBits();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  TBytes out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteBytes, FlushNothing);
  const int colorType = bits == 8 ? PNG_COLOR_TYPE_GRAY : bits == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(source->Width()), static_cast<png_uint_32>(source->Height()), 8,
               colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (bits != 8) png_set_bgr(png);
  for (int y = 0; y < source->Height(); ++y) png_write_row(png, source->GetScanLine(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  Res = std::move(out);
  return true;
}

}  // namespace html
