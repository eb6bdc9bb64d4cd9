/*
 * Turns one picture into another: Convert loads it into a bitmap, ProcessImage changes it as the
 * job's TImageConvertProperties ask, and SaveImage writes it to a file or to OutputStream. One
 * TImgKitIO supplies the TIOParams for the whole run, so resolution and EXIF values set while
 * processing are there when saving. The steps depend on their order, since each works on the size
 * and pixels the previous one left. Stops are noticed only between steps and make Convert return
 * crCancel. TImageTaskPNG adds depth and resolution rules, and LoadThumbnailPNG runs that task
 * entirely in memory.
 */
#include "Rendering/Image/ImageTask.h"

#include <algorithm>

#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xStreams.h"
#include "imaging/ieAnnot.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieOrientation.h"
#include "platform/draw/drIECanvas.h"

namespace qvx {

using imaging::TIEBitmap;
using imaging::TImgKitIO;
using imaging::TIOParams;

namespace {

// Orientation values that the vision library would answer (text direction)
// are not available here: 11 changes nothing.
constexpr int kOrientationByText = 11;
// TIFF and JPEG corner keys allow for compression noise.
constexpr int kCornerTolerance = 8;

imaging::TRGB ToRGB(TColor Color)
{
  // TRGB is filled in the order blue, green, red, while TColor keeps red in its low byte: 0x0000FF
  // gives b 0, g 0, r 255.
  return {static_cast<std::uint8_t>((Color >> 16) & 0xFF), static_cast<std::uint8_t>((Color >> 8) & 0xFF),
          static_cast<std::uint8_t>(Color & 0xFF)};
}

// Every pixel between Low and High (each channel) gets alpha 0.
void MakeRangeTransparent(TIEBitmap& Bitmap, imaging::TRGB Low, imaging::TRGB High)
{
  // Rows are read as three bytes per pixel, so callers must convert the bitmap to ie24RGB first.
  // Both bounds are inclusive, and pixels outside them keep their alpha, which lets several calls
  // add up.
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const auto* row = reinterpret_cast<const imaging::TRGB*>(Bitmap.ScanLine(y));
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const imaging::TRGB p = row[x];
      if (p.r >= Low.r && p.r <= High.r && p.g >= Low.g && p.g <= High.g && p.b >= Low.b && p.b <= High.b)
        Bitmap.SetAlpha(x, y, 0);
    }
  }
}

std::uint8_t Clamp(int Value)
{
  return static_cast<std::uint8_t>(std::clamp(Value, 0, 255));
}

bool FullyOpaque(TIEBitmap& Alpha)
{
  for (int y = 0; y < Alpha.Height(); ++y) {
    const std::uint8_t* row = Alpha.ScanLine(y);
    if (std::any_of(row, row + Alpha.Width(), [](std::uint8_t a) { return a != 255; })) return false;
  }
  return true;
}

// The best icon of a file: the highest bit count, then the widest; the first wins a tie.
int BestIcon(const TIOParams& Params)
{
  // With 32 px at 8 bits, 16 px at 32 bits and 48 px at 32 bits, best moves from 0 to 1 by depth,
  // then to 2 by width. A width of 0 ends the list; an empty list gives 0.
  int best = 0;
  for (int i = 1; i < static_cast<int>(Params.ICO_BitCount.size()); ++i) {
    if (Params.ICO_Sizes[i].Width == 0) break;
    const bool deeper = Params.ICO_BitCount[i] > Params.ICO_BitCount[best];
    const bool wider = Params.ICO_BitCount[i] == Params.ICO_BitCount[best] &&
                       Params.ICO_Sizes[i].Width > Params.ICO_Sizes[best].Width;
    if (deeper || wider) best = i;
  }
  return best;
}

}  // namespace

TImageTask::TImageTask(TCustomProperties& Properties) : TCustomTask(Properties)
{
  QVX_ASSERT(dynamic_cast<TImageConvertProperties*>(&Properties) != nullptr, "An image task needs an image job");
}

TImgKitTask::TImgKitTask(TCustomProperties& Properties) : TImageTask(Properties)
{
  SetFileIndex(0);
}

void TImgKitTask::ForceOutputFolder(const String& FileName)
{
  const String folder = ExtractFilePathAny(FileName);
  // A bare name such as "preview.png" has no folder part, so nothing is created for it.
  if (!folder.empty()) ForceFolder(folder);
}

