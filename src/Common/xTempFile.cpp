#include "Common/xTempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// The file has no name at all (O_TMPFILE), so nothing is left behind whatever
// way the process ends; where the file system cannot do that, a file made with
// mkstemp is unlinked at once.
int CreateUnnamedFile()
{
  const std::string folder = StringToUtf8(GetTempFolder());
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = folder + "tmp_XXXXXX";
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0)
    throw EFCreateError(u"Cannot create file \"" + Utf8ToString(pattern) + u"\". " + GetLastErrorText());
  ::unlink(pattern.c_str());
  return named;
}

}  // namespace

TTemporaryFileStream::TTemporaryFileStream() : THandleStream(CreateUnnamedFile()) {}

}  // namespace qvx
