#include "imaging/ieNetpbm.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieColorConv.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieKitHelpers.h"
#include "imaging/ieLimits.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStreams.h"

namespace imaging {
namespace {

bool IsAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int HeaderNumber(const std::string& Token)
{
  if (Token.empty() || Token.size() > 9 || !std::all_of(Token.begin(), Token.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(Token);
}

// Bytes and tokens of a Netpbm file, through a read-ahead window.
class TPXMInput {
public:
  explicit TPXMInput(qvx::TStream& Stream) : fIn(Stream, 8192, false) {}

  // The next byte; -1 at the end.
  int Byte()
  {
    std::uint8_t c = 0;
    if (fIn.Read(&c, 1) != 1) {
      fEnd = true;
      return -1;
    }
    return c;
  }
  bool End() const { return fEnd; }
  std::size_t Read(void* Buffer, std::size_t Count) { return fIn.Read(Buffer, Count); }

  // A comment ("#" and its trimmed text) or the longest run of letters and
  // digits; the byte that ends it is consumed. Empty at the end.
  std::string Token()
  {
    int c = Byte();
    while (c >= 0 && c != '#' && !IsAlnum(c)) c = Byte();
    std::string token;
    if (c == '#') {
      while ((c = Byte()) >= 0 && c != '\r' && c != '\n') token += static_cast<char>(c);
      const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
      while (!token.empty() && blank(token.back())) token.pop_back();
      const auto first = std::find_if_not(token.begin(), token.end(), blank);
      return "#" + std::string(first, token.end());
    }
    for (; IsAlnum(c); c = Byte())
      if (token.size() < 32) token += static_cast<char>(c);  // longer than any header number
    return token;
  }

  // The next sample of a text form: false once the data has ended; Value is
  // -1 for a token that is no number.
  bool NextNumber(int& Value)
  {
    const std::string token = Token();
    if (token.empty()) return false;
    Value = HeaderNumber(token);
    return true;
  }

private:
  TIEBufferedReadStream fIn;
  bool fEnd = false;
};

struct TPXMHeader {
  char Kind = 0;  // '1' to '6'
  int Width = -1, Height = -1, MaxValue = -1;
};

// The header's tokens, comments into PXM_Comments.
TPXMHeader ReadHeader(TPXMInput& In, TIOParams& p)
{
  TPXMHeader h;
  int numbers = 0;
  std::string magic;
  while (!In.End()) {
    const std::string token = In.Token();
    if (token.empty()) break;
    if (token[0] == '#') {
      p.PXM_Comments.push_back(token.substr(1));
      continue;
    }
    if (magic.empty()) {
      magic = token;
      if (magic.size() == 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6') h.Kind = magic[1];
      if (h.Kind == 0) return h;
      if (h.Kind == '1' || h.Kind == '4') h.MaxValue = 1;
      continue;
    }
    const int value = HeaderNumber(token);
    if (numbers == 0) h.Width = value;
    if (numbers == 1) h.Height = value;
    if (numbers == 2) h.MaxValue = value;
    ++numbers;
    if (numbers == (h.Kind == '1' || h.Kind == '4' ? 2 : 3)) break;
  }
  return h;
}

// v of a sample whose maximum is Max, on 0 to Top; samples above Max count as Max.
int Scaled(int v, int Max, int Top)
{
  v = std::clamp(v, 0, Max);
  return static_cast<int>(static_cast<std::int64_t>(v) * Top / Max);
}

std::uint8_t Byte8(int v, int Max) { return static_cast<std::uint8_t>(Max == 255 ? std::clamp(v, 0, 255) : Scaled(v, Max, 255)); }

void SetLayout(const TPXMHeader& h, TIOParams& p)
{
  const bool wide = h.MaxValue > 255;
  switch (h.Kind) {
    case '1':
    case '4': p.BitsPerSample = 1, p.SamplesPerPixel = 1; break;
    case '2': p.BitsPerSample = 8, p.SamplesPerPixel = 1; break;
    case '3': p.BitsPerSample = 8, p.SamplesPerPixel = 3; break;
    case '5': p.BitsPerSample = wide ? 16 : 8, p.SamplesPerPixel = 1; break;
    default: p.BitsPerSample = wide ? 16 : 8, p.SamplesPerPixel = 3; break;
  }
}

TIEPixelFormat BufferFormat(const TPXMHeader& h, bool Native)
{
  if (h.Kind == '1' || h.Kind == '4') return ie1g;
  if (h.MaxValue > 255 && Native) return h.Kind == '5' ? ie16g : h.Kind == '6' ? ie48RGB : ie24RGB;
  return ie24RGB;
}

// One row of pixels from the data; false once the data has ended.
bool ReadRow(TPXMInput& In, const TPXMHeader& h, TIEBitmap& Bitmap, int y, std::vector<std::uint8_t>& Buffer)
{
  const int w = h.Width, m = h.MaxValue;
  std::uint8_t* row = Bitmap.ScanLine(y);
  auto* rgb = reinterpret_cast<TRGB*>(row);
  switch (h.Kind) {
    case '1':
      for (int x = 0; x < w;) {
        const int c = In.Byte();
        if (c < 0) return false;
        if (c != '0' && c != '1') continue;
        if (c == '0') row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));  // 1 is white in the buffer
        ++x;
      }
      return true;
    case '2':
    case '3':
      for (int x = 0; x < w; ++x) {
        std::uint8_t v[3];
        for (int c = 0; c < (h.Kind == '2' ? 1 : 3); ++c) {
          int sample = 0;
          if (!In.NextNumber(sample)) return false;
          v[c] = Byte8(sample, m);
        }
        rgb[x] = h.Kind == '2' ? TRGB{v[0], v[0], v[0]} : TRGB{v[2], v[1], v[0]};
      }
      return true;
    case '4': {
      const std::size_t bytes = (static_cast<std::size_t>(w) + 7) / 8;
      return In.Read(row, bytes) == bytes;
    }
    default: break;
  }
  const int channels = h.Kind == '5' ? 1 : 3, sampleBytes = m > 255 ? 2 : 1;
  Buffer.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(channels * sampleBytes), 0);
  const bool complete = In.Read(Buffer.data(), Buffer.size()) == Buffer.size();
  const auto sample = [&](std::size_t i) {
    return sampleBytes == 2 ? Buffer[2 * i] << 8 | Buffer[2 * i + 1] : int{Buffer[i]};
  };
  const TIEPixelFormat f = Bitmap.PixelFormat();
  for (int x = 0; x < w; ++x) {
    const std::size_t i = static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
    if (f == ie16g) {
      reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(Scaled(sample(i), m, 65535));
    } else if (f == ie48RGB) {
      reinterpret_cast<TRGB48*>(row)[x] = {static_cast<std::uint16_t>(Scaled(sample(i), m, 65535)),
                                           static_cast<std::uint16_t>(Scaled(sample(i + 1), m, 65535)),
                                           static_cast<std::uint16_t>(Scaled(sample(i + 2), m, 65535))};
    } else if (channels == 1) {
      const std::uint8_t g = Byte8(sample(i), m);
      rgb[x] = {g, g, g};
    } else {
      rgb[x] = {Byte8(sample(i + 2), m), Byte8(sample(i + 1), m), Byte8(sample(i), m)};
    }
  }
  return complete;
}

void TakePictureFacts(TIOParams& p, int Width, int Height)
{
  p.FreeColorMap();
  p.Width = p.OriginalWidth = Width;
  p.Height = p.OriginalHeight = Height;
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  p.SetDpiX(g.DefaultDPIX);
  p.SetDpiY(g.DefaultDPIY);
  p.SetImageCount(1);
}

void WriteText(qvx::TStream& Stream, TProgressRec& Progress, bool& Failed, const std::string& Text)
{
  SafeStreamWrite(Stream, Progress.Aborting ? *Progress.Aborting : Failed, Text.data(), Text.size());
}

// The written forms of the table, first match first.
enum class TPXMForm { None, P4, P5, P6Wide, P6Wide48, P6 };

TPXMForm FormOf(const TIEBitmap& Bitmap, const TIOParams& p)
{
  const TIEPixelFormat f = Bitmap.PixelFormat();
  if ((p.BitsPerSample == 1 && p.SamplesPerPixel == 1) || f == ie1g) return f == ie1g ? TPXMForm::P4 : TPXMForm::None;
  if (p.BitsPerSample == 8 && p.SamplesPerPixel == 1 && f == ie24RGB) return TPXMForm::P5;
  if (p.BitsPerSample == 16 && p.SamplesPerPixel == 3 && f == ie24RGB) return TPXMForm::P6Wide;
  if (f == ie48RGB) return TPXMForm::P6Wide48;
  if (f == ie24RGB) return TPXMForm::P6;
  return TPXMForm::None;
}

// Multi-byte integers of WBMP: 7 bits a byte, most significant first.
std::uint32_t ReadMultiByte(qvx::TStream& Stream)
{
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = 0;
    if (Stream.Read(&b, 1) != 1) break;
    value = value << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  return value;
}

void WriteMultiByte(std::string& Out, std::uint32_t Value)
{
  if (Value > 127) Out += static_cast<char>(0x80 | (Value >> 7));
  Out += static_cast<char>(Value & 0x7F);
}

}  // namespace

void PXMReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview)
{
  IOParams.PXM_Comments.clear();
  // Taken before the header: the input reads ahead.
  const std::uint64_t present = DataBytesLeft(Stream);
  TPXMInput in(Stream);
  const TPXMHeader h = ReadHeader(in, IOParams);
  // A maximum of 0 or one that is no number would divide by zero or negate.
  if (h.Kind == 0 || h.Width <= 0 || h.Height <= 0 || h.MaxValue < 1 || h.MaxValue > 65535 ||
      !FitsDataLimit(static_cast<std::uint64_t>(h.Width), static_cast<std::uint64_t>(h.Height), present))
    return AbortCodec(Progress);
  TakePictureFacts(IOParams, h.Width, h.Height);
  SetLayout(h, IOParams);
  if (Preview) return;
  const TIEPixelFormat format = BufferFormat(h, IOParams.NativePixelFormat);
  if (!AdmitBitmap(h.Width, h.Height, format, present) || !Bitmap.Allocate(h.Width, h.Height, format))
    return AbortCodec(Progress);
  if (h.Kind == '1')
    for (int y = 0; y < h.Height; ++y) std::memset(Bitmap.ScanLine(y), 0, static_cast<std::size_t>((h.Width + 7) / 8));
  TRowProgress progress(Progress, h.Height);
  std::vector<std::uint8_t> buffer;
  int rows = 0;
  // Work ends with the data: a short file leaves the other rows as allocated.
  while (rows < h.Height && ReadRow(in, h, Bitmap, rows, buffer)) progress.Row(++rows);
  if (h.Kind == '4') InvertBits(Bitmap);
}

void PXMWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  const TPXMForm form = FormOf(Bitmap, IOParams);
  if (form == TPXMForm::None) return;
  std::string comments;
  for (const std::string& c : IOParams.PXM_Comments) comments += "\n# " + c + "\n";
  const int w = Bitmap.Width(), h = Bitmap.Height();
  const char* magic = form == TPXMForm::P4 ? "P4 " : form == TPXMForm::P5 ? "P5 " : "P6 ";
  std::string header = magic + comments + std::to_string(w) + " " + std::to_string(h);
  if (form == TPXMForm::P5 || form == TPXMForm::P6) header += " 255";
  if (form == TPXMForm::P6Wide || form == TPXMForm::P6Wide48) header += " 65535";
  bool failed = false;
  WriteText(Stream, Progress, failed, header + "\n");
  TRowProgress progress(Progress, h);
  std::string row;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = Bitmap.ScanLine(y);
    row.clear();
    const auto* rgb = reinterpret_cast<const TRGB*>(in);
    const auto wide = [&row](int v) { row += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    for (int x = 0; form == TPXMForm::P4 && x < (w + 7) / 8; ++x) row += static_cast<char>(~in[x]);
    for (int x = 0; form == TPXMForm::P5 && x < w; ++x) row += static_cast<char>(GrayOf(rgb[x]));
    for (int x = 0; form == TPXMForm::P6 && x < w; ++x) row += {static_cast<char>(rgb[x].r), static_cast<char>(rgb[x].g), static_cast<char>(rgb[x].b)};
    for (int x = 0; form == TPXMForm::P6Wide && x < w; ++x) wide(rgb[x].r * 257), wide(rgb[x].g * 257), wide(rgb[x].b * 257);
    for (int x = 0; form == TPXMForm::P6Wide48 && x < w; ++x) {
      const TRGB48 c = reinterpret_cast<const TRGB48*>(in)[x];
      wide(c.r), wide(c.g), wide(c.b);
    }
    WriteText(Stream, Progress, failed, row);
    progress.Row(y + 1);
  }
}

void WBMPReadStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview)
{
  const std::uint32_t type = ReadMultiByte(Stream), fixed = ReadMultiByte(Stream);
  const std::uint32_t width = ReadMultiByte(Stream), height = ReadMultiByte(Stream);
  const std::uint64_t present = DataBytesLeft(Stream);
  if (type != 0 || fixed != 0 || width == 0 || height == 0 || !FitsDataLimit(width, height, present))
    return AbortCodec(Progress);
  IOParams.BitsPerSample = 1, IOParams.SamplesPerPixel = 1;
  TakePictureFacts(IOParams, static_cast<int>(width), static_cast<int>(height));
  if (Preview) return;
  if (!AdmitBitmap(width, height, ie1g, present) || !Bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), ie1g))
    return AbortCodec(Progress);
  TRowProgress progress(Progress, static_cast<int>(height));
  const std::size_t bytes = (width + 7) / 8;
  for (int y = 0; y < static_cast<int>(height); ++y) {
    if (Stream.Read(Bitmap.ScanLine(y), bytes) != bytes) break;  // the data has ended
    progress.Row(y + 1);
  }
}

void WBMPWriteStream(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams&, TProgressRec& Progress)
{
  std::unique_ptr<TIEBitmap> copy;
  if (Bitmap.PixelFormat() != ie1g) {
    copy = std::make_unique<TIEBitmap>();
    copy->Allocate(Bitmap.Width(), Bitmap.Height(), ie1g);
    copy->CopyAndConvertFormat(Bitmap);
  }
  TIEBitmap& work = copy ? *copy : Bitmap;
  int w = work.Width(), h = work.Height();
  if (w > 255 || h > 255) {
    // The top-left part of the picture's aspect, 255 on its longer side.
    const bool landscape = w > h;
    const int shortSide = static_cast<int>(static_cast<std::int64_t>(landscape ? h : w) * 255 / (landscape ? w : h));
    w = landscape ? 255 : shortSide;
    h = landscape ? shortSide : 255;
  }
  std::string out;
  out += '\0';
  out += '\0';
  WriteMultiByte(out, static_cast<std::uint32_t>(w));
  WriteMultiByte(out, static_cast<std::uint32_t>(h));
  const std::size_t bytes = (static_cast<std::size_t>(w) + 7) / 8;
  TRowProgress progress(Progress, h);
  Stream.Write(out.data(), out.size());
  for (int y = 0; y < h; ++y) {
    Stream.Write(work.ScanLine(y), bytes);
    progress.Row(y + 1);
  }
}

}  // namespace imaging
