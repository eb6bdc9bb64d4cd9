#pragma once
// The interfaces through which every reader hands a message to the rest of the
// program. One reader object implements several of them; a consumer asks for
// each further interface it needs with Supports<I>() (a reader that does not
// offer one answers none).
#include <cstdint>
#include <iterator>
#include <memory>
#include <typeinfo>

#include "Common/MessageBusIntf.h"
#include "Common/xDateTime.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace qvx {

class TFileList;

enum TMailBodyType { mbtText, mbtHTML, mbtRTF };
enum TMailDateType { mdClientSubmit, mdDelivery, mdCreation, mdModification };
enum TMailRecipientType { mrtOriginator, mrtTo, mrtCC, mrtBCC, mrtUnknown };
enum TMailAddressType { matSMTP, matEX, matEXResolved };

// Answers interfaces an object does not derive from, on behalf of another
// object: a reader's message answers for the request that made it, and the
// request for its message. The answer points at an object of the asked type
// and shares the reference count of the object asked; none refuses.
class IInterfaceQuery {
public:
  virtual ~IInterfaceQuery() = default;
  virtual std::shared_ptr<void> QueryInterface(const std::type_info& iid) = 0;
};

template <class I, class T>
std::shared_ptr<I> Supports(const std::shared_ptr<T>& object)
{
  if (auto direct = std::dynamic_pointer_cast<I>(object)) return direct;
  if (auto* query = dynamic_cast<IInterfaceQuery*>(object.get()))
    return std::static_pointer_cast<I>(query->QueryInterface(typeid(I)));
  return nullptr;
}

// The owner of a reader's message objects. They live as long as their
// controller, and every reference to one shares the controller's count, so a
// controller and its messages never keep each other alive.
class TMailController : public IInterfaceQuery {
public:
  // A counted reference that keeps the controller alive.
  virtual std::shared_ptr<void> Anchor() = 0;
  // A reference to an object the controller owns; none for none.
  template <class I>
  std::shared_ptr<I> Share(I* part)
  {
    return part ? std::shared_ptr<I>(Anchor(), part) : nullptr;
  }
  std::shared_ptr<void> QueryInterface(const std::type_info&) override { return nullptr; }
};

// A message object owned by a controller: what it does not derive from is
// asked of the controller.
class TAggregatedObject : public IInterfaceQuery {
public:
  explicit TAggregatedObject(TMailController& controller) : FController(controller) {}
  TMailController& Controller() const { return FController; }
  std::shared_ptr<void> QueryInterface(const std::type_info& iid) override { return FController.QueryInterface(iid); }

private:
  TMailController& FController;
};

// Index access over a list interface, so that lists work in range-for loops.
template <class List, class Item>
class TIndexIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::shared_ptr<Item>;
  using difference_type = std::ptrdiff_t;

  TIndexIterator(const List* list, int index) : FList(list), FIndex(index) {}
  value_type operator*() const { return FList->Item(FIndex); }
  TIndexIterator& operator++()
  {
    ++FIndex;
    return *this;
  }
  bool operator==(const TIndexIterator& other) const { return FIndex == other.FIndex; }

private:
  const List* FList;
  int FIndex;
};

class IMailMessage;

class IMailRecipient {
public:
  virtual ~IMailRecipient() = default;
  virtual String Caption() const = 0;
  virtual String Name() const = 0;
  virtual String EMail() const = 0;
  virtual TMailAddressType EMailType() const = 0;
};
using IMailRecipientPtr = std::shared_ptr<IMailRecipient>;

class IMailRecipientList {
public:
  virtual ~IMailRecipientList() = default;
  virtual IMailRecipientPtr GetRecipient(int index) const = 0;
  virtual int Count() const = 0;

  IMailRecipientPtr Item(int index) const { return GetRecipient(index); }
  TIndexIterator<IMailRecipientList, IMailRecipient> begin() const { return {this, 0}; }
  TIndexIterator<IMailRecipientList, IMailRecipient> end() const { return {this, Count()}; }
};
using IMailRecipientListPtr = std::shared_ptr<IMailRecipientList>;

class IMailRecipientList2 {
public:
  virtual ~IMailRecipientList2() = default;
  // All captions joined by ","; MaxChars 0 means no limit (see TCustomMailRecipientList).
  virtual String Caption(int maxChars) const = 0;
};

class IMailAttach {
public:
  virtual ~IMailAttach() = default;
  virtual String FileName() const = 0;
  // The decoded data positioned at its start, owned by the attachment; none
  // when the data was not kept.
  virtual TStream* Content() = 0;
  virtual String ContentID() const = 0;
  virtual String ContentType() const = 0;
  virtual String ContentDisposition() const = 0;
  virtual String ContentLocation() const = 0;
  // The attachment read as a message when it is one; none otherwise.
  virtual std::shared_ptr<IMailMessage> AsMailMessage() = 0;
};
using IMailAttachPtr = std::shared_ptr<IMailAttach>;

