/*
 * Turns job events into lines of text and sends them to a file, a console stream or nowhere,
 * depending on the last name given to SetFilename. Add filters and counts an event, then hands the
 * finished line to AddRaw, which picks the destination. Add, AddRaw, IncSummary and SetFilename
 * take the same lock, which is recursive because Add calls two of the others while holding it. The
 * mode takes effect only in SetFilename, so it must be set before the name.
 */
#include "Common/xLogFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "Common/xDateFormat.h"
#include "Common/xException.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Indexed by TLogInfo, so the order must follow that enum.
const char16_t* const kLogInfoText[] = {u"error", u"message", u"success", u"warning", u"debug"};

std::filesystem::path ToPath(const String& name)
{
  return std::filesystem::path(StringToUtf8(name));
}

void WriteAll(int fd, const std::string& bytes)
{
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from done. An interrupted call is
  // retried, and a result of 0 counts as a failure rather than looping forever.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EInOutError(u"Can not write log: " + Utf8ToString(std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void ReportToEventLog(const String& Source, const String& Text)
{
  // openlog keeps the pointer and not a copy, so ident must live until closelog.
  const std::string ident = StringToUtf8(Source);
  ::openlog(ident.c_str(), LOG_PID, LOG_USER);
  ::syslog(LOG_ERR, "%s", StringToUtf8(Text).c_str());
  ::closelog();
}

TxLogFile::TxLogFile(const String& AFileName)
{
  // The mode is still lmOverwrite here, so naming the file this way removes an existing log of
  // that name.
  SetFilename(AFileName);
}

void TxLogFile::SetFilename(const String& Name)
{
  std::lock_guard lock(FLock);
  FFileName = Name;
  for (auto& counter : FSummary) counter = 0;
  if (SameTextAscii(Name, u"stderr")) {
    FStdErr = stderr;
    return;
  }
  if (SameTextAscii(Name, u"stdout")) {
    FStdErr = stdout;
    return;
  }
  FStdErr = nullptr;
  if (Name.empty()) return;
  // Make the folder, and in overwrite mode empty the log and prove it can be created.
  try {
    const std::filesystem::path path = ToPath(Name);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    if (FMode == lmOverwrite) {
      std::filesystem::remove(path);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) throw std::filesystem::filesystem_error("Can not create file", path, std::error_code(errno, std::generic_category()));
      ::close(fd);
      // The trial file is removed again, so no log exists until the first line is written.
      std::filesystem::remove(path);
    }
  } catch (const std::filesystem::filesystem_error& e) {
    // There is no window in this layer: the user sees the error on the console.
    std::cerr << e.what() << std::endl;
  }
}

void TxLogFile::IncSummary(TLogInfo Info)
{
  std::lock_guard lock(FLock);
  FSummary[Info].fetch_add(1, std::memory_order_relaxed);
}

void TxLogFile::Add(TLogInfo Info, const String& FileName, const String& Msg)
{
  std::lock_guard lock(FLock);
  if (Info == liSuccess) {
    // This comes before the counting, so a repeated success changes neither counter nor log.
    // Events of other kinds in between do not reset the comparison.
    if (FileName == FLastSuccessFile) return;
    FLastSuccessFile = FileName;
  }
  IncSummary(Info);
  // Debug events are counted but not written, whatever the verbosity.
  if (Info == liDebug) return;
  if (FVerbosity != lvDetail && Info != liError && Info != liWarning) return;
  AddRaw(String(kLogInfoText[Info]) + u'\t' + FormatDateTime(u"ddddd tt", Now()) + u"\t\"" + FileName + u"\"\t\"" + Msg + u'"');
}

void TxLogFile::AddRaw(const String& Str)
{
  std::lock_guard lock(FLock);
  const std::string bytes = StringToUtf8(Str) + "\r\n";
  if (FStdErr) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), FStdErr) != bytes.size() || std::fflush(FStdErr) != 0)
      throw EInOutError(u"Can not write log: " + Utf8ToString(std::strerror(errno)));
    return;
  }
  // A log without a file writes nothing.
  if (FFileName.empty()) return;
  WriteToFile(bytes);
}

// Every line opens and closes the file, so other programs can read the log while
// the job runs; the lock keeps other writers out for that moment.
void TxLogFile::WriteToFile(const std::string& bytes)
{
  const std::string path = StringToUtf8(FFileName);
  // O_APPEND puts each write at the current end of the file. The lock below is tried once without
  // waiting, so a busy file costs the line and does not hold up the job.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  String failure;
  if (fd < 0)
    failure = Utf8ToString(std::strerror(errno));
  else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    failure = u"The file is locked by another program.";
  if (!failure.empty()) {
    if (fd >= 0) ::close(fd);
    ReportToEventLog(Utf8ToString(program_invocation_short_name),
                     u"Can not open file \"" + FFileName + u"\". " + failure);
    return;
  }
  try {
    WriteAll(fd, bytes);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

}  // namespace qvx
