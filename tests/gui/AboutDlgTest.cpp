#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Core/CommandKeys.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/dmProject.h"
#include "gui/AboutDlg.h"
#include "gui/GuiUnits.h"
#include "platform/ui/uiQtString.h"
#include "support/ModalDialog.h"

namespace qvx::gui {
namespace {

// The version the build gives: numbers separated by dots.
bool IsBuildVersion(const String& Text)
{
  int parts = 1;
  for (const char16_t c : Text) {
    if (c == u'.') ++parts;
    else if (c < u'0' || c > u'9') return false;
  }
  return !Text.empty() && parts == 4;
}

class AboutBox : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGuiUnits(); }
};

TEST_F(AboutBox, ShowsTheBuildsVersionAndClosesOnEscape)
{
  bool closed = false;
  testing::WhenModalShows([&](QDialog& dialog) {
    auto& about = dynamic_cast<TUniAboutDlg&>(dialog);
    EXPECT_TRUE(IsBuildVersion(about.Info().FVersion)) << StringToUtf8(about.Info().FVersion);
    EXPECT_EQ(FromQString(about.VersionLabel()->text()), about.Info().FVersion);
    EXPECT_TRUE(about.VersionLabel()->isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    closed = true;
  });
  ShowAboutDialog();
  EXPECT_TRUE(closed);
}

TEST(CommandLineHelp, ShowsTheVersionAndTheKeyTable)
{
  TConverterOptions owner;
  TCommandKeys keys(&owner);
  keys.Add(u"ShowLogDialog", u"showlog", u"Show the log window", u"Logging");
  String page;
  testing::WhenModalShows([&](QDialog& dialog) {
    page = dynamic_cast<TCmdHelpDialog&>(dialog).Page();
    dialog.findChild<QPushButton*>()->click();
  });
  ShowCommandLineHelp(&keys, u"<p>Before</p>");
  EXPECT_TRUE(page.starts_with(u"<p>Before</p>"));
  EXPECT_NE(page.find(u"-showlog"), String::npos);
  EXPECT_NE(page.find(u"Show the log window"), String::npos);
  EXPECT_NE(page.find(u"Version: " + TRegInfo::Create().FVersion), String::npos);
}

TEST(CommandLineHelp, WithoutKeysShowsNothing)
{
  ShowCommandLineHelp(nullptr, u"text");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace qvx::gui
