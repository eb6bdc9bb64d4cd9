/*
 * Compresses and inflates byte arrays through a replaceable implementation, and inflates a source
 * stream on demand. The static THtZIP calls fetch the registered implementation under a lock and
 * forward to it. The default one uses zlib's one-call functions except in ZDecompress, which pulls
 * pieces from a TFixedZDecompressionStream so that it can enforce a size limit. That stream feeds
 * zlib blocks from the source and keeps its own read position. Its Seek and Size are built on
 * Read: forward means inflating and discarding, backward means starting over.
 */
#include "html/base/htZip.h"

#include <algorithm>
#include <mutex>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"

namespace html {

namespace {

constexpr std::size_t kInputBlock = 65536;
constexpr std::size_t kSkipBlock = 8192;
// Output grows by at most this much at a time, so memory follows the data that really arrives and
// not MaxSize.
constexpr std::size_t kOutputPiece = 1048576;

[[noreturn]] void RaiseZlib(int code)
{
  throw EZDecompressionError(qvx::Utf8ToString(zError(code)));
}

[[noreturn]] void RaiseTruncated()
{
  throw EZDecompressionError(u"Compressed data ends before its stream does");
}

[[noreturn]] void RaiseInvalidOperation()
{
  throw EZDecompressionError(u"Invalid ZStream operation!");
}

void CompressAtLevel(const TBytes& Src, TBytes& Dest, int level)
{
  // compressBound gives the worst case, so the output fits in one call; length goes in as the
  // capacity and comes back as the real size. Dest is resized before Src is read, so the two must
  // be different objects.
  uLongf length = compressBound(static_cast<uLong>(Src.size()));
  Dest.resize(length);
  const int result = compress2(Dest.data(), &length, Src.data(), static_cast<uLong>(Src.size()), level);
  if (result != Z_OK) throw EZCompressionError(qvx::Utf8ToString(zError(result)));
  Dest.resize(length);
}

std::mutex& ImplementationLock()
{
  static std::mutex lock;
  return lock;
}

// Built on first use. The reference reaches the shared pointer itself, so callers hold
// ImplementationLock while they read or replace it.
std::shared_ptr<IHtZipImplementation>& RegisteredImplementation()
{
  static std::shared_ptr<IHtZipImplementation> implementation = std::make_shared<TDefZipImplementation>();
  return implementation;
}

}  // namespace

// ---- TDefZipImplementation ----

void TDefZipImplementation::Compress(const TBytes& Src, TBytes& Dest, bool)
{
  CompressAtLevel(Src, Dest, Z_DEFAULT_COMPRESSION);
}

void TDefZipImplementation::Decompress(const TBytes& Src, TBytes& Dest)
{
  // The size of Dest is the capacity: data that inflates to more fails with Z_BUF_ERROR, and data
  // that inflates to less leaves Dest at its size.
  uLongf length = static_cast<uLongf>(Dest.size());
  const int result = uncompress(Dest.data(), &length, Src.data(), static_cast<uLong>(Src.size()));
  if (result != Z_OK) RaiseZlib(result);
}

void TDefZipImplementation::ZCompress(const TBytes& Src, TBytes& Dest, bool BestSpeed)
{
  // zlib's default level: level 9 costs half as much time again for output a
  // few hundredths of a percent smaller, and every PDF stream comes through here.
  CompressAtLevel(Src, Dest, BestSpeed ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION);
}

void TDefZipImplementation::ZDecompress(const TBytes& Src, TBytes& Dest, std::size_t MaxSize)
{
  Dest.clear();
  qvx::TMemoryStream source(qvx::RawByteString(Src.begin(), Src.end()));
  TFixedZDecompressionStream stream(source);
  for (;;) {
    const std::size_t old = Dest.size();
    if (old >= MaxSize) {
      // One byte more tells a stream that ends exactly at the limit from one that goes on.
      std::uint8_t probe;
      if (stream.Read(&probe, 1) == 0) return;
      throw EZDecompressionError(u"Decompressed data exceeds the size limit");
    }
    const std::size_t piece = std::min(kOutputPiece, MaxSize - old);
    Dest.resize(old + piece);
    const std::size_t n = stream.Read(Dest.data() + old, piece);
    Dest.resize(old + n);
    // Charged per piece: the cap is a ceiling, the input's budget the bound.
    qvx::ChargeWork(n);
    // Read stops short at the end of the stream, so a short piece ends the loop. Below MaxSize, a
    // stream that ends on a piece boundary ends it one round later with 0 bytes.
    if (n < piece) return;
  }
}

// ---- THtZIP ----

void THtZIP::RegisterImplementation(std::shared_ptr<IHtZipImplementation> AImplementation)
{
  std::lock_guard guard(ImplementationLock());
  RegisteredImplementation() = std::move(AImplementation);
}

std::shared_ptr<IHtZipImplementation> THtZIP::Implementation()
{
  std::lock_guard guard(ImplementationLock());
  // Returns a copy of the pointer, so the work runs outside the lock and the implementation lives
  // on if another is registered meanwhile.
  return RegisteredImplementation();
}

void THtZIP::Compress(const TBytes& Src, TBytes& Dest, bool BestSpeed)
{
  Implementation()->Compress(Src, Dest, BestSpeed);
}

void THtZIP::Decompress(const TBytes& Src, TBytes& Dest)
{
  Implementation()->Decompress(Src, Dest);
}

void THtZIP::ZCompress(const TBytes& Src, TBytes& Dest, bool BestSpeed)
{
  Implementation()->ZCompress(Src, Dest, BestSpeed);
}

void THtZIP::ZDecompress(const TBytes& Src, TBytes& Dest, std::size_t MaxSize)
{
  Implementation()->ZDecompress(Src, Dest, MaxSize);
}

// ---- TFixedZDecompressionStream ----

TFixedZDecompressionStream::TFixedZDecompressionStream(qvx::TStream& source, int WindowBits)
    : FSource(source), FStartPos(source.Position()), FReadPos(FStartPos),
      FInput(std::make_unique_for_overwrite<std::uint8_t[]>(kInputBlock))
{
  const int result = inflateInit2(&FZ, WindowBits);
  if (result != Z_OK) RaiseZlib(result);
}

TFixedZDecompressionStream::TFixedZDecompressionStream(std::unique_ptr<qvx::TStream> source, int WindowBits)
    : TFixedZDecompressionStream(*source, WindowBits)
{
  // FSource already refers to this object; moving the pointer changes its owner but not its
  // address.
  FOwned = std::move(source);
}

TFixedZDecompressionStream::~TFixedZDecompressionStream()
{
  inflateEnd(&FZ);
}

std::size_t TFixedZDecompressionStream::Read(void* buffer, std::size_t count)
{
  FZ.next_out = static_cast<Bytef*>(buffer);
  std::size_t produced = 0;
  while (produced < count) {
    // These results last until Restart, so further reads return 0 bytes.
    if (FLastResult == Z_STREAM_END || FLastResult == Z_NEED_DICT || FLastResult == Z_BUF_ERROR) break;
    if (FZ.avail_in == 0) {
      // Another reader may have moved the shared source since the last block.
      if (FSource.Position() != FReadPos) FSource.SetPosition(FReadPos);
      const std::size_t got = FSource.Read(FInput.get(), kInputBlock);
      // A cut stream must not pass for a complete one.
      if (got == 0) RaiseTruncated();
      FReadPos += static_cast<std::int64_t>(got);
      FZ.next_in = FInput.get();
      FZ.avail_in = static_cast<uInt>(got);
    }
    // avail_out is a uInt, so a larger count is served in rounds of at most 1 GiB; inflate
    // advances next_out itself.
    const auto room = static_cast<uInt>(std::min<std::size_t>(count - produced, 1u << 30));
    FZ.avail_out = room;
    FLastResult = inflate(&FZ, Z_NO_FLUSH);
    produced += room - FZ.avail_out;
    if (FLastResult == Z_BUF_ERROR && FZ.avail_in == 0) FLastResult = Z_OK;  // wants more input: read on
    if (FLastResult < 0 && FLastResult != Z_BUF_ERROR) RaiseZlib(FLastResult);
  }
  if (FLastResult == Z_STREAM_END && FZ.avail_in > 0) {
    // Leave the record just after the compressed data for whoever reads on.
    FReadPos -= FZ.avail_in;
    FZ.avail_in = 0;
  }
  FPosition += static_cast<std::int64_t>(produced);
  return produced;
}

std::size_t TFixedZDecompressionStream::Write(const void*, std::size_t)
{
  RaiseInvalidOperation();
}

void TFixedZDecompressionStream::SetSize(std::int64_t)
{
  RaiseInvalidOperation();
}

void TFixedZDecompressionStream::Restart()
{
  // inflateReset keeps the window setting and the allocated memory. Clearing avail_in drops input
  // read from the old place, and without resetting FLastResult a finished stream would return
  // nothing.
  const int result = inflateReset(&FZ);
  if (result != Z_OK) RaiseZlib(result);
  FZ.avail_in = 0;
  FLastResult = Z_OK;
  FReadPos = FStartPos;
  FSource.SetPosition(FStartPos);
  FPosition = 0;
}

void TFixedZDecompressionStream::Skip(std::int64_t count)
{
  // Deflate data has no random access, so skipping inflates into a scratch buffer. It stops
  // quietly at the end of the data, which lets a count of INT64_MAX mean "to the end".
  std::uint8_t scratch[kSkipBlock];
  while (count > 0) {
    const std::size_t n = Read(scratch, static_cast<std::size_t>(std::min<std::int64_t>(count, kSkipBlock)));
    if (n == 0) break;
    count -= static_cast<std::int64_t>(n);
  }
}

std::int64_t TFixedZDecompressionStream::Seek(std::int64_t offset, qvx::TSeekOrigin origin)
{
  if (origin == qvx::soBeginning && offset >= 0) {
    // From position 5000, seeking to 1000 restarts and discards 1000 bytes, while seeking to 6000
    // discards the next 1000. A target past the end answers the real end.
    if (offset < FPosition) Restart();
    Skip(offset - FPosition);
  } else if (origin == qvx::soCurrent && offset >= 0) {
    Skip(offset);
  } else if (origin == qvx::soEnd && offset == 0) {
    Skip(INT64_MAX);
  } else {
    RaiseInvalidOperation();
  }
  return FPosition;
}

std::int64_t TFixedZDecompressionStream::Size()
{
  if (!FSize) {
    // At 300 of 1000 bytes this inflates the remaining 700, restarts and inflates 300 again;
    // keeping FSize spares later calls that work.
    const std::int64_t position = FPosition;
    FSize = Seek(0, qvx::soEnd);
    Seek(position, qvx::soBeginning);
  }
  return *FSize;
}

}  // namespace html
