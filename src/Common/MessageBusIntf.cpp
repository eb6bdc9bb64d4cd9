/*
 * Cuts parts out of subjects and answer slots out of values.
 */
#include "Common/MessageBusIntf.h"

namespace qvx {

String SubjectPart(StringView Subject, int N)
{
  std::size_t start = 0;
  for (int part = 1; part < N; ++part) {
    const std::size_t dot = Subject.find(u'.', start);
    if (dot == StringView::npos) return String();
    start = dot + 1;
  }
  if (N < 1) return String();
  // "message.show" with N 2 gives start 8; without another dot, substr clamps the count.
  return String(Subject.substr(start, Subject.find(u'.', start) - start));
}

std::shared_ptr<IOutputValue> VariantToInterface(const Variant& V)
{
  // A null pointer is refused like a wrong type.
  if (const auto* value = std::any_cast<std::shared_ptr<IOutputValue>>(&V); value && *value) return *value;
  throw EIntfCastError(u"Interface not supported");
}

}  // namespace qvx
