/*
 * Shows the start window over a project whose settings live in a temporary folder, then clicks,
 * types and deactivates it. Closing the window only schedules its deletion, so the tests flush the
 * deferred deletes and watch a QPointer turn null. The help test swaps the desktop launcher for
 * one that records its arguments.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/dmProject.h"
#include "gui/fmStart.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

class TStartTestData final : public TProjectData {};

// Deletes what closing scheduled for deletion.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class StartFormTest : public ::testing::Test {
protected:
  StartFormTest()
  {
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig.Path()).c_str(), 1);
    // XDG_CONFIG_HOME is set first, so that the project created below finds its desktop settings
    // in the temporary folder.
    InitCoreUnits();
    ProductModuleName = u"Quorvex";
    SchemeID.clear();
    OnCheckProjectXml = [](TxmlNode&) {};
    FProject = TProjectData::Create<TStartTestData>();
    FForm->show();
  }
  ~StartFormTest() override
  {
    // Deleting is harmless when a test has already closed the window: the QPointer is null by
    // then.
    delete FForm;
    FProject.reset();
    OnCheckProjectXml = nullptr;
    ::unsetenv("XDG_CONFIG_HOME");
  }

  const qvx::testing::TempFolder FConfig;
  std::unique_ptr<TStartTestData> FProject;
  // The window is built before the constructor's body and so before the project; just its show
  // comes after.
  QPointer<TCustomStartForm> FForm = new TCustomStartForm;
};

}  // namespace

TEST_F(StartFormTest, ShowsHowToStartAndDontShowWithTheHelpLinksHidden)
{
  const struct {
    QLabel* Label;
    const char* Text;
    bool Visible;
  } items[] = {
      {FForm->lblHowTo, "HOW TO START", true},
      {FForm->Label1, "Open Help file", false},
      {FForm->lbl1, "Watch video tutorial", false},
      {FForm->lblDontShow, "Don't show next time", true},
  };
  for (const auto& item : items) {
    EXPECT_EQ(item.Label->text(), QString::fromLatin1(item.Text));
    EXPECT_EQ(item.Label->isVisible(), item.Visible) << item.Text;
  }
  EXPECT_EQ(FForm->size(), QSize(616, 419));
  EXPECT_TRUE(FForm->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(StartFormTest, AClickAKeyOrLosingTheFocusClosesAndFreesIt)
{
  const std::function<void(TCustomStartForm&)> closers[] = {
      [](TCustomStartForm& f) { QTest::mouseClick(&f, Qt::LeftButton); },
      [](TCustomStartForm& f) { QTest::mouseClick(f.img1, Qt::LeftButton); },
      [](TCustomStartForm& f) { QTest::keyClick(&f, Qt::Key_Space); },
      [](TCustomStartForm& f) {
        // The event is sent directly, so the case does not depend on the window system moving the
        // focus.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&f, &deactivate);
      },
  };
  for (const auto& close : closers) {
    QPointer<TCustomStartForm> form = new TCustomStartForm;
    form->show();
    close(*form);
    // No event loop runs here, so without the flush the closed window would still exist.
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
  }
}

TEST_F(StartFormTest, DontShowNextTimeIsRememberedInTheDesktopSettings)
{
  IXMLIni& ini = FProject->DesktopIni();
  ASSERT_FALSE(ini.FindKey(u"start"));
  QTest::mouseClick(FForm->lblDontShow, Qt::LeftButton);
  FlushDeletes();
  EXPECT_TRUE(FForm.isNull());
  ini.Reload();
  ASSERT_TRUE(ini.OpenKey(u"start", false));
  // The default passed is true, so false can only come from the stored value.
  EXPECT_FALSE(ini.ReadBool(u"show", true));
}

TEST_F(StartFormTest, OpenHelpFileOpensThePdfBesideTheProgramElseTheChm)
{
  std::vector<std::string> opened;
  // Records the last argument, the file to open, and reports success without starting a program.
  const TDesktopLauncher previous = SetDesktopLauncher([&](const TLaunchRequest& request) {
    opened.push_back(request.Argv.back());
    return true;
  });
  ProductModuleName = u"StartFormTestHelp";
  const String help = GetAppFolder() + ProductModuleName;
  // Just one help file exists in each pass: the PDF is removed before the CHM is written, so the
  // second pass has to fall back.
  for (const char16_t* ext : {u".pdf", u".chm"}) {
    WriteTextFile(u"help", help + ext, false);
    QPointer<TCustomStartForm> form = new TCustomStartForm;
    // The label is hidden by default and has to be shown to take the click.
    form->Label1->show();
    QTest::mouseClick(form->Label1, Qt::LeftButton);
    std::filesystem::remove(StringToUtf8(help + ext));
    delete form;
  }
  // The globals are restored before the ASSERT below, which would leave the function on failure.
  SetDesktopLauncher(previous);
  ProductModuleName = u"Quorvex";
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0].ends_with("StartFormTestHelp.pdf")) << opened[0];
  EXPECT_TRUE(opened[1].ends_with("StartFormTestHelp.chm")) << opened[1];
}
