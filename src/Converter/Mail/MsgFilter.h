#pragma once
// The message filter of a mail job: a message is converted only when its
// sender, "To" recipients, subject, body, real attachments and date match.
#include <memory>

#include "Common/xDateTime.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

class TMailHTMLImage;

enum TMsgFilterAttachments { mfaAll, mfaInclude, mfaExclude };
const TEnumInfo& MsgFilterAttachmentsInfo();
enum TMsgFilterHeuristicType { mfhSubscription };
using TMsgFilterHeuristic = unsigned;  // bit 1 << TMsgFilterHeuristicType
const TEnumInfo& MsgFilterHeuristicInfo();
// A member inverts the matching test.
enum TMsgFilterNotType { mfnBody, mfnSubject, mfnRecipient, mfnSender, mfnDate };
using TMsgFilterNot = unsigned;  // bit 1 << TMsgFilterNotType
const TEnumInfo& MsgFilterNotInfo();

class TMsgFilterProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // "sender=..,rcpt=..,subject=..,body=..,attach=all|include|exclude"; empty when disabled.
  String Cmd() const;
  // A non-empty text enables the filter and sets the fields it names; "from" and
  // "to" take a date and time as "yyyy-mm-dd hh:nn" or "m/d/yyyy h:nn AM" (a
  // text of neither form sets no bound).
  void SetCmd(const String& Value);

  String Sender;
  String Recipient;
  String Subject;
  String Body;
  TMsgFilterAttachments Attachments = mfaAll;
  TDateTime FromDate = 0;  // 0: no lower bound
  TDateTime ToDate = 0;    // 0: no upper bound
  TMsgFilterHeuristic Heuristic = 0;
  TMsgFilterNot NotFilter = 0;
  bool Enabled = false;
};

class TMsgFilter {
public:
  explicit TMsgFilter(const TMsgFilterProperties& Properties);
  ~TMsgFilter();
  TMsgFilter(const TMsgFilter&) = delete;
  TMsgFilter& operator=(const TMsgFilter&) = delete;

  bool Allow(const IMailMessagePtr& Msg);

private:
  bool HasRealAttachment(const IMailMessagePtr& Msg);

  const TMsgFilterProperties& FProperties;
  std::unique_ptr<TMailHTMLImage> FImages;  // made on first need
};

}  // namespace qvx
