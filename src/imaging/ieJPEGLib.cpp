#include "imaging/ieJPEGLib.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

#include "imaging/ieLimits.h"

namespace imaging {

namespace {

// libjpeg reports errors through error_exit, which must not return: it jumps
// back to the setjmp of the function that started the work. Everything with a
// destructor in those functions exists before their setjmp, so the jump skips
// no destructor, and no error ever returns into libjpeg's frames.
struct TJPEGErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  TJPEGReadResult* Result = nullptr;  // counts the warnings of a decode
};

[[noreturn]] void JumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJPEGErrors*>(info->err)->Jump, 1); }

// Warnings are counted, and the one that says the data ended before the
// picture stops the work: libjpeg would fill the rest with grey at the cost
// of the whole declared size.
void CountWarning(j_common_ptr info, int level)
{
  if (level >= 0) return;
  auto* errors = reinterpret_cast<TJPEGErrors*>(info->err);
  if (errors->Result) {
    ++errors->Result->Warnings;
    errors->Result->LastWarning = info->err->msg_code;
  }
  if (info->err->msg_code == JWRN_JPEG_EOF) JumpOnError(info);
}

void SayNothing(j_common_ptr) {}

void InitErrors(TJPEGErrors& errors)
{
  jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JumpOnError;
  errors.Manager.emit_message = CountWarning;
  errors.Manager.output_message = SayNothing;
}

// Each progressive scan makes libjpeg pass over the whole coefficient buffer:
// hostile data of many tiny scans would take time without bound.
void CapScans(j_common_ptr info)
{
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJPEGScans)
    JumpOnError(info);
}

TJPEGSpace SpaceOf(J_COLOR_SPACE space)
{
  switch (space) {
    case JCS_GRAYSCALE: return TJPEGSpace::Gray;
    case JCS_RGB: return TJPEGSpace::RGB;
    case JCS_YCbCr: return TJPEGSpace::YCbCr;
    case JCS_CMYK: return TJPEGSpace::CMYK;
    case JCS_YCCK: return TJPEGSpace::YCCK;
    default: return TJPEGSpace::Unknown;
  }
}

J_COLOR_SPACE LibrarySpace(TJPEGSpace space)
{
  switch (space) {
    case TJPEGSpace::Gray: return JCS_GRAYSCALE;
    case TJPEGSpace::RGB: return JCS_RGB;
    case TJPEGSpace::CMYK: return JCS_CMYK;
    case TJPEGSpace::YCCK: return JCS_YCCK;
    default: return JCS_YCbCr;
  }
}

J_DCT_METHOD LibraryDCT(TJPEGDCT method)
{
  switch (method) {
    case TJPEGDCT::IFast: return JDCT_IFAST;
    case TJPEGDCT::Float: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// Gray stays gray, four-component data come as CMYK, the rest as blue,
// green, red or red, green, blue (libjpeg-turbo converts RGB-stored samples too).
void SetOutputSpace(jpeg_decompress_struct& info, bool rgbOrder)
{
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: info.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: info.out_color_space = JCS_CMYK; break;
    default: info.out_color_space = rgbOrder ? JCS_EXT_RGB : JCS_EXT_BGR; break;
  }
}

// libjpeg's standard luminance table (natural order) and its quality
// scaling: a table libjpeg made gives its quality back exactly.
constexpr std::uint16_t kStandardLuminance[DCTSIZE2] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

bool IsScaledStandard(const JQUANT_TBL& Table, int Quality, int Ceiling)
{
  const int scale = Quality < 50 ? 5000 / Quality : 200 - Quality * 2;
  for (int i = 0; i < DCTSIZE2; ++i) {
    const int value = std::clamp((kStandardLuminance[i] * scale + 50) / 100, 1, Ceiling);
    if (Table.quantval[i] != value) return false;
  }
  return true;
}

int LibjpegQuality(const jpeg_decompress_struct& info)
{
  if (info.num_components < 1) return 0;
  const int slot = info.comp_info[0].quant_tbl_no;
  const JQUANT_TBL* table = slot >= 0 && slot < NUM_QUANT_TBLS ? info.quant_tbl_ptrs[slot] : nullptr;
  if (!table) return 0;
  // Baseline files cap the steps at 255, others at 32767.
  for (int quality = 1; quality <= 100; ++quality)
    if (IsScaledStandard(*table, quality, 255) || IsScaledStandard(*table, quality, 32767)) return quality;
  return 0;
}

void FillHeader(const jpeg_decompress_struct& info, TJPEGHeader& header)
{
  header.Quality = LibjpegQuality(info);
  header.Width = static_cast<int>(info.image_width);
  header.Height = static_cast<int>(info.image_height);
  header.Components = info.num_components;
  header.Space = SpaceOf(info.jpeg_color_space);
  header.Progressive = info.progressive_mode != 0;
  header.AdobeMarker = info.saw_Adobe_marker != 0;
  header.JFIF = info.saw_JFIF_marker != 0;
  header.DensityUnit = info.density_unit;
  header.XDensity = info.X_density;
  header.YDensity = info.Y_density;
  header.Markers.clear();
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    header.Markers.push_back({m->marker, std::vector<std::uint8_t>(m->data, m->data + m->data_length)});
}

void SaveMarkers(jpeg_decompress_struct& info)
{
  jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&info, JPEG_APP0 + m, 0xFFFF);
}

int Denominator(int requested)
{
  return requested >= 8 ? 8 : requested >= 4 ? 4 : requested >= 2 ? 2 : 1;
}

}  // namespace

