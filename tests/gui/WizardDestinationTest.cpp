/*
 * Covers the wizard's destination side: the path checks and their messages, the buttons beside the
 * path box, the format frames, the folder, file and finish pages, and the dialog for processed
 * files. A small job class stands behind them, and the pages are run in a real wizard by OnPage
 * and OnFinish, which act on the current page and then close it. The finish tests also run the
 * generated shell script and parse its arguments back into a second job.
 */
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <list>
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Converter/Core/ConverterKeys.h"
#include "Converter/Core/CoreUnits.h"
#include "html/layout/htDocument.h"
#include "platform/ui/uiHtLabel.h"
#include "Converter/Core/Formats/cmImageProp.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/cmProp.h"
#include "WizardRun.h"
#include "gui/ProcessedFilesDlg.h"
#include "gui/WizardPathHelper.h"
#include "gui/frFileFormat.h"
#include "gui/frFinishWizard.h"
#include "gui/frWizardFile.h"
#include "gui/frWizardFolder.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "support/ModalDialog.h"
#include "support/MoCatalogue.h"
#include "support/TempFolder.h"

namespace qvx::gui {
namespace {

enum TDestJobType { mctPDF, mctHTML, mctTIFF };
const TEnumInfo& DestJobTypeInfo()
{
  // The order of the names must follow TDestJobType's, since a value is looked up by its position.
  static const TEnumInfo info{{u"mctPDF", u"mctHTML", u"mctTIFF"}};
  return info;
}

// A job converting to PDF, HTML or TIFF, with the PDF and TIFF options.
class TDestJob final : public TCustomProperties {
public:
  // Both option objects get the job as their owner, so they are members and live exactly as long
  // as it does.
  TDestJob() : PDF(this), TIFF(this) {}
  static const TPropTable& Table()
  {
    using C = TDestJob;
    // Built once, on the first call, on top of the base class's table. ConvertType is bound to its
    // value names, and the two option objects are published as PDF and TIFF.
    static const TPropTableOf<C> table = [] {
      TPropTableOf<C> t(u"TDestJob", &TCustomProperties::Table());
      t.Field(u"ConvertType", &C::ConvertType)
          .Enum(DestJobTypeInfo())
          .Add(u"PDF", [](const C& c) { return &const_cast<C&>(c).PDF; })
          .Add(u"TIFF", [](const C& c) { return &const_cast<C&>(c).TIFF; });
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  bool CanDeleteOriginals() const override { return CanDelete; }
  TDestJobType ConvertType = mctPDF;
  TPDFFileProperties PDF;
  TTIFFileProperties TIFF;
  // Lets a test forbid deleting the originals, which the finish page asks about through
  // CanDeleteOriginals.
  bool CanDelete = true;
};

// Runs a check and returns its message. It also holds the check to its contract: true comes with
// an empty message, false with a text.
String ErrorOf(const std::function<bool(String&)>& Check)
{
  String error;
  const bool passed = Check(error);
  EXPECT_EQ(passed, error.empty());
  return error;
}

class WizardPathChecks : public ::testing::Test {
protected:
  // The probe is global and a test's lambda refers to its own locals, so it must not outlive the
  // test.
  void TearDown() override { SetReadOnlyProbe(nullptr); }
  qvx::testing::TempFolder FDir;
  TDestJob FJob;
};

const String kTempFolderRefusal = u"This is the program's temporary folder: it is deleted when the program closes";

TEST_F(WizardPathChecks, EachRuleGivesItsMessage)
{
  const String source = FDir.File(u"Mail.eml");
  FJob.List().Add(source);
  const String folder = FDir.Folder(u"sub");
  struct Case {
    String FileName;
    String Error;
  };
  // Relative paths fail before anything is looked up on disk. MAIL.eml passes beside the source
  // Mail.eml because names that differ in case are different files here, while the exact source
  // path is refused.
  for (const Case& c : std::vector<Case>{
           {u"", u"File name can not be empty"},
           {u"  ", u"File name can not be empty"},
           {u"a/b", u"Invalid path"},
           {u"/x*", u"Invalid characters in the path"},
           {u"/x?", u"Invalid characters in the path"},
           {u"/x\ty", u"Invalid characters in the path"},
           {u"/nonexistent/out", u"Invalid drive"},
           // Removable media: the mounted folder must exist, not just /media.
           {u"/media/nobody-here/stick/out.pdf", u"Invalid drive"},
           {u"/run/media/nobody-here/stick/out.pdf", u"Invalid drive"},
           {u"/mnt/nobody-here/out.pdf", u"Invalid drive"},
           {FDir.Path(), u"Please, point out the file name"},
           {ExcludePathDelimiter(folder), u"The folder with such name already exists"},
           {source, u"Can not convert file to itself"},
           {FDir / u"MAIL.eml", u""},
           {FDir / u"out.pdf", u""},
           {GetTempFolder() + u"out.pdf", kTempFolderRefusal},
       })
    EXPECT_EQ(ErrorOf([&](String& e) { return TWizardFileHelper::CheckFileName(c.FileName, FJob, e); }), c.Error)
        << StringToUtf8(c.FileName);
}

TEST_F(WizardPathChecks, AReadOnlyFileSystemRefusesFilesAndFolders)
{
  String probed;
  // Calls any folder read-only and remembers the one it was asked about.
  SetReadOnlyProbe([&](const String& Folder) {
    probed = Folder;
    return true;
  });
  const String message = u"Can not write files to CD-ROM";
  EXPECT_EQ(ErrorOf([&](String& e) { return TWizardFileHelper::CheckFileName(FDir / u"out.pdf", FJob, e); }), message);
  EXPECT_EQ(ErrorOf([&](String& e) { return TWizardFolderHelper::CheckFolder(FDir / u"new", e); }), message);
  // The probe was asked about the first folder of the path, not the missing one: for /tmp/abc/ the
  // search for a slash from position 1 stops at 4 and leaves /tmp.
  EXPECT_EQ(probed, FDir.Path().substr(0, FDir.Path().find(u'/', 1)));
}

TEST_F(WizardPathChecks, FoldersThatDoNotExistYetPassAndEmptyIsRefused)
{
  // The temporary folder is recognised with and without its final slash, and when reached through
  // a subfolder and two dots.
  for (const String& temp : {GetTempFolder(), ExcludePathDelimiter(GetTempFolder()), GetTempFolder() + u"sub/../"})
    EXPECT_EQ(ErrorOf([&](String& e) { return TWizardFolderHelper::CheckFolder(temp, e); }), kTempFolderRefusal)
        << StringToUtf8(temp);
  EXPECT_EQ(ErrorOf([&](String& e) { return TWizardFolderHelper::CheckFolder(FDir / u"not/yet/there", e); }), u"");
  EXPECT_EQ(ErrorOf([&](String& e) { return TWizardFolderHelper::CheckFolder(u"", e); }), u"File name can not be empty");
  EXPECT_EQ(ErrorOf([&](String& e) { return TWizardFolderHelper::CheckFolder(u"out", e); }), u"Invalid path");
}

TEST(WizardPathHelper, PrepareNameInsertsConvertedBeforeTheExtension)
{
  EXPECT_EQ(TWizardFileHelper::PrepareName(u"/x/report.pdf"), u"/x/report (converted).pdf");
  // A name that already carries the suffix gets another one, which lets a caller repeat the step
  // until a name is free.
  EXPECT_EQ(TWizardFileHelper::PrepareName(TWizardFileHelper::PrepareName(u"/x/report.pdf")),
            u"/x/report (converted) (converted).pdf");
  // The dot belongs to the folder name, so the suffix goes at the end.
  EXPECT_EQ(TWizardFileHelper::PrepareName(u"/x.d/report"), u"/x.d/report (converted)");
}

TEST(WizardPathHelper, TheTwoButtonsTakeTheRoomOfTheEditAndFollowIt)
{
  QWidget parent;
  auto* edit = new QLineEdit(&parent);
  edit->setGeometry(16, 36, 560, 23);
  int browsed = 0;
  TWizardFolderHelper::AddCurrentFolderButton(*edit, [&] { ++browsed; });
  const auto buttons = parent.findChildren<TFileButton*>();
  ASSERT_EQ(buttons.size(), 2);
  // Each button takes 86 pixels and a gap of 4, so the edit keeps 560 - 2 * 90 = 380. The buttons
  // start at 400 and 490, and the second ends where the edit used to, at 576.
  EXPECT_EQ(edit->width(), 380);
  EXPECT_EQ(buttons[0]->geometry(), QRect(400, 36, 86, 23));
  EXPECT_EQ(buttons[1]->geometry(), QRect(490, 36, 86, 23));
  EXPECT_EQ(buttons[1]->geometry().right() + 1, 16 + 560);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("Browse"));
  EXPECT_EQ(buttons[1]->text(), QStringLiteral("Use current"));
  buttons[0]->click();
  EXPECT_EQ(browsed, 1);

  // Qt holds back the move and resize events of a hidden widget, so the parent is shown before the
  // edit is moved.
  parent.show();
  edit->setGeometry(16, 100, 380, 31);
  // The buttons keep their height of 23 and are centred on the taller edit: 100 + (31 - 23) / 2 =
  // 104.
  EXPECT_EQ(buttons[0]->y(), 100 + (31 - 23) / 2);
  edit->hide();
  EXPECT_TRUE(buttons[0]->isHidden());
  EXPECT_TRUE(buttons[1]->isHidden());
  edit->show();
  EXPECT_FALSE(buttons[1]->isHidden());
  edit->setEnabled(false);
  EXPECT_FALSE(buttons[0]->isEnabled());
  EXPECT_FALSE(buttons[1]->isEnabled());
  edit->setEnabled(true);
  EXPECT_TRUE(buttons[1]->isEnabled());
}

// The buttons are as wide as their captions need (86 pixels at least), in
// English and in a longer translation, and the edit gives up the room they take.
TEST(WizardPathHelper, TheButtonsAreAsWideAsTheirCaptions)
{
  // Takes the German catalogue away on any way out, also when an ASSERT ends the test early.
  struct Catalogue {
    ~Catalogue() { SetTranslationCatalogue(nullptr); }
  } reset;
  for (const bool german : {false, true}) {
    SCOPED_TRACE(german ? "German" : "English");
    if (german)
      SetTranslationCatalogue(std::make_shared<TMoCatalogue>(TMoCatalogue::FromBytes(
          qvx::testing::MakeMo({{"Browse", "Durchsuchen"}, {"Use current", "Aktuellen Ordner verwenden"}}))));
    QWidget parent;
    auto* edit = new QLineEdit(&parent);
    edit->setGeometry(16, 36, 560, 23);
    TWizardFileHelper::AddCurrentFolderButton(*edit, [] {});
    const auto buttons = parent.findChildren<TFileButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // x is the first pixel behind the previous control. Each button must start 4 pixels further
    // on, and after the last one x must be back at the old right edge, 576, however wide the
    // captions are.
    int x = edit->geometry().right() + 1;
    for (TFileButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_GE(button->width(), button->sizeHint().width());
      EXPECT_GE(button->width(), 86);
      EXPECT_EQ(button->x(), x + 4);
      EXPECT_EQ(button->height(), 23);
      x = button->geometry().right() + 1;
    }
    EXPECT_EQ(x, 16 + 560);
  }
}

// ---------------------------------------------------------------- format frames

TEST(FormatFrames, PDFSizeBoxShowsNoLimitAndKilobytes)
{
  TDestJob job;
  TFileFormatPDFFrame frame;
  frame.Open(&job.PDF);
  frame.Load();
  // A limit of 0 is shown as words in the box itself and in another colour. Gaining the focus
  // clears them so the user can type, and leaving the box empty puts them back.
  EXPECT_EQ(frame.edFileSize->text(), QStringLiteral("<no limit>"));
  EXPECT_NE(frame.edFileSize->palette().color(QPalette::Text), QColor(Qt::black));
  QFocusEvent focusIn(QEvent::FocusIn);
  QApplication::sendEvent(frame.edFileSize, &focusIn);
  EXPECT_EQ(frame.edFileSize->text(), QString());
  EXPECT_EQ(frame.edFileSize->palette().color(QPalette::Text), QColor(Qt::black));
  QFocusEvent focusOut(QEvent::FocusOut);
  QApplication::sendEvent(frame.edFileSize, &focusOut);
  EXPECT_EQ(frame.edFileSize->text(), QStringLiteral("<no limit>"));
  // The words are still in the box when it is saved and must read as 0.
  frame.Save();
  EXPECT_EQ(job.PDF.SplitSize, 0);

  // 512000 bytes are 500 kilobytes. The box leaves the unit out, so ReadSize has to take a bare
  // number as kilobytes to get the same value back.
  job.PDF.SplitSize = 512000;
  frame.Load();
  const String shown = FromQString(frame.edFileSize->text());
  EXPECT_EQ(shown.find(u'K'), String::npos) << StringToUtf8(shown);
  EXPECT_EQ(TFileFormatPDFFrame::ReadSize(shown), 512000);
  frame.Save();
  EXPECT_EQ(job.PDF.SplitSize, 512000);

  // Leaving the box keeps a typed bare number as kilobytes.
  frame.edFileSize->setText(QStringLiteral("700"));
  QApplication::sendEvent(frame.edFileSize, &focusOut);
  frame.Save();
  EXPECT_EQ(job.PDF.SplitSize, 700 * 1024);
}

TEST(FormatFrames, PDFSizeBoxGivesBackEverySizeItLoaded)
{
  TDestJob job;
  TFileFormatPDFFrame frame;
  frame.Open(&job.PDF);
  // Several of these sizes are not whole kilobytes, such as 1, 1025 and 5242881, which is 5 MB and
  // one byte. A rounded text would change the job's limit although the user typed nothing.
  for (const std::int32_t size : {500, 1536, 1, 1023, 1024, 1025, 512000, 5242880, 5242881, INT32_MAX}) {
    job.PDF.SplitSize = size;
    frame.Load();
    // The user passes through the box without typing.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(frame.edFileSize, &focusIn);
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(frame.edFileSize, &focusOut);
    frame.Save();
    EXPECT_EQ(job.PDF.SplitSize, size) << qPrintable(frame.edFileSize->text());
  }
}

TEST(FormatFrames, PDFSizeTextsAreReadAsKilobytesUnlessTheyNameAUnit)
{
  struct Case {
    String Text;
    std::int32_t Size;
  };
  // A bare 1.5 gives 1.5 * 1024 = 1536, while 500 B stays 500. 5 GB would be 5368709120, above
  // INT32_MAX, and is held at that value.
  for (const Case& c : std::vector<Case>{{u"500", 512000},
                                         {u"1.5", 1536},
                                         {u"500 B", 500},
                                         {u"5 MB", 5242880},
                                         {u"5 mb", 5242880},
                                         {u"2 K", 2048},
                                         {u"<no limit>", 0},
                                         {u"", 0},
                                         // Beyond the 32-bit range the limit is the largest one, never negative.
                                         {u"5 GB", INT32_MAX},
                                         {u"99999999999999", INT32_MAX},
                                         {u"99999999999999999999999 G", INT32_MAX}})
    EXPECT_EQ(TFileFormatPDFFrame::ReadSize(c.Text), c.Size) << StringToUtf8(c.Text);
}

TEST(FormatFrames, TIFFBoxIsCheckedExactlyWhenNotMultipage)
{
  TDestJob job;
  // Another image feature is set beside the multipage one, so the flags do not start out empty.
  job.TIFF.ImageFeatures |= ImageFeature(iffBreakByPages);
  TFileFormatTIFFFrame frame;
  frame.Open(&job.TIFF);
  for (const bool multipage : {true, false}) {
    job.TIFF.SetMultipage(multipage);
    frame.Load();
    EXPECT_EQ(frame.cbTiffSeparatePages->isChecked(), !multipage);
    // Turns the box the other way. A multipage job loads unchecked, is checked here, and comes
    // back from Save as not multipage.
    frame.cbTiffSeparatePages->setChecked(multipage);
    frame.Save();
    EXPECT_EQ(job.TIFF.Multipage(), !multipage);
  }
}

TEST(FormatFrames, TheJobsFormatPicksTheFrameAndTheControlsBelowFollowThePanel)
{
  // The manager finds frames by format name, so they are registered before the first lookup.
  RegisterFormatFrames();
  EXPECT_EQ(TFileFormatFrameManager::Get(u"pdf"), TFileFormatFrameManager::Get(u"PDF"));
  EXPECT_NE(TFileFormatFrameManager::Get(u"pdf"), nullptr);
  EXPECT_EQ(TFileFormatFrameManager::Get(u"tif"), TFileFormatFrameManager::Get(u"TIFF"));
  EXPECT_EQ(TFileFormatFrameManager::Get(u"html"), nullptr);
  struct Case {
    TDestJobType Type;
    bool Frame;
    int BelowTop;
  };
  // The panel is 40 high and the label below starts at 150. A PDF frame 35 high pulls the label to
  // 145, a TIFF frame 32 high to 142. HTML has no frame, so the panel hides and its whole height
  // closes, giving 110.
  for (const Case& c : std::vector<Case>{{mctPDF, true, 150 + 35 - 40}, {mctTIFF, true, 150 + 32 - 40}, {mctHTML, false, 110}}) {
    TDestJob job;
    job.ConvertType = c.Type;
    QWidget page;
    auto* panel = new QWidget(&page);
    panel->setGeometry(0, 100, 300, 40);
    auto* above = new QLabel(&page);
    above->setGeometry(0, 50, 100, 20);
    auto* below = new QLabel(&page);
    below->setGeometry(0, 150, 100, 20);
    TCommonFileFormatFrame* frame = TFileFormatFrameManager::SetFrame(job, *panel);
    EXPECT_EQ(frame != nullptr, c.Frame);
    EXPECT_EQ(panel->isHidden(), !c.Frame);
    EXPECT_EQ(below->y(), c.BelowTop);
    EXPECT_EQ(above->y(), 50);
    if (frame) {
      EXPECT_EQ(frame->parentWidget(), panel);
      EXPECT_EQ(panel->height(), frame->height());
    }
  }
  TDestJob job;
  QWidget page;
  auto* panel = new QWidget(&page);
  // A panel with no neighbours works too, and a new job starts as PDF.
  EXPECT_NE(dynamic_cast<TFileFormatPDFFrame*>(TFileFormatFrameManager::SetFrame(job, *panel)), nullptr);
}

// ---------------------------------------------------------------- pages

class DestinationPages : public ::testing::Test {
protected:
  // The page classes and format frames are registered before a wizard is described, since the
  // description names pages by class.
  void SetUp() override
  {
    RegisterFolderWizardPages();
    RegisterFileWizardPage();
    RegisterFormatFrames();
    FSource = FDir.File(u"report.eml");
    FJob.List().Add(FSource);
  }
  // Runs a two-page wizard whose first page is PageName and hands that page to Act. The second
  // page gives the Next button somewhere to go. Page must be the class registered under that name,
  // or the cast gives null and the test fails.
  template <class Page>
  void OnPage(const std::string& PageName, const std::function<void(TCustomWizard&, Page&)>& Act)
  {
    FWizard.Describe(R"(<page class=")" + PageName + R"(" caption="Destination"/><page class="SelectFolder" caption="More"/>)");
    // Stays false when the callback does not run or the page has another class; without it, such a
    // test would pass without checking anything.
    bool ran = false;
    FWizard.Run(FJob, [&](TCustomWizard& wizard) {
      auto* page = dynamic_cast<Page*>(wizard.CurrentFrame());
      if (page) Act(wizard, *page);
      ran = page != nullptr;
      // Act may have closed the wizard already; one still open is rejected here so that the run
      // ends.
      if (wizard.isVisible()) wizard.reject();
    });
    EXPECT_TRUE(ran);
  }

