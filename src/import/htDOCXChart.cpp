#include "import/htDOCXChart.h"

#include "html/base/htFastString.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"

namespace html {

void TDOCXChartNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  if (!document || !document->Relations) return;
  // A missing relationship leaves the chart out.
  const String part = RelationshipPath(*document->Relations, GetAttribute(u"r:id"));
  if (part.empty()) return;
  const THtXMLNode* chart = document->ChartPart(part);
  if (!chart) return;
  Out.Add(document->ChartHTML(*chart, kWidth, kHeight));
}

void RegisterDOCXChartClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"c:chart", &CreateNodeOf<TDOCXChartNode>);
}

}  // namespace html
