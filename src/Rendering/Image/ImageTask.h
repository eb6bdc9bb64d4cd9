#pragma once
// The image tasks: one picture file read through the load/save object, changed
// by the job's options (annotations, crop, orientation, resize, transparency,
// canvas size, watermark) and written to a file or a stream. The preview runs
// the PNG task on a worker thread; a stop token lets its owner end the work
// between steps.
#include <optional>
#include <stop_token>

#include "Converter/Core/cmTask.h"
#include "Rendering/Image/ImageConvertProp.h"

namespace qvx {
class TStream;
}

namespace imaging {
class TIEBitmap;
class TImgKitIO;
class TIOParams;
}  // namespace imaging

namespace qvx {

class TImageTask : public TCustomTask {
public:
  // The job must be a TImageConvertProperties.
  explicit TImageTask(TCustomProperties& Properties);
  TImageConvertProperties& Properties() const { return static_cast<TImageConvertProperties&>(FProperties); }
};

class TImgKitTask : public TImageTask {
public:
  explicit TImgKitTask(TCustomProperties& Properties);

  // crOK whenever it returns normally; read failures go through ShowMessage
  // and leave the output empty. crCancel when the stop token ended the work
  // (nothing written).
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;

  // Not owned; when set, the output goes here instead of a file.
  TStream* OutputStream = nullptr;
  // Checked between the steps: read, turn, resample, write.
  std::stop_token StopToken;

protected:
  virtual void ProcessImage(imaging::TIEBitmap& Bitmap, imaging::TIOParams& Params);
  virtual void SaveImage(imaging::TImgKitIO& IO, const String& FileName);
  virtual void ForceOutputFolder(const String& FileName);
  TConvertResult LoadImage(imaging::TImgKitIO& IO, const String& FileName);
  bool Stopped() const { return StopToken.stop_requested(); }

private:
  void ApplyOrientation(imaging::TIEBitmap& Bitmap, imaging::TIOParams& Params, int Value);
  void Orientate(imaging::TIEBitmap& Bitmap, imaging::TIOParams& Params);
  void ResizeImage(imaging::TIEBitmap& Bitmap);
  void ApplyTransparency(imaging::TIEBitmap& Bitmap, const imaging::TIOParams& Params);
  void ApplyCanvasSize(imaging::TIEBitmap& Bitmap);
  void PaintWatermark(imaging::TIEBitmap& Bitmap);

  int FCurrentPercent = 0;
};

// Output fit for a 24-bit PNG: pictures of more than one bit per sample become
// 24-bit RGB; one-bit pictures stay one-bit.
class TImageTaskPNG : public TImgKitTask {
public:
  using TImgKitTask::TImgKitTask;

protected:
  void ProcessImage(imaging::TIEBitmap& Bitmap, imaging::TIOParams& Params) override;
};

// The preview's picture: the PNG of FileName fitted into Size (thumbnail,
// turned by its EXIF orientation); empty when the picture is unreadable; none
// when Stop ended the work.
std::optional<RawByteString> LoadThumbnailPNG(const String& FileName, TPoint Size, std::stop_token Stop);

}  // namespace qvx
