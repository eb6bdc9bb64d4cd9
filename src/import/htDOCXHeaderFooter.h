#pragma once
// A section's header or footer reference ("w:headerReference",
// "w:footerReference"): its part, loaded once with its own relationships,
// written as a running page element for the pages the reference selects.
#include <memory>

#include "import/htDOCXNode.h"

namespace html {

class TOORelations;

enum THtHeaderFooterPageType { hfpNone, hfpDefault, hfpFirst, hfpEven, hfpOdd };

class TDOCXHeaderFooterNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXHeaderFooterNode>; }
  ~TDOCXHeaderFooterNode() override;
  void AsHTML(TFastString& Out) override;

  bool IsHeader() const { return Tag() == u"w:headerReference"; }
  THtHeaderFooterPageType PageType() const;
  // "word/" + the target of "r:id" in the document's current relationships;
  // empty when there is none.
  String FileName();
  // "word/_rels/" + that target + ".rels"; empty when there is none.
  String RelsFileName();
  // The part's tree, parsed on the first call.
  TDOCXNode& LoadContent();

  // The document's section counter when the node was written.
  std::int32_t SectionNumber = 0;

private:
  std::unique_ptr<TDOCXNode> FContent;
  std::unique_ptr<TOORelations> FRelations;
};

void RegisterDOCXHeaderFooterClasses(TElementClasses& Table);

}  // namespace html
