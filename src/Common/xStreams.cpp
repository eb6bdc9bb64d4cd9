/*
 * Implements byte streams in memory and over file descriptors. The base class builds its exact
 * transfers, copying and size query on the virtual Read, Write and Seek. Read and Write report a
 * short transfer by their count, which ReadBuffer and WriteBuffer turn into an exception. A memory
 * stream tracks its own position, while a descriptor stream relies on the kernel's file offset and
 * so needs a seekable descriptor for anything that asks for a position or size.
 */
#include "Common/xStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Common/xUnicode.h"

namespace qvx {

std::int64_t TStream::Size()
{
  // Measures by seeking to the end and back, so the position moves for a moment.
  const std::int64_t position = Position();
  const std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
  if (count != 0 && Read(buffer, count) != count) throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count)
{
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(u"Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
  // Zero asks for the whole source, so a caller with an empty range must not pass its length here.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr std::size_t kBlock = 1 << 20;
  std::string buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, kBlock)), '\0');
  std::int64_t left = count;
  while (left > 0) {
    // A count of 2.5 MiB moves as blocks of 1, 1 and 0.5 MiB. If the source runs out, ReadBuffer
    // raises and the blocks already written stay in this stream.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kBlock));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= static_cast<std::int64_t>(n);
  }
  return count;
}

RawByteString TStream::ReadRest()
{
  const std::int64_t left = Size() - Position();
  // A position past the end makes the difference negative, which counts as nothing left.
  RawByteString out(static_cast<std::size_t>(std::max<std::int64_t>(left, 0)), '\0');
  // Cuts the buffer to what was really read, so a short read leaves no zero bytes at the end.
  out.resize(Read(out.data(), out.size()));
  return out;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
  // Seek may have put the position past the end; returning here also keeps the subtraction below
  // from wrapping around.
  if (FPosition >= FData.size()) return 0;
  const std::size_t n = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count)
{
  if (count == 0) return 0;
  if (FPosition == FData.size()) {
    // Appending copies once (a resize would fill the new bytes first).
    FData.append(static_cast<const char*>(buffer), count);
    FPosition += count;
    return count;
  }
  // Writing past the end fills the gap with zero bytes: 3 bytes at position 6 of a 4-byte stream
  // give 9 bytes, with bytes 4 and 5 zero.
  if (FPosition + count > FData.size()) FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
  const std::int64_t base = origin == soBeginning ? 0
                            : origin == soCurrent ? static_cast<std::int64_t>(FPosition)
                                                  : static_cast<std::int64_t>(FData.size());
  // A target before the start becomes 0, but one past the end is kept.
  FPosition = static_cast<std::size_t>(std::max<std::int64_t>(0, base + offset));
  return static_cast<std::int64_t>(FPosition);
}

void TMemoryStream::SetSize(std::int64_t size)
{
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear()
{
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName)
{
  // Opening comes first, so the old content survives when the file cannot be opened.
  TFileStream file(fileName, fmOpenRead);
  FData = file.ReadRest();
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const String& fileName) const
{
  TFileStream file(fileName, fmCreate);
  file.WriteBytes(FData);
}

THandleStream::~THandleStream()
{
  if (FHandle >= 0) ::close(FHandle);
}

std::size_t THandleStream::Read(void* buffer, std::size_t count)
{
  std::size_t done = 0;
  // One read may deliver less than asked, so the loop goes on until the count is met. A signal
  // only repeats the call; end of file or an error ends it with a smaller count.
  while (done < count) {
    const ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t THandleStream::Write(const void* buffer, std::size_t count)
{
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (result < 0) throw EStreamError(u"Stream seek error");
  return result;
}

void THandleStream::SetSize(std::int64_t size)
{
  if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0) throw EWriteError(u"Stream size error");
  // ftruncate leaves the offset alone; without this step the next write after shrinking would
  // leave a gap.
  if (Position() > size) SetPosition(size);
}

namespace {

int OpenFile(const String& fileName, TFileMode mode)
{
  const std::string path = StringToUtf8(fileName);
  const bool creates = mode == fmCreate || mode == fmCreatePrivate;
  const bool privateCopy = mode == fmCreatePrivate;
  const int flags = creates                   ? O_RDWR | O_CREAT | O_TRUNC
                    : mode == fmOpenWrite     ? O_WRONLY
                    : mode == fmOpenReadWrite ? O_RDWR
                                              : O_RDONLY;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, privateCopy ? 0600 : 0666);
  // A name reserved earlier keeps its mode through O_TRUNC: a private copy is narrowed.
  if (fd >= 0 && privateCopy && ::fchmod(fd, 0600) != 0) {
    // close may change errno, which the message below still has to report.
    const int error = errno;
    ::close(fd);
    errno = error;
  } else if (fd >= 0) {
    return fd;
  }
  const String reason = Utf8ToString(std::strerror(errno));
  if (creates) throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + reason);
  throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + reason);
}

}  // namespace

TFileStream::TFileStream(const String& fileName, TFileMode mode)
  : THandleStream(OpenFile(fileName, mode)), FFileName(fileName)
{
}

}  // namespace qvx