TConvertResult TImgKitTask::Convert(const String& Source, const String& Dest, const TCustomInfoRef&)
{
  ForceOutputFolder(Dest);
  FCurrentPercent = 0;
  TIEBitmap bitmap;
  TImgKitIO io;
  io.SetAttachedIEBitmap(&bitmap);
  io.OnProgress = [this](TImgKitIO&, int Percent) {
    bool cancel = false;
    // Loading fills the first half of the progress and saving the second: 60 percent gives 30
    // while FCurrentPercent is 0, and 80 once it is 100.
    DoProgress((Percent + FCurrentPercent) / 2, cancel);
  };
  // A picture that was not loaded still ends with crOK, but nothing is written and FDestinations
  // gets no entry.
  if (LoadImage(io, Source) != crOK) return crOK;
  if (Stopped()) return crCancel;
  ProcessImage(bitmap, io.Params());
  if (Stopped()) return crCancel;
  FCurrentPercent = 100;
  // A picture without pixels leaves an empty file at Dest, or an untouched OutputStream.
  if (bitmap.Width() > 0 && bitmap.Height() > 0) SaveImage(io, Dest);
  else if (!OutputStream) TFileStream(Dest, fmCreate);
  FDestinations.push_back(Dest);
  return crOK;
}

TConvertResult TImgKitTask::LoadImage(TImgKitIO& IO, const String& FileName)
{
  TIOParams& params = IO.Params();
  params.RAW_QuickInterpolate = false;
  params.RAW_UseCameraWB = params.RAW_FourColorRGB = params.RAW_UseAutoWB = true;
  const String ext = GetFileExtLower(FileName);
  const String unreadable = u"Can not load image:\r\n" + FileName;
  try {
    if (ext == u"svg") {
      try {
        IO.LoadFromFileAuto(FileName);
      } catch (const EFOpenError&) {
        return crSkip;  // an SVG that is not there ends silently
      }
      return params.FileType == 0 ? crSkip : crOK;
    }
    // Layered pictures (".psd", ".pdd") have no layer view here: they load
    // flat by content like any other picture, or fail as unreadable.
    IO.SetBackground(imaging::clWhite);
    params.BMP_HandleTransparency = true;
    if (ext == u"pcd") params.SetImageIndex(Properties().PCD_ImageIndex);
    if (ext == u"ico" || ext == u"icns") {
      // The parameters are read ahead of the pixels because the image index has to be chosen
      // before the load below. If they cannot be read, the index stays as it was.
      if (IO.ParamsFromFile(FileName)) params.SetImageIndex(BestIcon(params));
    }
    IO.LoadFromFileAuto(FileName);
    if (IO.Aborting() || IO.IEBitmap()->Width() == 0 || IO.IEBitmap()->Height() == 0)
      return ShowMessage(unreadable, mtError);
  } catch (const EFOpenError& e) {
    return ShowMessage(e.Message() + u"\rContinue?", mtError);
  }
  return crOK;
}

void TImgKitTask::ProcessImage(TIEBitmap& Bitmap, TIOParams& Params)
{
  if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  TImageConvertProperties& job = Properties();
  // Annotations are drawn before cropping, turning and resizing, so they go through the same
  // changes as the pixels beneath them.
  if (Params.HasImagingAnnot() && Params.ImagingAnnot().ObjectsCount() > 0) {
    const TImageConvertType type = job.ConvertType();
    if (Bitmap.PixelFormat() < imaging::ie24RGB && (type == itJPG || type == itPNG || type == itPDF))
      Bitmap.SetPixelFormat(imaging::ie24RGB);
    Params.ImagingAnnot().DrawToBitmap(Bitmap, true);
  }
  const TRect& crop = job.Crop;
  const bool anyCrop = crop.Left != 0 || crop.Top != 0 || crop.Right != 0 || crop.Bottom != 0;
  // Margins that would leave no pixel are ignored as a whole. The right and bottom corners are
  // inclusive: a width of 100 with 10 off the left and 20 off the right keeps columns 10 to 79,
  // which is 70 pixels.
  if (anyCrop && Bitmap.Width() - crop.Left - crop.Right >= 1 && Bitmap.Height() - crop.Top - crop.Bottom >= 1)
    Bitmap.Crop(crop.Left, crop.Top, Bitmap.Width() - crop.Right - 1, Bitmap.Height() - crop.Bottom - 1);
  Orientate(Bitmap, Params);
  if (Stopped()) return;
  if (job.ResizeType() != irtNone) ResizeImage(Bitmap);
  if (Stopped()) return;
  // Runs before the canvas grows, so a corner key colour comes from the picture and not from an
  // added margin.
  ApplyTransparency(Bitmap, Params);
  ApplyCanvasSize(Bitmap);
  PaintWatermark(Bitmap);
  Params.SetEXIF_ExifImageWidth(Bitmap.Width());
  Params.SetEXIF_ExifImageHeight(Bitmap.Height());
}

