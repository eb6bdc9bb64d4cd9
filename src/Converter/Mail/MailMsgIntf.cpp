#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

std::unique_ptr<TMailMessage> NewMailMessage(TFileList* list, int index)
{
  auto record = std::make_unique<TMailMessage>();
  record->FList = list;
  record->FIndex = index;
  return record;
}

String TCustomMailRecipientList::Caption(int maxChars) const
{
  // The limit admits a result of exactly MaxChars characters: three captions a, b, c
  // with MaxChars 2 give "a,b,...".
  String result;
  const int count = Count();
  int index = 0;
  for (; index < count && (maxChars == 0 || result.size() <= static_cast<std::size_t>(maxChars)); ++index)
    result += GetRecipient(index)->Caption() + u",";
  if (index < count)
    result += u"...";
  else if (!result.empty())
    result.pop_back();
  return result;
}

}  // namespace qvx
