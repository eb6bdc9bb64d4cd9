#pragma once
// DOCX charts ("c:chart" inside a drawing): the chart part of the node's
// relationship, drawn by the package's chart rendering in the drawing's box.
#include "import/htDOCXNode.h"

namespace html {

// "c:chart": the chart part named by "r:id", in the box of its drawing's
// extent (kWidth × kHeight when the drawing gives none).
class TDOCXChartNode : public TDOCXNode {
public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXChartNode>; }
  void AsHTML(TFastString& Out) override;
};

void RegisterDOCXChartClasses(TElementClasses& Table);

}  // namespace html
