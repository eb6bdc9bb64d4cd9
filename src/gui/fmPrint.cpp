#include "gui/fmPrint.h"

#include <QApplication>
#include <QHBoxLayout>

#include <filesystem>
#include <system_error>

#include "Common/xFileList.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/PrinterList.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/FileMailMsg.h"
#include "gui/cmForm.h"
#include "gui/frPrintPreview.h"
#include "gui/frPrintSettings.h"
#include "platform/ui/uiNicePreview.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

constexpr const char16_t* kOptionsKey = u"desktop\\print";
// A saved custom paper of exactly this size is the old default, not a choice.
constexpr double kUnsetCustomInches = 10;

}  // namespace

TPrintForm::TPrintForm(QWidget* Parent) : QDialog(Parent), FProperties(std::make_unique<TPrintProperties>())
{
  setObjectName(QStringLiteral("PrintForm"));
  setWindowTitle(QStringLiteral("Print preview"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  resize(940, 693);
  SetFormFont(*this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PrintSettingsFrame = new TPrintSettingsFrame(this);
  PrintSettingsFrame->setFixedWidth(272);
  PrintPreviewFrame = new TPrintPreviewFrame(this);
  layout->addWidget(PrintSettingsFrame);
  layout->addWidget(PrintPreviewFrame, 1);

  IXMLIni* ini = ProjectData ? &ProjectData->DesktopIni() : nullptr;
  if (ini && ini->OpenKey(kOptionsKey, false)) {
    FProperties->LoadFromIni(*ini);
    TPaperProperties& paper = FProperties->Paper();
    if (paper.Size() == papCustom && paper.CustomPaperSize.Width == kUnsetCustomInches &&
        paper.CustomPaperSize.Height == kUnsetCustomInches)
      paper.SetSize(papA4);
  }
  PrintPreviewFrame->View->setFocus();
}

TPrintForm::~TPrintForm()
{
  ReleaseTempFile();
  IXMLIni* ini = ProjectData ? &ProjectData->DesktopIni() : nullptr;
  if (ini && ini->OpenKey(kOptionsKey, true)) FProperties->SaveToIni(*ini);
}

void TPrintForm::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  TranslateOnFirstShow(*this, FTranslated);
}

void TPrintForm::Open(TCustomProperties& SourceProperties)
{
  FSourceProperties = &SourceProperties;
  if (!TPrintProperties::PrinterAvailable() || !PrintSettingsFrame->Open(*FProperties)) {
    ShowTypedMessage(TranslateText(u"No printers installed"), mtInformation);
    return;
  }
  PrintPreviewFrame->OnPrintRequest = [this](TPrintPreviewFrame&) { PreviewPrintRequest(); };
  PrintSettingsFrame->OnPrintRequest = [this] { PreviewPrintRequest(); };
  PrintPreviewFrame->OnAdjustSettings = [this](TPrintPreviewFrame&, const TPageSettings& Settings) {
    PreviewAdjustSettings(Settings);
  };
  PrintSettingsFrame->OnChange = [this] { RebuildPreview(); };
  PrintPreviewFrame->JobTitle = PrintJobTitle(SourceProperties.List());
  RebuildPreview();
  setWindowState(windowState() | Qt::WindowMaximized);
  exec();
}

void TPrintForm::RebuildPreview()
{
  if (FSettingsChanged) return;
  FSettingsChanged = true;
  try {
    ReleaseTempFile();
    FTempFileName = MakeTempFileName(u"pdf");
    BuildPrintPdf(*FSourceProperties, FProperties->Paper(), FTempFileName);
    PrintPreviewFrame->Open(FTempFileName);
  } catch (...) {
    FSettingsChanged = false;
    throw;
  }
  FSettingsChanged = false;
}

void TPrintForm::ReleaseTempFile()
{
  PrintPreviewFrame->Close();
  if (FTempFileName.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(StringToUtf8(FTempFileName), ignored);
  FTempFileName.clear();
}

void TPrintForm::PreviewAdjustSettings(const TPageSettings& Settings)
{
  FProperties->Paper().InitFromPaperSize(puPoints, Settings.Width, Settings.Height);
  PrintSettingsFrame->LoadPaper();
}

void TPrintForm::PreviewPrintRequest()
{
  try {
    PrintPreviewFrame->DoPrint(*FProperties);
  } catch (const EPrintError& e) {
    // The print system refused the job: say why and let the user choose again.
    ShowTypedMessage(e.Message(), mtError);
    return;
  }
  accept();
}

void BuildPrintPdf(TCustomProperties& Job, const TPaperProperties& Paper, const String& FileName)
{
  // The file goes into the program's temporary folder, deleted at exit.
  const TKeepDestinationFolder keep;
  Job.SetCombineFiles(true);
  Job.SetPropertyOptions(Job.PropertyOptions() & ~static_cast<unsigned>(potClearInfoEveryFile));
  if (TPersistent* paper = Job.FindProperty(u"Paper")) paper->Assign(Paper);
  if (TPersistent* pdf = Job.FindProperty(u"PDF"))
    if (const TPropInfo* embedding = FindPropInfo(*pdf, u"FontEmbedding"); embedding && embedding->Set)
      embedding->Set(*pdf, std::int64_t{feFull});
  Job.SetDestination(FileName);
  TCustomConverter converter(Job);
  converter.Execute();
}

String PrintJobTitle(const TFileList& Messages)
{
  const int count = Messages.Count();
  if (count == 1) {
    try {
      const auto message = Supports<IMailMessage>(TFileMailMsgRequest::Create(Messages.GetPath(0), false));
      if (String subject = message ? String(Trim(message->Subject())) : String(); !subject.empty()) return subject;
    } catch (const Exception&) {
      // An unreadable message is printed (or refused) by the conversion; its
      // job is named by the count.
    }
  }
  return IntToStr(count) + (count == 1 ? u" message" : u" messages");
}

void ShowPrintPreview(TCustomProperties& SourceProperties)
{
  TPrintForm form(QApplication::activeWindow());
  form.Open(SourceProperties);
}

}  // namespace qvx::gui
