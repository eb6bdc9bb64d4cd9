#include "imaging/iePageCodings.h"

#include <algorithm>

#include "imaging/ieBitmap.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieLZW.h"
#include "imaging/ieLimits.h"

namespace imaging {

namespace {

constexpr int kLineLimit = 74;  // a line break once a line holds more
constexpr std::size_t kMaxRun = 128;

std::size_t OneBitRowBytes(int Width) { return (static_cast<std::size_t>(Width) + 7) / 8; }

std::size_t RowBytes(TIEPageImage& Image)
{
  const int w = Image.Bitmap()->Width();
  return Image.OneBit() ? OneBitRowBytes(w) : static_cast<std::size_t>(w) * 3;
}

class TASCII85Out {
public:
  explicit TASCII85Out(std::string& Out) : fOut(Out) {}
  void Char(char c)
  {
    fOut += c;
    ++fCount;
    if (++fLine > kLineLimit) {
      fOut += "\r\n";
      fLine = 0;
    }
  }
  std::int64_t Count() const { return fCount; }

private:
  std::string& fOut;
  int fLine = 0;
  std::int64_t fCount = 0;
};

}  // namespace

TIEPageImage::TIEPageImage(TIEBitmap& Source, bool ForceColour)
{
  if (Source.IsEmpty() || !FitsCanvasLimit(static_cast<std::uint64_t>(Source.Width()),
                                           static_cast<std::uint64_t>(Source.Height())))
    return;
  const TIEPixelFormat format = Source.PixelFormat();
  if (format == ie24RGB || (format == ie1g && !ForceColour)) {
    fBitmap = &Source;
    return;
  }
  fCopy = std::make_unique<TIEBitmap>();
  fCopy->Assign(Source);
  fCopy->SetPixelFormat(ie24RGB);
  if (fCopy->PixelFormat() == ie24RGB) fBitmap = fCopy.get();
}

TIEPageImage::~TIEPageImage() = default;

bool TIEPageImage::OneBit() const { return fBitmap && fBitmap->PixelFormat() == ie1g; }

const std::uint8_t* TIEPageImage::Row(int Y)
{
  const std::uint8_t* row = fBitmap->ScanLine(Y);
  if (OneBit()) return row;
  const std::size_t w = static_cast<std::size_t>(fBitmap->Width());
  fRGB.resize(w * 3);
  for (std::size_t x = 0; x < w; ++x) {
    fRGB[3 * x] = static_cast<char>(row[3 * x + 2]);
    fRGB[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
    fRGB[3 * x + 2] = static_cast<char>(row[3 * x]);
  }
  return reinterpret_cast<const std::uint8_t*>(fRGB.data());
}

TPageFit FitOnPaper(int ImageWidth, int ImageHeight, std::int64_t PaperWidth, std::int64_t PaperHeight)
{
  const std::int64_t w = std::max(ImageWidth, 1), h = std::max(ImageHeight, 1);
  TPageFit fit;
  // g = min(Q / h, P / w) compared without rounding: P * h <= Q * w.
  if (PaperWidth * h <= PaperHeight * w) {
    fit.W = PaperWidth;
    fit.H = h * PaperWidth / w;
  } else {
    fit.W = w * PaperHeight / h;
    fit.H = PaperHeight;
  }
  fit.W = std::max<std::int64_t>(fit.W, 1);
  fit.H = std::max<std::int64_t>(fit.H, 1);
  return fit;
}

void RunLengthEncode(const std::uint8_t* Data, std::size_t Length, std::string& Out)
{
  std::size_t i = 0;
  while (i < Length) {
    if (i + 1 < Length && Data[i] == Data[i + 1]) {
      std::size_t run = 2;
      while (run < kMaxRun && i + run < Length && Data[i + run] == Data[i]) ++run;
      Out += static_cast<char>(257 - run);
      Out += static_cast<char>(Data[i]);
      i += run;
      continue;
    }
    std::size_t run = 1;
    while (run < kMaxRun && i + run < Length && !(i + run + 1 < Length && Data[i + run] == Data[i + run + 1])) ++run;
    Out += static_cast<char>(run - 1);
    Out.append(reinterpret_cast<const char*>(Data + i), run);
    i += run;
  }
  Out += static_cast<char>(128);
}

std::int64_t ASCII85Encode(const std::uint8_t* Data, std::size_t Length, std::string& Out)
{
  TASCII85Out out(Out);
  for (std::size_t i = 0; i < Length; i += 4) {
    const std::size_t n = std::min<std::size_t>(4, Length - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) group = group << 8 | (k < n ? Data[i + k] : 0u);
    if (n == 4 && group == 0) {
      out.Char('z');
      continue;
    }
    char digits[5];
    for (int k = 4; k >= 0; --k) {
      digits[k] = static_cast<char>('!' + group % 85);
      group /= 85;
    }
    for (std::size_t k = 0; k < n + 1; ++k) out.Char(digits[k]);
  }
  Out += "~>\r\n";
  return out.Count();
}

bool FaxEncodeImage(TIEPageImage& Image, TFaxKind Kind, std::string& Out, TProgressRec& Progress)
{
  TIEBitmap& bitmap = *Image.Bitmap();
  const auto code = Kind == TFaxKind::G4 ? CCITTEncodeG4 : CCITTEncodeG3TwoD;
  qvx::TMemoryStream stream;
  TCCITTEncodeState state;
  bool aborting = false;
  TRowProgress progress(Progress, bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Rows as stored (1 = white) go to a coder taking 1 for black; the
    // readers' BlackIs1 turns them back.
    code(Image.Row(y), bitmap.Width(), stream, 1, aborting, state);
    if (!progress.Row(y + 1)) return false;
  }
  code(nullptr, bitmap.Width(), stream, 1, aborting, state);
  Out = stream.Data();
  return !aborting;
}

bool JoinRows(TIEPageImage& Image, std::string& Out, TProgressRec& Progress)
{
  const int height = Image.Bitmap()->Height();
  const std::size_t bytes = RowBytes(Image);
  Out.clear();
  Out.reserve(bytes * static_cast<std::size_t>(height));
  TRowProgress progress(Progress, height);
  for (int y = 0; y < height; ++y) {
    Out.append(reinterpret_cast<const char*>(Image.Row(y)), bytes);
    if (!progress.Row(y + 1)) return false;
  }
  return true;
}

bool LZWEncodeImage(TIEPageImage& Image, const TIOParams& IOParams, std::string& Out, TProgressRec& Progress)
{
  const TTIFFLZWCompFunc code = IOParams.TIFF_LZWCompFunc ? IOParams.TIFF_LZWCompFunc : TIFFLZWCompress;
  const int height = Image.Bitmap()->Height();
  const int bytes = static_cast<int>(RowBytes(Image));
  qvx::TMemoryStream stream;
  void* id = nullptr;
  TRowProgress progress(Progress, height);
  bool going = true;
  for (int y = 0; y < height && going; ++y) {
    code(Image.Row(y), bytes, stream, id);
    going = progress.Row(y + 1);
  }
  code(nullptr, 0, stream, id);  // ends the data and frees the coder
  Out = stream.Data();
  return going;
}

bool JPEGEncodeImage(TIEPageImage& Image, TIOParams& IOParams, std::string& Out, TProgressRec& Progress)
{
  qvx::TMemoryStream stream;
  JPEGWriteRegistered(stream, *Image.Bitmap(), IOParams, Progress);
  Out = stream.Data();
  return !CodecAborting(Progress) && !Out.empty();
}

}  // namespace imaging
