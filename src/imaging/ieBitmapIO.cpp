// The image buffer's own file and stream operations, over a load/save object
// bound to the buffer.
#include "Common/xResources.h"
#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"

namespace imaging {

namespace {

std::unique_ptr<TImgKitIO> BoundIO(TIEBitmap& Bitmap, const TIOParams* IOParams)
{
  auto io = TImgKitIO::CreateFromBitmap(&Bitmap);
  if (IOParams)
    io->OwnParams().Assign(*IOParams);
  else if (Bitmap.ParamsEnabled())
    io->OwnParams().Assign(*Bitmap.Params());
  return io;
}

void ParamsBack(TImgKitIO& IO, TIEBitmap& Bitmap, TIOParams* IOParams)
{
  if (IOParams) IOParams->Assign(IO.OwnParams());
  if (Bitmap.ParamsEnabled()) Bitmap.Params()->Assign(IO.OwnParams());
}

// The sample layout a writer is told when no parameters came with the call.
void SamplesOfPixelFormat(TIEPixelFormat Format, TIOParams& Params)
{
  switch (Format) {
    case ie1g: Params.BitsPerSample = 1, Params.SamplesPerPixel = 1; break;
    case ie8p:
    case ie8g: Params.BitsPerSample = 8, Params.SamplesPerPixel = 1; break;
    case ie16g: Params.BitsPerSample = 16, Params.SamplesPerPixel = 1; break;
    case ie48RGB: Params.BitsPerSample = 16, Params.SamplesPerPixel = 3; break;
    case ieCMYK:
    case ie32RGB: Params.BitsPerSample = 8, Params.SamplesPerPixel = 4; break;
    case ie32f: Params.BitsPerSample = 32, Params.SamplesPerPixel = 1; break;
    default: Params.BitsPerSample = 8, Params.SamplesPerPixel = 3; break;
  }
}

// A stream read; a resource read is marked as one while it runs.
bool ReadStream(TIEBitmap& Bitmap, qvx::TStream& Stream, int FileType, TIOParams* IOParams, bool Resource)
{
  const std::unique_ptr<TImgKitIO> io = BoundIO(Bitmap, IOParams);
  if (Resource) io->OwnParams().IsResource = true;
  io->LoadFromStream(Stream, FileType);
  if (Resource) io->OwnParams().IsResource = false;
  ParamsBack(*io, Bitmap, IOParams);
  return !io->Aborting();
}

}  // namespace

bool TIEBitmap::Read(const qvx::String& FileName, TIOParams* IOParams, bool bCheckUnknown)
{
  const std::unique_ptr<TImgKitIO> io = BoundIO(*this, IOParams);
  io->LoadFromFile(FileName, bCheckUnknown);
  FFilename = FileName;
  FFileType = io->OwnParams().FileType;
  ParamsBack(*io, *this, IOParams);
  return !io->Aborting();
}

bool TIEBitmap::Read(qvx::TStream& Stream, int FileType, TIOParams* IOParams)
{
  return ReadStream(*this, Stream, FileType, IOParams, false);
}

bool TIEBitmap::LoadFromResource(qvx::StringView Name, int Format)
{
  const std::optional<std::string_view> data = qvx::FindResource(Name);
  if (!data) return false;
  qvx::TMemoryStream stream{std::string(*data)};
  return ReadStream(*this, stream, Format, nullptr, true);
}

bool TIEBitmap::Write(qvx::TStream& Stream, int FileType, TIOParams* IOParams)
{
  const std::unique_ptr<TImgKitIO> io = BoundIO(*this, IOParams);
  if (!IOParams && !ParamsEnabled()) SamplesOfPixelFormat(PixelFormat(), io->OwnParams());
  io->SaveToStream(Stream, FileType);
  return !io->Aborting();
}

}  // namespace imaging
