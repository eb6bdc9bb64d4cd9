#pragma once
// DOCX charts ("c:chart" inside a drawing): the chart part of the node's
// relationship, drawn by the document's chart rendering.
#include "import/htDOCXNode.h"

namespace html {

// "c:chart": the chart part named by "r:id", rendered at kWidth × kHeight.
class TDOCXChartNode : public TDOCXNode {
public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXChartNode>; }
  void AsHTML(TFastString& Out) override;
};

void RegisterDOCXChartClasses(TElementClasses& Table);

}  // namespace html
