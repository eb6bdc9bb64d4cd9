#include "imaging/ieStreams.h"

#include <algorithm>
#include <cstring>

#include "imaging/ieDib.h"

namespace imaging {

TIEBufferedReadStream::TIEBufferedReadStream(qvx::TStream& InputStream, int BufferSize, bool UseRelativePosition)
    : fStream(InputStream), fMemory(static_cast<std::size_t>(std::max(BufferSize, 0)))
{
  fSize = fStream.Size();
  fPosition = fStream.Position();
  fRelativePosition = UseRelativePosition ? fPosition : 0;
  Fill();
}

TIEBufferedReadStream::~TIEBufferedReadStream()
{
  if (!fMemory.empty()) fStream.Seek(fPosition, qvx::soBeginning);
}

void TIEBufferedReadStream::Fill()
{
  fPositionBuf = 0;
  fBufferFill = 0;
  if (fMemory.empty()) return;
  fStream.Seek(fPosition, qvx::soBeginning);
  const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(fSize - fPosition, 0, std::ssize(fMemory)));
  fBufferFill = static_cast<std::int64_t>(fStream.Read(fMemory.data(), want));
}

std::size_t TIEBufferedReadStream::Read(void* Buffer, std::size_t Count)
{
  if (fMemory.empty()) return fStream.Read(Buffer, Count);
  fOverPosition = false;
  const std::int64_t left = std::max<std::int64_t>(fSize - fPosition, 0);
  if (static_cast<std::uint64_t>(Count) > static_cast<std::uint64_t>(left)) {
    Count = static_cast<std::size_t>(left);
    fOverPosition = true;
  }
  auto* out = static_cast<std::uint8_t*>(Buffer);
  if (Count == 1) {
    if (fPositionBuf >= fBufferFill) Fill();
    if (fPositionBuf >= fBufferFill) return 0;  // the input gave less than its size
    *out = fMemory[static_cast<std::size_t>(fPositionBuf++)];
    ++fPosition;
    return 1;
  }
  std::size_t done = 0;
  while (done < Count) {
    if (fPositionBuf >= fBufferFill) {
      Fill();
      if (fBufferFill == 0) break;
    }
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Count - done), fBufferFill - fPositionBuf));
    std::memcpy(out + done, fMemory.data() + fPositionBuf, n);
    done += n;
    fPositionBuf += static_cast<std::int64_t>(n);
    fPosition += static_cast<std::int64_t>(n);
  }
  return done;
}

std::size_t TIEBufferedReadStream::Write(const void*, std::size_t)
{
  throw EIEException(u"TIEBufferedReadStream cannot write!");
}

void TIEBufferedReadStream::SetSize(std::int64_t)
{
  throw EIEException(u"TIEBufferedReadStream cannot write!");
}

std::int64_t TIEBufferedReadStream::Size()
{
  if (fMemory.empty()) return fStream.Size();
  return fSize - fRelativePosition;
}

std::int64_t TIEBufferedReadStream::Seek(std::int64_t Offset, qvx::TSeekOrigin Origin)
{
  if (fMemory.empty()) return fStream.Seek(Offset, Origin);
  fOverPosition = false;
  std::int64_t target = 0;
  switch (Origin) {
    case qvx::soBeginning: target = fRelativePosition + Offset; break;
    case qvx::soCurrent: target = fPosition + Offset; break;
    // From the end counts backwards whatever the sign.
    case qvx::soEnd: target = fSize - (Offset < 0 ? -Offset : Offset); break;
  }
  if (target < 0) target = 0;
  if (target >= fSize) {
    target = fSize;
    fOverPosition = true;
  }
  const std::int64_t inWindow = target - (fPosition - fPositionBuf);
  if (inWindow >= 0 && inWindow < fBufferFill) {
    fPositionBuf = inWindow;
    fPosition = target;
  } else {
    fPosition = target;
    Fill();
  }
  return fPosition - fRelativePosition;
}

TIEBufferedWriteStream::TIEBufferedWriteStream(qvx::TStream& OutputStream, int BufferSize)
    : fStream(OutputStream), fMemory(static_cast<std::size_t>(std::max(BufferSize, 1)))
{
}

TIEBufferedWriteStream::~TIEBufferedWriteStream()
{
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; callers that care flush first.
  }
}

void TIEBufferedWriteStream::Flush()
{
  if (fBufferPos == 0) return;
  const std::size_t n = fBufferPos;
  fBufferPos = 0;
  fStream.WriteBuffer(fMemory.data(), n);
}

std::size_t TIEBufferedWriteStream::Read(void*, std::size_t)
{
  throw EIEException(u"TIEBufferedWriteStream cannot read!");
}

std::size_t TIEBufferedWriteStream::Write(const void* Buffer, std::size_t Count)
{
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  std::size_t done = 0;
  while (done < Count) {
    const std::size_t n = std::min(Count - done, fMemory.size() - fBufferPos);
    std::memcpy(fMemory.data() + fBufferPos, in + done, n);
    fBufferPos += n;
    done += n;
    if (fBufferPos == fMemory.size()) Flush();
  }
  return Count;
}

std::int64_t TIEBufferedWriteStream::Seek(std::int64_t Offset, qvx::TSeekOrigin Origin)
{
  Flush();
  return fStream.Seek(Offset, Origin);
}

void TIEBufferedWriteStream::SetSize(std::int64_t Size)
{
  Flush();
  fStream.SetSize(Size);
}

}  // namespace imaging
