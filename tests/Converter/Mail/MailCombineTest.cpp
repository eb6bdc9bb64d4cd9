/*
 * Checks how a combining run is split into output parts of at most LimitMails messages. A
 * recording task notes the start and end calls, while the tests set its file index before each
 * DoProcess call. The controller ends a full part and starts the next only if messages remain,
 * moving the job's destination to the new name. It neither starts the first part nor ends the
 * last.
 */
#include "Converter/Mail/MailCombine.h"

#include <gtest/gtest.h>

#include "Common/xUnicode.h"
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
    // A call made in the wrong state alters the recorded text, so the exact comparison of calls
    // fails.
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
  for (int i = 0; i < Messages; ++i) job.List().Add(u"/in/m" + IntToStr(i) + u".eml");
  RecordingTask task(job);
  TMailCombineController controller(task);
  for (int i = 0; i < Messages; ++i) {
    task.SetFileIndex(i);
    controller.DoProcess();
  }
  // The job's destination is read after the loop, when it names the part still open.
  return {task.Calls, controller.Processed(), job.Destination()};
}

TEST(MailCombineController, APartEndsWithItsLimitthMessageAndNoPartIsLeftEmpty)
{
  // Parts end after messages 1000 and 2000; the remaining 500 stay in the third, still open, which
  // gives two ends and two starts.
  const CombineRun run = CombineMessages(1000, 2500);
  EXPECT_EQ(run.Processed, (TStringList{u"/out/out.pdf", u"/out/out (1).pdf"}));
  EXPECT_EQ(run.Destination, u"/out/out (2).pdf");
  EXPECT_EQ(run.Calls, (TStringList{u"end /out/out.pdf", u"start /out/out (1).pdf", u"end /out/out (1).pdf",
                                    u"start /out/out (2).pdf"}));
  // limit, messages: the parts the controller ends; the run ends the last one.
  const struct {
    int Limit, Messages;
    TStringList Processed;
    const char16_t* Last;
  } cases[] = {
      {2, 2, {}, u"/out/out.pdf"},
      {2, 3, {u"/out/out.pdf"}, u"/out/out (1).pdf"},
      {2, 4, {u"/out/out.pdf"}, u"/out/out (1).pdf"},
      {2, 5, {u"/out/out.pdf", u"/out/out (1).pdf"}, u"/out/out (2).pdf"},
      {1, 3, {u"/out/out.pdf", u"/out/out (1).pdf"}, u"/out/out (2).pdf"},
  };
  for (const auto& c : cases) {
    const CombineRun split = CombineMessages(c.Limit, c.Messages);
    EXPECT_EQ(split.Processed, c.Processed) << c.Limit << " " << c.Messages;
    EXPECT_EQ(split.Destination, c.Last) << c.Limit << " " << c.Messages;
    // Every part started is ended: none is left without a message.
    EXPECT_EQ(split.Calls.size(), 2 * c.Processed.size()) << c.Limit << " " << c.Messages;
  }
  // A limit of zero or below turns splitting off: all 50 messages stay in the first destination.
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
  // StartIndex counts from one: the first part ended with b, so the next begins with c, the third
  // message.
  EXPECT_EQ(controller.StartIndex(), 3);
  // The map looks ahead in the list: d is in it though not yet processed, and e falls beyond the
  // limit of two.
  EXPECT_EQ(controller.GetMap(), (TStringList{u"/in/c.eml", u"/in/d.eml"}));
}

}  // namespace
