#include "imaging/ieImgKitIO.h"

#include "imaging/ieBitmap.h"
#include "imaging/ieDib.h"
#include "imaging/ieIOParams.h"
#include "imaging/iePDFWrite.h"
#include "imaging/iePSWrite.h"
#include "imaging/ieSettings.h"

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

TIEBitmap& TImgKitIO::CheckedBitmap()
{
  if (!fBitmap)
    throw EIEException(u"Active layer does not contain bitmap");
  return *fBitmap;
}

bool TImgKitIO::LoadStream(qvx::TStream& Stream, const TCodecRead& Read, int FileType, bool DefaultResolution)
{
  TIEBitmap& bitmap = CheckedBitmap();
  fAborting = false;
  TProgressRec progress = MakeProgressRec();
  TIOParams& p = OwnParams();
  p.ResetInfo(0);
  bitmap.RemoveAlphaChannel();
  Read(Stream, bitmap, p, progress);
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  if (DefaultResolution && p.DpiX() < 2)
    p.SetDpiX(g.DefaultDPIX);
  if (DefaultResolution && p.DpiY() < 2)
    p.SetDpiY(g.DefaultDPIY);
  p.FileName.clear();
  p.FileType = FileType;
  bitmap.SetModified(false);
  DoFinishWork();
  return !fAborting;
}

bool TImgKitIO::LoadStream(qvx::TStream& Stream, TIEReadImageStream Read, int FileType)
{
  return LoadStream(
      Stream,
      [Read](qvx::TStream& s, TIEBitmap& b, TIOParams& p, TProgressRec& r) { Read(s, b, p, r, false); },
      FileType);
}

bool TImgKitIO::SaveStream(qvx::TStream& Stream, const TCodecWrite& Write)
{
  TIEBitmap& bitmap = CheckedBitmap();
  fAborting = false;
  TProgressRec progress = MakeProgressRec();
  Write(Stream, bitmap, OwnParams(), progress);
  DoFinishWork();
  return !fAborting;
}

void TImgKitIO::LoadFile(const qvx::String& FileName, const std::function<void(qvx::TStream&)>& Load)
{
  fAborting = true;
  {
    qvx::TFileStream file(FileName, qvx::fmOpenRead);
    Load(file);
  }
  OwnParams().FileName = FileName;
}

void TImgKitIO::SaveFile(const qvx::String& FileName, int FileType, const std::function<void(qvx::TStream&)>& Save)
{
  CheckedBitmap();
  fAborting = true;
  {
    qvx::TFileStream file(FileName, qvx::fmCreate);
    Save(file);
  }
  OwnParams().FileName = FileName;
  OwnParams().FileType = FileType;
}

}  // namespace imaging
