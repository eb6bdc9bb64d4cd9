#pragma once
// The message bus of the process (see MessageBusIntf.h).
#include <memory>
#include <variant>
#include <vector>

#include "Common/MessageBusIntf.h"
#include "Common/xHash.h"

namespace qvx {

class TMessageBus final : public IMessageBusEx {
public:
  TMessageBus() = default;
  TMessageBus(const TMessageBus&) = delete;
  TMessageBus& operator=(const TMessageBus&) = delete;

  using IMessageBusEx::CreateOutputValue;
  using IMessageBusEx::Publish;

  void Publish(const String& Subject, const Variant& Data) override;
  void Subscribe(const TStringList& Subjects, std::shared_ptr<IMessageBusClient> Client) override;
  void Unsubscribe(const TStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) override;
  void Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client) override;

  void Inscribe(const String& Subject, TDisposeRecordRef Dispose) override;
  void Publish(const String& Subject, TBusData* Data, bool bFreeData) override;
  // Hands the record over: after the delivery (also a failed one) it is freed
  // through the subject's inscribed routine, or deleted.
  void Publish(const String& Subject, std::unique_ptr<TBusData> Data);
  void Subscribe(const String& Subject, TMessageBusClientDataEvent ClientEvent, TDisposeRecordRef Dispose) override;
  void Subscribe(const TStringList& Subjects, TMessageBusClientEvent ClientEvent) override;
  void Subscribe(const String& Subject, TMessageBusClientEvent ClientEvent) override;
  void Unsubscribe(const TStringList& Subjects, const void* Client) override;
  void Unsubscribe(const String& Subject, const void* Client) override;
  void Unsubscribe(const void* Client) override;
  void Unsubscribe(const TMessageBusClientEvent& ClientEvent) override;
  std::shared_ptr<IOutputValue> CreateOutputValue(const Variant& Default) override;

private:
  // One subscription. A delivery in progress keeps its own references to the
  // records, so a record removed meanwhile is only marked and skipped.
  struct TSubscriber {
    std::variant<std::shared_ptr<IMessageBusClient>, TMessageBusClientEvent, TMessageBusClientDataEvent> Client;
    bool Removed = false;
  };
  using TSubscriberRef = std::shared_ptr<TSubscriber>;
  using TDataList = std::vector<TSubscriberRef>;
  template <class Match>
  void RemoveFirst(const String& Subject, Match&& match);
  template <class Match>
  void RemoveFirstEverywhere(Match&& match);
  void Add(const String& Subject, TSubscriber Subscriber);
  // The subject's subscriptions at this moment, in subscription order.
  TDataList Snapshot(const String& Subject) const;
  void FreeData(const String& Subject, TBusData* Data) const;

  // Subject (compared with case) to its subscriptions; a subject without any is removed.
  TWideStringObjectHash<std::unique_ptr<TDataList>> FEvents{kcMatchCase};
  // Subject (compared without case) to the number of its routine in FDisposers, from 1.
  TWideStringIntegerHash FInscribeData;
  std::vector<TDisposeRecordRef> FDisposers;
};

}  // namespace qvx
