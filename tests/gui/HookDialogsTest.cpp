#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Common/Timers.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "gui/GuiUnits.h"
#include "gui/guiMailErrors.h"
#include "gui/guiMessage.h"
#include "gui/guiRenameDialog.h"
#include "html/dom/htColors.h"
#include "platform/ui/uiHtmlView.h"
#include "platform/ui/uiQtString.h"
#include "support/ModalDialog.h"
#include "support/TempFolder.h"

namespace qvx::gui {
namespace {

QPushButton* ButtonCaptioned(const QDialog& Dialog, const QString& Caption)
{
  for (QPushButton* button : Dialog.findChildren<QPushButton*>())
    if (button->text() == Caption) return button;
  return nullptr;
}

class HookDialogsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGuiUnits(); }
};

TEST_F(HookDialogsTest, RenameAcceptsALeafNameOnly)
{
  const struct {
    const char* Name;
    bool Accepted;
  } cases[] = {{"b.eml", true},  {"a..b.eml", true}, {"", false},       {".", false},
               {"..", false},    {"../b.eml", false}, {"sub/b.eml", false}, {"/etc/passwd", false}};
  for (const auto& c : cases) {
    TGUIRenameData data;
    data.FileName = u"/out/a.eml";
    testing::WhenModalShows([&](QDialog& d) {
      auto& dialog = dynamic_cast<TGUIRenameDialog&>(d);
      EXPECT_EQ(dialog.edFileName->text(), QStringLiteral("a.eml")) << "the folder is not edited";
      dialog.edFileName->setText(QString::fromUtf8(c.Name));
      EXPECT_EQ(dialog.bnRetry->isEnabled(), c.Accepted) << c.Name;
      QTest::keyClick(dialog.edFileName, Qt::Key_Return);
      if (dialog.isVisible()) QTest::mouseClick(dialog.bnCancel, Qt::LeftButton);
    });
    const std::int32_t answer = GUIObjectManager().ExecuteEvent(nullptr, gtRename, &data);
    EXPECT_EQ(answer, c.Accepted ? crOK : crCancel) << c.Name;
    EXPECT_EQ(data.FileName, c.Accepted ? u"/out/" + Utf8ToString(c.Name) : String(u"/out/a.eml")) << c.Name;
  }
}

TEST_F(HookDialogsTest, RenameButtonsAnswer)
{
  const struct {
    QPushButton* TGUIRenameDialog::*Button;
    std::int32_t Answer;
    bool All;
  } cases[] = {{&TGUIRenameDialog::btnSkipAll, crSkip, false},
               {&TGUIRenameDialog::bnSkip, crSkip, true},
               {&TGUIRenameDialog::bnCancel, crCancel, false}};
  for (const auto& c : cases) {
    TGUIRenameData data;
    data.FileName = u"a.eml";
    data.All = !c.All;
    testing::WhenModalShows([&](QDialog& d) {
      QTest::mouseClick(dynamic_cast<TGUIRenameDialog&>(d).*c.Button, Qt::LeftButton);
    });
    EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, gtRename, &data), c.Answer);
    EXPECT_EQ(data.All, c.All);
    EXPECT_EQ(data.FileName, u"a.eml");
  }
  TGUIRenameData data;
  testing::WhenModalShows([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, gtRename, &data), crCancel);
}

TEST_F(HookDialogsTest, MessageOkSkipsTheFileAndCancelStopsTheRun)
{
  const struct {
    QDialogButtonBox::StandardButton Button;
    std::int32_t Answer;
  } cases[] = {{QDialogButtonBox::Ok, crSkip}, {QDialogButtonBox::Cancel, crCancel}};
  for (const auto& [button, answer] : cases) {
    TGUIMessageData data;
    data.Message = u"Can not read a.eml";
    data.MessageType = mtError;
    testing::WhenModalShows([button](QDialog& d) {
      QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(button), Qt::LeftButton);
    });
    EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, gtMessage, &data), answer);
  }
}

TEST_F(HookDialogsTest, TickedVerificationWithCancelRemembersTheQuestion)
{
  TGUITaskDialogConfigData data;
  data.ID = "overwrite-question";
  data.Config.Content = u"Overwrite?";
  data.Config.CommonButtons = tdcbfOkButton | tdcbfCancelButton;
  data.Config.VerificationText = u"Do not ask again";
  bool shown = false;
  testing::WhenModalShows([&](QDialog& d) {
    shown = true;
    QTest::mouseClick(d.findChild<QCheckBox*>(), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, gtTaskDialog, &data), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(data.Button, idTaskCancel);

  data.Button = 0;
  EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, gtTaskDialog, &data), 0);
  EXPECT_EQ(data.Button, idTaskOk) << "answered without a dialog in the same run";
}

TEST_F(HookDialogsTest, OwnButtonsAreNumberedFromOneHundredAndEmptyIdIsAlwaysAsked)
{
  TGUITaskDialogConfigData data;
  data.Config.Buttons = {u"Convert anyway", u"Skip it"};
  data.Config.VerificationText = u"Do not ask again";
  data.Config.Flags = tdfVerificationFlagChecked;
  for (int round = 0; round < 2; ++round) {
    testing::WhenModalShows([](QDialog& d) {
      EXPECT_TRUE(d.findChild<QCheckBox*>()->isChecked());
      QTest::mouseClick(ButtonCaptioned(d, QStringLiteral("Skip it")), Qt::LeftButton);
    });
    GUIObjectManager().ExecuteEvent(nullptr, gtTaskDialog, &data);
    EXPECT_EQ(data.Button, idTaskFirstOwnButton + 1) << round;
  }
}

