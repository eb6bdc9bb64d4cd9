#pragma once
#include <optional>

#include "html/layout/htElement.h"

namespace html {

// A "doc-section" element. In paged output it starts a section of pages from
// the page after the one it is painted on: its "size" attribute sets their
// size, its "margins" attribute their margins, and its "header" and
// "footer" children name (by their "ref" attribute, an id) the running
// elements shown at the top and bottom of the section's pages.
class TPageBreakElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TPageBreakElement>; }

  // The section that was current when this one first became current; nil
  // for the first.
  TPageBreakElement* PreviousBreak = nullptr;
  // The section's first page.
  int FirstPage = 0;

  // Makes the section the document's current one. Only the first time does
  // it note the section it follows and its first page: a section spanning
  // pages is painted again after a section nested in it, and must not point
  // back at the nested one.
  void BecomeCurrent(int AFirstPage);
  // In paged output the section becomes current and applies its size to the
  // pages that follow; its content paints as any box's.
  void Draw(TFlow* Flow, THtDrawInfo DI) override;
  // The running element shown as the current page's header or footer: the
  // section's own "header"/"footer" child whose page selector matches the
  // page (one for the first page wins there), else the previous section's.
  // Nil when none answers.
  TElement* Header();
  TElement* Footer();

private:
  // The answer of the section's own child named Name; none when no child
  // matches the page.
  std::optional<TElement*> OwnRunning(StringView Name) const;
  TElement* Running(StringView Name, bool IsHeader);

  bool WasCurrent = false;
};

// The first running element of the document whose "id" is Ref; nil when none.
TElement* FindRunningElement(const THtDocument& Document, StringView Ref);

}  // namespace html
