#include "gui/frVirtualTree.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Common/xException.h"
#include "gui/UIHelpers.h"

namespace qvx::gui {

namespace {
constexpr TColor kHeaderTextColor = 0x4F4F2F;
}  // namespace

void TVirtualTreeHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const
{
  if (!Rect.isValid()) return;
  QStyleOptionHeader opt;
  initStyleOptionForIndex(&opt, LogicalIndex);
  opt.rect = Rect;
  opt.text.clear();
  opt.icon = QIcon();
  style()->drawControl(QStyle::CE_HeaderSection, &opt, Painter, this);
  const QString caption = model() ? model()->headerData(LogicalIndex, orientation()).toString() : QString();
  Painter->save();
  Painter->setPen(ToQColor(kHeaderTextColor));
  Painter->drawText(Rect.adjusted(4, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
  Painter->restore();
}

TVirtualTreeFrame::TVirtualTreeFrame(QWidget* Parent) : TCommonFrame(Parent)
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void TVirtualTreeFrame::SetTreeClass(const TVirtualTreeClass& Class)
{
  QVX_ASSERT(FTree == nullptr, "Tree already created");
  FTree = Class.Create().release();
  FTree->setParent(this);
  FTree->setFrameShape(QFrame::NoFrame);
  FTree->setHeader(new TVirtualTreeHeader(FTree));
  layout()->addWidget(FTree);
  FTreeClass = &Class;
}

}  // namespace qvx::gui
