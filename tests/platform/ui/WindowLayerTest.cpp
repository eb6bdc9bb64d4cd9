#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

#include "Converter/Core/dmProject.h"
#include "platform/ui/uiWindowLayer.h"
#include "support/ListStoreTestSupport.h"

namespace qvx {
namespace {

TEST(WindowLayerTest, WorkPostedOnAnotherThreadRunsOnTheWindowThread)
{
  TWindowLayer layer(nullptr);
  QThread* ranOn = nullptr;
  std::jthread worker([&ranOn] { WindowDispatcher()->Post([&ranOn] { ranOn = QThread::currentThread(); }); });
  worker.join();
  EXPECT_EQ(ranOn, nullptr) << "a post is a queued call, never run at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn != nullptr; }, 2000));
  EXPECT_EQ(ranOn, QThread::currentThread());
}

TEST(WindowLayerTest, WorkQueuedBeforeTheStartRunsFirstOnceTheLoopTurns)
{
  SetWindowDispatcher(std::make_shared<TQueuedDispatcher>());
  std::vector<int> order;
  WindowDispatcher()->Post([&order] { order.push_back(1); });
  TWindowLayer layer(nullptr);
  WindowDispatcher()->Post([&order] { order.push_back(2); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 2000));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(WindowLayerTest, WorkPostedBehindADialogRunsInsideItsLoopInOrder)
{
  TWindowLayer layer(nullptr);
  std::vector<String> order;
  // The first procedure turns a loop of its own, as a modal dialog does; the
  // second and third must run inside it, in posting order.
  WindowDispatcher()->Post([&order] {
    order.push_back(u"dialog opens");
    QTest::qWaitFor([&] { return order.size() == 3; }, 2000);
    order.push_back(u"dialog closes");
  });
  std::jthread worker([&order] {
    WindowDispatcher()->Post([&order] { order.push_back(u"second"); });
    WindowDispatcher()->Post([&order] { order.push_back(u"third"); });
  });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 4000));
  EXPECT_EQ(order, (std::vector<String>{u"dialog opens", u"second", u"third", u"dialog closes"}));
}

TEST(WindowLayerTest, WorkThatPostsMoreWaitsForTheNextTurnOfTheLoop)
{
  TWindowLayer layer(nullptr);
  // Each procedure posts the next, as a busy worker does: the loop must get
  // its turn in between, so a timer of the loop fires while they go on.
  int posted = 0;
  bool timerFired = false;
  std::function<void()> next = [&] {
    if (++posted < 100000 && !timerFired) WindowDispatcher()->Post(next);
  };
  WindowDispatcher()->Post([&] {
    QTimer::singleShot(0, [&] { timerFired = true; });
    next();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return timerFired; }, 2000));
  EXPECT_LT(posted, 100000);
}

TEST(WindowLayerTest, AListStoreMadeBeforeTheStartFillsThroughTheEventLoop)
{
  auto store = TDataStore::Create<testing::TFakeStore>(u"early");
  testing::TStoreEvents events(u"early", std::make_shared<TQtDispatcher>());
  store->BeginUpdate();
  store->AddFile(u"/x/a.eml");
  store->AddFile(u"/x/b.eml");
  store->EndUpdate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.Finishes() == 1; }, 20000));
  EXPECT_EQ(events.Updates.size(), 2u);
  store->Locate(2);
  EXPECT_EQ(store->Data().FieldByName(u"Info").AsString(), u"/x/b.eml@0");
}

TEST(WindowLayerTest, StoppedLayerLeavesTheHandPumpedQueue)
{
  { TWindowLayer layer(nullptr); }
  EXPECT_NE(dynamic_cast<TQueuedDispatcher*>(WindowDispatcher().get()), nullptr);
  EXPECT_EQ(ScaleByDPI(96), 96);
}

TEST(WindowLayerTest, NamedTimersFireFromTheEventLoop)
{
  TTimers timers;
  TWindowLayer layer(&timers);
  int fired = 0;
  // The first timer's event starts a second one: the pump must wake for it too.
  timers.AddTimer(5, TTimerEvent(&fired, [&] {
                    ++fired;
                    timers.AddTimer(5, TTimerEvent(&fired, [&] { ++fired; }), u"second", 0);
                  }),
                  u"first", 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 2000));
}

TEST(WindowLayerTest, WindowSizesScaleToTheScreen)
{
  TWindowLayer layer(nullptr);
  EXPECT_EQ(ScaleByDPI(96), QtScreenDPI());
}

}  // namespace
}  // namespace qvx
