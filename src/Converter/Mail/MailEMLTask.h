#pragma once
// Messages written as EML files (convert type 9): each message is rebuilt as
// a MIME message from what its reader gives (bodies, the pictures the HTML
// shows, attachments, attached messages as message/rfc822 parts) and keeps
// the fields and order of its own header block.
#include <memory>
#include <vector>

#include "Converter/Mail/MailTask.h"
#include "Converter/Mail/net/NetMessageBuilder.h"

namespace qvx {

class TMailInfo {
public:
  // Depth counts the messages this one is attached to.
  TMailInfo(TMailTask& Owner, const IMailMessagePtr& Msg, int Depth = 0);

  // The whole message; past Limit bytes the writing stops with EIdException.
  void SaveToStream(TStream& Stream, std::int64_t Limit = kMaxEMLOutputSize);
  TNetMessage& Message() { return *FIdMsg; }

private:
  void AddAttachedMessage(const IMailMessagePtr& Attached, IMailAttach& Attach,
                          TNetMessageBuilderAttachments& Target);

  TMailTask& FOwner;
  int FDepth;
  std::vector<std::unique_ptr<TStream>> FAttachedStreams;
  TNetMessageBuilderHtmlEx FMail;
  std::unique_ptr<TNetMessage> FIdMsg;
};

// "Name <address>" of a recipient, the caption quoted when it holds "," or ";".
String RecipientAddressText(IMailRecipient& Recipient);

class TMailEMLContext final : public TMailTaskContext {
public:
  std::vector<std::unique_ptr<TMailInfo>> Items;
};

class TMailEMLTask : public TMailTask {
public:
  using TMailTask::TMailTask;

  std::unique_ptr<TMailTaskContext> CreateContext() override { return std::make_unique<TMailEMLContext>(); }
  TConvertResult ConvertMail(TMailTaskContext& Context) override;
  // Every message of the context to its own file: the first to Dest, the
  // others to numbered names beside it.
  TConvertResult Commit(TMailTaskContext& Context, const String& Dest) override;
  virtual std::unique_ptr<TMailInfo> CreateMailInfo();
};

// Registers the task under convert type 9; TMailTask::SaveMsg writes through it.
void RegisterMailEMLTask();

}  // namespace qvx
