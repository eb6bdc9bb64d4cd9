// The program's start-up, run as the program runs it in a process of its own
// (startup_child) without a display and with a user folder of its own: the
// converter records a page through a registered task, and the window program
// registers and creates what the converter does.
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "html/canvas/htMetaList.h"
#include "platform/draw/drCanvasGP.h"
#include "support/RecordedDocument.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Quoted;
using testing::RunTool;
using testing::TempFolder;
using testing::TToolResult;

// The child with no display in its environment (no DISPLAY, WAYLAND_DISPLAY
// or QT_QPA_PLATFORM), standard error joined to the output.
TToolResult RunChild(const TempFolder& Dir, const std::string& Arguments)
{
  return RunTool("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" +
                 Quoted(StringToUtf8(Dir / u"config")) + " " + Quoted(QVX_STARTUP_CHILD) + " " + Arguments + " 2>&1");
}

TEST(ProgramStart, TheConverterRecordsAPageWithoutADisplay)
{
  const TempFolder dir;
  const String source = dir.File(u"hello.html", u"<html><body><p>Hello</p></body></html>");
  const TToolResult run =
      RunChild(dir, "convert " + Quoted(StringToUtf8(source)) + " " + Quoted(StringToUtf8(dir / u"out/")));
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("1 of 1 files converted"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("no Qt application"), std::string::npos) << run.Output;

  testing::StartTestApplication();
  TMemoryStream stream(ReadFileHead(dir / u"out/hello.page", 0));
  html::THtMetaList page;
  page.LoadfromStream(stream, html::THtCanvasGP());
  ASSERT_EQ(page.Count(), 1);
  EXPECT_EQ(dynamic_cast<const html::THtMetaTextRec&>(page.GetRec(0)).Text, u"Hello");
}

TEST(ProgramStart, BothProgramsRegisterTheSameConvertersAndModules)
{
  const TempFolder dir;
  const TToolResult viewer = RunChild(dir, "viewer");
  ASSERT_EQ(viewer.ExitCode, 0) << viewer.Output;
  EXPECT_NE(viewer.Output.find(" TAmbrelTask\n"), std::string::npos) << viewer.Output;
  EXPECT_NE(viewer.Output.find("\ncombine PDF\n"), std::string::npos) << viewer.Output;
  // The CSV job class is set at start-up too; the viewer's own job class comes later and wins.
  EXPECT_NE(viewer.Output.find("\njob TAmbrelProperties\n"), std::string::npos) << viewer.Output;
  EXPECT_NE(viewer.Output.find("check passed"), std::string::npos) << viewer.Output;
  // The importers register their rows in the table's order; the PDF writer's
  // exporter, registered after them, holds "PDF".
  EXPECT_NE(viewer.Output.find("\nconverter HTML *.html THTMLContainer\nconverter HTM *.htm THTMLContainer\n"
                               "converter TXT *.txt TTextDocument\nconverter CSV *.csv TCSVDocument\n"
                               "converter CFG *.cfg TTextDocument\nconverter MD *.md TMarkDownDocument\n"),
            std::string::npos)
      << viewer.Output;
  EXPECT_NE(viewer.Output.find("\nexporter PDF native\n"), std::string::npos) << viewer.Output;
  // Metafile pictures: the interpreter's opener, the mail library's format alone.
  EXPECT_NE(viewer.Output.find("\nimage format 10237 Windows Metafile\npicture opener\n"), std::string::npos)
      << viewer.Output;
  EXPECT_EQ(viewer.Output.find("image format 9 "), std::string::npos) << viewer.Output;
  EXPECT_EQ(viewer.Output.find("image format 10 "), std::string::npos) << viewer.Output;
  const TToolResult converter = RunChild(dir, "converter");
  ASSERT_EQ(converter.ExitCode, 0) << converter.Output;
  EXPECT_EQ(converter.Output, viewer.Output);
}

}  // namespace
}  // namespace qvx
