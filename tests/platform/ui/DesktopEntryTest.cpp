/*
 * Checks the text written for the program's desktop entry and its file associations, first as
 * plain string edits and then through a real install. The install test points the XDG variables at
 * a temporary folder before it installs, has an external tool validate the entry, and then
 * uninstalls. What remains in mimeapps.list shows that the removal undid the additions.
 */
#include <gtest/gtest.h>
#include <cstdlib>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "platform/ui/uiDesktopEntry.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscapedAsStringValues)
{
  struct Case {
    String Path;
    String Exec;
  };
  // Two layers of escaping add up: quoting puts a backslash before a quote, backslash, dollar or
  // backtick, and the string value then doubles each backslash. So $ gets two in front of it and a
  // single backslash becomes four. A percent sign is doubled instead.
  for (const Case& c : std::vector<Case>{{u"/opt/q/quorvex", u"\"/opt/q/quorvex\""},
                                         {u"/opt/my apps/q", u"\"/opt/my apps/q\""},
                                         {u"/opt/$HOME/`x`", u"\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
                                         {u"/opt/a\"b\\c", u"\"/opt/a\\\\\"b\\\\\\\\c\""},
                                         {u"/opt/100%/q", u"\"/opt/100%%/q\""}})
    EXPECT_EQ(QuoteExecArgument(c.Path), c.Exec) << StringToUtf8(c.Path);
  // A newline would end the Exec line and start another key, so such a path is refused.
  EXPECT_THROW(QuoteExecArgument(u"/opt/a\nExec=evil"), EDesktopIntegration);
}

TEST(DesktopEntry, AssociationsAreAddedAndRemovedWithoutTouchingOthers)
{
  const String before =
      u"[Default Applications]\ntext/html=firefox.desktop;\n[Added Associations]\nmessage/rfc822=thunderbird.desktop;\n"
      u"image/png=gimp.desktop;\n";
  const String added = EditMimeAppsList(before, true);
  EXPECT_NE(added.find(u"message/rfc822=vantrel-quorvex.desktop;thunderbird.desktop;\n"), String::npos);
  EXPECT_NE(added.find(u"text/calendar=vantrel-quorvex.desktop;\n"), String::npos);
  EXPECT_NE(added.find(u"image/png=gimp.desktop;\n"), String::npos);
  EXPECT_EQ(EditMimeAppsList(added, true), added);
  // The text/calendar line goes altogether, since this program was its only entry.
  EXPECT_EQ(EditMimeAppsList(added, false), before);
  EXPECT_EQ(EditMimeAppsList(u"", true).find(u"[Added Associations]\n"), 0u);
}

TEST(DesktopEntry, TheInstalledEntryPassesDesktopFileValidate)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/desktop-file-validate"), "desktop-file-validate (desktop-file-utils)");
  const testing::TempFolder home;
  ::setenv("XDG_DATA_HOME", StringToUtf8(home / u"data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", StringToUtf8(home / u"config").c_str(), 1);
  InstallDesktopIntegration(u"/opt/Nestwick Viewer/$bin/quorvex", u"Quorvex");
  EXPECT_EQ(DesktopEntryPath(), home / u"data/applications/vantrel-quorvex.desktop");
  const testing::TToolResult result =
      testing::RunTool("desktop-file-validate " + testing::Quoted(StringToUtf8(DesktopEntryPath())) + " 2>&1");
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  // The command folds stderr into the output, so a warning fails the test even when the exit code
  // is 0.
  EXPECT_EQ(result.Output, "");
  EXPECT_NE(ReadFileHead(home / u"config/mimeapps.list", 0).find("application/vnd.ms-outlook=vantrel-quorvex.desktop;"),
            std::string::npos);
  RemoveDesktopIntegration();
  EXPECT_FALSE(DesktopIntegrationInstalled());
  EXPECT_EQ(ReadFileHead(home / u"config/mimeapps.list", 0), "[Added Associations]\n");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qvx
