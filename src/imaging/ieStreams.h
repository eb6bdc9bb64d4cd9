#pragma once
// Buffered streams between the codecs, which read and write in many small
// pieces, and the caller's stream. Neither owns the stream it wraps.
#include <cstdint>
#include <vector>

#include "Common/xStreams.h"

namespace imaging {

// A read-ahead window over an input. With relative positions, the caller sees
// the input's position at creation as 0 and the size as what lies beyond it.
// The input's size is taken once: bytes appended later are not seen.
class TIEBufferedReadStream : public qvx::TStream {
public:
  // BufferSize 0: a plain pass-through to the input.
  TIEBufferedReadStream(qvx::TStream& InputStream, int BufferSize, bool UseRelativePosition);
  // Leaves the input at the logical position, so it continues where reading stopped.
  ~TIEBufferedReadStream() override;
  TIEBufferedReadStream(const TIEBufferedReadStream&) = delete;
  TIEBufferedReadStream& operator=(const TIEBufferedReadStream&) = delete;

  std::size_t Read(void* Buffer, std::size_t Count) override;
  // Raises EIEException: this stream only reads.
  [[noreturn]] std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, qvx::TSeekOrigin Origin) override;
  [[noreturn]] void SetSize(std::int64_t) override;
  std::int64_t Size() override;

  // The last Read or Seek ran into the end of the input.
  bool OverPosition() const { return fOverPosition; }

private:
  void Fill();

  qvx::TStream& fStream;
  std::vector<std::uint8_t> fMemory;
  std::int64_t fBufferFill = 0;  // bytes of the window that hold input
  std::int64_t fPosition = 0;    // absolute logical position in the input
  std::int64_t fPositionBuf = 0;
  std::int64_t fSize = 0;
  std::int64_t fRelativePosition = 0;
  bool fOverPosition = false;
};

// A write-behind buffer over an output; flushed whenever it is full, on Seek
// and when freed. Write errors come from the output during a flush.
class TIEBufferedWriteStream : public qvx::TStream {
public:
  TIEBufferedWriteStream(qvx::TStream& OutputStream, int BufferSize);
  ~TIEBufferedWriteStream() override;
  TIEBufferedWriteStream(const TIEBufferedWriteStream&) = delete;
  TIEBufferedWriteStream& operator=(const TIEBufferedWriteStream&) = delete;

  // Raises EIEException: this stream only writes.
  [[noreturn]] std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, qvx::TSeekOrigin Origin) override;
  void SetSize(std::int64_t Size) override;
  void Flush();

private:
  qvx::TStream& fStream;
  std::vector<std::uint8_t> fMemory;
  std::size_t fBufferPos = 0;
};

}  // namespace imaging
