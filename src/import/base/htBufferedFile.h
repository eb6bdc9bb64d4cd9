#pragma once
// A file opened for reading through a 32,768-byte buffer: importers read
// small records from a file many times, and each would otherwise be a system
// call. Read-only; seeking inside the buffer keeps it.
#include <memory>
#include <vector>

#include "Common/xStreams.h"

namespace html {

class THtBufferedFileStream : public qvx::TStream {
public:
  static constexpr std::size_t kBufferSize = 32768;

  // Raises EFOpenError naming the file when it cannot be opened.
  explicit THtBufferedFileStream(const qvx::String& fileName);

  std::size_t Read(void* buffer, std::size_t count) override;
  // Raises EWriteError: the file is open for reading.
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, qvx::TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override { return FSize; }

private:
  qvx::TFileStream FFile;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
  std::int64_t FBufferStart = 0;  // file offset of FBuffer[0]
  std::vector<char> FBuffer;      // the bytes read there; empty: none
};

}  // namespace html
