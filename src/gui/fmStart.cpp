#include "gui/fmStart.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "Common/xFileUtil.h"
#include "Converter/Core/dmProject.h"
#include "gui/UIHelpers.h"

namespace qvx::gui {

namespace {

constexpr TColor kHowToColor = 0x0284F5;

QLabel* NewLabel(const char* Text, const char* Family, bool Underline)
{
  auto* label = new QLabel(QString::fromLatin1(Text));
  QFont font(QString::fromLatin1(Family));
  font.setPixelSize(16);
  font.setUnderline(Underline);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  return label;
}

}  // namespace

TCustomStartForm::TCustomStartForm(QWidget* Parent)
    : TCustomConverterForm(Parent),
      img1(new QLabel),
      lblHowTo(NewLabel("HOW TO START", "Arial Black", false)),
      Label1(NewLabel("Open Help file", "Arial", true)),
      lbl1(NewLabel("Watch video tutorial", "Arial", true)),
      lblDontShow(NewLabel("Don't show next time", "Arial", true))
{
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(ScaleByDPI(616), ScaleByDPI(419));
  setAutoFillBackground(true);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, Qt::gray);
  setPalette(grey);
  lblHowTo->setAutoFillBackground(true);
  QPalette howTo = lblHowTo->palette();
  howTo.setColor(QPalette::Window, ToQColor(kHowToColor));
  lblHowTo->setPalette(howTo);
  img1->setAlignment(Qt::AlignCenter);
  img1->setContentsMargins(ScaleByDPI(22), ScaleByDPI(2), ScaleByDPI(22), ScaleByDPI(32));
  Label1->hide();
  lbl1->hide();
  for (QLabel* link : {Label1, lblDontShow}) {
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lblHowTo);
  layout->addWidget(img1, 1);
  layout->addWidget(Label1);
  layout->addWidget(lbl1);
  layout->addWidget(lblDontShow);
}

bool TCustomStartForm::event(QEvent* Event)
{
  if (Event->type() == QEvent::WindowDeactivate) close();
  return TCustomConverterForm::event(Event);
}

bool TCustomStartForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Event->type() != QEvent::MouseButtonPress) return false;
  if (Watched == Label1) {
    Label1Click();
    return true;
  }
  if (Watched == lblDontShow) {
    lblDontShowClick();
    return true;
  }
  return false;
}

void TCustomStartForm::keyPressEvent(QKeyEvent*) { close(); }

void TCustomStartForm::mousePressEvent(QMouseEvent*) { close(); }

void TCustomStartForm::Label1Click()
{
  const String help = GetAppFolder() + ProductModuleName;
  ShellExecuteFile(FileExists(help + u".pdf") ? help + u".pdf" : help + u".chm");
}

void TCustomStartForm::lblDontShowClick()
{
  if (ProjectData) {
    IXMLIni& ini = ProjectData->DesktopIni();
    ini.OpenKey(u"start", true);
    ini.WriteBool(u"show", false);
    ini.Flush();
  }
  close();
}

}  // namespace qvx::gui
