#pragma once
// A frame that hosts one tree view of a class chosen at run time (the CSV
// attachment preview picks its own). The frame draws the tree's header cells.
#include <QHeaderView>
#include <QTreeView>

#include "Converter/Core/ClassMan.h"
#include "gui/cmFrame.h"

namespace qvx::gui {

using TVirtualTreeClass = TClassOf<QTreeView>;

// Header cells: the style's background by state, the caption in dark slate at the top left.
class TVirtualTreeHeader final : public QHeaderView {
public:
  explicit TVirtualTreeHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {}

protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
};

class TVirtualTreeFrame final : public TCommonFrame {
public:
  explicit TVirtualTreeFrame(QWidget* Parent = nullptr);

  // Creates the tree, owned by the frame and filling it; asserts when one exists.
  void SetTreeClass(const TVirtualTreeClass& Class);
  // The class of the hosted tree; none before SetTreeClass.
  const TVirtualTreeClass* GetTreeClass() const { return FTreeClass; }
  QTreeView* Tree() const { return FTree; }

private:
  QTreeView* FTree = nullptr;
  const TVirtualTreeClass* FTreeClass = nullptr;
};

}  // namespace qvx::gui
