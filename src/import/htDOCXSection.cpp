#include "import/htDOCXSection.h"

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"

namespace html {

namespace {

bool TitlePage(const THtXMLNode& Section)
{
  const THtXMLNode* title = Section.NodebyName(u"w:titlePg");
  if (!title) return false;
  const String val = title->GetAttribute(u"w:val");
  return val != u"0" && val != u"false";
}

}  // namespace

void TDOCXSectionNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  if (!document) return;
  // A section node inside a header part is in no list of sections: it has
  // no next one and writes nothing.
  // The flag is this call's alone: the running parts it writes may hold
  // section nodes too.
  const bool own = document->WritingOwnSection;
  document->WritingOwnSection = false;
  THtXMLNode* section = own ? this : document->NextSection(this);
  if (auto* node = dynamic_cast<TDOCXSectionNode*>(section)) node->WriteSection(Out);
}

void TDOCXSectionNode::WriteSection(TFastString& Out)
{
  TDOCXDocument& document = *Document();
  document.CurrentSection = this;
  const THtXMLNode* size = NodebyName(u"w:pgSz");
  const double width = size ? TwipsOf(size->GetAttribute(u"w:w")) / 15.0 : 0;
  const double height = size ? TwipsOf(size->GetAttribute(u"w:h")) / 15.0 : 0;
  if (width > 0) document.Width = static_cast<float>(width);
  if (height > 0) document.Height = static_cast<float>(height);
  // A section without margins keeps those of the section before it.
  const THtXMLNode* margins = NodebyName(u"w:pgMar");
  const auto margin = [margins](StringView Name) { return TwipsOrPointsToPixels(margins->GetAttribute(Name)); };
  if (margins) {
    document.MarginTop = margin(u"w:top");
    document.MarginRight = margin(u"w:right");
    document.MarginBottom = margin(u"w:bottom");
    document.MarginLeft = margin(u"w:left");
    // The running elements of this section pad by its own distances.
    if (margins->HasAttribute(u"w:header")) document.HeaderDistance = margin(u"w:header");
    if (margins->HasAttribute(u"w:footer")) document.FooterDistance = margin(u"w:footer");
  }
  TDOCXNode::AsHTML(Out);  // the header and footer parts

  Out.Add(u"<doc-section");
  if (width > 0 && height > 0) Out.Add(u" size=\"").Add(THtOfficeDocument::PageSizeCSS(width, height)).Add(u"\"");
  if (margins) {
    Out.Add(u" margins=\"");
    for (const StringView side : {u"w:top", u"w:right", u"w:bottom", u"w:left"})
      Out.Add(qvx::IntToStr(margin(side))).Add(side == u"w:left" ? u"px\"" : u"px ");
  }
  Out.Add(u">");
  WriteReferences(Out);
  Out.Add(u"</doc-section>");
}

void TDOCXSectionNode::WriteReferences(TFastString& Out) const
{
  const bool titlePage = TitlePage(*this);
  for (int i = 0; i < GetCount(); ++i) {
    const THtXMLNode& child = *GetNode(i);
    const bool header = child.Tag() == u"w:headerReference";
    if (!header && child.Tag() != u"w:footerReference") continue;
    const String type = child.GetAttribute(u"w:type");
    if (type == u"first" && !titlePage) continue;
    const StringView name = header ? u"header" : u"footer";
    Out.Add(u"<").Add(name).Add(u" ref=\"").Add(EscapeXMLChars(child.GetAttribute(u"r:id"))).Add(u"\"");
    if (!type.empty() && type != u"default") Out.Add(u" style=\"page:").Add(EscapeXMLChars(type)).Add(u"\"");
    Out.Add(u"></").Add(name).Add(u">");
  }
}

void RegisterDOCXSectionClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"w:sectPr", &CreateNodeOf<TDOCXSectionNode>);
}

}  // namespace html
