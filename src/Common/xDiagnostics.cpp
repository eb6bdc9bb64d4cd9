/*
 * Collects the warnings and errors of a read in the list installed on the current thread. Each
 * TReadDiagnosticsScope remembers the one before it, and the report functions write to the
 * innermost. The entries are guarded by a lock and handed out as a copy, so another thread can
 * look at them during a read.
 */
#include "Common/xDiagnostics.h"

#include "Common/xException.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

thread_local TReadDiagnosticsScope* CurrentScope = nullptr;

void Report(const String& source, std::int64_t offset, const String& message)
{
  if (CurrentScope) CurrentScope->List().Add({source, offset, message});
}

}  // namespace

String TReadDiagnostic::Describe() const
{
  return DescribePlace(Message, Source, Offset);
}

void TReadDiagnostics::Add(TReadDiagnostic entry)
{
  const std::lock_guard lock(FLock);
  FEntries.push_back(std::move(entry));
}

std::vector<TReadDiagnostic> TReadDiagnostics::Entries() const
{
  const std::lock_guard lock(FLock);
  return FEntries;
}

TReadDiagnosticsScope::TReadDiagnosticsScope(TReadDiagnostics& list, String source)
    : FList(&list), FSource(std::move(source)), FPrevious(CurrentScope)
{
  CurrentScope = this;
}

TReadDiagnosticsScope::~TReadDiagnosticsScope()
{
  // Scopes must end in reverse order of creation, on the thread that made them; otherwise
  // CurrentScope could be left pointing to a destroyed scope.
  CurrentScope = FPrevious;
}

void ReportReadWarning(std::int64_t offset, const String& message)
{
  if (CurrentScope) Report(CurrentScope->Source(), offset, message);
}

void ReportReadError(const Exception& error)
{
  if (!CurrentScope) return;
  const String& source = error.Source().empty() ? CurrentScope->Source() : error.Source();
  Report(source, error.Offset(), error.Message());
}

void ReportReadError(const std::exception& error)
{
  // An error caught by its standard base still keeps its own source and offset this way.
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    ReportReadError(*own);
    return;
  }
  ReportReadWarning(-1, Utf8ToString(error.what()));
}

}  // namespace qvx
