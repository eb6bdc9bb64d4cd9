// The table of the CSS properties the engine supports, for the help pages.
#include "html/base/htFastString.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htCSSProperties.h"
#include "html/layout/htDocument.h"
#include "html/xml/htXMLNode.h"

namespace html {

namespace {

StringView TypeName(TCSSPropertyType Type)
{
  static constexpr StringView kNames[] = {u"length", u"number", u"color", u"string", u"enum", u"complex"};
  return kNames[Type];
}

void AddRow(TFastString& FS, const TCSSPropRec& P)
{
  FS.Add(u"<tr name=\"").Add(P.Name).Add(u"\"><td><a href=\"").Add(THtDocument::kCSSReferenceBase);
  FS.Add(u"/en-US/docs/Web/CSS/").Add(P.Name).Add(u"\">").Add(P.Name).Add(u"</a></td>");
  FS.Add(u"<td>").Add(TypeName(P.PropType)).Add(u"</td><td>").Add(P.Inherited ? u"yes" : u"no").Add(u"</td><td>");
  if (P.EnumType)
    for (const StringView Name : P.EnumType->Names)
      FS.Add(Name.substr(std::min(P.KeywordPrefix.size(), Name.size()))).AddChar(u' ');
  FS.Add(u"</td></tr>");
}

}  // namespace

String THtDocument::SupportedCSSProperties()
{
  TFastString FS(65535);
  FS.Add(u"<table cellpadding=\"3\" border=\"1\"><thead><tr><th>Name</th><th>Type</th><th>Inherited</th>"
         u"<th>Values</th></tr></thead><tbody>");
  const TCSSPropertyTable& Table = CSSProperties();
  std::size_t Position = 0;
  while (const TCSSPropRec* P = Table.Next(Position)) AddRow(FS, *P);
  FS.Add(u"</tbody></table>");
  const std::unique_ptr<THtXMLNode> X = THtXMLNode::Create(FS.ToString());
  X->NodebyName(u"tbody")->SortbyAttr(u"name", true);
  return X->FormattedCode();
}

}  // namespace html
