#pragma once
// The engine's compression service: a facade over one registered zlib
// implementation, and a stream that inflates zlib, raw deflate or gzip data
// from another stream on demand.
#include <cstdint>
#include <memory>
#include <optional>

#include <zlib.h>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace html {

using qvx::TBytes;

using qvx::Exception;
QVX_DECLARE_EXCEPTION(EZCompressionError, Exception);
QVX_DECLARE_EXCEPTION(EZDecompressionError, Exception);

// Inflating untrusted data stops with EZDecompressionError past this size.
constexpr std::size_t kHtMaxInflateSize = std::size_t{512} << 20;

class IHtZipImplementation {
public:
  virtual ~IHtZipImplementation() = default;
  // A zlib stream at the default level.
  virtual void Compress(const TBytes& Src, TBytes& Dest, bool BestSpeed) = 0;
  // One-call inflate into Dest as the caller sized it (the expected length).
  virtual void Decompress(const TBytes& Src, TBytes& Dest) = 0;
  // A zlib stream at level 1 (BestSpeed) or zlib's default (6).
  virtual void ZCompress(const TBytes& Src, TBytes& Dest, bool BestSpeed) = 0;
  // Inflates a zlib stream of any length up to MaxSize bytes.
  virtual void ZDecompress(const TBytes& Src, TBytes& Dest, std::size_t MaxSize) = 0;
};

class TDefZipImplementation : public IHtZipImplementation {
public:
  void Compress(const TBytes& Src, TBytes& Dest, bool BestSpeed) override;
  void Decompress(const TBytes& Src, TBytes& Dest) override;
  void ZCompress(const TBytes& Src, TBytes& Dest, bool BestSpeed) override;
  void ZDecompress(const TBytes& Src, TBytes& Dest, std::size_t MaxSize) override;
};

// Forwards to the registered implementation (TDefZipImplementation until one
// is registered). Safe to call from several threads.
class THtZIP {
public:
  static void RegisterImplementation(std::shared_ptr<IHtZipImplementation> AImplementation);
  static void Compress(const TBytes& Src, TBytes& Dest, bool BestSpeed = false);
  static void Decompress(const TBytes& Src, TBytes& Dest);
  static void ZCompress(const TBytes& Src, TBytes& Dest, bool BestSpeed = false);
  static void ZDecompress(const TBytes& Src, TBytes& Dest, std::size_t MaxSize = kHtMaxInflateSize);

private:
  static std::shared_ptr<IHtZipImplementation> Implementation();
};

// Reads inflated data from a source stream, starting at the source's position
// when created. Forward-only, except that seeking back restarts from the start.
// It remembers where it left the source, so other readers may share it.
class TFixedZDecompressionStream : public qvx::TStream {
public:
  // WindowBits as zlib defines them: 15 zlib, -15 raw deflate, 31 gzip.
  explicit TFixedZDecompressionStream(qvx::TStream& source, int WindowBits = 15);
  TFixedZDecompressionStream(std::unique_ptr<qvx::TStream> source, int WindowBits);
  ~TFixedZDecompressionStream() override;
  TFixedZDecompressionStream(const TFixedZDecompressionStream&) = delete;
  TFixedZDecompressionStream& operator=(const TFixedZDecompressionStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  // Always raise "Invalid ZStream operation!".
  std::size_t Write(const void* buffer, std::size_t count) override;
  void SetSize(std::int64_t size) override;
  // Within the uncompressed data: from the beginning, forward from the current
  // position, or to the end with offset 0; anything else raises.
  std::int64_t Seek(std::int64_t offset, qvx::TSeekOrigin origin) override;
  // The uncompressed size, learned once by reading to the end.
  std::int64_t Size() override;

private:
  void Restart();
  void Skip(std::int64_t count);

  std::unique_ptr<qvx::TStream> FOwned;
  qvx::TStream& FSource;
  std::int64_t FStartPos;
  std::int64_t FReadPos;
  std::int64_t FPosition = 0;  // uncompressed bytes produced
  std::optional<std::int64_t> FSize;
  z_stream FZ{};
  int FLastResult = Z_OK;
  std::unique_ptr<std::uint8_t[]> FInput;
};

}  // namespace html
