// Folders of mail files converted to PDF as the command line converts them
// (the job of the command line, its controller answers): the names outputs
// get, files already there, long names of attached messages and files that
// hold no message of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Mail/EMLProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Rendering/Html/RouteTask.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "Converter/Mail/dmMail.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;

// A plain message; Attached, when given, goes with it as a message/rfc822
// part named AttachedName.
std::string Message(const std::string& Subject, const std::string& Attached = {},
                    const std::string& AttachedName = {})
{
  std::string text = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: " + Subject +
                     "\r\nDate: Mon, 6 May 2024 09:30:00 +0000\r\nMIME-Version: 1.0\r\n";
  if (Attached.empty()) return text + "Content-Type: text/plain\r\n\r\nBody of " + Subject + "\r\n";
  const std::string boundary = "b" + std::to_string(Subject.size()) + "x" + std::to_string(Attached.size());
  return text + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary +
         "\r\nContent-Type: text/plain\r\n\r\nBody of " + Subject + "\r\n--" + boundary +
         "\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"" + AttachedName +
         "\"\r\n\r\n" + Attached + "\r\n--" + boundary + "--\r\n";
}

const char kCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:1@example.org\r\n"
    "DTSTAMP:20240506T093000Z\r\nDTSTART:20240507T100000Z\r\nDTEND:20240507T110000Z\r\nSUMMARY:Review\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

class FolderRunTest : public testing::TTempFolderTest {
protected:
  FolderRunTest()
  {
    InitMailUnits();
    if (!ConverterManager().GetTask(mctPDF)) RegisterMailTaskOther();  // once a process
    fs::create_directories(PathOf("in"));
    fs::create_directories(PathOf("out"));
    FJob.OnLog = [this](TCustomProperties&, TLogInfo Info, const String& FileName, const String& Msg) {
      if (Info == liError || Info == liWarning) FProblems.push_back(StringToUtf8(FileName + u": " + Msg));
    };
  }

