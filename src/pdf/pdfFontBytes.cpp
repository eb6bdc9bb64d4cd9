/*
 * Loads a regular file, up to the caller's limit, into one heap block by POSIX calls and hands it
 * out as an immutable shared object. A file that cannot be opened or read comes back as an empty
 * object, not as a null pointer.
 */
#include "pdf/pdfFontBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pdf {

std::shared_ptr<const TFontBytes> TFontBytes::Read(const std::string& path, std::size_t maxSize)
{
  const auto none = [] { return std::make_shared<const TFontBytes>(TBytes{}); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return none();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    ::close(fd);
    return none();
  }
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), maxSize));
  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::size_t filled = 0;
  bool failed = false;
  while (filled < size && !failed) {
    const ssize_t got = ::read(fd, bytes.get() + filled, size - filled);
    // A signal can interrupt the read before it delivers a byte; the loop then asks again instead
    // of giving up.
    if (got < 0 && errno == EINTR) continue;
    failed = got < 0;
    if (got == 0) break;  // the file shrank while read: what there was
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (failed) return none();
  return std::shared_ptr<const TFontBytes>(new TFontBytes(std::move(bytes), filled));
}

}  // namespace pdf
