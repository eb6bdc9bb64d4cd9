#include "Converter/Mail/MailCombine.h"

#include <gtest/gtest.h>

#include "Converter/Mail/MailProp.h"

using namespace qvx;

namespace {

// Records the combining calls instead of writing files.
class RecordingTask final : public TCustomTask {
public:
  using TCustomTask::TCustomTask;
  TConvertResult Convert(const String&, const String&, const TCustomInfoRef&) override { return crOK; }
  bool StartCombine(const String& Dest) override
  {
    Calls.push_back(u"start " + Dest + (State() == tsStartCombine ? u"" : u" (wrong state)"));
    return true;
  }
  TConvertResult EndCombine(const String& Dest) override
  {
    Calls.push_back(u"end " + Dest + (State() == tsEndCombine ? u"" : u" (wrong state)"));
    return crOK;
  }
  TStringList Calls;
};

struct CombineRun {
  TStringList Calls, Processed;
  String Destination;
};

CombineRun CombineMessages(int LimitMails, int Messages)
{
  TMailProperties job;
  job.SetDestination(u"/out/out.pdf");
  job.Combine().LimitMails = LimitMails;
  RecordingTask task(job);
  TMailCombineController controller(task);
  for (int i = 0; i < Messages; ++i) {
    task.SetFileIndex(i);
    controller.DoProcess();
  }
  return {task.Calls, controller.Processed(), job.Destination()};
}

TEST(MailCombineController, ThousandMessagesAPart)
{
  const CombineRun run = CombineMessages(1000, 2500);
  EXPECT_EQ(run.Processed, (TStringList{u"/out/out.pdf", u"/out/out (1).pdf"}));
  EXPECT_EQ(run.Destination, u"/out/out (2).pdf");
  EXPECT_EQ(run.Calls, (TStringList{u"end /out/out.pdf", u"start /out/out (1).pdf", u"end /out/out (1).pdf",
                                    u"start /out/out (2).pdf"}));
}

TEST(MailCombineController, LimitOneSplitsEveryMessageZeroNever)
{
  const CombineRun one = CombineMessages(1, 3);
  // The part number is the message count over the limit, so with 1 the numbers start at 2.
  EXPECT_EQ(one.Processed, (TStringList{u"/out/out.pdf", u"/out/out (2).pdf"}));
  EXPECT_EQ(one.Destination, u"/out/out (3).pdf");
  for (int limit : {0, -5}) {
    const CombineRun none = CombineMessages(limit, 50);
    EXPECT_TRUE(none.Processed.empty()) << limit;
    EXPECT_TRUE(none.Calls.empty()) << limit;
    EXPECT_EQ(none.Destination, u"/out/out.pdf") << limit;
  }
}

TEST(MailCombineController, MapListsTheFilesOfThePart)
{
  TMailProperties job;
  job.SetDestination(u"/out/out.pdf");
  job.Combine().LimitMails = 2;
  for (const char16_t* name : {u"/in/a.eml", u"/in/b.eml", u"/in/c.eml", u"/in/d.eml", u"/in/e.eml"}) job.List().Add(name);
  RecordingTask task(job);
  TMailCombineController controller(task);
  EXPECT_EQ(controller.GetMap(), (TStringList{u"/in/a.eml", u"/in/b.eml"}));
  for (int i = 0; i < 3; ++i) {
    task.SetFileIndex(i);
    controller.DoProcess();
  }
  EXPECT_EQ(controller.StartIndex(), 4);
  EXPECT_EQ(controller.GetMap(), (TStringList{u"/in/d.eml", u"/in/e.eml"}));
}

}  // namespace
