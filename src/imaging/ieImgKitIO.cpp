#include "imaging/ieImgKitIO.h"

#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"

namespace imaging {

TImgKitIO::TImgKitIO() : fOwnBitmap(std::make_unique<TIEBitmap>()), fBitmap(fOwnBitmap.get())
{
  // Made after the buffer, so the defaults take its size.
  fParams = std::make_unique<TIOParams>(this);
}

std::unique_ptr<TImgKitIO> TImgKitIO::CreateFromBitmap(TIEBitmap* Bitmap)
{
  auto io = std::make_unique<TImgKitIO>();
  io->SetAttachedIEBitmap(Bitmap);
  return io;
}

TImgKitIO::~TImgKitIO() = default;

void TImgKitIO::SetIEBitmap(TIEBitmap* Bitmap)
{
  if (Bitmap == fBitmap)
    return;
  fBitmap = Bitmap;
  fOwnBitmap.reset();
}

TIOParams& TImgKitIO::Params()
{
  if (fBitmap && fBitmap->ParamsEnabled())
    return *fBitmap->Params();
  return *fParams;
}

bool TImgKitIO::NativePixelFormat() const
{
  return fParams->NativePixelFormat;
}

void TImgKitIO::SetNativePixelFormat(bool Value)
{
  fParams->NativePixelFormat = Value;
}

TProgressRec TImgKitIO::MakeProgressRec()
{
  TProgressRec rec;
  rec.fOnProgress = [this](void*, int Percent) { DoProgress(Percent); };
  rec.Sender = this;
  rec.Aborting = &fAborting;
  return rec;
}

void TImgKitIO::DoProgress(int Percent)
{
  if (OnProgress)
    OnProgress(*this, Percent);
}

void TImgKitIO::DoFinishWork()
{
  DoProgress(100);
  if (OnFinishWork)
    OnFinishWork(*this);
}

}  // namespace imaging