  testing::WizardRun FWizard;
  qvx::testing::TempFolder FDir;
  TDestJob FJob;
  String FSource;
};

TEST_F(DestinationPages, FolderPageReplacesAnInvalidDestinationAndSavesATrailingSlash)
{
  // The drive does not exist, so the page is expected to drop this folder and propose the job's
  // default.
  FJob.SetDestination(u"/nonexistent-drive/out/");
  FJob.SetCombineFiles(true);
  OnPage<TWizardFolderFrame>("SelectFolder", [&](TCustomWizard& wizard, TWizardFolderFrame& page) {
    EXPECT_EQ(FromQString(page.edFolder->text()), FJob.GetDefaultFolder());
    // Typed without the final slash; the job must receive the path with it.
    page.edFolder->setText(ToQString(ExcludePathDelimiter(FDir.Path())));
    EXPECT_TRUE(wizard.Button(wbNext)->isEnabled());
    wizard.Button(wbNext)->click();
  });
  EXPECT_EQ(FJob.Destination(), FDir.Path());
  // The job began with combining on. Choosing a folder as destination turns it off.
  EXPECT_FALSE(FJob.CombineFiles());
}

TEST_F(DestinationPages, AnInvalidFolderKeepsTheWizardOnThePage)
{
  OnPage<TWizardFolderFrame>("SelectFolder", [&](TCustomWizard& wizard, TWizardFolderFrame& page) {
    page.edFolder->setText(QStringLiteral("relative/out"));
    EXPECT_FALSE(wizard.Button(wbNext)->isEnabled());
    EXPECT_FALSE(wizard.Button(wbStart)->isEnabled());
    EXPECT_EQ(page.lbError->text(), QStringLiteral("Invalid path"));
    EXPECT_TRUE(page.lbError->styleSheet().contains(QStringLiteral("red")));
    // Save refuses a bad path with EAbort, so a caller that skips the disabled buttons cannot
    // store it.
    EXPECT_THROW(page.Save(), EAbort);
    // Enter in the box is another way forward and must stay on the page as well.
    emit page.edFolder->returnPressed();
    EXPECT_EQ(wizard.CurrentFrame(), &page);
  });
}

TEST_F(DestinationPages, TheProgramsTemporaryFolderKeepsTheWizardOnThePage)
{
  OnPage<TWizardFolderFrame>("SelectFolder", [&](TCustomWizard& wizard, TWizardFolderFrame& page) {
    page.edFolder->clear();
    // Typed key by key as a user would, so the check has to keep up with each change and judge the
    // complete path at the end.
    QTest::keyClicks(page.edFolder, ToQString(GetTempFolder()));
    EXPECT_FALSE(wizard.Button(wbNext)->isEnabled());
    EXPECT_EQ(FromQString(page.lbError->text()), kTempFolderRefusal);
    QTest::keyClick(page.edFolder, Qt::Key_Return);
    EXPECT_EQ(wizard.CurrentFrame(), &page);
  });
  EXPECT_NE(FJob.Destination(), GetTempFolder());
}

TEST_F(DestinationPages, WithoutFileSourcesTheTimeStampBoxHidesAndTheGapCloses)
{
  int withBox = 0, withoutBox = 0, boxHeight = 0;
  for (const bool files : {true, false}) {
    // Without potFiles the job has no file sources and so no time stamps to copy.
    FJob.SetPropertyOptions(files ? potFiles | potFileDestination : potFileDestination);
    OnPage<TWizardFolderFrame>("SelectFolder", [&](TCustomWizard&, TWizardFolderFrame& page) {
      EXPECT_EQ(page.cbCopyDateStamps->isHidden(), !files);
      (files ? withBox : withoutBox) = page.btnUseSource->y();
      boxHeight = page.cbCopyDateStamps->height();
    });
  }
  // The button moves up by exactly the height of the box that was hidden above it.
  EXPECT_EQ(withBox - withoutBox, boxHeight);
}

TEST_F(DestinationPages, UseCurrentAndUseSourceTakeTheSourcesFolder)
{
  FJob.List().Add(FDir.File(u"two.eml"));
  // The buttons take their folder from the list's base path, so it is worked out before the page
  // opens.
  FJob.List().FindBasePath();
  OnPage<TWizardFolderFrame>("SelectFolder", [&](TCustomWizard&, TWizardFolderFrame& page) {
    page.edFolder->setText(QStringLiteral("/elsewhere"));
    page.btnUseSource->click();
    EXPECT_EQ(FromQString(page.edFolder->text()), FJob.List().BasePath());
    page.edFolder->setText(QStringLiteral("/elsewhere"));
    // The second of the two buttons is the one that uses the current folder; the first one
    // browses.
    page.findChildren<TFileButton*>()[1]->click();
    EXPECT_EQ(FromQString(page.edFolder->text()), IncludePathDelimiter(FJob.List().BasePath()));
  });
  OnPage<TWizardFileFrame>("SelectFile", [&](TCustomWizard&, TWizardFileFrame& page) {
    page.edFileName->setText(QStringLiteral("/elsewhere/out.pdf"));
    page.findChildren<TFileButton*>()[1]->click();
    // On the file page just the folder is replaced; the name out.pdf that was typed stays.
    EXPECT_EQ(FromQString(page.edFileName->text()), IncludePathDelimiter(FJob.List().BasePath()) + u"out.pdf");
  });
}

TEST_F(DestinationPages, TheViewerFolderPageShowsOnlyTheFolder)
{
  OnPage<TAmbrelWizardFolderFrame>("ViewerSelectFolder", [&](TCustomWizard&, TAmbrelWizardFolderFrame& page) {
    EXPECT_TRUE(page.cbCopyDateStamps->isHidden());
    EXPECT_TRUE(page.btnUseSource->isHidden());
    EXPECT_TRUE(page.edDefaultExt->isHidden());
    EXPECT_EQ(page.bnSetDefault->y(), 112);
    EXPECT_FALSE(page.bnSetDefault->isHidden());
  });
}

// Copying or moving files into the folder that holds them does nothing: the
// viewer's page refuses that folder and says why, and takes any other.
TEST_F(DestinationPages, TheViewerFolderPageRefusesTheFolderTheFilesAreIn)
{
  FJob.List().Add(FDir.File(u"second.eml"));
  const String other = FDir.Folder(u"other");
  OnPage<TAmbrelWizardFolderFrame>("ViewerSelectFolder", [&](TCustomWizard& wizard, TAmbrelWizardFolderFrame& page) {
    // Both spellings of the folder must be refused, so the comparison cannot depend on the final
    // slash.
    for (const String& folder : {FDir.Path(), ExcludePathDelimiter(FDir.Path())}) {
      page.edFolder->setText(ToQString(folder));
      EXPECT_EQ(FromQString(page.lbError->text()), u"The files are in this folder already");
      EXPECT_FALSE(wizard.Button(wbNext)->isEnabled());
    }
    page.edFolder->setText(ToQString(other));
    EXPECT_TRUE(page.lbError->text().isEmpty());
    EXPECT_TRUE(wizard.Button(wbNext)->isEnabled());
  });
}

TEST_F(DestinationPages, FilePageProposesAFreeName)
{
  FJob.SetDestination(FDir.Path());
  FJob.DefaultExt = u"pdf";
  // The plain name and the first alternative are both taken, so the proposal made from report.eml
  // and the extension pdf has to add the suffix twice.
  FDir.File(u"report.pdf");
  FDir.File(u"report (converted).pdf");
  OnPage<TWizardFileFrame>("SelectFile", [&](TCustomWizard&, TWizardFileFrame& page) {
    EXPECT_EQ(FromQString(page.edFileName->text()), FDir / u"report (converted) (converted).pdf");
    EXPECT_TRUE(page.lbError->text().isEmpty());
  });
}

TEST_F(DestinationPages, FilePageSavesTheNameAsTypedAndCombinesAsTheJobSays)
{
  for (const bool always : {false, true}) {
    FJob.SetPropertyOptions(always ? potFiles | potAlwaysCombine : potFiles);
    // Combining starts opposite to the expected result in both passes, so the page has to set it:
    // off for an ordinary job, on when the options demand it.
    FJob.SetCombineFiles(!always);
    OnPage<TWizardFileFrame>("SelectFile", [&](TCustomWizard& wizard, TWizardFileFrame& page) {
      page.edFileName->setText(ToQString(FDir / u"All mail.PDF"));
      wizard.Button(wbNext)->click();
    });
    EXPECT_EQ(FJob.Destination(), FDir / u"All mail.PDF");
    EXPECT_EQ(FJob.CombineFiles(), always);
  }
}

TEST_F(DestinationPages, TheFormatFrameOfThePageLoadsAndSavesWithIt)
{
  FJob.PDF.SplitSize = 2048;
  OnPage<TWizardFolderFrame>("SelectFolder", [&](TCustomWizard& wizard, TWizardFolderFrame& page) {
    auto* frame = page.pnSubType->findChild<TFileFormatPDFFrame*>();
    ASSERT_NE(frame, nullptr);
    // 2048 bytes are shown as 2 kilobytes, and the 3 typed below is saved as 3072.
    EXPECT_EQ(frame->edFileSize->text(), QStringLiteral("2"));
    frame->edFileSize->setText(QStringLiteral("3"));
    // The folder must be valid, or Next stays disabled and nothing is saved.
    page.edFolder->setText(ToQString(FDir.Path()));
    wizard.Button(wbNext)->click();
  });
  EXPECT_EQ(FJob.PDF.SplitSize, 3072);
}

// ---------------------------------------------------------------- processed files

TEST(ProcessedFilesDialog, TypingAFolderSelectsMoveAndOKStoresTheChoice)
{
  TDestJob job;
  job.ProcessedFiles().DeleteOriginals = true;
  job.ProcessedFiles().ErrorFolder = u"/errors";
  bool deleteChecked = false, moveChecked = false;
  // Set up before Execute, which does not return until the dialog is closed.
  qvx::testing::WhenModalShows([&](QDialog& dialog) {
    auto& d = dynamic_cast<TProcessedFilesDialog&>(dialog);
    deleteChecked = d.rbSuccessDeleteOriginals->isChecked();
    // Entering a folder moves the choice from deleting to moving without a click on the radio
    // button.
    d.edSuccess->setText(QStringLiteral("/done"));
    moveChecked = d.rbSuccessMove->isChecked();
    // Blanks count as no folder. Move stays selected, so OK stores an empty success folder and
    // also clears DeleteOriginals.
    d.edSuccess->setText(QStringLiteral("  "));
    d.edError->setText(QStringLiteral(" /failed "));
    d.btnOk->click();
  });
  EXPECT_TRUE(TProcessedFilesDialog::Execute(job));
  EXPECT_TRUE(deleteChecked);
  EXPECT_TRUE(moveChecked);
  EXPECT_EQ(job.ProcessedFiles().SuccessFolder, u"");
  EXPECT_FALSE(job.ProcessedFiles().DeleteOriginals);
  EXPECT_EQ(job.ProcessedFiles().ErrorFolder, u"/failed");
}

TEST(ProcessedFilesDialog, CancelChangesNothing)
{
  TDestJob job;
  job.ProcessedFiles().SuccessFolder = u"/done";
  qvx::testing::WhenModalShows([&](QDialog& dialog) {
    auto& d = dynamic_cast<TProcessedFilesDialog&>(dialog);
    EXPECT_TRUE(d.rbSuccessMove->isChecked());
    // Both edits contradict the job, so a value that leaked through Cancel would show in the
    // checks below.
    d.rbSuccessDeleteOriginals->setChecked(true);
    d.edError->setText(QStringLiteral("/failed"));
    d.btnCancel->click();
  });
  EXPECT_FALSE(TProcessedFilesDialog::Execute(job));
  EXPECT_EQ(job.ProcessedFiles().SuccessFolder, u"/done");
  EXPECT_FALSE(job.ProcessedFiles().DeleteOriginals);
  EXPECT_EQ(job.ProcessedFiles().ErrorFolder, u"");
}


// ---------------------------------------------------------------- finish page

class FinishPage : public ::testing::Test {
protected:
  void SetUp() override
  {
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig.Path()).c_str(), 1);
    // The config folder is redirected first, so the units and the project work on the temporary
    // one.
    InitCoreUnits();
    RegisterFinishWizardPage();
    ProductModuleName = u"Quorvex";
    OnCheckProjectXml = [](TxmlNode&) {};
    FPreviousJobClass = GlobalPropertiesClass();
    // The command line reader creates its own job from this class. The one in force before is kept
    // and put back by TearDown.
    SetGlobalPropertiesClass(ClassReference<TDestJob, TCustomProperties>(u"TDestJob"));
    // The quotes, the blank and the accented letter in the source, and $HOME and the apostrophes
    // in the folder, would break or change in a script that quoted its arguments badly.
    FSource = FDir.File(u"in/Mail \"one\" é.eml");
    FJob.List().Add(FSource);
    FJob.SetDestination(FDir.Folder(u"out $HOME 'x'"));
  }
  void TearDown() override
  {
    FProject.reset();
    OnCheckProjectXml = nullptr;
    SchemeID.clear();
    if (FPreviousJobClass) SetGlobalPropertiesClass(*FPreviousJobClass);
  }
  // The project with command keys from a scheme whose <cmd> element is Cmd.
  void Project(const std::string& Cmd)
  {
    // The old project goes before the scheme changes, as a test may call this twice.
    FProject.reset();
    static int schemes = 0;
    // A number in the name gives each call its own resource: the first is registered as
    // FINISHTEST1XML.
    const std::string id = "FinishTest" + std::to_string(++schemes);
    // The resource registry keeps a view: the text lives as long as the program.
    static std::list<std::string> texts;
    // A list does not move its elements as it grows, so the views of earlier texts stay valid.
    texts.push_back(R"(<converters><convert name="PDF" value="pdf"/><convert name="HTML" value="html"/>)"
                    R"(<convert name="TIFF" value="tiff"/></converters>)" + Cmd);
    RegisterResource(AsciiUpper(Utf8ToString(id)) + u"XML", texts.back());
    SchemeID = Utf8ToString(id);
    // Created last, because the project reads the scheme named by SchemeID.
    FProject = TProjectData::Create<TProjectData>();
  }
  void OnFinish(const std::function<void(TFinishWizardFrame&)>& Act)
  {
    FWizard.Describe(R"(<page class="finish" caption="Finish"/>)");
    bool ran = false;
    FWizard.Run(FJob, [&](TCustomWizard& wizard) {
      if (auto* page = dynamic_cast<TFinishWizardFrame*>(wizard.CurrentFrame())) {
        ran = true;
        try {
          // An exception is turned into a test failure here, so that the wizard is still rejected
          // below and the run ends.
          Act(*page);
        } catch (const Exception& e) {
          ADD_FAILURE() << e.what();
        }
      }
      wizard.reject();
    });
    EXPECT_TRUE(ran);
  }
  // The arguments the script hands to its program, read back by running it.
  TStringList ScriptArguments(const String& Script)
  {
    const String dump = FDir / u"args.bin";
    const String script = FDir.File(u"convert.sh", Script);
    // The first run only parses the script, which tells a syntax error from a program that failed;
    // the second executes it.
    EXPECT_EQ(std::system(("/bin/sh -n '" + StringToUtf8(script) + "'").c_str()), 0);
    EXPECT_EQ(std::system(("/bin/sh '" + StringToUtf8(script) + "'").c_str()), 0);
    TStringList got;
    const std::string bytes = ReadFileHead(dump, 0);
    // DumpProgram ends each argument with a zero byte, which no argument can contain. Blanks,
    // quotes and line breaks therefore survive: two zero-ended pieces give two arguments, whatever
    // is in them.
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
      got.push_back(Utf8ToString(bytes.substr(start, end - start)));
    return got;
  }
  String DumpProgram()
  {
    // Writes its arguments to the args.bin that ScriptArguments reads, replacing the result of an
    // earlier run. The path is fixed in single quotes when the script is made.
    const String program = FDir.File(u"dump.sh", u"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                                     (FDir / u"args.bin") + u"'\n");
    ::chmod(StringToUtf8(program).c_str(), 0755);
    return program;
  }

  qvx::testing::TempFolder FConfig;
  qvx::testing::TempFolder FDir;
  testing::WizardRun FWizard;
  std::unique_ptr<TProjectData> FProject;
  const TPropertiesClass* FPreviousJobClass = nullptr;
  TDestJob FJob;
  String FSource;
};

TEST_F(FinishPage, ShowsTheJobAndKeepsItsChoicesAtOnce)
{
  Project("<cmd/>");
  FJob.ProcessedFiles().DeleteOriginals = false;
  OnFinish([&](TFinishWizardFrame& page) {
    EXPECT_NE(page.View->Doc().TextContent().find(u"Destination: " + FJob.Destination()), String::npos);
    EXPECT_FALSE(page.cbDeleteOriginals->isHidden());
    EXPECT_TRUE(page.cbDeleteOriginals->isEnabled());
    // The start value is not assumed; the click must turn it round in the job while the page is
    // still open.
    const bool open = page.cbOpenDestination->isChecked();
    page.cbOpenDestination->click();
    EXPECT_EQ(JobOption(FJob, u"OpenDestination"), !open);
    EXPECT_EQ(page.cbOpenDestination->isChecked(), !open);
    page.cbDeleteOriginals->click();
    EXPECT_TRUE(FJob.ProcessedFiles().DeleteOriginals);
    EXPECT_TRUE(page.cbDeleteOriginals->isChecked());
  });
}

TEST_F(FinishPage, DeleteOriginalsFollowsTheJobAndTheKeys)
{
  Project("<cmd/>");
  FJob.CanDelete = false;
  FJob.ProcessedFiles().DeleteOriginals = true;
  OnFinish([&](TFinishWizardFrame& page) {
    EXPECT_FALSE(page.cbDeleteOriginals->isEnabled());
    // The job asks for deletion but does not allow it, so the box is shown unchecked as well as
    // disabled.
    EXPECT_FALSE(page.cbDeleteOriginals->isChecked());
  });
  // A scheme that ignores the -do key hides the box altogether.
  Project(R"(<cmd><key name="-do" options="ignore"/></cmd>)");
  OnFinish([&](TFinishWizardFrame& page) { EXPECT_TRUE(page.cbDeleteOriginals->isHidden()); });
}

TEST_F(FinishPage, TheCommandScriptRepeatsTheWizardsJob)
{
  Project("<cmd/>");
  FJob.ProcessedFiles().DeleteOriginals = true;
  // Set against the choice to delete, so that one option switched on and one switched off both
  // have to survive the trip through the script.
  SetJobOption(FJob, u"KeepFolderStructure", false);
  OnFinish([&](TFinishWizardFrame& page) {
    const String program = DumpProgram();
    const TStringList args = ScriptArguments(page.CommandScript(program));
    // Stops here when the list is too short, since the next lines index it.
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[0], FSource);
    EXPECT_EQ(args[1], FJob.Destination());
    EXPECT_EQ(std::count(args.begin(), args.end(), u"-r"), 0);

    TConverterCommandKeys& reader = *ProjectCommandKeys();
    // The reader expects the program's own path in front of the arguments, as on a real command
    // line.
    TStringList command{program};
    command.insert(command.end(), args.begin(), args.end());
    reader.ProcessArguments(command);
    auto& parsed = dynamic_cast<TDestJob&>(*reader.GetProperties());
    // The reader must have filled a job of its own; comparing FJob with itself would prove
    // nothing.
    EXPECT_NE(&parsed, &FJob);
    EXPECT_EQ(parsed.ConvertType, FJob.ConvertType);
    ASSERT_EQ(parsed.List().Count(), 1);
    EXPECT_EQ(parsed.List().GetPath(0), FSource);
    // The command line names the output file of a single source inside the folder.
    EXPECT_EQ(ExtractFilePathAny(parsed.Destination()), FJob.Destination());
    EXPECT_TRUE(parsed.ProcessedFiles().DeleteOriginals);
    EXPECT_FALSE(parsed.KeepFolderStructure());
  });
}

TEST_F(FinishPage, TheScriptNamesExactlyTheChosenFilesWithoutRecursion)
{
  Project("<cmd/>");
  // Beside the chosen files lie others, above and below them: none may be reached.
  FDir.File(u"in/c.eml");
  FDir.File(u"in/sub/d.eml");
  FDir.File(u"other.eml");
  const String second = FDir.File(u"in/sub/b.eml");
  FJob.List().Add(second);
  FJob.List().FindBasePath();
  FJob.ProcessedFiles().DeleteOriginals = true;
  // Tried with a folder and with a single output file, since the two kinds of destination have to
  // reach the script unchanged.
  for (const String& destination : {FDir.Folder(u"out"), FDir / u"all.pdf"}) {
    FJob.SetDestination(destination);
    OnFinish([&](TFinishWizardFrame& page) {
      const String program = DumpProgram();
      const TStringList args = ScriptArguments(page.CommandScript(program));
      ASSERT_GE(args.size(), 3u);
      EXPECT_EQ(args[0], FSource);
      EXPECT_EQ(args[1], second);
      EXPECT_EQ(args[2], destination);
      // With -r the neighbours created above could be picked up, and with deletion on they would
      // be lost.
      EXPECT_EQ(std::count(args.begin(), args.end(), u"-r"), 0);

      TConverterCommandKeys& reader = *ProjectCommandKeys();
      TStringList command{program};
      command.insert(command.end(), args.begin(), args.end());
      reader.ProcessArguments(command);
      TCustomProperties& parsed = *reader.GetProperties();
      EXPECT_EQ(parsed.List().GetStringList(true), (TStringList{FSource, second}));
      // The parsed job must find the same common folder again: in/ holds one source directly and
      // the other in sub/.
      EXPECT_EQ(parsed.List().BasePath(), FDir / u"in/");
      EXPECT_TRUE(parsed.ProcessedFiles().DeleteOriginals);
    });
  }
}

TEST_F(FinishPage, ASubscriberMayChangeTheRequest)
{
  Project("<cmd/>");
  struct Listener {
    // Replaces the parameters the page prepared, so the page must build its script from the
    // request after the bus has passed it round.
    void OnRequest(IMessageBusEx&, const String&, TBusData* Data) { static_cast<TCmdRequest*>(Data)->Params = {u"-extra"}; }
  } listener;
  GlobalBus->Subscribe(u"cmd.params.request", TMessageBusClientDataEvent(&listener, &Listener::OnRequest), nullptr);
  OnFinish([&](TFinishWizardFrame& page) {
    const TStringList args = ScriptArguments(page.CommandScript(DumpProgram()));
    EXPECT_EQ(args.back(), u"-extra");
  });
  // The listener is a local, so it has to leave the bus before the test ends.
  GlobalBus->Unsubscribe(&listener);
}

TEST_F(FinishPage, TheCommandFileIsUTF8WithoutBOMAndGetsItsExtension)
{
  Project("<cmd/>");
  OnFinish([&](TFinishWizardFrame& page) {
    // A name without an extension gets .sh; the .command given below is kept.
    page.SaveCommandFile(FDir / u"Convert");
    page.SaveCommandFile(FDir / u"Again.command");
  });
  const std::string bytes = ReadFileHead(FDir / u"Convert.sh", 0);
  // The interpreter line must be the very first bytes. A byte order mark before it would make this
  // check fail.
  EXPECT_TRUE(bytes.starts_with("#!/bin/sh\n")) << bytes.substr(0, 12);
  EXPECT_NE(bytes.find(StringToUtf8(FSource)), std::string::npos);
  EXPECT_EQ(std::system(("/bin/sh -n '" + StringToUtf8(FDir / u"Convert.sh") + "'").c_str()), 0);
  EXPECT_TRUE(FileExists(FDir / u"Again.command"));
}

}  // namespace
}  // namespace qvx::gui