void TImgKitTask::ApplyOrientation(TIEBitmap& Bitmap, TIOParams& Params, int Value)
{
  if (Value == 1) return;
  if (Value >= 2 && Value <= 8) {
    imaging::ApplyOrientation(Bitmap, Value);
    // Values 5 to 8 exchange width and height, so the two resolutions change places as well: 300 x
    // 150 dpi becomes 150 x 300.
    if (Value >= 5) {
      const int dpiX = Params.DpiX();
      Params.SetDpiX(Params.DpiY());
      Params.SetDpiY(dpiX);
    }
  }
  // kOrientationByText and unknown values leave the pixels as they are.
  static_cast<void>(kOrientationByText);
  // The turn is now in the pixels; a leftover tag would make viewers turn the picture a second
  // time.
  Params.SetEXIF_Orientation(1);
}

void TImgKitTask::Orientate(TIEBitmap& Bitmap, TIOParams& Params)
{
  const int value = Properties().Orientation;
  if (value == 1) return;
  const bool byFile = Params.EXIF_HasEXIFData && Params.FileType != imaging::ioRAW;
  if (value == -1) {
    if (!byFile) Params.SetEXIF_Orientation(1);
    else ApplyOrientation(Bitmap, Params, Params.EXIF_Orientation());
    return;
  }
  // The file's own tag is applied first, so the chosen value acts on the upright picture.
  if (byFile) ApplyOrientation(Bitmap, Params, Params.EXIF_Orientation());
  ApplyOrientation(Bitmap, Params, value);
}

void TImgKitTask::ResizeImage(TIEBitmap& Bitmap)
{
  const TPoint target = Properties().Resize;
  if ((Bitmap.Width() == target.X && Bitmap.Height() == target.Y) || target.X == 0 || target.Y == 0) return;
  int width = target.X, height = target.Y;
  if (Properties().ResizeType() != irtStretch) {
    const TRect fit =
        CenterFitRect(false, Properties().ResizeType() == irtFit, Bitmap.Width(), Bitmap.Height(), target.X, target.Y);
    // Should the fit of a very thin picture come out with a side of 0, one pixel is kept.
    width = std::max(1, RectWidth(fit));
    height = std::max(1, RectHeight(fit));
  }
  if (width != Bitmap.Width() || height != Bitmap.Height()) Bitmap.Resample(width, height, imaging::rfLanczos3, false);
}

void TImgKitTask::ApplyTransparency(TIEBitmap& Bitmap, const TIOParams& Params)
{
  TImageConvertProperties& job = Properties();
  switch (job.TransparencyMethod) {
    case tpmNoTransparency:
      // The first argument is true as soon as one alpha value is below 255.
      if (Bitmap.HasAlphaChannel()) Bitmap.RemoveAlphaChannel(!FullyOpaque(Bitmap.AlphaChannel()), job.TransparencyBkgnd());
      break;
    case tpmColors: {
      const std::vector<TColor>& colors = job.TransparencyColors();
      if (colors.empty()) break;
      if (Bitmap.PixelFormat() != imaging::ie24RGB) Bitmap.SetPixelFormat(imaging::ie24RGB);
      // Equal bounds mean that only exact matches of a listed colour become transparent.
      for (TColor color : colors) MakeRangeTransparent(Bitmap, ToRGB(color), ToRGB(color));
      break;
    }
    case tpmSourceFile: {
      if (job.SourceFileTransparency == stpAlpha) break;
      if (Bitmap.PixelFormat() != imaging::ie24RGB) Bitmap.SetPixelFormat(imaging::ie24RGB);
      const int right = Bitmap.Width() - 1, bottom = Bitmap.Height() - 1;
      const bool top = job.SourceFileTransparency == stpTopLeft || job.SourceFileTransparency == stpTopRight;
      const bool left = job.SourceFileTransparency == stpTopLeft || job.SourceFileTransparency == stpBottomLeft;
      const imaging::TRGB key = Bitmap.GetPixel24RGB(left ? 0 : right, top ? 0 : bottom);
      const int tolerance =
          Params.FileType == imaging::ioTIFF || Params.FileType == imaging::ioJPEG ? kCornerTolerance : 0;
      // Clamping stops the byte from wrapping: a red of 250 with tolerance 8 gives 242 to 255,
      // where 258 would turn into 2 and match nothing.
      const imaging::TRGB low{Clamp(key.b - tolerance), Clamp(key.g - tolerance), Clamp(key.r - tolerance)};
      const imaging::TRGB high{Clamp(key.b + tolerance), Clamp(key.g + tolerance), Clamp(key.r + tolerance)};
      MakeRangeTransparent(Bitmap, low, high);
      break;
    }
  }
}

