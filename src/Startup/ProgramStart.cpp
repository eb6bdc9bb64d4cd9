#include "Startup/ProgramStart.h"

#include <ostream>

#include "Converter/CSV/CSVProp.h"
#include "Converter/Core/CmdRun.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/Formats/PDF/PDFCombine.h"
#include "Converter/Core/ProjectCheck.h"
#include "Converter/Core/dmProject.h"
#include "Rendering/Html/HtmlTaskUnits.h"
#include "Rendering/Html/RouteTask.h"
#include "Converter/Mail/List/MailListUnits.h"
#include "Converter/Mail/MailCommandKeys.h"
#include "Converter/Mail/MailUnits.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "Converter/Mail/dmMail.h"
#include "html/fonts/htFontUnits.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "imaging/ieUnits.h"
#include "import/htImporterUnits.h"
#include "pdf/pdfUnits.h"
#include "platform/draw/drApplication.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drIECanvas.h"
#include "platform/draw/drPrinters.h"
#include "platform/ui/uiTranslate.h"
#include "richtext/RVTable.h"
#include "richtext/RichTextUnits.h"

namespace qvx {

void InitProgramUnits()
{
  ProductModuleName = u"Quorvex";
  imaging::InitImagingUnits();
  html::InitFontUnits();
  html::RegisterDefaultElementClasses();
  html::InitImageUnits();
  html::InitImporterUnits();
  pdf::InitPdfUnits();
  richtext::InitRichTextUnits();
  InitCoreUnits();
  RegisterPDFCombine(TranslateText);
  InitMailUnits();
  InitMailListUnits();
  InitHtmlTaskUnits();
  draw::InstallPrinterList();
  draw::InstallImagingCanvas();
  html::InstallScreenCanvasProbe();
  RegisterCSVProperties();
  RegisterViewerProject();
  RegisterMailTaskOther();
}

void InitConverterUnits()
{
  InitProgramUnits();
  OnCheckProjectXml = CheckSchemeTasks;
}

TCanvasUnits::TCanvasUnits()
{
  html::RegisterScreenCanvasClass();
  // Rich-text tables size their columns by the words as the screen's fonts
  // measure them.
  richtext::SetTableCellMeasure(richtext::CanvasCellMeasure(*html::DefaultCanvasClass()));
}

TCanvasUnits::~TCanvasUnits() { richtext::SetTableCellMeasure(nullptr); }

int RunConverter(const std::string& Program, const TStringList& Args, std::ostream& Out, std::ostream& Err)
{
  const draw::THeadlessApplication application(Program);
  const TCanvasUnits canvasUnits;
  TProjectModules modules;
  try {
    modules = CreateProjectModules();
  } catch (const Exception& e) {
    Err << e.what() << '\n';
    return ceCannotStart;
  }
  if (TMailCommandKeys::AskedFor(Args)) {
    TMailCommandKeys keys;
    return RunCommandLine(keys, Args, Out, Err);
  }
  return RunProgram(Args, Out, Err);
}

}  // namespace qvx
