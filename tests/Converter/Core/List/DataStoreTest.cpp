#include <gtest/gtest.h>

#include <algorithm>

#include "support/ListStoreTestSupport.h"

using namespace qvx;
using namespace qvx::testing;
using namespace std::chrono_literals;

namespace {

// Keeps what the information tasks post, with the time of posting, until the
// test runs it.
class TRecordingDispatcher final : public IDispatcher {
public:
  struct TPosted {
    std::chrono::steady_clock::time_point Time;
    std::function<void()> Proc;
  };
  void Post(std::function<void()> Proc) override
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FPosted.push_back({std::chrono::steady_clock::now(), std::move(Proc)});
    }
    FArrived.notify_one();
  }
  // Waits until Count procedures were posted (at most 20 s) and takes them.
  std::vector<TPosted> Take(std::size_t Count)
  {
    std::unique_lock<std::mutex> lock(FLock);
    FArrived.wait_for(lock, 20s, [&] { return FPosted.size() >= Count; });
    return std::exchange(FPosted, {});
  }

private:
  std::mutex FLock;
  std::condition_variable FArrived;
  std::vector<TPosted> FPosted;
};

class DataStore : public ::testing::Test {
protected:
  // One fill with the given paths (they need not exist).
  void Fill(const std::vector<String>& paths)
  {
    store->Clear();
    FillStore(*store, paths);
  }
  static void FillStore(TFakeStore& target, const std::vector<String>& paths)
  {
    target.BeginUpdate();
    for (const String& path : paths) target.AddFile(path);
    target.EndUpdate();
  }
  // What one post of the information tasks brought, and when it was posted.
  struct TPostEffect {
    std::chrono::steady_clock::time_point Time;
    std::size_t Updates = 0;
  };
  // Runs the posts in order until the end of the list arrives (the last post).
  std::vector<TPostEffect> RunPostsUntilFinished(TRecordingDispatcher& dispatcher)
  {
    std::vector<TPostEffect> effects;
    while (events.Finishes() == 0) {
      auto more = dispatcher.Take(1);
      if (more.empty()) {
        ADD_FAILURE() << "no end of the list";
        break;
      }
      for (auto& p : more) {
        const std::size_t before = events.Updates.size();
        p.Proc();
        effects.push_back({p.Time, events.Updates.size() - before});
      }
    }
    return effects;
  }
  static std::vector<String> Paths(StringView prefix, int count)
  {
    std::vector<String> paths;
    for (int i = 1; i <= count; ++i) paths.push_back(u"/nowhere/" + String(prefix) + IntToStr(i) + u".eml");
    return paths;
  }
  TRowField& field(StringView name) { return store->Data().FieldByName(name); }

  TStoreEvents events{u"files"};
  std::unique_ptr<TFakeStore> store = TDataStore::Create<TFakeStore>(u"files");
};

}  // namespace

TEST_F(DataStore, WritesEveryResultIntoItsRowAndAnnouncesIt)
{
  Fill({u"/x/a.eml", u"/x/nil.eml", u"/x/throw.eml", u"/x/b.eml"});
  EXPECT_EQ(events.Log, (std::vector<String>{u"add 1"}));
  events.PumpUntilFinished();
  EXPECT_EQ(events.Log, (std::vector<String>{u"add 1", u"update", u"update", u"finish"}));
  ASSERT_EQ(events.Updates.size(), 2u);
  EXPECT_EQ(events.Updates[0].RecNo, 1);
  EXPECT_EQ(events.Updates[1].RecNo, 4);
  store->Locate(4);
  EXPECT_EQ(field(u"Info").AsString(), u"/x/b.eml@0");
  EXPECT_TRUE(field(u"IsLoaded").AsBoolean());
  store->Locate(2);  // no information: stays a plain file row
  EXPECT_FALSE(field(u"IsLoaded").AsBoolean());
  EXPECT_TRUE(field(u"Info").IsNull());
}

TEST_F(DataStore, AFillWithNothingToLoadFinishesAtOnceAndStartsNoTask)
{
  store->BeginUpdate();
  store->BeginUpdate();
  store->AddFile(u"/x/a.eml");
  store->EndUpdate();  // inner: nothing starts
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(store->Asked().empty());
  EXPECT_TRUE(events.Log.empty());
  store->EndUpdate();
  events.PumpUntilFinished();
  EXPECT_EQ(store->Asked(), (std::vector<String>{u"/x/a.eml"}));

  events.Log.clear();
  store->BeginUpdate();
  store->EndUpdate();
  EXPECT_EQ(events.Log, (std::vector<String>{u"finish", u"add 2"}));
  EXPECT_EQ(store->Asked().size(), 1u);
}

TEST_F(DataStore, AListWithoutAnyInformationStillEndsWithFinish)
{
  Fill({u"/x/nil1.eml", u"/x/nil2.eml"});
  events.PumpUntilFinished();
  EXPECT_EQ(events.Log, (std::vector<String>{u"add 1", u"finish"}));
  for (int recNo = 1; recNo <= 2; ++recNo) {
    store->Locate(recNo);
    EXPECT_FALSE(field(u"IsLoaded").AsBoolean());
  }
}

