#pragma once
// A TNEF file ("winmail.dat") as a mail message: subject, sender, date,
// transport headers, bodies and attachments come from its property tree. TNEF
// keeps no recipient list here, so a TNEF message answers none.
#include <memory>

#include "Converter/Mail/MailMsgIntf.h"
#include "Converter/Mail/OutlookMessage.h"
#include "Converter/Mail/msg/smTNEFFile.h"

namespace qvx {

class TTNEFAttachmentList;

class TTNEFFileMsg : public IMailMessage, public TAggregatedObject {
public:
  // Reads the stream from its position, or without one the file; load errors propagate.
  TTNEFFileMsg(TMailController& controller, TStream* stream, const String& fileName);
  ~TTNEFFileMsg() override;
  TTNEFFileMsg(const TTNEFFileMsg&) = delete;
  TTNEFFileMsg& operator=(const TTNEFFileMsg&) = delete;

  IMailRecipientPtr Sender() override;
  String SenderIP() override { return {}; }
  String Subject() override { return FReader.GetSubject(); }
  IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
  String Body(TMailBodyType bType) override;
  TDateTime Date(TMailDateType) override { return FReader.GetMessageDate(); }
  String Headers() override { return FReader.GetTransportHeader(); }
  IMailAttachListPtr Attaches() override;

private:
  TOutlookMessageBody FBody;
  TSMTNEFFile FReader;
  std::unique_ptr<TTNEFAttachmentList> FAttaches;
};

// The dispatcher's reader of "winmail.dat" files and attachments.
std::unique_ptr<IMailMessage> TnefMailProvider(TMailController& controller, const String& fileName,
                                               TStream* stream, bool attachNeeded);
void RegisterTnefMailProvider();

}  // namespace qvx
