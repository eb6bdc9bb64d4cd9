/*
 * Decodes PNG data held in memory into rows the caller points to, and encodes the caller's rows
 * into a byte vector. Decoding checks the signature, reads the chunks ahead of the pixels, sets
 * the transforms, asks Start and then fetches a target for each row of each pass; the header-only
 * reader takes the same path and leaves before the pixels. Encoding describes the picture to
 * libpng first, then feeds it rows, and hands the bytes over once the end marker is written. The
 * I/O callbacks reach their source or output through libpng's I/O pointer, and each exit destroys
 * the libpng structs itself.
 */
#include "imaging/iePNGLib.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "imaging/ieLimits.h"

namespace imaging {

namespace {

// libpng's errors jump back to the setjmp of the function that started the
// work. Everything with a destructor in those functions exists before their
// setjmp, so the jump skips no destructor.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Passed so that libpng does not print its warnings to stderr.
void IgnoreWarning(png_structp, png_const_charp) {}

struct TPNGSource {
  std::span<const std::uint8_t> Data;
  std::size_t Pos = 0;
};

// Pos stays at or below the data size, so the subtraction cannot wrap. With 10 bytes of data, Pos
// 8 and 4 bytes wanted, 2 < 4 raises the error; png_error does not return, so the copy runs only
// when the bytes are there.
void ReadBytes(png_structp png, png_bytep out, std::size_t count)
{
  auto* source = static_cast<TPNGSource*>(png_get_io_ptr(png));
  if (source->Data.size() - source->Pos < count) png_error(png, "truncated");
  std::memcpy(out, source->Data.data() + source->Pos, count);
  source->Pos += count;
}

void WriteBytes(png_structp png, png_bytep data, std::size_t count)
{
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// Given a null flush function, libpng would fall back to its own, which takes the I/O pointer for
// a FILE.
void FlushNothing(png_structp) {}

// Sets the transforms that bring the picture to the form; answers the bytes
// of a decoded pixel.
int SetOutputForm(png_structp png, png_infop info, TPNGForm form)
{
  if (form == TPNGForm::Native) {
    // PNG stores 16-bit samples most significant byte first; the swap gives the order
    // TPNGForm::Native promises.
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    // Bits are divided down to whole bytes: 16-bit truecolour gives 3 * 16 / 8 = 6, while 1-bit
    // gray gives 0 and is raised to 1.
    return std::max(1, png_get_channels(png, info) * png_get_bit_depth(png, info) / 8);
  }
  const int colorType = png_get_color_type(png, info);
  const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
  const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparent;
  png_set_scale_16(png);
  if (palette) png_set_palette_to_rgb(png);
  if (grey && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparent) png_set_tRNS_to_alpha(png);
  // A palette picture does not take this exit even when opaque, so Natural gives it 4 bytes with a
  // filled alpha.
  if (form == TPNGForm::Natural && !alpha && !palette) {
    if (grey) return 1;
    png_set_bgr(png);
    return 3;
  }
  if (grey) png_set_gray_to_rgb(png);
  // Only pictures without any transparency get the constant 255; the others already have an alpha
  // channel from the file or from tRNS.
  if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  if (form != TPNGForm::RGBA) png_set_bgr(png);
  return 4;
}

// Brings a bKGD sample, stored at the picture's own depth, to 8 bits. A 16-bit 0x1234 keeps its
// high byte 0x12; a 4-bit 5 becomes 5 * 255 / 15 = 85. Values above the depth's top count as the
// top, so the result stays within 255.
std::uint8_t To8Bits(unsigned value, int depth)
{
  if (depth == 16) return static_cast<std::uint8_t>(value >> 8);
  if (depth >= 8) return static_cast<std::uint8_t>(value);
  const unsigned top = (1u << depth) - 1;
  return static_cast<std::uint8_t>(std::min(value, top) * 255 / top);
}

// Needs BitDepth and ColorType already set in the header. It must run before png_read_update_info,
// which rewrites the info to describe the transformed pixels instead of the stored ones.
void ReadAncillary(png_structp png, png_infop info, TPNGHeader& header)
{
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  // Without the metre as unit, pHYs gives only the pixel's aspect ratio, so it is not taken as a
  // resolution.
  if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER) {
    header.HasResolution = true;
    header.XPerMetre = x;
    header.YPerMetre = y;
  }
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count))
    for (int i = 0; i < count; ++i) header.Palette.push_back({palette[i].blue, palette[i].green, palette[i].red});
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  header.Transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // The list may be shorter than the palette; the entries past it are opaque.
  if (header.ColorType == PNG_COLOR_TYPE_PALETTE && png_get_tRNS(png, info, &alpha, &alphaCount, nullptr))
    header.PaletteAlpha.assign(alpha, alpha + alphaCount);
  png_color_16p background = nullptr;
  // An indexed background is looked up in header.Palette, so the palette has to be collected
  // first. An index past its end gives the default TRGB.
  if (png_get_bKGD(png, info, &background)) {
    header.HasBackground = true;
    const int depth = header.BitDepth;
    if (header.ColorType == PNG_COLOR_TYPE_PALETTE)
      header.Background = background->index < header.Palette.size() ? header.Palette[background->index] : TRGB{};
    else if ((header.ColorType & PNG_COLOR_MASK_COLOR) == 0)
      header.Background = {To8Bits(background->gray, depth), To8Bits(background->gray, depth), To8Bits(background->gray, depth)};
    else
      header.Background = {To8Bits(background->blue, depth), To8Bits(background->green, depth), To8Bits(background->red, depth)};
  }
  png_textp texts = nullptr;
  const int textCount = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < textCount; ++i)
    header.Texts.push_back({texts[i].key ? texts[i].key : "", texts[i].text ? std::string(texts[i].text, texts[i].text_length) : ""});
}

}  // namespace