bool DecodeJPEG(std::span<const std::uint8_t> Data, const TJPEGReadOptions& Options, const TJPEGStart& Start,
                const TJPEGRowTarget& Row, TJPEGReadResult& Result)
{
  jpeg_decompress_struct info{};
  jpeg_progress_mgr progress{};
  TJPEGErrors errors;
  Result = TJPEGReadResult{};
  InitErrors(errors);
  errors.Result = &Result;
  progress.progress_monitor = CapScans;
  info.err = &errors.Manager;
  // Written only before the jump target is armed or through memory, so it
  // holds its value after a jump.
  volatile bool started = false;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return started;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  if (!Options.Tables.empty()) {
    jpeg_mem_src(&info, Options.Tables.data(), static_cast<unsigned long>(Options.Tables.size()));
    jpeg_read_header(&info, FALSE);
  }
  jpeg_mem_src(&info, Data.data(), static_cast<unsigned long>(Data.size()));
  if (Options.SaveMarkers) SaveMarkers(info);
  jpeg_read_header(&info, TRUE);
  FillHeader(info, Result.Header);
  if (!FitsDataLimit(info.image_width, info.image_height, Data.size())) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  SetOutputSpace(info, Options.RGBOrder);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(Denominator(Options.ScaleDenominator));
  info.dct_method = LibraryDCT(Options.DCT);
  jpeg_calc_output_dimensions(&info);
  Result.Header.OutputWidth = static_cast<int>(info.output_width);
  Result.Header.OutputHeight = static_cast<int>(info.output_height);
  if (Options.HeaderOnly ||
      !AdmitPicture(info.output_width, info.output_height, Data.size(), static_cast<int>(info.output_components) * 8) ||
      (Start && !Start(Result.Header))) {
    jpeg_destroy_decompress(&info);
    return Options.HeaderOnly;
  }
  started = true;
  jpeg_start_decompress(&info);
  const JDIMENSION wanted = Options.MaxRows < 0 ? info.output_height
                                                : std::min(info.output_height, static_cast<JDIMENSION>(Options.MaxRows));
  while (info.output_scanline < wanted) {
    JSAMPROW row = Row(static_cast<int>(info.output_scanline));
    if (!row) break;
    jpeg_read_scanlines(&info, &row, 1);
    Result.Rows = static_cast<int>(info.output_scanline);
  }
  if (info.output_scanline == info.output_height) {
    // The picture is whole: what follows it (the end marker) may be missing.
    Result.Complete = true;
    jpeg_finish_decompress(&info);
  } else {
    Result.Complete = Options.MaxRows >= 0 && info.output_scanline == wanted;
    jpeg_abort_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return true;
}

bool ReadJPEGHeader(std::span<const std::uint8_t> Data, const TJPEGReadOptions& Options, TJPEGHeader& Header)
{
  TJPEGReadOptions headerOnly = Options;
  headerOnly.HeaderOnly = true;
  TJPEGReadResult result;
  if (!DecodeJPEG(Data, headerOnly, nullptr, nullptr, result)) return false;
  Header = std::move(result.Header);
  return true;
}

namespace {

void SetInput(jpeg_compress_struct& info, TJPEGInput input)
{
  switch (input) {
    case TJPEGInput::Gray8: info.input_components = 1, info.in_color_space = JCS_GRAYSCALE; break;
    case TJPEGInput::BGR24: info.input_components = 3, info.in_color_space = JCS_EXT_BGR; break;
    case TJPEGInput::BGRX32: info.input_components = 4, info.in_color_space = JCS_EXT_BGRX; break;
    case TJPEGInput::CMYK32: info.input_components = 4, info.in_color_space = JCS_CMYK; break;
  }
}

void SetSampling(jpeg_compress_struct& info, TJPEGSampling sampling)
{
  if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_YCCK) return;
  info.comp_info[0].h_samp_factor = sampling == TJPEGSampling::None ? 1 : 2;
  info.comp_info[0].v_samp_factor = sampling == TJPEGSampling::High ? 2 : 1;
}

}  // namespace

bool EncodeJPEG(int Width, int Height, TJPEGInput Input, const TJPEGRowSource& Row, const TJPEGWriteOptions& Options,
                std::vector<std::uint8_t>& Out)
{
  if (Width <= 0 || Height <= 0 || Width > JPEG_MAX_DIMENSION || Height > JPEG_MAX_DIMENSION) return false;
  jpeg_compress_struct info{};
  TJPEGErrors errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  InitErrors(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);  // jpeg_mem_dest's buffer, allocated with malloc
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(Width);
  info.image_height = static_cast<JDIMENSION>(Height);
  SetInput(info, Input);
  jpeg_set_defaults(&info);
  if (Options.Stored != TJPEGSpace::Unknown) jpeg_set_colorspace(&info, LibrarySpace(Options.Stored));
  jpeg_set_quality(&info, std::clamp(Options.Quality, 1, 100), TRUE);
  SetSampling(info, Options.Sampling);
  info.dct_method = LibraryDCT(Options.DCT);
  info.optimize_coding = Options.OptimalHuffman ? TRUE : FALSE;
  info.smoothing_factor = std::clamp(Options.Smoothing, 0, 100);
  if (Options.Progressive) jpeg_simple_progression(&info);
  if (Options.DensityUnit != 0) {
    info.density_unit = static_cast<UINT8>(std::clamp(Options.DensityUnit, 0, 2));
    info.X_density = static_cast<UINT16>(std::clamp(Options.XDensity, 1, 65535));
    info.Y_density = static_cast<UINT16>(std::clamp(Options.YDensity, 1, 65535));
  }
  jpeg_start_compress(&info, TRUE);
  for (const TJPEGMarker& marker : Options.Markers)
    jpeg_write_marker(&info, marker.Code, marker.Data.data(),
                      static_cast<unsigned>(std::min<std::size_t>(marker.Data.size(), 65533)));
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(Row(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Out.assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

}  // namespace imaging
