#pragma once
// The page headers and footers an importer writes beside its document: each
// knows whether it is a header, which pages it is for and its HTML.
#include <cstddef>
#include <memory>
#include <vector>

#include "Common/xTypes.h"

namespace html {

using qvx::String;

class THtOfficeDocument;

enum THtHeaderFooterPageType { hfpNone, hfpDefault, hfpFirst, hfpEven, hfpOdd };

class THtPageHeaderFooter {
public:
  explicit THtPageHeaderFooter(THtOfficeDocument& Document) : FDocument(Document) {}
  virtual ~THtPageHeaderFooter() = default;
  THtPageHeaderFooter(const THtPageHeaderFooter&) = delete;
  THtPageHeaderFooter& operator=(const THtPageHeaderFooter&) = delete;

  virtual String GetHTML() const { return {}; }
  THtOfficeDocument& Document() const { return FDocument; }

  bool IsHeader = true;
  THtHeaderFooterPageType PageType = hfpNone;

private:
  THtOfficeDocument& FDocument;
};

// A Word header or footer: the HTML its story was written as.
class TWordPageHeaderFooter : public THtPageHeaderFooter {
public:
  using THtPageHeaderFooter::THtPageHeaderFooter;
  String GetHTML() const override { return Html; }

  String Html;
};

using THtHeaderFooterList = std::vector<std::unique_ptr<THtPageHeaderFooter>>;

// The item at Index; null outside the list.
inline THtPageHeaderFooter* HeaderFooterAt(const THtHeaderFooterList& List, std::size_t Index)
{
  return Index < List.size() ? List[Index].get() : nullptr;
}

}  // namespace html