bool DecodePNG(std::span<const std::uint8_t> Data, const TPNGReadOptions& Options, const TPNGStart& Start,
               const TPNGRowTarget& Row, TPNGReadResult& Result)
{
  Result = TPNGReadResult{};
  // The length is tested first because the comparison reads 8 bytes. The signature is only looked
  // at, not consumed: source starts at 0 and libpng reads it again.
  if (Data.size() < 8 || png_sig_cmp(Data.data(), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  TPNGSource source{Data};
  // Written only before the jump target is armed or through memory, so it
  // holds its value after a jump.
  volatile bool started = false;
  // A libpng error lands here. Before the pixels it answers false; after started is set it answers
  // true, with RowsRead showing how far the rows came and Complete still false.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return started;
  }
  png_set_read_fn(png, &source, ReadBytes);
  // Both caps have to stand before png_read_info, which reads the chunks they limit.
  png_set_chunk_malloc_max(png, kMaxPNGChunkBytes);
  png_set_chunk_cache_max(png, kMaxPNGChunks);
  png_read_info(png, info);
  TPNGHeader& header = Result.Header;
  header.Width = static_cast<int>(png_get_image_width(png, info));
  header.Height = static_cast<int>(png_get_image_height(png, info));
  header.BitDepth = png_get_bit_depth(png, info);
  header.ColorType = png_get_color_type(png, info);
  header.Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // Refused before palette and texts are copied, and for header-only calls too.
  if (!FitsDataLimit(png_get_image_width(png, info), png_get_image_height(png, info), Data.size())) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  ReadAncillary(png, info, header);
  header.OutputBytes = SetOutputForm(png, info, Options.Form);
  // Lets libpng spread the interlaced passes over full rows. It must precede png_read_update_info;
  // the answer is 7 passes for an interlaced picture, else 1.
  Result.Passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header.RowBytes = png_get_rowbytes(png, info);
  // The order matters: a header-only call ends before AdmitPicture and Start are asked, and an
  // empty Start counts as consent. The depth passed to AdmitPicture is that of the decoded pixel,
  // known only once the transforms are set.
  if (Options.HeaderOnly ||
      !AdmitPicture(png_get_image_width(png, info), png_get_image_height(png, info), Data.size(), header.OutputBytes * 8) ||
      (Start && !Start(header))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Options.HeaderOnly;
  }
  started = true;
  for (int pass = 0; pass < Result.Passes; ++pass)
    for (int y = 0; y < header.Height; ++y) {
      // A null row is the caller's way to stop: the answer is true, but Complete stays false.
      png_bytep row = Row(y);
      if (!row) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
      }
      // Passed as the first row argument, the buffer has only the current pass's pixels
      // overwritten. Every row is asked for in each pass, so an interlaced picture of 10 rows ends
      // with RowsRead 70.
      png_read_row(png, row, nullptr);
      ++Result.RowsRead;
    }
  // What follows the pixels (text, the end marker) is not needed: a file cut
  // after them still shows.
  Result.Complete = true;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Start and Row may be empty because HeaderOnly returns before either is called. Form still
// matters, as it decides OutputBytes and RowBytes. Header is left alone on failure.
bool ReadPNGHeader(std::span<const std::uint8_t> Data, TPNGForm Form, TPNGHeader& Header)
{
  TPNGReadOptions options;
  options.Form = Form;
  options.HeaderOnly = true;
  TPNGReadResult result;
  if (!DecodePNG(Data, options, nullptr, nullptr, result)) return false;
  Header = std::move(result.Header);
  return true;
}

namespace {

int ColorTypeOf(TPNGInput input)
{
  switch (input) {
    case TPNGInput::Gray1:
    case TPNGInput::Gray16:
    case TPNGInput::Gray8: return PNG_COLOR_TYPE_GRAY;
    case TPNGInput::BGR24:
    case TPNGInput::RGB24: return PNG_COLOR_TYPE_RGB;
    case TPNGInput::Index8: return PNG_COLOR_TYPE_PALETTE;
    default: return PNG_COLOR_TYPE_RGBA;
  }
}

int BitDepthOf(TPNGInput input) { return input == TPNGInput::Gray1 ? 1 : input == TPNGInput::Gray16 ? 16 : 8; }

// The colour type picks which field counts. The index is clamped to a byte, so 300 becomes 255 and
// -1 becomes 0.
void SetBackground(png_structp png, png_infop info, int colorType, const TPNGBackground& background)
{
  png_color_16 colour{};
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    colour.index = static_cast<png_byte>(std::clamp(background.Index, 0, 255));
  else if (colorType == PNG_COLOR_TYPE_GRAY)
    colour.gray = background.Gray;
  else
    colour.red = background.Colour.r, colour.green = background.Colour.g, colour.blue = background.Colour.b;
  png_set_bKGD(png, info, &colour);
}

// PLTE needs 1 to 256 entries, so extra colours are dropped and an empty palette becomes a single
// black one. tRNS may not be longer than the palette: 16 colours with 256 alpha values write 16.
void SetPalette(png_structp png, png_infop info, const TPNGWriteOptions& options)
{
  std::vector<png_color> colours;
  for (std::size_t i = 0; i < std::min<std::size_t>(options.Palette.size(), 256); ++i)
    colours.push_back({options.Palette[i].r, options.Palette[i].g, options.Palette[i].b});
  if (colours.empty()) colours.push_back({0, 0, 0});
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!options.PaletteAlpha.empty())
    png_set_tRNS(png, info, options.PaletteAlpha.data(),
                 static_cast<int>(std::min(options.PaletteAlpha.size(), colours.size())), nullptr);
}

void SetTexts(png_structp png, png_infop info, const std::vector<TPNGText>& texts)
{
  if (texts.empty()) return;
  std::vector<png_text> chunks(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    // The casts only satisfy png_text's non-const fields; the strings are not modified.
    chunks[i].key = const_cast<char*>(texts[i].Key.c_str());
    chunks[i].text = const_cast<char*>(texts[i].Value.c_str());
    chunks[i].text_length = texts[i].Value.size();
  }
  // libpng copies the texts.
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
}

}  // namespace

