#include <gtest/gtest.h>

#include <stdexcept>

#include "Common/MessageBus.h"

using namespace qvx;

namespace {

// A subscriber that notes what it receives in one shared journal.
struct Listener {
  Listener(std::vector<std::string>& journal, std::string name) : Journal(journal), Name(std::move(name)) {}
  void OnEvent(IMessageBusEx&, const String&, const Variant&) { Journal.push_back(Name); }
  void OnData(IMessageBusEx&, const String&, TBusData*) { Journal.push_back(Name + ":data"); }
  std::vector<std::string>& Journal;
  std::string Name;
};

struct Client : IMessageBusClient {
  void Notify(const String& Subject, const Variant&) override { Subjects.push_back(Subject); }
  TStringList Subjects;
};

// A record that reports its own destruction and owns heap memory (freed only by its destructor).
struct Record : TBusData {
  explicit Record(int* destroyed) : Destroyed(destroyed) {}
  ~Record() override { ++*Destroyed; }
  int* Destroyed;
  String Text = String(100, u'x');
  String Answer;
};

class MessageBusTest : public ::testing::Test {
protected:
  TMessageBus FBus;
  std::vector<std::string> FJournal;
  Listener FA{FJournal, "a"}, FB{FJournal, "b"}, FC{FJournal, "c"};
};

}  // namespace

