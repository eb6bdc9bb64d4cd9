/*
 * Serves reads from a block of file bytes kept in memory, going back to the file when the position
 * leaves that block. Seek only moves FPosition; the next Read compares it with FBufferStart and
 * the block's length, and positions the file itself before reading. The size is taken once, at
 * opening.
 */
#include "import/base/htBufferedFile.h"

#include <algorithm>
#include <cstring>

namespace html {

THtBufferedFileStream::THtBufferedFileStream(const qvx::String& fileName)
    : FFile(fileName, qvx::fmOpenRead), FSize(FFile.Size())
{
}

std::size_t THtBufferedFileStream::Read(void* buffer, std::size_t count)
{
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count && FPosition < FSize) {
    const std::int64_t inBuffer = FPosition - FBufferStart;
    if (inBuffer < 0 || inBuffer >= static_cast<std::int64_t>(FBuffer.size())) {
      // A read as large as the buffer goes straight to the file.
      if (count - done >= kBufferSize) {
        FFile.SetPosition(FPosition);
        const std::size_t got = FFile.Read(out + done, count - done);
        FPosition += static_cast<std::int64_t>(got);
        done += got;
        // The block was not touched, so it still matches FBufferStart.
        break;
      }
      FBuffer.resize(kBufferSize);
      FFile.SetPosition(FPosition);
      // Cut to the bytes the file gave, so no leftover tail is served; the next pass copies from
      // it.
      FBuffer.resize(FFile.Read(FBuffer.data(), kBufferSize));
      FBufferStart = FPosition;
      if (FBuffer.empty()) break;
      continue;
    }
    const std::size_t n = std::min(count - done, FBuffer.size() - static_cast<std::size_t>(inBuffer));
    std::memcpy(out + done, FBuffer.data() + inBuffer, n);
    done += n;
    FPosition += static_cast<std::int64_t>(n);
  }
  return done;
}

std::size_t THtBufferedFileStream::Write(const void*, std::size_t)
{
  throw qvx::EWriteError(u"Stream write error");
}

std::int64_t THtBufferedFileStream::Seek(std::int64_t offset, qvx::TSeekOrigin origin)
{
  const std::int64_t base = origin == qvx::soBeginning ? 0 : origin == qvx::soCurrent ? FPosition : FSize;
  // A position past the end is kept; Read then returns 0.
  FPosition = std::max<std::int64_t>(0, base + offset);
  return FPosition;
}

void THtBufferedFileStream::SetSize(std::int64_t)
{
  throw qvx::EWriteError(u"Stream write error");
}

}  // namespace html
