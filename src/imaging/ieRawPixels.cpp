#include "imaging/ieRawPixels.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieDib.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieStreams.h"

namespace imaging {
namespace {

constexpr std::size_t kMaxTokenDigits = 34;

// How the buffer's samples lie in the file.
struct TRawLayout {
  TIEPixelFormat Format = ienull;
  int SampleBytes = 1;  // 2 for ie16g and ie48RGB, 4 (float) for ie32f
  int Planes = 1;       // 3 or 4 for planar colour, else 1
  int Channels = 1;     // samples per pixel in a plane's turn
  bool SwapRedBlue = false;
  std::int64_t BufferRow = 0, FileRow = 0;  // bytes of one row (of one plane when planar)
  int Width = 0, Height = 0;

  bool Known() const { return Format != ienull; }
};

bool Readable(TIEPixelFormat f)
{
  return f == ie1g || f == ie8p || f == ie8g || f == ie16g || f == ie32f || f == ie24RGB || f == ieCMYK || f == ie48RGB;
}

// An alignment that is no positive multiple of 8 bits counts as bytes.
std::int64_t AlignedRow(std::int64_t Bits, int Align)
{
  const std::int64_t a = Align >= 8 && Align % 8 == 0 ? Align : 8;
  return (Bits + a - 1) / a * (a / 8);
}

TRawLayout LayoutOf(TIEBitmap& Bitmap, const TIOParams& p)
{
  TRawLayout l;
  const TIEPixelFormat f = Bitmap.PixelFormat();
  if (!Readable(f) || Bitmap.IsEmpty()) return l;
  l.Format = f;
  l.Width = Bitmap.Width(), l.Height = Bitmap.Height();
  l.SampleBytes = f == ie16g || f == ie48RGB ? 2 : f == ie32f ? 4 : 1;
  const int channels = f == ie24RGB || f == ie48RGB ? 3 : f == ieCMYK ? 4 : 1;
  const bool planar = p.BMPRAW_Planes == plPlanar && channels > 1;
  l.Planes = planar ? channels : 1;
  l.Channels = planar ? 1 : channels;
  // ie24RGB stores blue first, ie48RGB red first.
  l.SwapRedBlue = (f == ie24RGB && p.BMPRAW_ChannelOrder == coRGB) || (f == ie48RGB && p.BMPRAW_ChannelOrder == coBGR);
  const std::int64_t rowBits = static_cast<std::int64_t>(l.Width) * (planar ? l.SampleBytes * 8 : IEBitsPerPixel[f]);
  l.BufferRow = (rowBits + 7) / 8;
  l.FileRow = std::max(AlignedRow(rowBits, p.BMPRAW_RowAlign), l.BufferRow);
  return l;
}

// Where sample i of a row of plane Plane lies in the buffer row.
std::size_t SampleOffset(const TRawLayout& l, std::int64_t i, int Plane)
{
  std::int64_t at = l.Planes == 1 ? i : i * l.Planes + Plane;
  if (l.SwapRedBlue) {
    const std::int64_t channel = at % 3;
    at += channel == 0 ? 2 : channel == 2 ? -2 : 0;
  }
  return static_cast<std::size_t>(at * l.SampleBytes);
}

void StoreSample(std::uint8_t* At, std::uint64_t Value, const TRawLayout& l)
{
  if (l.Format == ie32f) {
    const float v = static_cast<float>(Value);
    std::memcpy(At, &v, 4);
  } else if (l.SampleBytes == 2) {
    const auto v = static_cast<std::uint16_t>(std::min<std::uint64_t>(Value, 65535));
    std::memcpy(At, &v, 2);
  } else {
    *At = static_cast<std::uint8_t>(std::min<std::uint64_t>(Value, 255));
  }
}

// The next text sample: false once the data has ended.
bool NextToken(TIEBufferedReadStream& In, bool Hex, std::uint64_t& Value)
{
  const auto digit = [Hex](int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (Hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::uint8_t c = 0;
  do {
    if (In.Read(&c, 1) != 1) return false;
  } while (digit(c) < 0);
  Value = 0;
  std::size_t digits = 0;
  do {
    // Past 34 digits (or the 64-bit range) the rest of the run is passed over.
    if (digits++ < kMaxTokenDigits) Value = std::min<std::uint64_t>(Value * (Hex ? 16 : 10) + digit(c), UINT32_MAX);
    if (In.Read(&c, 1) != 1) break;
  } while (digit(c) >= 0);
  return true;
}

// One row of Count samples of one plane into Row; false once the data has ended.
bool ReadRow(TIEBufferedReadStream& In, const TRawLayout& l, TIOBMPRAWDataFormat Format, int Plane,
             std::vector<std::uint8_t>& File, std::uint8_t* Row)
{
  const std::int64_t count = l.BufferRow / l.SampleBytes;
  if (Format == dfBinary) {
    std::fill(File.begin(), File.end(), 0);
    const bool whole = In.Read(File.data(), File.size()) == File.size();
    for (std::int64_t i = 0; i < count; ++i)
      std::memcpy(Row + SampleOffset(l, i, Plane), &File[static_cast<std::size_t>(i * l.SampleBytes)],
                  static_cast<std::size_t>(l.SampleBytes));
    return whole;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    if (!NextToken(In, Format == dfTextHex, v)) return false;
    StoreSample(Row + SampleOffset(l, i, Plane), v, l);
  }
  return true;
}

std::string SampleText(const std::uint8_t* At, const TRawLayout& l, bool Hex)
{
  char text[48] = {};
  if (l.Format == ie32f) {
    float v = 0;
    std::memcpy(&v, At, 4);
    const auto r = std::to_chars(text, text + sizeof text - 1, v);  // "." whatever the locale
    return std::string(text, r.ptr) + "\n";
  }
  unsigned v = *At;
  if (l.SampleBytes == 2) {
    std::uint16_t w = 0;
    std::memcpy(&w, At, 2);
    v = w;
  }
  if (!Hex) return std::to_string(v) + "\n";
  std::snprintf(text, sizeof text, "%04X\n", v);
  return text;
}

}  // namespace

void BMPRAWReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  const TRawLayout l = LayoutOf(Bitmap, IOParams);
  if (!l.Known()) return;
  if (l.Format == ie32f && IOParams.BMPRAW_DataFormat == dfTextHex) throw EIEException(u"Format unsupported");
  TIEBufferedReadStream in(Stream, 8192, false);
  in.SetPosition(in.Position() + std::max(IOParams.BMPRAW_HeaderSize, 0));
  std::vector<std::uint8_t> file(static_cast<std::size_t>(l.FileRow));
  TRowProgress progress(Progress, l.Planes * l.Height);
  for (int plane = 0; plane < l.Planes; ++plane)
    for (int y = 0; y < l.Height; ++y) {
      if (!progress.Row(plane * l.Height + y)) return;
      if (!ReadRow(in, l, IOParams.BMPRAW_DataFormat, plane, file, Bitmap.ScanLine(y))) return;
    }
  progress.Row(l.Planes * l.Height);
}

void BMPRAWWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  const TRawLayout l = LayoutOf(Bitmap, IOParams);
  if (!l.Known()) return;
  bool ownFlag = false;
  bool& failed = Progress.Aborting ? *Progress.Aborting : ownFlag;
  const TIOBMPRAWDataFormat format = IOParams.BMPRAW_DataFormat;
  const std::int64_t count = l.BufferRow / l.SampleBytes;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(l.FileRow));
  std::string text;
  TRowProgress progress(Progress, l.Planes * l.Height);
  for (int plane = 0; plane < l.Planes; ++plane)
    for (int y = 0; y < l.Height; ++y) {
      if (!progress.Row(plane * l.Height + y) || failed) return;
      const std::uint8_t* row = Bitmap.ScanLine(y);
      if (format == dfBinary) {
        std::fill(file.begin(), file.end(), 0);
        for (std::int64_t i = 0; i < count; ++i)
          std::memcpy(&file[static_cast<std::size_t>(i * l.SampleBytes)], row + SampleOffset(l, i, plane),
                      static_cast<std::size_t>(l.SampleBytes));
        SafeStreamWrite(Stream, failed, file.data(), file.size());
        continue;
      }
      text.clear();
      for (std::int64_t i = 0; i < count; ++i) text += SampleText(row + SampleOffset(l, i, plane), l, format == dfTextHex);
      SafeStreamWrite(Stream, failed, text.data(), text.size());
    }
  progress.Row(l.Planes * l.Height);
}

void BMPRAWReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                          bool Preview)
{
  if (!Preview) BMPRAWReadStream(Stream, Bitmap, IOParams, Progress);
}

}  // namespace imaging