TEST_F(MessageBusTest, DeliversInSubscriptionOrderToTheSubscribersOfItsKind)
{
  auto client = std::make_shared<Client>();
  FBus.Subscribe(u"file.checked", TMessageBusClientEvent(&FB, &Listener::OnEvent));
  FBus.Subscribe(u"file.checked", TMessageBusClientDataEvent(&FC, &Listener::OnData), nullptr);
  FBus.Subscribe(TStringList{u"file.checked"}, client);
  FBus.Subscribe(TStringList{u"other", u"file.checked"}, TMessageBusClientEvent(&FA, &Listener::OnEvent));
  FBus.Publish(u"file.checked");
  EXPECT_EQ(FJournal, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(client->Subjects, TStringList{u"file.checked"});
  FJournal.clear();
  FBus.Publish(u"file.checked", nullptr, false);
  EXPECT_EQ(FJournal, std::vector<std::string>{"c:data"});
  FJournal.clear();
  FBus.Publish(u"File.Checked");  // another subject
  FBus.Publish(u"unknown");
  EXPECT_TRUE(FJournal.empty());
}

TEST_F(MessageBusTest, SubscribingTwiceDeliversTwiceAndUnsubscribingRemovesOne)
{
  const TMessageBusClientEvent event(&FA, &Listener::OnEvent);
  FBus.Subscribe(u"s", event);
  FBus.Subscribe(u"s", TMessageBusClientEvent(&FA, &Listener::OnEvent));
  FBus.Subscribe(u"s", TMessageBusClientEvent(&FB, &Listener::OnEvent));
  FBus.Publish(u"s");
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a", "a", "b"}));
  FJournal.clear();
  FBus.Unsubscribe(TMessageBusClientEvent(&FA, &Listener::OnEvent));
  FBus.Publish(u"s");
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a", "b"}));
}

TEST_F(MessageBusTest, UnsubscribesByOwnerAndByClient)
{
  auto client = std::make_shared<Client>();
  FBus.Subscribe(TStringList{u"x", u"y"}, TMessageBusClientEvent(&FA, &Listener::OnEvent));
  FBus.Subscribe(u"x", TMessageBusClientDataEvent(&FA, &Listener::OnData), nullptr);
  FBus.Subscribe(u"x", TMessageBusClientEvent(&FB, &Listener::OnEvent));
  FBus.Subscribe(TStringList{u"x", u"y"}, client);
  FBus.Unsubscribe(u"y", &FA);
  FBus.Publish(u"y");
  EXPECT_TRUE(FJournal.empty());
  FBus.Unsubscribe(&FA);  // the first subscription of FA per subject: the event on "x"
  FBus.Publish(u"x");
  FBus.Publish(u"x", nullptr, false);
  EXPECT_EQ(FJournal, (std::vector<std::string>{"b", "a:data"}));
  FBus.Unsubscribe(client);
  FBus.Publish(u"x");
  FBus.Publish(u"y");
  EXPECT_EQ(client->Subjects, (TStringList{u"y", u"x"}));
}

TEST_F(MessageBusTest, PublishesNullAndArrays)
{
  std::vector<Variant> received;
  FBus.Subscribe(u"v", TMessageBusClientEvent(this, [&](IMessageBusEx&, const String&, const Variant& d) {
                   received.push_back(d);
                 }));
  FBus.Publish(u"v");
  FBus.Publish(u"v", {1, String(u"two")});
  ASSERT_EQ(received.size(), 2u);
  EXPECT_FALSE(received[0].has_value());
  const auto& array = std::any_cast<const TVariantArray&>(received[1]);
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(std::any_cast<int>(array[0]), 1);
  EXPECT_EQ(std::any_cast<String>(array[1]), u"two");
}

TEST_F(MessageBusTest, ARequestReturnsWithTheAnswer)
{
  // A record the publisher keeps.
  FBus.Subscribe(u"request.mail", TMessageBusClientDataEvent(this, [](IMessageBusEx&, const String&, TBusData* d) {
                   dynamic_cast<Record&>(*d).Answer = u"message";
                 }),
                 nullptr);
  int destroyed = 0;
  {
    Record request(&destroyed);
    FBus.Publish(u"request.mail", &request, false);
    EXPECT_EQ(request.Answer, u"message");
    EXPECT_EQ(destroyed, 0);
  }
  // An output value inside a published value; its default stands when nobody answers.
  const auto unanswered = FBus.CreateOutputValue(Variant(7));
  FBus.Publish(u"ask", Variant(unanswered));
  EXPECT_EQ(std::any_cast<int>(unanswered->GetValue()), 7);
  FBus.Subscribe(u"ask", TMessageBusClientEvent(this, [](IMessageBusEx&, const String&, const Variant& d) {
                   VariantToInterface(d)->SetValue(42);
                 }));
  const auto answered = FBus.CreateOutputValue();
  EXPECT_FALSE(answered->GetValue().has_value());
  FBus.Publish(u"ask", Variant(answered));
  EXPECT_EQ(std::any_cast<int>(answered->GetValue()), 42);
  EXPECT_THROW(VariantToInterface(Variant(1)), EIntfCastError);
}

TEST_F(MessageBusTest, FreesPublishedRecordsThroughTheFirstInscribedRoutineOrByDeleting)
{
  int destroyed = 0, firstRoutine = 0;
  // No routine and no subscriber: the record and what it owns are freed all the same.
  FBus.Publish(u"message.show", new Record(&destroyed), true);
  EXPECT_EQ(destroyed, 1);
  FBus.Inscribe(u"message.show", [&](TBusData* d) {
    ++firstRoutine;
    delete d;
  });
  FBus.Subscribe(u"MESSAGE.SHOW", TMessageBusClientDataEvent(&FA, &Listener::OnData),
                 [](TBusData*) { FAIL() << "a second routine replaced the first"; });
  FBus.Publish(u"MESSAGE.SHOW", new Record(&destroyed), true);
  EXPECT_EQ(firstRoutine, 1);
  EXPECT_EQ(destroyed, 2);
  // A failing subscriber ends the delivery; the record is freed and the error reaches the publisher.
  FBus.Subscribe(u"MESSAGE.SHOW", TMessageBusClientDataEvent(this, [](IMessageBusEx&, const String&, TBusData*) {
                   throw std::runtime_error("failed");
                 }),
                 nullptr);
  FBus.Subscribe(u"MESSAGE.SHOW", TMessageBusClientDataEvent(&FB, &Listener::OnData), nullptr);
  EXPECT_THROW(FBus.Publish(u"MESSAGE.SHOW", new Record(&destroyed), true), std::runtime_error);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a:data", "a:data"}));
}

TEST_F(MessageBusTest, AnOwnedRecordIsFreedThroughTheInscribedRoutine)
{
  int destroyed = 0, routine = 0;
  FBus.Publish(u"note", std::make_unique<Record>(&destroyed));
  EXPECT_EQ(destroyed, 1);
  FBus.Inscribe(u"note", [&](TBusData* d) {
    ++routine;
    delete d;
  });
  FBus.Subscribe(u"note", TMessageBusClientDataEvent(&FA, &Listener::OnData), nullptr);
  FBus.Publish(u"note", std::make_unique<Record>(&destroyed));
  EXPECT_EQ(routine, 1);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a:data"}));
}

TEST_F(MessageBusTest, ChangesDuringADeliveryDoNotBreakIt)
{
  FBus.Subscribe(u"s", TMessageBusClientEvent(this, [&](IMessageBusEx& bus, const String&, const Variant&) {
                   FJournal.push_back("self");
                   bus.Unsubscribe(this);                  // itself
                   bus.Unsubscribe(u"s", &FB);             // a later subscriber
                   bus.Subscribe(u"s", TMessageBusClientEvent(&FC, &Listener::OnEvent));  // not in this delivery
                 }));
  FBus.Subscribe(u"s", TMessageBusClientEvent(&FA, &Listener::OnEvent));
  FBus.Subscribe(u"s", TMessageBusClientEvent(&FB, &Listener::OnEvent));
  FBus.Publish(u"s");
  EXPECT_EQ(FJournal, (std::vector<std::string>{"self", "a"}));
  FJournal.clear();
  FBus.Publish(u"s");
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a", "c"}));
}

TEST(MessageBus, SubjectPartCountsFromOneAndKeepsEmptyParts)
{
  struct Case {
    const char16_t* Subject;
    int N;
    const char16_t* Expected;
  };
  const Case cases[] = {{u"a.b.c", 1, u"a"}, {u"a.b.c", 2, u"b"}, {u"a.b.c", 3, u"c"}, {u"a.b.c", 4, u""},
                        {u"a..c", 2, u""},   {u"a..c", 3, u"c"},  {u"abc", 1, u"abc"},  {u"a.b", 0, u""}};
  for (const Case& c : cases) EXPECT_EQ(SubjectPart(c.Subject, c.N), c.Expected) << c.N;
}
