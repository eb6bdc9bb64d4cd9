#pragma once
// The one exception base of the program, and the framework assertion.
#include <cstdint>
#include <exception>
#include <string>

#include "Common/xTypes.h"

namespace qvx {

// Message in UTF-16 as the program shows it; what() gives it in UTF-8.
class Exception : public std::exception {
public:
  explicit Exception(String message);
  const String& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

  // Where the error happened, as far as the code that raised or passed it
  // knows: the file (or the part path of a nested part) and the byte offset
  // in it, -1 when unknown. The message text stays as it is.
  const String& Source() const noexcept { return FSource; }
  std::int64_t Offset() const noexcept { return FOffset; }
  // Fills in only what is still unknown: the innermost reader knows the
  // offset best, the request that opened the file knows its name.
  void SetContext(const String& source, std::int64_t offset = -1);
  // The message followed by what is known of the place:
  // "message (in source, at offset N)".
  String Describe() const;

private:
  String FMessage;
  std::string FUtf8;
  String FSource;
  std::int64_t FOffset = -1;
};

// error with SetContext applied, for throw WithContext(EReadError(...), {}, offset).
template <class E>
E WithContext(E error, const String& source, std::int64_t offset = -1)
{
  error.SetContext(source, offset);
  return error;
}

// "message (in source, at offset N)", leaving out the parts that are unknown.
String DescribePlace(const String& message, const String& source, std::int64_t offset);

// Declares an exception class Name deriving from Base with the base's constructor.
#define QVX_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
  public:                                 \
    using Base::Base;                     \
  }

QVX_DECLARE_EXCEPTION(EAssertionFailed, Exception);
QVX_DECLARE_EXCEPTION(EInOutError, Exception);
QVX_DECLARE_EXCEPTION(EListError, Exception);
QVX_DECLARE_EXCEPTION(EConvertError, Exception);
// A silent abort: stops an operation without an error to report.
QVX_DECLARE_EXCEPTION(EAbort, Exception);

[[noreturn]] void RaiseAssertion(const char* message, const char* file, int line);

}  // namespace qvx

// Invariants of the framework: throws EAssertionFailed with "message (file, line N)".
#define QVX_ASSERT(condition, message) \
  do {                                 \
    if (!(condition)) ::qvx::RaiseAssertion(message, __FILE__, __LINE__); \
  } while (false)
