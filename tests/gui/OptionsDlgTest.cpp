#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <cstdlib>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/ConvOptions.h"
#include "gui/OptionsDlg.h"
#include "platform/ui/uiDesktopEntry.h"
#include "platform/ui/uiQtString.h"
#include "support/TempFolder.h"

namespace qvx::gui {
namespace {

// Global options of a program that also keeps a log template.
class TMailOptions final : public TConverterOptions {
public:
  static const TPropTable& Table()
  {
    static const TPropTableOf<TMailOptions> table = [] {
      TPropTableOf<TMailOptions> t(u"TMailOptions", &TConverterOptions::Table());
      t.Field(u"LogTemplate", &TMailOptions::LogTemplate);
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  String LogTemplate;
};

class OptionsDlgTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterOptionsPages();
    ::setenv("XDG_DATA_HOME", StringToUtf8(FHome / u"data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FHome / u"config").c_str(), 1);
  }
  void TearDown() override
  {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
  }
  static std::unique_ptr<TxmlNode> Scheme(std::string_view Xml)
  {
    auto root = std::make_unique<TxmlNode>(u"Root");
    TxmlParser(*root).LoadFromBytes(Xml);
    return root;
  }
  testing::TempFolder FHome;
};

TEST_F(OptionsDlgTest, TheLogPageShowsAndKeepsTheLogSettings)
{
  struct Case {
    TSortOrder Order;
    bool ShowLog;
    bool Checked;       // "Convert subfolders after files" as loaded
    bool Check;         // as the user leaves it
    TSortOrder Stored;
  };
  for (const Case& c : std::vector<Case>{{sotFilesBeforeFolders, true, true, false, sotFilesAfterFolders},
                                         {sotFilesAfterFolders, false, false, true, sotFilesBeforeFolders},
                                         {sotFilesBeforeFolders, true, true, true, sotFilesBeforeFolders}}) {
    TConverterOptions options;
    options.LogPathCmd = u"/var/log/mail";
    options.SortOrder = c.Order;
    options.ShowLogDialog = c.ShowLog;
    TOptionsDialog dialog(nullptr, options);
    ASSERT_EQ(dialog.Tabs()->count(), 1);
    EXPECT_EQ(dialog.Tabs()->tabText(0), QStringLiteral("Log"));
    auto& page = *static_cast<TOptionsLogFrame*>(dialog.Tabs()->widget(0));
    EXPECT_EQ(page.edLogPath->text(), QStringLiteral("/var/log/mail"));
    EXPECT_EQ(page.cbShowLogDialog->isChecked(), c.ShowLog);
    EXPECT_EQ(page.cbSortOrder->isChecked(), c.Checked);
    page.cbSortOrder->setChecked(c.Check);
    page.edLogPath->setText(QStringLiteral("/srv/logs"));
    dialog.SaveAll();
    EXPECT_EQ(options.SortOrder, c.Stored);
    EXPECT_EQ(options.LogPathCmd, u"/srv/logs");
    EXPECT_EQ(options.ShowLogDialog, c.ShowLog);
  }
}

TEST_F(OptionsDlgTest, TheSchemesPagesComeInOrderAndTheMailPageKeepsTheTemplate)
{
  const auto scheme = Scheme(R"(<options><page caption="Mail log" frame="MailLogOptions"/>
    <page caption="Unknown" frame="NoSuchPage"/><page caption="Log" frame="LogPath"/></options>)");
  TMailOptions options;
  options.LogTemplate = u"%FILE%";
  TOptionsDialog dialog(scheme.get(), options);
  ASSERT_EQ(dialog.Tabs()->count(), 2);
  EXPECT_EQ(dialog.Tabs()->tabText(0), QStringLiteral("Mail log"));
  auto& page = *static_cast<TOptionsMailLogFrame*>(dialog.Tabs()->widget(0));
  EXPECT_EQ(page.edtLogTemplate->text(), QStringLiteral("%FILE%"));
  page.edtLogTemplate->setText(QStringLiteral("%FILE% %STATUS%"));
  dialog.SaveAll();
  EXPECT_EQ(options.LogTemplate, u"%FILE% %STATUS%");
}

TEST_F(OptionsDlgTest, TheDesktopIntegrationChangesOnlyWhenTheBoxChanges)
{
  TConverterOptions options;
  for (const bool check : {false, true, true, false}) {
    TOptionsDialog dialog(nullptr, options);
    auto& page = *static_cast<TOptionsLogFrame*>(dialog.Tabs()->widget(0));
    const bool before = DesktopIntegrationInstalled();
    EXPECT_EQ(page.cbRightClick->isChecked(), before);
    page.cbRightClick->setChecked(check);
    dialog.SaveAll();
    EXPECT_EQ(DesktopIntegrationInstalled(), check);
  }
}

TEST_F(OptionsDlgTest, TheDesktopEntryStartsTheRunningProgram)
{
  TConverterOptions options;
  TOptionsDialog dialog(nullptr, options);
  static_cast<TOptionsLogFrame*>(dialog.Tabs()->widget(0))->cbRightClick->setChecked(true);
  dialog.SaveAll();
  const String entry = Utf8ToString(ReadFileHead(DesktopEntryPath(), 1 << 16));
  const String program = FromQString(QCoreApplication::applicationFilePath());
  EXPECT_NE(entry.find(u"Exec=" + QuoteExecArgument(program) + u" %F\n"), String::npos) << StringToUtf8(entry);
  EXPECT_TRUE(FileExists(program));
  RemoveDesktopIntegration();
}

}  // namespace
}  // namespace qvx::gui
