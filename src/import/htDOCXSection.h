#pragma once
// A DOCX section ("w:sectPr"): where it ends, the next section's page size,
// margins and running page elements start, as a "doc-section" element.
#include "import/htDOCXNode.h"

namespace html {

class TDOCXSectionNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXSectionNode>; }
  // The section after this one (this one itself while the document writes
  // its first section) with its header and footer parts, then its
  // "doc-section" element; nothing when no section follows.
  void AsHTML(TFastString& Out) override;

private:
  // Makes this the document's current section, takes over its page size and
  // margins, and writes its references and its "doc-section".
  void WriteSection(TFastString& Out);
  void WriteReferences(TFastString& Out) const;
};

void RegisterDOCXSectionClasses(TElementClasses& Table);

}  // namespace html