class IMailAttach2 {
public:
  virtual ~IMailAttach2() = default;
  virtual std::uint32_t Size() const = 0;
};

class IMailAttachList {
public:
  virtual ~IMailAttachList() = default;
  virtual IMailAttachPtr GetAttach(int index) const = 0;
  virtual int Count() const = 0;

  IMailAttachPtr Item(int index) const { return GetAttach(index); }
  TIndexIterator<IMailAttachList, IMailAttach> begin() const { return {this, 0}; }
  TIndexIterator<IMailAttachList, IMailAttach> end() const { return {this, Count()}; }
};
using IMailAttachListPtr = std::shared_ptr<IMailAttachList>;

// Base of attachment lists: an enumerator over the list's attachments.
class TCustomMailAttachList : public virtual IMailAttachList {
public:
  class TEnumerator {
  public:
    explicit TEnumerator(const IMailAttachList& List) : FList(List) {}
    // Steps to the next attachment; false past the last.
    bool MoveNext() { return ++FCurrentIndex < FList.Count(); }
    void Reset() { FCurrentIndex = -1; }
    // None before the first MoveNext.
    IMailAttachPtr Current() const { return FCurrentIndex < 0 ? nullptr : FList.GetAttach(FCurrentIndex); }

  private:
    const IMailAttachList& FList;
    int FCurrentIndex = -1;
  };

  TEnumerator GetEnumerator() const { return TEnumerator(*this); }
};

class IMailMessage {
public:
  virtual ~IMailMessage() = default;
  virtual IMailRecipientPtr Sender() = 0;
  virtual String SenderIP() = 0;
  virtual String Subject() = 0;
  // None for a kind the reader does not keep.
  virtual IMailRecipientListPtr Recipients(TMailRecipientType rType) = 0;
  // One text, each line ended by CR LF; empty when there is no such body.
  virtual String Body(TMailBodyType bType) = 0;
  // 0 for a date the reader does not keep.
  virtual TDateTime Date(TMailDateType dType) = 0;
  virtual String Headers() = 0;
  // May be empty, never none.
  virtual IMailAttachListPtr Attaches() = 0;
};
using IMailMessagePtr = std::shared_ptr<IMailMessage>;

class IMailMessage4 {
public:
  virtual ~IMailMessage4() = default;
  // The body as lines owned by the message; none when there is no such body.
  virtual const TStringList* BodyStrings(TMailBodyType bType) = 0;
};

class IMailMessage5 {
public:
  virtual ~IMailMessage5() = default;
  // A new stream owned by the caller; none when there is nothing to give.
  virtual std::unique_ptr<TStream> RawStream() = 0;
};

class IMailMessageFile {
public:
  virtual ~IMailMessageFile() = default;
  virtual String FileName() const = 0;
};

// Marks an object that stands for a file holding several messages (its
// attachments); conversions treat it as a container, not as one message.
class IFakeMailMessage {
public:
  virtual ~IFakeMailMessage() = default;
};

// A folder of a mail store: its sub-folders and the messages it holds. The
// mail project module lists a store's folders through it; this program reads
// no mail store, so nothing implements it yet.
class IMailFolder {
public:
  virtual ~IMailFolder() = default;
  virtual std::shared_ptr<IMailFolder> GetFolder(int index) const = 0;
  virtual int FolderCount() const = 0;
  virtual String Name() const = 0;
  // 0 when the folder has no message list.
  virtual int MessageCount() const = 0;
  // The store's own data for the message at the index, kept with the file
  // list entry that stands for the message (TFileListInfo::Data).
  virtual std::shared_ptr<void> MessageData(int index) const = 0;
};
using IMailFolderPtr = std::shared_ptr<IMailFolder>;

// One entry of a file list with its message: the data of "request.mail".
struct TMailMessage final : TBusData {
  int FIndex = 0;
  TFileList* FList = nullptr;  // not owned
  IMailMessagePtr Msg;
};
using PMailMessage = TMailMessage*;

// The per-file information "mail" of a file list: the message cache of an entry.
inline constexpr StringView kMailInfo = u"mail";
struct TFileListInfo {
  IMailMessagePtr Msg;
  std::shared_ptr<void> Data;
};

std::unique_ptr<TMailMessage> NewMailMessage(TFileList* list, int index);

// Base of the readers' recipient lists: the joined caption is built here.
class TCustomMailRecipientList : public IMailRecipientList, public IMailRecipientList2 {
public:
  // Captions joined by "," (no blank); the limit is tested before each recipient,
  // and recipients left over are shown as "...".
  String Caption(int maxChars) const override;
};

// The sender of a message that has none.
class TEmptySender : public IMailRecipient {
public:
  String Caption() const override { return {}; }
  String Name() const override { return {}; }
  String EMail() const override { return {}; }
  TMailAddressType EMailType() const override { return matSMTP; }
};

}  // namespace qvx
