#include "html/css/htCSSQuery.h"

#include "html/css/htCSSParser.h"

namespace html {

TJQueryProcessor::TJQueryProcessor(StringView Query)
{
  TCSSParser parser(String(Query) + u"{}");
  if (!parser.ParseRule() || !parser.Section() || parser.Section()->Selectors.empty()) return;
  FMediaSets = parser.TakeMediaSets();
  FRule = parser.TakeSection();
  for (const auto& selector : FRule->Selectors) Prepare(*selector);
}

bool TJQueryProcessor::Matches(const ICSSElement& Element) const
{
  if (!FRule) return false;
  for (const auto& selector : FRule->Selectors)
    if (TestElement(Element, *selector, pcNone)) return true;
  return false;
}

}  // namespace html
