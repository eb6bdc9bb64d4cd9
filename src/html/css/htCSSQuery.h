#pragma once
// A selector query compiled for the styled node's query operations: the text
// read as the selector list of an empty rule and prepared for matching. One
// processor serves one query, matched against any number of elements.
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htCSSMatch.h"
#include "html/css/htCSSMedia.h"
#include "html/css/htCSSSection.h"

namespace html {

class TJQueryProcessor {
public:
  // Compiles the query; text that is no selector leaves no rule.
  explicit TJQueryProcessor(StringView Query);
  TJQueryProcessor(const TJQueryProcessor&) = delete;
  TJQueryProcessor& operator=(const TJQueryProcessor&) = delete;

  // The compiled rule with its prepared selectors; nil when the query did not
  // parse, which answers an empty result.
  const TCSSSection* Rule() const { return FRule.get(); }
  // Whether any selector of the query matches the element.
  bool Matches(const ICSSElement& Element) const;

private:
  // An @media around the query leaves the rule pointing to its set.
  std::vector<std::unique_ptr<TCSSMediaSet>> FMediaSets;
  std::unique_ptr<TCSSSection> FRule;
};

}  // namespace html
