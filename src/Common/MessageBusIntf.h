#pragma once
// The in-process message bus: publishers name a subject ("message.show",
// "request.mail") and pass either a value or a record; subscribers of the
// subject receive it in subscription order, on the publisher's thread. The bus
// has no lock: subscribing and unsubscribing happen on the window thread.
#include <any>
#include <functional>
#include <memory>

#include "Common/xException.h"
#include "Common/xMethod.h"
#include "Common/xTypes.h"

namespace qvx {

// A published value: empty is Null, an array is a TVariantArray; a request
// carries a std::shared_ptr<IOutputValue> for the answer.
using Variant = std::any;
using TVariantArray = std::vector<Variant>;

// A record published by pointer; subscribers cast it to the type their subject carries.
class TBusData {
public:
  virtual ~TBusData() = default;
};

class IMessageBusEx;

using TMessageBusClientEvent = TMethod<IMessageBusEx& /*Sender*/, const String& /*Subject*/, const Variant& /*Data*/>;
using TMessageBusClientDataEvent = TMethod<IMessageBusEx& /*Sender*/, const String& /*Subject*/, TBusData* /*Data*/>;
// Frees a record published under a subject.
using TDisposeRecordRef = std::function<void(TBusData*)>;

// A subscriber that is an interface object.
class IMessageBusClient {
public:
  virtual ~IMessageBusClient() = default;
  virtual void Notify(const String& Subject, const Variant& Data) = 0;
};

// The answer slot of a request: the last subscriber that sets it wins.
class IOutputValue {
public:
  virtual ~IOutputValue() = default;
  virtual Variant GetValue() const = 0;
  virtual void SetValue(const Variant& Value) = 0;
};

class IMessageBus {
public:
  virtual ~IMessageBus() = default;
  // Delivers Data to the client and event subscribers of Subject.
  virtual void Publish(const String& Subject, const Variant& Data) = 0;
  virtual void Subscribe(const TStringList& Subjects, std::shared_ptr<IMessageBusClient> Client) = 0;
  // Per subject, removes the first subscription of Client.
  virtual void Unsubscribe(const TStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) = 0;
  virtual void Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client) = 0;
};

class IMessageBusEx : public IMessageBus {
public:
  using IMessageBus::Publish;
  using IMessageBus::Subscribe;
  using IMessageBus::Unsubscribe;

  // Registers the routine that frees records published under Subject; the first
  // registration of a subject (compared without case) stays.
  virtual void Inscribe(const String& Subject, TDisposeRecordRef Dispose) = 0;
  // Delivers Data to the data-event subscribers; with bFreeData the bus frees it
  // afterwards (also when a subscriber fails or there is none), through the
  // subject's routine or else by deleting it. Without bFreeData the publisher keeps it.
  virtual void Publish(const String& Subject, TBusData* Data, bool bFreeData) = 0;
  // A data-event subscription; a given Dispose is inscribed for Subject.
  virtual void Subscribe(const String& Subject, TMessageBusClientDataEvent ClientEvent, TDisposeRecordRef Dispose) = 0;
  void Publish(const String& Subject) { Publish(Subject, Variant()); }
  void Publish(const String& Subject, TVariantArray Data) { Publish(Subject, Variant(std::move(Data))); }
  virtual void Subscribe(const TStringList& Subjects, TMessageBusClientEvent ClientEvent) = 0;
  virtual void Subscribe(const String& Subject, TMessageBusClientEvent ClientEvent) = 0;
  // Per subject, removes the first subscription whose event belongs to Client.
  virtual void Unsubscribe(const TStringList& Subjects, const void* Client) = 0;
  virtual void Unsubscribe(const String& Subject, const void* Client) = 0;
  virtual void Unsubscribe(const void* Client) = 0;
  // Per subject, removes the first subscription with that very method.
  virtual void Unsubscribe(const TMessageBusClientEvent& ClientEvent) = 0;
  virtual std::shared_ptr<IOutputValue> CreateOutputValue(const Variant& Default) = 0;
  std::shared_ptr<IOutputValue> CreateOutputValue() { return CreateOutputValue(Variant()); }
};

QVX_DECLARE_EXCEPTION(EIntfCastError, Exception);

// The N-th part (from 1) of Subject split at "."; empty when there are fewer.
String SubjectPart(StringView Subject, int N);
// The answer slot a request carries; EIntfCastError when V holds none.
std::shared_ptr<IOutputValue> VariantToInterface(const Variant& V);

}  // namespace qvx
