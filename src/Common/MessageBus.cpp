/*
 * Delivers values and records to the subscribers of a subject along two paths: a plain value goes
 * to interface clients and value events, a record pointer to data events, and each path passes
 * over the other kind. Both walk a snapshot, so subscribers may subscribe, unsubscribe or publish
 * again from inside a delivery. The subscription table changes only in Add and RemoveFirst, which
 * check for the window thread. Disposal routines sit in a list of their own and outlast the
 * subscriptions.
 */
#include "Common/MessageBus.h"

#include <algorithm>

#include "Common/xStartup.h"

namespace qvx {

namespace {

class TOutputValue final : public IOutputValue {
public:
  explicit TOutputValue(Variant value) : FValue(std::move(value)) {}
  Variant GetValue() const override { return FValue; }
  void SetValue(const Variant& Value) override { FValue = Value; }

private:
  Variant FValue;
};

}  // namespace

void TMessageBus::Add(const String& Subject, TSubscriber Subscriber)
{
  QVX_ASSERT_WINDOW_THREAD();
  TDataList* list = FEvents.Get(Subject);
  if (!list) {
    FEvents.Add(Subject, std::make_unique<TDataList>());
    // The table owns the list by now, so its plain pointer is fetched again.
    list = FEvents.Get(Subject);
  }
  list->push_back(std::make_shared<TSubscriber>(std::move(Subscriber)));
}

TMessageBus::TDataList TMessageBus::Snapshot(const String& Subject) const
{
  const TDataList* list = FEvents.Get(Subject);
  // Copies the references, not the records, so a Removed mark set later is seen through the copy
  // too.
  return list ? *list : TDataList();
}

void TMessageBus::Publish(const String& Subject, const Variant& Data)
{
  QVX_ASSERT_WINDOW_THREAD();
  // A subscriber added during this loop first hears the next Publish.
  for (const TSubscriberRef& s : Snapshot(Subject)) {
    if (s->Removed) continue;
    if (const auto* client = std::get_if<std::shared_ptr<IMessageBusClient>>(&s->Client))
      (*client)->Notify(Subject, Data);
    else if (const auto* event = std::get_if<TMessageBusClientEvent>(&s->Client))
      (*event)(*this, Subject, Data);
  }
}

void TMessageBus::Publish(const String& Subject, TBusData* Data, bool bFreeData)
{
  try {
    // Inside the try as well, so the record is still freed if the check throws.
    QVX_ASSERT_WINDOW_THREAD();
    for (const TSubscriberRef& s : Snapshot(Subject)) {
      if (s->Removed) continue;
      if (const auto* event = std::get_if<TMessageBusClientDataEvent>(&s->Client)) (*event)(*this, Subject, Data);
    }
  } catch (...) {
    if (bFreeData) FreeData(Subject, Data);
    throw;
  }
  if (bFreeData) FreeData(Subject, Data);
}

void TMessageBus::Publish(const String& Subject, std::unique_ptr<TBusData> Data)
{
  // Ownership passes to the overload with bFreeData, whose handler frees the record before
  // rethrowing.
  Publish(Subject, Data.release(), true);
}

void TMessageBus::FreeData(const String& Subject, TBusData* Data) const
{
  // Stored numbers start at 1, which leaves 0 for a subject without a routine: number 1 is
  // FDisposers[0].
  if (const int number = FInscribeData.Get(Subject))
    FDisposers[number - 1](Data);
  else
    delete Data;
}

void TMessageBus::Inscribe(const String& Subject, TDisposeRecordRef Dispose)
{
  if (FInscribeData.Exists(Subject)) return;
  // Routines are appended and stay for the life of the bus, so a stored number keeps pointing at
  // the same one.
  FDisposers.push_back(std::move(Dispose));
  FInscribeData.Add(Subject, static_cast<int>(FDisposers.size()));
}

void TMessageBus::Subscribe(const TStringList& Subjects, std::shared_ptr<IMessageBusClient> Client)
{
  for (const String& subject : Subjects) Add(subject, {Client});
}

void TMessageBus::Subscribe(const String& Subject, TMessageBusClientDataEvent ClientEvent, TDisposeRecordRef Dispose)
{
  Add(Subject, {std::move(ClientEvent)});
  if (Dispose) Inscribe(Subject, std::move(Dispose));
}

void TMessageBus::Subscribe(const TStringList& Subjects, TMessageBusClientEvent ClientEvent)
{
  for (const String& subject : Subjects) Subscribe(subject, ClientEvent);
}

void TMessageBus::Subscribe(const String& Subject, TMessageBusClientEvent ClientEvent)
{
  Add(Subject, {std::move(ClientEvent)});
}

// Marks the record before dropping it, because a running Publish may still hold it in its
// snapshot. A client subscribed twice to one subject needs two calls, as a single call takes out
// the earlier subscription.
template <class Match>
void TMessageBus::RemoveFirst(const String& Subject, Match&& match)
{
  QVX_ASSERT_WINDOW_THREAD();
  TDataList* list = FEvents.Get(Subject);
  if (!list) return;
  const auto found = std::find_if(list->begin(), list->end(), [&](const TSubscriberRef& s) { return match(*s); });
  if (found == list->end()) return;
  (*found)->Removed = true;
  list->erase(found);
  if (list->empty()) FEvents.Delete(Subject);
}

template <class Match>
void TMessageBus::RemoveFirstEverywhere(Match&& match)
{
  // From the last subject to the first: removing a subject leaves the earlier ones in place.
  for (std::size_t i = FEvents.Count(); i-- > 0;) {
    const String subject = FEvents.GetKey(i);
    RemoveFirst(subject, match);
  }
}

namespace {

// Compares the pointers, so another object with equal content does not match. The lambda takes
// auto because TSubscriber is private to the bus, and it keeps a reference to client, which must
// outlive it.
auto SameClient(const std::shared_ptr<IMessageBusClient>& client)
{
  return [&client](const auto& s) {
    const auto* c = std::get_if<std::shared_ptr<IMessageBusClient>>(&s.Client);
    return c && *c == client;
  };
}

// Interface clients have no event object, so they fall through to false and need the shared_ptr
// overloads to be removed.
auto OwnedBy(const void* object)
{
  return [object](const auto& s) {
    if (const auto* e = std::get_if<TMessageBusClientEvent>(&s.Client)) return e->Object() == object;
    if (const auto* e = std::get_if<TMessageBusClientDataEvent>(&s.Client)) return e->Object() == object;
    return false;
  };
}

}  // namespace

void TMessageBus::Unsubscribe(const TStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client)
{
  for (const String& subject : Subjects) RemoveFirst(subject, SameClient(Client));
}

void TMessageBus::Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client)
{
  RemoveFirstEverywhere(SameClient(Client));
}

void TMessageBus::Unsubscribe(const TStringList& Subjects, const void* Client)
{
  for (const String& subject : Subjects) Unsubscribe(subject, Client);
}

void TMessageBus::Unsubscribe(const String& Subject, const void* Client)
{
  RemoveFirst(Subject, OwnedBy(Client));
}

void TMessageBus::Unsubscribe(const void* Client)
{
  RemoveFirstEverywhere(OwnedBy(Client));
}

void TMessageBus::Unsubscribe(const TMessageBusClientEvent& ClientEvent)
{
  RemoveFirstEverywhere([&ClientEvent](const TSubscriber& s) {
    // Data events are held as another type and never match here; they are removed through their
    // object.
    const auto* e = std::get_if<TMessageBusClientEvent>(&s.Client);
    return e && *e == ClientEvent;
  });
}

std::shared_ptr<IOutputValue> TMessageBus::CreateOutputValue(const Variant& Default)
{
  return std::make_shared<TOutputValue>(Default);
}

}  // namespace qvx
