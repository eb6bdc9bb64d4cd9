#pragma once
// The window layer's side of a document's host control: boxes whose overflow
// scrolls get QScrollBar children of the widget showing the document, and
// the engine's cursor identifiers become Qt cursor shapes on it, and form
// elements get Qt controls on it (uiHtFormControls). The widget offers no
// methods to scripts.
#include <Qt>

#include "html/layout/htHostControl.h"

class QWidget;

namespace qvx {

// The Qt cursor shape of an engine cursor (crDefault, crHandPoint, ...);
// the arrow for any other value.
Qt::CursorShape CursorShapeOf(int Cursor);

class THtHostControl final : public html::IHtHostControl {
public:
  // Widget: where the bars live and the cursor shows; it outlives the
  // bars handed out.
  explicit THtHostControl(QWidget& Widget) : FWidget(Widget) {}
  std::unique_ptr<html::IHtScrollBar> CreateScrollBar(html::TScrollBarKind Kind,
                                                      std::function<void()> OnChange) override;
  int ScrollBarSize() const override;
  html::THtHostMethod FindMethod(StringView Name) const override;
  int Cursor() const override { return FCursor; }
  void SetCursor(int Value) override;
  std::unique_ptr<html::IHtControl> CreateFormControl(html::THtControlKind Kind, const html::THtControlOptions& Options,
                                                      html::THtControlEvents Events) override;

private:
  QWidget& FWidget;
  int FCursor = 0;
};

}  // namespace qvx