  void Write(const std::string& Name, const std::string& Text) { std::ofstream(PathOf(Name.c_str())) << Text; }
  std::string Read(const std::string& Name) const
  {
    std::ifstream file(PathOf(Name.c_str()), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  bool IsPdf(const std::string& Name) const { return Read(Name).starts_with("%PDF-"); }

  // Empty folders, list and problems for the next case of a table.
  void StartAgain()
  {
    for (const char* folder : {"in", "out"}) {
      fs::remove_all(PathOf(folder));
      fs::create_directories(PathOf(folder));
    }
    FJob.List().Clear();
    FProblems.clear();
  }

  // Converts the files of "in" into "out/" like the command line; true when
  // the run succeeded. An existing output is kept (the console's answer).
  bool Run(TMailConvertType Type = mctPDF)
  {
    FJob.SetConvertType(Type);
    TFileList& list = FJob.List();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf("in"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) list.Add(Utf8ToString(PathOf(("in/" + name).c_str())));
    list.SetBasePath(Utf8ToString(PathOf("in/")));
    // Read once the list stands: the job forgets the messages when it changes.
    for (int i = 0; i < list.Count(); ++i) {
      try {
        TMailProjectData::GetCustomInfo({&list, i}, list.GetPath(i));
      } catch (const Exception&) {
        // No reader knows the file: the task meets it without a message.
      }
    }
    FJob.SetDestination(Utf8ToString(PathOf("out/")));
    THookedConverter converter(FJob, FTaskCreated);
    auto controller = std::make_shared<TCustomTaskController>(&converter);
    controller->SetForce(ffoSkip);
    converter.SetController(controller);
    const bool ok = converter.Execute();
    FConverted = converter.ConvertedCount();
    return ok;
  }
  std::vector<std::string> Outputs() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf("out"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Logged(const std::string& Text) const
  {
    return std::any_of(FProblems.begin(), FProblems.end(),
                       [&](const std::string& line) { return line.find(Text) != std::string::npos; });
  }

  TEMLProperties FJob;
  std::vector<std::string> FProblems;
  int FConverted = 0;
  // Called with the task the run makes, before it converts.
  std::function<void(TMailTaskOther&)> FTaskCreated;

private:
  class THookedConverter final : public TCustomConverter {
  public:
    THookedConverter(TCustomProperties& Job, const std::function<void(TMailTaskOther&)>& Hook)
        : TCustomConverter(Job), FHook(Hook)
    {
    }
    void TaskCreated(TCustomTask& Task) override
    {
      if (FHook) FHook(dynamic_cast<TMailTaskOther&>(Task));
    }

  private:
    const std::function<void(TMailTaskOther&)>& FHook;
  };
};

// A plain message whose body fills about Lines lines.
std::string LongMessage(int Lines)
{
  std::string body;
  for (int i = 0; i < Lines; ++i) body += "Line " + std::to_string(i) + " of the report\r\n";
  return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Report\r\n"
         "Date: Mon, 6 May 2024 09:30:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n" +
         body;
}

// Brackets in a source name or a subject stay text; a name the pages give is
// checked like any other output's.
TEST_F(FolderRunTest, ValuesInANameNeverActAsPageMacros)
{
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Sources;  // file name, subject
    const char16_t* Template;                                  // none: the job's "[name]"
    bool Existing;                                             // "a1b.pdf" holds "old" before
    std::vector<std::string> Outputs;                          // the folder after the run
    int Converted;
  };
  const TCase cases[] = {
      {"beside an output its page number would name",
       {{"a[page]b.eml", "One"}}, nullptr, true, {"a1b.pdf", "a[page]b.pdf"}, 1},
      {"with the message of that name", {{"a1b.eml", "One"}, {"a[page]b.eml", "Two"}}, nullptr, false,
       {"a1b.pdf", "a[page]b.pdf"}, 2},
      {"a subject", {{"m.eml", "[page] and [last page]"}}, u"[subject]", false, {"[page] and [last page].pdf"}, 1},
      // The template's own page macro: unique in the run, an existing file kept.
      {"the template's macro", {{"m.eml", "One"}, {"n.eml", "Two"}}, u"x[page]", false, {"x1 (1).pdf", "x1.pdf"}, 2},
      {"the template's macro over a file", {{"m.eml", "One"}}, u"a[page]b", true, {"a1b.pdf"}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StartAgain();
    FJob.SetFileNameTemplate(c.Template ? c.Template : u"[name]");
    if (c.Existing) Write("out/a1b.pdf", "old");
    for (const auto& [name, subject] : c.Sources) Write("in/" + name, Message(subject));
    Run();
    EXPECT_EQ(Outputs(), c.Outputs);
    EXPECT_EQ(FConverted, c.Converted);
    for (const std::string& output : c.Outputs)
      if (output != "a1b.pdf" || !c.Existing) EXPECT_TRUE(IsPdf("out/" + output)) << output;
    if (c.Existing) EXPECT_EQ(Read("out/a1b.pdf"), "old");
  }
}

// An attached message's output name is cut with its extension counted; one
// that cannot be written is left out while its message converts.
TEST_F(FolderRunTest, AttachedMessagesOfLongNamesAndDeepNesting)
{
  FJob.SetAttach(FJob.Attach() | Bit(aotConvertMsg));
  const std::string longName = std::string(246, 'n') + ".eml";
  Write("in/long.eml", Message("Parent", Message("Child"), longName));
  // Thirty levels, each named after the one above it.
  std::string nested = Message("Level 30");
  for (int level = 29; level >= 1; --level)
    nested = Message("Level " + std::to_string(level), nested, "level " + std::to_string(level + 1) + ".eml");
  Write("in/nested.eml", nested);
  FJob.SetAttachNameTemplate(u"[mail] [attach]");
  EXPECT_TRUE(Run());
  EXPECT_EQ(FConverted, 2);
  EXPECT_TRUE(IsPdf("out/long.pdf"));
  EXPECT_TRUE(IsPdf("out/nested.pdf"));
  EXPECT_TRUE(FProblems.empty()) << FProblems.front();
}

// An attached message whose file cannot be created (a folder holds its name)
// is logged and left out; its message still converts, and the folder stays.
TEST_F(FolderRunTest, AnAttachedMessageThatCannotBeWrittenIsLeftOut)
{
  FJob.SetAttach(FJob.Attach() | Bit(aotConvertMsg));
  Write("in/parent.eml", Message("Parent", Message("Child"), "child.eml"));
  fs::create_directories(PathOf("out/parent_child.eml.pdf"));
  EXPECT_TRUE(Run());
  EXPECT_EQ(FConverted, 1);
  EXPECT_TRUE(IsPdf("out/parent.pdf"));
  EXPECT_TRUE(fs::is_directory(PathOf("out/parent_child.eml.pdf")));
  EXPECT_TRUE(Logged("parent.eml: Attached message \"parent_child.eml.pdf\" left out: Cannot create file"))
      << (FProblems.empty() ? std::string() : FProblems.front());
}

// An attached message's file meets an existing one as its message's output
// does: kept (the console's answer), the attached message skipped with a line.
TEST_F(FolderRunTest, AnAttachedMessageKeepsAnExistingFile)
{
  FJob.SetAttach(FJob.Attach() | Bit(aotConvertMsg));
  Write("in/parent.eml", Message("Parent", Message("Child"), "child.eml"));
  Write("out/parent_child.eml.pdf", "old");
  EXPECT_TRUE(Run());
  EXPECT_EQ(FConverted, 1);
  EXPECT_TRUE(IsPdf("out/parent.pdf"));
  EXPECT_EQ(Read("out/parent_child.eml.pdf"), "old");
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"parent.pdf", "parent_child.eml.pdf"}));
  EXPECT_TRUE(Logged("parent.eml: Attached message \"parent_child.eml.pdf\" skipped: the file exists"))
      << (FProblems.empty() ? std::string() : FProblems.front());
}