TEST_F(DataStore, ResultsOfOtherLevelsAreWrittenButDoNotLoadTheRow)
{
  store->SetInfoLevels(2);
  store->NoLevel0 = true;
  Fill({u"/x/a.eml"});
  events.PumpUntilFinished(2);
  ASSERT_EQ(events.Updates.size(), 1u);
  EXPECT_EQ(events.Updates[0].Level, 1);
  store->Locate(1);
  EXPECT_EQ(field(u"Info").AsString(), u"/x/a.eml@1");
  EXPECT_FALSE(field(u"IsLoaded").AsBoolean());
}

TEST_F(DataStore, SendsResultsInBatchesAtLeast300msApart)
{
  auto dispatcher = std::make_shared<TRecordingDispatcher>();
  SetWindowDispatcher(dispatcher);
  auto slow = TDataStore::Create<TFakeStore>(u"files");
  slow->Delay = 50ms;
  // Long enough for several batches even when four helpers read the rows.
  FillStore(*slow, Paths(u"m", 80));

  const std::vector<TPostEffect> posted = RunPostsUntilFinished(*dispatcher);
  EXPECT_EQ(events.Updates.size(), 80u);
  EXPECT_EQ(events.Finishes(), 1);
  ASSERT_GE(posted.size(), 4u);  // at least two timed batches, the last batch, the end
  for (std::size_t i = 0; i + 1 < posted.size(); ++i) EXPECT_GT(posted[i].Updates, 0u) << "an empty batch";
  for (std::size_t i = 1; i + 2 < posted.size(); ++i)
    EXPECT_GE(posted[i].Time - posted[i - 1].Time, 300ms) << "batch " << i;
}

// Fast results do not wait for the interval before the first screen of rows
// is filled: the first batch goes once it holds 100, the rest at the end.
TEST_F(DataStore, TheFirstBatchGoesOnceItHoldsAHundredResults)
{
  auto dispatcher = std::make_shared<TRecordingDispatcher>();
  SetWindowDispatcher(dispatcher);
  auto fast = TDataStore::Create<TFakeStore>(u"files");
  FillStore(*fast, Paths(u"m", 150));

  const std::vector<TPostEffect> posted = RunPostsUntilFinished(*dispatcher);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.front().Updates, 100u);
  EXPECT_EQ(events.Updates.size(), 150u);
}

// Several helpers read the rows at once; the rows are still written and
// announced in row order, each once.
TEST_F(DataStore, ReadsRowsOnSeveralHelpersAndWritesThemInRowOrder)
{
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: one reader";
  store->Delay = 2ms;
  const std::vector<String> paths = Paths(u"m", 300);
  Fill(paths);
  events.PumpUntilFinished();
  ASSERT_EQ(events.Updates.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(events.Updates[i].RecNo, static_cast<int>(i) + 1);
  std::vector<String> asked = store->Asked();
  std::vector<String> expected = paths;
  std::sort(asked.begin(), asked.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asked, expected);
  EXPECT_GE(store->MostAtOnce(), 2);
}

TEST_F(DataStore, ASecondFillStopsTheFirstAndNoStaleResultReachesItsRows)
{
  store->Delay = 50ms;
  Fill(Paths(u"old", 20));
  std::this_thread::sleep_for(450ms);  // a batch of the first fill is on its way
  Fill(Paths(u"new", 5));              // the same row numbers again
  const std::size_t askedAtStop = store->Asked().size();
  events.PumpUntilFinished();
  // Nothing of the first fill was computed after it stopped, nor written.
  const auto asked = store->Asked();
  for (std::size_t i = askedAtStop; i < asked.size(); ++i) EXPECT_NE(asked[i].find(u"new"), String::npos);
  EXPECT_EQ(events.Updates.size(), 5u);
  EXPECT_EQ(events.Finishes(), 1);
  for (int recNo = 1; recNo <= 5; ++recNo) {
    store->Locate(recNo);
    EXPECT_EQ(field(u"Info").AsString(), field(u"FilePath").AsString() + u"@0");
  }
}

// A search tests the rows on the information worker and hands back those that
// pass; once stopped it hands back nothing.
TEST_F(DataStore, SearchRowsTestsOnTheWorkerUntilStopped)
{
  Fill({u"/x/a.eml", u"/x/b.eml", u"/x/ab.eml"});
  events.PumpUntilFinished();
  std::mutex lock;
  std::vector<std::thread::id> testers;
  const auto test = [&](const TFieldValue& ID) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      testers.push_back(std::this_thread::get_id());
    }
    return std::get<String>(ID).find(u'a') != String::npos;
  };
  std::vector<int> found;
  const auto collect = [&found](const std::vector<int>& RecNos) { found.insert(found.end(), RecNos.begin(), RecNos.end()); };
  std::stop_source running;
  store->SearchRows({1, 2, 3}, test, collect, running.get_token());
  events.PumpUntil([&] { return found.size() >= 2; });
  EXPECT_EQ(found, (std::vector<int>{1, 3}));
  {
    const std::lock_guard<std::mutex> guard(lock);
    ASSERT_FALSE(testers.empty());
    for (const std::thread::id tester : testers) EXPECT_NE(tester, std::this_thread::get_id());
  }

  // One worker runs the searches in turn: once the next one has answered, the
  // stopped one has ended.
  std::vector<int> stoppedFound;
  std::stop_source stopped;
  store->SearchRows(
      {1, 2, 3}, test, [&](const std::vector<int>& RecNos) { stoppedFound = RecNos; }, stopped.get_token());
  stopped.request_stop();
  found.clear();
  store->SearchRows({2, 3}, test, collect, running.get_token());
  events.PumpUntil([&] { return !found.empty(); });
  EXPECT_EQ(found, std::vector<int>{3});
  EXPECT_TRUE(stoppedFound.empty());
}

