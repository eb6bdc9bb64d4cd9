#pragma once
// A short HTML text in a window: the panel's document without scroll bars,
// word-wrapped to the label's width, the label's height following the
// laid-out content.
#include "platform/ui/uiHtPanel.h"

namespace qvx {

class THtLabel : public THtPanel {
public:
  explicit THtLabel(QWidget* Parent = nullptr);

protected:
  void DocumentLaidOut(QSize ContentSize) override;
};

}  // namespace qvx
