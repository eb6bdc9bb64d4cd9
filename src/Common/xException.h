#pragma once
// The one exception base of the program, and the framework assertion.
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

private:
  String FMessage;
  std::string FUtf8;
};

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
