#pragma once
// A calendar file (.ics, .ical, .ifb, .icalendar) as a container message whose
// attachments are its events: each attachment is the event as a one-event
// vCalendar file and opens as a message that is also a meeting.
#include "Converter/Mail/MailMsgIntf.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Converter/Mail/calendar/vCalendar.h"

namespace qvx {

class TICSAttachment;

class TICSMailMsg : public IMailMessage, public IFakeMailMessage, public TAggregatedObject {
public:
  // Reads the calendar from the stream's position.
  TICSMailMsg(TMailController& controller, TStream& stream);
  ~TICSMailMsg() override;

  IMailRecipientPtr Sender() override;
  String SenderIP() override { return {}; }
  String Subject() override { return {}; }
  IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
  String Body(TMailBodyType) override { return {}; }
  TDateTime Date(TMailDateType) override { return 0; }
  // The calendar model's version.
  String Headers() override { return TvCalendar::Version(); }
  IMailAttachListPtr Attaches() override;

  const TvCalendar& Calendar() const { return FCal; }

private:
  TvCalendar FCal;
  // One per event, owned here like the parts of a MIME message, so that a
  // content stream lives as long as the message.
  std::vector<std::unique_ptr<TICSAttachment>> FAttaches;
};

// The message of one event: summary as subject, description as body. Event
// texts are escaped in the HTML body.
class TICSEventMailMsg : public IMailMessage, public IMeeting {
public:
  // anchor keeps the calendar that holds the event alive.
  TICSEventMailMsg(std::shared_ptr<void> anchor, const TvEvent& event) : FAnchor(std::move(anchor)), FEvent(event) {}

  IMailRecipientPtr Sender() override;
  String SenderIP() override { return {}; }
  String Subject() override { return FEvent.Summary; }
  IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
  String Body(TMailBodyType bType) override;
  TDateTime Date(TMailDateType) override { return 0; }
  String Headers() override { return FEvent.UID; }
  // An empty list.
  IMailAttachListPtr Attaches() override;

  TDateTime AppoitmentStart() override { return FEvent.DTStart; }
  TDateTime AppoitmentEnd() override { return FEvent.DTEnd; }
  String Location() override { return FEvent.Location; }

private:
  std::shared_ptr<void> FAnchor;
  const TvEvent& FEvent;
};

// Registers the calendar reader for "ics;ical;ifb;icalendar" with the dispatcher.
void RegisterICSMailMsg();

}  // namespace qvx