TEST_F(DataStore, ResultsOnTheirWayWhenTheStoreGoesAreDropped)
{
  Fill({u"/x/a.eml"});
  while (store->Asked().empty()) std::this_thread::yield();
  store.reset();  // waits for its workers, so everything they sent is queued
  events.PumpOnce();
  EXPECT_TRUE(events.Updates.empty());
  EXPECT_EQ(events.Finishes(), 0);
}

TEST(DataStoreDispatch, AStoreMadeBeforeTheWindowDispatcherFillsThroughIt)
{
  auto store = TDataStore::Create<TFakeStore>(u"early");
  TStoreEvents events(u"early");  // installs the window layer's dispatcher now
  store->BeginUpdate();
  store->AddFile(u"/x/a.eml");
  store->AddFile(u"/x/b.eml");
  store->EndUpdate();
  events.PumpUntilFinished();
  EXPECT_EQ(events.Updates.size(), 2u);
  store->Locate(2);
  EXPECT_EQ(store->Data().FieldByName(u"Info").AsString(), u"/x/b.eml@0");
}

TEST_F(DataStore, ARowThatCannotBeWrittenIsReportedAndTheOthersAreFilled)
{
  ::testing::internal::CaptureStderr();
  Fill({u"/x/a.eml", u"/x/unwritable.eml", u"/x/c.eml"});
  events.PumpUntilFinished();
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("files: row 2: row refused"), std::string::npos) << reported;
  EXPECT_EQ(events.Updates.size(), 2u);
  store->Locate(2);
  EXPECT_TRUE(field(u"Info").IsNull());
  EXPECT_FALSE(field(u"IsLoaded").AsBoolean());
  store->Locate(3);
  EXPECT_EQ(field(u"Info").AsString(), u"/x/c.eml@0");
  EXPECT_EQ(events.Finishes(), 1);
}

namespace {
// Tells when its information task ends.
class TEndReportingStore : public TFakeStore {
protected:
  using TFakeStore::TFakeStore;
  void FinalizeInfo(int) override { std::fputs("information task ended\n", stderr); }
};
}  // namespace

TEST(DataStoreDeathTest, StoresAreStoppedWhenTheProgramExits)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto store = TDataStore::Create<TEndReportingStore>(u"leftover").release();  // never destroyed
        store->Delay = 20ms;
        store->BeginUpdate();
        for (int i = 0; i < 100; ++i) store->AddFile(u"/x/m" + IntToStr(i) + u".eml");
        store->EndUpdate();
        while (store->Asked().empty()) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "information task ended");
}

TEST(DataStoreManager, SharesAStoreByNameIgnoringCaseUntilTheLastRelease)
{
  const TDataStoreClass& storeClass = DataStoreClassOf<TFakeStore>(u"TFakeStore");
  const int alive = TFakeStore::Alive;
  TDataStore& first = DataStoreManager().RequestStore(u"Files", storeClass);
  TDataStore& second = DataStoreManager().RequestStore(u"files", storeClass);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.Name(), u"Files");
  EXPECT_EQ(TFakeStore::Alive, alive + 1);
  DataStoreManager().ReleaseStore(&first);
  EXPECT_EQ(TFakeStore::Alive, alive + 1);
  DataStoreManager().ReleaseStore(&second);
  EXPECT_EQ(TFakeStore::Alive, alive);
  DataStoreManager().ReleaseStore(nullptr);
  TDataStore& third = DataStoreManager().RequestStore(u"files", storeClass);
  EXPECT_EQ(third.Name(), u"files");
  DataStoreManager().ReleaseStore(&third);
}

// The window side of a store (fills, and the results the dispatcher brings) runs
// on the window thread only.
TEST_F(DataStore, FillsFromAWorkerThreadAssert)
{
  bool asserted = false;
  std::thread([&] {
    try {
      store->BeginUpdate();
    } catch (const EAssertionFailed&) {
      asserted = true;
    }
  }).join();
  EXPECT_TRUE(asserted);
  Fill({u"/x/a.eml"});
  events.PumpUntilFinished();
  EXPECT_EQ(events.Log.back(), u"finish");
}
