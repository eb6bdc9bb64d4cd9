/*
 * Shows a conversion run as a caption and two bars that the run moves by direct calls. Start must
 * come first, since it sets the caption and the range that FileProgress and StatusText build on.
 * Each later report changes a bar and ends in Step, which paints before returning.
 */
#include "gui/ConvertProgress.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "platform/ui/uiQtString.h"

namespace qvx::gui {

TConvertProgressView::TConvertProgressView(QWidget* Parent) : QWidget(Parent)
{
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lbCaption = new QLabel;
  pbFiles = new QProgressBar;
  pbFiles->setFormat(QStringLiteral("%v / %m"));
  pbFile = new QProgressBar;
  pbFile->setRange(0, 100);
  for (QProgressBar* bar : {pbFiles, pbFile}) bar->setFixedWidth(120);
  layout->addWidget(lbCaption);
  layout->addWidget(pbFiles);
  layout->addWidget(pbFile);
  hide();
}

void TConvertProgressView::Start(const TProgressProperties& Progress, int Total)
{
  FCaption = ToQString(Progress.Caption);
  lbCaption->setText(FCaption);
  // A negative Total counts as 0, and the range 0 to 0 makes QProgressBar show its busy animation.
  pbFiles->setRange(0, std::max(Total, 0));
  pbFiles->setValue(0);
  pbFile->setValue(0);
  pbFile->setVisible(Progress.Style == psDouble);
  show();
  Step();
}

void TConvertProgressView::FileProgress(int Index, int Total)
{
  pbFiles->setMaximum(std::max(Total, 0));
  // The file in work counts already: Index 0 of 5 shows 1 / 5. The new maximum must be set first
  // because the clamp reads it back.
  pbFiles->setValue(std::clamp(Index + 1, 0, pbFiles->maximum()));
  pbFile->setValue(0);
  Step();
}

void TConvertProgressView::TaskProgress(int Percent)
{
  if (Percent < 0) return;
  pbFile->setValue(std::min(Percent, 100));
  Step();
}

void TConvertProgressView::Stop()
{
  hide();
}

QString TConvertProgressView::StatusText() const
{
  return FCaption + QStringLiteral(": ") + QString::number(pbFiles->value()) + QStringLiteral(" / ") +
         QString::number(pbFiles->maximum());
}

void TConvertProgressView::Step()
{
  if (isVisible()) repaint();
}

}  // namespace qvx::gui