// A calendar file has no page of its own: without its events converted it
// is skipped with the reason, and nothing (no empty page) is written.
TEST_F(FolderRunTest, ACalendarWithoutConvertedEventsIsSkipped)
{
  Write("in/meeting.ics", kCalendar);
  Write("in/plain.eml", Message("Plain"));
  Run();
  EXPECT_EQ(FConverted, 1);
  EXPECT_EQ(Outputs(), std::vector<std::string>{"plain.pdf"});
  EXPECT_TRUE(Logged("meeting.ics: Skipped, nothing to write: a calendar file"))
      << (FProblems.empty() ? std::string() : FProblems.front());
}

// Paging stopped at the page cap leaves the pages written, but the message
// is logged as shortened, with what was cut, and is not counted as converted;
// a cap the pages just fill cuts nothing.
TEST_F(FolderRunTest, AMessageCutByThePageCapIsLoggedAndNotCounted)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfinfo"), "poppler-utils");
  struct TCase {
    int Cap;  // 0: the document's own
    int Pages;
    bool Cut;
  };
  for (const TCase c : {TCase{0, 3, false}, TCase{3, 3, false}, TCase{2, 2, true}}) {
    SCOPED_TRACE(c.Cap);
    StartAgain();
    Write("in/report.eml", LongMessage(150));
    FTaskCreated = [&c](TMailTaskOther& Task) {
      if (c.Cap > 0) Task.HTMTask().CurrentHTMTask()->MaxPageCount = c.Cap;
    };
    EXPECT_EQ(Run(), !c.Cut);
    EXPECT_EQ(FConverted, c.Cut ? 0 : 1);
    // The first part is written all the same.
    const std::string info = testing::RunTool("/usr/bin/pdfinfo " + std::string(PathOf("out/report.pdf")) + " 2>&1").Output;
    EXPECT_NE(info.find("Pages:           " + std::to_string(c.Pages) + "\n"), std::string::npos) << info;
    EXPECT_EQ(Logged("report.eml: shortened: paging stopped after 2 pages"), c.Cut)
        << (FProblems.empty() ? std::string() : FProblems.front());
    if (!c.Cut) {
      EXPECT_TRUE(FProblems.empty()) << FProblems.front();
    }
  }
}

// Each message converts under a budget of its own file's size. One whose
// budget runs out is an error of its file and one its budget shortened is
// logged as shortened: neither counts as converted, and the batch goes on.
TEST_F(FolderRunTest, EachMessageHasABudgetAndOneThatRunsOutFailsAlone)
{
  struct TCase {
    const char* Name;
    std::function<void()> First;  // done to the first message's budget
    const char* Logged;
    bool FirstWritten;
  };
  const TCase cases[] = {
      {"runs out", [] { ChargeWork(TWorkBudget::Current()->Limit() + 1); }, "a.eml: the file is too large", false},
      {"shortened", [] { MarkWorkShortened(); }, "a.eml: shortened: the message is too large to convert whole", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StartAgain();
    Write("in/a.eml", Message("First"));
    Write("in/b.eml", Message("Second, a longer message"));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> budgets;  // limit, used as the page is styled
    FTaskCreated = [&](TMailTaskOther& Task) {
      TMailHCLTask& route = Task.HTMTask();
      route.SetOnCustomCSS([&, page = route.OnCustomCSS()](ThclHTMTask& Sender, String& CSS) {
        page(Sender, CSS);
        const TWorkBudget* budget = TWorkBudget::Current();
        ASSERT_NE(budget, nullptr);
        budgets.emplace_back(budget->Limit(), budget->Used());
        if (budgets.size() == 1) c.First();
      });
    };
    Run();
    EXPECT_EQ(FConverted, 1);
    EXPECT_EQ(Outputs(), c.FirstWritten ? (std::vector<std::string>{"a.pdf", "b.pdf"})
                                        : std::vector<std::string>{"b.pdf"});
    EXPECT_TRUE(IsPdf("out/b.pdf"));
    EXPECT_TRUE(Logged(c.Logged)) << (FProblems.empty() ? std::string() : FProblems.front());
    EXPECT_EQ(FProblems.size(), 1u);
    ASSERT_EQ(budgets.size(), 2u);
    const auto limit = [this](const char* Name) {
      return TWorkBudget::kFloor + TWorkBudget::kUnitsPerByte * fs::file_size(PathOf(Name));
    };
    EXPECT_EQ(budgets[0].first, limit("in/a.eml"));
    EXPECT_EQ(budgets[1].first, limit("in/b.eml"));
    EXPECT_LT(budgets[1].second, TWorkBudget::kFloor);  // a new budget, not the one used up
  }
}

}  // namespace
}  // namespace qvx
