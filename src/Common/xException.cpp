/*
 * Builds error texts: the message in two encodings and, on request, the place where the error
 * happened.
 */
#include "Common/xException.h"

#include "Common/xUnicode.h"

namespace qvx {

// The UTF-8 text is made here so that what() only has to return a pointer, which stays valid as
// long as the exception does.
Exception::Exception(String message)
  : FMessage(std::move(message)), FUtf8(StringToUtf8(FMessage))
{
}

void Exception::SetContext(const String& source, std::int64_t offset)
{
  if (FSource.empty()) FSource = source;
  if (FOffset < 0) FOffset = offset;
}

String Exception::Describe() const
{
  return DescribePlace(FMessage, FSource, FOffset);
}

String DescribePlace(const String& message, const String& source, std::int64_t offset)
{
  String place;
  if (!source.empty()) place = u"in " + source;
  // With no source, offset 12 gives "message (at offset 12)".
  if (offset >= 0) place += (place.empty() ? u"at offset " : u", at offset ") + IntToStr(offset);
  return place.empty() ? message : message + u" (" + place + u")";
}

void RaiseAssertion(const char* message, const char* file, int line)
{
  throw EAssertionFailed(Utf8ToString(std::string(message) + " (" + file + ", line " + std::to_string(line) + ")"));
}

}  // namespace qvx
