#pragma once
// The text log of a conversion job: one line per event, in a file the user names
// or on the console streams ("stderr", "stdout"). Each line is the kind, a tab,
// the local date and time, a tab, the quoted file name, a tab and the quoted
// message, then CR LF, in UTF-8. Any thread may log.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "Common/xTypes.h"

namespace qvx {

enum TLogInfo { liError, liMessage, liSuccess, liWarning, liDebug };
enum TLogVerbosity {
  lvError,   // errors and warnings only
  lvDetail,  // every kind but debug
};
enum TLogMode { lmOverwrite, lmAppend };

class TxLogFile {
public:
  TxLogFile() = default;
  explicit TxLogFile(const String& AFileName);
  TxLogFile(const TxLogFile&) = delete;
  TxLogFile& operator=(const TxLogFile&) = delete;

  const String& GetFilename() const { return FFileName; }
  // Sets the counters to 0 and prepares the file (see the source for the details).
  void SetFilename(const String& Name);
  TLogVerbosity GetVerbosity() const { return FVerbosity; }
  void SetVerbosity(TLogVerbosity Value) { FVerbosity = Value; }
  TLogMode GetMode() const { return FMode; }
  void SetMode(TLogMode Value) { FMode = Value; }

  std::int32_t GetSummary(TLogInfo Info) const { return FSummary[Info].load(std::memory_order_relaxed); }
  std::int32_t Errors() const { return GetSummary(liError); }
  std::int32_t Successes() const { return GetSummary(liSuccess); }
  std::int32_t Warnings() const { return GetSummary(liWarning); }

  // One event: counted, and written as a line when the verbosity asks for its kind.
  // A success for the same file as the success before it is dropped.
  void Add(TLogInfo Info, const String& FileName, const String& Msg);
  // Writes Str as one line. A file that cannot be opened loses the line and leaves
  // an entry in the system log; write errors raise EInOutError.
  void AddRaw(const String& Str);
  void IncSummary(TLogInfo Info);

private:
  void WriteToFile(const std::string& bytes);

  String FLastSuccessFile;
  std::FILE* FStdErr = nullptr;  // the console stream in place of a file
  std::recursive_mutex FLock;
  String FFileName;
  TLogVerbosity FVerbosity = lvError;
  std::array<std::atomic<std::int32_t>, 5> FSummary{};
  TLogMode FMode = lmOverwrite;
};

// Reports Text as one error entry of the system log under the name Source.
void ReportToEventLog(const String& Source, const String& Text);

}  // namespace qvx
