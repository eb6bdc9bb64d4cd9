#pragma once
// TImgKitIO: the load/save object, the owner of one I/O parameter set and of
// the image buffer it works on (its own, or one the caller attaches and keeps).
// This is the object and its progress and failure contract; the loads and
// saves by format are added over it.
#include <functional>
#include <memory>

#include "imaging/ieFileFormats.h"
#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

class TImgKitIO {
public:
  // With a buffer of its own.
  TImgKitIO();
  // Works on Bitmap, which stays the caller's.
  static std::unique_ptr<TImgKitIO> CreateFromBitmap(TIEBitmap* Bitmap);
  ~TImgKitIO();
  TImgKitIO(const TImgKitIO&) = delete;
  TImgKitIO& operator=(const TImgKitIO&) = delete;

  // None after AttachedIEBitmap was given none.
  TIEBitmap* IEBitmap() const { return fBitmap; }
  // Works on Bitmap from now on; the buffer it made itself is freed.
  void SetIEBitmap(TIEBitmap* Bitmap);
  // As SetIEBitmap (there is no viewer to detach); none leaves it bufferless.
  void SetAttachedIEBitmap(TIEBitmap* Bitmap) { SetIEBitmap(Bitmap); }

  // The buffer's own parameters while it keeps them, else the object's.
  TIOParams& Params();
  // The object's own parameters, which the loads fill and the saves read.
  TIOParams& OwnParams() { return *fParams; }

  TColor Background() const { return fBackground; }
  void SetBackground(TColor Value) { fBackground = Value; }
  // The outcome of the last operation: true after a failure.
  bool Aborting() const { return fAborting; }
  void SetAborting(bool Value) { fAborting = Value; }
  bool NativePixelFormat() const;
  void SetNativePixelFormat(bool Value);

  std::function<void(TImgKitIO& Sender, int Percent)> OnProgress;
  std::function<void(TImgKitIO& Sender)> OnFinishWork;

  // The record a codec call gets: progress through DoProgress, the abort flag
  // this object's Aborting.
  TProgressRec MakeProgressRec();
  void DoProgress(int Percent);
  // Ends every load and save, failed ones too: progress 100, then OnFinishWork.
  void DoFinishWork();

  // Loads from the stream's position into the buffer and the own parameters
  // (reset first; a resolution below 2 becomes the default; FileType set,
  // FileName cleared); true unless the codec failed. PNG: the background goes
  // in as PNG_Background and comes back from it.
  bool LoadFromStreamJpeg(qvx::TStream& Stream);
  bool LoadFromStreamPNG(qvx::TStream& Stream);
  // Writes the buffer at the stream's position with the own parameters; the
  // JPEG marker list is first brought up to date (UpdateJPEGMarkers). The
  // buffer's alpha channel goes into PNG as its mask. True unless the codec failed.
  bool SaveToStreamJpeg(qvx::TStream& Stream);
  bool SaveToStreamPNG(qvx::TStream& Stream);

  // Rasterises the WMF or EMF picture into the buffer (ieImgKitIOMetafile.cpp).
  bool ImportMetafile(qvx::TStream& Stream, int Width, int Height, bool WithAlpha);
  bool ImportMetafile(const qvx::String& FileName, int Width, int Height, bool WithAlpha);

private:
  // Raises "Active layer does not contain bitmap" without a buffer.
  TIEBitmap& CheckedBitmap();
  bool LoadStream(qvx::TStream& Stream, TIEReadImageStream Read, int FileType);
  bool SaveStream(qvx::TStream& Stream, TIEWriteImageStream Write);

  std::unique_ptr<TIEBitmap> fOwnBitmap;
  TIEBitmap* fBitmap = nullptr;
  std::unique_ptr<TIOParams> fParams;
  TColor fBackground = 0;
  bool fAborting = false;
};

}  // namespace imaging
