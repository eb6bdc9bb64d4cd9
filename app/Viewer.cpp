#include "Viewer.h"

#include <QApplication>
#include <QMenu>

#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Converter/Core/ProjectCheck.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmMail.h"
#include "Startup/ProgramStart.h"
#include "StartupCheck.h"
#include "gui/AmbrelMain.h"
#include "gui/MessageDlg.h"
#include "gui/dmHelp.h"
#include "platform/ui/uiApplication.h"
#include "platform/ui/uiWindowLayer.h"

namespace qvx {

int RunViewer(int& argc, char** argv, const TStringList& Args)
{
  InitViewerUnits();
  SetRegistriesSealed(true);
  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Nestwick Viewer"));
  const TCanvasUnits canvasUnits;
  // Declared first, so the modules (bus and timers) outlive every window and the timer pump.
  TProjectModules modules;
  TWindowLayer windowLayer(nullptr);
  gui::InstallMessageDialogs();

  gui::TDataModuleHelp help(GetAppFolder());
  try {
    modules = CreateProjectModules();
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtError);
    return 1;
  }
  if (SchemeCheckFailed()) return 1;
  windowLayer.PumpTimers(*GlobalTimers);

  const TStringList targets(Args.begin() + 1, Args.end());
  const std::unique_ptr<gui::TAmbrelMainForm> form = gui::TAmbrelMainForm::Create(targets);
  form->show();
  if (!targets.empty())
    StartStartupCheckIfAsked(*form,
                             FolderExists(targets.front()) ? targets.front() : ExtractFilePathAny(targets.front()));
  StartTreeWidthCheckIfAsked(*form);
  return app.exec();
}

}  // namespace qvx