void TImgKitTask::ApplyCanvasSize(TIEBitmap& Bitmap)
{
  const TCanvasSize& canvas = Properties().CanvasSize();
  if (!canvas.Enabled || Properties().ConvertType() == itICO) return;
  // Filling the margins by their content needs the vision library: they keep the plain fill.
  const double fill = static_cast<double>(canvas.Fill == cfColor ? canvas.FillColor : imaging::clWhite);
  const std::uint8_t alpha = canvas.Fill == cfTransparent ? 0 : 255;
  if (canvas.ResizeMethod == crmAbsolute) {
    if (Bitmap.Width() == canvas.Width && Bitmap.Height() == canvas.Height) return;
    if (canvas.Width <= 0 || canvas.Height <= 0) return;
    // The alignments are numbered row by row, three to a row: ciaMiddleRight is 5, giving column 2
    // and row 1.
    const int column = canvas.ImageAlign % 3, row = canvas.ImageAlign / 3;
    Bitmap.Resize(canvas.Width, canvas.Height, fill, alpha, static_cast<imaging::TIEHAlign>(column),
                  static_cast<imaging::TIEVAlign>(row));
    return;
  }
  // Each call grows one side, and negative amounts count as 0, so this method never shrinks the
  // picture. Adding 10 left and right and 5 top and bottom turns 100 x 80 into 120 x 90.
  const TRect& add = canvas.RelativeSize;
  Bitmap.Resize(0, std::max(0, add.Top), 0, 0, fill, alpha);
  Bitmap.Resize(0, 0, 0, std::max(0, add.Bottom), fill, alpha);
  Bitmap.Resize(std::max(0, add.Left), 0, 0, 0, fill, alpha);
  Bitmap.Resize(0, 0, std::max(0, add.Right), 0, fill, alpha);
}

void TImgKitTask::PaintWatermark(TIEBitmap& Bitmap)
{
  const TWatermarkProperties& watermark = Properties().Watermark();
  if (!watermark.Visible()) return;
  // The engine canvas over a buffer draws on 24-bit pixels only.
  if (Bitmap.PixelFormat() != imaging::ie24RGB) Bitmap.SetPixelFormat(imaging::ie24RGB);
  // Taken after the canvas step, so the area for the mark includes any added margins.
  const TRect whole{0, 0, Bitmap.Width(), Bitmap.Height()};
  if (auto canvas = draw::CreateBufferCanvas(Bitmap)) watermark.PaintTo(canvas->Engine(), whole, Destination());
  if (!Bitmap.HasAlphaChannel()) return;
  // The mark shows on transparent parts too: painted once more over the alpha values.
  TIEBitmap alpha(Bitmap.AlphaChannel());
  alpha.SetPixelFormat(imaging::ie24RGB);
  if (auto canvas = draw::CreateBufferCanvas(alpha)) watermark.PaintTo(canvas->Engine(), whole, Destination());
  alpha.SetPixelFormat(imaging::ie8g);
  Bitmap.AlphaChannel().AssignImage(alpha);
}

void TImgKitTask::SaveImage(TImgKitIO& IO, const String& FileName)
{
  // With a stream set, FileName only selects the format by its extension.
  if (OutputStream) IO.SaveToStream(*OutputStream, imaging::ExtensionFileType(FileName));
  else IO.SaveToFile(FileName);
}

// Returns no value when the conversion was cancelled, an empty string when the picture could not
// be loaded or an exception ended the work, and the PNG bytes otherwise.
std::optional<RawByteString> LoadThumbnailPNG(const String& FileName, TPoint Size, std::stop_token Stop)
{
  TImageConvertProperties job;
  job.SetConvertType(itPNG);
  // The task's constructor calls SetFileIndex(0), so the list gets its file before the task is
  // built.
  job.List().Add(FileName);
  job.SetResizeType(irtThumbnail);
  job.Resize = Size;
  job.Orientation = -1;
  TImageTaskPNG task(job);
  TMemoryStream output;
  task.OutputStream = &output;
  task.StopToken = Stop;
  try {
    if (task.Convert(FileName, u"preview.png", {}) != crOK) return std::nullopt;
  } catch (const std::exception&) {
    // A worker thread must not end by an exception: the picture shows as unreadable.
    return RawByteString();
  }
  return output.Data();
}

void TImageTaskPNG::ProcessImage(TIEBitmap& Bitmap, TIOParams& Params)
{
  TImgKitTask::ProcessImage(Bitmap, Params);
  // Anything deeper than 1 bit per sample is written as 24-bit colour; 1-bit pictures skip this
  // conversion.
  if (Params.BitsPerSample > 1) {
    Params.BitsPerSample = 8;
    Params.SamplesPerPixel = 3;
    Bitmap.SetPixelFormat(imaging::ie24RGB);
  }
  // Set after the base step, so the exchange of resolutions during turning cannot affect it.
  if (const int dpi = Properties().PNG().DPI; dpi > 0) {
    Params.SetDpiX(dpi);
    Params.SetDpiY(dpi);
  }
}

}  // namespace qvx
