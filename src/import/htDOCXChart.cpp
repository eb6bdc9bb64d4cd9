#include "import/htDOCXChart.h"

#include <cmath>

#include "html/base/htFastString.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXDrawing.h"

namespace html {

void TDOCXChartNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  if (!document || !document->Relations) return;
  // A missing relationship leaves the chart out.
  const String part = RelationshipPath(*document->Relations, GetAttribute(u"r:id"));
  if (part.empty()) return;
  int width = kWidth, height = kHeight;
  THtXMLNode* node = Parent();
  while (node && !dynamic_cast<TDOCXDrawingNode*>(node)) node = node->Parent();
  if (auto* drawing = static_cast<TDOCXDrawingNode*>(node)) {
    const TRectF box = drawing->ShapeRect();
    if (box.Right - box.Left >= 1 && box.Bottom - box.Top >= 1) {
      width = static_cast<int>(std::lround(box.Right - box.Left));
      height = static_cast<int>(std::lround(box.Bottom - box.Top));
    }
  }
  Out.Add(document->ChartHTML(part, width, height));
}

void RegisterDOCXChartClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"c:chart", &CreateNodeOf<TDOCXChartNode>);
}

}  // namespace html
