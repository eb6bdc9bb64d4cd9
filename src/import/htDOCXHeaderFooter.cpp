/*
 * Writes a section's header or footer reference as a styled div around the HTML of the part it
 * points to. AsHTML decides whether the reference applies, picks the CSS page value, gets the part
 * from LoadContent and writes it while the part's relationships stand in for the document's. The
 * tree and its relationships stay with the node, so writing it again does not parse again. File
 * names are looked up in the document's current relationships, so they have to be asked for before
 * that exchange.
 */
#include "import/htDOCXHeaderFooter.h"

#include <cmath>
#include <utility>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOODocument.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"

namespace html {

TDOCXHeaderFooterNode::~TDOCXHeaderFooterNode() = default;

THtHeaderFooterPageType TDOCXHeaderFooterNode::PageType() const
{
  const String type = GetAttribute(u"w:type");
  if (type == u"default") return hfpDefault;
  if (type == u"first") return hfpFirst;
  if (type == u"even") return hfpEven;
  if (type == u"odd") return hfpOdd;
  return hfpNone;
}

String TDOCXHeaderFooterNode::FileName()
{
  TDOCXDocument* document = Document();
  if (!document || !document->Relations) return {};
  const String target = document->Relations->Target(GetAttribute(u"r:id"));
  // A target of header1.xml gives word/header1.xml; an empty target stays empty instead of
  // becoming the bare folder name.
  return target.empty() ? String() : u"word/" + target;
}

String TDOCXHeaderFooterNode::RelsFileName()
{
  TDOCXDocument* document = Document();
  if (!document || !document->Relations) return {};
  const String target = document->Relations->Target(GetAttribute(u"r:id"));
  return target.empty() ? String() : u"word/_rels/" + target + u".rels";
}

TDOCXNode& TDOCXHeaderFooterNode::LoadContent()
{
  if (FContent) return *FContent;
  TDOCXDocument* document = Document();
  const String name = FileName();
  // Without a document an empty node stands in, so the returned reference is valid and writes
  // nothing.
  FContent = document ? document->ParseRunningPart(name) : std::make_unique<TDOCXNode>();
  FRelations = document ? document->ParseRunningRelations(RelsFileName()) : nullptr;
  return *FContent;
}

void TDOCXHeaderFooterNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  // A reference inside a header or footer part would write that part into
  // itself (a part may name itself); only the body's sections have them.
  if (!document || InHeader() || InFooter()) return;
  const THtXMLNode* section = Parent();
  if (PageType() == hfpFirst) {
    // A first-page reference counts only when its section has w:titlePg; that element without a
    // w:val is on.
    const THtXMLNode* title = section ? section->NodebyName(u"w:titlePg") : nullptr;
    const String val = title ? title->GetAttribute(u"w:val") : String();
    if (!title || val == u"0" || val == u"false") return;
  }
  SectionNumber = document->SectionCounter;
  Out.Add(IsHeader() ? u"<div class=\"pageheader\" id=\"" : u"<div class=\"pagefooter\" id=\"")
      .Add(EscapeXMLChars(GetAttribute(u"r:id")))
      .Add(u"\" style=\"");
  // Sections are compared by identity with the first one; in a later section the reference's own
  // page type no longer chooses the page value.
  const bool laterSection = document->CurrentSection && !document->Sections.empty() &&
                            document->CurrentSection != document->Sections.front();
  if (laterSection) {
    Out.Add(u"page:9922;");
  } else {
    switch (PageType()) {
      case hfpFirst: Out.Add(u"page:1;"); break;
      case hfpEven: Out.Add(u"page:even;"); break;
      case hfpOdd: Out.Add(u"page:odd;"); break;
      default: Out.Add(u"page:0;"); break;
    }
  }
  Out.Add(u"padding-left:")
      .Add(qvx::IntToStr(std::lround(document->MarginLeft)))
      .Add(u"px;padding-right:")
      .Add(qvx::IntToStr(std::lround(document->MarginRight)))
      .Add(u"px;box-sizing:border-box;");
  if (IsHeader()) Out.Add(u"padding-top:").Add(Decimals(document->HeaderDistance, 2)).Add(u"px;");
  else Out.Add(u"padding-bottom:").Add(Decimals(document->FooterDistance, 2)).Add(u"px;");
  Out.Add(u"\">");
  // This has to come before the swap, because LoadContent resolves r:id against the document's
  // relationships, not the part's.
  TDOCXNode& content = LoadContent();
  {
    // The part's pictures and links resolve against its own relationships.
    std::swap(document->Relations, FRelations);
    // The destructor swaps back on leaving the block, also when writing throws, so the document
    // regains its relationships and FRelations keeps the part's for the next call.
    struct TRestore {
      std::unique_ptr<TOORelations>& A;
      std::unique_ptr<TOORelations>& B;
      ~TRestore() { std::swap(A, B); }
    } restore{document->Relations, FRelations};
    content.AsHTML(Out);
  }
  Out.Add(u"</div>");
  TDOCXNode::AsHTML(Out);
}

void RegisterDOCXHeaderFooterClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"w:headerReference", &CreateNodeOf<TDOCXHeaderFooterNode>);
  Table.RegisterElementClass(u"w:footerReference", &CreateNodeOf<TDOCXHeaderFooterNode>);
}

}  // namespace html
