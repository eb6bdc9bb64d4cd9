/*
 * Drives the print form from end to end with recorded fake printers, corpus messages and a modal
 * dialog hook. Job builds the caller's job and counts finished conversions, then Open converts it
 * into one temporary PDF and blocks in the dialog, so whatever a test does to the preview or
 * settings sits in the WhenModalShows callback registered beforehand. Printer settings, the last
 * destination folder, the message handler and the project are shared by the whole process, which
 * is why the fixture resets most of them around each test. Checks on the job, the saved options
 * and the printed jobs follow once Open has returned.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/EMLProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "Converter/Mail/dmMail.h"
#include "gui/fmPrint.h"
#include "gui/frPrintPreview.h"
#include "gui/frPrintSettings.h"
#include "platform/ui/uiNicePreview.h"
#include "platform/ui/uiQtString.h"
#include "support/FakePrinters.h"
#include "support/ModalDialog.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

const String kCorpus = Utf8ToString(QVX_FIXTURES "/mail/corpus/");
// The last two numbers are width and height in tenths of a millimetre, so 2100 by 2970 is 210 by
// 297 mm.
const TPrinterPaper kA4{u"A4", "iso_a4_210x297mm", 9, 2100, 2970};
const TPrinterPaper kLetter{u"Letter", "na_letter_8.5x11in", 1, 2159, 2794};
const TPrinterPaper kOwn{u"Label", "custom_label_100x50mm", 256, 1000, 500};

// The PDF files of the program's temporary folder.
std::vector<std::string> TempPdfs()
{
  // Tests compare two of these listings, so files already lying in the folder do not matter, only
  // those that appear in between.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(StringToUtf8(GetTempFolder())))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  return files;
}

// Gives each test its own settings folder, project and default printer settings, and collects the
// messages the program would show.
class PrintForm : public ::testing::Test {
protected:
  PrintForm()
  {
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig.Path()).c_str(), 1);
    static std::once_flag once;
    // The registrations are process-wide while the fixture is built anew for each test, so they
    // may run only once.
    std::call_once(once, [] {
      InitCoreUnits();
      InitMailUnits();
      RegisterMailTaskOther();
    });
    ProductModuleName = u"Quorvex";
    SchemeID.clear();
    OnCheckProjectXml = [](TxmlNode&) {};
    FProject = TProjectData::Create<TEMLProjectData>();
    // The handler captures this fixture, so it must be removed before the fixture goes away. It
    // also keeps a message from needing an answer during a test.
    SetShowMessageHandler([this](const String& Text, TMsgDlgType) { Shown.push_back(Text); });
    CurrentPrinterSettings() = TPrinterSettings();
  }
  ~PrintForm() override
  {
    // Dropped first, because the handler writes to Shown, a member that is about to be destroyed.
    SetShowMessageHandler(nullptr);
    CurrentPrinterSettings() = TPrinterSettings();
    FProject.reset();
    OnCheckProjectXml = nullptr;
    ::unsetenv("XDG_CONFIG_HOME");
  }

  // A print job of the mail job class over the corpus messages, counting its conversions.
  std::unique_ptr<TCustomProperties> Job(const std::vector<const char16_t*>& Messages)
  {
    // The print job wraps the mail job class, which is looked up by its registered name. That
    // lookup relies on the registrations made in the constructor.
    auto job = CreatePropertiesPrint(ClassReference<TEMLProperties, TCustomProperties>(u"TEMLProperties"));
    job->SetConvertTypeStr(u"pdf");
    TFileList& list = job->List();
    for (const char16_t* message : Messages) list.Add(kCorpus + message);
    // Called after the last Add, since the base path is derived from the files in the list.
    list.FindBasePath();
    // A conversion is counted by its closing log message, not by its files: three messages
    // combined into one PDF add 1. The job holds a pointer to the fixture and must not outlive it.
    job->OnLog = [this](TCustomProperties&, TLogInfo Info, const String&, const String& Msg) {
      if (Info == liSuccess && Msg == u"combine complete") {
        ++Conversions;
        // Runs while the form is still inside its conversion, which lets a test raise a change at
        // exactly that moment.
        if (DuringConversion) DuringConversion();
      }
    };
    return job;
  }

  const TempFolder FConfig;
  std::unique_ptr<TEMLProjectData> FProject;
  std::vector<String> Shown;
  int Conversions = 0;
  std::function<void()> DuringConversion;
};

TEST_F(PrintForm, WithoutPrintersItSaysSoAndConvertsNothing)
{
  TFakePrinters printers({});
  const auto job = Job({u"01-plain-ascii.eml"});
  // Taken before the form exists, so a file left behind by either the form or Open would show up
  // in the last comparison.
  const std::vector<std::string> before = TempPdfs();
  {
    TPrintForm form;
    form.Open(*job);
    EXPECT_TRUE(form.TempFileName().empty());
  }
  EXPECT_EQ(Shown, std::vector<String>{u"No printers installed"});
  EXPECT_EQ(Conversions, 0);
  // A successful Open sets CombineFiles and Destination on the caller's job, as the next test
  // checks. Here both must stay untouched.
  EXPECT_FALSE(job->CombineFiles()) << "the job is left as it was";
  EXPECT_TRUE(job->Destination().empty());
  EXPECT_EQ(TempPdfs(), before) << "no temporary file";
}

TEST_F(PrintForm, ThreeCheckedMessagesMakeOneTemporaryPdf)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/pdftotext"), "poppler-utils");
  TFakePrinters printers({{u"Office", 0, {kA4, kLetter}}});
  const auto job = Job({u"01-plain-ascii.eml", u"04-utf8-base64.eml", u"02-plain-utf8-8bit.eml"});
  String shownFile;
  std::string text, pages, page;
  // Held by pointer so that the test can destroy the form midway and look at what remains on disk
  // and in the settings.
  auto form = std::make_unique<TPrintForm>();
  // Must be registered before Open, which returns only when the dialog closes. The callback
  // therefore has to end by rejecting it.
  WhenModalShows([&](QDialog& Dialog) {
    shownFile = form->TempFileName();
    // The text is extracted while the dialog is up, because the file lives only as long as the
    // form.
    text = RunTool("/usr/bin/pdftotext -enc UTF-8 " + Quoted(StringToUtf8(shownFile)) + " - 2>&1").Output;
    pages = form->PrintPreviewFrame->liPages->text().toStdString();
    page = form->PrintPreviewFrame->edPage->text().toStdString();
    form->PrintSettingsFrame->edCopies->setValue(2);
    Dialog.reject();
  });
  form->Open(*job);
  ASSERT_FALSE(shownFile.empty());
  for (const char* subject : {"Plain", "Base64 body", "8bit UTF-8"})
    EXPECT_NE(text.find(subject), std::string::npos) << subject << "\n" << text;
  // pdftotext ends each page with a form feed, so counting them gives the page count independently
  // of the preview: three form feeds must match "/ 3".
  EXPECT_EQ(pages, "/ " + std::to_string(std::count(text.begin(), text.end(), '\f')));
  EXPECT_EQ(page, "1");
  EXPECT_EQ(Conversions, 1);

  // The caller's job as the form left it.
  EXPECT_TRUE(job->CombineFiles());
  EXPECT_EQ(job->PropertyOptions() & potClearInfoEveryFile, 0u);
  EXPECT_EQ(job->Destination(), shownFile);
  auto* paper = dynamic_cast<TPaperProperties*>(job->FindProperty(u"Paper"));
  ASSERT_NE(paper, nullptr);
  // The job is compared with the form's own options rather than a fixed paper, so the check holds
  // whatever paper the form settled on.
  EXPECT_EQ(paper->Size(), form->Properties().Paper().Size());
  EXPECT_EQ(paper->Orientation(), form->Properties().Paper().Orientation());
  TPersistent* pdf = job->FindProperty(u"PDF");
  ASSERT_NE(pdf, nullptr);
  // The embedding option is read by property name and compared as the name of its enumeration
  // value.
  EXPECT_EQ(GetPropText(*pdf, *FindPropInfo(*pdf, u"FontEmbedding")), u"feFull");

  EXPECT_TRUE(FileExists(shownFile));
  // The settings are read only after this, when the form has finished with them. The dialog was
  // rejected, yet the 2 copies entered in it are expected to be saved.
  form.reset();
  EXPECT_FALSE(FileExists(shownFile)) << "closing deletes the temporary file";
  IXMLIni& ini = FProject->DesktopIni();
  ASSERT_TRUE(ini.OpenKey(u"desktop\\print", false)) << "the options are saved";
  EXPECT_EQ(ini.ReadInteger(u"Copies", 0), 2);
}

TEST_F(PrintForm, ThePreviewsTemporaryFileNeverBecomesTheNextDestination)
{
  TFakePrinters printers({{u"Office", 0, {kA4}}});
  const auto job = Job({u"01-plain-ascii.eml"});
  const TempFolder chosen;
  // A conversion normally has a destination, and here that is the temporary PDF. Its folder must
  // not replace this value, which later dialogs propose to the user.
  LastDestinationFolder = chosen.Path();
  String shownFile;
  auto form = std::make_unique<TPrintForm>();
  WhenModalShows([&](QDialog& Dialog) {
    shownFile = form->TempFileName();
    Dialog.reject();
  });
  form->Open(*job);
  ASSERT_FALSE(shownFile.empty());
  EXPECT_EQ(LastDestinationFolder, chosen.Path()) << "the copy/move wizard proposes the user's folder";
  // The variable is global and the fixture does not reset it, so the path of the deleted folder
  // would otherwise reach later tests.
  LastDestinationFolder.clear();
}

TEST_F(PrintForm, ASettingsChangeDuringARebuildStartsNoSecondConversion)
{
  TFakePrinters printers({{u"Office", 0, {kA4, kLetter}}});
  const auto job = Job({u"01-plain-ascii.eml"});
  TPrintForm form;
  bool raised = false;
  DuringConversion = [&] {
    // Lets the hook act only once. Without it, a form that did convert again would call the hook
    // again and trigger the action inside each further conversion.
    if (raised) return;
    raised = true;
    form.PrintSettingsFrame->miLandscape->trigger();
  };
  int afterChange = 0;
  WhenModalShows([&](QDialog& Dialog) {
    // Read before the portrait change below, so it holds the conversions made by Open alone: 1 if
    // the landscape change was dropped.
    afterChange = Conversions;
    // The hook is removed so that the next conversion runs undisturbed. That one brings the total
    // from 1 to 2.
    DuringConversion = nullptr;
    form.PrintSettingsFrame->miPortrait->trigger();
    Dialog.reject();
  });
  form.Open(*job);
  EXPECT_TRUE(raised);
  EXPECT_EQ(afterChange, 1) << "the change raised while converting is dropped";
  EXPECT_EQ(Conversions, 2) << "a change afterwards converts again";
}

TEST_F(PrintForm, TheFirstPageSizeChoosesThePaperWithoutARebuild)
{
  TFakePrinters printers({{u"Office", 0, {kA4, kLetter, kOwn}}});
  struct TCase {
    double Width, Height;
    TPaperSize Size;
    TPrinterOrientation Orientation;
  };
  // A size no paper has is the printer's own size (its first, when it has none).
  const TCase cases[] = {
      {500, 500, papCustom, poPortrait},
      {612, 792, papLetter, poPortrait},
      {792, 612, papLetter, poLandscape},
  };
  const auto job = Job({u"01-plain-ascii.eml"});
  TPrintForm form;
  int conversions = 0;
  WhenModalShows([&](QDialog& Dialog) {
    conversions = Conversions;
    for (const TCase& c : cases) {
      // Calls the handler the form installed on the preview, standing in for the preview reporting
      // the first page of a newly opened file.
      form.PrintPreviewFrame->OnAdjustSettings(*form.PrintPreviewFrame, TPageSettings{c.Width, c.Height});
      EXPECT_EQ(form.Properties().Paper().Size(), c.Size) << c.Width;
      EXPECT_EQ(form.Properties().Paper().Orientation(), c.Orientation) << c.Width;
      EXPECT_EQ(CurrentPrinterSettings().Landscape, c.Orientation == poLandscape) << c.Width;
    }
    // The settings still hold the outcome of the last case, Letter in landscape. Media names the
    // sheet itself, so it is the same for both orientations.
    EXPECT_EQ(CurrentPrinterSettings().Media, "na_letter_8.5x11in");
    EXPECT_EQ(Conversions, conversions) << "no rebuild";
    Dialog.reject();
  });
  form.Open(*job);
}

TEST_F(PrintForm, ASavedCustomPaperOfTenByTenInchesLoadsAsA4)
{
  struct TCase {
    double Width, Height;
    TPaperSize Loaded;
  };
  // Sizes are in inches. The 10 by 12 case shows that one side of 10 is not enough to be replaced
  // by A4.
  const TCase cases[] = {{10, 10, papA4}, {10, 12, papCustom}, {4, 6, papCustom}};
  for (const TCase& c : cases) {
    TPrintProperties saved;
    saved.Paper().SetSize(papCustom);
    saved.Paper().CustomPaperSize = {c.Width, c.Height};
    IXMLIni& ini = FProject->DesktopIni();
    ASSERT_TRUE(ini.OpenKey(u"desktop\\print", true));
    saved.SaveToIni(ini);
    // The options are read without calling Open, so the constructor must already have loaded them
    // from the project's settings. The key therefore has to be written before this line.
    const TPrintForm form;
    EXPECT_EQ(const_cast<TPrintForm&>(form).Properties().Paper().Size(), c.Loaded) << c.Width << "x" << c.Height;
  }
}

TEST_F(PrintForm, PrintingSendsTheChoicesAndARefusedJobKeepsTheFormOpen)
{
  TFakePrinters printers({{u"Office", 0, {kA4, kLetter}}});
  const auto job = Job({u"01-plain-ascii.eml", u"04-utf8-base64.eml", u"02-plain-utf8-8bit.eml"});
  TPrintForm form;
  bool openAfterRefusal = false;
  WhenModalShows([&](QDialog& Dialog) {
    // The items carry the size after the name, so the paper is found by its prefix.
    for (QAction* item : form.PrintSettingsFrame->pmPaperSize->actions())
      if (item->text().startsWith(QStringLiteral("Letter"))) item->trigger();
    form.PrintSettingsFrame->miLandscape->trigger();
    form.PrintSettingsFrame->edCopies->setValue(2);
    form.PrintSettingsFrame->miPrinCurrentPage->trigger();
    // The index counts from zero, so 2 is the third page and the job must carry the range "3".
    // Three messages are used so that such a page exists.
    form.PrintPreviewFrame->View->SetPageIndex(2);
    printers.Refusal = u"Bad page-ranges values 0-0.";
    // The refusal has to appear as a message and leave the dialog up. The second click then
    // prints, which closes the dialog, so no reject is needed.
    form.PrintSettingsFrame->btnPrint->click();
    openAfterRefusal = Dialog.isVisible();
    printers.Refusal.clear();
    form.PrintSettingsFrame->btnPrint->click();
  });
  form.Open(*job);
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(Shown, std::vector<String>{u"Bad page-ranges values 0-0."});
  ASSERT_EQ(printers.Jobs.size(), 1u) << "printed once, then closed";
  const TPrintJob& printed = printers.Jobs.front().Job;
  EXPECT_EQ(printed.PageRanges, u"3");
  EXPECT_EQ(printed.Settings.Printer, u"Office");
  EXPECT_EQ(printed.Settings.Media, "na_letter_8.5x11in");
  EXPECT_TRUE(printed.Settings.Landscape);
  EXPECT_EQ(printed.Settings.Copies, 2);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // data begins with the PDF signature.
  EXPECT_EQ(printers.Jobs.front().Pdf.rfind("%PDF", 0), 0u);
}

TEST_F(PrintForm, TheJobIsNamedByItsMessageNotByTheTemporaryFile)
{
  TFakePrinters printers({{u"Office", 0, {kA4}}});
  // A single message gives its subject as the title, several give their number.
  const struct {
    std::vector<const char16_t*> Messages;
    const char16_t* Title;
  } cases[] = {
      {{u"04-utf8-base64.eml"}, u"Base64 body"},
      {{u"01-plain-ascii.eml", u"04-utf8-base64.eml", u"02-plain-utf8-8bit.eml"}, u"3 messages"},
  };
  for (const auto& c : cases) {
    printers.Jobs.clear();
    const auto job = Job(c.Messages);
    TPrintForm form;
    // The click prints and thereby closes the dialog, which is what lets Open return.
    WhenModalShows([&](QDialog&) { QTest::mouseClick(form.PrintSettingsFrame->btnPrint, Qt::LeftButton); });
    form.Open(*job);
    ASSERT_EQ(printers.Jobs.size(), 1u);
    EXPECT_EQ(printers.Jobs[0].Job.Title, c.Title);
  }
}

}  // namespace