TEST_F(HookDialogsTest, RememberedAnswersLastOneConverterRun)
{
  TRememberedAnswers answers;
  const int firstRun = 0, secondRun = 0;
  EXPECT_FALSE(answers.Contains(&firstRun, "q"));
  answers.Add("q");
  EXPECT_TRUE(answers.Contains(&firstRun, "q"));
  EXPECT_FALSE(answers.Contains(&secondRun, "q")) << "a new run asks again";
  EXPECT_FALSE(answers.Contains(&firstRun, "q"));
}

constexpr char16_t kLog[] =
    u"\tfile <b>a.eml</b>\r\n"
    u"\tline\twith tabs\r\n"
    u"Error: can not read <script>alert(1)</script>\r\n"
    u"\tfile b.eml\r\n"
    u"Warning: odd date\r\n"
    u"error: mail text & <img src=\"http://example.com/x.png\">\r\n"
    u"\tdangling description\r\n";

TEST_F(HookDialogsTest, MailErrorsShowOnlyTheErrorEntriesEscaped)
{
  const String html = MailErrorsHtml(SplitLines(kLog));
  EXPECT_EQ(html.find(u"<script"), String::npos);
  EXPECT_EQ(html.find(u"<img"), String::npos);
  EXPECT_EQ(html.find(u"<b>"), String::npos);
  EXPECT_EQ(html.find(u"Warning"), String::npos);
  EXPECT_EQ(html.find(u"dangling"), String::npos);
  EXPECT_EQ(html::ParseCSSColor(kMailErrorHeadingColor), html::ParseCSSColor(u"#ff0000"));

  THtmlView view;
  view.setHtml(ToQString(html));
  const QString shown = view.toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("Error: can not read <script>alert(1)</script>")));
  EXPECT_TRUE(shown.contains(QStringLiteral("file <b>a.eml</b>")));
  EXPECT_TRUE(shown.contains(QStringLiteral("error: mail text & <img")));
  EXPECT_FALSE(shown.contains(QStringLiteral("odd date")));
  EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://example.com/x.png"))).isValid());
}

class MailErrorDialogTest : public HookDialogsTest {
protected:
  void SetUp() override { GlobalTimers = &FTimers; }
  void TearDown() override { GlobalTimers = nullptr; }
  std::int64_t FNow = 0;
  TTimers FTimers{[this] { return FNow; }};
  testing::TempFolder FFolder;
};

TEST_F(MailErrorDialogTest, UnreadableLogGivesOneWithoutAWindow)
{
  TGUIMailError data;
  data.LogFileName = FFolder / u"missing.log";
  EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, gtMailError, &data), 1);
}

TEST_F(MailErrorDialogTest, LeftAloneItClosesAfterSeventyFiveSeconds)
{
  TGUIMailError data;
  data.LogFileName = FFolder.File(u"run.log", kLog);
  QStringList captions;
  bool closedEarly = false;
  testing::WhenModalShows([&](QDialog& d) {
    auto& dialog = dynamic_cast<TMailErrorGUIDialog&>(d);
    EXPECT_TRUE(dialog.View->toPlainText().contains(QStringLiteral("can not read")));
    FNow = 15000;
    FTimers.Pump();
    for (int second = 1; second < 60; ++second) {
      FNow += 1000;
      FTimers.Pump();
      captions << dialog.btnClose->text();
    }
    closedEarly = !dialog.isVisible();
    FNow += 1000;
    FTimers.Pump();
  });
  EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, gtMailError, &data), 0);
  EXPECT_FALSE(closedEarly) << "open until the 75th second";
  ASSERT_EQ(captions.size(), 59);
  EXPECT_EQ(captions.front(), QStringLiteral("&Close (59)"));
  EXPECT_EQ(captions.back(), QStringLiteral("&Close (1)"));
}


class TLogWindowTestData final : public TProjectData {};

// A mail run whose log holds an error shows the log's errors, unless the
// options turn the window off.
TEST_F(MailErrorDialogTest, AMailRunWithErrorsShowsItsLogWhenTheOptionsSayso)
{
  const testing::TempFolder config;
  ::setenv("XDG_CONFIG_HOME", StringToUtf8(config.Path()).c_str(), 1);
  InitCoreUnits();
  InitMailUnits();
  RegisterMailHTMLTask();
  ProductModuleName = u"Quorvex";
  SchemeID.clear();
  OnCheckProjectXml = [](TxmlNode&) {};
  for (const bool show : {true, false}) {
    const std::unique_ptr<TLogWindowTestData> project = TProjectData::Create<TLogWindowTestData>();
    project->GlobalOptions().ShowLogDialog = show;
    TMailProperties job;
    job.SetConvertType(mctHTML);
    job.SetLogFileName(FFolder / u"run.log");
    job.List().Add(FFolder.File(u"broken.eml"));
    job.List().SetInfo(0, kMailInfo, TFileListInfo{});
    job.SetDestination(FFolder.Path());
    bool shown = false;
    testing::WhenModalShows(
        [&](QDialog& d) {
          shown = true;
          auto& dialog = dynamic_cast<TMailErrorGUIDialog&>(d);
          EXPECT_TRUE(dialog.View->toPlainText().contains(QStringLiteral("File format not supported")));
          dialog.reject();
        },
        show ? 200 : 0);
    {
      TCustomConverter converter(job);
      converter.SetController(std::make_shared<TGUITaskController>(&converter));
      converter.Execute();
    }
    QTest::qWait(20);  // a timer left unused goes now, not in a later test
    EXPECT_EQ(shown, show);
    job.SetLogFileName(String());
  }
  OnCheckProjectXml = nullptr;
  SchemeID.clear();
}

}  // namespace
}  // namespace qvx::gui
