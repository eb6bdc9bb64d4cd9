/*
 * Answers a mail message from the property tree of a TNEF file, which the constructor loads.
 * Bodies and the attachment list are made on first request. The list makes a new attachment object
 * for each request; that object reads the message's tree by reference and so holds the
 * controller's anchor. An attachment that is itself a message is opened through the general file
 * dispatcher, with which RegisterTnefMailProvider also registers this reader.
 */
#include "Converter/Mail/TNEFFileMsg.h"

#include "Common/xFileUtil.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/mime/mpEmailAddress.h"
#include "storage/StructuredStorage.h"

namespace qvx {

namespace {

// The sender; name and address are both split out of the one text the reader gives.
class TTNEFRecipient : public IMailRecipient {
public:
  explicit TTNEFRecipient(String caption) : FCaption(std::move(caption))
  {
    // NUL characters go before the split, so that neither the caption nor the parts cut from it
    // hold one.
    std::erase(FCaption, u'\0');
    TSplitAddress split = SplitFullAddress(FCaption);
    FName = std::move(split.Name);
    FEMail = std::move(split.Email);
  }
  String Caption() const override { return FCaption; }
  String Name() const override { return FName; }
  String EMail() const override { return FEMail; }
  TMailAddressType EMailType() const override { return matSMTP; }

private:
  String FCaption, FName, FEMail;
};

bool IsMessageFileName(StringView name)
{
  return FileHasExtIn(name, {u".msg", u".eml", u".emlx", u".mim"});
}

// One attachment, made anew for each request; the anchor keeps the message
// whose property tree it reads alive.
class TTNEFAttachment : public IMailAttach {
public:
  TTNEFAttachment(std::shared_ptr<void> anchor, const TMSGProperty& container, int index)
      : FAnchor(std::move(anchor)), FContainer(container), FIndex(index)
  {
  }

  String FileName() const override { return TOutlookAttachment::FileName(FContainer, FIndex); }
  TStream* Content() override
  {
    // The data is saved once and kept. The position goes back to the start on each call, as all
    // callers share this one stream.
    if (!FContent) {
      FContent = std::make_unique<TMemoryStream>();
      TOutlookAttachment::Save(FContainer, FileName(), *FContent);
    }
    FContent->SetPosition(0);
    return FContent.get();
  }
  String ContentID() const override
  {
    return FContainer.SubProperties().GetPropertyAsString(PidTagAttachContentId_W, true, false);
  }
  String ContentType() const override { return {}; }
  String ContentDisposition() const override { return {}; }
  String ContentLocation() const override { return {}; }
  IMailMessagePtr AsMailMessage() override
  {
    // An opened message is handed out again; after a failed attempt the next call tries anew.
    if (FMsg) return FMsg;
    FMessageData = MessageData();
    if (FMessageData) FMsg = Supports<IMailMessage>(TFileMailMsgRequest::Create(*FMessageData, 1));
    return FMsg;
  }

private:
  // The data of an embedded message (its properties written as an MSG file,
  // named ".msg"), or an attached message file or nested TNEF stream as stored.
  std::unique_ptr<TMemoryStream> MessageData()
  {
    TStream* content = Content();
    // A file named as a message is taken by its name alone; other data must give 0 from the
    // signature search. Empty data is never a message.
    if (content->Size() == 0 || (!IsMessageFileName(FileName()) && FindTNEFSignature(*content) != 0)) return nullptr;
    return std::make_unique<TMemoryStream>(content->ReadRest());
  }

  std::shared_ptr<void> FAnchor;
  const TMSGProperty& FContainer;
  int FIndex;
  std::unique_ptr<TMemoryStream> FContent;
  std::unique_ptr<TMemoryStream> FMessageData;  // read by FMsg's request; outlives it here
  IMailMessagePtr FMsg;
};

}  // namespace

// Refers to the reader inside the message that owns the list, so it must not outlive that message.
class TTNEFAttachmentList : public IMailAttachList {
public:
  TTNEFAttachmentList(TMailController& controller, const TSMTNEFFile& reader)
      : FController(controller), FReader(reader)
  {
  }
  IMailAttachPtr GetAttach(int index) const override
  {
    const TMSGProperty* container = FReader.Properties().GetAttachment(index);
    if (!container) return nullptr;
    return std::make_shared<TTNEFAttachment>(FController.Anchor(), *container, index);
  }
  int Count() const override { return FReader.Properties().GetAttachmentCount(); }

private:
  TMailController& FController;
  const TSMTNEFFile& FReader;
};

TTNEFFileMsg::TTNEFFileMsg(TMailController& controller, TStream* stream, const String& fileName)
    : TAggregatedObject(controller)
{
  // With a stream given, the file name is not used.
  if (stream)
    FReader.LoadFromStream(*stream);
  else
    FReader.LoadFromFile(fileName);
}

TTNEFFileMsg::~TTNEFFileMsg() = default;

IMailRecipientPtr TTNEFFileMsg::Sender()
{
  return std::make_shared<TTNEFRecipient>(FReader.GetSenderName());
}

String TTNEFFileMsg::Body(TMailBodyType bType)
{
  // One parse fills all three forms; while FBody reports itself empty, a later call parses again.
  if (FBody.Empty()) FBody.Parse(FReader.Properties());
  switch (bType) {
    case mbtText: return FBody.Text;
    case mbtHTML: return FBody.HTML;
    case mbtRTF: return FBody.RTF;
  }
  return {};
}

IMailAttachListPtr TTNEFFileMsg::Attaches()
{
  if (!FAttaches) FAttaches = std::make_unique<TTNEFAttachmentList>(Controller(), FReader);
  // FAttaches keeps ownership, so callers get their pointer through the controller; a plain shared
  // pointer would delete the list a second time.
  return Controller().Share<IMailAttachList>(FAttaches.get());
}

std::unique_ptr<IMailMessage> TnefMailProvider(TMailController& controller, const String& fileName,
                                               TStream* stream, bool /*attachNeeded*/)
{
  return std::make_unique<TTNEFFileMsg>(controller, stream, fileName);
}

void RegisterTnefMailProvider()
{
  TFileMailExt::Instance().SetTnefProvider(TnefMailProvider);
}

}  // namespace qvx
