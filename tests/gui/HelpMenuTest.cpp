#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "Common/MessageBus.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "gui/AboutDlg.h"
#include "gui/dmHelp.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace qvx::gui {
namespace {

// Catalogues built by msgfmt from small .po texts, laid out as the program finds them.
class HelpMenuTest : public ::testing::Test {
protected:
  void SetUp() override { GlobalBus = &FBus; }
  void TearDown() override
  {
    UseLanguage(String(), u"en");
    GlobalBus = nullptr;
  }
  void Install(const std::string& Code, const std::string& Po)
  {
    const String folder = FApp / (u"locale/" + Utf8ToString(Code) + u"/LC_MESSAGES/");
    WriteTextFile(Utf8ToString("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + Po),
                  folder + u"default.po", false);
    const std::string dir = StringToUtf8(folder);
    ASSERT_EQ(testing::RunTool("msgfmt -o " + testing::Quoted(dir + "default.mo") + " " + testing::Quoted(dir + "default.po"))
                  .ExitCode,
              0);
  }
  static std::vector<String> Items(const TDataModuleHelp& Help)
  {
    std::vector<String> codes;
    for (const QAction* item : Help.miLang->actions()) codes.push_back(FromQString(item->objectName()));
    return codes;
  }
  static QAction* Item(const TDataModuleHelp& Help, const char* Name)
  {
    for (QAction* item : Help.miLang->actions())
      if (item->objectName() == QLatin1String(Name)) return item;
    return nullptr;
  }

  TMessageBus FBus;
  testing::TempFolder FApp;
};

TEST_F(HelpMenuTest, EnglishComesFirstThenTheLanguagesByName)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/msgfmt"), "msgfmt (gettext)");
  struct Case {
    std::vector<std::string> Codes;
    std::vector<String> Items;
    bool Shown;
  };
  for (const Case& c : std::vector<Case>{{{}, {u"mien"}, false},
                                         {{"ru", "de"}, {u"mien", u"mide", u"miru"}, true},
                                         {{"ar"}, {u"mien", u"miar", u"mide", u"miru"}, true}}) {
    for (const std::string& code : c.Codes) Install(code, "msgid \"Cancel\"\nmsgstr \"x\"\n");
    TDataModuleHelp help(FApp.Path());
    help.FillLangMenu();
    EXPECT_EQ(Items(help), c.Items);
    EXPECT_EQ(help.miLang->menuAction()->isVisible(), c.Shown);
    EXPECT_TRUE(help.miLang->actions().first()->isChecked());
  }
}

TEST_F(HelpMenuTest, ChoosingALanguageTranslatesAndPublishesOnlyAChange)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/msgfmt"), "msgfmt (gettext)");
  Install("de", "msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n");
  Install("ru", "msgid \"Cancel\"\nmsgstr \"Отмена\"\n");
  int published = 0;
  FBus.Subscribe(u"language.change",
                 TMessageBusClientEvent(this, [&](IMessageBusEx&, const String&, const Variant&) { ++published; }));
  TDataModuleHelp help(FApp.Path());
  help.FillLangMenu();
  struct Step {
    const char* Item;
    int Published;
    String Cancel;
  };
  for (const Step& step : std::vector<Step>{{"mien", 0, u"Cancel"},
                                            {"mide", 1, u"Abbrechen"},
                                            {"mide", 1, u"Abbrechen"},
                                            {"miru", 2, u"Отмена"}}) {
    Item(help, step.Item)->trigger();
    EXPECT_EQ(published, step.Published) << step.Item;
    EXPECT_EQ(TranslateText(u"Cancel"), step.Cancel) << step.Item;
    QAction* checked = Item(help, step.Item);
    EXPECT_TRUE(checked->isChecked() && checked->font().bold()) << step.Item;
  }
  help.ChangeLanguage(u"RU");
  EXPECT_EQ(published, 2);
  FBus.Unsubscribe(static_cast<const void*>(this));
}

TEST(OpenLink, OnlyWebLinksReachTheDesktop)
{
  String shown;
  SetShowMessageHandler([&](const String& Text, TMsgDlgType) { shown = Text; });
  OpenLinkWithFallback(u"file:///etc/passwd");
  EXPECT_EQ(shown, u"Please, open link \rfile:///etc/passwd\rfor more details");
  SetShowMessageHandler(nullptr);
}

}  // namespace
}  // namespace qvx::gui