bool EncodePNG(int Width, int Height, TPNGInput Input, const TPNGRowSource& Row, const TPNGWriteOptions& Options,
               std::vector<std::uint8_t>& Out)
{
  if (Width <= 0 || Height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Collects the output apart from Out, so a failure at any point leaves the caller's vector as it
  // was.
  std::vector<std::uint8_t> out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), BitDepthOf(Input),
               ColorTypeOf(Input),
               Options.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (Input == TPNGInput::Index8) SetPalette(png, info, Options);
  if (Options.XPerMetre > 0 && Options.YPerMetre > 0)
    png_set_pHYs(png, info, Options.XPerMetre, Options.YPerMetre, PNG_RESOLUTION_METER);
  SetTexts(png, info, Options.Texts);
  if (Options.Background) SetBackground(png, info, ColorTypeOf(Input), *Options.Background);
  if (Options.Filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, Options.Filters);
  // Levels above 9, zlib's highest, are capped; a negative one leaves libpng's default.
  if (Options.Compression >= 0) png_set_compression_level(png, std::min(Options.Compression, 9));
  png_write_info(png, info);
  // Write transforms are set after png_write_info and before the first row. PNG stores red first,
  // so only the blue-first inputs need the swap.
  if (Input == TPNGInput::BGR24 || Input == TPNGInput::BGRA32) png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  // libpng picks each pass's pixels out of full rows, so Row must deliver the same row again in
  // every pass.
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < Height; ++y) {
      const std::uint8_t* row = Row(y);
      if (!row) {
        png_destroy_write_struct(&png, &info);
        return false;
      }
      png_write_row(png, row);
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  Out = std::move(out);
  return true;
}

}  // namespace imaging
