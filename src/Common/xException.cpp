#include "Common/xException.h"

#include "Common/xUnicode.h"

namespace qvx {

Exception::Exception(String message)
  : FMessage(std::move(message)), FUtf8(StringToUtf8(FMessage))
{
}

void RaiseAssertion(const char* message, const char* file, int line)
{
  throw EAssertionFailed(Utf8ToString(std::string(message) + " (" + file + ", line " + std::to_string(line) + ")"));
}

}  // namespace qvx
