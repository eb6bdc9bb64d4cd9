#pragma once
// The diagnostics of a read: where a reader met damage and went on, or where a
// failure was swallowed so that the rest could still be shown. The request that
// reads a file owns the list and installs it for the current thread while it
// reads (reading is synchronous), so that the readers deep below report with
// one call and no list in their signatures.
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "Common/xTypes.h"

namespace qvx {

class Exception;

struct TReadDiagnostic {
  String Source;            // the file, or the part path of a nested part
  std::int64_t Offset = -1;  // the byte offset in the source; -1 when unknown
  String Message;           // names the damage

  // "message (in source, at offset N)".
  String Describe() const;
};

class TReadDiagnostics {
public:
  void Add(TReadDiagnostic entry);
  std::vector<TReadDiagnostic> Entries() const;

private:
  mutable std::mutex FLock;
  std::vector<TReadDiagnostic> FEntries;
};

// Makes list the current thread's diagnostics, reporting under source, for its
// lifetime; the list installed before comes back afterwards, so nested reads
// install their own.
class TReadDiagnosticsScope {
public:
  TReadDiagnosticsScope(TReadDiagnostics& list, String source);
  ~TReadDiagnosticsScope();
  TReadDiagnosticsScope(const TReadDiagnosticsScope&) = delete;
  TReadDiagnosticsScope& operator=(const TReadDiagnosticsScope&) = delete;

  TReadDiagnostics& List() const { return *FList; }
  const String& Source() const { return FSource; }

private:
  TReadDiagnostics* FList;
  String FSource;
  TReadDiagnosticsScope* FPrevious;
};

// Records a warning in the current thread's diagnostics; without a list
// installed (a reader used on its own) there is no one to tell and it does
// nothing.
void ReportReadWarning(std::int64_t offset, const String& message);
// Records a swallowed error: its message, its source when it knows one (else
// the scope's) and its offset.
void ReportReadError(const Exception& error);
// The same for an error that is none of ours (what() as UTF-8).
void ReportReadError(const std::exception& error);

}  // namespace qvx
